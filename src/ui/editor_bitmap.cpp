// The editor area's bitmap and its point markers.
#include "ui/editor_bitmap.h"

#include <algorithm>

#include "raster/fill.h"

// Keeps picture and hit map in one array: a marker's pixels carry colour and id together, so
// drawing a marker also makes it clickable, and a later marker takes over the pixels it covers.
alignas(64) uint32_t EditorBitmap[kEditorPixelCount] = {};

namespace {
constexpr int kMarkerMin = 5, kMarkerMax = kEditorSize - 5;  // marker point clamp
constexpr int kMarkerHalfHeight = 2, kMarkerWidth = 5;
constexpr uint32_t kColourMask = 0x00FFFFFF;
}  // namespace

void ClearEditorBitmap() { FillWords(EditorBitmap, kEditorPixelCount, kEditorBackground); }

void DrawEditorMarker(int16_t x, int16_t y, uint8_t id, uint32_t colour) {
  const int cx = std::clamp<int>(x, kMarkerMin, kMarkerMax);
  const int cy = std::clamp<int>(y, kMarkerMin, kMarkerMax);
  // Id 2 with colour 0x00FF00FF gives 0x02FF00FF; the mask keeps a colour's top byte out of the
  // id.
  const uint32_t pixel = uint32_t{id} << kEditorIdShift | (colour & kColourMask);
  for (int row = cy - kMarkerHalfHeight; row <= cy + kMarkerHalfHeight; ++row) {
    // The clamp keeps this write in the array: x = 0 becomes 5 and fills columns 0 to 4.
    std::fill_n(EditorBitmap + row * kEditorSize + cx - kMarkerWidth, kMarkerWidth, pixel);
  }
}

uint8_t EditorIdAt(int x, int y) {
  return static_cast<uint8_t>(EditorBitmap[y * kEditorSize + x] >> kEditorIdShift);
}

bool InsideEditor(int x, int y) { return x >= 0 && x < kEditorSize && y >= 0 && y < kEditorSize; }
