// The Gouraud drawers: their step methods, channel clamping and clipping, the texel
// product and wrap, the 25.7 depth of the textured drawer and band splits.
#include "raster/gouraud.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <cstdint>
#include <string>
#include <vector>

#include "raster/mapped.h"
#include "raster/raster_fixture.h"

namespace {

using namespace raster_fixture;

constexpr uint32_t kUntouched = 0x01010101;  // the drawers write 0 in the top byte
constexpr int32_t kWhite = 255 * 256;        // a 24.8 channel at 255

uint32_t Blue(uint32_t pixel) { return pixel & 0xFF; }
uint32_t Red(uint32_t pixel) { return pixel >> 16 & 0xFF; }

// Each colour byte of texel times 255 / 256, rounded down: white corners.
uint32_t TimesWhite(uint32_t texel) {
  uint32_t out = 0;
  for (int shift = 0; shift < 24; shift += 8) out |= ((texel >> shift & 0xFF) * 255 >> 8) << shift;
  return out;
}

const RasterVertex kTriangle[3] = {Corner(1, 1, 100), Corner(11, 3, 100), Corner(2, 9, 100)};

TEST(GouraudTriangleTest, EqualCornersGiveOneColourAtDepthTimes256) {
  const CornerColour cases[] = {{10, 200, 255}, {0, 0, 0}, {255, 255, 255}, {1, 128, 254}};
  for (const CornerColour& c : cases) {
    TestScreen screen(12, 10, kIntClear, kUntouched);
    const CornerColour colours[3] = {c, c, c};
    DrawGouraudTriangle(screen.Target(), screen.Whole(), kTriangle, colours);
    const uint32_t expected = uint32_t{c.red} << 16 | uint32_t{c.green} << 8 | c.blue;
    EXPECT_GT(screen.PixelsWritten(), 20);
    for (int i = 0; i < 12 * 10; ++i) {
      if (screen.pixels[i] == kUntouched) continue;
      ASSERT_EQ(screen.pixels[i], expected) << "pixel " << i;
      ASSERT_EQ(screen.depths[i], 100u * 256) << "pixel " << i;
    }
  }
}

TEST(GouraudTexturedTriangleTest, EqualCornersScaleOneTexelAtDepthTimes128) {
  struct Case {
    CornerColour colour;
    MapPoint point;
    uint32_t texel;
    uint32_t expected;
  };
  const Case cases[] = {
      {{255, 255, 255}, {7, 9}, 0xAAFF8001, 0x00FE7F00},  // 255/256 of each byte, floor
      {{128, 64, 0}, {0, 0}, 0x00FFFFFF, 0x00003F7F},
      {{255, 255, 255}, {511, 511}, 0x00102030, 0x000F1F2F},  // column and row 511
      {{200, 100, 50}, {511, 0}, 0x00000000, 0x00000000},
      // -1 read as the unsigned 65535: index 65535 is row 127, column 511.
      {{255, 255, 255}, {-1, 0}, 0x00C0C0C0, 0x00BFBFBF},
  };
  for (const Case& c : cases) {
    std::vector<uint32_t> map = PatternMap();
    const uint32_t index =
        (static_cast<uint16_t>(c.point.v) * 512u + static_cast<uint16_t>(c.point.u)) & 0x3FFFF;
    map[index] = c.texel;
    TestScreen screen(12, 10, kIntClear, kUntouched);
    const CornerColour colours[3] = {c.colour, c.colour, c.colour};
    const MapPoint coordinates[3] = {c.point, c.point, c.point};
    DrawGouraudTexturedTriangle(screen.Target(), screen.Whole(), kTriangle, colours, coordinates,
                                map.data());
    EXPECT_GT(screen.PixelsWritten(), 20);
    for (int i = 0; i < 12 * 10; ++i) {
      if (screen.pixels[i] == kUntouched) continue;
      ASSERT_EQ(screen.pixels[i], c.expected) << "pixel " << i << " texel " << c.texel;
      ASSERT_EQ(screen.depths[i], 100u * 128) << "pixel " << i;
    }
  }
}

TEST(GouraudTexturedTriangleTest, DepthIsHalfThatOfTheOtherIntegerDepthDrawers) {
  const std::vector<uint32_t> map(512 * 512, 0x00FFFFFF);
  const CornerColour colours[3] = {{9, 9, 9}, {9, 9, 9}, {9, 9, 9}};
  const MapPoint coordinates[3] = {{5, 5}, {5, 5}, {5, 5}};
  const int16_t depths[] = {100, -40, 32767};
  for (const int16_t depth : depths) {
    const RasterVertex corners[3] = {Corner(0, 0, depth), Corner(8, 0, depth), Corner(0, 6, depth)};
    TestScreen gouraud(9, 7, kIntClear, kUntouched), mapped(9, 7, kIntClear, kUntouched),
        textured(9, 7, kIntClear, kUntouched);
    DrawGouraudTriangle(gouraud.Target(), gouraud.Whole(), corners, colours);
    DrawMappedTriangle(mapped.Target(), mapped.Whole(), corners, coordinates, map.data());
    DrawGouraudTexturedTriangle(textured.Target(), textured.Whole(), corners, colours, coordinates,
                                map.data());
    EXPECT_EQ(gouraud.IntDepth(2, 2), depth * 256);
    EXPECT_EQ(mapped.IntDepth(2, 2), depth * 256);
    EXPECT_EQ(textured.IntDepth(2, 2), depth * 128);
  }
  // Depth 0 at the top, 60 six rows down: three rows down the exact edge steps reach
  // 30 * 256 in 24.8 and 30 * 128 in 25.7.
  const RasterVertex sloped[3] = {Corner(0, 0, 0), Corner(8, 0, 0), Corner(0, 6, 60)};
  TestScreen mapped(9, 7, kIntClear, kUntouched), textured(9, 7, kIntClear, kUntouched);
  DrawMappedTriangle(mapped.Target(), mapped.Whole(), sloped, coordinates, map.data());
  DrawGouraudTexturedTriangle(textured.Target(), textured.Whole(), sloped, colours, coordinates,
                              map.data());
  EXPECT_EQ(mapped.IntDepth(0, 3), 30 * 256);
  EXPECT_EQ(textured.IntDepth(0, 3), 30 * 128);
}

// Flat top (0, 0), (8, 0) over (0, 3); blue 0, 0, 90, green 7, red 0, 255, 0 with a white
// map. Gouraud steps by the reciprocal method: the long edge's blue step is
// (90 * (32768 / 3)) >> 7 = 7679, so rows 1 and 2 reach 29 and 59, where the exact step
// 7680 of the textured drawer reaches 30 and 60 (and gives texel * c >> 8 = c - 1).
TEST(GouraudTriangleTest, EdgesAndSpansStepAsTheirMethodsSay) {
  struct Row {
    int y;
    std::vector<uint32_t> blue, red;
  };
  const std::vector<Row> gouraudRows = {
      {0, {0, 0, 0, 0, 0, 0, 0, 0}, {0, 31, 63, 95, 127, 159, 191, 223}},
      {1, {29, 29, 29, 29, 29}, {0, 33, 67, 101, 135}},
      {2, {59, 59}, {0, 42}},
  };
  const std::vector<Row> texturedRows = {
      {0, {0, 0, 0, 0, 0, 0, 0, 0}, {0, 30, 62, 94, 126, 158, 190, 222}},
      {1, {29, 29, 29, 29, 29}, {0, 33, 67, 101, 135}},
      {2, {59, 59}, {0, 41}},
  };
  const RasterVertex corners[3] = {Corner(0, 0, 3), Corner(8, 0, 3), Corner(0, 3, 3)};
  const CornerColour colours[3] = {{0, 7, 0}, {0, 7, 255}, {90, 7, 0}};
  const MapPoint coordinates[3] = {{0, 0}, {100, 0}, {0, 100}};
  const std::vector<uint32_t> map(512 * 512, 0x00FFFFFF);
  TestScreen gouraud(10, 4, kIntClear, kUntouched), textured(10, 4, kIntClear, kUntouched);
  DrawGouraudTriangle(gouraud.Target(), gouraud.Whole(), corners, colours);
  DrawGouraudTexturedTriangle(textured.Target(), textured.Whole(), corners, colours, coordinates,
                              map.data());
  const auto check = [](const TestScreen& screen, const std::vector<Row>& rows, uint32_t green) {
    int written = 0;
    for (const Row& row : rows) {
      for (size_t x = 0; x < row.blue.size(); ++x, ++written) {
        const uint32_t pixel = screen.Pixel(static_cast<int>(x), row.y);
        EXPECT_EQ(Blue(pixel), row.blue[x]) << "row " << row.y << " column " << x;
        EXPECT_EQ(pixel >> 8 & 0xFF, green) << "row " << row.y << " column " << x;
        EXPECT_EQ(Red(pixel), row.red[x]) << "row " << row.y << " column " << x;
      }
    }
    EXPECT_EQ(screen.PixelsWritten(), written);
  };
  check(gouraud, gouraudRows, 7);
  check(textured, texturedRows, 6);
}

TEST(GouraudTriangleTest, EdgeXStepsByTheReciprocalMethodInGouraudAloneAndExactlyWithTexture) {
  // The short edge from (0, 0) to (3, 3): (3 * (32768 / 3)) >> 7 = 255 per row, one 24.8
  // unit short of the exact step 256, so the Gouraud rows end one pixel earlier.
  const RasterVertex corners[3] = {Corner(0, 0, 1), Corner(3, 3, 1), Corner(0, 3, 1)};
  const CornerColour colours[3] = {{50, 50, 50}, {50, 50, 50}, {50, 50, 50}};
  const MapPoint coordinates[3] = {{0, 0}, {0, 0}, {0, 0}};
  const std::vector<uint32_t> map(512 * 512, 0x00FFFFFF);
  TestScreen gouraud(4, 4, kIntClear, kUntouched), textured(4, 4, kIntClear, kUntouched);
  DrawGouraudTriangle(gouraud.Target(), gouraud.Whole(), corners, colours);
  DrawGouraudTexturedTriangle(textured.Target(), textured.Whole(), corners, colours, coordinates,
                              map.data());
  EXPECT_EQ(gouraud.Picture(), "....\n....\n#...\n....\n");
  EXPECT_EQ(textured.Picture(), "....\n#...\n##..\n....\n");
}

TEST(GouraudTriangleTest, AChannelFallingToZeroNeverWrapsBright) {
  // Blue 1 at the flat top, 0 at the bottom corner 400 rows down: both edges step by
  // (-1 * (32768 / 400)) >> 7 = -1, so from row 257 on the edge channels are -1.
  const RasterVertex corners[3] = {Corner(0, 0, 0), Corner(20, 0, 0), Corner(0, 400, 0)};
  const CornerColour colours[3] = {{1, 0, 0}, {1, 0, 0}, {0, 0, 0}};
  TestScreen screen(22, 400, kIntClear, kUntouched);
  DrawGouraudTriangle(screen.Target(), screen.Whole(), corners, colours);
  EXPECT_EQ(screen.Pixel(0, 0), 1u);
  for (int y = 257; y < 370; ++y) {
    ASSERT_NE(screen.Pixel(0, y), kUntouched) << "row " << y;
    ASSERT_EQ(screen.Pixel(0, y), 0u) << "row " << y;
  }
  // Along a span: 1 -> 0 over 300 pixels steps by (-1 * 109) >> 7 = -1 per pixel.
  TestScreen row(300, 1, kIntClear, kUntouched);
  FillGouraudSpan(row.Target(), {0, 0, 300, 0, 0, 300}, {0, 1, 0, 0}, {0, 0, 0, 0});
  for (int x = 0; x < 300; ++x) ASSERT_EQ(row.Pixel(x, 0), x == 0 ? 1u : 0u) << "column " << x;
}

TEST(GouraudSpanTest, ALeftClippedSpanStartsAtTheIntegerItReached) {
  // Span [-3, 4), 7 pixels, 3 clipped: r = 32768 / 7 = 4681. Blue 0 -> 100 steps 3657
  // per pixel; its advance 3 * 3657 = 10971 drops its fraction to 42 * 256, so column 1
  // is 10752 + 3657 -> 56 (57 had the fraction been kept). Green 100 -> 0 steps -3658;
  // -10974 -> -43, so 57, then 42, 28, 14. Red 300 is clamped to 255. The depth steps
  // (7000 * 4681) >> 15 = 999 and keeps its whole advance.
  TestScreen screen(6, 2, kIntClear, kUntouched);
  FillGouraudSpan(screen.Target(), {1, -3, 4, 3, 0, 4}, {256000, 0, 100, 300},
                  {263000, 100, 0, 300});
  const uint32_t blue[4] = {42, 56, 70, 84};
  const uint32_t green[4] = {57, 42, 28, 14};
  for (int x = 0; x < 4; ++x) {
    EXPECT_EQ(screen.Pixel(x, 1), 255u << 16 | green[x] << 8 | blue[x]) << "column " << x;
    EXPECT_EQ(screen.IntDepth(x, 1), 256000 + 999 * (3 + x)) << "column " << x;
  }
  EXPECT_EQ(screen.PixelsWritten(), 4);
}

TEST(GouraudTexturedSpanTest, MapCoordinatesWrapAroundTheMap) {
  // One 24.8 step per pixel along u or v from texel 511 or 510; u past 511 runs on into
  // the next row, v past 511 back to row 0.
  struct Case {
    int32_t u, v, uStep, vStep;
    uint32_t indices[4];
  };
  const Case cases[] = {
      {511 * 256, 511 * 256, 256, 0, {262143, 0, 1, 2}},
      {3 * 256, 510 * 256, 0, 256, {510 * 512 + 3, 511 * 512 + 3, 3, 515}},
      {511 * 256 + 255, 5 * 256, 0, 0, {3071, 3071, 3071, 3071}},  // row 5, column 511
  };
  const std::vector<uint32_t> map = PatternMap();
  for (const Case& c : cases) {
    TestScreen screen(4, 1, kIntClear, kUntouched);
    const GouraudTexturedSpanEnd left = {0, c.u, c.v, kWhite, kWhite, kWhite};
    const GouraudTexturedSpanEnd right = {
        0, c.u + 4 * c.uStep, c.v + 4 * c.vStep, kWhite, kWhite, kWhite};
    FillGouraudTexturedSpan(screen.Target(), {0, 0, 4, 0, 0, 4}, left, right, map.data());
    for (int x = 0; x < 4; ++x) {
      EXPECT_EQ(screen.Pixel(x, 0), TimesWhite(map[c.indices[x]])) << "column " << x;
    }
  }
}

TEST(GouraudTexturedSpanTest, LeftClippingAddsTheWholeStepTimesTheClippedCount) {
  // Span [-2, 3): every step is (right - left) / 5 truncated toward zero; columns 0..2
  // are span pixels 2..4. Blue 0 -> 255 * 256: step 13056, 2 * 13056 = 26112 -> 102.
  const std::vector<uint32_t> map(512 * 512, 0x00FFFFFF);
  TestScreen screen(4, 1, kIntClear, kUntouched);
  FillGouraudTexturedSpan(screen.Target(), {0, -2, 3, 2, 0, 3}, {1000, 0, 0, 0, kWhite, kWhite},
                          {-1001, 0, 0, kWhite, kWhite, kWhite}, map.data());
  const int32_t depthStep = -2001 / 5;  // -400
  for (int x = 0; x < 3; ++x) {
    const uint32_t blue = (255u * static_cast<uint32_t>((13056 * (x + 2)) >> 8)) >> 8;
    EXPECT_EQ(screen.Pixel(x, 0), 0x00FEFE00u | blue) << "column " << x;
    EXPECT_EQ(screen.IntDepth(x, 0), 1000 + depthStep * (x + 2)) << "column " << x;
  }
  EXPECT_EQ(screen.Pixel(3, 0), kUntouched);
}

// The Gouraud span rules pixel by pixel in a plain loop.
void ReferenceGouraudSpan(TestScreen& screen, const SpanExtent& span, const GouraudSpanEnd& left,
                          const GouraudSpanEnd& right) {
  const int64_t r = 32768 / (span.xRight - span.xLeft);
  const auto step = [r](int32_t from, int32_t to, int shift) {
    return static_cast<int32_t>((to - from) * r >> shift);
  };
  const int32_t dz = step(left.depth, right.depth, 15);
  const int32_t d[3] = {step(left.blue, right.blue, 7), step(left.green, right.green, 7),
                        step(left.red, right.red, 7)};
  const int32_t ends[3] = {left.blue, left.green, left.red};
  int32_t z = left.depth + dz * span.skipped, c[3];
  for (int k = 0; k < 3; ++k) c[k] = (ends[k] + ((d[k] * span.skipped) >> 8)) * 256;
  for (int32_t x = span.xBegin; x < span.xEnd; ++x) {
    if (z < static_cast<int32_t>(screen.depths[x])) {
      screen.depths[x] = static_cast<uint32_t>(z);
      uint32_t pixel = 0;
      for (int k = 0; k < 3; ++k)
        pixel |= static_cast<uint32_t>(std::clamp(c[k] >> 8, 0, 255)) << 8 * k;
      screen.pixels[x] = pixel;
    }
    z += dz;
    for (int k = 0; k < 3; ++k) c[k] += d[k];
  }
}

// The textured span rules pixel by pixel in a plain loop.
void ReferenceGouraudTexturedSpan(TestScreen& screen, const SpanExtent& span,
                                  const GouraudTexturedSpanEnd& left,
                                  const GouraudTexturedSpanEnd& right, const uint32_t* map) {
  const int32_t n = span.xRight - span.xLeft;
  const int32_t from[6] = {left.depth, left.u, left.v, left.blue, left.green, left.red};
  const int32_t to[6] = {right.depth, right.u, right.v, right.blue, right.green, right.red};
  int32_t at[6], step[6];
  for (int k = 0; k < 6; ++k) {
    step[k] = (to[k] - from[k]) / n;
    at[k] = from[k] + step[k] * span.skipped;
  }
  for (int32_t x = span.xBegin; x < span.xEnd; ++x) {
    if (at[0] < static_cast<int32_t>(screen.depths[x])) {
      const uint32_t texel = map[((at[2] >> 8) * 512 + (at[1] >> 8)) & 262143];
      screen.depths[x] = static_cast<uint32_t>(at[0]);
      uint32_t pixel = 0;
      for (int k = 0; k < 3; ++k) {
        pixel |= ((texel >> 8 * k & 0xFF) * static_cast<uint32_t>(at[3 + k] >> 8) >> 8) << 8 * k;
      }
      screen.pixels[x] = pixel;
    }
    for (int k = 0; k < 6; ++k) at[k] += step[k];
  }
}

TEST(GouraudSpanTest, FourPixelGroupsGiveThePixelsOfAPlainLoop) {
  Numbers numbers{31337};
  for (int i = 0; i < 2000; ++i) {
    TestScreen fast(48, 1, kIntClear, kUntouched);
    const SpanExtent span = RandomSpan(numbers, fast, 0, 40000);
    TestScreen plain = fast;
    // Channel ends a little outside 0 .. 255 exercise the clamp on both sides.
    const auto end = [&numbers] {
      return GouraudSpanEnd{numbers.Next(0, 40000), numbers.Next(-4, 260), numbers.Next(-4, 260),
                            numbers.Next(-4, 260)};
    };
    const GouraudSpanEnd left = end(), right = end();
    FillGouraudSpan(fast.Target(), span, left, right);
    ReferenceGouraudSpan(plain, span, left, right);
    ASSERT_EQ(fast.pixels, plain.pixels) << "span " << i;
    ASSERT_EQ(fast.depths, plain.depths) << "span " << i;
  }
}

TEST(GouraudTexturedSpanTest, FourPixelGroupsGiveThePixelsOfAPlainLoop) {
  const std::vector<uint32_t> map = PatternMap();
  Numbers numbers{2718};
  // Depths and map coordinates as the drawer meets them, and up to 2^30 apart (the exact
  // steps' quotients of the largest magnitudes; v stays where the plain loop's row
  // times 512 fits).
  const auto near = [&numbers] { return numbers.Next(0, 600 * 256); };
  const auto far = [&numbers](int32_t unit) {
    return numbers.Next(-64, 64) * unit + numbers.Next(0, unit);
  };
  for (int i = 0; i < 4000; ++i) {
    TestScreen fast(48, 1, kIntClear, kUntouched);
    const SpanExtent span = RandomSpan(numbers, fast, 0, 40000);
    TestScreen plain = fast;
    const bool wide = i % 2 != 0;
    const auto end = [&] {
      return GouraudTexturedSpanEnd{wide ? far(1 << 24) : numbers.Next(0, 40000),
                                    wide ? far(1 << 24) : near(),
                                    wide ? far(1 << 23) : near(),
                                    numbers.Next(0, kWhite + 1),
                                    numbers.Next(0, kWhite + 1),
                                    numbers.Next(0, kWhite + 1)};
    };
    const GouraudTexturedSpanEnd left = end(), right = end();
    FillGouraudTexturedSpan(fast.Target(), span, left, right, map.data());
    ReferenceGouraudTexturedSpan(plain, span, left, right, map.data());
    ASSERT_EQ(fast.pixels, plain.pixels) << "span " << i;
    ASSERT_EQ(fast.depths, plain.depths) << "span " << i;
  }
}

// Overlapping triangles, many across the middle row, some reaching past every edge of a
// 40 x 30 Viewport; map coordinates around and beyond the map.
struct GouraudCase {
  RasterVertex corners[3];
  CornerColour colours[3];
  MapPoint coordinates[3];
};

std::vector<GouraudCase> BorderCrossingTriangles() {
  Numbers numbers{4242};
  std::vector<GouraudCase> triangles(60);
  for (GouraudCase& t : triangles) {
    for (int k = 0; k < 3; ++k) {
      t.corners[k] = Corner(numbers.NextShort(-10, 50), numbers.NextShort(-8, 38),
                            numbers.NextShort(-300, 300));
      t.colours[k] = {static_cast<uint8_t>(numbers.NextShort(0, 256)),
                      static_cast<uint8_t>(numbers.NextShort(0, 256)),
                      static_cast<uint8_t>(numbers.NextShort(0, 256))};
      t.coordinates[k] = {numbers.NextShort(-40, 560), numbers.NextShort(-40, 560)};
    }
  }
  return triangles;
}

TEST(GouraudTriangleTest, TwoRowBandsTogetherEqualOneWholePassForBothDrawers) {
  const std::vector<uint32_t> map = PatternMap();
  for (const bool textured : {false, true}) {
    const auto drawAll = [&](TestScreen& screen, const std::vector<RenderBand>& bands) {
      for (const RenderBand& band : bands) {
        for (const GouraudCase& t : BorderCrossingTriangles()) {
          if (textured) {
            DrawGouraudTexturedTriangle(screen.Target(), band, t.corners, t.colours, t.coordinates,
                                        map.data());
          } else {
            DrawGouraudTriangle(screen.Target(), band, t.corners, t.colours);
          }
        }
      }
    };
    TestScreen whole(40, 30, kIntClear, kUntouched);
    drawAll(whole, {whole.Whole()});
    TestScreen halves(40, 30, kIntClear, kUntouched);
    drawAll(halves, {{0, 15, 0, 40}, {15, 30, 0, 40}});
    EXPECT_EQ(halves.pixels, whole.pixels) << (textured ? "textured" : "plain");
    EXPECT_EQ(halves.depths, whole.depths) << (textured ? "textured" : "plain");
    EXPECT_TRUE(whole.GuardsIntact());
    EXPECT_NE(whole.Pixel(20, 14), kUntouched);
    EXPECT_NE(whole.Pixel(20, 15), kUntouched);
  }
}

}  // namespace
