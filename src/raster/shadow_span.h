// The shadow of draw model 0: flat triangles that darken the pixels they cover by a
// colour, each pixel at most once per frame, through a mask of one byte per pixel.
#pragma once

#include <cstdint>

#include "raster/scan.h"

constexpr int kShadowXFractionBits = 16;    // shadow edge x in 16.16
constexpr uint8_t kShadowMaskClear = 0;     // not darkened in this frame
constexpr uint8_t kShadowMaskDarkened = 1;  // darkened already

// The pixels a shadow darkens and the mask that keeps a pixel from darkening twice.
struct ShadowTarget {
  uint32_t* pixels;  // 0x00RRGGBB words, rows top first, row stride = width
  uint8_t* mask;     // one byte per pixel, same layout: kShadowMaskClear or kShadowMaskDarkened
  int32_t width;     // Viewport width
  int32_t height;    // Viewport height
};

// Darkens the pixels under the triangle whose mask byte is still clear: colour is
// subtracted byte by byte with saturation at 0 (the top byte too) and the mask byte set.
// Only x and y of the corners are read. Rows 1 .. height - 1: row 0 is never shadowed.
// Edge x is stepped in 16.16 by the exact method; nothing is drawn when all three x or
// all three y are negative.
void DrawShadowTriangle(const ShadowTarget& target, const RasterVertex (&corners)[3],
                        uint32_t colour);
// A band's shadow in two passes, which darken what DrawShadowTriangle darkens for the
// same triangles in any order: MarkShadowTriangle sets the mask bytes of every pixel a
// triangle covers in the band's rows (row 0 left out) and widens marked to hold them
// (by whole rows of the triangle, between its least and greatest edge x there); then
// DarkenMarkedPixels subtracts colour once from every pixel of area whose mask byte is
// set, and clears the byte. The band's mask must be clear before the first mark, and
// its pixels are darkened once, after the last, over an area that holds every mark,
// which leaves the mask clear again; the band owns whole rows (the darkening writes
// back unmarked pixels of a row unchanged).
void MarkShadowTriangle(const ShadowTarget& target, const RenderBand& band,
                        const RasterVertex (&corners)[3], PixelArea& marked);
void DarkenMarkedPixels(const ShadowTarget& target, const PixelArea& area, uint32_t colour);
// DarkenMarkedPixels of the one pixel (x, y).
void DarkenMarkedPixel(const ShadowTarget& target, int32_t x, int32_t y, uint32_t colour);
// Columns left <= x < right of row y laid from floorRow (indexed by column) and darkened
// at once: each pixel receives floorRow[x], less colour per byte with saturation at 0
// where its mask byte is set, and the mask byte is cleared; the pixels and mask bytes
// of the pair of passes "copy, then DarkenMarkedPixels".
void LayDarkenedRow(const ShadowTarget& target, int32_t y, int32_t left, int32_t right,
                    const uint32_t* floorRow, uint32_t colour);
// One span of DrawShadowTriangle.
void ShadeShadowSpan(const ShadowTarget& target, const SpanExtent& span, uint32_t colour);
