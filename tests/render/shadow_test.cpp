// The spot light and its shadow: the plane and its randomisation, the shadow matrix, the
// spot colours, the floor, and the pre-pass and the spot-lit faces on a small Viewport.
#include "render/shadow.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <cstring>
#include <limits>
#include <string>
#include <vector>

#include "mesh/mesh.h"
#include "mesh/options.h"
#include "platform/headless.h"
#include "platform/platform.h"
#include "processing/derived.h"
#include "processing/lights.h"
#include "processing/maps.h"
#include "raster/fill.h"
#include "raster/screen.h"
#include "raster/shadow_span.h"
#include "render/band.h"
#include "render/frame.h"

namespace {

constexpr int kWidth = 64, kHeight = 48;  // the test Viewport; its centre is (32, 24)
constexpr uint32_t kWhite = 0x00FFFFFF;

// Makes the clock read value; the headless backend takes it from its script.
void SetClock(uint64_t value) {
  HeadlessUseScript("clock " + std::to_string(value) + "\nframes 1\n");
  PlatformPeekEvent();
}

float Length(const Float4& p) { return std::sqrt(p.x * p.x + p.y * p.y + p.z * p.z); }

// Keeps the light, the plane, the TextureMap and the draw model as they were.
class ShadowTest : public ::testing::Test {
 protected:
  void SetUp() override {
    savedLight_ = SpotLight;
    savedPlane_ = ShadowPlane;
    savedTexture_.assign(TextureMap, TextureMap + kMapTexels);
    savedDrawModel_ = PanelButtons[kButtonDrawModel].Value;
    ++TextureMapVersion;  // the tests write the TextureMap directly
  }
  void TearDown() override {
    SpotLight = savedLight_;
    ShadowPlane = savedPlane_;
    std::copy(savedTexture_.begin(), savedTexture_.end(), TextureMap);
    ++TextureMapVersion;
    PanelButtons[kButtonDrawModel].Value = savedDrawModel_;
  }

