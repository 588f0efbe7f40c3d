// The floor drawer and its span fill.
#include "raster/floor.h"

#include <emmintrin.h>

#include "raster/lanes.h"

namespace {

[[gnu::always_inline]] inline void FloorSpan(const RasterTarget& target, const SpanExtent& span,
                                             const MappedSpanEnd& left, const MappedSpanEnd& right,
                                             const uint32_t* map);

// x, depth, u and v in 24.8, all stepped by the exact method, as the map drawer does.
struct FloorFiller {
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
    FloorSpan(target, span, left, right, map);
  }
};

bool OnTheMap(const MapPoint& point) {
  return point.u >= 0 && point.u < kMapSide && point.v >= 0 && point.v < kMapSide;
}

// Groups of four pixels stored whole, then the last n mod 4 one by one from the lanes of
// one more group.
void FloorSpan(const RasterTarget& target, const SpanExtent& span, const MappedSpanEnd& left,
               const MappedSpanEnd& right, const uint32_t* map) {
  PixelLanes depth = ExactSpanLanes(span, left.depth, right.depth);
  PixelLanes u = ExactSpanLanes(span, left.u, right.u);
  PixelLanes v = ExactSpanLanes(span, left.v, right.v);
  const size_t row = RowStart(target, span.y);
  uint32_t* pixels = target.pixels + row;
  uint32_t* depths = target.depths + row;
  int32_t x = span.xBegin;
  for (; x + kLanePixels <= span.xEnd; x += kLanePixels) {
    _mm_storeu_si128(reinterpret_cast<__m128i*>(pixels + x), GatherTexels(map, TexelIndices(u, v)));
    _mm_storeu_si128(reinterpret_cast<__m128i*>(depths + x), depth.value);
    depth.Advance();
    u.Advance();
    v.Advance();
  }
  if (x == span.xEnd) return;
  alignas(16) uint32_t texels[kLanePixels], depthLanes[kLanePixels];
  _mm_store_si128(reinterpret_cast<__m128i*>(texels), GatherTexels(map, TexelIndices(u, v)));
  _mm_store_si128(reinterpret_cast<__m128i*>(depthLanes), depth.value);
  for (int32_t lane = 0; x < span.xEnd; ++x, ++lane) {
    pixels[x] = texels[lane];
    depths[x] = depthLanes[lane];
  }
}

}  // namespace

void DrawFloorTriangle(const RasterTarget& target, const RenderBand& band,
                       const RasterVertex (&corners)[3], const MapPoint (&coordinates)[3],
                       const uint32_t* map) {
  for (const MapPoint& point : coordinates) {
    if (!OnTheMap(point)) return;
  }
  ScanTriangle(FloorFiller{target, corners, coordinates, map}, corners, band);
}

void FillFloorSpan(const RasterTarget& target, const SpanExtent& span, const MappedSpanEnd& left,
                   const MappedSpanEnd& right, const uint32_t* map) {
  FloorSpan(target, span, left, right, map);
}
