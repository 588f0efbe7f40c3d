// The floor drawer and its span fill.
#include "raster/floor.h"

#include <emmintrin.h>

#include "raster/lanes.h"

namespace {

[[gnu::always_inline]] inline void FloorSpan(const RasterTarget& target, const SpanExtent& span,
                                             const MappedSpanEnd& left, const MappedSpanEnd& right,
                                             const uint32_t* map);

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
  ScanMappedTriangle<FloorSpan>(target, band, corners, coordinates, map);
}

void FillFloorSpan(const RasterTarget& target, const SpanExtent& span, const MappedSpanEnd& left,
                   const MappedSpanEnd& right, const uint32_t* map) {
  FloorSpan(target, span, left, right, map);
}
