// The shadow triangles: darkening once per pixel through the mask, saturation, row 0,
// the 16.16 edges and the sixteen-pixel span fill against a one-pixel reference.
#include "raster/shadow_span.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <array>
#include <string>
#include <vector>

#include "raster/raster_fixture.h"

namespace {

using namespace raster_fixture;

constexpr uint32_t kShadow = 0xFFAFAFAF;

// A Viewport of pixels with its shadow mask, both with guards after the last row.
struct ShadowScreen {
  TestScreen screen;
  std::vector<uint8_t> mask;

  ShadowScreen(int32_t width, int32_t height, uint32_t pixelClear)
      : screen(width, height, kIntClear, pixelClear),
        mask(width * height + kGuardWords, kShadowMaskClear) {
    for (int i = 0; i < kGuardWords; ++i) mask[width * height + i] = 0xEE;
  }
  ShadowTarget Target() { return {screen.pixels.data(), mask.data(), screen.width, screen.height}; }
  void Draw(const RasterVertex (&corners)[3]) { DrawShadowTriangle(Target(), corners, kShadow); }
  uint32_t Pixel(int x, int y) const { return screen.Pixel(x, y); }
  bool GuardsIntact() const {
    const int end = screen.width * screen.height;
    for (int i = 0; i < kGuardWords; ++i) {
      if (mask[end + i] != 0xEE) return false;
    }
    return screen.GuardsIntact();
  }
};

TEST(ShadowTriangleTest, DarkensTheExactPictureOnce) {
  // Flat top from (1, 1) and (6, 1) to (1, 5), the picture of the flat drawers: the
  // bottom row and the right end pixels are outside.
  const RasterVertex corners[3] = {Corner(1, 1, 0), Corner(6, 1, 0), Corner(1, 5, 0)};
  ShadowScreen shadow(8, 6, 0x00FFFFFF);
  shadow.Draw(corners);
  const std::string expected =
      "........\n"
      ".#####..\n"
      ".###....\n"
      ".##.....\n"
      ".#......\n"
      "........\n";
  EXPECT_EQ(shadow.screen.Picture(), expected);
  for (int y = 0; y < 6; ++y) {
    for (int x = 0; x < 8; ++x) {
      const bool darkened = shadow.screen.PixelWritten(x, y);
      EXPECT_EQ(shadow.Pixel(x, y), darkened ? 0x00505050u : 0x00FFFFFFu) << x << ", " << y;
      EXPECT_EQ(shadow.mask[y * 8 + x], darkened ? kShadowMaskDarkened : kShadowMaskClear);
    }
  }
  // Covering it again, and by an overlapping triangle, darkens nothing further.
  const RasterVertex overlapping[3] = {Corner(0, 0, 0), Corner(8, 2, 0), Corner(2, 6, 0)};
  shadow.Draw(corners);
  shadow.Draw(overlapping);
  EXPECT_EQ(shadow.Pixel(2, 2), 0x00505050u);
  EXPECT_EQ(shadow.Pixel(7, 2), 0x00505050u);  // only the second covers it
  EXPECT_TRUE(shadow.GuardsIntact());
}

TEST(ShadowTriangleTest, ChannelsSaturateAtZeroTheTopByteToo) {
  struct Case {
    uint32_t before, after;
  };
  const Case cases[] = {
      {0x00FFFFFF, 0x00505050},
      {0x12A0B0FF, 0x00000150},  // red 0xA0 < 175 goes to 0, green 0xB0 keeps 1
      {0xFF000000, 0x00000000},
      {0x00AFAFAF, 0x00000000},
  };
  const RasterVertex corners[3] = {Corner(0, 1, 0), Corner(40, 1, 0), Corner(0, 9, 0)};
  for (const Case& c : cases) {
    ShadowScreen shadow(40, 10, c.before);
    shadow.Draw(corners);
    EXPECT_EQ(shadow.Pixel(3, 2), c.after) << std::hex << c.before;
    EXPECT_EQ(shadow.Pixel(30, 1), c.after) << std::hex << c.before;  // past a group of 16
  }
}

TEST(ShadowTriangleTest, RowZeroIsNeverShadowed) {
  const RasterVertex corners[3] = {Corner(-3, -4, 0), Corner(30, -2, 0), Corner(4, 8, 0)};
  ShadowScreen shadow(24, 10, 0x00FFFFFF);
  shadow.Draw(corners);
  for (int x = 0; x < 24; ++x) {
    EXPECT_EQ(shadow.Pixel(x, 0), 0x00FFFFFFu) << x;
    EXPECT_EQ(shadow.mask[x], kShadowMaskClear) << x;
  }
  EXPECT_EQ(shadow.Pixel(5, 1), 0x00505050u);
}

TEST(ShadowTriangleTest, CornersAllNegativeInXOrYCastNothing) {
  struct Case {
    const char* name;
    RasterVertex corners[3];
    bool drawn;
  };
  const Case cases[] = {
      {"all x negative", {Corner(-1, 1, 0), Corner(-9, 3, 0), Corner(-2, 12, 0)}, false},
      {"all y negative", {Corner(1, -1, 0), Corner(12, -9, 0), Corner(3, -2, 0)}, false},
      {"one x at 0", {Corner(-20, 1, 0), Corner(0, 3, 0), Corner(-20, 12, 0)}, false},
      {"one x at 1", {Corner(-20, 1, 0), Corner(1, 6, 0), Corner(-20, 12, 0)}, true},
  };
  for (const Case& c : cases) {
    ShadowScreen shadow(16, 12, 0x00FFFFFF);
    shadow.Draw(c.corners);
    EXPECT_EQ(shadow.screen.PixelsWritten() > 0, c.drawn) << c.name;
    EXPECT_TRUE(shadow.GuardsIntact()) << c.name;
  }
}

TEST(ShadowTriangleTest, EdgesStepIn16_16) {
  // The long edge from (10, 1) to (9, 1026) steps -65536 / 1025 = -63 per row: from row 2
  // on it lies just left of column 10. In 24.8 its step -256 / 1025 would be 0.
  const RasterVertex corners[3] = {Corner(10, 1, 0), Corner(20, 1, 0), Corner(9, 1026, 0)};
  ShadowScreen shadow(24, 4, 0x00FFFFFF);
  shadow.Draw(corners);
  EXPECT_FALSE(shadow.screen.PixelWritten(9, 1));
  EXPECT_TRUE(shadow.screen.PixelWritten(10, 1));
  EXPECT_TRUE(shadow.screen.PixelWritten(9, 2));
  EXPECT_TRUE(shadow.screen.PixelWritten(9, 3));
  EXPECT_FALSE(shadow.screen.PixelWritten(8, 3));
}

TEST(ShadowTriangleTest, CornersTheWhole16BitRangeApartShadeTheRowsBetween) {
  // Slopes of 65535 * 65536 per row: beyond 32 bits, but the rows are whole spans.
  const RasterVertex corners[3] = {Corner(-32768, 1, 0), Corner(32767, 1, 0), Corner(0, 3, 0)};
  ShadowScreen shadow(40, 5, 0x00FFFFFF);
  shadow.Draw(corners);
  const std::string expected = std::string(40, '.') + "\n" + std::string(40, '#') + "\n" +
                               std::string(40, '#') + "\n" + std::string(40, '.') + "\n" +
                               std::string(40, '.') + "\n";
  EXPECT_EQ(shadow.screen.Picture(), expected);
  EXPECT_TRUE(shadow.GuardsIntact());
}

TEST(ShadowTriangleTest, MarkedBandsDarkenWhatTheTrianglesDarkenOneByOne) {
  // Overlapping triangles, some far off the Viewport, shaded one by one over the whole
  // Viewport, and marked and then darkened band by band for several splits of the rows
  // (a band of row 0 alone darkens nothing). The width is no multiple of 16.
  Numbers numbers{77};
  constexpr int kW = 52, kH = 40;
  std::vector<RasterVertex> triangles;
  for (int i = 0; i < 24; ++i) {
    const int reach = i % 6 == 0 ? 3000 : 50;
    for (int k = 0; k < 3; ++k) {
      triangles.push_back(Corner(numbers.NextShort(-reach / 4, reach), numbers.NextShort(-reach / 4, reach), 0));
    }
  }
  // Corners of equal y at the top, at the bottom and all three, handed over in either
  // order of x, and corners at the ends of the 16-bit range.
  const int16_t kLow = INT16_MIN, kHigh = INT16_MAX;
  const RasterVertex ties[][3] = {
      {Corner(5, 3, 0), Corner(40, 3, 0), Corner(20, 30, 0)},
      {Corner(40, 3, 0), Corner(5, 3, 0), Corner(20, 30, 0)},
      {Corner(20, 6, 0), Corner(48, 33, 0), Corner(2, 33, 0)},
      {Corner(20, 6, 0), Corner(2, 33, 0), Corner(48, 33, 0)},
      {Corner(3, 12, 0), Corner(30, 12, 0), Corner(50, 12, 0)},
      {Corner(10, kLow, 0), Corner(12, kLow, 0), Corner(11, kHigh, 0)},
      {Corner(kHigh, kHigh, 0), Corner(kLow, kLow, 0), Corner(kLow + 9, kLow, 0)},
      {Corner(kLow, 17, 0), Corner(kHigh, 17, 0), Corner(25, 19, 0)},
  };
  for (const auto& tie : ties) triangles.insert(triangles.end(), std::begin(tie), std::end(tie));
  const auto corners = [&](size_t t) {
    return std::array<RasterVertex, 3>{triangles[t], triangles[t + 1], triangles[t + 2]};
  };
  ShadowScreen whole(kW, kH, 0x00C0FFEE);
  for (size_t t = 0; t < triangles.size(); t += 3) {
    const auto c = corners(t);
    whole.Draw({c[0], c[1], c[2]});
  }
  ASSERT_GT(whole.screen.PixelsWritten(), 200);
  ASSERT_LT(whole.screen.PixelsWritten(), kW * (kH - 1));
  const std::vector<std::vector<uint16_t>> splits = {{0, kH}, {0, 20, kH}, {0, 1, 13, 14, 39, kH},
                                                     {0, 7, 8, 9, 33, kH}};
  for (const auto& split : splits) {
    ShadowScreen banded(kW, kH, 0x00C0FFEE);
    for (size_t b = 0; b + 1 < split.size(); ++b) {
      const RenderBand band = {split[b], split[b + 1], 0, kW};
      PixelArea marked = kNoPixels;
      for (size_t t = 0; t < triangles.size(); t += 3) {
        const auto c = corners(t);
        MarkShadowTriangle(banded.Target(), band, {c[0], c[1], c[2]}, marked);
      }
      if (!IsEmpty(marked)) {
        EXPECT_GE(marked.top, std::max<int>(band.ymin, 1));
        EXPECT_LE(marked.bottom, band.ymax);
      }
      DarkenMarkedPixels(banded.Target(), marked, kShadow);
    }
    EXPECT_EQ(banded.screen.pixels, whole.screen.pixels) << split.size() - 1 << " bands";
    // The darkening clears every mark it darkened.
    EXPECT_TRUE(std::all_of(banded.mask.begin(), banded.mask.begin() + kW * kH,
                            [](uint8_t byte) { return byte == kShadowMaskClear; }))
        << split.size() - 1 << " bands";
    EXPECT_TRUE(banded.GuardsIntact());
  }
}

TEST(ShadowSpanTest, SixteenPixelGroupsEqualTheOnePixelReference) {
  // Random spans over random pixels and a random mask; each pixel is compared with the
  // rule: darken by the colour where the mask is clear, then set the mask.
  Numbers numbers{31};
  for (int i = 0; i < 300; ++i) {
    ShadowScreen shadow(48, 1, 0);
    SpanExtent span = RandomSpan(numbers, shadow.screen, 0, 1);
    for (int x = 0; x < 48; ++x) shadow.mask[x] = numbers.Next(0, 3) == 0 ? 1 : 0;
    const std::vector<uint32_t> pixels(shadow.screen.pixels.begin(),
                                       shadow.screen.pixels.begin() + 48);
    const std::vector<uint8_t> mask(shadow.mask.begin(), shadow.mask.begin() + 48);
    const uint32_t colour = static_cast<uint32_t>(numbers.Next(0, 1 << 30)) * 4u + 3u;
    ShadeShadowSpan(shadow.Target(), span, colour);
    for (int x = 0; x < 48; ++x) {
      uint32_t expected = pixels[x];
      const bool inside = x >= span.xBegin && x < span.xEnd;
      if (inside && mask[x] == 0) {
        expected = 0;
        for (int shift = 0; shift < 32; shift += 8) {
          const int byte = static_cast<int>(pixels[x] >> shift & 0xFF);
          const int amount = static_cast<int>(colour >> shift & 0xFF);
          expected |= static_cast<uint32_t>(byte > amount ? byte - amount : 0) << shift;
        }
      }
      ASSERT_EQ(shadow.Pixel(x, 0), expected) << "span " << i << " pixel " << x;
      ASSERT_EQ(shadow.mask[x], inside ? 1 : mask[x]) << "span " << i << " pixel " << x;
    }
    ASSERT_TRUE(shadow.GuardsIntact());
  }
}

TEST(ShadowSpanTest, LaidDarkenedRowsEqualACopyThenTheDarkening) {
  // Random columns of one row of three, random floor texels and a random mask: the row
  // equals the floor copied and then darkened where marked, its marks are cleared, and
  // nothing else of the pixels or the mask changes.
  Numbers numbers{57};
  constexpr int kW = 53;
  for (int i = 0; i < 300; ++i) {
    ShadowScreen shadow(kW, 3, 0x00123456);
    std::vector<uint32_t> floor(kW);
    for (uint32_t& texel : floor) texel = static_cast<uint32_t>(numbers.Next(0, 1 << 30)) * 4u + 1u;
    for (int x = 0; x < kW * 3; ++x) shadow.mask[x] = numbers.Next(0, 2) == 0 ? 1 : 0;
    const int left = numbers.Next(0, kW), right = numbers.Next(left, kW);
    const uint32_t colour = static_cast<uint32_t>(numbers.Next(0, 1 << 30)) * 4u + 3u;
    ShadowScreen expected = shadow;
    for (int x = left; x < right; ++x) expected.screen.pixels[kW + x] = floor[x];
    DarkenMarkedPixels(expected.Target(), {left, 1, right, 2}, colour);
    // The darkening reaches whole groups of sixteen: outside the columns all stays.
    for (int x = 0; x < kW; ++x) {
      if (x < left || x >= right) expected.mask[kW + x] = shadow.mask[kW + x];
      if (x < left || x >= right) expected.screen.pixels[kW + x] = shadow.screen.pixels[kW + x];
    }
    LayDarkenedRow(shadow.Target(), 1, left, right, floor.data(), colour);
    ASSERT_EQ(shadow.screen.pixels, expected.screen.pixels) << left << " .. " << right;
    ASSERT_EQ(shadow.mask, expected.mask) << left << " .. " << right;
    ASSERT_TRUE(shadow.GuardsIntact());
  }
}

}  // namespace
