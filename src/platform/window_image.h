// The window-sized backing store that both backends draw into and present from; it
// also provides PlatformCopyPixels, PlatformFillRect, PlatformDrawText and
// PlatformSaveWindowImage for both.
// Internal to the platform floor.
#pragma once

#include <cstdint>
#include <vector>

namespace window_image {

constexpr uint32_t kBackground = 0x00C8C8C8;  // the window's background colour

constexpr int kMinScreenWidth = 640, kMinScreenHeight = 480;  // room for the fixed layout
constexpr int kMaxScreenSize = 8192;

// Reads a --screen argument "WxH": two decimal numbers and nothing else, both sides in
// range; false otherwise, leaving width and height as they were.
bool ParseScreenSize(const char* text, int* width, int* height);

// (Re)creates the store for a client size, filled with the background.
bool Create(int width, int height);
void Destroy();
int Width();
int Height();
const uint32_t* Pixels();

// A rectangle of the store: columns x0 <= x < x1, rows y0 <= y < y1.
struct Rect {
  int x0, y0, x1, y1;
};

// The drawing operations of the platform contract; all clip to the store and note
// what they change. Text drawn again at the same place, untouched since, is not redrawn.
void CopyPixels(const uint32_t* pixels, int stride, int width, int height, int x, int y);
// As CopyPixels without noting the change, so that several threads may copy rows that
// none of them share at once; NoteWritten notes it afterwards.
void CopyPixelsUnnoted(const uint32_t* pixels, int stride, int width, int height, int x, int y);
void NoteWritten(int x, int y, int width, int height);
// As CopyPixels, writing only the rows that differ from the store's.
void CopyChangedRows(const uint32_t* pixels, int width, int height, int x, int y);
// CopyChangedRows for the block of its last call, unchanged since: nothing while the
// store still shows it as copied (nothing written over it, the store not re-created).
void CopyUnchangedBlock(const uint32_t* pixels, int width, int height, int x, int y);
void FillRect(uint32_t colour, int x, int y, int width, int height);
void DrawText(int x, int y, const char* text, int count);
// The parts of the store written since the last call (the whole store after Create).
std::vector<Rect> TakeChangedRects();

// Writes 0x00RRGGBB pixels as an 8-bit RGB PNG. With replace an existing file at path is
// overwritten; without it the file must not exist yet. On failure a file opened for the
// image is removed and *error is the errno value (EIO when encoding failed).
bool WritePng(const char* path, const uint32_t* pixels, int width, int height, bool replace,
              int* error);

}  // namespace window_image
