// The long pipe's editing frame: the control points placed as the frame turns the Mesh,
// the samples, the control polygon and the handles it draws, and the drag preview.
#include "render/long_pipe_view.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <vector>

#include "mesh/mesh.h"
#include "mesh/options.h"
#include "objects/long_pipe.h"
#include "raster/pick.h"
#include "raster/screen.h"
#include "render/frame.h"

namespace {

constexpr int kWidth = 64, kHeight = 48;  // the test Viewport; its centre is (32, 24)
constexpr uint32_t kGreen = 0x0000FF00, kYellow = 0x00FFFF00, kWhite = 0x00FFFFFF;
constexpr uint32_t kMarker = 0x00123456;

const std::vector<PanelButton> kStartTable(std::begin(PanelButtons), std::end(PanelButtons));

struct Pixel {
  int x, y;
};

class LongPipeViewTest : public ::testing::Test {
 protected:
  void SetUp() override {
    SetScreenLayout(kWidth + 400, kHeight + 100);
    ASSERT_TRUE(AllocateScreenBuffers());
    PanelButtons[kButtonPipeSegments].Value = 0;  // n = 2: 7 control points
    PanelButtons[kButtonLongPipe].Value = kLongPipeEdit;
    SetPipeSegmentCount();
    PipeSteps = 4;
    RotationAngles = {0, 0, 0};
    Zoom = 1.0f;  // a control point lies at its model x and y from the centre
  }
  void TearDown() override {
    std::copy(kStartTable.begin(), kStartTable.end(), PanelButtons);
    SetPipeSegmentCount();
    PipeSteps = 12;
    DraggedVertex = 0;
    DragStartPoint = DragCurrentPoint = {0, 0};
    FreeMesh();
    VertexCount = FaceCount = 0;
    FreeScreenBuffers();
  }
  // Places the control points at these Viewport positions.
  static void PlaceAt(const std::vector<Vec3>& screen) {
    for (size_t i = 0; i < screen.size(); ++i) {
      PipeControlPoints[i] = {screen[i].x - 32.0f, screen[i].y - 24.0f, screen[i].z};
    }
  }
  static uint32_t At(int x, int y) { return FrameBuffer[y * kWidth + x]; }
  static bool InSquareAround(const Pixel& p, int x, int y) {
    return x >= p.x - 3 && x < p.x + 3 && y >= p.y - 3 && y < p.y + 3;
  }
  static bool GreenInRows(int x0, int x1, int y0, int y1) {
    for (int y = y0; y <= y1; ++y) {
      for (int x = x0; x <= x1; ++x) {
        if (At(x, y) == kGreen) return true;
      }
    }
    return false;
  }
};

// Point 3 rounds to x = 3, less than 4 pixels inside the border: it has no handle, though
// the polygon reaches it. Point 5 lies below the Viewport: no handle and neither of its
// sides. Point 6 rounds to 59, the last column with a handle.
const std::vector<Vec3> kPoints = {{8, 8, 0},    {20, 8, 0},  {30, 14, 0},  {3.4f, 30, 0},
                                   {44, 40, 0},  {56, 60, 0}, {59.4f, 20, 0}};
const Pixel kHandles[] = {{8, 8}, {20, 8}, {30, 14}, {44, 40}, {59, 20}};
const uint16_t kHandleIndices[] = {0, 1, 2, 4, 6};

TEST_F(LongPipeViewTest, DrawsSamplesPolygonAndHandlesOverAClearedFrame) {
  PlaceAt(kPoints);
  std::fill_n(FrameBuffer, kWidth * kHeight, kMarker);
  LongPipeEditFrame();
  EXPECT_EQ(VertexCount, 8);  // 2 Bezier segments of 4 samples
  EXPECT_EQ(FaceCount, kPipeEditFaceCount);

  // Handles: yellow squares exactly at the points within the limits, their indices in
  // the PickBuffer and nothing elsewhere.
  for (int y = 0; y < kHeight; ++y) {
    for (int x = 0; x < kWidth; ++x) {
      uint16_t expected = kPickNoVertex;
      for (size_t h = 0; h < std::size(kHandles); ++h) {
        if (InSquareAround(kHandles[h], x, y)) expected = kHandleIndices[h];
      }
      ASSERT_EQ(PickVertexAt(x, y), expected) << x << ", " << y;
      ASSERT_EQ(At(x, y) == kYellow, expected != kPickNoVertex) << x << ", " << y;
      const uint32_t pixel = At(x, y);
      ASSERT_TRUE(pixel == 0 || pixel == kGreen || pixel == kYellow || pixel == kWhite)
          << x << ", " << y;
    }
  }
  EXPECT_EQ(PickVertexAt(3, 30), kPickNoVertex);

  // Polygon: sides 0-1 and 3-4 drawn; 4-5 and 5-6 not, as point 5 lies outside.
  EXPECT_EQ(At(14, 8), kGreen);
  EXPECT_TRUE(GreenInRows(18, 28, 35, 35));
  EXPECT_FALSE(GreenInRows(45, 53, 44, 47));
  EXPECT_FALSE(GreenInRows(54, 63, 24, 47));

  // Samples: every white pixel is a sample's rounded position; the samples off the
  // polygon and the handles are all white.
  std::vector<Pixel> samples;
  for (uint32_t i = 0; i < VertexCount; ++i) {
    samples.push_back({static_cast<int>(std::nearbyint(ScreenVertices[i].x)),
                       static_cast<int>(std::nearbyint(ScreenVertices[i].y))});
  }
  EXPECT_EQ(At(samples[1].x, samples[1].y), kWhite);
  EXPECT_EQ(At(samples[5].x, samples[5].y), kWhite);
  for (int y = 0; y < kHeight; ++y) {
    for (int x = 0; x < kWidth; ++x) {
      if (At(x, y) != kWhite) continue;
      EXPECT_TRUE(std::any_of(samples.begin(), samples.end(),
                              [&](const Pixel& s) { return s.x == x && s.y == y; }))
          << x << ", " << y;
    }
  }
}

TEST_F(LongPipeViewTest, TurnsAndZoomsThePointsAsTheFrameTurnsTheMesh) {
  PipeControlPoints[0] = {0.1f, 0.0f, 0.0f};
  PipeControlPoints[1] = {0.0f, 0.0f, 0.05f};
  RotationAngles = {0, 0, 64};  // a quarter turn about z
  Zoom = 100.0f;
  LongPipeEditFrame();
  EXPECT_NEAR(PipeScreenPoints[0].x, 32.0f, 1e-5);
  EXPECT_NEAR(PipeScreenPoints[0].y, 34.0f, 1e-5);
  EXPECT_NEAR(PipeScreenPoints[1].z, 5.0f, 1e-5);
  // ScreenMatrix keeps the frame's matrix for a release to invert.
  Mat3 expected = RotationMatrix;
  for (float& element : expected.m) element *= 100.0f;
  for (int i = 0; i < 9; ++i) EXPECT_EQ(ScreenMatrix.m[i], expected.m[i]) << i;
}

TEST_F(LongPipeViewTest, DraggedControlPointFollowsTheDrag) {
  PlaceAt(kPoints);
  DraggedVertex = 2;  // control point 1
  DragStartPoint = {20, 8};
  DragCurrentPoint = {31, 30};
  LongPipeEditFrame();
  EXPECT_EQ(PipeScreenPoints[1].x, 31.0f);
  EXPECT_EQ(PipeScreenPoints[1].y, 30.0f);
  EXPECT_EQ(PickVertexAt(31, 30), 1);
  EXPECT_EQ(PickVertexAt(20, 8), kPickNoVertex);
  EXPECT_EQ(PipeControlPoints[1].x, 20.0f - 32.0f);  // the model point moves at the release

  // A drag of an element this curve does not have moves nothing.
  DraggedVertex = 8;
  DragStartPoint = {0, 0};
  LongPipeEditFrame();
  for (uint32_t i = 0; i < PipeControlPointCount(); ++i) {
    EXPECT_NEAR(PipeScreenPoints[i].x, kPoints[i].x, 1e-5) << i;
    EXPECT_NEAR(PipeScreenPoints[i].y, kPoints[i].y, 1e-5) << i;
  }
}

TEST_F(LongPipeViewTest, AMeshReplacedDuringTheEditGetsRoomForTheSamplesAgain) {
  PanelButtons[kButtonPipeSegments].Value = 3;
  PanelButtons[kButtonPipeCurve].Value = kPipeCurveBspline;
  SetPipeSegmentCount();
  PipeSteps = 16;
  VertexCount = 4;  // as a load with N would leave it
  FaceCount = 4;
  AllocateMesh();
  AttachedVertexCount = 4;
  LongPipeEditFrame();
  EXPECT_EQ(VertexCount, kMaxPipeSamples);
  EXPECT_GE(DerivedCapacity.vertices, kMaxPipeSamples);
  EXPECT_GE(GeometryCapacity.vertices, kMaxPipeSamples);
  EXPECT_EQ(AttachedVertexCount, 0);
}

}  // namespace
