// The line drawers: which pixels a line covers, the interpolated colours, depths and
// texels, the depth test and the rejection of lines that leave the Viewport.
#include "raster/lines.h"

#include <gtest/gtest.h>

#include <string>
#include <utility>
#include <vector>

#include "raster/raster_fixture.h"

namespace {

using namespace raster_fixture;

using Pixels = std::vector<std::pair<int, int>>;

constexpr uint32_t kWhite = 0x00FFFFFF;

GouraudLinePoint White(int16_t x, int16_t y, int16_t z = 10) { return {x, y, z, 255, 255, 255}; }

// The picture of exactly these pixels on a width x height screen.
std::string PictureOf(int width, int height, const Pixels& pixels) {
  std::string picture;
  for (int y = 0; y < height; ++y) {
    for (int x = 0; x < width; ++x) {
      bool on = false;
      for (const auto& p : pixels) on = on || (p.first == x && p.second == y);
      picture += on ? '#' : '.';
    }
    picture += '\n';
  }
  return picture;
}

// (i, n - i) for i = 0 .. n - 1.
Pixels AntiDiagonal(int n) {
  Pixels pixels;
  for (int i = 0; i < n; ++i) pixels.push_back({i, n - i});
  return pixels;
}

TEST(LineTest, CoversThePixelsFromTheStartUpToTheEnd) {
  struct Case {
    const char* what;
    int16_t x1, y1, x2, y2;
    Pixels pixels;
  };
  const Case cases[] = {
      {"horizontal, end pixel not drawn", 10, 20, 14, 20, {{10, 20}, {11, 20}, {12, 20}, {13, 20}}},
      {"diagonal upwards", 5, 5, 8, 2, {{5, 5}, {6, 4}, {7, 3}}},
      {"steep: sx 25, 9 x 25 still below one pixel", 0, 0, 1, 10,
       {{0, 0}, {0, 1}, {0, 2}, {0, 3}, {0, 4}, {0, 5}, {0, 6}, {0, 7}, {0, 8}, {0, 9}}},
      {"vertical from the smaller y", 3, 7, 3, 4, {{3, 4}, {3, 5}, {3, 6}}},
      {"shallow: sy 109", 2, 1, 9, 4, {{2, 1}, {3, 1}, {4, 1}, {5, 2}, {6, 2}, {7, 3}, {8, 3}}},
      // sx = -512 / 6 truncates to -85: at row 3 x is 1025 / 256, still column 4.
      {"steep leftwards, step truncated toward zero", 5, 0, 3, 6,
       {{5, 0}, {4, 1}, {4, 2}, {4, 3}, {3, 4}, {3, 5}}},
      {"both endpoints on one pixel", 3, 3, 3, 3, {}},
      {"corner to corner of the Viewport", 0, 23, 23, 0, AntiDiagonal(23)},
  };
  for (const Case& c : cases) {
    const Pixels& expected = c.pixels;
    // Either order of the endpoints draws the same pixels.
    for (bool reversed : {false, true}) {
      TestScreen screen(24, 24, kIntClear);
      const GouraudLinePoint a = White(c.x1, c.y1), b = White(c.x2, c.y2);
      DrawGouraudLine(screen.Target(), reversed ? b : a, reversed ? a : b);
      EXPECT_EQ(screen.Picture(), PictureOf(24, 24, expected))
          << c.what << (reversed ? ", reversed" : "");
      EXPECT_TRUE(screen.GuardsIntact());
    }
  }
}

TEST(LineTest, LinesWithAnEndpointOutsideTheViewportAreSkippedWhole) {
  struct Case {
    int16_t x, y;
  };
  const Case outside[] = {{-1, 5}, {16, 5}, {5, -1}, {5, 12}, {-300, -300}, {32767, 0}};
  for (const Case& c : outside) {
    TestScreen screen(16, 12, kIntClear);
    DrawGouraudLine(screen.Target(), White(8, 6), White(c.x, c.y));
    DrawTexturedLine(screen.Target(), {c.x, c.y, 10, 0, 0}, {8, 6, 10, 0, 0}, PatternMap().data());
    EXPECT_EQ(screen.PixelsWritten(), 0) << c.x << ", " << c.y;
    EXPECT_EQ(screen.DepthPicture(), TestScreen(16, 12, kIntClear).DepthPicture());
  }
  // The last column and row are inside.
  TestScreen screen(16, 12, kIntClear);
  DrawGouraudLine(screen.Target(), White(15, 11), White(0, 11));
  EXPECT_EQ(screen.PixelsWritten(), 15);
}

TEST(LineTest, GouraudChannelsStepIn24Point8AndTruncate) {
  TestScreen screen(8, 4, kIntClear);
  // Red 255 to 0 and blue 0 to 255 over 4 pixels: steps of -63.75 and +63.75.
  DrawGouraudLine(screen.Target(), {1, 1, 0, 255, 0, 0}, {5, 1, 8, 0, 0, 255});
  const uint32_t expected[4] = {0xFF0000, 0xBF003F, 0x7F007F, 0x3F00BF};
  for (int i = 0; i < 4; ++i) {
    EXPECT_EQ(screen.Pixel(1 + i, 1), expected[i]) << i;
    EXPECT_EQ(screen.IntDepth(1 + i, 1), 2 * 256 * i) << i;  // z 0 to 8, in 24.8
  }
  EXPECT_FALSE(screen.PixelWritten(5, 1));  // the far endpoint's colour is never written
  EXPECT_FALSE(screen.DepthWritten(5, 1));

  // Channels beyond 0..255 are clamped pixel by pixel.
  TestScreen clamped(8, 4, kIntClear);
  DrawGouraudLine(clamped.Target(), {0, 0, 0, -100, 300, 128}, {2, 0, 0, 300, -100, 128});
  EXPECT_EQ(clamped.Pixel(0, 0), 0x00FF80u);
  EXPECT_EQ(clamped.Pixel(1, 0), 0x646480u);  // 100 in both: -100 + 200, 300 - 200
}

TEST(LineTest, DepthTestIsStrict) {
  TestScreen screen(8, 2, kIntClear);
  DrawGouraudLine(screen.Target(), {0, 0, 20, 10, 10, 10}, {6, 0, 20, 10, 10, 10});
  DrawGouraudLine(screen.Target(), {0, 0, 20, 99, 99, 99}, {3, 0, 20, 99, 99, 99});  // equal
  DrawGouraudLine(screen.Target(), {4, 0, 19, 77, 77, 77}, {6, 0, 19, 77, 77, 77});  // nearer
  DrawGouraudLine(screen.Target(), {1, 0, 21, 55, 55, 55}, {6, 0, 21, 55, 55, 55});  // farther
  const uint32_t expected[6] = {0x0A0A0A, 0x0A0A0A, 0x0A0A0A, 0x0A0A0A, 0x4D4D4D, 0x4D4D4D};
  for (int x = 0; x < 6; ++x) EXPECT_EQ(screen.Pixel(x, 0), expected[x]) << x;
  EXPECT_EQ(screen.IntDepth(2, 0), 20 * 256);
  EXPECT_EQ(screen.IntDepth(5, 0), 19 * 256);
}

TEST(LineTest, TexelIndexRunsOnAcrossRowsAndWrapsAroundTheMap) {
  const std::vector<uint32_t> map = PatternMap();
  struct Case {
    int16_t u, v;     // at the start; u rises by one texel per pixel
    uint32_t first;   // texel index read at the start pixel
  };
  const Case cases[] = {
      {512, 3, 4 * 512},       // u 512: column 0 of the next row
      {512, 511, 0},           // after the last row: row 0
      {-1, 0, 262143},         // before the first texel: the last one
      {100, 600, 88 * 512 + 100},
  };
  for (const Case& c : cases) {
    TestScreen screen(8, 2, kIntClear);
    DrawTexturedLine(screen.Target(), {0, 1, 5, c.u, c.v},
                     {4, 1, 5, static_cast<int16_t>(c.u + 4), c.v}, map.data());
    for (int i = 0; i < 4; ++i) {
      EXPECT_EQ(screen.Pixel(i, 1), map[(c.first + i) % 262144])
          << c.u << ", " << c.v << " pixel " << i;
    }
  }
  // v steps as u does: 2 rows over 4 pixels, half a row per pixel.
  TestScreen screen(8, 2, kIntClear);
  DrawTexturedLine(screen.Target(), {0, 0, 5, 10, 20}, {4, 0, 5, 10, 22}, map.data());
  const uint32_t rows[4] = {20, 20, 21, 21};
  for (int i = 0; i < 4; ++i) EXPECT_EQ(screen.Pixel(i, 0), map[rows[i] * 512 + 10]) << i;
}

}  // namespace
