// The 2-D drawing primitives: horizontal runs, lines, rectangle outlines and text.
// None blends or tests depth, and only DrawLineInside clips; each writes whole 32-bit
// pixels 0x00RRGGBB.
#pragma once

#include <cstdint>

constexpr uint32_t kDrawGreen = 0x0000FF00;  // the colour every caller draws with
constexpr uint32_t kTextWhite = 0x00FFFFFF;  // the ink of DrawText

// State owned by this unit: set by the caller right before DrawSpan, DrawLine or DrawRect.
extern uint32_t* DrawTarget;  // the pixel buffer written; pixel (x, y) is DrawTarget[y * DrawStride + x]
extern uint32_t DrawStride;   // row length of DrawTarget in pixels
extern uint32_t DrawColour;   // the word written

// Points the drawing state at the FrameBuffer (row stride Viewport width); called once
// at start-up after the buffers are allocated.
void ResetDrawTarget();
// Sets all three parts of the drawing state.
void SetDrawState(uint32_t* target, uint32_t stride, uint32_t colour);

// The run of row y from the smaller of xa, xb to one short of the larger; one pixel
// when they are equal.
void DrawSpan(int32_t xa, int32_t xb, int32_t y);
// A line stepped in 16.16 fixed point, one run per row from the upper end to the lower.
void DrawLine(int32_t xa, int32_t ya, int32_t xb, int32_t yb);
// The same pixels as DrawLine, less those outside columns 0 .. width - 1 and rows
// 0 .. height - 1 of the target.
void DrawLineInside(int32_t xa, int32_t ya, int32_t xb, int32_t yb, int32_t width, int32_t height);
// The one-pixel outline of the rectangle with corners (x1, y1) and (x2, y2), all four
// corners included, corners in either order.
void DrawRect(int32_t x1, int32_t y1, int32_t x2, int32_t y2);
// Writes the ink pixels of each character of the NUL-terminated text in white, glyph
// cells of 8 x 16 pixels from (x, y) rightwards; background pixels keep their colour.
void DrawText(uint32_t* target, uint32_t stride, int32_t x, int32_t y, const char* text);
