// The affine map drawer and its span fill.
#include "raster/mapped.h"

#include "raster/lanes.h"

namespace {

// The body of FillMappedSpan, inlined into the row walk.
[[gnu::always_inline]] inline void MappedSpan(const RasterTarget& target, const SpanExtent& span,
                                              const MappedSpanEnd& left,
                                              const MappedSpanEnd& right, const uint32_t* map);

// x, depth, u and v in 24.8, all stepped by the exact method.
struct MappedFiller {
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
    MappedSpan(target, span, left, right, map);
  }
};

bool OnTheMap(const MapPoint& point) {
  return point.u >= 0 && point.u < kMapSide && point.v >= 0 && point.v < kMapSide;
}

// The quantities of a FillMappedSpan, four pixels at a time, from its first drawn pixel.
struct MappedGroup {
  PixelLanes depth;  // 24.8
  PixelLanes u, v;   // 24.8
  const uint32_t* map;

  __m128i Depths() const { return depth.value; }
  __m128i Colours() const { return GatherTexels(map, TexelIndices(u, v)); }
  void Advance() {
    depth.Advance();
    u.Advance();
    v.Advance();
  }
};

void MappedSpan(const RasterTarget& target, const SpanExtent& span, const MappedSpanEnd& left,
                const MappedSpanEnd& right, const uint32_t* map) {
  MappedGroup group = {ExactSpanLanes(span, left.depth, right.depth),
                       ExactSpanLanes(span, left.u, right.u), ExactSpanLanes(span, left.v, right.v),
                       map};
  FillIntDepthSpan(target, span, group);
}

}  // namespace

void DrawMappedTriangle(const RasterTarget& target, const RenderBand& band,
                        const RasterVertex (&corners)[3], const MapPoint (&coordinates)[3],
                        const uint32_t* map) {
  for (const MapPoint& point : coordinates) {
    if (!OnTheMap(point)) return;
  }
  ScanTriangle(MappedFiller{target, corners, coordinates, map}, corners, band);
}

void FillMappedSpan(const RasterTarget& target, const SpanExtent& span, const MappedSpanEnd& left,
                    const MappedSpanEnd& right, const uint32_t* map) {
  MappedSpan(target, span, left, right, map);
}
