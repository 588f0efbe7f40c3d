// The shared scan conversion, seen through a filler that records the spans it is handed.
#include "raster/scan.h"

#include <gtest/gtest.h>

#include <vector>

namespace {

struct RecordedSpan {
  int32_t y, xLeft, xRight, skipped, xBegin, xEnd;
  int32_t leftDepth, rightDepth;  // 24.8

  bool operator==(const RecordedSpan&) const = default;
};

void PrintTo(const RecordedSpan& s, std::ostream* out) {
  *out << "{y " << s.y << ", [" << s.xLeft << ", " << s.xRight << "), skipped " << s.skipped
       << ", drawn [" << s.xBegin << ", " << s.xEnd << "), depth " << s.leftDepth << " .. "
       << s.rightDepth << "}";
}

// Interpolates the integer corner depth in 24.8 with the exact method, as the flat drawer.
template <BandTest kTest>
struct RecordingFiller {
  struct Values {
    int32_t depth;
  };
  static constexpr int kXFractionBits = kSubpixelBits;
  static constexpr BandTest kBandTest = kTest;

  const RasterVertex (&corners)[3];
  std::vector<RecordedSpan>* spans;

  int32_t XStep(int32_t dx, int32_t rows) const { return ExactStep(dx, rows); }
  Values Start(int corner) const { return {corners[corner].depth * 256}; }
  Values Step(int from, int to, int32_t rows) const {
    return {ExactStep(corners[to].depth - corners[from].depth, rows)};
  }
  static void Advance(Values& values, const Values& steps) { values.depth += steps.depth; }
  void FillSpan(const SpanExtent& s, const Values& left, const Values& right) const {
    spans->push_back(
        {s.y, s.xLeft, s.xRight, s.skipped, s.xBegin, s.xEnd, left.depth, right.depth});
  }
};

template <BandTest kTest = BandTest::Rows>
std::vector<RecordedSpan> Scan(const RasterVertex (&corners)[3],
                               RenderBand band = {0, 100, 0, 100}) {
  std::vector<RecordedSpan> spans;
  ScanTriangle(RecordingFiller<kTest>{corners, &spans}, corners, band);
  return spans;
}

// A span of constant depth d (24.8) drawn whole.
RecordedSpan Whole(int32_t y, int32_t xLeft, int32_t xRight, int32_t depth = 0) {
  return {y, xLeft, xRight, 0, xLeft, xRight, depth, depth};
}

TEST(ScanOrderTest, SortsByYAndKeepsTheOrderOfEqualRows) {
  struct Case {
    int16_t y0, y1, y2;
    CornerOrder expected;
  };
  const Case cases[] = {
      {0, 1, 2, {0, 1, 2}}, {2, 1, 0, {2, 1, 0}}, {1, 2, 0, {2, 0, 1}}, {2, 0, 1, {1, 2, 0}},
      {5, 5, 1, {2, 0, 1}}, {1, 5, 5, {0, 1, 2}}, {5, 1, 5, {1, 0, 2}}, {3, 3, 3, {0, 1, 2}},
  };
  for (const Case& c : cases) {
    const RasterVertex corners[3] = {{0, c.y0, 0, 0}, {0, c.y1, 0, 0}, {0, c.y2, 0, 0}};
    const CornerOrder order = OrderCornersByY(corners);
    EXPECT_EQ(order.top, c.expected.top) << c.y0 << " " << c.y1 << " " << c.y2;
    EXPECT_EQ(order.middle, c.expected.middle) << c.y0 << " " << c.y1 << " " << c.y2;
    EXPECT_EQ(order.bottom, c.expected.bottom) << c.y0 << " " << c.y1 << " " << c.y2;
  }
}

TEST(ScanTriangleTest, FlatTopStartsTheLowerShortEdgeAtTheMiddleCorner) {
  // A and B share row 0: no upper part; the short edge runs from B = (10, 0) to C.
  const RasterVertex corners[3] = {{2, 0, 0, 0}, {10, 0, 0, 0}, {2, 4, 0, 0}};
  const std::vector<RecordedSpan> expected = {Whole(0, 2, 10), Whole(1, 2, 8), Whole(2, 2, 6),
                                              Whole(3, 2, 4)};
  EXPECT_EQ(Scan(corners), expected);
}

TEST(ScanTriangleTest, FlatBottomEndsAboveTheBottomRowAndSkipsEqualEnds) {
  // Row 0 has both ends at x = 4 and draws nothing; row 4 = yC is not drawn.
  const RasterVertex corners[3] = {{4, 0, 0, 0}, {0, 4, 0, 0}, {8, 4, 0, 0}};
  const std::vector<RecordedSpan> expected = {Whole(1, 3, 5), Whole(2, 2, 6), Whole(3, 1, 7)};
  EXPECT_EQ(Scan(corners), expected);
}

TEST(ScanTriangleTest, RowsWhoseEndsShareTheirIntegerPartDrawNothing) {
  // The short edge reaches x 1 only at B (row 3); above and below it the ends truncate
  // to the same column as the long edge at x = 0.
  const RasterVertex corners[3] = {{0, 0, 0, 0}, {1, 3, 0, 0}, {0, 6, 0, 0}};
  const std::vector<RecordedSpan> expected = {Whole(3, 0, 1)};
  EXPECT_EQ(Scan(corners), expected);
}

TEST(ScanTriangleTest, AllCornersOnOneRowDrawNothing) {
  const RasterVertex corners[3] = {{0, 7, 0, 0}, {30, 7, 0, 0}, {12, 7, 0, 0}};
  EXPECT_TRUE(Scan(corners).empty());
}

TEST(ScanTriangleTest, InterpolatesDepthAlongBothEdgesAndSwapsEndsByX) {
  // Long edge A-C on the right, so its values arrive as the right end.
  // Depth steps: A-C (160 - 0) * 256 / 4 = 10240; A-B (-100 - 0) * 256 / 2 = -12800;
  // B-C (160 + 100) * 256 / 2 = 33280, restarted at B's -100 * 256.
  // Row 0 has both ends at x = 10 and draws nothing.
  const RasterVertex corners[3] = {{10, 0, 0, 0}, {0, 2, -100, 0}, {14, 4, 160, 0}};
  const std::vector<RecordedSpan> expected = {
      {1, 5, 11, 0, 5, 11, -12800, 10240},
      {2, 0, 12, 0, 0, 12, -25600, 20480},
      {3, 7, 13, 0, 7, 13, 7680, 30720},
  };
  EXPECT_EQ(Scan(corners), expected);
}

TEST(ScanTriangleTest, ClipsToTheBandColumnsAndRejectsSpansOutsideThem) {
  struct Case {
    int16_t xLeft, xRight;  // of the rectangle-like triangle's rows
    RenderBand band;
    bool drawn;
    int32_t skipped, xBegin, xEnd;
  };
  const Case cases[] = {
      {-3, 5, {0, 10, 0, 8}, true, 3, 0, 5},   // straddles the left limit
      {4, 12, {0, 10, 0, 8}, true, 0, 4, 8},   // straddles the right limit
      {8, 12, {0, 10, 0, 8}, false, 0, 0, 0},  // starts at the right limit
      {-4, 0, {0, 10, 0, 8}, false, 0, 0, 0},  // ends at the left limit
      {2, 9, {0, 10, 4, 6}, true, 2, 4, 6},    // a column range inside the span
  };
  for (const Case& c : cases) {
    // A flat-top triangle whose first row runs from xLeft to xRight.
    const RasterVertex corners[3] = {{c.xLeft, 0, 0, 0}, {c.xRight, 0, 0, 0}, {c.xLeft, 9, 0, 0}};
    const std::vector<RecordedSpan> spans = Scan(corners, c.band);
    ASSERT_EQ(!spans.empty() && spans.front().y == 0, c.drawn) << c.xLeft << " " << c.xRight;
    if (!c.drawn) continue;
    const RecordedSpan& first = spans.front();
    EXPECT_EQ(first.xLeft, c.xLeft);
    EXPECT_EQ(first.xRight, c.xRight);
    EXPECT_EQ(first.skipped, c.skipped);
    EXPECT_EQ(first.xBegin, c.xBegin);
    EXPECT_EQ(first.xEnd, c.xEnd);
    for (const RecordedSpan& s : spans) {
      EXPECT_GE(s.xBegin, c.band.xmin);
      EXPECT_LE(s.xEnd, c.band.xmax);
      EXPECT_LT(s.xBegin, s.xEnd);
    }
  }
}

TEST(ScanTriangleTest, BandRowsCarryTheValuesOfTheWholeWalk) {
  // A tall triangle from above the band to below it: the band gets exactly its own rows,
  // with the spans a full-height walk has there.
  const RasterVertex corners[3] = {{0, -20, 0, 0}, {40, 30, 90, 0}, {3, 60, -50, 0}};
  const std::vector<RecordedSpan> whole = Scan(corners, {0, 200, 0, 200});
  const std::vector<RecordedSpan> band = Scan(corners, {10, 25, 0, 200});
  std::vector<RecordedSpan> wanted;
  for (const RecordedSpan& s : whole) {
    if (s.y >= 10 && s.y < 25) wanted.push_back(s);
  }
  EXPECT_EQ(wanted.size(), 15u);
  EXPECT_EQ(band, wanted);
}

TEST(ScanTriangleTest, ThreadSpanAreaGrowsByTheSpansDrawnInTheBand) {
  // Clipped by the band on every side: the area is the box of the drawn spans.
  const RasterVertex tall[3] = {{-6, -20, 0, 0}, {70, 30, 0, 0}, {3, 60, 0, 0}};
  const RenderBand band = {10, 40, 2, 50};
  ThreadSpanArea = kNoPixels;
  const std::vector<RecordedSpan> spans = Scan(tall, band);
  ASSERT_FALSE(spans.empty());
  PixelArea box = kNoPixels;
  for (const RecordedSpan& s : spans) box = Union(box, {s.xBegin, s.y, s.xEnd, s.y + 1});
  EXPECT_EQ(ThreadSpanArea.left, box.left);
  EXPECT_EQ(ThreadSpanArea.top, 10);
  EXPECT_EQ(ThreadSpanArea.right, 50);
  EXPECT_EQ(ThreadSpanArea.bottom, 40);
  EXPECT_EQ(box.top, 10);
  EXPECT_EQ(box.bottom, 40);
  // A second triangle adds its spans; one the band passes over adds nothing.
  const RasterVertex small[3] = {{20, 12, 0, 0}, {30, 12, 0, 0}, {20, 20, 0, 0}};
  const RasterVertex outside[3] = {{0, 80, 0, 0}, {9, 80, 0, 0}, {0, 90, 0, 0}};
  ThreadSpanArea = kNoPixels;
  Scan(small, band);
  Scan(outside, band);
  EXPECT_EQ(ThreadSpanArea.left, 20);
  EXPECT_EQ(ThreadSpanArea.top, 12);
  EXPECT_EQ(ThreadSpanArea.right, 30);
  EXPECT_EQ(ThreadSpanArea.bottom, 20);
  ThreadSpanArea = kNoPixels;
}

TEST(ScanTriangleTest, BandTestsPassOverOnlyTrianglesTheyCannotReach) {
  const RenderBand band = {10, 20, 10, 20};
  const auto corners = [](int16_t x0, int16_t y0, int16_t x1, int16_t y1, int16_t x2, int16_t y2) {
    return std::vector<RasterVertex>{{x0, y0, 0, 0}, {x1, y1, 0, 0}, {x2, y2, 0, 0}};
  };
  struct Case {
    std::vector<RasterVertex> triangle;
    bool rows, quadrant, negativeSigns;  // expected "misses"
  };
  const Case cases[] = {
      {corners(12, 0, 18, 5, 15, 10), true, true, false},      // ends at row ymin
      {corners(12, 20, 18, 25, 15, 30), true, true, false},    // starts at row ymax
      {corners(0, 5, 9, 15, 3, 25), false, true, false},       // all left of xmin
      {corners(20, 5, 29, 15, 23, 25), false, true, false},    // all at or right of xmax
      {corners(0, 5, 29, 15, 3, 25), false, false, false},     // across the band
      {corners(-1, 5, -9, 15, -3, 25), false, true, true},     // all x negative
      {corners(12, -1, 18, -5, 15, -10), true, true, true},    // all y negative
      {corners(-1, -5, 9, 15, -3, 25), false, true, false},    // one x not negative
  };
  for (const Case& c : cases) {
    const RasterVertex triangle[3] = {c.triangle[0], c.triangle[1], c.triangle[2]};
    EXPECT_EQ(TriangleMissesBand(triangle, band, BandTest::Rows), c.rows);
    EXPECT_EQ(TriangleMissesBand(triangle, band, BandTest::Quadrant), c.quadrant);
    EXPECT_EQ(TriangleMissesBand(triangle, band, BandTest::NegativeSigns), c.negativeSigns);
  }
}

TEST(ScanStepTest, StepMethodsTruncateAndShiftAsSpecified) {
  EXPECT_EQ(ExactStep(1, 3), 85);        // 256 / 3, truncated
  EXPECT_EQ(ExactStep(-1, 3), -85);      // toward zero
  EXPECT_EQ(ExactStep(-1, 3, 10), -341);  // 22.10
  EXPECT_EQ(ExactSpanStep(-449, 12), -37);
  // r = 32768 / 3 = 10922; (D * r) >> 7 floors: 85.33 -> 85, -85.33 -> -86.
  EXPECT_EQ(ReciprocalStep(1, 3), 85);
  EXPECT_EQ(ReciprocalStep(-1, 3), -86);
  EXPECT_EQ(ReciprocalStep(-1, 1000), -1);  // r = 32: a tiny negative slope stays -1
  // 24.8 ends: (D * r) >> 15 may exceed 32 bits in the product.
  EXPECT_EQ(ReciprocalSpanStep(256000, 1, kReciprocalSpanShiftFixed), 256000);
  EXPECT_EQ(ReciprocalSpanStep(-100, 3, kReciprocalSpanShiftInteger), -8533);
  EXPECT_EQ(FloatStep(1.0f, 3), 1.0f / 3.0f);
}

}  // namespace
