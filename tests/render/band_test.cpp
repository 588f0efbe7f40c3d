// Band rendering: the bands of the render threads, the values derived per face and the
// pictures of threaded and single passes.
#include "render/band.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <array>
#include <bit>
#include <utility>
#include <cmath>
#include <limits>
#include <vector>

#include "mesh/mesh.h"
#include "mesh/options.h"
#include "processing/maps.h"
#include "raster/bump.h"
#include "raster/phong.h"
#include "raster/rounding.h"
#include "raster/screen.h"
#include "render/frame.h"

namespace {

constexpr int kWidth = 64, kHeight = 48;  // the test Viewport

// A 64 x 48 Viewport, the LightMap holding 1 + its own texel index, and a Mesh set
// directly in screen space (RasterizeFrame does not transform). The LightMap and the
// draw model are given back as they were.
class BandRenderTest : public ::testing::Test {
 protected:
  void SetUp() override {
    SetScreenLayout(kWidth + 400, kHeight + 100);
    ASSERT_TRUE(AllocateScreenBuffers());
    savedLightMap_.assign(LightMap, LightMap + kMapTexels);
    savedDrawModel_ = PanelButtons[kButtonDrawModel].Value;
    savedThreads_ = RenderThreadCount;
    for (int i = 0; i < kMapTexels; ++i) LightMap[i] = static_cast<uint32_t>(i + 1);
    AttachedVertexCount = 0;
  }
  void TearDown() override {
    FreeMesh();
    FreeScreenBuffers();
    std::copy(savedLightMap_.begin(), savedLightMap_.end(), LightMap);
    PanelButtons[kButtonDrawModel].Value = savedDrawModel_;
    RenderThreadCount = savedThreads_;
  }
  void SetMesh(const std::vector<Vec3>& points, const std::vector<Vec3>& normals,
               const std::vector<Face>& faces) {
    VertexCount = static_cast<uint16_t>(points.size());
    FaceCount = static_cast<uint16_t>(faces.size());
    AllocateMesh();
    std::copy(points.begin(), points.end(), ScreenVertices);
    std::copy(normals.begin(), normals.end(), RotatedNormals);
    std::copy(faces.begin(), faces.end(), Faces);
  }
  // Faces over a jittered grid that runs past every edge of the Viewport, plus faces
  // between random vertices; depths and normals vary, and many faces overlap.
  void SetBorderCrossingMesh() {
    uint32_t seed = 99;
    const auto random = [&seed](float lo, float hi) {
      seed = seed * 1664525u + 1013904223u;
      return lo + (hi - lo) * static_cast<float>(seed >> 8) / 16777216.0f;
    };
    constexpr int kColumns = 9, kRows = 7;
    std::vector<Vec3> points, normals;
    for (int i = 0; i < kColumns * kRows; ++i) {
      const int row = i / kColumns, column = i % kColumns;
      points.push_back({-12.0f + column * 11.0f + random(-4, 4),
                        -10.0f + row * 11.0f + random(-4, 4), random(-300, 300)});
      const float nx = random(-1, 1), ny = random(-1, 1);
      const float length = std::sqrt(nx * nx + ny * ny + 1.0f);
      normals.push_back({nx / length, ny / length, -1.0f / length});
    }
    std::vector<Face> faces;
    const auto at = [](int r, int c) { return static_cast<uint16_t>(r * kColumns + c); };
    for (int row = 0; row + 1 < kRows; ++row) {
      for (int column = 0; column + 1 < kColumns; ++column) {
        faces.push_back({at(row, column), at(row, column + 1), at(row + 1, column)});
        faces.push_back({at(row + 1, column + 1), at(row + 1, column), at(row, column + 1)});
      }
    }
    const auto pick = [&] { return static_cast<uint16_t>(random(0, kColumns * kRows - 0.01f)); };
    for (int i = 0; i < 40; ++i) faces.push_back({pick(), pick(), pick()});
    SetMesh(points, normals, faces);
  }
  static void ClearBuffers(uint32_t depthClear) {
    std::fill_n(FrameBuffer, kWidth * kHeight, 0u);
    std::fill_n(DepthBuffer, kWidth * kHeight, depthClear);
  }
  static std::vector<uint32_t> Frame() { return {FrameBuffer, FrameBuffer + kWidth * kHeight}; }
  static std::vector<uint32_t> Depths() { return {DepthBuffer, DepthBuffer + kWidth * kHeight}; }
  static uint32_t Pixel(int x, int y) { return FrameBuffer[y * kWidth + x]; }
  static void SetDrawModel(uint8_t model) { PanelButtons[kButtonDrawModel].Value = model; }

