// The viewport overlays: the control net's segments and their limits, the control-point
// markers, the texture area, and the PickBuffer they leave.
#include "render/overlays.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <string>
#include <vector>

#include "mesh/mesh.h"
#include "mesh/options.h"
#include "objects/profile.h"
#include "objects/sweeps.h"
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
  EXPECT_TRUE(std::all_of(FrameBuffer, FrameBuffer + kWidth * kHeight,
                          [](uint32_t p) { return p == 0; }));
}

// The outline of the rectangle (x1, y1) to (x2, y2), corners included.
std::string RectPicture(int x1, int y1, int x2, int y2) {
  std::string picture;
  for (int y = 0; y < kHeight; ++y) {
    for (int x = 0; x < kWidth; ++x) {
      const bool side = (x == x1 || x == x2) && y >= y1 && y <= y2;
      const bool top = (y == y1 || y == y2) && x >= x1 && x <= x2;
      picture += side || top ? '#' : '.';
    }
    picture += '\n';
  }
  return picture;
}

TEST_F(OverlayTest, SegmentBoxFramesTheCurrentSegmentWithinTheLimits) {
  struct Case {
    const char* what;
    uint8_t object, segment;
    uint32_t segmentVertices;  // SegmentVertexCount
    uint16_t vertexCount;
    uint32_t first, count;     // the vertices placed in the box below
    float x1, y1, x2, y2;      // their extent
    int bx1, by1, bx2, by2;    // the box drawn; bx1 < 0: none
  };
  constexpr uint8_t kRs = kObjectRotationSurface, kPipe = kObjectPipe;
  constexpr uint8_t kRsp = kObjectPipeAndSurface;
  const Case cases[] = {
      {"r.s. segment 0", kRs, 0, 0, 288, 0, 144, 10.4f, 5, 20, 15.5f, 10, 5, 20, 16},
      {"r.s. segment 1", kRs, 1, 0, 288, 144, 144, 30, 20, 40, 30, 30, 20, 40, 30},
      {"pipe segment 1", kPipe, 1, 132, 264, 132, 132, 12, 8, 50, 40, 12, 8, 50, 40},
      {"r.sp segment 0", kRsp, 0, 132, 276, 0, 132, 3, 3, 9, 9, 3, 3, 9, 9},
      {"r.sp segment 1", kRsp, 1, 132, 276, 132, 144, 22, 12, 33, 44, 22, 12, 33, 44},
      {"beyond every side", kRs, 0, 0, 288, 0, 144, -5, -7, 70, 50, 1, 1, 61, 45},
      {"wholly off to the right", kRs, 0, 0, 288, 0, 144, 100, 10, 120, 20, 61, 10, 61, 20},
      {"a Mesh without the segment", kRs, 1, 0, 100, 0, 100, 30, 20, 40, 30, -1, 0, 0, 0},
      {"a Mesh with part of it", kRs, 0, 0, 100, 0, 100, 30, 20, 40, 30, 30, 20, 40, 30},
      {"not a swept object", kObjectHeart, 0, 0, 288, 0, 144, 30, 20, 40, 30, -1, 0, 0, 0},
  };
  const uint8_t savedSegment = CurrentSegment;
  const uint32_t savedCount = SegmentVertexCount;
  for (const Case& c : cases) {
    VertexCount = c.vertexCount;
    FaceCount = 1;
    AllocateMesh();
    // Every vertex in the middle; the placed ones spread over their extent, the others
    // far off, so that a wrong range shows.
    for (uint32_t i = 0; i < VertexCount; ++i) ScreenVertices[i] = {-500, 900, 0};
    for (uint32_t i = c.first; i < c.first + c.count; ++i) {
      const float t = static_cast<float>(i - c.first) / static_cast<float>(c.count - 1);
      ScreenVertices[i] = {c.x1 + (c.x2 - c.x1) * t, c.y2 + (c.y1 - c.y2) * t, 0};
    }
    PanelButtons[kButtonCurrentObject].Value = c.object;
    CurrentSegment = c.segment;
    SegmentVertexCount = c.segmentVertices;
    std::fill_n(FrameBuffer, kWidth * kHeight, 0u);
    DrawViewportOverlays();
    const std::string expected =
        c.bx1 < 0 ? Picture(0xFFFFFFFF) : RectPicture(c.bx1, c.by1, c.bx2, c.by2);
    EXPECT_EQ(Picture(kGreen), expected) << c.what;
    FreeMesh();
  }
  VertexCount = FaceCount = 0;
  CurrentSegment = savedSegment;
  SegmentVertexCount = savedCount;
}

}  // namespace
