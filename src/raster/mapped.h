// The affine map drawer: texels of a 512 x 512 map copied across a triangle, addressed
// by a coordinate pair interpolated linearly in screen space (draw models 3 and 5, and
// the floor of draw model 0).
#pragma once

#include <cstdint>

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
// One span of DrawMappedTriangle: u, v and depth stepped exactly per pixel; each pixel
// nearer than its IntDepth cell receives the whole texel, its top byte too.
void FillMappedSpan(const RasterTarget& target, const SpanExtent& span, const MappedSpanEnd& left,
                    const MappedSpanEnd& right, const uint32_t* map);
