// The viewport overlays: the control net's segments and their limits, the control-point
// markers, the texture area, and the PickBuffer they leave.
#include "render/overlays.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <string>
#include <vector>

#include "mesh/options.h"
#include "raster/pick.h"
#include "raster/screen.h"

namespace {

constexpr int kWidth = 64, kHeight = 48;  // the test Viewport
constexpr uint32_t kGreen = 0x0000FF00;

const std::vector<PanelButton> kStartTable(std::begin(PanelButtons), std::end(PanelButtons));

class OverlayTest : public ::testing::Test {
 protected:
  void SetUp() override {
    SetScreenLayout(kWidth + 400, kHeight + 100);
    ASSERT_TRUE(AllocateScreenBuffers());
    ClearPickBuffer();
    ResetNet();
  }
  // A black frame and the net's points on a grid; the net's k-th point is point 15 - k.
  void ResetNet() {
    std::fill_n(FrameBuffer, kWidth * kHeight, 0u);
    for (uint16_t k = 0; k < 16; ++k) {
      indices_[k] = static_cast<uint16_t>(15 - k);
      const int row = k / 4, column = k % 4;
      ControlNetPoints[15 - k] = {10.0f + 10 * column, 8.0f + 8 * row, 0.0f};
    }
  }
  void TearDown() override {
    std::copy(kStartTable.begin(), kStartTable.end(), PanelButtons);
    FreeScreenBuffers();
  }
  // '#' for a pixel of the colour, '.' for any other.
  static std::string Picture(uint32_t colour) {
    std::string picture;
    for (int y = 0; y < kHeight; ++y) {
      for (int x = 0; x < kWidth; ++x) picture += FrameBuffer[y * kWidth + x] == colour ? '#' : '.';
      picture += '\n';
    }
    return picture;
  }
  uint16_t indices_[16];
};

// The net as a grid: columns 10, 20, 30, 40 from row 8 to 32, rows 8, 16, 24, 32 from
// column 10 to 40, without the segments named by skipped (net positions k).
std::string GridPicture(const std::vector<std::pair<int, int>>& skipped) {
  std::string picture(static_cast<size_t>((kWidth + 1) * kHeight), '.');
  for (int y = 0; y < kHeight; ++y) picture[static_cast<size_t>(y * (kWidth + 1) + kWidth)] = '\n';
  const auto set = [&](int x, int y) { picture[static_cast<size_t>(y * (kWidth + 1) + x)] = '#'; };
  const auto isSkipped = [&](int a, int b) {
    return std::find(skipped.begin(), skipped.end(), std::make_pair(a, b)) != skipped.end();
  };
  for (int k = 0; k < 16; ++k) {
    const int x = 10 + 10 * (k % 4), y = 8 + 8 * (k / 4);
    // Row segments run to one short of the next point, column segments to it.
    if (k % 4 < 3 && !isSkipped(k, k + 1)) {
      for (int i = 0; i < 10; ++i) set(x + i, y);
    }
    if (k < 12 && !isSkipped(k, k + 4)) {
      for (int i = 0; i <= 8; ++i) set(x, y + i);
    }
  }
  return picture;
}

TEST_F(OverlayTest, ControlNetDrawsTheRowsAndColumnsOfThePatch) {
  DrawControlNet(indices_);
  EXPECT_EQ(Picture(kGreen), GridPicture({}));
}

TEST_F(OverlayTest, ControlNetSegmentsNeedBothEndsOnePixelInside) {
  struct Case {
    int k;      // the net position moved
    float x, y;
  };
  const Case cases[] = {{5, 0, 16}, {5, 0.4f, 16}, {6, 30, 0.5f}, {6, 64, 16}, {6, 30, 48}};
  for (const Case& c : cases) {
    ResetNet();
    ControlNetPoints[15 - c.k] = {c.x, c.y, 0};
    DrawControlNet(indices_);
    // Its four segments are gone, the rest is drawn.
    const std::string expected =
        GridPicture({{c.k - 1, c.k}, {c.k, c.k + 1}, {c.k - 4, c.k}, {c.k, c.k + 4}});
    EXPECT_EQ(Picture(kGreen), expected) << c.x << ", " << c.y;
  }
  // Ends on the last column and row count as inside.
  ResetNet();
  ControlNetPoints[15 - 3] = {63, 8, 0};
  ControlNetPoints[15 - 15] = {40, 47, 0};
  DrawControlNet(indices_);
  EXPECT_EQ(FrameBuffer[8 * kWidth + 50], kGreen);
  EXPECT_EQ(FrameBuffer[40 * kWidth + 40], kGreen);
}

TEST_F(OverlayTest, MarkersCarryTheControlPointIndex) {
  ControlNetPoints[15 - 5] = {0, 16, 0};  // on the border: no marker
  DrawControlPointMarkers(indices_, 1);
  for (int k = 0; k < 16; ++k) {
    const int x = 10 + 10 * (k % 4), y = 8 + 8 * (k / 4);
    if (k == 5) {
      EXPECT_EQ(PickValueAt(20, 16), kPickNoValue);
      EXPECT_NE(FrameBuffer[16 * kWidth + 20], kHandleColour);
    } else {
      EXPECT_EQ(PickValueAt(x - 3, y + 2), 15u - k) << k;
      EXPECT_EQ(FrameBuffer[y * kWidth + x], kHandleColour) << k;
    }
  }
  // A second patch sharing points marks them again, on top.
  const uint16_t second[16] = {0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 1};
  uint16_t both[32];
  std::copy(indices_, indices_ + 16, both);
  std::copy(second, second + 16, both + 16);
  ControlNetPoints[1] = ControlNetPoints[0];
  ClearPickBuffer();
  DrawControlPointMarkers(both, 2);
  EXPECT_EQ(PickValueAt(40, 32), 1u);
}

TEST_F(OverlayTest, OverlaysFollowTheirOptionsAndEmptyThePickBufferFirst) {
  TextureArea[0] = {10.4f, 12.5f};  // rounds to (10, 12)
  TextureArea[1] = {50, 40};
  PanelButtons[kButtonSetTextureArea].Value = kTextureAreaOn;
  DrawPickHandle(30, 30, 1234);  // left from an earlier frame
  DrawViewportOverlays();
  EXPECT_EQ(PickValueAt(30, 30), kPickNoValue);
  EXPECT_EQ(PickValueAt(10, 12), kAreaCorner1Handle);
  EXPECT_EQ(PickValueAt(50, 40), kAreaCorner2Handle);
  EXPECT_EQ(FrameBuffer[20 * kWidth + 10], kGreen);   // left side
  EXPECT_EQ(FrameBuffer[40 * kWidth + 30], kGreen);   // bottom side
  EXPECT_EQ(FrameBuffer[20 * kWidth + 30], 0u);

  // Off: nothing drawn, the PickBuffer left alone.
  std::fill_n(FrameBuffer, kWidth * kHeight, 0u);
  PanelButtons[kButtonSetTextureArea].Value = 1;
  DrawPickHandle(30, 30, 1234);
  std::fill_n(FrameBuffer, kWidth * kHeight, 0u);
  DrawViewportOverlays();
  EXPECT_EQ(PickValueAt(30, 30), 1234u);
  EXPECT_TRUE(std::all_of(FrameBuffer, FrameBuffer + kWidth * kHeight, [](uint32_t p) { return p == 0; }));
}

}  // namespace
