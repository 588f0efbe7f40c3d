// The affine map drawer: texels of a 512 x 512 map copied across a triangle, addressed
// by a coordinate pair interpolated linearly in screen space (draw models 3 and 5, and
// the floor of draw model 0).
#pragma once

#include <cstdint>

#include "raster/lanes.h"
#include "raster/scan.h"

// A corner's place in a map: u the column, v the row, in texels.
struct MapPoint {
  int16_t u, v;
};

// One end of a FillMappedSpan row, as the edges reached it.
struct MappedSpanEnd {
  int32_t depth;  // 24.8
  int32_t u, v;   // 24.8 map column and row
};

// Draws the triangle with the texels of map (512 x 512 32-bit texels, row-major) where it
// is nearer than the IntDepth cells, inside the band. The whole triangle is skipped when
// a corner's u or v lies outside 0 .. 511. x, u, v and depth are stepped exactly in 24.8.
void DrawMappedTriangle(const RasterTarget& target, const RenderBand& band,
                        const RasterVertex (&corners)[3], const MapPoint (&coordinates)[3],
                        const uint32_t* map);
// The span routine of a map drawer.
using MappedSpanFill = void (*)(const RasterTarget& target, const SpanExtent& span,
                                const MappedSpanEnd& left, const MappedSpanEnd& right,
                                const uint32_t* map);

// The edges of the map drawers: x, depth, u and v in 24.8, all stepped by the exact
// method; each span goes to Fill.
template <MappedSpanFill Fill>
struct MappedEdgeFiller {
  using Values = MappedSpanEnd;
  static constexpr int kXFractionBits = kSubpixelBits;
  static constexpr BandTest kBandTest = BandTest::Rows;

  const RasterTarget& target;
  const RasterVertex (&corners)[3];
  const MapPoint (&coordinates)[3];
  const uint32_t* map;

  int32_t XStep(int32_t dx, int32_t rows) const { return ExactStep(dx, rows); }
  Values Start(int corner) const {
    constexpr int32_t one = int32_t{1} << kSubpixelBits;  // 1.0 in 24.8
    return {int32_t{corners[corner].depth} * one, int32_t{coordinates[corner].u} * one,
            int32_t{coordinates[corner].v} * one};
  }
  Values Step(int from, int to, int32_t rows) const {
    return {ExactStep(int32_t{corners[to].depth} - corners[from].depth, rows),
            ExactStep(int32_t{coordinates[to].u} - coordinates[from].u, rows),
            ExactStep(int32_t{coordinates[to].v} - coordinates[from].v, rows)};
  }
  static void Advance(Values& values, const Values& steps) {
    values.depth += steps.depth;
    values.u += steps.u;
    values.v += steps.v;
  }
  void FillSpan(const SpanExtent& span, const Values& left, const Values& right) const {
    Fill(target, span, left, right, map);
  }
};

// Scans the triangle with MappedEdgeFiller<Fill>, unless a corner's u or v lies outside
// 0 .. 511: then the whole triangle is skipped.
template <MappedSpanFill Fill>
void ScanMappedTriangle(const RasterTarget& target, const RenderBand& band,
                        const RasterVertex (&corners)[3], const MapPoint (&coordinates)[3],
                        const uint32_t* map) {
  for (const MapPoint& point : coordinates) {
    if (point.u < 0 || point.u >= kMapSide || point.v < 0 || point.v >= kMapSide) return;
  }
  ScanTriangle(MappedEdgeFiller<Fill>{target, corners, coordinates, map}, corners, band);
}

// One span of DrawMappedTriangle: u, v and depth stepped exactly per pixel; each pixel
// nearer than its IntDepth cell receives the whole texel, its top byte too.
void FillMappedSpan(const RasterTarget& target, const SpanExtent& span, const MappedSpanEnd& left,
                    const MappedSpanEnd& right, const uint32_t* map);
