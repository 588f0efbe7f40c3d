#include "render/frame.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <cstring>
#include <string>
#include <vector>

#include "mesh/matrix.h"
#include "mesh/mesh.h"
#include "mesh/options.h"
#include "platform/headless.h"
#include "platform/platform.h"
#include "platform/window_image.h"
#include "processing/derived.h"
#include "processing/lights.h"
#include "processing/maps.h"
#include "processing/textures.h"
#include "raster/fill.h"
#include "raster/phong.h"
#include "raster/screen.h"
#include "render/band.h"
#include "render/shadow.h"
#include "ui/present.h"

namespace {

// A 1366 x 768 screen (Viewport 964 x 668) and a Mesh of the given points, no faces.
class FrameTest : public ::testing::Test {
 protected:
  void SetUp() override {
    SetScreenLayout(1366, 768);
    ASSERT_TRUE(AllocateScreenBuffers());
    Zoom = static_cast<float>(ViewportHeight / 2);
    RotationAngles = {0, 0, 0};
    AttachedVertexCount = 0;
    AttachX = AttachY = AttachDepth = 200;
    AttachScale = 200;
    DraggedVertex = 0;
    std::memset(DraggedFace, 0, sizeof DraggedFace);
    std::memset(DraggedEdge, 0, sizeof DraggedEdge);
    DragStartPoint = DragCurrentPoint = {0, 0};
    PanelButtons[kButtonMotionBlur].Value = 1;
    PanelButtons[kButtonDrawModel].Value = 14;
  }
  void TearDown() override {
    FreeMesh();
    FreeScreenBuffers();
  }
  void SetPoints(const std::vector<Vec3>& points) {
    VertexCount = static_cast<uint16_t>(points.size());
    FaceCount = 0;
    AllocateMesh();
    for (size_t i = 0; i < points.size(); ++i) Vertices[i] = points[i];
  }
  // The derived data, lights and maps every draw model reads, for the Mesh as it is.
  static void PrepareEveryDrawModel() {
    RebuildDerivedData();
    NormaliseLightSources();
    NormalisePhongLights();
    NormaliseShadowPlane();
    BuildLightMap();
    BuildEnvironmentMap();
    BuildBumpMap();
    FillTextureStripes();
  }
  uint32_t Pixel(int x, int y) const { return FrameBuffer[y * ViewportWidth + x]; }
  int WhitePixels() const {
    int count = 0;
    for (uint32_t i = 0; i < uint32_t{ViewportWidth} * ViewportHeight; ++i) count += FrameBuffer[i] == kNodeColour;
    return count;
  }
};

TEST(RotationFromSinCos, TurnsAboutXThenYThenZ) {
  // A quarter turn about x takes +y to +z; then a quarter turn about z takes +z nowhere.
  const Mat3 aboutX = RotationFromSinCos(1, 0, 0, 1, 0, 1);
  Vec3 y = {0, 1, 0}, out{};
  TransformPoints(aboutX, &y, &out, 1);
  EXPECT_FLOAT_EQ(out.z, 1.0f);
  EXPECT_NEAR(out.y, 0.0f, 1e-7);
  // x then z: +y -> +z (about x) -> +z (about z); +x -> +x -> +y (about z).
  const Mat3 xz = RotationFromSinCos(1, 0, 0, 1, 1, 0);
  Vec3 points[2] = {{0, 1, 0}, {1, 0, 0}}, turned[2];
  TransformPoints(xz, points, turned, 2);
  EXPECT_NEAR(turned[0].z, 1.0f, 1e-7);
  EXPECT_NEAR(turned[1].y, 1.0f, 1e-7);
}

TEST_F(FrameTest, ProjectsOntoTheViewportCentre) {
  SetPoints({{0.5f, -0.5f, 0.0f}});
  RenderFrame();
  EXPECT_FLOAT_EQ(ScreenVertices[0].x, 482.0f + 0.25f * 668);
  EXPECT_FLOAT_EQ(ScreenVertices[0].y, 334.0f - 0.25f * 668);
  EXPECT_EQ(Pixel(649, 167), kNodeColour);
  EXPECT_EQ(WhitePixels(), 1);
}

TEST_F(FrameTest, QuarterTurnAboutYBringsXTowardsTheViewer) {
  SetPoints({{1.0f, 0.0f, 0.0f}});
  RotationAngles.AngleY = 64;
  RenderFrame();
  EXPECT_NEAR(ScreenVertices[0].x, 482.0f, 1e-3);
  EXPECT_NEAR(ScreenVertices[0].z, -334.0f, 1e-3);
}

TEST_F(FrameTest, NodesRoundTiesToEvenAndStayInside) {
  // Centre (482, 334), zoom 334: x offsets of (482 - 0.5) / 334 etc. are awkward, so
  // place the points through the drag-free path with zoom 1 instead.
  Zoom = 1.0f;
  SetPoints({{-482.5f, 0, 0},  // x = -0.5 -> 0 (even): drawn in column 0
             {481.5f, 1, 0},   // x = 963.5 -> 964 (even): past the right edge
             {-479.5f, 2, 0},  // x = 2.5 -> 2
             {0, -334.5f, 0},  // y = -0.5 -> 0
             {0, 333.5f, 0}}); // y = 667.5 -> 668: past the bottom
  RenderFrame();
  EXPECT_EQ(Pixel(0, 334), kNodeColour);
  EXPECT_EQ(Pixel(2, 336), kNodeColour);
  EXPECT_EQ(Pixel(482, 0), kNodeColour);
  EXPECT_EQ(WhitePixels(), 3);
}

TEST_F(FrameTest, AttachedObjectHasItsOwnScaleAndOffset) {
  SetPoints({{0, 0, 0}, {0.5f, 0, 0.5f}});
  AttachedVertexCount = 1;
  AttachScale = 100;  // half size
  AttachX = 210;      // 20 pixels right
  AttachDepth = 190;  // 20 depth units nearer
  RenderFrame();
  EXPECT_FLOAT_EQ(ScreenVertices[0].x, 482.0f);
  EXPECT_FLOAT_EQ(ScreenVertices[1].x, 0.5f * 334 * 0.5f + 482 + 20);
  EXPECT_FLOAT_EQ(ScreenVertices[1].y, 334.0f);
  EXPECT_FLOAT_EQ(ScreenVertices[1].z, 0.5f * 334 * 0.5f - 20);
  EXPECT_EQ(WhitePixels(), 2);
}

// An append sets the count; a later load that replaces the Mesh keeps it, so it can
// exceed a smaller new Mesh. The attached object is then the whole Mesh.
TEST_F(FrameTest, AttachedCountAboveTheVertexCountPlacesTheWholeMesh) {
  SetPoints({{0, 0, 0}, {0.5f, 0, 0}, {0, 0.5f, 0}});
  AttachedVertexCount = 4;
  AttachScale = 100;
  AttachX = 210;
  RenderFrame();
  EXPECT_FLOAT_EQ(ScreenVertices[0].x, 502.0f);
  EXPECT_FLOAT_EQ(ScreenVertices[1].x, 0.5f * 334 * 0.5f + 502);
  EXPECT_FLOAT_EQ(ScreenVertices[2].x, 502.0f);
  EXPECT_FLOAT_EQ(ScreenVertices[2].y, 0.5f * 334 * 0.5f + 334);
  EXPECT_EQ(WhitePixels(), 3);
}

TEST_F(FrameTest, DragPreviewMovesOnlyTheDraggedPoints) {
  struct Case {
    const char* what;
    uint16_t vertex, face[3], edge[2];
    bool moved[4];
  };
  const Case cases[] = {
      {"vertex 1", 2, {0, 0, 0}, {0, 0}, {false, true, false, false}},
      {"face (3, 0, 2)", 0, {3, 0, 2}, {0, 0}, {true, false, true, true}},
      {"edge (2, 3)", 0, {0, 0, 0}, {3, 3}, {false, false, true, true}},
      {"no face while its first two indices are 0", 0, {0, 0, 1}, {0, 0}, {false, false, false, false}},
      {"no edge while its first part is 0", 0, {0, 0, 0}, {0, 2}, {false, false, false, false}},
      {"a vertex the Mesh no longer has", 5, {0, 0, 0}, {0, 0}, {false, false, false, false}},
  };
  SetPoints({{0, 0, 0}, {0.5f, 0.5f, 0.25f}, {-0.5f, 0, 0}, {0, -0.5f, 0}});
  for (const Case& c : cases) {
    DraggedVertex = c.vertex;
    std::copy(c.face, c.face + 3, DraggedFace);
    std::copy(c.edge, c.edge + 2, DraggedEdge);
    DragStartPoint = {100, 100};
    DragCurrentPoint = {90, 130};
    RenderFrame();
    for (int v = 0; v < 4; ++v) {
      const float x = Vertices[v].x * 334 + 482, y = Vertices[v].y * 334 + 334;
      EXPECT_FLOAT_EQ(ScreenVertices[v].x, c.moved[v] ? x - 10 : x) << c.what << ", vertex " << v;
      EXPECT_FLOAT_EQ(ScreenVertices[v].y, c.moved[v] ? y + 30 : y) << c.what << ", vertex " << v;
      EXPECT_FLOAT_EQ(ScreenVertices[v].z, Vertices[v].z * 334) << c.what << ", vertex " << v;
    }
  }
}

TEST_F(FrameTest, DepthClearFollowsTheDrawModel) {
  SetPoints({{0, 0, 0}});
  // Draw model 0 covers all but row 0 and column 0 with its floor at depth 5500.
  const struct { uint8_t model; uint32_t clear, last; } cases[] = {
      {9, 0x13880000, 0x13880000}, {10, 0x45BB80CD, 0x45BB80CD}, {14, 0x13880000, 0x13880000},
      {15, 0x45BB80CD, 0x45BB80CD}, {17, 0x45BB80CD, 0x45BB80CD}, {0, 0x13880000, 5500 * 256}};
  for (const auto& c : cases) {
    PanelButtons[kButtonDrawModel].Value = c.model;
    RenderFrame();
    EXPECT_EQ(DepthBuffer[0], c.clear) << int{c.model};
    EXPECT_EQ(DepthBuffer[uint32_t{ViewportWidth} * ViewportHeight - 1], c.last) << int{c.model};
  }
}

TEST_F(FrameTest, RenderThreadsClearTheirBandsAsTheFrameClearWould) {
  // An octahedron, large enough to cross every band border.
  SetPoints({{1, 0, 0}, {-1, 0, 0}, {0, 1, 0}, {0, -1, 0}, {0, 0, 1}, {0, 0, -1}});
  FaceCount = 8;
  ReallocateDerived();
  const Face faces[8] = {{0, 2, 4}, {2, 1, 4}, {1, 3, 4}, {3, 0, 4},
                         {2, 0, 5}, {1, 2, 5}, {3, 1, 5}, {0, 3, 5}};
  for (int i = 0; i < 8; ++i) Faces[i] = faces[i];
  RebuildDerivedData();
  NormaliseLightSources();
  NormalisePhongLights();
  BuildLightMap();
  RotationAngles = {20, 35, 0};
  const uint32_t cells = uint32_t{ViewportWidth} * ViewportHeight;
  NormaliseShadowPlane();
  FillTextureStripes();
  // Draw model 0 clears only around its floor, which writes the rest unread.
  for (uint8_t model : {1, 2, 15, 0}) {
    PanelButtons[kButtonDrawModel].Value = model;
    FillWords(FrameBuffer, cells, 0x12345678);
    FillWords(DepthBuffer, cells, 0x9ABCDEF0);
    ForgetViewportInk();  // written here, not by a frame
    RenderFrame();
    const std::vector<uint32_t> frame(FrameBuffer, FrameBuffer + cells);
    const std::vector<uint32_t> depths(DepthBuffer, DepthBuffer + cells);
    const uint32_t depthClear = model == 15 ? 0x45BB80CD : 0x13880000;
    FillWords(FrameBuffer, cells, 0);
    FillWords(DepthBuffer, cells, depthClear);
    RasterizeFrame(false, 0);
    EXPECT_TRUE(std::equal(frame.begin(), frame.end(), FrameBuffer)) << int{model};
    EXPECT_TRUE(std::equal(depths.begin(), depths.end(), DepthBuffer)) << int{model};
    EXPECT_EQ(frame[0], 0u);
    EXPECT_EQ(frame[cells - ViewportWidth], 0u);  // column 0 of the last row
    EXPECT_EQ(depths[cells - ViewportWidth], depthClear);
    EXPECT_EQ(depths[cells - 1], model == 0 ? 5500u * 256 : depthClear);
    EXPECT_NE(frame[334 * 964 + 482], 0u) << "the octahedron covers the centre";
  }
}

// The frames of a turning, shrinking octahedron through many draw models (and a blurred
// one), each cleared and presented only where the frames before it drew, against the
// same frames cleared and presented whole; the window learns of every pixel that changed
// (the render threads send their bands themselves). Draw model 0 lays its floor again
// only there too, unless the texture it is drawn from changed (a scroll before its last
// frame).
TEST_F(FrameTest, FramesClearAndPresentOnlyWhatChangedWithTheSamePictures) {
  SetPoints({{1, 0, 0}, {-1, 0, 0}, {0, 1, 0}, {0, -1, 0}, {0, 0, 1}, {0, 0, -1}});
  FaceCount = 8;
  ReallocateDerived();
  const Face faces[8] = {{0, 2, 4}, {2, 1, 4}, {1, 3, 4}, {3, 0, 4},
                         {2, 0, 5}, {1, 2, 5}, {3, 1, 5}, {0, 3, 5}};
  std::copy(std::begin(faces), std::end(faces), Faces);
  PrepareEveryDrawModel();
  ASSERT_TRUE(PlatformOpenWindow(ScreenWidth, ScreenHeight + kTitleStripHeight, "test"));
  const uint32_t cells = uint32_t{ViewportWidth} * ViewportHeight;
  struct Frame {
    std::vector<uint32_t> pixels, depths, window;
  };
  // One run of the frames; wholly forgets what the frames drew before each one.
  const auto run = [&](bool wholly) {
    std::vector<Frame> frames;
    RotationAngles = {0, 0, 0};
    Zoom = 300.0f;
    FillTextureStripes();
    FillWords(FrameBuffer, cells, 0);
    ForgetViewportInk();
    std::vector<uint32_t> shown;  // the window's Viewport after the frame before
    window_image::TakeChangedRects();
    for (uint8_t model : {1, 2, 15, 3, 5, 10, 14, 16, 17, 0, 9, 13, 6, 0, 1}) {
      PanelButtons[kButtonDrawModel].Value = model;
      for (int frame = 0; frame < 3; ++frame) {
        PanelButtons[kButtonMotionBlur].Value = model == 3 && frame == 1 ? 0 : 1;  // 0: on
        if (model == 0 && frame == 2) ScrollTexture(5, 3);
        if (wholly) ForgetViewportInk();
        RenderFrame();
        PresentViewport();
        RotationAngles.AngleY = (RotationAngles.AngleY + 7) & 0xFF;
        RotationAngles.AngleX = (RotationAngles.AngleX + 3) & 0xFF;
        Zoom *= 0.96f;
        int width = 0, height = 0;
        const uint32_t* window = HeadlessWindowPixels(&width, &height);
        Frame shot{{FrameBuffer, FrameBuffer + cells}, {DepthBuffer, DepthBuffer + cells}, {}};
        for (int y = 0; y < ViewportHeight; ++y) {
          const uint32_t* row = window + (y + kTitleStripHeight) * width;
          shot.window.insert(shot.window.end(), row, row + ViewportWidth);
        }
        const std::vector<window_image::Rect> noted = window_image::TakeChangedRects();
        for (size_t i = 0; i < shown.size(); ++i) {
          if (shown[i] == shot.window[i]) continue;
          const int x = static_cast<int>(i % ViewportWidth);
          const int y = static_cast<int>(i / ViewportWidth) + kTitleStripHeight;
          const bool covered = std::any_of(noted.begin(), noted.end(), [&](const window_image::Rect& r) {
            return r.x0 <= x && x < r.x1 && r.y0 <= y && y < r.y1;
          });
          EXPECT_TRUE(covered) << "draw model " << int{model} << ", frame " << frame << ": (" << x
                               << ", " << y << ")";
          if (!covered) break;
        }
        shown = shot.window;
        frames.push_back(std::move(shot));
      }
    }
    return frames;
  };
  const std::vector<Frame> whole = run(true), partial = run(false);
  ASSERT_EQ(whole.size(), partial.size());
  for (size_t i = 0; i < whole.size(); ++i) {
    EXPECT_TRUE(partial[i].pixels == whole[i].pixels) << "frame " << i;
    EXPECT_TRUE(partial[i].depths == whole[i].depths) << "frame " << i;
    EXPECT_TRUE(partial[i].window == whole[i].pixels) << "frame " << i;
  }
  // The frames drew something, and the octahedron moved between them.
  EXPECT_NE(std::count(whole[1].pixels.begin(), whole[1].pixels.end(), 0u), cells);
  EXPECT_FALSE(whole[1].pixels == whole[2].pixels);
  PlatformCloseWindow();
}

// A Mesh large enough that the render threads transform its vertices, each thread a
// slice, draws what the same frame draws with the vertices transformed on the calling
// thread (which a drag preview of no offset asks for), for the thread counts and with an
// attached object.
// A UV sphere of rings x segments vertices and its faces, in the Mesh.
void MakeSphere(int rings, int segments) {
  std::vector<Vec3> points;
  for (int r = 0; r < rings; ++r) {
    const float polar = 3.14159265f * (static_cast<float>(r) + 0.5f) / static_cast<float>(rings);
    for (int k = 0; k < segments; ++k) {
      const float around = 6.2831853f * static_cast<float>(k) / static_cast<float>(segments);
      points.push_back({std::sin(polar) * std::cos(around), std::cos(polar),
                        std::sin(polar) * std::sin(around)});
    }
  }
  ReserveMesh(static_cast<uint16_t>(points.size()), static_cast<uint16_t>(2 * (rings - 1) * segments));
  std::copy(points.begin(), points.end(), Vertices);
  uint32_t f = 0;
  const auto at = [segments](int ring, int segment) {
    return static_cast<uint16_t>(ring * segments + segment % segments);
  };
  for (int r = 0; r + 1 < rings; ++r) {
    for (int k = 0; k < segments; ++k) {
      Faces[f++] = {at(r, k), at(r + 1, k), at(r, k + 1)};
      Faces[f++] = {at(r, k + 1), at(r + 1, k), at(r + 1, k + 1)};
    }
  }
}

// The render threads do the vertex work of every frame they draw, but not while a drag
// preview moves vertices: a preview by no offset gives the frame of the serial path.
TEST_F(FrameTest, VerticesTransformedOnTheRenderThreadsGiveTheSamePictures) {
  struct Sphere {
    int rings, segments;
  };
  // 10 000 vertices; 253, not a whole number of vertex lanes or chunks; 6, fewer than
  // the threads.
  for (const Sphere sphere : {Sphere{100, 100}, Sphere{23, 11}, Sphere{2, 3}}) {
    MakeSphere(sphere.rings, sphere.segments);
    PrepareEveryDrawModel();
    const uint32_t cells = uint32_t{ViewportWidth} * ViewportHeight;
    DragStartPoint = DragCurrentPoint = {40, 40};
    for (int threads : {0, 3, 7}) {
      RenderThreadCount = threads;
      for (uint32_t attached : {0u, VertexCount * 7u / 20u}) {
        AttachedVertexCount = static_cast<uint16_t>(attached);
        AttachScale = 150;
        AttachX = 260;
        AttachDepth = 230;
        for (uint8_t model : {0, 1, 2, 6, 10, 15, 16, 17}) {
          PanelButtons[kButtonDrawModel].Value = model;
          std::vector<uint32_t> pixels[2], depths[2];
          Mat3 matrices[2];
          for (int serial = 0; serial < 2; ++serial) {
            DraggedVertex = static_cast<uint16_t>(serial);  // vertex 0, by no offset
            // A frame turned otherwise first: what either path derives late or not at
            // all shows as that frame's.
            RotationAngles = {200, 90, 40};
            RenderFrame();
            RotationAngles = {20, 35, 7};
            ForgetViewportInk();
            RenderFrame();
            pixels[serial].assign(FrameBuffer, FrameBuffer + cells);
            depths[serial].assign(DepthBuffer, DepthBuffer + cells);
            matrices[serial] = ScreenMatrix;
          }
          const std::string what = "vertices " + std::to_string(VertexCount) + ", draw model " +
                                   std::to_string(model) + ", threads " + std::to_string(threads) +
                                   ", attached " + std::to_string(attached);
          EXPECT_TRUE(pixels[0] == pixels[1]) << what;
          EXPECT_TRUE(depths[0] == depths[1]) << what;
          EXPECT_EQ(std::memcmp(&matrices[0], &matrices[1], sizeof matrices[0]), 0) << what;
          const uint32_t drawn = cells - std::count(pixels[0].begin(), pixels[0].end(), 0u);
          EXPECT_GT(drawn, sphere.rings > 2 ? cells / 20 : 0u) << what;
        }
      }
    }
  }
  RenderThreadCount = 0;
  AttachedVertexCount = 0;
  DraggedVertex = 0;
}

// Byte-wise reference of the in-place blur pass.
void ReferenceBlur(std::vector<uint8_t>& bytes, int width, int height) {
  const int row = width * 4;
  std::fill(bytes.begin(), bytes.begin() + row, 0);
  for (int g = width / 4; g < (width / 4) * (height - 3); ++g) {
    for (int b = 0; b < 16; ++b) {
      const int at = g * 16 + b;
      const int v = (bytes[at + row] + bytes[at - row] + 1) / 2;
      const int h = (bytes[at - 16] + bytes[at + 16] + 1) / 2;
      bytes[at] = static_cast<uint8_t>(std::max((v + h + 1) / 2 - 1, 0));
    }
  }
  std::fill(bytes.begin() + row * (height - 3), bytes.end(), 0);
}

TEST_F(FrameTest, BlurFollowsTheInPlacePassAndClearsTheLastRows) {
  uint32_t seed = 12345;
  const uint32_t pixels = uint32_t{ViewportWidth} * ViewportHeight;
  for (uint32_t i = 0; i < pixels; ++i) {
    seed = seed * 1103515245u + 12345u;
    FrameBuffer[i] = seed;
  }
  std::vector<uint8_t> expected(pixels * 4);
  std::memcpy(expected.data(), FrameBuffer, expected.size());
  ReferenceBlur(expected, ViewportWidth, ViewportHeight);
  BlurFrame();
  EXPECT_EQ(std::memcmp(expected.data(), FrameBuffer, expected.size()), 0);
}

TEST_F(FrameTest, BlurOfBlackStaysBlackAndAFlatAreaSettles) {
  const uint32_t pixels = uint32_t{ViewportWidth} * ViewportHeight;
  std::fill(FrameBuffer, FrameBuffer + pixels, 0u);
  BlurFrame();
  for (uint32_t i = 0; i < pixels; ++i) ASSERT_EQ(FrameBuffer[i], 0u);
  // A flat area of value v fades from the cleared top row and settles at v - 2.
  std::fill(FrameBuffer, FrameBuffer + pixels, 0x64646464u);
  BlurFrame();
  EXPECT_EQ(FrameBuffer[300 * ViewportWidth + 400], 0x62626262u);
  EXPECT_EQ(FrameBuffer[(ViewportHeight - 1) * ViewportWidth + 5], 0u);
  EXPECT_EQ(FrameBuffer[(ViewportHeight - 2) * ViewportWidth + 5], 0u);
}

TEST_F(FrameTest, MotionBlurOnKeepsTheTrail) {
  SetPoints({{0, 0, 0}});
  PanelButtons[kButtonMotionBlur].Value = 0;
  FrameBuffer[200 * ViewportWidth + 100] = 0x00FFFFFF;
  RenderFrame();
  // The old point spread into its neighbours instead of being cleared.
  EXPECT_NE(FrameBuffer[200 * ViewportWidth + 104], 0u);
  EXPECT_EQ(Pixel(482, 334), kNodeColour);
}

}  // namespace
