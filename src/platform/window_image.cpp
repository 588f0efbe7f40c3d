// The window-sized backing store shared by the SDL and headless backends.
#include "platform/window_image.h"

#include <algorithm>
#include <charconv>
#include <cstring>
#include <system_error>
#include <vector>

#include "platform/font.h"
#include "platform/platform.h"

namespace window_image {
namespace {

constexpr uint32_t kInk = 0x00000000;
constexpr uint32_t kPaper = 0x00FFFFFF;
constexpr int kGlyphWidth = 8;
constexpr int kGlyphHeight = 16;

std::vector<uint32_t> store;  // client pixels 0x00RRGGBB, rows top first
int storeWidth = 0;
int storeHeight = 0;

}  // namespace

bool ParseScreenSize(const char* text, int* width, int* height) {
  const char* end = text + std::strlen(text);
  int w = 0, h = 0;
  const auto [widthEnd, widthError] = std::from_chars(text, end, w);
  if (widthError != std::errc() || widthEnd == end || *widthEnd != 'x') return false;
  const auto [heightEnd, heightError] = std::from_chars(widthEnd + 1, end, h);
  if (heightError != std::errc() || heightEnd != end) return false;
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
  return true;
}

void Destroy() {
  store.clear();
  store.shrink_to_fit();
  storeWidth = storeHeight = 0;
}

int Width() { return storeWidth; }
int Height() { return storeHeight; }
const uint32_t* Pixels() { return store.data(); }

void CopyPixels(const uint32_t* pixels, int width, int height, int x, int y) {
  const int x0 = std::max(x, 0), x1 = std::min(x + width, storeWidth);
  const int y0 = std::max(y, 0), y1 = std::min(y + height, storeHeight);
  if (x0 >= x1) return;
  for (int row = y0; row < y1; ++row) {
    const uint32_t* source = pixels + static_cast<size_t>(row - y) * width + (x0 - x);
    std::copy(source, source + (x1 - x0), store.begin() + static_cast<size_t>(row) * storeWidth + x0);
  }
}

void FillRect(uint32_t colour, int x, int y, int width, int height) {
  const int x0 = std::max(x, 0), x1 = std::min(x + width, storeWidth);
  const int y0 = std::max(y, 0), y1 = std::min(y + height, storeHeight);
  for (int row = y0; row < y1 && x0 < x1; ++row) {
    auto begin = store.begin() + static_cast<size_t>(row) * storeWidth;
    std::fill(begin + x0, begin + x1, colour);
  }
}

void DrawText(int x, int y, const char* text, int count) {
  for (int i = 0; i < count; ++i, x += kGlyphWidth) {
    const unsigned char c = static_cast<unsigned char>(text[i]);
    for (int r = 0; r < kGlyphHeight; ++r) {
      const int py = y + r;
      if (py < 0 || py >= storeHeight) continue;
      const uint8_t bits = FontGlyphs[FontGlyphOffset(c, r)];
      for (int k = 0; k < kGlyphWidth; ++k) {
        const int px = x + k;
        if (px < 0 || px >= storeWidth) continue;
        // A clear bit is ink.
        store[static_cast<size_t>(py) * storeWidth + px] = (bits >> k & 1) ? kPaper : kInk;
      }
    }
  }
}

}  // namespace window_image

// Both backends draw into the backing store and show it in their own way.
void PlatformCopyPixels(const uint32_t* pixels, int width, int height, int x, int y) {
  window_image::CopyPixels(pixels, width, height, x, y);
}

void PlatformFillRect(uint32_t colour, int x, int y, int width, int height) {
  window_image::FillRect(colour, x, y, width, height);
}

void PlatformDrawText(int x, int y, const char* text, int count) {
  window_image::DrawText(x, y, text, count);
}
