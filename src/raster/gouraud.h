// The Gouraud drawers: three colour channels interpolated across the triangle, shown
// as they are (draw models 0 and 2) or multiplying a texel (draw model 6).
#pragma once

#include <cstdint>

#include "raster/mapped.h"
#include "raster/scan.h"

// The colour of one corner: the bytes of a light colour, 0 to 255 per channel.
struct CornerColour {
  uint8_t blue, green, red;
};

// One end of a FillGouraudSpan row: the depth in full and the channels as integers.
struct GouraudSpanEnd {
  int32_t depth;             // 24.8
  int32_t blue, green, red;  // integer parts (floor) of the 24.8 edge channels
};

// One end of a FillGouraudTexturedSpan row, every quantity in full fixed point.
struct GouraudTexturedSpanEnd {
  int32_t depth;             // 25.7
  int32_t u, v;              // 24.8 map column and row
  int32_t blue, green, red;  // 24.8
};

// Draws the triangle with the corner colours interpolated where it is nearer than the
// IntDepth cells, inside the band. x, depth and the channels are stepped in 24.8 by the
// reciprocal method; the pixel's top byte is 0.
void DrawGouraudTriangle(const RasterTarget& target, const RenderBand& band,
                         const RasterVertex (&corners)[3], const CornerColour (&colours)[3]);
// One span of DrawGouraudTriangle: reciprocal span steps; a left-clipped span starts each
// channel at the integer it reached; channels are clamped to 0 .. 255 per pixel.
void FillGouraudSpan(const RasterTarget& target, const SpanExtent& span, const GouraudSpanEnd& left,
                     const GouraudSpanEnd& right);

// Draws the triangle with the texels of map (512 x 512 32-bit texels, row-major) times the
// interpolated corner colours where it is nearer than the IntDepth cells, inside the band.
// The map coordinates are read as unsigned 16-bit and wrap around the map. Everything is
// stepped exactly, x, u, v and the channels in 24.8, the depth in 25.7: the DepthBuffer
// holds corner depth times 128. The pixel's top byte is 0.
void DrawGouraudTexturedTriangle(const RasterTarget& target, const RenderBand& band,
                                 const RasterVertex (&corners)[3],
                                 const CornerColour (&colours)[3],
                                 const MapPoint (&coordinates)[3], const uint32_t* map);
// One span of DrawGouraudTexturedTriangle: exact span steps; each blue, green and red
// byte is (texel byte * integer channel) >> 8, the integer channel clamped to 0 .. 255
// (which the drawer's own channels never leave).
void FillGouraudTexturedSpan(const RasterTarget& target, const SpanExtent& span,
                             const GouraudTexturedSpanEnd& left,
                             const GouraudTexturedSpanEnd& right, const uint32_t* map);
