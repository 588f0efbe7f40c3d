// The frame loop's pass: the automatic rotation and the mouse rotation between frames.
#include "app/program.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <vector>

#include "mesh/mesh.h"
#include "mesh/options.h"
#include "objects/long_pipe.h"
#include "platform/platform.h"
#include "raster/pick.h"
#include "raster/rounding.h"
#include "raster/screen.h"
#include "render/frame.h"
#include "ui/window_proc.h"

namespace {

const std::vector<PanelButton> kStartTable(std::begin(PanelButtons), std::end(PanelButtons));

// A 1366 x 768 screen and a Mesh of two points, drawn as nodes.
class FramePassTest : public ::testing::Test {
 protected:
  void SetUp() override {
    SetScreenLayout(1366, 768);
    ASSERT_TRUE(AllocateScreenBuffers());
    ASSERT_TRUE(PlatformOpenWindow(ScreenWidth, ScreenHeight + kTitleStripHeight, "test"));
    VertexCount = 2;
    FaceCount = 0;
    AllocateMesh();
    Zoom = 334.0f;
    RotationAngles = {0, 0, 0};
    RotateDragOffset = {0, 0};
  }
  void TearDown() override {
    std::copy(kStartTable.begin(), kStartTable.end(), PanelButtons);
    RotationAngles = {0, 0, 0};
    RotateDragOffset = {0, 0};
    FreeMesh();
    VertexCount = 0;
    PlatformCloseWindow();
    FreeScreenBuffers();
  }
  static void SetOption(ButtonIndex button, uint8_t value) { PanelButtons[button].Value = value; }
};

TEST_F(FramePassTest, RunningRotationAdvancesTheRotaryAxisAndWraps) {
  SetOption(kButtonRotary, 2);  // "z"; "run / stop" starts at "run "
  RotationAngles = {7, 9, 254};
  for (uint32_t expected : {255u, 0u, 1u, 2u}) {
    RunFramePass();
    EXPECT_EQ(RotationAngles.AngleZ, expected);
  }
  EXPECT_EQ(RotationAngles.AngleY, 7u);
  EXPECT_EQ(RotationAngles.AngleX, 9u);

  SetOption(kButtonEditMesh, 1);  // "vert": no automatic rotation while editing
  RunFramePass();
  EXPECT_EQ(RotationAngles.AngleZ, 2u);
  SetOption(kButtonEditMesh, 0);
  SetOption(kButtonRunStop, 0);  // "stop"
  RunFramePass();
  EXPECT_EQ(RotationAngles.AngleZ, 2u);
}

TEST_F(FramePassTest, MouseRotationTakesTheLowBitsOfTheDragOffset) {
  RotationAngles = {7, 9, 11};
  RotateDragOffset = {0x0141, 0xFFFF};  // horizontal 65 + 256, vertical -1
  SetOption(kButtonRotary, 3);  // "cust": "run / stop" plays no part
  RunFramePass();
  EXPECT_EQ(RotationAngles.AngleX, 0x41u);
  EXPECT_EQ(RotationAngles.AngleY, 0xFFu);
  EXPECT_EQ(RotationAngles.AngleZ, 11u);

  // Long-pipe editing takes the angles from the drag whatever "rotary" shows.
  SetOption(kButtonRotary, 0);
  SetOption(kButtonLongPipe, 1);
  RotateDragOffset = {3, 4};
  RunFramePass();
  EXPECT_EQ(RotationAngles.AngleX, 3u);
  EXPECT_EQ(RotationAngles.AngleY, 4u);
  EXPECT_EQ(RotationAngles.AngleZ, 11u);
}

// While the long pipe is edited, mesh editing rests: the PickBuffer keeps the control
// points' handles and gets none on the curve's samples.
TEST_F(FramePassTest, LongPipeEditingKeepsTheControlPointHandlesWhileEditingTheMesh) {
  SetPipeSegmentCount();
  SetOption(kButtonLongPipe, kLongPipeEdit);
  SetOption(kButtonEditMesh, 1);  // "vert"
  RunFramePass();
  ASSERT_EQ(VertexCount, 96);
  for (uint32_t i = 1; i < 6; ++i) {
    const Vec3& point = PipeScreenPoints[i];
    EXPECT_EQ(PickVertexAt(RoundToInt(point.x), RoundToInt(point.y)), i);
  }
  // Sample 5 lies half-way along the first segment, away from every control point.
  EXPECT_EQ(PickVertexAt(RoundToInt(ScreenVertices[5].x), RoundToInt(ScreenVertices[5].y)),
            kPickNoVertex);
  SetPipeSegmentCount();
}

}  // namespace
