// The floor of draw model 0: a map drawer for triangles known to lie in front of
// everything the DepthBuffer holds, which writes its pixels without reading the cells.
#pragma once

#include <cstdint>

#include "raster/mapped.h"
#include "raster/scan.h"

// Draws the triangle as DrawMappedTriangle would over a DepthBuffer whose cells under it
// are all farther than its depths, and with no earlier pixel of its own depth under it:
// every pixel of the triangle inside the band receives its texel and its depth, and no
// cell is read. The edges and the per-pixel u, v and depth are stepped exactly as
// DrawMappedTriangle steps them, so the pixels are the same; a corner off the map skips
// the triangle likewise.
void DrawFloorTriangle(const RasterTarget& target, const RenderBand& band,
                       const RasterVertex (&corners)[3], const MapPoint (&coordinates)[3],
                       const uint32_t* map);
// Columns left <= x < right of one row; empty when left >= right.
struct FloorColumns {
  int32_t left, right;
};
// DrawFloorTriangle drawing in row y only the pixels of columns[y] (indexed by Viewport
// row) inside the band: the same pixels as DrawFloorTriangle in those columns.
void DrawFloorTriangleInColumns(const RasterTarget& target, const RenderBand& band,
                                const RasterVertex (&corners)[3],
                                const MapPoint (&coordinates)[3], const uint32_t* map,
                                const FloorColumns* columns);
// One span of DrawFloorTriangle: u, v and depth stepped exactly per pixel, every pixel
// written with its whole texel and its depth.
void FillFloorSpan(const RasterTarget& target, const SpanExtent& span, const MappedSpanEnd& left,
                   const MappedSpanEnd& right, const uint32_t* map);
