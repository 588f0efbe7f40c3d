// The floor drawer and its span fill.
#include "raster/floor.h"

#include <emmintrin.h>

#include <algorithm>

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

// The floor's edges as the map drawers walk them, each span narrowed to its row's
// columns. A narrowed span keeps its ends, and its first pixel counts as clipped off the
// left, so that the quantities are stepped to it as for the whole span.
struct ColumnFloorFiller : MappedEdgeFiller<FillFloorSpan> {
  const FloorColumns* columns;

  void FillSpan(const SpanExtent& span, const Values& left, const Values& right) const {
    const FloorColumns& row = columns[span.y];
    const int32_t begin = std::max(span.xBegin, row.left), end = std::min(span.xEnd, row.right);
    if (begin >= end) return;
    const SpanExtent part = {span.y, span.xLeft, span.xRight, begin - span.xLeft, begin, end, 0};
    FloorSpan(target, part, left, right, map);
  }
};

}  // namespace

void DrawFloorTriangleInColumns(const RasterTarget& target, const RenderBand& band,
                                const RasterVertex (&corners)[3],
                                const MapPoint (&coordinates)[3], const uint32_t* map,
                                const FloorColumns* columns) {
  for (const MapPoint& point : coordinates) {
    if (point.u < 0 || point.u >= kMapSide || point.v < 0 || point.v >= kMapSide) return;
  }
  ScanTriangle(ColumnFloorFiller{{target, corners, coordinates, map}, columns}, corners, band);
}

void DrawFloorTriangle(const RasterTarget& target, const RenderBand& band,
                       const RasterVertex (&corners)[3], const MapPoint (&coordinates)[3],
                       const uint32_t* map) {
  ScanMappedTriangle<FloorSpan>(target, band, corners, coordinates, map);
}

void FillFloorSpan(const RasterTarget& target, const SpanExtent& span, const MappedSpanEnd& left,
                   const MappedSpanEnd& right, const uint32_t* map) {
  FloorSpan(target, span, left, right, map);
}
