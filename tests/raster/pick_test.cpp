// Handles and the PickBuffer: placement limits, the square and its entries in each
// layout, overlaps and the empty entries.
#include "raster/pick.h"

#include <gtest/gtest.h>

#include <limits>
#include <vector>

#include "raster/screen.h"

namespace {

constexpr int kWidth = 64, kHeight = 48;  // the test Viewport

class PickTest : public ::testing::Test {
 protected:
  void SetUp() override {
    SetScreenLayout(kWidth + 400, kHeight + 100);
    ASSERT_TRUE(AllocateScreenBuffers());
    ClearPickBuffer();
  }
  void TearDown() override { FreeScreenBuffers(); }
  static int YellowPixels() {
    int count = 0;
    for (int i = 0; i < kWidth * kHeight; ++i) count += FrameBuffer[i] == kHandleColour;
    return count;
  }
  // The 6 x 6 square from (x - 3, y - 3) is yellow and nothing else is.
  static void ExpectSquareAt(int x, int y) {
    for (int row = 0; row < kHeight; ++row) {
      for (int column = 0; column < kWidth; ++column) {
        const bool inside = column >= x - 3 && column < x + 3 && row >= y - 3 && row < y + 3;
        ASSERT_EQ(FrameBuffer[row * kWidth + column] == kHandleColour, inside)
            << "pixel " << column << ", " << row << " of the handle at " << x << ", " << y;
      }
    }
  }
};

TEST_F(PickTest, ClearEmptiesEveryLayout) {
  const size_t bytes = size_t{kWidth} * kHeight * 6;
  for (size_t i = 0; i < bytes; ++i) PickBuffer[i] = static_cast<uint8_t>(i);
  ClearPickBuffer();
  for (size_t i = 0; i < bytes; ++i) ASSERT_EQ(PickBuffer[i], 0xFF) << i;
  PickFace face{};
  for (int y = 0; y < kHeight; ++y) {
    for (int x = 0; x < kWidth; ++x) {
      ASSERT_EQ(PickVertexAt(x, y), kPickNoVertex);
      ASSERT_EQ(PickValueAt(x, y), kPickNoValue);
      ASSERT_FALSE(PickFaceAt(x, y, &face));
    }
  }
}

TEST_F(PickTest, PointHandlesKeepFourPixelsFromTheBorderValueHandlesMore) {
  const float nan = std::numeric_limits<float>::quiet_NaN();
  struct Case {
    float x, y;
    bool point, value;  // drawn by DrawPointHandles, by DrawPickHandle
    int cx, cy;         // the rounded centre when drawn
  };
  const Case cases[] = {
      {4.4f, 20, true, false, 4, 20},   // x rounds to 4: 4 <= x, but not 4 < x
      {4.5f, 20, true, false, 4, 20},   // ties to even
      {5.5f, 20, true, true, 6, 20},
      {3.49f, 20, false, false, 0, 0},
      {59.4f, 20, true, true, 59, 20},  // 59 < 64 - 4
      {59.5f, 20, false, false, 0, 0},  // 60 is not
      {30, 4, true, false, 30, 4},
      {30, 43, true, true, 30, 43},
      {30, 44, false, false, 0, 0},
      {nan, 20, false, false, 0, 0},
      {3e9f, 20, false, false, 0, 0},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(::testing::Message() << c.x << ", " << c.y);
    std::fill_n(FrameBuffer, kWidth * kHeight, 0u);
    ClearPickBuffer();
    const float point[3] = {c.x, c.y, 0};
    DrawPointHandles(point, 1);
    if (c.point) {
      ExpectSquareAt(c.cx, c.cy);
      EXPECT_EQ(PickVertexAt(c.cx - 3, c.cy - 3), 0);
      EXPECT_EQ(PickVertexAt(c.cx + 2, c.cy + 2), 0);
      EXPECT_EQ(PickVertexAt(c.cx + 3, c.cy), kPickNoVertex);
    } else {
      EXPECT_EQ(YellowPixels(), 0);
    }
    std::fill_n(FrameBuffer, kWidth * kHeight, 0u);
    ClearPickBuffer();
    DrawPickHandle(c.x, c.y, 0x12345678);
    DrawFaceHandle(c.x, c.y, {7, 8, 9});
    if (c.value) {
      ExpectSquareAt(c.cx, c.cy);
      PickFace face{};
      ASSERT_TRUE(PickFaceAt(c.cx - 3, c.cy + 2, &face));
      EXPECT_EQ(face.a, 7);
      EXPECT_EQ(face.c, 9);
    } else {
      EXPECT_EQ(YellowPixels(), 0);
    }
  }
}

TEST_F(PickTest, LaterHandlesCoverEarlierOnes) {
  // Vertex 0 covers columns 12 to 17 and rows 7 to 12, vertex 1 columns 15 to 20 and
  // rows 9 to 14; they share 3 x 4 pixels. Vertex 2 lies over both.
  const float points[] = {15, 10, 0, 18, 12, 0, 17, 11, 0};
  DrawPointHandles(points, 2);
  EXPECT_EQ(PickVertexAt(13, 8), 0);
  EXPECT_EQ(PickVertexAt(16, 10), 1);
  EXPECT_EQ(PickVertexAt(20, 14), 1);
  EXPECT_EQ(YellowPixels(), 36 + 36 - 12);
  DrawPointHandles(points, 3);
  EXPECT_EQ(PickVertexAt(16, 10), 2);  // the larger index wins
  EXPECT_EQ(PickVertexAt(20, 14), 1);
  EXPECT_EQ(PickVertexAt(12, 7), 0);

  // The value layout holds the whole 32-bit value.
  ClearPickBuffer();
  DrawPickHandle(30, 30, 0xFFFD);
  DrawPickHandle(32, 30, 7 + 9 * 65536);
  EXPECT_EQ(PickValueAt(28, 30), 0xFFFDu);
  EXPECT_EQ(PickValueAt(30, 30), 7u + 9u * 65536u);
  EXPECT_EQ(PickValueAt(35, 30), kPickNoValue);
}

TEST_F(PickTest, PixelsOutsideTheViewportReadAsEmpty) {
  // Fill every byte with 0 so that only the bounds decide.
  std::fill_n(PickBuffer, size_t{kWidth} * kHeight * 6, uint8_t{0});
  PickFace face{};
  const int outside[][2] = {{-1, 0}, {0, -1}, {kWidth, 0}, {0, kHeight}, {-1000, 20}};
  for (const auto& p : outside) {
    EXPECT_EQ(PickVertexAt(p[0], p[1]), kPickNoVertex);
    EXPECT_EQ(PickValueAt(p[0], p[1]), kPickNoValue);
    EXPECT_FALSE(PickFaceAt(p[0], p[1], &face));
  }
  EXPECT_EQ(PickVertexAt(kWidth - 1, kHeight - 1), 0);
  EXPECT_TRUE(PickFaceAt(kWidth - 1, kHeight - 1, &face));
}

}  // namespace
