// The shared fixture of the drawer tests: a small Viewport with its FrameBuffer and
// DepthBuffer and guard words after their last row, corners, a texel pattern and a fixed
// stream of numbers.
#pragma once

#include <bit>
#include <cstdint>
#include <string>
#include <vector>

#include "raster/scan.h"

namespace raster_fixture {

constexpr uint32_t kIntClear = 0x13880000;
constexpr uint32_t kFloatClear = 0x45BB80CD;  // 6000.1f
constexpr uint32_t kGuard = 0xDEADBEEF;       // words after the last row
constexpr int kGuardWords = 8;

// A width x height Viewport cleared to pixelClear and depthClear, with guard words after
// its last row of pixels and of depths.
struct TestScreen {
  int32_t width, height;
  uint32_t pixelClear, depthClear;
  std::vector<uint32_t> pixels, depths;

  TestScreen(int32_t w, int32_t h, uint32_t depthClearValue, uint32_t pixelClearValue = 0)
      : width(w),
        height(h),
        pixelClear(pixelClearValue),
        depthClear(depthClearValue),
        pixels(w * h + kGuardWords, pixelClearValue),
        depths(w * h + kGuardWords, depthClearValue) {
    for (int i = 0; i < kGuardWords; ++i) pixels[w * h + i] = depths[w * h + i] = kGuard;
  }
  RasterTarget Target() { return {pixels.data(), depths.data(), width, height}; }
  RenderBand Whole() const {
    return {0, static_cast<uint16_t>(height), 0, static_cast<uint16_t>(width)};
  }
  uint32_t Pixel(int x, int y) const { return pixels[y * width + x]; }
  int32_t IntDepth(int x, int y) const { return static_cast<int32_t>(depths[y * width + x]); }
  float FloatDepth(int x, int y) const { return std::bit_cast<float>(depths[y * width + x]); }
  // A pixel differs from its clear value, or its depth cell from the depth clear value.
  bool PixelWritten(int x, int y) const { return Pixel(x, y) != pixelClear; }
  bool DepthWritten(int x, int y) const { return depths[y * width + x] != depthClear; }
  // The pixels of the Viewport, guards left out, that differ from their clear value.
  int PixelsWritten() const {
    int count = 0;
    for (int i = 0; i < width * height; ++i) count += pixels[i] != pixelClear;
    return count;
  }
  // One character per pixel: '.' untouched, '#' written, by pixel or by depth cell.
  std::string Picture() const { return Marks(&TestScreen::PixelWritten); }
  std::string DepthPicture() const { return Marks(&TestScreen::DepthWritten); }
  bool GuardsIntact() const {
    for (int i = 0; i < kGuardWords; ++i) {
      const int guard = width * height + i;
      if (pixels[guard] != kGuard || depths[guard] != kGuard) return false;
    }
    return true;
  }

 private:
  std::string Marks(bool (TestScreen::*written)(int, int) const) const {
    std::string picture;
    for (int y = 0; y < height; ++y) {
      for (int x = 0; x < width; ++x) picture += (this->*written)(x, y) ? '#' : '.';
      picture += '\n';
    }
    return picture;
  }
};

// A corner with an integer depth, the float depth equal to it.
inline RasterVertex Corner(int16_t x, int16_t y, int16_t depth) {
  return {x, y, depth, static_cast<float>(depth)};
}

// A 512 x 512 map whose every texel differs from its neighbours in all four bytes.
inline std::vector<uint32_t> PatternMap() {
  std::vector<uint32_t> map(512 * 512);
  for (uint32_t i = 0; i < map.size(); ++i) map[i] = i * 2654435761u ^ 0x5A5A5A5Au;
  return map;
}

// A fixed stream of pseudo-random numbers in [lo, hi).
struct Numbers {
  uint32_t seed;
  // From bits 8 to 31 of the next state.
  int32_t Next(int32_t lo, int32_t hi) {
    seed = seed * 1103515245u + 12345u;
    return lo + static_cast<int32_t>((seed >> 8) % static_cast<uint32_t>(hi - lo));
  }
  // From bits 16 to 31 of the next state; for corner coordinates and depths.
  int16_t NextShort(int lo, int hi) {
    seed = seed * 1103515245u + 12345u;
    return static_cast<int16_t>(lo +
                                static_cast<int>((seed >> 16) % static_cast<uint32_t>(hi - lo)));
  }
};

// A span of row 0 of a 48-pixel row with random ends, clipped at 0 and 48, over random
// stored depths in [depthLow, depthHigh) and random old pixels. Half of the spans may
// write the row's pixels after their end back unchanged, half may not.
inline SpanExtent RandomSpan(Numbers& numbers, TestScreen& screen, int32_t depthLow,
                             int32_t depthHigh) {
  for (;;) {
    const int32_t xLeft = numbers.Next(-20, 44), xRight = xLeft + numbers.Next(1, 64);
    const int32_t skipped = xLeft < 0 ? -xLeft : 0, xEnd = xRight < 48 ? xRight : 48;
    if (xLeft + skipped >= xEnd) continue;
    for (int x = 0; x < 48; ++x) {
      screen.depths[x] = static_cast<uint32_t>(numbers.Next(depthLow, depthHigh));
      screen.pixels[x] = static_cast<uint32_t>(numbers.Next(0, 1 << 30));
    }
    return {0, xLeft, xRight, skipped, xLeft + skipped, xEnd, (xLeft & 1) != 0 ? 48 : xEnd};
  }
}

}  // namespace raster_fixture
