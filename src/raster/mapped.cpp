// The affine map drawer and its span fill.
#include "raster/mapped.h"

#include "raster/lanes.h"

namespace {

// The body of FillMappedSpan, inlined into the row walk.
[[gnu::always_inline]] inline void MappedSpan(const RasterTarget& target, const SpanExtent& span,
                                              const MappedSpanEnd& left,
                                              const MappedSpanEnd& right, const uint32_t* map);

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
  ScanMappedTriangle<MappedSpan>(target, band, corners, coordinates, map);
}

void FillMappedSpan(const RasterTarget& target, const SpanExtent& span, const MappedSpanEnd& left,
                    const MappedSpanEnd& right, const uint32_t* map) {
  MappedSpan(target, span, left, right, map);
}
