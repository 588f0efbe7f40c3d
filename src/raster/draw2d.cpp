// The 2-D drawing primitives and the text routine over FontGlyphs.
#include "raster/draw2d.h"

#include <algorithm>
#include <cstddef>
#include <utility>

#include "platform/font.h"
#include "raster/screen.h"

uint32_t* DrawTarget = nullptr;
uint32_t DrawStride = 0;
uint32_t DrawColour = kDrawGreen;

namespace {

constexpr int kFixedShift = 16;                  // 16.16 line stepping
constexpr int32_t kFixedOne = 1 << kFixedShift;  // 16.16: one pixel
constexpr int32_t kJustUnderHalf = 0x7FFF;       // 16.16: a start just under half a pixel
constexpr int kGlyphWidth = 8, kGlyphHeight = 16;

// 16.16 -> int, floor (arithmetic shift).
int32_t IntegerPart(int32_t fixed) { return fixed >> kFixedShift; }

// Steps the line from its upper end to its lower one, one run per row, and hands each
// run to span(xa, xb, y) in DrawSpan's convention.
template <typename Span>
void StepLine(int32_t xa, int32_t ya, int32_t xb, int32_t yb, Span span) {
  if (ya == yb) {
    span(xa, xb, ya);
    return;
  }
  if (yb < ya) {
    std::swap(xa, xb);
    std::swap(ya, yb);
  }
  // 16.16 horizontal step per row; the division truncates toward zero.
  const int32_t step = (xb - xa) * kFixedOne / (yb - ya + 1);
  int32_t x = xa * kFixedOne + kJustUnderHalf;  // 16.16
  for (int32_t y = ya; y <= yb; ++y) {
    const int32_t next = x + step;
    span(IntegerPart(x), IntegerPart(next), y);
    x = next;
  }
}

}  // namespace

void ResetDrawTarget() { SetDrawState(FrameBuffer, ViewportWidth, DrawColour); }

void SetDrawState(uint32_t* target, uint32_t stride, uint32_t colour) {
  DrawTarget = target;
  DrawStride = stride;
  DrawColour = colour;
}

void DrawSpan(int32_t xa, int32_t xb, int32_t y) {
  if (DrawTarget == FrameBuffer) ForgetViewportInk();  // a 2-D drawing does not report its pixels
  const int32_t lo = xa < xb ? xa : xb;
  const int32_t hi = xa < xb ? xb : xa;
  const int32_t count = hi == lo ? 1 : hi - lo;
  uint32_t* row = DrawTarget + static_cast<std::size_t>(y) * DrawStride;
  for (int32_t x = lo; x < lo + count; ++x) row[x] = DrawColour;
}

void DrawLine(int32_t xa, int32_t ya, int32_t xb, int32_t yb) { StepLine(xa, ya, xb, yb, DrawSpan); }

void DrawLineInside(int32_t xa, int32_t ya, int32_t xb, int32_t yb, int32_t width, int32_t height) {
  StepLine(xa, ya, xb, yb, [width, height](int32_t x0, int32_t x1, int32_t y) {
    if (y < 0 || y >= height) return;
    const int32_t lo = std::min(x0, x1);
    const int32_t end = x0 == x1 ? lo + 1 : std::max(x0, x1);  // one past the run
    const int32_t first = std::max(lo, 0), last = std::min(end, width) - 1;
    if (first > last) return;
    DrawSpan(first, last == first ? first : last + 1, y);
  });
}

void DrawRect(int32_t x1, int32_t y1, int32_t x2, int32_t y2) {
  DrawLine(x2, y2, x1, y2);
  DrawLine(x2, y2, x2, y1);
  DrawLine(x2, y1, x1, y1);
  DrawLine(x1, y2, x1, y1);
}

void DrawText(uint32_t* target, uint32_t stride, int32_t x, int32_t y, const char* text) {
  for (; *text != '\0'; ++text, x += kGlyphWidth) {
    const auto c = static_cast<unsigned char>(*text);
    for (int r = 0; r < kGlyphHeight; ++r) {
      const uint8_t bits = FontGlyphs[FontGlyphOffset(c, r)];
      uint32_t* row = target + static_cast<std::size_t>(y + r) * stride + x;
      for (int k = 0; k < kGlyphWidth; ++k) {
        if ((bits >> k & 1) == 0) row[k] = kTextWhite;  // a clear bit is ink
      }
    }
  }
}
