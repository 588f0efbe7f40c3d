// The 400 x 400 editor area shared by the profile editor and the attach editor: its
// pixels, each carrying the id of what was drawn there, and the point markers.
#pragma once

#include <cstdint>

#include "raster/screen.h"

constexpr uint32_t kEditorPixelCount = kEditorSize * kEditorSize;
constexpr uint8_t kEditorNoId = 0xFF;               // the background: nothing under the mouse
constexpr uint32_t kEditorBackground = 0xFF1F1F1F;  // dark grey with id kEditorNoId
constexpr int kEditorIdShift = 24;                  // the id is the top byte of a pixel

// State owned by this unit.
// Pixels id * 2^24 + 0x00RRGGBB, rows top first; the id says which point or handle a
// press there hits. Presenting ignores the top byte.
alignas(64) extern uint32_t EditorBitmap[kEditorPixelCount];

// Fills the whole bitmap with kEditorBackground.
void ClearEditorBitmap();
// The 5 x 5 marker of a point: columns x - 5 .. x - 1 and rows y - 2 .. y + 2, with x and
// y (signed 16-bit) first clamped to 5 .. 395, so it lies left of the point and inside.
void DrawEditorMarker(int16_t x, int16_t y, uint8_t id, uint32_t colour);
// The id of the pixel at an editor point inside the area.
uint8_t EditorIdAt(int x, int y);
// True when the editor point lies in the 400 x 400 area.
bool InsideEditor(int x, int y);
