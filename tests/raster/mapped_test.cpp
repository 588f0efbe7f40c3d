// The affine map drawer: the coordinate check, exact stepping, whole-texel copies and
// band splits.
#include "raster/mapped.h"

#include <gtest/gtest.h>

#include <cstdint>
#include <vector>

#include "raster/raster_fixture.h"

namespace {

using namespace raster_fixture;

constexpr uint32_t kUntouched = 0x01010101;  // no test texel has this value

// The triangle and its depth stay the same in all runs, so the map coordinates alone decide
// whether it is drawn. Each case is tried at all three corners, because a check that looked at
// just one or two of them would pass with the odd corner elsewhere.
TEST(MappedTriangleTest, ACornerOffTheMapSkipsTheTriangle) {
  struct Case {
    MapPoint odd;  // the third corner's coordinates
    bool drawn;
  };
  // Both limits are inclusive: 0 and 511 draw, while -1 and 512, the first values past them,
  // reject the whole triangle even though the other two corners are on the map.
  const Case cases[] = {
      {{511, 511}, true}, {{0, 0}, true},   {{512, 0}, false},      {{0, 512}, false},
      {{-1, 5}, false},   {{5, -1}, false}, {{-32768, 511}, false},
  };
  const std::vector<uint32_t> map = PatternMap();
  for (const Case& c : cases) {
    for (int oddCorner = 0; oddCorner < 3; ++oddCorner) {
      TestScreen screen(10, 10, kIntClear, kUntouched);
      const RasterVertex corners[3] = {Corner(0, 0, 5), Corner(9, 0, 5), Corner(0, 9, 5)};
      MapPoint coordinates[3] = {{10, 10}, {20, 10}, {10, 20}};
      coordinates[oddCorner] = c.odd;
      DrawMappedTriangle(screen.Target(), screen.Whole(), corners, coordinates, map.data());
      EXPECT_EQ(screen.PixelsWritten() > 0, c.drawn)
          << c.odd.u << ", " << c.odd.v << " at " << oddCorner;
    }
  }
}

TEST(MappedTriangleTest, EqualCoordinatesCopyOneWholeTexel) {
  struct Case {
    MapPoint point;
  };
  const Case cases[] = {{{0, 0}}, {{511, 511}}, {{511, 0}}, {{3, 400}}};
  std::vector<uint32_t> map = PatternMap();
  for (const Case& c : cases) {
    // A map row holds 512 texels, so the point {3, 400} has index 400 * 512 + 3 = 204803.
    const uint32_t index =
        static_cast<uint32_t>(c.point.v) * 512 + static_cast<uint32_t>(c.point.u);
    map[index] = 0xAB123456;  // the top byte must arrive too
    TestScreen screen(12, 10, kIntClear, kUntouched);
    const RasterVertex corners[3] = {Corner(1, 1, 40), Corner(11, 3, 40), Corner(2, 9, 40)};
    const MapPoint coordinates[3] = {c.point, c.point, c.point};
    DrawMappedTriangle(screen.Target(), screen.Whole(), corners, coordinates, map.data());
    // The corners span an area of 39 pixels, so more than 20 written ones rule out an almost empty
    // triangle, for which the loop below would check next to nothing.
    EXPECT_GT(screen.PixelsWritten(), 20);
    for (int i = 0; i < 12 * 10; ++i) {
      if (screen.pixels[i] == kUntouched) continue;
      ASSERT_EQ(screen.pixels[i], 0xAB123456u) << "pixel " << i;
      // Depths are stored in 24.8, so corner depth 40 is kept as 10240, and equal corners must
      // give it at each covered pixel without drift.
      ASSERT_EQ(screen.depths[i], 40u * 256) << "pixel " << i;
    }
    // The cases share one map, so the marked texel goes back to its pattern value before the next
    // case.
    map[index] = PatternMap()[index];
  }
}

TEST(MappedSpanTest, StepsTruncateTowardZeroAndClippingStepsThroughHiddenPixels) {
  // Span [-2, 4) of row 1, 6 pixels, 2 clipped: 24.8 steps (right - left) / 6 truncated
  // toward zero. u: 1800 -> 240, step -1560 / 6 = -260 (floor would be the same);
  // v: 100 -> 2561, step 2461 / 6 = 410; depth 6000 -> 4711, step -1289 / 6 = -214
  // (floor: -215). Columns 0..3 are span pixels 2..5.
  const MappedSpanEnd left = {6000, 1800, 100};
  const MappedSpanEnd right = {4711, 240, 2561};
  const std::vector<uint32_t> map = PatternMap();
  // The screen is one column wider than the span's end, so a write past the span would show up in
  // column 4.
  TestScreen screen(5, 3, kIntClear, kUntouched);
  FillMappedSpan(screen.Target(), {1, -2, 4, 2, 0, 4}, left, right, map.data());
  for (int x = 0; x < 4; ++x) {
    // The steps come from the full width of 6, not from the 4 visible pixels, and the hidden ones
    // still count. Column 0 is therefore k = 2: u = 1280 and v = 920, which is texel column 5 of
    // row 3, at depth 5572.
    const int32_t k = x + 2;
    const int32_t u = 1800 - 260 * k, v = 100 + 410 * k;
    EXPECT_EQ(screen.IntDepth(x, 1), 6000 - 214 * k) << "column " << x;
    EXPECT_EQ(screen.Pixel(x, 1), map[(v >> 8) * 512 + (u >> 8)]) << "column " << x;
  }
  EXPECT_EQ(screen.Pixel(4, 1), kUntouched);  // the right end pixel is outside
  EXPECT_EQ(screen.PixelsWritten(), 4);
}

TEST(MappedSpanTest, ATruncatedNegativeStepLandsOnTheExactColumn) {
  // u 384 -> 127 over 2 pixels: step -257 / 2 = -128, so pixel 1 has u = 256, column 1;
  // a floored step (-129) would give 255, column 0.
  const std::vector<uint32_t> map = PatternMap();
  TestScreen screen(2, 1, kIntClear, kUntouched);
  FillMappedSpan(screen.Target(), {0, 0, 2, 0, 0, 2}, {0, 384, 0}, {0, 127, 0}, map.data());
  EXPECT_EQ(screen.Pixel(0, 0), map[1]);
  EXPECT_EQ(screen.Pixel(1, 0), map[1]);
}

TEST(MappedSpanTest, OnlyStrictlyNearerPixelsAreWritten) {
  const std::vector<uint32_t> map = PatternMap();
  TestScreen screen(4, 1, kIntClear, kUntouched);
  screen.depths[0] = 1000;  // as near as the new depth: kept
  screen.depths[1] = 999;   // nearer: kept
  screen.depths[2] = 1001;  // farther: replaced
  // Equal ends make all steps zero, so the new depth is 1000 at each pixel and the stored depth
  // alone decides. Column 3 lies outside the span [0, 3).
  FillMappedSpan(screen.Target(), {0, 0, 3, 0, 0, 3}, {1000, 0, 0}, {1000, 0, 0}, map.data());
  EXPECT_EQ(screen.Pixel(0, 0), kUntouched);
  EXPECT_EQ(screen.Pixel(1, 0), kUntouched);
  EXPECT_EQ(screen.Pixel(2, 0), map[0]);
  EXPECT_EQ(screen.IntDepth(2, 0), 1000);
  EXPECT_EQ(screen.Pixel(3, 0), kUntouched);
}

TEST(MappedSpanTest, FourPixelGroupsGiveThePixelsOfAPlainLoop) {
  const std::vector<uint32_t> map = PatternMap();
  Numbers numbers{1618};
  // Braced initialisers are evaluated from left to right, so depth, u and v take their numbers in
  // a fixed order and a failing span can be reproduced from the seed.
  const auto end = [&numbers] {
    return MappedSpanEnd{numbers.Next(0, 40000), numbers.Next(0, 512 * 256),
                         numbers.Next(0, 512 * 256)};
  };
  for (int i = 0; i < 2000; ++i) {
    TestScreen fast(48, 1, kIntClear, kUntouched);
    const SpanExtent span = RandomSpan(numbers, fast, 0, 40000);
    // The copy must be taken after RandomSpan has had the screen and before the fill, so that both
    // loops start from the same pixels and depths.
    TestScreen plain = fast;
    const MappedSpanEnd left = end(), right = end();
    FillMappedSpan(fast.Target(), span, left, right, map.data());
    // The span rules pixel by pixel in a plain loop.
    const int32_t n = span.xRight - span.xLeft;
    // Integer division truncates toward zero, as the drawer's steps must. The divisor is the
    // unclipped width, so clipping a span does not change its slopes.
    const int32_t dz = (right.depth - left.depth) / n, du = (right.u - left.u) / n;
    const int32_t dv = (right.v - left.v) / n;
    const int32_t k = span.skipped;
    int32_t z = left.depth + dz * k, u = left.u + du * k, v = left.v + dv * k;
    for (int32_t x = span.xBegin; x < span.xEnd; ++x, z += dz, u += du, v += dv) {
      if (z < static_cast<int32_t>(plain.depths[x])) {
        plain.depths[x] = static_cast<uint32_t>(z);
        plain.pixels[x] = map[(v >> 8) * 512 + (u >> 8)];
      }
    }
    ASSERT_EQ(fast.pixels, plain.pixels) << "span " << i;
    ASSERT_EQ(fast.depths, plain.depths) << "span " << i;
  }
}

// Overlapping triangles, many across the middle row, some reaching past every edge of a
// 40 x 30 Viewport, a few with a corner off the map.
struct MappedCase {
  RasterVertex corners[3];
  MapPoint coordinates[3];
};

// The generator is seeded anew on each call, so repeated calls return the same triangles in the
// same order. The band test relies on this, since it calls the function once per band.
std::vector<MappedCase> BorderCrossingTriangles() {
  Numbers numbers{777};
  std::vector<MappedCase> triangles(60);
  for (MappedCase& t : triangles) {
    for (int k = 0; k < 3; ++k) {
      t.corners[k] = Corner(numbers.NextShort(-10, 50), numbers.NextShort(-8, 38),
                            numbers.NextShort(-300, 300));
      // The ranges reach a little past 0..511, so some triangles are rejected, and each band has
      // to reject the same ones.
      t.coordinates[k] = {numbers.NextShort(-2, 512), numbers.NextShort(0, 514)};
    }
  }
  return triangles;
}

TEST(MappedTriangleTest, TwoRowBandsTogetherEqualOneWholePass) {
  const std::vector<uint32_t> map = PatternMap();
  const auto drawAll = [&map](TestScreen& screen, const std::vector<RenderBand>& bands) {
    for (const RenderBand& band : bands) {
      for (const MappedCase& t : BorderCrossingTriangles()) {
        DrawMappedTriangle(screen.Target(), band, t.corners, t.coordinates, map.data());
      }
    }
  };
  TestScreen whole(40, 30, kIntClear, kUntouched);
  drawAll(whole, {whole.Whole()});
  TestScreen halves(40, 30, kIntClear, kUntouched);
  // The row ranges are half-open: the first band ends with row 14 and the second starts with row
  // 15, so no row is missed or drawn twice.
  drawAll(halves, {{0, 15, 0, 40}, {15, 30, 0, 40}});
  EXPECT_EQ(halves.pixels, whole.pixels);
  EXPECT_EQ(halves.depths, whole.depths);
  EXPECT_TRUE(whole.GuardsIntact());
  // Two empty screens would also compare equal, so these check that something was drawn on either
  // side of the split.
  EXPECT_NE(whole.Pixel(20, 14), kUntouched);
  EXPECT_NE(whole.Pixel(20, 15), kUntouched);
}

TEST(MappedTriangleTest, TwoTrianglesSharingADiagonalCoverTheirRectangleOnce) {
  // The floor of the spot-light model: (1, 1), (W, 1), (1, H) and (W, 1), (W, H), (1, H).
  constexpr int16_t kW = 37, kH = 23;
  const std::vector<uint32_t> map = PatternMap();
  const RasterVertex first[3] = {Corner(1, 1, 5500), Corner(kW, 1, 5500), Corner(1, kH, 5500)};
  const RasterVertex second[3] = {Corner(kW, 1, 5500), Corner(kW, kH, 5500), Corner(1, kH, 5500)};
  // Here v runs along x and u along y. The two corners on the diagonal have the same coordinates
  // in both triangles, so the texture continues across it.
  const MapPoint firstMap[3] = {{1, 1}, {1, 511}, {511, 1}};
  const MapPoint secondMap[3] = {{1, 511}, {511, 511}, {511, 1}};
  // Each triangle gets its own screen. On a shared one, the strict depth test would drop the
  // second triangle's pixels at equal depth and hide an overlap.
  TestScreen a(kW, kH, kIntClear, kUntouched), b(kW, kH, kIntClear, kUntouched);
  DrawMappedTriangle(a.Target(), a.Whole(), first, firstMap, map.data());
  DrawMappedTriangle(b.Target(), b.Whole(), second, secondMap, map.data());
  for (int y = 0; y < kH; ++y) {
    for (int x = 0; x < kW; ++x) {
      const int covered = (a.Pixel(x, y) != kUntouched) + (b.Pixel(x, y) != kUntouched);
      // A sum of 0 inside the rectangle would be a gap along the diagonal and 2 a pixel drawn
      // twice. Row 0 and column 0 lie before the corners at 1 and stay empty, while the corners at
      // kW and kH are one past the last pixel, so column 36 and row 22 are still covered.
      ASSERT_EQ(covered, x >= 1 && y >= 1 ? 1 : 0) << x << ", " << y;
    }
  }
  EXPECT_EQ(a.IntDepth(1, 1), 5500 * 256);
}

}  // namespace
