// The only ways pixels reach the window: the three bitmaps, the title strip and the
// draw model's name.
#pragma once

#include <cstdint>

// 18 names of 36 characters, padded with spaces, by draw model.
extern const char DrawModelNames[18][37];

// Copies the FrameBuffer 1:1 to the window at (0, 30).
void PresentViewport();
// Copies the PanelBitmap to the window at (ScreenWidth - 400, 0).
void PresentPanel();
// Copies the EditorBitmap to the window at (ScreenWidth - 400, ScreenHeight - 500).
void PresentEditor();
// Paints the title strip above the Viewport black.
void ClearTitleStrip();
// Writes the 36 characters of the current draw model's name at (10, 10).
void ShowDrawModelName();
