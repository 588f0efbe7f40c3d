// The window-sized backing store shared by the SDL and headless backends.
#include "platform/window_image.h"

#include <png.h>

#include <algorithm>
#include <cerrno>
#include <charconv>
#include <cstdio>
#include <cstring>
#include <string>
#include <system_error>
#include <vector>

#include "platform/font.h"
#include "platform/platform.h"

namespace window_image {
namespace {

// Drawing calls clip their input to one shared pixel array, write into it, and record the touched
// rectangle, which a presenter collects through TakeChangedRects. Two one-entry memories, for the
// last text and the last block, let a repeated draw return early; Written drops either one when a
// write overlaps it. The unnoted copy skips that bookkeeping, so NoteWritten must follow it. The
// Platform functions at the end forward to these operations, and the PNG writer can save the
// array.
constexpr uint32_t kInk = 0x00000000;
constexpr uint32_t kPaper = 0x00FFFFFF;
constexpr int kGlyphWidth = 8;
constexpr int kGlyphHeight = 16;

constexpr size_t kMostChangedRects = 8;  // more are merged into one

std::vector<uint32_t> store;  // client pixels 0x00RRGGBB, rows top first
int storeWidth = 0;
int storeHeight = 0;
// Entries may overlap each other, and after a merge they may also cover pixels that were not
// written.
std::vector<Rect> changed;    // the parts written since TakeChangedRects

// The text last drawn, while the store still shows it: the same text drawn at the same
// place again writes nothing.
struct ShownText {
  bool shown = false;
  int x = 0, y = 0;
  std::string characters;
};
ShownText shownText;

// The block CopyChangedRows copied last, while the store still shows it.
struct ShownBlock {
  bool shown = false;
  // Compared as an address only; the pixels behind it are not read through this field.
  const uint32_t* pixels = nullptr;
  int width = 0, height = 0, x = 0, y = 0;
  Rect written = {0, 0, 0, 0};  // the part of the store it went to
};
ShownBlock shownBlock;

// Ranges are half open, so rectangles that merely touch do not overlap: with a.x1 = 8 and b.x0 =
// 8, the test 8 < 8 fails.
bool Overlaps(const Rect& a, const Rect& b) {
  return a.x0 < b.x1 && b.x0 < a.x1 && a.y0 < b.y1 && b.y0 < a.y1;
}

// Notes a write of the store inside r (clipped to it).
void Written(const Rect& r) {
  // Callers pass the raw result of clipping, which is inverted or empty when nothing was visible
  // or no row differed; such a write must not drop the remembered text or block.
  if (r.x0 >= r.x1 || r.y0 >= r.y1) return;
  // Five characters at (10, 20) cover columns 10 to 49 and rows 20 to 35, giving {10, 20, 50, 36}.
  const Rect text = {shownText.x, shownText.y,
                     shownText.x + static_cast<int>(shownText.characters.size()) * kGlyphWidth,
                     shownText.y + kGlyphHeight};
  if (shownText.shown && Overlaps(r, text)) shownText.shown = false;
  if (shownBlock.shown && Overlaps(r, shownBlock.written)) shownBlock.shown = false;
  changed.push_back(r);
  // The ninth rectangle collapses all nine into their bounding box, so the list starts again from
  // one entry.
  if (changed.size() > kMostChangedRects) {
    Rect all = changed[0];
    for (const Rect& c : changed) {
      all = {std::min(all.x0, c.x0), std::min(all.y0, c.y0), std::max(all.x1, c.x1),
             std::max(all.y1, c.y1)};
    }
    changed.assign(1, all);
  }
}

}  // namespace

bool ParseScreenSize(const char* text, int* width, int* height) {
  const char* end = text + std::strlen(text);
  int w = 0, h = 0;
  // from_chars skips no blanks and takes no plus sign, and a number too large for int comes back
  // as an error. "800x600" stops at the x with w = 800.
  const auto [widthEnd, widthError] = std::from_chars(text, end, w);
  if (widthError != std::errc() || widthEnd == end || *widthEnd != 'x') return false;
  const auto [heightEnd, heightError] = std::from_chars(widthEnd + 1, end, h);
  if (heightError != std::errc() || heightEnd != end) return false;
  // A minus sign does parse, so the lower bounds also reject negative sizes. The outputs are
  // assigned only after this last check.
  if (w < kMinScreenWidth || h < kMinScreenHeight || w > kMaxScreenSize || h > kMaxScreenSize) {
    return false;
  }
  *width = w;
  *height = h;
  return true;
}

bool Create(int width, int height) {
  if (width <= 0 || height <= 0) return false;
  store.assign(static_cast<size_t>(width) * static_cast<size_t>(height), kBackground);
  storeWidth = width;
  storeHeight = height;
  // The refill bypasses Written, so both memories are reset by hand; otherwise a repeated draw
  // would be skipped although its pixels are gone.
  shownText.shown = false;
  shownBlock.shown = false;
  changed.assign(1, {0, 0, width, height});
  return true;
}

void Destroy() {
  store.clear();
  store.shrink_to_fit();
  // With both sides 0, later drawing calls clip to nothing and do not index the emptied array.
  storeWidth = storeHeight = 0;
  shownText.shown = false;
  shownBlock.shown = false;
  changed.clear();
}

std::vector<Rect> TakeChangedRects() {
  std::vector<Rect> taken;
  taken.swap(changed);
  return taken;
}

int Width() { return storeWidth; }
int Height() { return storeHeight; }
// The pointer holds only until the next Create or Destroy, which may move or release the array.
const uint32_t* Pixels() { return store.data(); }

void CopyPixelsUnnoted(const uint32_t* pixels, int stride, int width, int height, int x, int y) {
  const int x0 = std::max(x, 0), x1 = std::min(x + width, storeWidth);
  const int y0 = std::max(y, 0), y1 = std::min(y + height, storeHeight);
  for (int row = y0; row < y1 && x0 < x1; ++row) {
    // stride counts pixels, not bytes. With x = -3, x0 is 0 and x0 - x skips the three source
    // pixels left of the store.
    const uint32_t* source = pixels + static_cast<size_t>(row - y) * stride + (x0 - x);
    std::copy(source, source + (x1 - x0), store.begin() + static_cast<size_t>(row) * storeWidth + x0);
  }
}

// Changes the shared list and memories without a lock, so call it from one thread once the copying
// threads have finished.
void NoteWritten(int x, int y, int width, int height) {
  Written({std::max(x, 0), std::max(y, 0), std::min(x + width, storeWidth),
           std::min(y + height, storeHeight)});
}

void CopyPixels(const uint32_t* pixels, int stride, int width, int height, int x, int y) {
  if (std::max(x, 0) >= std::min(x + width, storeWidth)) return;
  CopyPixelsUnnoted(pixels, stride, width, height, x, y);
  NoteWritten(x, y, width, height);
}

void CopyChangedRows(const uint32_t* pixels, int width, int height, int x, int y) {
  const int x0 = std::max(x, 0), x1 = std::min(x + width, storeWidth);
  const int y0 = std::max(y, 0), y1 = std::min(y + height, storeHeight);
  if (x0 >= x1) return;
  const size_t bytes = static_cast<size_t>(x1 - x0) * sizeof(uint32_t);
  // Starts inverted, so Written ignores it if no row differs. With y0 = 10 and y1 = 20,
  // differences in rows 12 and 15 give 12 to 16, which includes the equal rows between.
  int first = y1, last = y0;  // the rows copied: first <= row < last
  for (int row = y0; row < y1; ++row) {
    const uint32_t* source = pixels + static_cast<size_t>(row - y) * width + (x0 - x);
    uint32_t* destination = store.data() + static_cast<size_t>(row) * storeWidth + x0;
    if (std::memcmp(destination, source, bytes) == 0) continue;
    std::memcpy(destination, source, bytes);
    first = std::min(first, row);
    last = row + 1;
  }
  Written({x0, first, x1, last});
  // Must come after Written, which would otherwise see the overlap with this very block and forget
  // it at once.
  shownBlock = {true, pixels, width, height, x, y, {x0, y0, x1, y1}};
}

void CopyUnchangedBlock(const uint32_t* pixels, int width, int height, int x, int y) {
  const ShownBlock& b = shownBlock;
  // Only address, size and place are compared; a caller that altered the pixels in the same buffer
  // must use CopyChangedRows, or the old image stays.
  if (b.shown && b.pixels == pixels && b.width == width && b.height == height && b.x == x &&
      b.y == y) {
    return;
  }
  CopyChangedRows(pixels, width, height, x, y);
}

void FillRect(uint32_t colour, int x, int y, int width, int height) {
  const int x0 = std::max(x, 0), x1 = std::min(x + width, storeWidth);
  const int y0 = std::max(y, 0), y1 = std::min(y + height, storeHeight);
  for (int row = y0; row < y1 && x0 < x1; ++row) {
    auto begin = store.begin() + static_cast<size_t>(row) * storeWidth;
    std::fill(begin + x0, begin + x1, colour);
  }
  Written({x0, y0, x1, y1});
}

void DrawText(int x, int y, const char* text, int count) {
  if (count <= 0) return;
  const std::string characters(text, static_cast<size_t>(count));
  if (shownText.shown && shownText.x == x && shownText.y == y && shownText.characters == characters) {
    return;
  }
  for (int i = 0; i < count; ++i) {
    // Through unsigned char, bytes from 0x80 up give a positive glyph index even where char is
    // signed.
    const unsigned char c = static_cast<unsigned char>(text[i]);
    for (int r = 0; r < kGlyphHeight; ++r) {
      const int py = y + r;
      if (py < 0 || py >= storeHeight) continue;
      const uint8_t bits = FontGlyphs[FontGlyphOffset(c, r)];
      // The lowest bit is the leftmost column: a row of 0xFE has ink in column 0 only.
      for (int k = 0; k < kGlyphWidth; ++k) {
        const int px = x + i * kGlyphWidth + k;
        if (px < 0 || px >= storeWidth) continue;
        // A clear bit is ink.
        store[static_cast<size_t>(py) * storeWidth + px] = (bits >> k & 1) ? kPaper : kInk;
      }
    }
  }
  Written({std::max(x, 0), std::max(y, 0), std::min(x + count * kGlyphWidth, storeWidth),
           std::min(y + kGlyphHeight, storeHeight)});
  // Set after Written, which would clear it again because the text overlaps its own rectangle.
  shownText = {true, x, y, characters};
}

bool WritePng(const char* path, const uint32_t* pixels, int width, int height, bool replace,
              int* error) {
  // "x": created new, never over a file that appeared meanwhile.
  FILE* file = std::fopen(path, replace ? "wb" : "wbx");
  if (file == nullptr) {
    *error = errno;
    return false;
  }
  std::vector<uint8_t> rgb(static_cast<size_t>(width) * height * 3);
  for (size_t i = 0; i < static_cast<size_t>(width) * height; ++i) {
    rgb[i * 3 + 0] = static_cast<uint8_t>(pixels[i] >> 16);
    rgb[i * 3 + 1] = static_cast<uint8_t>(pixels[i] >> 8);
    rgb[i * 3 + 2] = static_cast<uint8_t>(pixels[i]);
  }
  png_image image{};
  image.version = PNG_IMAGE_VERSION;
  image.width = static_cast<png_uint_32>(width);
  image.height = static_cast<png_uint_32>(height);
  image.format = PNG_FORMAT_RGB;
  // The zero row stride tells libpng that the rows are tightly packed, as rgb is.
  bool written = png_image_write_to_stdio(&image, file, 0, rgb.data(), 0, nullptr) != 0;
  *error = written ? 0 : EIO;
  // Buffered bytes may fail to reach the disk only here or in fclose, so both count as write
  // failures; testing written keeps the first error.
  if (std::fflush(file) != 0 && written) {
    written = false;
    *error = errno;
  }
  // fclose stands first in the condition so that the file is closed even after an earlier failure.
  if (std::fclose(file) != 0 && written) {
    written = false;
    *error = errno;
  }
  png_image_free(&image);
  // With replace, opening has already truncated the old file, so a failure leaves neither the old
  // image nor the new one.
  if (!written) std::remove(path);
  return written;
}

}  // namespace window_image

