// The flat-shading drawers: one colour per triangle, over IntDepth (draw model 1) or
// FloatDepth (draw model 10).
#pragma once

#include <cstdint>

#include "raster/scan.h"

// Draws the triangle in colour (X forced to 0xFF) where it is nearer than the IntDepth
// cells, inside the band. Corner depths are 16-bit integers, stepped in 24.8.
void DrawFlatTriangle(const RasterTarget& target, const RenderBand& band,
                      const RasterVertex (&corners)[3], uint32_t colour);
// One span of DrawFlatTriangle: 24.8 depths at both ends, stepped exactly per pixel.
void FillFlatSpan(const RasterTarget& target, const SpanExtent& span, int32_t leftDepth,
                  int32_t rightDepth, uint32_t colour);

// Draws the triangle in colour (X forced to 0xFF) where it is nearer than the FloatDepth
// cells, over the whole Viewport. Corner depths are floats.
void DrawFlatTriangleFloatDepth(const RasterTarget& target, const RasterVertex (&corners)[3],
                                uint32_t colour);
// The rows ymin <= y < ymax of band of the same triangle (its columns are ignored): the
// Viewport drawn in row bands on several threads gives the same pixels.
void DrawFlatTriangleFloatDepth(const RasterTarget& target, const RenderBand& rows,
                                const RasterVertex (&corners)[3], uint32_t colour);
// One span of DrawFlatTriangleFloatDepth: pixel k takes lane k mod 4 of a four-lane depth
// vector that starts at (z, z + s, z + 2s, z + 3s) and gains 4s per group of four.
void FillFlatSpanFloatDepth(const RasterTarget& target, const SpanExtent& span, float leftDepth,
                            float rightDepth, uint32_t colour);
