// The 2-D primitives against exact pixel sets on a small target.
#include "raster/draw2d.h"

#include <gtest/gtest.h>

#include <set>
#include <utility>
#include <vector>

namespace {

using Pixels = std::set<std::pair<int, int>>;  // (x, y)

constexpr int kWidth = 100, kHeight = 30;
constexpr uint32_t kBackground = 0x00123456;
constexpr uint32_t kColour = 0x00ABCDEF;

// SetUp points the shared drawing state at this fixture's buffer, so DrawSpan and DrawLine, which
// take no target, write where Written() looks. A test that calls SetDrawState itself redirects
// them until the next SetUp.
class Draw2dTest : public ::testing::Test {
 protected:
  void SetUp() override { SetDrawState(target.data(), kWidth, kColour); }

  // The pixels that differ from the background; every one must hold the drawing colour.
  Pixels Written(uint32_t expected = kColour) const {
    Pixels written;
    for (int y = 0; y < kHeight; ++y) {
      for (int x = 0; x < kWidth; ++x) {
        const uint32_t p = target[y * kWidth + x];
        // Drawn pixels are found only by differing from kBackground, so a drawing colour equal to
        // it would go unnoticed.
        if (p == kBackground) continue;
        EXPECT_EQ(p, expected) << "at " << x << ", " << y;
        written.insert({x, y});
      }
    }
    return written;
  }

