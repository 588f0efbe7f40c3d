// The flat drawers: their pictures, the depth test, clipping and the float depth lanes.
#include "raster/flat.h"

#include <gtest/gtest.h>

#include <bit>
#include <cstring>
#include <string>
#include <vector>

#include "raster/raster_fixture.h"

namespace {

using namespace raster_fixture;

TEST(FlatTriangleTest, BothDrawersFillTheSameExactPicture) {
  // Flat top: short edge from (6, 1) to (1, 5) at x 6, 4.75, 3.5, 2.25; the bottom row
  // and the right end pixels are outside.
  const RasterVertex corners[3] = {Corner(1, 1, 7), Corner(6, 1, 7), Corner(1, 5, 7)};
  const std::string expected =
      "........\n"
      ".#####..\n"
      ".###....\n"
      ".##.....\n"
      ".#......\n"
      "........\n";
  TestScreen intScreen(8, 6, kIntClear);
  DrawFlatTriangle(intScreen.Target(), intScreen.Whole(), corners, 0x00123456);
  EXPECT_EQ(intScreen.Picture(), expected);
  EXPECT_EQ(intScreen.Pixel(1, 1), 0xFF123456u);  // X forced to 0xFF
  EXPECT_EQ(intScreen.IntDepth(3, 1), 7 * 256);    // 24.8
  EXPECT_EQ(intScreen.IntDepth(0, 1), static_cast<int32_t>(kIntClear));

  TestScreen floatScreen(8, 6, kFloatClear);
  DrawFlatTriangleFloatDepth(floatScreen.Target(), corners, 0x00123456);
  EXPECT_EQ(floatScreen.Picture(), expected);
  EXPECT_EQ(floatScreen.Pixel(4, 1), 0xFF123456u);
  EXPECT_EQ(floatScreen.depths[1 * 8 + 4], std::bit_cast<uint32_t>(7.0f));
}

TEST(FlatTriangleTest, EqualDepthKeepsTheFirstAndNearerWins) {
  const RasterVertex corners[3] = {Corner(0, 0, 50), Corner(10, 0, 50), Corner(0, 8, 50)};
  const RasterVertex nearer[3] = {Corner(0, 0, 49), Corner(10, 0, 49), Corner(0, 8, 49)};
  TestScreen intScreen(12, 10, kIntClear);
  DrawFlatTriangle(intScreen.Target(), intScreen.Whole(), corners, 0x000000AA);
  DrawFlatTriangle(intScreen.Target(), intScreen.Whole(), corners, 0x000000BB);
  EXPECT_EQ(intScreen.Pixel(2, 2), 0xFF0000AAu);
  DrawFlatTriangle(intScreen.Target(), intScreen.Whole(), nearer, 0x000000CC);
  EXPECT_EQ(intScreen.Pixel(2, 2), 0xFF0000CCu);

  TestScreen floatScreen(12, 10, kFloatClear);
  DrawFlatTriangleFloatDepth(floatScreen.Target(), corners, 0x000000AA);
  DrawFlatTriangleFloatDepth(floatScreen.Target(), corners, 0x000000BB);
  EXPECT_EQ(floatScreen.Pixel(2, 2), 0xFF0000AAu);
  DrawFlatTriangleFloatDepth(floatScreen.Target(), nearer, 0x000000CC);
  EXPECT_EQ(floatScreen.Pixel(2, 2), 0xFF0000CCu);
}

TEST(FlatTriangleTest, FloatDepthAtTheClearValueOrFartherIsInvisible) {
  struct Case {
    float depth;
    bool visible;
  };
  const Case cases[] = {{6000.1f, false}, {7000.0f, false}, {6000.0f, true}};
  for (const Case& c : cases) {
    TestScreen screen(12, 10, kFloatClear);
    RasterVertex corners[3] = {Corner(0, 0, 0), Corner(10, 0, 0), Corner(0, 8, 0)};
    for (RasterVertex& corner : corners) corner.floatDepth = c.depth;
    DrawFlatTriangleFloatDepth(screen.Target(), corners, 0x00FFFFFF);
    EXPECT_EQ(screen.Pixel(2, 2) != 0, c.visible) << c.depth;
  }
}

TEST(FlatTriangleTest, LeftClippingStepsThroughTheHiddenPixels) {
  // Row 0 runs from x -4 (depth 0) to 4 (depth 80): 24.8 step 20480 / 8 = 2560, so
  // column 0 has 4 steps. Row 1 runs from -4 (0) to 2 (60 * 256): step 15360 / 6 = 2560.
  const RasterVertex corners[3] = {Corner(-4, 0, 0), Corner(4, 0, 80), Corner(-4, 4, 0)};
  TestScreen screen(8, 5, kIntClear);
  DrawFlatTriangle(screen.Target(), screen.Whole(), corners, 1);
  EXPECT_EQ(screen.IntDepth(0, 0), 4 * 2560);
  EXPECT_EQ(screen.IntDepth(3, 0), 7 * 2560);
  EXPECT_EQ(screen.IntDepth(0, 1), 4 * 2560);
  EXPECT_EQ(screen.IntDepth(1, 1), 5 * 2560);
  EXPECT_EQ(screen.Pixel(4, 0), 0u);  // the right end pixel is outside
}

TEST(FlatTriangleTest, NothingIsWrittenAtOrPastTheRightEdgeOrBelowTheLastRow) {
  // Reaches 20 columns past the right edge and 3 rows below the Viewport.
  const RasterVertex corners[3] = {Corner(6, 3, 1), Corner(28, 3, 1), Corner(6, 9, 1)};
  const std::string expected =
      "........\n"
      "........\n"
      "........\n"
      "......##\n"
      "......##\n"
      "......##\n";
  TestScreen intScreen(8, 6, kIntClear);
  DrawFlatTriangle(intScreen.Target(), intScreen.Whole(), corners, 0x00FFFFFF);
  EXPECT_EQ(intScreen.Picture(), expected);
  EXPECT_TRUE(intScreen.GuardsIntact());
  TestScreen floatScreen(8, 6, kFloatClear);
  DrawFlatTriangleFloatDepth(floatScreen.Target(), corners, 0x00FFFFFF);
  EXPECT_EQ(floatScreen.Picture(), expected);
  EXPECT_TRUE(floatScreen.GuardsIntact());
}

// A fixed set of overlapping triangles, many across the middle row and column, some
// reaching past every edge of a 40 x 30 Viewport.
std::vector<std::vector<RasterVertex>> BorderCrossingTriangles() {
  Numbers numbers{12345};
  std::vector<std::vector<RasterVertex>> triangles;
  for (int i = 0; i < 60; ++i) {
    std::vector<RasterVertex> triangle;
    for (int k = 0; k < 3; ++k) {
      triangle.push_back(Corner(numbers.NextShort(-10, 50), numbers.NextShort(-8, 38),
                                numbers.NextShort(-300, 300)));
    }
    triangles.push_back(triangle);
  }
  return triangles;
}

void DrawAll(TestScreen& screen, const std::vector<RenderBand>& bands) {
  for (const RenderBand& band : bands) {
    for (const std::vector<RasterVertex>& t : BorderCrossingTriangles()) {
      const RasterVertex corners[3] = {t[0], t[1], t[2]};
      const uint32_t colour = static_cast<uint32_t>(t[0].x * 7 + t[1].y * 131 + t[2].depth);
      DrawFlatTriangle(screen.Target(), band, corners, colour & 0xFFFFFF);
    }
  }
}

TEST(FlatTriangleTest, RowBandsAndQuadrantsTogetherEqualOneWholePass) {
  TestScreen whole(40, 30, kIntClear);
  DrawAll(whole, {whole.Whole()});
  TestScreen rows(40, 30, kIntClear);
  DrawAll(rows, {{0, 15, 0, 40}, {15, 30, 0, 40}});
  TestScreen quadrants(40, 30, kIntClear);
  DrawAll(quadrants, {{0, 15, 0, 20}, {0, 15, 20, 40}, {15, 30, 0, 20}, {15, 30, 20, 40}});
  EXPECT_EQ(rows.pixels, whole.pixels);
  EXPECT_EQ(rows.depths, whole.depths);
  EXPECT_EQ(quadrants.pixels, whole.pixels);
  EXPECT_EQ(quadrants.depths, whole.depths);
  EXPECT_TRUE(whole.GuardsIntact());
  // Both halves hold drawn pixels, so the comparison says something about the seam.
  EXPECT_NE(whole.Pixel(20, 14), 0u);
  EXPECT_NE(whole.Pixel(20, 15), 0u);

  TestScreen topOnly(40, 30, kIntClear);
  DrawAll(topOnly, {{0, 15, 0, 40}});
  for (int i = 15 * 40; i < 30 * 40; ++i) ASSERT_EQ(topOnly.pixels[i], 0u) << i;
}

TEST(FlatSpanTest, StepsExactlyFromTheLeftEndAndWritesOnlyStrictlyNearer) {
  // Span [-5, 7) of row 1, clipped at column 0; depth from 1000 to 1000 + 449 or
  // 1000 - 449: step 449 / 12 = 37 either way (truncated toward zero), so column x has
  // 1000 +- 37 * (5 + x).
  struct Case {
    int32_t rightDepth;
    int32_t stored[8];     // row 1 before; column 7 lies past the span
    int32_t expected[8];   // row 1 after
  };
  const Case cases[] = {
      {1449,
       {5000, 1222, 1000, 1297, 5000, 1369, 1407, 5},
       {1185, 1222, 1000, 1296, 1333, 1369, 1407, 5}},
      {551,
       {5000, 778, 5000, 703, 5000, 630, 5000, 5},
       {815, 778, 741, 703, 667, 630, 593, 5}},
  };
  for (const Case& c : cases) {
    TestScreen screen(8, 3, kIntClear);
    for (int x = 0; x < 8; ++x) screen.depths[8 + x] = static_cast<uint32_t>(c.stored[x]);
    FillFlatSpan(screen.Target(), {1, -5, 7, 5, 0, 7}, 1000, c.rightDepth, 0x00ABCDEF);
    for (int x = 0; x < 8; ++x) {
      EXPECT_EQ(screen.IntDepth(x, 1), c.expected[x]) << "column " << x;
      const bool written = c.expected[x] != c.stored[x];
      EXPECT_EQ(screen.Pixel(x, 1), written ? 0xFFABCDEFu : 0u) << "column " << x;
    }
    for (int x = 0; x < 8; ++x) {
      EXPECT_EQ(screen.Pixel(x, 0), 0u);
      EXPECT_EQ(screen.Pixel(x, 2), 0u);
    }
  }
}

TEST(FlatSpanTest, FloatDepthTakesTheLanesOfItsGroup) {
  // z = -278.30832 at x -8, -62.112408 at x 11, clipped at 0: s = (zR - zL) / 19, the
  // lanes start at zL + 8s + (0, s, 2s, 3s) and gain 4s per group; the last three pixels
  // take lanes 0 to 2 of the third vector. A plain running sum differs from pixel 2 on.
  // Columns 2 and 9 already hold their new depth and keep their pixel.
  const float leftDepth = std::bit_cast<float>(0xC38B2777u);
  const float rightDepth = std::bit_cast<float>(0xC278731Bu);
  const uint32_t expected[11] = {0xC33B474A, 0xC32FE655, 0xC3248561, 0xC319246C,
                                 0xC30DC378, 0xC3026283, 0xC2EE031E, 0xC2D74134,
                                 0xC2C07F4C, 0xC2A9BD62, 0xC292FB7A};
  TestScreen screen(12, 1, kFloatClear);
  screen.depths[2] = expected[2];
  screen.depths[9] = expected[9];
  FillFlatSpanFloatDepth(screen.Target(), {0, -8, 11, 8, 0, 11}, leftDepth, rightDepth, 0x00000001);
  for (int x = 0; x < 11; ++x) {
    EXPECT_EQ(screen.depths[x], expected[x]) << "column " << x;
    EXPECT_EQ(screen.pixels[x], x == 2 || x == 9 ? 0u : 0xFF000001u) << "column " << x;
  }
  EXPECT_EQ(screen.depths[11], kFloatClear);
  EXPECT_EQ(screen.pixels[11], 0u);
}

}  // namespace