 private:
  std::vector<uint32_t> savedLightMap_;
  uint8_t savedDrawModel_ = 0;
  int savedThreads_ = 0;
};

TEST_F(BandRenderTest, ThreadBandsAreDisjointAndCoverTheViewport) {
  struct Case {
    int model, threads;
  };
  const Case cases[] = {{0, 2}, {8, 2}, {15, 4}, {17, 4}, {9, 1}, {10, 1}, {14, 1}};
  for (const Case& c : cases) {
    std::vector<int> owners(kWidth * kHeight, 0);
    for (int t = 0; t < c.threads; ++t) {
      const RenderBand band = ThreadBand(c.model, t);
      for (int y = band.ymin; y < band.ymax; ++y) {
        for (int x = band.xmin; x < band.xmax; ++x) ++owners[y * kWidth + x];
      }
    }
    EXPECT_TRUE(std::all_of(owners.begin(), owners.end(), [](int n) { return n == 1; }))
        << "draw model " << c.model;
  }
  const RenderBand bottom = ThreadBand(2, 1);
  EXPECT_EQ(bottom.ymin, 24);
  EXPECT_EQ(bottom.ymax, 48);
  const RenderBand topRight = ThreadBand(16, 1);
  EXPECT_EQ(topRight.ymax, 24);
  EXPECT_EQ(topRight.xmin, 32);
}

TEST_F(BandRenderTest, AskedThreadCountsSplitTheBandsIntoRowsAndKeepTheHalves) {
  for (int threads : {1, 2, 3, 5, 8, 64}) {
    RenderThreadCount = threads;
    for (int model : {0, 8, 10, 15, 17, 9, 14}) {
      std::vector<int> owners(kWidth * kHeight, 0);
      for (int b = 0; b < BandCount(model); ++b) {
        const RenderBand band = ThreadBand(model, b);
        if (model >= 15) {
          // The quadrant models' halves keep their columns.
          EXPECT_TRUE((band.xmin == 0 && band.xmax == kWidth / 2) ||
                      (band.xmin == kWidth / 2 && band.xmax == kWidth));
        }
        for (int y = band.ymin; y < band.ymax; ++y) {
          for (int x = band.xmin; x < band.xmax; ++x) ++owners[y * kWidth + x];
        }
      }
      EXPECT_TRUE(std::all_of(owners.begin(), owners.end(), [](int n) { return n == 1; }))
          << "draw model " << model << ", " << threads << " threads";
    }
    EXPECT_EQ(BandCount(2), threads);
    EXPECT_EQ(BandCount(10), threads);
    EXPECT_EQ(BandCount(14), 1);
    EXPECT_EQ(BandCount(16), threads == 1 ? 2 : threads);
  }
  RenderThreadCount = 3;
  const RenderBand second = ThreadBand(1, 1);
  EXPECT_EQ(second.ymin, 16);
  EXPECT_EQ(second.ymax, 32);
}

TEST_F(BandRenderTest, EveryThreadCountDrawsTheSamePicture) {
  SetBorderCrossingMesh();
  std::vector<uint32_t> savedTexture(TextureMap, TextureMap + kMapTexels);
  std::vector<uint32_t> savedEnvironment(EnvironmentMap, EnvironmentMap + kMapTexels);
  std::vector<uint8_t> savedBumps(BumpMap, BumpMap + kMapTexels);
  for (uint32_t i = 0; i < kMapTexels; ++i) {
    TextureMap[i] = i * 2654435761u;
    EnvironmentMap[i] = i * 40503u + 7u;
    BumpMap[i] = static_cast<uint8_t>(i * 37u >> 3);
  }
  DeriveBumpSlopes(BumpMap, BumpSlopes);
  for (uint32_t v = 0; v < VertexCount; ++v) {
    TexCoords[v] = {static_cast<int16_t>(v * 97 % 512), static_cast<int16_t>(v * 61 % 512)};
  }
  for (uint8_t model : {1, 2, 3, 4, 5, 6, 7, 8, 10, 15, 16, 17}) {
    SetDrawModel(model);
    const uint32_t depthClear = model >= 10 ? kFloatDepthClear : kIntDepthClear;
    RenderThreadCount = 0;
    ClearBuffers(depthClear);
    RasterizeFrame(false, 0);
    const std::vector<uint32_t> specified = Frame(), specifiedDepths = Depths();
    // Most of the Viewport drawn, in many colours.
    EXPECT_LT(std::count(specified.begin(), specified.end(), 0u), kWidth * kHeight / 2);
    std::vector<uint32_t> colours = specified;
    std::sort(colours.begin(), colours.end());
    EXPECT_GT(std::unique(colours.begin(), colours.end()) - colours.begin(), 10)
        << "draw model " << int{model};
    for (int threads : {1, 3, 7, 64}) {
      RenderThreadCount = threads;
      ClearBuffers(depthClear);
      RasterizeFrame(false, 0);
      EXPECT_EQ(Frame(), specified) << "draw model " << int{model} << ", " << threads << " threads";
      EXPECT_EQ(Depths(), specifiedDepths) << "draw model " << int{model};
    }
  }
  std::copy(savedTexture.begin(), savedTexture.end(), TextureMap);
  std::copy(savedEnvironment.begin(), savedEnvironment.end(), EnvironmentMap);
  std::copy(savedBumps.begin(), savedBumps.end(), BumpMap);
  DeriveBumpSlopes(BumpMap, BumpSlopes);
}

TEST_F(BandRenderTest, TwoRowBandsEqualOneWholeViewportPass) {
  SetBorderCrossingMesh();
  SetDrawModel(1);
  ClearBuffers(kIntDepthClear);
  RasterizeFrame(false, 0);
  const std::vector<uint32_t> threadedFrame = Frame(), threadedDepths = Depths();
  ClearBuffers(kIntDepthClear);
  DrawFacesInBand({0, kHeight, 0, kWidth});
  EXPECT_EQ(threadedFrame, Frame());
  EXPECT_EQ(threadedDepths, Depths());
  // Drawn on both sides of the seam, in more than one colour.
  EXPECT_NE(Pixel(30, 23), 0u);
  EXPECT_NE(Pixel(30, 24), 0u);
  std::vector<uint32_t> colours = Frame();
  std::sort(colours.begin(), colours.end());
  EXPECT_GT(std::unique(colours.begin(), colours.end()) - colours.begin(), 20);
}

TEST_F(BandRenderTest, GlassQuadrantsMatchOneWholeViewportPassOverTheDepthPrePass) {
  NormalisePhongLights();
  SetBorderCrossingMesh();
  SetDrawModel(17);
  ClearBuffers(kFloatDepthClear);
  RasterizeFrame(false, 0);
  const std::vector<uint32_t> threadedFrame = Frame(), prePassDepths = Depths();
  // The pre-pass left the nearest depth and the glass pass wrote none: a second pre-pass
  // over it changes nothing.
  ClearBuffers(kFloatDepthClear);
  RasterizeFrame(false, 0);
  EXPECT_EQ(prePassDepths, Depths());
  EXPECT_LT(FloatDepth()[30 * kWidth + 30], 6000.0f);
  // However the threads share the work out, the frame is the four quadrants', each with
  // its own pre-pass, drawn one after another.
  ClearBuffers(kFloatDepthClear);
  for (int quadrant = 0; quadrant < 4; ++quadrant) DrawFacesInBand(ThreadBand(17, quadrant));
  EXPECT_EQ(threadedFrame, Frame());
  EXPECT_EQ(prePassDepths, Depths());
  // The same glass over the whole Viewport at once. A right quadrant starts a clipped
  // span at step * (xmin - xL) where the whole pass steps pixel by pixel, so a channel
  // may differ by one.
  std::fill_n(FrameBuffer, kWidth * kHeight, 0u);
  DrawFacesInBand({0, kHeight, 0, kWidth});
  int lit = 0;
  for (int i = 0; i < kWidth * kHeight; ++i) {
    for (int shift = 0; shift < 32; shift += 8) {
      ASSERT_NEAR(static_cast<int>(threadedFrame[i] >> shift & 0xFF),
                  static_cast<int>(FrameBuffer[i] >> shift & 0xFF), 1)
          << "pixel " << i;
    }
    lit += FrameBuffer[i] != 0;
  }
  EXPECT_GT(lit, kWidth * kHeight / 2);
}

TEST_F(BandRenderTest, FloatDepthFlatDrawsTheWholeViewportOnTheCallingThread) {
  SetMesh({{-5, -5, 12.25f}, {80, -5, 12.25f}, {-5, 60, 12.25f}, {80, 60, 12.25f}},
          {{0, 0, -1}, {0, 0, -1}, {0, 0, -1}, {0, 0, -1}}, {{0, 1, 2}, {3, 2, 1}});
  SetDrawModel(10);
  ClearBuffers(kFloatDepthClear);
  RasterizeFrame(false, 0);
  const uint32_t centreColour = (255 * 512 + 255 + 1) | 0xFF000000u;
  for (int i = 0; i < kWidth * kHeight; ++i) {
    ASSERT_EQ(FrameBuffer[i], centreColour) << i;
    ASSERT_EQ(FloatDepth()[i], 12.25f) << i;
  }
}

TEST_F(BandRenderTest, FlatColourIsTheLightMapTexelAtTheMeanNormal) {
  const float nan = std::numeric_limits<float>::quiet_NaN();
  struct Case {
    float x[3], y[3];
    int u, v;
  };
  const Case cases[] = {
      {{1, 1, 1}, {0, 0, 0}, 510, 255},
      {{-1, -1, -1}, {0, 0, 0}, 0, 255},
      {{0, 0, 0}, {1, 1, 1}, 255, 510},
      {{0.5f, 0.5f, 0.5f}, {-0.5f, -0.5f, -0.5f}, 382, 128},  // 382.5 and 127.5: ties to even
      {{1, 0, 0}, {0.2f, 0.4f, 0.6f}, 340, 357},             // the mean of the three
      {{3, 3, 3}, {-3, -3, -3}, 511, 0},                      // off the map: its edge
      {{nan, nan, nan}, {0, 0, 0}, 0, 255},
  };
  SetDrawModel(1);
  for (const Case& c : cases) {
    SetMesh({{2, 2, 1}, {40, 2, 1}, {2, 40, 1}},
            {{c.x[0], c.y[0], 0}, {c.x[1], c.y[1], 0}, {c.x[2], c.y[2], 0}}, {{0, 1, 2}});
    ClearBuffers(kIntDepthClear);
    RasterizeFrame(false, 0);
    EXPECT_EQ(Pixel(10, 10), static_cast<uint32_t>(c.v * 512 + c.u + 1) | 0xFF000000u)
        << "expected u " << c.u << " v " << c.v;
  }
}

// The mean normal's x and y are those of the extended-precision sum and quotient, bit
// for bit: sums with a tiny part beside a large one (which a double does not hold),
// quotients on and beside float halfway points, signed zeros, subnormals, the largest
// floats, not-a-number, and many random unit-scale triples.
TEST(MeanNormalTest, EqualsTheExtendedPrecisionMean) {
  const auto extended = [](float a, float b, float c) {
    return static_cast<float>((static_cast<long double>(a) + b + c) / 3.0L);
  };
  const auto bits = [](float f) { return std::bit_cast<uint32_t>(f); };
  const float tiny = std::numeric_limits<float>::denorm_min();
  const float big = std::numeric_limits<float>::max();
  const float nan = std::numeric_limits<float>::quiet_NaN();
  std::vector<std::array<float, 3>> triples = {
      {0.5f, 1e-10f, -0.25f}, {1.0f, 0x1p-40f, 0x1p-80f}, {-0.0f, -0.0f, -0.0f},
      {0.0f, -0.0f, -0.0f},   {tiny, tiny, 0.0f},         {tiny, -tiny, tiny},
      {big, big, big},        {big, -big, big},            {nan, 0.0f, 0.0f},
      {1.0f, 0.5f, 0x1.000002p0f}, {0x1.8p-1f, 0x1p-24f, 0x1p-25f}, {0.1f, 0.2f, 0.3f},
  };
  // Three times a float halfway point (1 + 2^-24, 1 + 3 * 2^-24, -(1/2 + 2^-25)) and sums
  // just beside it: the quotient is the halfway point itself (ties to even) or lies just
  // off it, by an amount a double holds or does not.
  for (const float sign : {1.0f, -1.0f}) {
    for (const auto& [whole, part] : {std::pair{3.0f, 0x3p-24f}, std::pair{3.0f, 0x9p-24f},
                                      std::pair{1.5f, 0x3p-25f}}) {
      for (const float beside : {0.0f, 0x1p-40f, -0x1p-40f, 0x1p-60f, -0x1p-60f}) {
        triples.push_back({sign * whole, sign * part, beside});
      }
    }
  }
  uint32_t seed = 7;
  const auto random = [&seed] {
    seed = seed * 1664525u + 1013904223u;
    return static_cast<float>(static_cast<int32_t>(seed)) * 0x1p-31f;
  };
  for (int i = 0; i < 20000; ++i) triples.push_back({random(), random(), random()});
  for (const auto& t : triples) {
    const Vec3 a = {t[0], -t[2], 0}, b = {t[1], -t[0], 0}, c = {t[2], -t[1], 0};
    float x = 0, y = 0;
    MeanNormalXY(a, b, c, &x, &y);
    const float wantX = extended(a.x, b.x, c.x), wantY = extended(a.y, b.y, c.y);
    // Not-a-number need only stay one: it maps off the map whatever its bits.
    EXPECT_TRUE(std::isnan(wantX) ? std::isnan(x) : bits(x) == bits(wantX)) << t[0] << " " << t[1] << " " << t[2];
    EXPECT_TRUE(std::isnan(wantY) ? std::isnan(y) : bits(y) == bits(wantY)) << t[0] << " " << t[1] << " " << t[2];
  }
}

TEST_F(BandRenderTest, CornersRoundTiesToEvenAndKeepTheLow16BitsOfTheDepth) {
  struct Case {
    float z;
    int32_t depth;  // 24.8 IntDepth stored
  };
  const Case cases[] = {
      {2.5f, 2 * 256},
      {-0.5f, 0},
      {70000.4f, (70000 - 65536) * 256},
      {32768.0f, -32768 * 256},
  };
  SetDrawModel(1);
  for (const Case& c : cases) {
    // x 2.5 -> 2 and 9.5 -> 10: row 4 covers columns 2 to 9.
    SetMesh({{2.5f, 4, c.z}, {9.5f, 4, c.z}, {2.5f, 10, c.z}}, {{0, 0, -1}, {0, 0, -1}, {0, 0, -1}},
            {{0, 1, 2}});
    ClearBuffers(kIntDepthClear);
    RasterizeFrame(false, 0);
    EXPECT_EQ(Pixel(1, 4), 0u);
    EXPECT_NE(Pixel(2, 4), 0u);
    EXPECT_NE(Pixel(9, 4), 0u);
    EXPECT_EQ(Pixel(10, 4), 0u);
    EXPECT_EQ(IntDepth()[4 * kWidth + 5], c.depth) << "z " << c.z;
  }
}

// The corners are derived four vertices at a time and the last few one by one: every
// value gives the corner of the rounding helpers in every lane and in the tail, at the
// ties, the 16-bit limits, beyond int32, at the infinities and for not a number.
TEST_F(BandRenderTest, CornersOfEveryLaneAndTheTailMatchTheRoundingHelpers) {
  const float nan = std::numeric_limits<float>::quiet_NaN();
  const float inf = std::numeric_limits<float>::infinity();
  const std::vector<float> values = {2.5f,     3.5f,      -0.5f,    -2.5f,     -0.0f,
                                     1e-30f,   32766.5f,  32767.0f, 32767.49f, 32767.5f,
                                     32768.0f, -32768.5f, -32769.0f, 70000.4f, -70000.6f,
                                     2.2e9f,   3e9f,      -3e9f,    inf,       -inf,
                                     nan};
  const size_t n = values.size();
  std::vector<Vec3> points, normals;
  for (size_t i = 0; i < 4 * n + 3; ++i) {
    points.push_back({values[i % n], values[(3 * i + 1) % n], values[(7 * i + 2) % n]});
    normals.push_back({0, 0, -1});
  }
  SetMesh(points, normals, {});
  SetDrawModel(1);
  DeriveCornerValues();
  const RasterVertex* corners = FrameCornerTable();
  for (size_t i = 0; i < points.size(); ++i) {
    const Vec3& p = points[i];
    EXPECT_EQ(corners[i].x, RoundToInt16Saturated(p.x)) << "vertex " << i << " x " << p.x;
    EXPECT_EQ(corners[i].y, RoundToInt16Saturated(p.y)) << "vertex " << i << " y " << p.y;
    EXPECT_EQ(corners[i].depth, static_cast<int16_t>(RoundToInt(p.z))) << "vertex " << i << " z " << p.z;
    EXPECT_EQ(std::bit_cast<uint32_t>(corners[i].floatDepth), std::bit_cast<uint32_t>(p.z))
        << "vertex " << i;
  }
}

// Line models: a Mesh of four vertices and the edges given, with EdgeCount as given.
class LineModelTest : public BandRenderTest {
 protected:
  void SetLines(const std::vector<Vec3>& points, const std::vector<Vec3>& normals,
                const std::vector<Edge>& edges) {
    SetMesh(points, normals, {{0, 1, 2}});
    std::copy(edges.begin(), edges.end(), Edges);
    EdgeCount = static_cast<uint32_t>(edges.size());
  }
  static uint32_t LightTexel(int u, int v) { return static_cast<uint32_t>(v * 512 + u + 1); }
};

TEST_F(LineModelTest, NoEdgesDrawNothingInAnyLineModel) {
  for (uint8_t model : {9, 11, 12, 13}) {
    // A face covers the Viewport, but the line models draw edges only.
    SetMesh({{-5, -5, 1}, {200, -5, 1}, {-5, 200, 1}}, {{0, 0, -1}, {0, 0, -1}, {0, 0, -1}},
            {{0, 1, 2}});
    EdgeCount = 0;
    SetDrawModel(model);
    ClearBuffers(kIntDepthClear);
    RasterizeFrame(false, 0);
    EXPECT_TRUE(std::all_of(FrameBuffer, FrameBuffer + kWidth * kHeight,
                            [](uint32_t p) { return p == 0; }))
        << "draw model " << model;
    EXPECT_TRUE(std::all_of(DepthBuffer, DepthBuffer + kWidth * kHeight,
                            [](uint32_t d) { return d == kIntDepthClear; }))
        << "draw model " << model;
  }
}

TEST_F(LineModelTest, GouraudLinesTakeTheLightMapColourOfEachNormal) {
  // Vertex 0 at the right with normal x 1 (u 510), vertex 1 at the left with normal y 1
  // (v 510); the edge runs from the left end, vertex 1.
  SetLines({{40, 10, 3}, {20, 10, 3}, {0, 0, 0}}, {{1, 0, 0}, {0, 1, 0}, {0, 0, -1}}, {{0, 1}});
  SetDrawModel(9);
  ClearBuffers(kIntDepthClear);
  RasterizeFrame(false, 0);
  EXPECT_EQ(Pixel(20, 10), LightTexel(255, 510));
  EXPECT_EQ(IntDepth()[10 * kWidth + 20], 3 * 256);
  EXPECT_NE(Pixel(39, 10), 0u);
  EXPECT_EQ(Pixel(40, 10), 0u);  // the end pixel is not drawn
  EXPECT_EQ(Pixel(19, 10), 0u);
}

TEST_F(LineModelTest, TexturedLinesReadTheirMapsAtTheStart) {
  std::vector<uint32_t> savedTexture(TextureMap, TextureMap + kMapTexels);
  std::vector<uint32_t> savedEnvironment(EnvironmentMap, EnvironmentMap + kMapTexels);
  for (int i = 0; i < kMapTexels; ++i) {
    TextureMap[i] = static_cast<uint32_t>(i) | 0x01000000u;
    EnvironmentMap[i] = static_cast<uint32_t>(i) | 0x02000000u;
  }
  SetLines({{30, 5, 3}, {30, 25, 3}, {0, 0, 0}}, {{0, 0, -1}, {-1, 0, 0}, {0, 0, -1}}, {{1, 0}});
  TexCoords[0] = {100, 7};
  TexCoords[1] = {300, 9};
  SetDrawModel(12);
  ClearBuffers(kIntDepthClear);
  RasterizeFrame(false, 0);
  // The vertical line starts at the smaller y, vertex 0.
  EXPECT_EQ(Pixel(30, 5), (7u * 512 + 100) | 0x01000000u);
  EXPECT_EQ(Pixel(30, 24), (8u * 512 + 290) | 0x01000000u);  // 19 steps of (10, 0.1)
  SetDrawModel(11);
  ClearBuffers(kIntDepthClear);
  RasterizeFrame(false, 0);
  EXPECT_EQ(Pixel(30, 5), (255u * 512 + 255) | 0x02000000u);
  std::copy(savedTexture.begin(), savedTexture.end(), TextureMap);
  std::copy(savedEnvironment.begin(), savedEnvironment.end(), EnvironmentMap);
}

TEST_F(LineModelTest, LineDepthIsTheSaturatedRoundedZ) {
  struct Case {
    float z;
    int32_t depth;  // 24.8 IntDepth stored
  };
  const Case cases[] = {
      {2.5f, 2 * 256}, {-7.5f, -8 * 256}, {70000.4f, 32767 * 256}, {-40000, -32768 * 256}};
  SetDrawModel(9);
  for (const Case& c : cases) {
    SetLines({{10, 10, c.z}, {20, 10, c.z}, {0, 0, 0}}, {{0, 0, -1}, {0, 0, -1}, {0, 0, -1}},
             {{0, 1}});
    ClearBuffers(kIntDepthClear);
    RasterizeFrame(false, 0);
    EXPECT_EQ(IntDepth()[10 * kWidth + 15], c.depth) << "z " << c.z;
  }
}

TEST_F(LineModelTest, PlainLinesAreGreenWithoutDepthAndNeedBothEndsInside) {
  // Edge 0: (-0.5 -> 0, 2) to (10, 2), a run of the 2-D line to one short of its end;
  // edge 1 ends at x 63.5, which rounds to 64, outside; edge 2 ends at y -0.6, outside.
  SetLines({{-0.5f, 2, 5}, {10, 2, 5}, {63.5f, 30, 5}, {40, 30, 5}, {40, -0.6f, 5}},
           {{0, 0, -1}, {0, 0, -1}, {0, 0, -1}, {0, 0, -1}, {0, 0, -1}}, {{0, 1}, {3, 2}, {3, 4}});
  SetDrawModel(13);
  ClearBuffers(kIntDepthClear);
  RasterizeFrame(false, 0);
  for (int x = 0; x < 10; ++x) EXPECT_EQ(Pixel(x, 2), 0x0000FF00u) << x;
  int drawn = 0;
  for (int i = 0; i < kWidth * kHeight; ++i) drawn += FrameBuffer[i] != 0;
  EXPECT_EQ(drawn, 10);
  EXPECT_TRUE(std::all_of(DepthBuffer, DepthBuffer + kWidth * kHeight,
                          [](uint32_t d) { return d == kIntDepthClear; }));
}

}  // namespace