 private:
  Float4 savedLight_{}, savedPlane_{};
  std::vector<uint32_t> savedTexture_;
  uint8_t savedDrawModel_ = 0;
};

TEST_F(ShadowTest, PlaneNormalisesToUnitLengthAndAPlaneOfNoLengthStays) {
  ShadowPlane = {0.5f, 0.5f, 1.0f, 0.0f};
  NormaliseShadowPlane();
  const float r = 1.0f / std::sqrt(1.5f);
  EXPECT_EQ(ShadowPlane.x, 0.5f * r);
  EXPECT_EQ(ShadowPlane.y, 0.5f * r);
  EXPECT_EQ(ShadowPlane.z, r);
  EXPECT_EQ(ShadowPlane.w, 0.0f);
  EXPECT_NEAR(ShadowPlane.x, 0.408f, 1e-3);
  EXPECT_NEAR(ShadowPlane.z, 0.816f, 1e-3);
  ShadowPlane = {0.0f, 0.0f, 0.0f, 0.0f};
  NormaliseShadowPlane();
  EXPECT_EQ(ShadowPlane.x, 0.0f);
  EXPECT_EQ(ShadowPlane.z, 0.0f);
  EXPECT_FALSE(std::isnan(ShadowPlane.w));
}

TEST_F(ShadowTest, RandomiseDrawsLightThenPlaneFromTheClockAndKeepsC) {
  for (const uint64_t clock : {uint64_t{0x12345}, uint64_t{0xFFFF}, uint64_t{0}}) {
    SpotLight = {-500.0f, -500.0f, -900.0f, 0.0f};
    ShadowPlane = {0.2f, 0.3f, 0.6f, 0.0f};
    SetClock(clock);
    RandomiseShadow();
    RandomSeed = static_cast<uint16_t>(clock & 0xFFFF);
    const int32_t x = RandomInRange(-1000, 1000), y = RandomInRange(-1000, 1000);
    const float a = static_cast<float>(RandomInRange(0, 255)) / 255.0f;
    const float b = static_cast<float>(RandomInRange(0, 255)) / 255.0f;
    const float r = 1.0f / std::sqrt(a * a + b * b + 0.6f * 0.6f);
    EXPECT_EQ(SpotLight.x, static_cast<float>(x)) << clock;
    EXPECT_EQ(SpotLight.y, static_cast<float>(y)) << clock;
    EXPECT_EQ(SpotLight.z, -900.0f);
    EXPECT_GE(x, -1000);
    EXPECT_LE(y, 999);
    EXPECT_EQ(ShadowPlane.x, a * r) << clock;
    EXPECT_EQ(ShadowPlane.y, b * r) << clock;
    EXPECT_EQ(ShadowPlane.z, 0.6f * r) << clock;
    EXPECT_NEAR(Length(ShadowPlane), 1.0f, 1e-6f);
  }
}

TEST_F(ShadowTest, ShadowMatrixBlendsThePointAndItsLightDirection) {
  const Float4 plane = {0.408248f, 0.408248f, 0.816497f, 0.0f};
  const float n = std::sqrt(0.3f * 0.3f + 0.2f * 0.2f + 0.9f * 0.9f);
  const Vec3 l = {0.3f / n, -0.2f / n, 0.9f / n};
  const Mat4 m = ShadowMatrix(plane, l);
  const float dot = plane.x * l.x + plane.y * l.y + plane.z * l.z + 0.0f;
  // Row 3 is (0, 0, 0, P . l); row i is P_i (l, 1) with P . l on the diagonal.
  EXPECT_EQ(m.m[12], 0.0f);
  EXPECT_EQ(m.m[14], 0.0f);
  EXPECT_EQ(m.m[15], dot);
  EXPECT_EQ(m.m[1], plane.x * l.y);
  EXPECT_EQ(m.m[3], plane.x);
  EXPECT_EQ(m.m[5], plane.y * l.y + dot);
  EXPECT_EQ(m.m[10], plane.z * l.z + dot);
  // s = (P . l) p + (P . p) l.
  const Vec3 p[2] = {{40.0f, -25.0f, 70.0f}, {-300.0f, 120.0f, -10.0f}};
  Vec3 s[2];
  TransformPointsAffine(m, p, s, 2);
  for (int i = 0; i < 2; ++i) {
    const float pp = plane.x * p[i].x + plane.y * p[i].y + plane.z * p[i].z;
    EXPECT_NEAR(s[i].x, dot * p[i].x + pp * l.x, 1e-3f) << i;
    EXPECT_NEAR(s[i].y, dot * p[i].y + pp * l.y, 1e-3f) << i;
    EXPECT_NEAR(s[i].z, dot * p[i].z + pp * l.z, 1e-3f) << i;
  }
}

TEST_F(ShadowTest, SpotColourOfTheDefaultLightRecord) {
  // Record 0: diffuse (51, 71, 11), ambient (15, 99, 17), highlight (255, 255, 5). The
  // light at (-500, -500, -900) lies straight towards -z from p.
  ASSERT_EQ(LightSources[0].diffuse[0], 51);
  ASSERT_EQ(LightSources[0].ambient[1], 99);
  SpotLight = {-500.0f, -500.0f, -900.0f, 0.0f};
  const Vec3 p = {-500.0f, -500.0f, 100.0f};
  struct Case {
    const char* name;
    Vec3 normal;
    int red, green, blue;
  };
  const Case cases[] = {
      {"away from the light", {0, 0, 1}, 71, 51, 11},
      {"perpendicular", {1, 0, 0}, 71, 51, 11},
      {"facing it squarely", {0, 0, -1}, 255, 255, 33},
      // d = 0.5: 51 + 7.5 = 58.5 and 71 + 49.5 = 120.5 round to even; 11 + 8.5 -> 20.
      {"at 60 degrees", {0, 0.8660254f, -0.5f}, 120, 58, 20},
  };
  for (const Case& c : cases) {
    const CornerColour colour = SpotLightColour(p, c.normal);
    EXPECT_EQ(colour.red, c.red) << c.name;
    EXPECT_EQ(colour.green, c.green) << c.name;
    EXPECT_EQ(colour.blue, c.blue) << c.name;
  }
  // A corner at the light itself has no direction to it: the constant part.
  const CornerColour atTheLight = SpotLightColour({-500.0f, -500.0f, -900.0f}, {0, 0, -1});
  EXPECT_EQ(atTheLight.red, 71);
  EXPECT_EQ(atTheLight.blue, 11);
}

// A 64 x 48 Viewport with its buffers cleared and a Mesh set directly in screen space.
class ShadowFrameTest : public ShadowTest {
 protected:
  void SetUp() override {
    ShadowTest::SetUp();
    SetScreenLayout(kWidth + 400, kHeight + 100);
    ASSERT_TRUE(AllocateScreenBuffers());
    FillWords(DepthBuffer, kWidth * kHeight, 0x13880000);
    AttachedVertexCount = 0;
  }
  void TearDown() override {
    FreeMesh();
    FreeScreenBuffers();
    ShadowTest::TearDown();
  }
  static void SetMesh(const std::vector<Vec3>& points, const std::vector<Face>& faces) {
    VertexCount = static_cast<uint16_t>(points.size());
    FaceCount = static_cast<uint16_t>(faces.size());
    AllocateMesh();
    std::copy(points.begin(), points.end(), ScreenVertices);
    std::copy(faces.begin(), faces.end(), Faces);
    for (uint32_t i = 0; i < VertexCount; ++i) RotatedNormals[i] = {0, 0, -1};
  }
  static uint32_t Pixel(int x, int y) { return FrameBuffer[y * kWidth + x]; }
  static int32_t Depth(int x, int y) { return IntDepth()[y * kWidth + x]; }
};

TEST_F(ShadowFrameTest, FloorCoversAllButRowAndColumnZeroWithTheMapMirrored) {
  for (int i = 0; i < kMapTexels; ++i) TextureMap[i] = static_cast<uint32_t>(i);
  // Narrow, wide and odd Viewports too: the two triangles meet along their diagonal with
  // neither gap nor overlap, so the floor (which writes without a depth test) covers the
  // same pixels as the map drawer would. Column 0 and row 0 keep what they held.
  const struct { int width, height; } sizes[] = {{240, 380}, {1600, 380}, {244, 1982}, {kWidth, kHeight}};
  for (const auto& size : sizes) {
    FreeScreenBuffers();
    SetScreenLayout(size.width + 400, size.height + 100);
    ASSERT_TRUE(AllocateScreenBuffers());
    ASSERT_EQ(ViewportWidth, size.width);
    ASSERT_EQ(ViewportHeight, size.height);
    const int cells = size.width * size.height;
    FillWords(DepthBuffer, cells, 0x13880000);
    FillWords(FrameBuffer, cells, 0x01020304);
    DrawFloor();
    std::vector<uint32_t> pixels(FrameBuffer, FrameBuffer + cells);
    FillWords(FrameBuffer, cells, 0x01020304);
    FillWords(DepthBuffer, cells, 0x13880000);
    const RasterTarget target = {FrameBuffer, DepthBuffer, size.width, size.height};
    const RenderBand whole = {0, static_cast<uint16_t>(size.height), 0,
                              static_cast<uint16_t>(size.width)};
    const auto w = static_cast<int16_t>(size.width), h = static_cast<int16_t>(size.height);
    const RasterVertex upper[3] = {{1, 1, 5500, 0}, {w, 1, 5500, 0}, {1, h, 5500, 0}};
    const RasterVertex lower[3] = {{w, 1, 5500, 0}, {w, h, 5500, 0}, {1, h, 5500, 0}};
    const MapPoint upperMap[3] = {{1, 1}, {1, 511}, {511, 1}};
    const MapPoint lowerMap[3] = {{1, 511}, {511, 511}, {511, 1}};
    DrawMappedTriangle(target, whole, upper, upperMap, TextureMap);
    DrawMappedTriangle(target, whole, lower, lowerMap, TextureMap);
    for (int y = 0; y < size.height; ++y) {
      for (int x = 0; x < size.width; ++x) {
        const bool floor = x >= 1 && y >= 1;
        const int i = y * size.width + x;
        ASSERT_EQ(DepthBuffer[i], floor ? 5500u * 256 : 0x13880000u) << x << ", " << y;
        ASSERT_EQ(pixels[i], FrameBuffer[i]) << x << ", " << y;
      }
    }
  }
  FreeScreenBuffers();
  SetScreenLayout(kWidth + 400, kHeight + 100);
  ASSERT_TRUE(AllocateScreenBuffers());
  FillWords(DepthBuffer, kWidth * kHeight, 0x13880000);
  DrawFloor();
  const auto row = [](uint32_t texel) { return static_cast<int>(texel / 512); };
  const auto column = [](uint32_t texel) { return static_cast<int>(texel % 512); };
  EXPECT_EQ(Pixel(1, 1), 1u * 512 + 1);
  EXPECT_EQ(Pixel(0, 5), 0u);
  // Screen x runs along a map row, screen y down a map column. Row 1 steps the map row
  // by 510 * 256 / 63 = 2072 per pixel: column 63 reads row (256 + 62 * 2072) >> 8 = 502.
  // Column 1 steps the map column by 510 * 256 / 47 = 2777 per row: row 47 reads column
  // (256 + 46 * 2777) >> 8 = 499.
  EXPECT_EQ(Pixel(63, 1), 502u * 512 + 1);
  EXPECT_EQ(Pixel(1, 47), 1u * 512 + 499);
  EXPECT_GE(row(Pixel(63, 47)), 490);
  EXPECT_GE(column(Pixel(63, 47)), 490);
  EXPECT_GT(row(Pixel(40, 20)), row(Pixel(20, 20)));
  EXPECT_GT(column(Pixel(20, 40)), column(Pixel(20, 20)));
}

TEST_F(ShadowFrameTest, PrePassShadowsTheFloorFromTheCentredCornersOnce) {
  // The plane z = 0 and the light at (0, 0, -1000): a corner p with z = 0 casts
  // s = l.z p, just inside p; plus the centre (32, 24).
  SpotLight = {0.0f, 0.0f, -1000.0f, 0.0f};
  ShadowPlane = {0.0f, 0.0f, 1.0f, 0.0f};
  std::fill(TextureMap, TextureMap + kMapTexels, kWhite);
  SetMesh({{-20, -10, 0}, {20, -10, 0}, {0, 15, 0}, {-45, 0, 0}, {-40, 5, 0}, {-42, 10, 0}},
          {{0, 1, 2}, {2, 1, 0}, {3, 4, 5}});
  // The first face twice, darkened once; the second lies at x -13 .. -8 and casts nothing.
  std::vector<uint32_t> pixels(kWidth * kHeight, kWhite);
  std::vector<uint8_t> mask(kWidth * kHeight, kShadowMaskClear);
  const RasterVertex expected[3] = {{12, 14, 0, 0}, {52, 14, 0, 0}, {32, 39, 0, 0}};
  DrawShadowTriangle({pixels.data(), mask.data(), kWidth, kHeight}, expected, 0xFFAFAFAF);
  // A pass with the mesh 9 pixels to the right first, whose shadow reaches pixels this
  // one leaves lit: its marks are cleared with its darkening, and none of them darkens
  // the next pass.
  const auto maskClear = [] {
    return std::all_of(ShadowMask, ShadowMask + kWidth * kHeight,
                       [](uint8_t byte) { return byte == kShadowMaskClear; });
  };
  for (uint32_t v = 0; v < VertexCount; ++v) ScreenVertices[v].x += 9.0f;
  DrawFloorAndShadow();
  ASSERT_TRUE(maskClear());
  int elsewhere = 0;
  for (int i = 0; i < kWidth * kHeight; ++i) elsewhere += FrameBuffer[i] == 0x00505050u && !mask[i];
  ASSERT_GT(elsewhere, 20);
  for (uint32_t v = 0; v < VertexCount; ++v) ScreenVertices[v].x -= 9.0f;
  DrawFloorAndShadow();
  ASSERT_TRUE(maskClear());
  int shadowed = 0;
  for (int y = 1; y < kHeight; ++y) {
    for (int x = 1; x < kWidth; ++x) {
      const int i = y * kWidth + x;
      ASSERT_EQ(Pixel(x, y), mask[i] ? 0x00505050u : kWhite) << x << ", " << y;
      shadowed += mask[i];
    }
  }
  EXPECT_GT(shadowed, 400);
}

TEST_F(ShadowFrameTest, ShadowCornersFollowTheShadowMatrixOfEachCorner) {
  // A tilted plane and a light off to the side: every term of the matrix counts. Each
  // corner is expected at ShadowMatrix and TransformPointsAffine of its own direction,
  // rounded (ties to even) and moved by the centre (32, 24).
  SpotLight = {-500.0f, -500.0f, -900.0f, 0.0f};
  ShadowPlane = {0.3f, 0.5f, 0.9f, 0.0f};
  NormaliseShadowPlane();
  std::fill(TextureMap, TextureMap + kMapTexels, kWhite);
  const std::vector<Vec3> points = {{-21.3f, -9.6f, 14.2f}, {19.7f, -12.1f, -30.5f},
                                    {1.2f, 16.9f, 41.0f},   {-5.5f, 3.25f, -60.0f},
                                    {12.0f, 8.5f, 7.75f},   {-14.0f, 11.0f, 22.0f}};
  SetMesh(points, {{0, 1, 2}, {3, 4, 5}});
  DrawFloorAndShadow();
  std::vector<uint32_t> pixels(kWidth * kHeight, kWhite);
  std::vector<uint8_t> mask(kWidth * kHeight, kShadowMaskClear);
  RasterVertex expected[6];
  for (int v = 0; v < 6; ++v) {
    const Vec3& p = points[v];
    Vec3 l = VecSub(p, {SpotLight.x, SpotLight.y, SpotLight.z});
    VecNormalize(l);
    Vec3 shadow;
    TransformPointsAffine(ShadowMatrix(ShadowPlane, l), &p, &shadow, 1);
    expected[v] = {static_cast<int16_t>(std::nearbyint(shadow.x) + 32),
                   static_cast<int16_t>(std::nearbyint(shadow.y) + 24), 0, 0};
  }
  for (int face = 0; face < 2; ++face) {
    const RasterVertex corners[3] = {expected[3 * face], expected[3 * face + 1],
                                     expected[3 * face + 2]};
    DrawShadowTriangle({pixels.data(), mask.data(), kWidth, kHeight}, corners, 0xFFAFAFAF);
  }
  // The white floor shows the mask: darkened once where it is set (column 0 has no floor).
  int shadowed = 0;
  for (int y = 1; y < kHeight; ++y) {
    for (int x = 1; x < kWidth; ++x) {
      const int i = y * kWidth + x;
      ASSERT_EQ(Pixel(x, y), mask[i] ? 0x00505050u : kWhite) << x << ", " << y;
      shadowed += mask[i];
    }
  }
  EXPECT_GT(shadowed, 100);
}

TEST_F(ShadowFrameTest, DerivedCornersAndColoursAreThoseOfEachVertexAlone) {
  // The per-vertex derivations work on several vertices at once; every vertex must get
  // what the routine of one point gives it, the odd values too: a point at the light (no
  // direction), beyond the 16-bit range, endless or not a number, and normals of no
  // length or not a number. 1003 vertices leave a few over for the last group.
  const float nan = std::numeric_limits<float>::quiet_NaN();
  const float endless = std::numeric_limits<float>::infinity();
  const std::vector<Vec3> odd = {{-500.0f, -500.0f, -900.0f}, {nan, 3.0f, 4.0f},
                                 {2.0f, nan, 4.0f},           {1e30f, -1e30f, 5.0f},
                                 {endless, 1.0f, 2.0f},       {-endless, -endless, 0.0f},
                                 {3e4f, -4e4f, 100.0f},       {0.0f, 0.0f, 0.0f},
                                 {1e-40f, -1e-40f, 1e-40f},   {-499.5f, -500.5f, -900.0f}};
  const std::vector<Vec3> oddNormals = {{0, 0, 0}, {nan, 0, 0}, {0, 0, -1}, {1e-20f, 0, 0},
                                        {0.6f, 0.0f, -0.8f}};
  uint32_t seed = 31337;
  const auto next = [&seed](int lo, int hi) {  // lo .. hi in steps of 1/64
    seed = seed * 1103515245u + 12345u;
    const auto steps = static_cast<uint32_t>((hi - lo) * 64);
    return static_cast<float>(lo) + static_cast<float>((seed >> 8) % steps) / 64.0f;
  };
  std::vector<Vec3> points, normals;
  for (int v = 0; v < 1003; ++v) {
    points.push_back(v < static_cast<int>(odd.size()) ? odd[v]
                                                       : Vec3{next(-2000, 2000), next(-2000, 2000),
                                                              next(-3000, 3000)});
    if (v % 7 < static_cast<int>(oddNormals.size()) && v % 3 == 0) {
      normals.push_back(oddNormals[v % 7]);
    } else {
      Vec3 n = {next(-1, 1), next(-1, 1), next(-1, 1)};
      VecNormalize(n);
      normals.push_back(n);
    }
  }
  std::vector<Face> faces = {{0, 1, 2}};
  SetMesh(points, faces);
  std::copy(normals.begin(), normals.end(), RotatedNormals);
  const Float4 lights[] = {{-500.0f, -500.0f, -900.0f, 0.0f}, {731.0f, -12.0f, -900.0f, 0.0f}};
  const Float4 planes[] = {{0.5f, 0.5f, 1.0f, 0.0f}, {0.0f, 0.9f, 0.1f, 0.0f}};
  for (int c = 0; c < 2; ++c) {
    SpotLight = lights[c];
    ShadowPlane = planes[c];
    NormaliseShadowPlane();
    DeriveShadowCorners();
    DeriveSpotLightColours();
    for (uint16_t v = 0; v < VertexCount; ++v) {
      const RasterVertex alone = ShadowCornerOfPoint(ScreenVertices[v]);
      ASSERT_EQ(ShadowCornerOf(v).x, alone.x) << "vertex " << v << ", case " << c;
      ASSERT_EQ(ShadowCornerOf(v).y, alone.y) << "vertex " << v << ", case " << c;
      const CornerColour colour = SpotLightColour(ScreenVertices[v], RotatedNormals[v]);
      ASSERT_EQ(SpotLitColourOf(v).red, colour.red) << "vertex " << v << ", case " << c;
      ASSERT_EQ(SpotLitColourOf(v).green, colour.green) << "vertex " << v << ", case " << c;
      ASSERT_EQ(SpotLitColourOf(v).blue, colour.blue) << "vertex " << v << ", case " << c;
    }
  }
  // The odd points reach the saturated and the NaN results.
  EXPECT_EQ(ShadowCornerOf(5).x, INT16_MIN);
  EXPECT_EQ(SpotLitColourOf(1).red, 0);
}

TEST_F(ShadowFrameTest, RenderFrameCastsTheShadowBeforeTheCentreAndTheDragPreview) {
  // Model space is screen space at zoom 1 without rotation; the first vertex is being
  // dragged 6 pixels right, which moves the drawn face but not its shadow.
  SpotLight = {0.0f, 0.0f, -1000.0f, 0.0f};
  ShadowPlane = {0.0f, 0.0f, 1.0f, 0.0f};
  VertexCount = 3;
  FaceCount = 1;
  AllocateMesh();
  const Vec3 points[3] = {{-20, -10, 0}, {20, -10, 0}, {0, 15, 0}};
  std::copy(points, points + 3, Vertices);
  Faces[0] = {0, 1, 2};
  Zoom = 1.0f;
  RotationAngles = {0, 0, 0};
  PanelButtons[kButtonMotionBlur].Value = 1;  // off
  PanelButtons[kButtonDrawModel].Value = kDrawModelShadow;
  DraggedVertex = 1;
  DragStartPoint = {100, 100};
  DragCurrentPoint = {106, 100};
  RenderFrame();
  DraggedVertex = 0;
  DragStartPoint = DragCurrentPoint = {0, 0};
  EXPECT_EQ(ScreenVertices[0].x, 32.0f - 20 + 6);
  const RasterVertex expected[3] = {{12, 14, 0, 0}, {52, 14, 0, 0}, {32, 39, 0, 0}};
  for (uint16_t v = 0; v < 3; ++v) {
    EXPECT_EQ(ShadowCornerOf(v).x, expected[v].x) << "vertex " << v;
    EXPECT_EQ(ShadowCornerOf(v).y, expected[v].y) << "vertex " << v;
  }
  EXPECT_TRUE(std::all_of(ShadowMask, ShadowMask + kWidth * kHeight,
                          [](uint8_t byte) { return byte == kShadowMaskClear; }));
}

TEST_F(ShadowFrameTest, FramesLayTheFloorOfTheirOwnMapAndSize) {
  // Frames one after another, each laying again only the floor the last one covered,
  // through a change of the TextureMap and of the Viewport size: each frame's buffers
  // equal the floor, shadow and faces drawn afresh over cleared buffers.
  SpotLight = {0.0f, 0.0f, -1000.0f, 0.0f};
  ShadowPlane = {0.0f, 0.0f, 1.0f, 0.0f};
  for (int i = 0; i < kMapTexels; ++i) TextureMap[i] = static_cast<uint32_t>(i) * 2654435761u;
  ++TextureMapVersion;
  // The third face and its shadow reach column 0, which has no floor.
  const Vec3 points[9] = {{-20, -10, 0}, {20, -10, 0}, {0, 15, 0},  {-25, 5, -3}, {-5, 18, 2},
                          {-30, 16, 1},  {-40, -5, 0}, {-20, -2, 0}, {-30, 10, 0}};
  VertexCount = 9;
  FaceCount = 3;
  AllocateMesh();
  std::copy(points, points + 9, Vertices);
  Faces[0] = {0, 1, 2};
  Faces[1] = {3, 4, 5};
  Faces[2] = {6, 7, 8};
  Zoom = 1.0f;
  RotationAngles = {0, 0, 0};
  PanelButtons[kButtonMotionBlur].Value = 1;  // off
  PanelButtons[kButtonDrawModel].Value = kDrawModelShadow;
  for (int frame = 0; frame < 8; ++frame) {
    if (frame == 3) {
      for (int i = 0; i < kMapTexels; ++i) TextureMap[i] ^= 0x00FF00FFu;
      ++TextureMapVersion;
    }
    if (frame == 6) {
      FreeScreenBuffers();
      SetScreenLayout(kWidth + 16 + 400, kHeight - 8 + 100);
      ASSERT_TRUE(AllocateScreenBuffers());
    }
    RenderFrame();
    const int32_t width = ViewportWidth, height = ViewportHeight;
    const size_t cells = static_cast<size_t>(width) * static_cast<size_t>(height);
    ASSERT_TRUE(std::all_of(ShadowMask, ShadowMask + cells,
                            [](uint8_t byte) { return byte == kShadowMaskClear; }))
        << "frame " << frame;
    const std::vector<uint32_t> pixels(FrameBuffer, FrameBuffer + cells);
    const std::vector<uint32_t> depths(DepthBuffer, DepthBuffer + cells);
    FillWords(FrameBuffer, static_cast<uint32_t>(cells), 0);
    FillWords(DepthBuffer, static_cast<uint32_t>(cells), 0x13880000);
    const RenderBand whole = {0, static_cast<uint16_t>(height), 0, static_cast<uint16_t>(width)};
    DrawFloorAndShadowInBand(whole);
    DrawFacesInBand(whole);
    ASSERT_TRUE(std::equal(pixels.begin(), pixels.end(), FrameBuffer)) << "frame " << frame;
    ASSERT_TRUE(std::equal(depths.begin(), depths.end(), DepthBuffer)) << "frame " << frame;
    // The frame's own buffers again, for the next frame to lay its floor over.
    std::copy(pixels.begin(), pixels.end(), FrameBuffer);
    std::copy(depths.begin(), depths.end(), DepthBuffer);
    RotationAngles.AngleZ = (RotationAngles.AngleZ + 9) & 0xFF;
  }
}

TEST_F(ShadowFrameTest, SpotLitFacesShowOnlyWhereNearerThanTheFloor) {
  std::fill(TextureMap, TextureMap + kMapTexels, kWhite);
  SpotLight = {0.0f, 0.0f, -1000.0f, 0.0f};
  ShadowPlane = {0.0f, 0.0f, 1.0f, 0.0f};
  // A near face on the left, a face beyond the floor depth on the right. Their shadows
  // are cast from these same positions taken as centred: the near face's falls on the
  // floor at the lower right, the far one's beyond the Viewport.
  SetMesh({{2, 2, 100}, {28, 2, 100}, {2, 40, 100}, {36, 2, 5600}, {62, 2, 5600}, {36, 40, 5600}},
          {{0, 1, 2}, {3, 4, 5}});
  PanelButtons[kButtonDrawModel].Value = kDrawModelShadow;
  DeriveShadowCorners();
  RasterizeFrame(false, 0);
  // Blue never exceeds 33 in a spot colour, so a lit pixel is never the white floor.
  EXPECT_LE(Pixel(5, 5) & 0xFF, 33u);
  EXPECT_GE(Pixel(5, 5) >> 16 & 0xFF, 71u);
  EXPECT_EQ(Depth(5, 5), 100 * 256);
  EXPECT_EQ(Pixel(40, 5), kWhite);
  EXPECT_EQ(Depth(40, 5), 5500 * 256);
  EXPECT_EQ(Pixel(0, 30), 0u);  // column 0 has no floor
  int shadowed = 0;
  for (int i = 0; i < kWidth * kHeight; ++i) shadowed += FrameBuffer[i] == 0x00505050u;
  EXPECT_GT(shadowed, 20);
  // Two bands, and more, give the picture of one pass over the Viewport.
  const std::vector<uint32_t> banded(FrameBuffer, FrameBuffer + kWidth * kHeight);
  FillWords(FrameBuffer, kWidth * kHeight, 0);
  FillWords(DepthBuffer, kWidth * kHeight, 0x13880000);
  DrawFloorAndShadowInBand({0, kHeight, 0, kWidth});
  DrawFacesInBand({0, kHeight, 0, kWidth});
  EXPECT_TRUE(std::equal(banded.begin(), banded.end(), FrameBuffer));
  for (const int threads : {3, 7}) {
    RenderThreadCount = threads;
    FillWords(FrameBuffer, kWidth * kHeight, 0);
    FillWords(DepthBuffer, kWidth * kHeight, 0x13880000);
    RasterizeFrame(false, 0);
    RenderThreadCount = 0;
    EXPECT_TRUE(std::equal(banded.begin(), banded.end(), FrameBuffer)) << threads << " threads";
  }
}

// The rows of faces and shadows may be derived in slices that split a block of faces:
// a block's rows must hold the faces past its slice too. The faces before the split lie
// in the top rows, those after it in the bottom rows, and the split falls inside a block.
TEST_F(ShadowFrameTest, FaceRowsDerivedInSlicesFindEveryFaceOfASplitBlock) {
  std::fill(TextureMap, TextureMap + kMapTexels, kWhite);
  SpotLight = {0.0f, 0.0f, -1000.0f, 0.0f};
  ShadowPlane = {0.0f, 0.0f, 1.0f, 0.0f};
  constexpr uint16_t kFaces = 140, kSplit = 100;
  std::vector<Vec3> points;
  std::vector<Face> faces;
  for (uint16_t i = 0; i < kFaces; ++i) {
    const float x = static_cast<float>(2 + i % 10 * 6);
    const int row = i < kSplit ? 2 + i / 10 % 3 * 2 : 30 + (i - kSplit) / 10 * 4;
    const auto y = static_cast<float>(row);
    const auto v = static_cast<uint16_t>(points.size());
    points.insert(points.end(), {{x, y, 100}, {x + 5, y, 100}, {x, y + 4, 100}});
    faces.push_back({v, static_cast<uint16_t>(v + 1), static_cast<uint16_t>(v + 2)});
  }
  SetMesh(points, faces);
  PanelButtons[kButtonDrawModel].Value = kDrawModelShadow;
  DeriveShadowCorners();
  DeriveVertexValues(0, VertexCount);
  DrawFloorAndShadowInBand({0, kHeight, 0, kWidth});
  DrawFacesInBand({0, kHeight, 0, kWidth});
  const std::vector<uint32_t> whole(FrameBuffer, FrameBuffer + kWidth * kHeight);
  // The rows in two slices, then bands drawn by them: one band, and the bottom rows apart.
  for (const int32_t cut : {kHeight, 28}) {
    FillWords(FrameBuffer, kWidth * kHeight, 0);
    FillWords(DepthBuffer, kWidth * kHeight, 0x13880000);
    DeriveFaceBoundRange(0, kSplit);
    DeriveFaceBoundRange(kSplit, kFaces);
    BeginShadowModelFrame(kEveryPixel);
    DrawShadowModelBand({0, static_cast<uint16_t>(cut), 0, kWidth});
    if (cut < kHeight) DrawShadowModelBand({static_cast<uint16_t>(cut), kHeight, 0, kWidth});
    EXPECT_TRUE(std::equal(whole.begin(), whole.end(), FrameBuffer)) << "cut at row " << cut;
  }
}

// Faces behind others already drawn are passed over only where they cannot show: small
// faces of both windings behind a square drawn before them, inside it, at its edges and
// a pixel or two beyond, and faces there with their top corner in front of the square,
// draw what one pass drawing every face draws.
TEST_F(ShadowFrameTest, FacesBehindThoseDrawnBeforeShowWhereverTheyReachPastThem) {
  std::fill(TextureMap, TextureMap + kMapTexels, kWhite);
  SpotLight = {0.0f, 0.0f, -1000.0f, 0.0f};
  ShadowPlane = {0.0f, 0.0f, 1.0f, 0.0f};
  std::vector<Vec3> points = {{10, 10, 100}, {50, 10, 100}, {10, 40, 100}, {50, 40, 100}};
  std::vector<Face> faces = {{0, 1, 2}, {1, 3, 2}};
  // A pointed top (the corner of nearCorner) or a flat one (two corners at row y).
  const auto add = [&](float x, float y, float depth, float nearCorner, bool turned, float drop) {
    const auto v = static_cast<uint16_t>(points.size());
    points.insert(points.end(),
                  {{x, y, nearCorner}, {x + 4, y + drop, depth}, {x + 1, y + 3, depth}});
    faces.push_back(turned ? Face{v, static_cast<uint16_t>(v + 2), static_cast<uint16_t>(v + 1)}
                           : Face{v, static_cast<uint16_t>(v + 1), static_cast<uint16_t>(v + 2)});
  };
  // Each place takes one winding (the two alternate), so that no face of the other
  // winding covers the same pixels.
  bool turned = false;
  for (const float x : {6.0f, 9.0f, 10.0f, 11.0f, 30.0f, 45.0f, 46.0f, 47.0f, 49.0f}) {
    for (const float y : {7.0f, 9.0f, 10.0f, 20.0f, 21.0f, 36.0f, 37.0f, 38.0f, 40.0f}) {
      for (const float drop : {0.0f, 1.0f}) {
        add(x, y, 300, 300, turned, drop);
        add(x, y, 300, -300, turned, drop);
      }
      turned = !turned;
    }
  }
  // Faces at the square's own depth: a tie is no nearer, and draws nothing.
  add(20, 20, 100, 100, false, 1);
  add(20, 20, 100, 100, true, 1);
  SetMesh(points, faces);
  PanelButtons[kButtonDrawModel].Value = kDrawModelShadow;
  DeriveShadowCorners();
  DeriveCornerValues();
  DeriveSpotLightColours();
  DrawFloorAndShadowInBand({0, kHeight, 0, kWidth});
  DrawFacesInBand({0, kHeight, 0, kWidth});
  const std::vector<uint32_t> whole(FrameBuffer, FrameBuffer + kWidth * kHeight);
  const std::vector<int32_t> wholeDepths(IntDepth(), IntDepth() + kWidth * kHeight);
  for (const int threads : {0, 5}) {
    RenderThreadCount = threads;
    FillWords(FrameBuffer, kWidth * kHeight, 0);
    FillWords(DepthBuffer, kWidth * kHeight, 0x13880000);
    RasterizeFrame(false, 0);
    RenderThreadCount = 0;
    EXPECT_TRUE(std::equal(whole.begin(), whole.end(), FrameBuffer)) << threads << " threads";
    EXPECT_TRUE(std::equal(wholeDepths.begin(), wholeDepths.end(), IntDepth())) << threads;
  }
}

}  // namespace