  // Each test gets a fresh fixture and so a clean buffer; a test that loops over cases has to
  // reset it itself.
  std::vector<uint32_t> target = std::vector<uint32_t>(kWidth * kHeight, kBackground);
};

// Both ends are included, unlike the drawn spans: Row(5, 8, 3) is four pixels, and equal ends give
// one.
Pixels Row(int x0, int x1, int y) {
  Pixels row;
  for (int x = x0; x <= x1; ++x) row.insert({x, y});
  return row;
}

Pixels Join(std::initializer_list<Pixels> parts) {
  Pixels all;
  for (const Pixels& part : parts) all.insert(part.begin(), part.end());
  return all;
}

// Column 9 stays undrawn for ends 5 and 9, but equal ends still give one pixel, not an empty span.
TEST_F(Draw2dTest, SpanStopsShortOfTheLargerEndInEitherOrder) {
  struct Case {
    int xa, xb;
    Pixels expected;
  };
  const Case cases[] = {
      {9, 5, Row(5, 8, 3)},
      {5, 9, Row(5, 8, 3)},
      {5, 5, Row(5, 5, 3)},
      {0, 1, Row(0, 0, 3)},
  };
  for (const Case& c : cases) {
    target.assign(target.size(), kBackground);
    DrawSpan(c.xa, c.xb, 3);
    EXPECT_EQ(Written(), c.expected) << c.xa << " .. " << c.xb;
  }
}

TEST_F(Draw2dTest, LinesStepRowsInSixteenSixteenFixedPointFromEitherEnd) {
  struct Case {
    int xa, ya, xb, yb;
    Pixels expected;
  };
  // The first line spreads 10 columns over 3 rows, 10/3 each: 3.33 and 6.67 round to 3 and 7, so
  // the runs are 0-2, 3-6 and 7-9, and column 10 stays undrawn. In the steep line a row whose ends
  // round to the same column still gets one pixel.
  const Case cases[] = {
      {0, 0, 10, 2, Join({Row(0, 2, 0), Row(3, 6, 1), Row(7, 9, 2)})},
      {5, 0, 5, 3, Join({Row(5, 5, 0), Row(5, 5, 1), Row(5, 5, 2), Row(5, 5, 3)})},
      {0, 0, 3, 9,
       Join({Row(0, 0, 0), Row(0, 0, 1), Row(1, 1, 2), Row(1, 1, 3), Row(1, 1, 4), Row(1, 1, 5),
             Row(2, 2, 6), Row(2, 2, 7), Row(2, 2, 8), Row(3, 3, 9)})},
      // Leftwards the last row reaches the far end: xs down to xl.
      {10, 0, 0, 2, Join({Row(7, 9, 0), Row(3, 6, 1), Row(0, 2, 2)})},
      {20, 4, 3, 4, Row(3, 19, 4)},
  };
  for (const Case& c : cases) {
    for (bool swapped : {false, true}) {
      target.assign(target.size(), kBackground);
      if (swapped) {
        DrawLine(c.xb, c.yb, c.xa, c.ya);
      } else {
        DrawLine(c.xa, c.ya, c.xb, c.yb);
      }
      EXPECT_EQ(Written(), c.expected)
          << "(" << c.xa << ", " << c.ya << ") - (" << c.xb << ", " << c.yb << ")"
          << (swapped ? " swapped" : "");
    }
  }
}

TEST_F(Draw2dTest, RectIsTheWholeOutlineWithAllFourCorners) {
  std::vector<uint32_t> wide(400 * 30, kBackground);
  // The opposite corners come top-left first, bottom-right first and bottom-left first; all must
  // give the same outline.
  const int corners[][4] = {{2, 2, 85, 20}, {85, 20, 2, 2}, {2, 20, 85, 2}};
  for (const auto& c : corners) {
    wide.assign(wide.size(), kBackground);
    SetDrawState(wide.data(), 400, kColour);
    DrawRect(c[0], c[1], c[2], c[3]);
    int count = 0;
    for (int y = 0; y < 30; ++y) {
      for (int x = 0; x < 400; ++x) {
        const bool outline = ((y == 2 || y == 20) && x >= 2 && x <= 85) ||
                             ((x == 2 || x == 85) && y >= 2 && y <= 20);
        const uint32_t expected = outline ? kColour : kBackground;
        ASSERT_EQ(wide[y * 400 + x], expected) << x << ", " << y;
        count += outline;
      }
    }
    // Two rows of 84 pixels (columns 2 to 85) and two sides of 17 (rows 3 to 19) make 168 + 34 =
    // 202, corners counted once.
    EXPECT_EQ(count, 202);
  }
}

TEST_F(Draw2dTest, TextWritesOnlyInkPixelsInWhite) {
  DrawText(target.data(), kWidth, 4, 6, "rotary    ");
  // Text has its own colour, so Written() must expect kTextWhite instead of the state's kColour.
  const Pixels written = Written(kTextWhite);
  // Six letters from x = 4; the four spaces (x = 52 .. 83) keep the background.
  bool letterInk[6] = {};
  for (const auto& [x, y] : written) {
    ASSERT_GE(x, 4);
    ASSERT_LT(x, 52) << "ink under a space at " << x << ", " << y;
    ASSERT_GE(y, 6);
    ASSERT_LT(y, 22);
    // Cells are 8 wide and 16 high: x 4 to 51 maps to letters 0 to 5, and rows 6 to 21 hold the
    // text.
    letterInk[(x - 4) / 8] = true;
  }
  for (bool ink : letterInk) EXPECT_TRUE(ink);
}

TEST_F(Draw2dTest, GlyphsAreUprightAndNotMirrored) {
  // "L": its stem is on the left; "_": its ink is at the bottom of the cell.
  DrawText(target.data(), kWidth, 0, 0, "L_");
  int left = 0, right = 0, top = 0, bottom = 0;
  for (const auto& [x, y] : Written(kTextWhite)) {
    if (x < 8) (x < 4 ? left : right) += 1;
    if (x >= 8) (y < 8 ? top : bottom) += 1;
  }
  // The foot of the "L" puts ink in both halves, so only the comparison, not an empty right half,
  // tells a mirrored glyph.
  EXPECT_GT(left, right);
  EXPECT_GT(bottom, 0);
  EXPECT_EQ(top, 0);
}

TEST_F(Draw2dTest, TextLeavesTheDrawingStateAlone) {
  // The text goes to a buffer other than the state's, so ink in target would mean DrawText used
  // the state.
  std::vector<uint32_t> other(kWidth * kHeight, kBackground);
  DrawText(other.data(), kWidth, 0, 0, "A");
  EXPECT_TRUE(Written().empty());
  EXPECT_EQ(DrawColour, kColour);
}

}  // namespace