// Both backends draw into the backing store and show it in their own way.
void PlatformCopyPixels(const uint32_t* pixels, int width, int height, int x, int y) {
  window_image::CopyChangedRows(pixels, width, height, x, y);
}

void PlatformCopyUnchangedPixels(const uint32_t* pixels, int width, int height, int x, int y) {
  window_image::CopyUnchangedBlock(pixels, width, height, x, y);
}

void PlatformCopyPixelBlock(const uint32_t* pixels, int stride, int width, int height, int x,
                            int y) {
  window_image::CopyPixels(pixels, stride, width, height, x, y);
}

// Follow with PlatformPixelsCopied over the same area, or the change is not reported and a
// remembered text or block may wrongly count as still shown.
void PlatformCopyPixelRows(const uint32_t* pixels, int stride, int width, int height, int x,
                           int y) {
  window_image::CopyPixelsUnnoted(pixels, stride, width, height, x, y);
}

void PlatformPixelsCopied(int x, int y, int width, int height) {
  window_image::NoteWritten(x, y, width, height);
}

void PlatformFillRect(uint32_t colour, int x, int y, int width, int height) {
  window_image::FillRect(colour, x, y, width, height);
}

void PlatformDrawText(int x, int y, const char* text, int count) {
  window_image::DrawText(x, y, text, count);
}

// nameTaken and reason are set only on failure. The reason text belongs to strerror and a later
// call may overwrite it.
bool PlatformSaveWindowImage(const char* path, bool* nameTaken, const char** reason) {
  int error = 0;
  if (window_image::WritePng(path, window_image::Pixels(), window_image::Width(),
                             window_image::Height(), false, &error)) {
    return true;
  }
  *nameTaken = error == EEXIST;
  *reason = std::strerror(error);
  return false;
}
