// The bump and two-map drawers: the lookups at the interpolated normal indices, the
// bump shift over the ring of heights, the byte products and the 255/256 edge steps.
#include "raster/bump.h"

#include <gtest/gtest.h>

#include <cstdint>
#include <string>
#include <vector>

#include "raster/raster_fixture.h"

namespace {

using namespace raster_fixture;

constexpr int kMap = 512;
constexpr int kTexels = kMap * kMap;

// An environment map whose texel tells where it lies: column in bits 0-11, row in bits
// 12-23, X = 0xFF as in the real map.
std::vector<uint32_t> CoordinateEnvironment() {
  std::vector<uint32_t> map(kTexels);
  for (uint32_t row = 0; row < kMap; ++row) {
    for (uint32_t column = 0; column < kMap; ++column) {
      map[row * kMap + column] = 0xFF000000u | row << 12 | column;
    }
  }
  return map;
}

struct Looked {
  int32_t column, row;
  bool operator==(const Looked&) const = default;
};

Looked LookedUp(uint32_t pixel) {
  return {static_cast<int32_t>(pixel & 0xFFF), static_cast<int32_t>(pixel >> 12 & 0xFFF)};
}

void PrintTo(const Looked& l, std::ostream* out) {
  *out << "(column " << l.column << ", row " << l.row << ")";
}

// The slopes the bump drawers read, of a map of heights.
std::vector<uint32_t> SlopesOf(const std::vector<uint8_t>& heights) {
  std::vector<uint32_t> slopes(kTexels);
  DeriveBumpSlopes(heights.data(), slopes.data());
  return slopes;
}

// The first byteCount bytes of texel times 0xFF, >> 8; the other bytes 0.
uint32_t TimesWhite(uint32_t texel, int byteCount) {
  uint32_t result = 0;
  for (int shift = 0; shift < 8 * byteCount; shift += 8) {
    result |= ((texel >> shift & 0xFF) * 0xFF >> 8) << shift;
  }
  return result;
}

TEST(BumpTriangleTest, FlatBumpMapShowsTheEnvironmentAtTheNormalIndices) {
  // Flat top: A (0, 0), B (16, 0), C (0, 8). nx runs 0 -> 256 down the left edge A-C: the
  // step is 256 * 255 / 8 = 8160, so row k starts at column floor(31.875 k), not 32 k.
  // ny runs 100 -> 164 along row 0 (step 1024 = 4 per pixel) and the short edge B-C
  // brings it back by 64 * 255 / 8 = 2040 per row.
  const std::vector<uint32_t> environment = CoordinateEnvironment();
  const std::vector<uint8_t> flatBumps(kTexels, 77);
  const RasterVertex corners[3] = {Corner(0, 0, 5), Corner(16, 0, 5), Corner(0, 8, 5)};
  const MapCorner attributes[3] = {{3, 4, 0, 100}, {3, 4, 0, 164}, {3, 4, 256, 100}};
  TestScreen screen(20, 9, kIntClear);
  DrawBumpTriangle(screen.Target(), screen.Whole(), corners, attributes, environment.data(),
                   SlopesOf(flatBumps).data());
  EXPECT_EQ(screen.DepthPicture(),
            "################....\n"
            "##############......\n"
            "############........\n"
            "##########..........\n"
            "########............\n"
            "######..............\n"
            "####................\n"
            "##..................\n"
            "....................\n");
  struct Case {
    int x, y;
    Looked expected;
  };
  const Case cases[] = {
      {0, 0, {0, 100}},  {15, 0, {0, 160}},  {0, 1, {31, 100}},  {0, 2, {63, 100}},
      {0, 3, {95, 100}}, {0, 7, {223, 100}}, {7, 4, {127, 128}}, {1, 7, {223, 104}},
  };
  for (const Case& c : cases) {
    EXPECT_EQ(LookedUp(screen.Pixel(c.x, c.y)), c.expected) << c.x << ", " << c.y;
    EXPECT_EQ(screen.Pixel(c.x, c.y) >> 24, 0xFFu);  // the environment texel's X
    EXPECT_EQ(screen.IntDepth(c.x, c.y), 5 * 256);
  }
}

TEST(BumpLookupTest, HeightDifferencesShiftTheNormalAndTheMapWrapsAsOneRing) {
  // Heights are 0 but for one or two neighbours of the texel at (u, v). nx = 100 and
  // ny = 200 unless a case says otherwise; the fractions of u, v, nx, ny are dropped.
  struct Height {
    int index, value;
  };
  struct Case {
    const char* name;
    int u, v, nx, ny;
    std::vector<Height> heights;
    bool black;
    Looked expected;
  };
  const Case cases[] = {
      {"flat", 10, 20, 100, 200, {}, false, {100, 200}},
      {"left higher", 10, 20, 100, 200, {{20 * kMap + 9, 50}}, false, {150, 200}},
      {"right higher", 10, 20, 100, 200, {{20 * kMap + 11, 50}}, false, {50, 200}},
      {"above higher", 10, 20, 100, 200, {{19 * kMap + 10, 30}}, false, {100, 230}},
      {"below higher", 10, 20, 100, 200, {{21 * kMap + 10, 30}}, false, {100, 170}},
      {"to the last column", 10, 20, 461, 200, {{20 * kMap + 9, 50}}, false, {511, 200}},
      {"past the last column", 10, 20, 462, 200, {{20 * kMap + 9, 50}}, true, {}},
      {"steep step up to the left", 10, 20, 300, 200, {{20 * kMap + 9, 255}}, true, {}},
      {"steep step up to the right", 10, 20, 200, 200, {{20 * kMap + 11, 255}}, true, {}},
      {"to row 0", 10, 20, 100, 30, {{21 * kMap + 10, 30}}, false, {100, 0}},
      {"above row 0", 10, 20, 100, 30, {{21 * kMap + 10, 31}}, true, {}},
      {"steep step up above", 10, 20, 100, 300, {{19 * kMap + 10, 255}}, true, {}},
      {"left of column 0 is the row above's end",
       0,
       5,
       100,
       200,
       {{5 * kMap - 1, 40}},
       false,
       {140, 200}},
      {"above row 0 is row 511", 7, 0, 100, 200, {{511 * kMap + 7, 60}}, false, {100, 260}},
      {"right of the last texel is the first", 511, 511, 100, 200, {{0, 20}}, false, {80, 200}},
      {"below the last row is row 0", 511, 511, 100, 200, {{511, 10}}, false, {100, 190}},
  };
  const std::vector<uint32_t> environment = CoordinateEnvironment();
  for (const Case& c : cases) {
    std::vector<uint8_t> bumps(kTexels, 0);
    for (const Height& h : c.heights) bumps[h.index] = static_cast<uint8_t>(h.value);
    TestScreen screen(2, 1, kIntClear);
    screen.pixels[0] = 0x12345678;
    const MapSpanValues values = {-700, c.u * 256 + 255, c.v * 256 + 200, c.nx * 256 + 128,
                                  c.ny * 256 + 255};
    FillBumpSpan(screen.Target(), {0, 0, 1, 0, 0, 1}, values, values, environment.data(),
                 SlopesOf(bumps).data());
    if (c.black) {
      EXPECT_EQ(screen.Pixel(0, 0), 0u) << c.name;
    } else {
      EXPECT_EQ(LookedUp(screen.Pixel(0, 0)), c.expected) << c.name;
    }
    EXPECT_EQ(screen.IntDepth(0, 0), -700) << c.name;  // stored for black pixels too
    EXPECT_FALSE(screen.DepthWritten(1, 0)) << c.name;
  }
}

TEST(MapSpanTest, DepthStepsExactlyInModels4And7AndRoundedInModel8) {
  // Span [-2, 4) of row 0, clipped at 0: n = 6, so column x lies 2 + x steps from the left
  // end. Depth 0 -> 21: exact 21 / 6 = 3, rounded 3.5 -> 4; 0 -> -21: exact -3 (toward
  // zero), rounded -4; 0 -> 27: exact 4, rounded 4.5 -> 4 (ties to even); 0 -> 33: 5 and 6.
  const std::vector<uint32_t> environment(kTexels, 0xFF808080);
  const std::vector<uint32_t> slopes = SlopesOf(std::vector<uint8_t>(kTexels, 0));
  const std::vector<uint32_t> texture(kTexels, 0xFFFFFFFF);
  struct Case {
    int32_t rightDepth;
    int32_t exactStep, roundedStep;
  };
  const Case cases[] = {{21, 3, 4}, {-21, -3, -4}, {27, 4, 4}, {33, 5, 6}};
  for (const Case& c : cases) {
    const MapSpanValues left = {0, 0, 0, 0, 0};
    const MapSpanValues right = {c.rightDepth, 0, 0, 0, 0};
    const SpanExtent span = {0, -2, 4, 2, 0, 4};
    TestScreen bump(4, 1, kIntClear), doubleTexture(4, 1, kIntClear), bumpTextured(4, 1, kIntClear);
    FillBumpSpan(bump.Target(), span, left, right, environment.data(), slopes.data());
    FillDoubleTextureSpan(doubleTexture.Target(), span, left, right, environment.data(),
                          texture.data());
    FillBumpTexturedSpan(bumpTextured.Target(), span, left, right, environment.data(),
                         slopes.data(), texture.data());
    for (int x = 0; x < 4; ++x) {
      EXPECT_EQ(bump.IntDepth(x, 0), c.exactStep * (2 + x)) << c.rightDepth << " column " << x;
      EXPECT_EQ(doubleTexture.IntDepth(x, 0), c.exactStep * (2 + x)) << c.rightDepth;
      EXPECT_EQ(bumpTextured.IntDepth(x, 0), c.roundedStep * (2 + x)) << c.rightDepth;
    }
  }
}

TEST(MapSpanTest, DoubleTextureReadsBothMapsModulo262144) {
  // One texel of each map is set; a pixel of both gives (0xFF * byte) >> 8 per colour
  // byte and X = 0xFF, a miss of either gives 0xFF000000.
  struct Case {
    int u, v, nx, ny;
    int textureIndex, environmentIndex;
  };
  const Case cases[] = {
      {3, 4, 100, 200, 4 * kMap + 3, 200 * kMap + 100},
      {512, 4, 100, 200, 5 * kMap, 200 * kMap + 100},  // a corner at coordinate 1
      {512, 511, 510, 510, 0, 510 * kMap + 510},
      {0, 0, 0, 0, 0, 0},
  };
  for (const Case& c : cases) {
    std::vector<uint32_t> texture(kTexels, 0), environment(kTexels, 0);
    texture[c.textureIndex] = 0x00FFFFFF;
    environment[c.environmentIndex] = 0xFF402010;
    const MapSpanValues values = {0, c.u * 256 + 17, c.v * 256 + 255, c.nx * 256 + 1,
                                  c.ny * 256 + 128};
    TestScreen screen(1, 1, kIntClear);
    FillDoubleTextureSpan(screen.Target(), {0, 0, 1, 0, 0, 1}, values, values, environment.data(),
                          texture.data());
    EXPECT_EQ(screen.Pixel(0, 0), 0xFF3F1F0Fu) << c.u << ", " << c.v;
  }
}

TEST(MapSpanTest, BumpTexturedMultipliesAllFourBytesAndKeepsBlackBlack) {
  // Environment 0xFF804020 at (100, 200) times texel 0x80FF4010 at (3, 4): bytes
  // 0x20 * 0x10 >> 8 = 2, 0x40 * 0x40 >> 8 = 0x10, 0x80 * 0xFF >> 8 = 0x7F, 0xFF * 0x80 >> 8
  // = 0x7F. A height step that moves the column past 511 gives black over any texel.
  struct Case {
    int nx;
    uint8_t leftHeight;
    uint32_t expected;
  };
  const Case cases[] = {{100, 0, 0x7F7F1002}, {60, 40, 0x7F7F1002}, {400, 200, 0}};
  for (const Case& c : cases) {
    std::vector<uint32_t> texture(kTexels, 0xFFFFFFFF), environment(kTexels, 0xFFFFFFFF);
    std::vector<uint8_t> bumps(kTexels, 0);
    texture[4 * kMap + 3] = 0x80FF4010;
    environment[200 * kMap + 100] = 0xFF804020;
    bumps[4 * kMap + 2] = c.leftHeight;
    const MapSpanValues values = {0, 3 * 256, 4 * 256, c.nx * 256, 200 * 256};
    TestScreen screen(1, 1, kIntClear);
    FillBumpTexturedSpan(screen.Target(), {0, 0, 1, 0, 0, 1}, values, values, environment.data(),
                         SlopesOf(bumps).data(), texture.data());
    EXPECT_EQ(screen.Pixel(0, 0), c.expected) << c.nx;
    EXPECT_EQ(screen.IntDepth(0, 0), 0);
  }
}

TEST(DoubleTextureTriangleTest, WhiteTextureShowsTheEnvironmentScaledBy255Over256) {
  // Both drawers step the normal indices alike, so with a flat bump map draw model 4
  // shows which environment texel each pixel reads.
  std::vector<uint32_t> environment(kTexels);
  for (uint32_t i = 0; i < kTexels; ++i) environment[i] = 0xFF000000u | (i * 2654435761u) >> 8;
  const std::vector<uint8_t> flatBumps(kTexels, 3);
  const std::vector<uint32_t> white(kTexels, 0xFFFFFFFF);
  const RasterVertex corners[3] = {Corner(-9, 2, 40), Corner(37, 11, -60), Corner(5, 29, 10)};
  const MapCorner attributes[3] = {{17, 400, 20, 480}, {300, 2, 505, 250}, {511, 90, 260, 3}};
  TestScreen bump(32, 30, kIntClear), doubleTexture(32, 30, kIntClear);
  DrawBumpTriangle(bump.Target(), bump.Whole(), corners, attributes, environment.data(),
                   SlopesOf(flatBumps).data());
  DrawDoubleTextureTriangle(doubleTexture.Target(), doubleTexture.Whole(), corners, attributes,
                            environment.data(), white.data());
  ASSERT_EQ(doubleTexture.DepthPicture(), bump.DepthPicture());
  ASSERT_EQ(doubleTexture.depths, bump.depths);
  int compared = 0;
  for (int y = 0; y < 30; ++y) {
    for (int x = 0; x < 32; ++x) {
      if (!bump.DepthWritten(x, y)) continue;
      EXPECT_EQ(doubleTexture.Pixel(x, y), TimesWhite(bump.Pixel(x, y), 3) | 0xFF000000u)
          << x << ", " << y;
      ++compared;
    }
  }
  EXPECT_GT(compared, 300);
}

TEST(BumpTexturedTriangleTest, EdgesAndDepthStepBy255Over256OfTheirRun) {
  // A (0, 0), B (40, 0), C (16, 16). The long edge A-C steps x by 16 * 255 / 16 = 255 in
  // 24.8 instead of 256, so from row 1 on it starts one column left of draw model 4's.
  // The short edge B-C steps by round(-382.5) = -382 against -384: the same columns.
  // Depth 0 -> 24 steps round(24 * 255 / 16) = round(382.5) = 382 (ties to even), 384 exact.
  const std::vector<uint32_t> environment = CoordinateEnvironment();
  const std::vector<uint8_t> flatBumps(kTexels, 0);
  const std::vector<uint32_t> white(kTexels, 0xFFFFFFFF);
  const RasterVertex corners[3] = {Corner(0, 0, 0), Corner(40, 0, 0), Corner(16, 16, 24)};
  const MapCorner attributes[3] = {{0, 0, 100, 100}, {0, 0, 100, 100}, {0, 0, 100, 100}};
  TestScreen exact(44, 17, kIntClear), scaled(44, 17, kIntClear);
  DrawBumpTriangle(exact.Target(), exact.Whole(), corners, attributes, environment.data(),
                   SlopesOf(flatBumps).data());
  DrawBumpTexturedTriangle(scaled.Target(), scaled.Whole(), corners, attributes, environment.data(),
                           SlopesOf(flatBumps).data(), white.data());
  for (int y = 0; y < 16; ++y) {
    const int exactLeft = y, scaledLeft = y == 0 ? 0 : y - 1;
    if (exactLeft > 0) {
      EXPECT_FALSE(exact.DepthWritten(exactLeft - 1, y)) << y;
    }
    EXPECT_TRUE(exact.DepthWritten(exactLeft, y)) << y;
    EXPECT_TRUE(scaled.DepthWritten(scaledLeft, y)) << y;
    if (scaledLeft > 0) {
      EXPECT_FALSE(scaled.DepthWritten(scaledLeft - 1, y)) << y;
    }
    for (int x = exactLeft; x < 44; ++x)
      EXPECT_EQ(scaled.DepthWritten(x, y), exact.DepthWritten(x, y));
  }
  EXPECT_TRUE(scaled.DepthWritten(16, 15));
  EXPECT_FALSE(scaled.DepthWritten(17, 15));
  EXPECT_EQ(scaled.IntDepth(0, 1), 382);
  EXPECT_EQ(exact.IntDepth(1, 1), 384);
  const uint32_t environmentTexel = 0xFF000000u | 100 << 12 | 100;
  EXPECT_EQ(scaled.Pixel(0, 1), TimesWhite(environmentTexel, 4));
}

TEST(BumpTexturedTriangleTest, TrianglesSharingAnEdgeLeaveNoGapAndNoOverlap) {
  // The diagonal (0, 0) - (32, 32) is the long edge of the first triangle and the short
  // edge of the second; both step it by 255 per row, so the square is covered once.
  const std::vector<uint32_t> environment = CoordinateEnvironment();
  const std::vector<uint8_t> flatBumps(kTexels, 0);
  const std::vector<uint32_t> white(kTexels, 0xFFFFFFFF);
  const MapCorner attributes[3] = {{0, 0, 10, 10}, {0, 0, 10, 10}, {0, 0, 10, 10}};
  const RasterVertex upper[3] = {Corner(0, 0, 1), Corner(32, 0, 1), Corner(32, 32, 1)};
  const RasterVertex lower[3] = {Corner(0, 0, 1), Corner(32, 32, 1), Corner(0, 32, 1)};
  TestScreen first(36, 34, kIntClear), second(36, 34, kIntClear);
  DrawBumpTexturedTriangle(first.Target(), first.Whole(), upper, attributes, environment.data(),
                           SlopesOf(flatBumps).data(), white.data());
  DrawBumpTexturedTriangle(second.Target(), second.Whole(), lower, attributes, environment.data(),
                           SlopesOf(flatBumps).data(), white.data());
  for (int y = 0; y < 34; ++y) {
    for (int x = 0; x < 36; ++x) {
      const int times = first.DepthWritten(x, y) + second.DepthWritten(x, y);
      EXPECT_EQ(times, x < 32 && y < 32 ? 1 : 0) << x << ", " << y;
    }
  }
}

TEST(MapBandTest, ABandDrawsItsColumnsAsTheWholeViewportDoes) {
  // The spans of the whole Viewport run in groups aligned to four columns; a band whose
  // first column is not a multiple of four starts its clipped spans unaligned, and a band
  // ending short of the row writes its spans' last pixels one at a time. Every pixel
  // reads a different texel, so a group stepped from the wrong pixel shows.
  const std::vector<uint32_t> environment = CoordinateEnvironment();
  std::vector<uint8_t> bumps(kTexels);
  for (uint32_t i = 0; i < kTexels; ++i) bumps[i] = static_cast<uint8_t>(i * 2654435761u >> 27);
  const std::vector<uint32_t> slopes = SlopesOf(bumps);
  std::vector<uint32_t> texture(kTexels);
  for (uint32_t i = 0; i < kTexels; ++i) texture[i] = i * 40503u + 0x10203u;
  const RasterVertex corners[3] = {Corner(-5, 1, 40), Corner(29, 6, -60), Corner(2, 23, 10)};
  const MapCorner attributes[3] = {{17, 400, 20, 480}, {300, 2, 505, 250}, {511, 90, 260, 3}};
  const auto draw = [&](int drawer, TestScreen& screen, const RenderBand& band) {
    if (drawer == 4) {
      DrawBumpTriangle(screen.Target(), band, corners, attributes, environment.data(),
                       slopes.data());
    } else if (drawer == 7) {
      DrawDoubleTextureTriangle(screen.Target(), band, corners, attributes, environment.data(),
                                texture.data());
    } else {
      DrawBumpTexturedTriangle(screen.Target(), band, corners, attributes, environment.data(),
                               slopes.data(), texture.data());
    }
  };
  constexpr int kWidth = 32, kHeight = 24;
  for (int drawer : {4, 7, 8}) {
    TestScreen whole(kWidth, kHeight, kIntClear, 0x5A5A5A5A);
    draw(drawer, whole, whole.Whole());
    ASSERT_GT(whole.PixelsWritten(), 300) << "draw model " << drawer;
    for (uint16_t xmin : {1, 2, 3, 6}) {
      for (uint16_t xmax : {uint16_t{kWidth}, uint16_t{kWidth - 3}, uint16_t{17}}) {
        TestScreen part(kWidth, kHeight, kIntClear, 0x5A5A5A5A);
        draw(drawer, part, {0, kHeight, xmin, xmax});
        for (int y = 0; y < kHeight; ++y) {
          for (int x = 0; x < kWidth; ++x) {
            const bool inside = x >= xmin && x < xmax;
            ASSERT_EQ(part.Pixel(x, y), inside ? whole.Pixel(x, y) : part.pixelClear)
                << "draw model " << drawer << ", columns " << xmin << " to " << xmax << ": "
                << x << ", " << y;
            ASSERT_EQ(part.IntDepth(x, y), inside ? whole.IntDepth(x, y) : kIntClear)
                << "draw model " << drawer << ": " << x << ", " << y;
          }
        }
        EXPECT_TRUE(part.GuardsIntact());
      }
    }
  }
}

}  // namespace
