// The profile editor: sampling, the drawing order that presses rely on, and the drags.
#include "ui/profile_editor.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <iterator>

#include "objects/profile.h"
#include "ui/editor_bitmap.h"

namespace {

constexpr uint32_t kRed = 0x00FF0000, kCyan = 0x0000FFFF, kGreen = 0x0000FF00, kWhite = 0x00FFFFFF;

class ProfileEditorTest : public ::testing::Test {
 protected:
  void SetUp() override {
    std::copy(std::begin(kPoints), std::end(kPoints), ProfileControlPoints);
    AxisHandles[0] = {15, 15};
    AxisHandles[1] = {30, 30};
    std::fill(&SegmentAngles[0][0], &SegmentAngles[0][0] + 6, 0);
    CurrentSegment = 0;
    EndProfileDrags();
  }
  void TearDown() override { SetUp(); }

  // Segment 0 a straight run along row 100, spaced so that x = 300 t; segment 1 bent.
  static constexpr EditorPoint kPoints[8] = {{0, 100},   {100, 100}, {200, 100}, {300, 100},
                                             {50, 300},  {150, 200}, {250, 380}, {350, 250}};
};

float Cubic(float t, float p0, float p1, float p2, float p3) {
  const float s = 1.0f - t;
  return s * s * s * p0 + 3.0f * t * (s * s) * p1 + 3.0f * (t * t) * s * p2 + t * t * t * p3;
}

TEST_F(ProfileEditorTest, SamplesStepTheParameterByFourTwelfthsPerLane) {
  DrawProfileEditor();
  for (int k = 1; k <= 12; ++k) {
    EXPECT_NEAR(ProfilePoints[k - 1].x, 25.0f * k, 2e-4f) << k;
    EXPECT_NEAR(ProfilePoints[k - 1].y, 100.0f, 2e-4f) << k;
    EXPECT_EQ(ProfilePoints[k - 1].z, 0.0f) << k;
  }
  // The lane of sample 5 starts at 1/12 and adds 4/12 once: one rounding away from 5/12.
  const float lane = 1.0f / 12.0f + 4.0f / 12.0f;
  ASSERT_NE(lane, 5.0f / 12.0f);
  EXPECT_EQ(ProfilePoints[4].x, Cubic(lane, 0, 100, 200, 300));
  EXPECT_EQ(ProfilePoints[4].y, Cubic(lane, 100, 100, 100, 100));
  // The last sample of each segment is its P3; the first is at t = 1/12, not P0.
  EXPECT_EQ(ProfilePoints[11].x, 300.0f);
  EXPECT_EQ(ProfilePoints[23].x, 350.0f);
  EXPECT_EQ(ProfilePoints[23].y, 250.0f);
  EXPECT_EQ(ProfilePoints[12].x, Cubic(1.0f / 12.0f, 50, 150, 250, 350));
  EXPECT_EQ(ProfilePoints[12].y, Cubic(1.0f / 12.0f, 300, 200, 380, 250));
  // The point after the last reads as the origin.
  EXPECT_EQ(ProfilePoints[24].x, 0.0f);
  EXPECT_EQ(ProfilePoints[24].y, 0.0f);
}

TEST_F(ProfileEditorTest, SamplesLieOverMarkersAndMarkersOverLines) {
  DrawProfileEditor();
  // Sample 4 of segment 0 at (100, 100) falls in the marker square of point 1, which lies
  // over the tangent line 0-1 along row 100.
  EXPECT_EQ(EditorBitmap[100 * kEditorSize + 100], kWhite);
  EXPECT_EQ(EditorBitmap[100 * kEditorSize + 97], 0x01000000 | kRed);
  EXPECT_EQ(EditorBitmap[100 * kEditorSize + 60], kGreen);  // the line between the points
  EXPECT_EQ(EditorBitmap[22 * kEditorSize + 22], kGreen);   // the axis A-B
  EXPECT_EQ(EditorBitmap[15 * kEditorSize + 12], 0xFD000000 | kCyan);
  EXPECT_EQ(EditorBitmap[30 * kEditorSize + 27], 0xFE000000 | kCyan);
  EXPECT_EQ(EditorBitmap[0], kEditorBackground);
}

TEST_F(ProfileEditorTest, PressGrabsWhatIsDrawnUnderThePoint) {
  DrawProfileEditor();
  struct Case {
    int x, y;
    bool drag;
    uint8_t id;
  };
  const Case cases[] = {
      {298, 100, true, 3},   // the marker square of point 3, left of it
      {50, 100, true, 0},    // a tangent line grabs point 0
      {25, 100, true, 0},    // a white sample grabs point 0
      {12, 15, true, kAxisHandleAId},
      {27, 31, true, kAxisHandleBId},
      {200, 101, false, 0},  // the background below point 2's row ...
      {300, 200, false, 0},
  };
  for (const Case& c : cases) {
    EndProfileDrags();
    ProfilePointId = 0;
    ProfileEditorPress(c.x, c.y, true);
    EXPECT_EQ(ProfilePointDrag, c.drag) << c.x << ", " << c.y;
    EXPECT_EQ(ProfilePointId, c.id) << c.x << ", " << c.y;
    EXPECT_FALSE(SegmentTurnDrag);
  }
  // A point's own pixel is not its marker: on point 6 at (250, 380) lies the start of
  // its tangent line, which grabs point 0.
  EndProfileDrags();
  ProfilePointId = 5;
  ProfileEditorPress(250, 380, true);
  EXPECT_TRUE(ProfilePointDrag);
  EXPECT_EQ(ProfilePointId, 0);
  // Anywhere outside the editor a press starts a segment turn.
  EndProfileDrags();
  ProfileEditorPress(-500, 20, false);
  EXPECT_TRUE(SegmentTurnDrag);
  EXPECT_FALSE(ProfilePointDrag);
}

TEST_F(ProfileEditorTest, PointMoveSetsThePointOrTheAxisHandleAndResamples) {
  ProfilePointId = 3;
  ProfilePointMove(390, 10);
  EXPECT_EQ(ProfileControlPoints[3].x, 390);
  EXPECT_EQ(ProfileControlPoints[3].y, 10);
  EXPECT_EQ(ProfilePoints[11].x, 390.0f);
  EXPECT_EQ(ProfilePoints[11].y, 10.0f);
  ProfilePointId = kAxisHandleBId;
  ProfilePointMove(40, 60);
  EXPECT_EQ(AxisHandles[1].x, 40);
  EXPECT_EQ(AxisHandles[1].y, 60);
  EXPECT_EQ(AxisHandles[0].x, 15);
  // Below the editor (y beyond 399) lines and samples are cut off at the edge; the
  // marker stays inside.
  ProfilePointId = 7;
  ProfilePointMove(399, 2000);
  EXPECT_EQ(ProfileControlPoints[7].y, 2000);
  EXPECT_EQ(EditorIdAt(393, 395), 7);
  EXPECT_EQ(ProfilePoints[23].y, 2000.0f);
}

TEST_F(ProfileEditorTest, SegmentTurnTakesTheAnglesFromTheWindowPoint) {
  struct Case {
    int16_t x, y;
    int32_t aboutZ, aboutY;
  };
  const Case cases[] = {{300, 164, 44, 64}, {300, 90, 44, 246}, {-1, 100, 255, 0}, {256, 355, 0, 255}};
  for (const Case& c : cases) {
    SegmentAngles[0][2] = 9;
    SegmentTurnMove(c.x, c.y);
    EXPECT_EQ(SegmentAngles[0][0], c.aboutZ) << c.x << ", " << c.y;
    EXPECT_EQ(SegmentAngles[0][1], c.aboutY) << c.x << ", " << c.y;
    EXPECT_EQ(SegmentAngles[0][2], 9);  // the third angle is not touched
  }
  NextSegment();
  EXPECT_EQ(CurrentSegment, 1);
  SegmentTurnMove(300, 164);
  EXPECT_EQ(SegmentAngles[1][0], 44);
  EXPECT_EQ(SegmentAngles[1][1], 64);
  NextSegment();
  EXPECT_EQ(CurrentSegment, 0);
}

}  // namespace
