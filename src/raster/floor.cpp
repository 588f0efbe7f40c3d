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

// FloorSpan's texels, written only where the depth cell holds uncovered; no depth written.
void UncoveredFloorSpan(const RasterTarget& target, const SpanExtent& span,
                        const MappedSpanEnd& left, const MappedSpanEnd& right,
                        const uint32_t* map, uint32_t uncovered) {
  PixelLanes u = ExactSpanLanes(span, left.u, right.u);
  PixelLanes v = ExactSpanLanes(span, left.v, right.v);
  const size_t row = RowStart(target, span.y);
  uint32_t* pixels = target.pixels + row;
  const uint32_t* depths = target.depths + row;
  const __m128i floorDepth = _mm_set1_epi32(static_cast<int32_t>(uncovered));
  int32_t x = span.xBegin;
  for (; x + kLanePixels <= span.xEnd; x += kLanePixels) {
    const __m128i open = _mm_cmpeq_epi32(
        _mm_loadu_si128(reinterpret_cast<const __m128i*>(depths + x)), floorDepth);
    if (_mm_movemask_epi8(open) != 0) {
      __m128i* group = reinterpret_cast<__m128i*>(pixels + x);
      _mm_storeu_si128(group, SelectByMask(open, GatherTexels(map, TexelIndices(u, v)),
                                           _mm_loadu_si128(group)));
    }
    u.Advance();
    v.Advance();
  }
  if (x == span.xEnd) return;
  alignas(16) uint32_t texels[kLanePixels];
  _mm_store_si128(reinterpret_cast<__m128i*>(texels), GatherTexels(map, TexelIndices(u, v)));
  for (int32_t lane = 0; x < span.xEnd; ++x, ++lane) {
    if (depths[x] == uncovered) pixels[x] = texels[lane];
  }
}

// The floor's edges as the map drawers walk them, each span narrowed to its row's
// columns for UncoveredFloorSpan. A narrowed span keeps its ends, and its first pixel
// counts as clipped off the left, so that u and v are stepped to it as for the whole span.
struct UncoveredFloorFiller : MappedEdgeFiller<FillFloorSpan> {
  const FloorColumns* columns;
  uint32_t uncovered;

  void FillSpan(const SpanExtent& span, const Values& left, const Values& right) const {
    const FloorColumns& row = columns[span.y];
    const int32_t begin = std::max(span.xBegin, row.left), end = std::min(span.xEnd, row.right);
    if (begin >= end) return;
    const SpanExtent part = {span.y, span.xLeft, span.xRight, begin - span.xLeft, begin, end, 0};
    UncoveredFloorSpan(target, part, left, right, map, uncovered);
  }
};

bool CornersOnMap(const MapPoint (&coordinates)[3]) {
  for (const MapPoint& point : coordinates) {
    if (point.u < 0 || point.u >= kMapSide || point.v < 0 || point.v >= kMapSide) return false;
  }
  return true;
}

}  // namespace

void DrawFloorTriangleWhereUncovered(const RasterTarget& target, const RenderBand& band,
                                     const RasterVertex (&corners)[3],
                                     const MapPoint (&coordinates)[3], const uint32_t* map,
                                     const FloorColumns* columns, uint32_t uncoveredDepth) {
  if (!CornersOnMap(coordinates)) return;
  const PixelArea reached = ThreadSpanArea;  // nothing new is inked
  ScanTriangle(UncoveredFloorFiller{{target, corners, coordinates, map}, columns, uncoveredDepth},
               corners, band);
  ThreadSpanArea = reached;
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
