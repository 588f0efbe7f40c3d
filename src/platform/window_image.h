// The window-sized backing store that both backends draw into and present from; it
// also provides PlatformCopyPixels, PlatformFillRect and PlatformDrawText for both.
// Internal to the platform floor.
#pragma once

#include <cstdint>

namespace window_image {

constexpr uint32_t kBackground = 0x00C8C8C8;  // the window's background colour

// (Re)creates the store for a client size, filled with the background.
bool Create(int width, int height);
void Destroy();
int Width();
int Height();
const uint32_t* Pixels();

// The drawing operations of the platform contract; all clip to the store.
void CopyPixels(const uint32_t* pixels, int width, int height, int x, int y);
void FillRect(uint32_t colour, int x, int y, int width, int height);
void DrawText(int x, int y, const char* text, int count);

}  // namespace window_image
