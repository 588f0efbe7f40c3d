// Handles and the PickBuffer entries under them.
#include "raster/pick.h"

#include "raster/fill.h"
#include "raster/rounding.h"
#include "raster/screen.h"

namespace {

constexpr int kHandleSize = 6;
constexpr int kHandleReach = 3;              // the square starts 3 pixels up and left of the point
constexpr int kPointFloats = 3;              // floats per point record of DrawPointHandles
constexpr uint32_t kFaceEntryWords = 3;      // 16-bit words per face-layout entry
constexpr uint32_t kEmptyWord = 0xFFFFFFFF;  // four empty bytes

uint16_t* VertexLayout() { return reinterpret_cast<uint16_t*>(PickBuffer); }
uint16_t* FaceLayout() { return reinterpret_cast<uint16_t*>(PickBuffer); }
uint32_t* ValueLayout() { return reinterpret_cast<uint32_t*>(PickBuffer); }

bool InsideViewport(int32_t x, int32_t y) {
  return x >= 0 && y >= 0 && x < ViewportWidth && y < ViewportHeight;
}

// The handle limits of DrawPointHandles: 4 <= p < size - 4.
bool WithinLimits(int32_t x, int32_t y) {
  return x >= kHandleLimit && x < ViewportWidth - kHandleLimit && y >= kHandleLimit &&
         y < ViewportHeight - kHandleLimit;
}

// The limits of the value and face handles: 4 < p < size - 4.
bool StrictlyWithinLimits(int32_t x, int32_t y) {
  return x > kHandleLimit && x < ViewportWidth - kHandleLimit && y > kHandleLimit &&
         y < ViewportHeight - kHandleLimit;
}

// The yellow square of the handle at (x, y) and, through write(entry index), its 36
// entries; (x, y) lies within the handle limits, so the square is inside the Viewport.
template <class WriteEntry>
void DrawHandleSquare(int32_t x, int32_t y, WriteEntry write) {
  ForgetViewportInk();  // handles do not report their pixels
  const int32_t width = ViewportWidth;
  for (int32_t row = y - kHandleReach; row < y - kHandleReach + kHandleSize; ++row) {
    for (int32_t column = x - kHandleReach; column < x - kHandleReach + kHandleSize; ++column) {
      const int32_t index = row * width + column;
      FrameBuffer[index] = kHandleColour;
      write(index);
    }
  }
}

}  // namespace

void ClearPickBuffer() {
  // 6 bytes per pixel, as 32-bit words: 1.5 words per pixel.
  const uint32_t words = uint32_t{ViewportWidth} * ViewportHeight * 3 / 2;
  FillWords(ValueLayout(), words, kEmptyWord);
}

void DrawPointHandles(const float* points, uint32_t count) {
  uint16_t* entries = VertexLayout();
  for (uint32_t i = 0; i < count; ++i) {
    const float* point = points + i * kPointFloats;
    const int32_t x = RoundToInt(point[0]), y = RoundToInt(point[1]);
    if (!WithinLimits(x, y)) continue;
    const auto value = static_cast<uint16_t>(i);
    DrawHandleSquare(x, y, [entries, value](int32_t index) { entries[index] = value; });
  }
}

void DrawPickHandle(float x, float y, uint32_t value) {
  const int32_t px = RoundToInt(x), py = RoundToInt(y);
  if (!StrictlyWithinLimits(px, py)) return;
  uint32_t* entries = ValueLayout();
  DrawHandleSquare(px, py, [entries, value](int32_t index) { entries[index] = value; });
}

void DrawFaceHandle(float x, float y, const PickFace& face) {
  const int32_t px = RoundToInt(x), py = RoundToInt(y);
  if (!StrictlyWithinLimits(px, py)) return;
  uint16_t* entries = FaceLayout();
  DrawHandleSquare(px, py, [entries, face](int32_t index) {
    uint16_t* entry = entries + index * kFaceEntryWords;
    entry[0] = face.a;
    entry[1] = face.b;
    entry[2] = face.c;
  });
}

uint16_t PickVertexAt(int32_t x, int32_t y) {
  if (!InsideViewport(x, y)) return kPickNoVertex;
  return VertexLayout()[y * ViewportWidth + x];
}

bool PickFaceAt(int32_t x, int32_t y, PickFace* face) {
  if (!InsideViewport(x, y)) return false;
  const uint16_t* entry = FaceLayout() + (y * ViewportWidth + x) * kFaceEntryWords;
  if (entry[0] == kPickNoVertex && entry[1] == kPickNoVertex) return false;
  *face = {entry[0], entry[1], entry[2]};
  return true;
}

uint32_t PickValueAt(int32_t x, int32_t y) {
  if (!InsideViewport(x, y)) return kPickNoValue;
  return ValueLayout()[y * ViewportWidth + x];
}
