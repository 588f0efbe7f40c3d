// The glass drawers: the depth pre-pass, the added layers, the highlight window of the
// nearest surface, saturation, and the four-pixel spans against a one-pixel reference.
#include "raster/glass.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <bit>
#include <cmath>
#include <cstdint>
#include <string>
#include <vector>

#include "raster/raster_fixture.h"

namespace {

using namespace raster_fixture;

RasterVertex FloatCorner(int16_t x, int16_t y, float depth) { return {x, y, 0, depth}; }

const PhongLight (&Lights())[kPhongLightCount] {
  NormalisePhongLights();
  return PhongLights;
}

Float4 Unit(float x, float y, float z) {
  const float length = std::sqrt(x * x + y * y + z * z);
  return {x / length, y / length, z / length, 0.0f};
}

int Byte(uint32_t pixel, int index) { return static_cast<int>(pixel >> (8 * index) & 0xFF); }

// One layer of glass: a triangle over most of a 16 x 12 Viewport, one normal at every
// corner.
struct Layer {
  float depth;
  Float4 normal;
};

void DrawLayers(TestScreen& screen, const std::vector<Layer>& layers) {
  const auto cornersAt = [](float depth) {
    return std::vector<RasterVertex>{FloatCorner(0, 0, depth), FloatCorner(16, 0, depth),
                                     FloatCorner(0, 12, depth)};
  };
  for (const Layer& layer : layers) {
    const std::vector<RasterVertex> c = cornersAt(layer.depth);
    const RasterVertex corners[3] = {c[0], c[1], c[2]};
    DrawDepthTriangle(screen.Target(), corners);
  }
  for (const Layer& layer : layers) {
    const std::vector<RasterVertex> c = cornersAt(layer.depth);
    const RasterVertex corners[3] = {c[0], c[1], c[2]};
    const Float4 normals[3] = {layer.normal, layer.normal, layer.normal};
    DrawGlassTriangle(screen.Target(), screen.Whole(), corners, normals, Lights());
  }
}

TEST(DepthTriangleTest, StoresTheNearestDepthAndWritesNoPixel) {
  const RasterVertex far[3] = {FloatCorner(0, 0, 40), FloatCorner(12, 0, 40),
                               FloatCorner(0, 10, 40)};
  const RasterVertex near[3] = {FloatCorner(4, 2, 10), FloatCorner(30, 2, 10),
                                FloatCorner(4, 40, 10)};
  TestScreen screen(16, 12, kFloatClear, 0x00123456);
  DrawDepthTriangle(screen.Target(), far);
  DrawDepthTriangle(screen.Target(), near);
  DrawDepthTriangle(screen.Target(), far);  // farther than what it meets: stores nothing
  EXPECT_EQ(screen.PixelsWritten(), 0);
  EXPECT_EQ(screen.FloatDepth(1, 1), 40.0f);
  EXPECT_EQ(screen.FloatDepth(5, 3), 10.0f);
  EXPECT_EQ(screen.FloatDepth(15, 11), 10.0f);  // reaches the last row and column
  EXPECT_FALSE(screen.DepthWritten(13, 0));
  EXPECT_TRUE(screen.GuardsIntact());  // nothing at or below the Viewport height
}

TEST(DepthTriangleTest, EdgesStepXIn22_10AndLeftClippingStepsTheDepth) {
  // The long edge from (16, 0) to (0, 17) steps -16 * 1024 / 17 = -963 per row: row 16
  // starts at column 0 (in 24.8 it would start at column 1).
  const RasterVertex slanted[3] = {FloatCorner(16, 0, 1), FloatCorner(40, 0, 1),
                                   FloatCorner(0, 17, 1)};
  TestScreen screen(42, 18, kFloatClear);
  DrawDepthTriangle(screen.Target(), slanted);
  EXPECT_TRUE(screen.DepthWritten(0, 16));
  EXPECT_FALSE(screen.DepthWritten(0, 17));
  // Row 0 from x -4 (depth 0) to 4 (depth 8): column 0 has the depth of 4 steps of 1.
  TestScreen clipped(8, 2, kFloatClear);
  FillDepthSpan(clipped.Target(), {0, -4, 4, 4, 0, 4}, 0.0f, 8.0f);
  EXPECT_EQ(clipped.FloatDepth(0, 0), 4.0f);
  EXPECT_EQ(clipped.FloatDepth(3, 0), 7.0f);
  EXPECT_FALSE(clipped.DepthWritten(4, 0));
}

TEST(DepthTriangleTest, BandsLeaveEveryCellAsTheWholeViewportPass) {
  // Wide triangles over uneven quadrants and row bands, drawn band by band in a shared
  // DepthBuffer: every cell comes out bit for bit as the pass over the whole Viewport
  // leaves it. A band right of column 0 reaches its first column by the pixel-by-pixel
  // additions of the whole row, which a multiplication would often miss by a rounding.
  const std::vector<RenderBand> splits[] = {
      {{0, 13, 0, 77}, {0, 13, 77, 200}, {13, 30, 0, 77}, {13, 30, 77, 200}},
      {{0, 9, 0, 100}, {9, 30, 0, 100}, {0, 30, 100, 150}, {0, 30, 150, 200}},
  };
  Numbers numbers{4242};
  std::vector<std::vector<RasterVertex>> triangles;
  for (int i = 0; i < 60; ++i) {
    std::vector<RasterVertex> corners;
    for (int k = 0; k < 3; ++k) {
      corners.push_back(FloatCorner(numbers.NextShort(-120, 320), numbers.NextShort(-10, 40),
                                    static_cast<float>(numbers.NextShort(1, 30000)) / 7.0f));
    }
    triangles.push_back(corners);
  }
  const auto drawAll = [&triangles](TestScreen& screen, const RenderBand& band) {
    for (const std::vector<RasterVertex>& c : triangles) {
      const RasterVertex corners[3] = {c[0], c[1], c[2]};
      DrawDepthTriangle(screen.Target(), band, corners);
    }
  };
  TestScreen whole(200, 30, kFloatClear);
  drawAll(whole, whole.Whole());
  for (const std::vector<RenderBand>& bands : splits) {
    TestScreen banded(200, 30, kFloatClear);
    for (const RenderBand& band : bands) drawAll(banded, band);
    EXPECT_EQ(banded.depths, whole.depths);
    EXPECT_EQ(banded.PixelsWritten(), 0);
    // One band alone writes no cell outside it.
    const RenderBand& right = bands[1];
    TestScreen alone(200, 30, kFloatClear);
    drawAll(alone, right);
    for (int y = 0; y < 30; ++y) {
      for (int x = 0; x < 200; ++x) {
        const bool inside = y >= right.ymin && y < right.ymax && x >= right.xmin && x < right.xmax;
        if (!inside) {
          ASSERT_FALSE(alone.DepthWritten(x, y)) << x << ", " << y;
        }
      }
    }
  }
  int written = 0;
  for (int i = 0; i < 200 * 30; ++i) written += whole.depths[i] != kFloatClear;
  EXPECT_GT(written, 200 * 30 / 2);
  EXPECT_TRUE(whole.GuardsIntact());
}

TEST(DepthTriangleTest, NegativeCornersOrALeftEndAtTheWidthDrawNothing) {
  struct Case {
    const char* name;
    RasterVertex corners[3];
  };
  const Case cases[] = {
      {"all x negative", {FloatCorner(-1, 0, 1), FloatCorner(-9, 4, 1), FloatCorner(-2, 11, 1)}},
      {"all y negative", {FloatCorner(0, -1, 1), FloatCorner(9, -4, 1), FloatCorner(2, -11, 1)}},
      {"left end at the width",
       {FloatCorner(16, 0, 1), FloatCorner(30, 0, 1), FloatCorner(16, 11, 1)}},
  };
  for (const Case& c : cases) {
    TestScreen depth(16, 12, kFloatClear), glass(16, 12, kFloatClear);
    DrawDepthTriangle(depth.Target(), c.corners);
    const Float4 normals[3] = {{0, 0, -1, 0}, {0, 0, -1, 0}, {0, 0, -1, 0}};
    DrawGlassTriangle(glass.Target(), glass.Whole(), c.corners, normals, Lights());
    EXPECT_EQ(depth.DepthPicture(), TestScreen(16, 12, kFloatClear).DepthPicture()) << c.name;
    EXPECT_EQ(glass.PixelsWritten(), 0) << c.name;
  }
}

TEST(GlassTriangleTest, LayersAddTheirLightAndOnlyTheNearestCarriesTheHighlight) {
  // Normal (1, -1, 0) is perpendicular to all three lights: every layer adds the largest
  // ambient colour (30, 41, 30). Normal (0, 0, -1) counts as (0, 0, 1) and faces away from
  // every light: d = -1 for light 1, -0.8165 for lights 2 and 3. The nearest surface adds
  // (235, 247, 37), a layer behind it only green 2.18 -> 2.
  const Float4 side = Unit(1, -1, 0), front = {0, 0, -1, 0};
  struct Case {
    const char* name;
    std::vector<Layer> layers;
    int blue, green, red;
  };
  const Case cases[] = {
      {"one side layer", {{10, side}}, 30, 41, 30},
      {"two side layers", {{10, side}, {50, side}}, 60, 82, 60},
      {"one facing layer", {{10, front}}, 235, 247, 37},
      {"facing layer and one far behind", {{50, front}, {10, front}}, 235, 249, 37},
      {"two facing layers 3 apart", {{10, front}, {13, front}}, 255, 255, 74},
      {"three side layers", {{10, side}, {20, side}, {30, side}}, 90, 123, 90},
      {"eight side layers", std::vector<Layer>(8, {10, side}), 240, 255, 240},
  };
  for (const Case& c : cases) {
    TestScreen screen(16, 12, kFloatClear, 0x7F000000);
    DrawLayers(screen, c.layers);
    for (const auto& [x, y] : {std::pair{1, 1}, std::pair{7, 2}, std::pair{2, 8}}) {
      const uint32_t pixel = screen.Pixel(x, y);
      EXPECT_EQ(Byte(pixel, 0), c.blue) << c.name;
      EXPECT_EQ(Byte(pixel, 1), c.green) << c.name;
      EXPECT_EQ(Byte(pixel, 2), c.red) << c.name;
      EXPECT_EQ(Byte(pixel, 3), 0x7F) << c.name;  // the top byte is left as it was
    }
    EXPECT_EQ(screen.Pixel(15, 11), 0x7F000000u) << c.name;  // outside the triangle
  }
}

TEST(GlassSpanTest, TheNearestSurfaceIsTheWindowAboveMinus5_1UpToPlus5_1) {
  // A span of depth 100 with normal (0, 0, -1) over stored depths around it: the highlight
  // gives blue 235, without it the pixel stays black in blue.
  const float z = 100.0f;
  struct Case {
    float stored;
    bool front;
  };
  const Case cases[] = {
      {z, true},
      {z + kGlassDepthWindow, true},
      {std::nextafter(z + kGlassDepthWindow, 1000.0f), false},
      {z - kGlassDepthWindow, false},
      {std::nextafter(z - kGlassDepthWindow, 1000.0f), true},
      {6000.1f, false},
  };
  for (const Case& c : cases) {
    TestScreen screen(6, 1, std::bit_cast<uint32_t>(c.stored));
    FillGlassSpan(screen.Target(), {0, 0, 6, 0, 0, 6}, {0, 0, -1, z}, {0, 0, -1, z}, Lights());
    for (int x = 0; x < 6; ++x) {
      EXPECT_EQ(Byte(screen.Pixel(x, 0), 0), c.front ? 235 : 0) << c.stored << " at " << x;
      EXPECT_EQ(screen.FloatDepth(x, 0), c.stored);  // never written
    }
  }
}

// One pixel at a time in the order the glass light is written down, as the reference
// for the four-pixel spans: the light it adds, or 0 for a normal of no length.
uint32_t ReferenceGlassLight(const float (&n)[3], float depth, float stored,
                             const PhongLight (&lights)[kPhongLightCount]) {
  const float squared = n[0] * n[0] + n[1] * n[1] + n[2] * n[2];
  if (!(squared > 0.0f)) return 0;
  const float reciprocal = 1.0f / std::sqrt(squared);
  const float m[3] = {n[0] * reciprocal, n[1] * reciprocal, std::fabs(n[2] * reciprocal)};
  const bool front = stored > depth - 5.1f && stored <= depth + 5.1f;
  float acc[3] = {0, 0, 0};
  for (const PhongLight& light : lights) {
    const float d = m[0] * light.direction.x + m[1] * light.direction.y + m[2] * light.direction.z;
    const float d2 = d * d, d4 = d2 * d2, d8 = d4 * d4;
    const float diffuse[3] = {light.diffuse.x, light.diffuse.y, light.diffuse.z};
    const float ambient[3] = {light.ambient.x, light.ambient.y, light.ambient.z};
    const float specular[3] = {light.specular.x, light.specular.y, light.specular.z};
    for (int k = 0; k < 3; ++k) {
      float c = d * diffuse[k] + ambient[k];
      if (front) c = c + d8 * specular[k];
      acc[k] = std::max(acc[k], std::min(c, 255.0f));
    }
  }
  uint32_t light = 0;
  for (int k = 0; k < 3; ++k) {
    light |= static_cast<uint32_t>(std::clamp(std::lrint(acc[k]), 0L, 255L)) << (8 * k);
  }
  return light;
}

uint32_t AddSaturated(uint32_t pixel, uint32_t light) {
  uint32_t sum = 0;
  for (int shift = 0; shift < 32; shift += 8) {
    const uint32_t byte = (pixel >> shift & 0xFF) + (light >> shift & 0xFF);
    sum |= std::min(byte, 255u) << shift;
  }
  return sum;
}

TEST(GlassSpanTest, FourPixelSpansEqualTheOnePixelReferenceBitForBit) {
  // Random spans, some clipped on either side, normals that sometimes pass through zero
  // length, over stored depths near the span depths so that the window varies (a group
  // of four may hold pixels on the nearest surface and pixels behind it).
  const PhongLight(&lights)[kPhongLightCount] = Lights();
  Numbers numbers{2025};
  const auto between = [&numbers](float lo, float hi) {
    return lo + (hi - lo) * static_cast<float>(numbers.Next(0, 1 << 20)) / 1048576.0f;
  };
  TestScreen screen(40, 4, kFloatClear), reference(40, 4, kFloatClear);
  for (int i = 0; i < 40 * 4; ++i) {
    const uint32_t stored = std::bit_cast<uint32_t>(static_cast<float>((i * 7919) % 23));
    screen.depths[i] = reference.depths[i] = stored;
    screen.pixels[i] = reference.pixels[i] = static_cast<uint32_t>(i * 2654435761u) & 0xFF3F3F3F;
  }
  int lit = 0;
  for (int i = 0; i < 400; ++i) {
    const int xLeft = numbers.Next(-8, 39), xRight = xLeft + numbers.Next(1, 23);
    const int begin = std::max(xLeft, 2), end = std::min(xRight, 38);
    if (begin >= end) continue;
    // Every other span may write its last group back whole up to column 38.
    const SpanExtent span = {i % 4, xLeft, xRight, begin - xLeft, begin, end, i % 2 * 38};
    const PhongValues left = {between(-1, 1), between(-1, 1), between(-1.2f, 0.3f), between(0, 20)};
    const PhongValues right = {between(-1, 1), between(-1, 1), between(-1.2f, 0.3f),
                               between(0, 20)};
    FillGlassSpan(screen.Target(), span, left, right, lights);
    // The span rule: steps (right - left) / n, a left clip of k pixels adds step * k, then
    // one addition per pixel.
    const float n = static_cast<float>(xRight - xLeft), k = static_cast<float>(begin - xLeft);
    const float step[4] = {(right.nx - left.nx) / n, (right.ny - left.ny) / n,
                           (right.nz - left.nz) / n, (right.depth - left.depth) / n};
    float q[4] = {left.nx + step[0] * k, left.ny + step[1] * k, left.nz + step[2] * k,
                  left.depth + step[3] * k};
    for (int x = begin; x < end; ++x) {
      const int cell = span.y * 40 + x;
      const float normal[3] = {q[0], q[1], q[2]};
      const uint32_t light =
          ReferenceGlassLight(normal, q[3], std::bit_cast<float>(reference.depths[cell]), lights);
      lit += light != 0;
      reference.pixels[cell] = AddSaturated(reference.pixels[cell], light);
      for (int c = 0; c < 4; ++c) q[c] += step[c];
    }
  }
  EXPECT_EQ(screen.pixels, reference.pixels);
  EXPECT_EQ(screen.depths, reference.depths);
  EXPECT_GT(lit, 500);
  EXPECT_TRUE(screen.GuardsIntact());
}

TEST(GlassTriangleTest, ATriangleIsLitAsItsRowsOneByOne) {
  // Tall and small triangles over random depths, lit whole and again one row band at a
  // time (one span per call): row bands walk the edges from the top as the whole does,
  // so the two agree bit for bit however many spans a triangle's rows are lit together.
  Numbers numbers{31};
  TestScreen whole(60, 90, kFloatClear), rows(60, 90, kFloatClear);
  for (int i = 0; i < 60 * 90; ++i) {
    const uint32_t stored = std::bit_cast<uint32_t>(static_cast<float>((i * 7919) % 41) / 2.0f);
    whole.depths[i] = rows.depths[i] = stored;
  }
  int lit = 0;
  for (int i = 0; i < 30; ++i) {
    const int reach = i % 3 == 0 ? 100 : 12;  // every third triangle about the Viewport's height
    const int16_t x0 = numbers.NextShort(-10, 70), y0 = numbers.NextShort(-10, 95);
    RasterVertex corners[3];
    Float4 normals[3];
    for (int k = 0; k < 3; ++k) {
      corners[k] = FloatCorner(static_cast<int16_t>(x0 + numbers.NextShort(-reach, reach)),
                               static_cast<int16_t>(y0 + numbers.NextShort(-reach, reach)),
                               static_cast<float>(numbers.NextShort(0, 200)) / 9.0f);
      normals[k] = Unit(static_cast<float>(numbers.NextShort(-9, 10)),
                        static_cast<float>(numbers.NextShort(-9, 10)),
                        static_cast<float>(numbers.NextShort(-20, 5)));
    }
    DrawGlassTriangle(whole.Target(), whole.Whole(), corners, normals, Lights());
    for (uint16_t y = 0; y < 90; ++y) {
      DrawGlassTriangle(rows.Target(), {y, static_cast<uint16_t>(y + 1), 0, 60}, corners,
                        normals, Lights());
    }
  }
  for (int i = 0; i < 60 * 90; ++i) lit += whole.pixels[i] != 0;
  EXPECT_EQ(whole.pixels, rows.pixels);
  EXPECT_GT(lit, 60 * 90 / 2);
  EXPECT_TRUE(whole.GuardsIntact());
}

TEST(GlassTriangleTest, EightAndFourPixelGroupsLightEveryTriangleAlike) {
  // Random triangles over a depth pre-pass, lit in the whole Viewport and in a band whose
  // right edge cuts groups short, eight pixels at a time and four: tall triangles give
  // more spans than are lit together, and on the wide screen single spans longer than
  // the eight-pixel path takes at once, which it cuts and goes on with.
  if (!__builtin_cpu_supports("avx2")) GTEST_SKIP() << "no 256-bit vectors";
  const bool wide = GlassWideLanes;
  struct Case {
    int width, height;
    RenderBand band;
    int xReach, yReach;  // of every fourth triangle's corners; the others reach 15
  };
  const Case cases[] = {{61, 80, {3, 77, 5, 53}, 90, 90},
                        {1400, 40, {2, 37, 9, 1391}, 1300, 40}};
  for (const Case& c : cases) {
    SCOPED_TRACE(c.width);
    TestScreen results[2][2] = {
        {TestScreen(c.width, c.height, kFloatClear), TestScreen(c.width, c.height, kFloatClear)},
        {TestScreen(c.width, c.height, kFloatClear), TestScreen(c.width, c.height, kFloatClear)}};
    for (int lanes = 0; lanes < 2; ++lanes) {
      GlassWideLanes = lanes == 1;
      Numbers numbers{4242};
      for (int i = 0; i < 40; ++i) {
        const int xReach = i % 4 == 0 ? c.xReach : 15, yReach = i % 4 == 0 ? c.yReach : 15;
        const int16_t x0 = numbers.NextShort(-10, static_cast<int16_t>(c.width + 10));
        const int16_t y0 = numbers.NextShort(-10, static_cast<int16_t>(c.height + 10));
        RasterVertex corners[3];
        Float4 normals[3];
        for (int k = 0; k < 3; ++k) {
          corners[k] = FloatCorner(static_cast<int16_t>(x0 + numbers.NextShort(-xReach, xReach)),
                                   static_cast<int16_t>(y0 + numbers.NextShort(-yReach, yReach)),
                                   static_cast<float>(numbers.NextShort(0, 300)) / 7.0f);
          normals[k] = Unit(static_cast<float>(numbers.NextShort(-9, 10)),
                            static_cast<float>(numbers.NextShort(-9, 10)),
                            static_cast<float>(numbers.NextShort(-20, 5)));
        }
        for (TestScreen& screen : results[lanes]) DrawDepthTriangle(screen.Target(), corners);
        DrawGlassTriangle(results[lanes][0].Target(), results[lanes][0].Whole(), corners,
                          normals, Lights());
        DrawGlassTriangle(results[lanes][1].Target(), c.band, corners, normals, Lights());
      }
    }
    GlassWideLanes = wide;
    EXPECT_EQ(results[1][0].pixels, results[0][0].pixels);
    EXPECT_EQ(results[1][1].pixels, results[0][1].pixels);
    const int bandPixels = (c.band.ymax - c.band.ymin) * (c.band.xmax - c.band.xmin);
    EXPECT_GT(results[0][0].PixelsWritten(), c.width * c.height / 3);
    EXPECT_GT(results[0][1].PixelsWritten(), bandPixels / 3);
    EXPECT_TRUE(results[1][1].GuardsIntact());
  }
}

TEST(GlassTriangleTest, KeptSpansLightAsASecondWalkAndARefusedTriangleIsLeftAlone) {
  // Tall triangles over a narrow band, first by the two passes of whole triangles, then
  // with their spans kept by the depth pre-pass: more rows than the spans kept at once,
  // so the later triangles are refused (untouched) and drawn by the two passes after
  // the kept ones. Both give the same cells.
  constexpr int kWidth = 7, kHeight = 4100;
  const RenderBand band = {10, 4090, 1, 6};
  TestScreen twoPasses(kWidth, kHeight, kFloatClear), kept(kWidth, kHeight, kFloatClear);
  struct Triangle {
    RasterVertex corners[3];
    Float4 normals[3];
  };
  std::vector<Triangle> triangles;
  Numbers numbers{9};
  for (int i = 0; i < 12; ++i) {
    Triangle t;
    // Wide at the top, its apex below the band: a span in nearly every row of the band.
    const int16_t xs[3] = {numbers.NextShort(-230, -200), numbers.NextShort(200, 230),
                           numbers.NextShort(2, 5)};
    const int16_t ys[3] = {numbers.NextShort(-9, -3), numbers.NextShort(-9, -3),
                           numbers.NextShort(4100, 4110)};
    for (int k = 0; k < 3; ++k) {
      t.corners[k] =
          FloatCorner(xs[k], ys[k], static_cast<float>(numbers.NextShort(0, 300)) / 7.0f);
      t.normals[k] = Unit(static_cast<float>(numbers.NextShort(-9, 10)),
                          static_cast<float>(numbers.NextShort(-9, 10)),
                          static_cast<float>(numbers.NextShort(-20, 5)));
    }
    triangles.push_back(t);
  }
  for (const Triangle& t : triangles) DrawDepthTriangle(twoPasses.Target(), band, t.corners);
  for (const Triangle& t : triangles) {
    DrawGlassTriangle(twoPasses.Target(), band, t.corners, t.normals, Lights());
  }
  BeginGlassBand();
  size_t keptCount = 0;
  while (keptCount < triangles.size()) {
    const Triangle& t = triangles[keptCount];
    const std::vector<uint32_t> depthsBefore = kept.depths;
    if (!KeepGlassTriangle(kept.Target(), band, t.corners, t.normals)) {
      EXPECT_EQ(kept.depths, depthsBefore);
      break;
    }
    ++keptCount;
  }
  ASSERT_GT(keptCount, 0u);
  ASSERT_LT(keptCount, triangles.size());
  for (size_t i = keptCount; i < triangles.size(); ++i) {
    DrawDepthTriangle(kept.Target(), band, triangles[i].corners);
  }
  LightKeptGlassTriangles(kept.Target(), PrepareGlassLights(Lights()));
  for (size_t i = keptCount; i < triangles.size(); ++i) {
    DrawGlassTriangle(kept.Target(), band, triangles[i].corners, triangles[i].normals, Lights());
  }
  EXPECT_EQ(kept.depths, twoPasses.depths);
  EXPECT_EQ(kept.pixels, twoPasses.pixels);
  EXPECT_GT(twoPasses.PixelsWritten(), 5 * 4000 / 2);
  EXPECT_TRUE(kept.GuardsIntact());
}

TEST(GlassTriangleTest, QuadrantsDrawOnlyTheirOwnPixels) {
  // Triangles across both quadrant boundaries, drawn whole and by the four quadrants over
  // the same depths: each quadrant lights its own pixels as the whole pass does and no other.
  // A right quadrant starts a clipped span at step * (xmin - xL) where the whole pass adds
  // step pixel by pixel, so a channel may differ by one.
  const RenderBand quadrants[4] = {
      {0, 15, 0, 20}, {0, 15, 20, 40}, {15, 30, 0, 20}, {15, 30, 20, 40}};
  Numbers numbers{77};
  int seamPixels = 0;
  for (int i = 0; i < 40; ++i) {
    RasterVertex corners[3];
    Float4 normals[3];
    for (int k = 0; k < 3; ++k) {
      corners[k] = FloatCorner(numbers.NextShort(-10, 50), numbers.NextShort(-8, 38),
                               static_cast<float>(numbers.NextShort(1, 500)) / 7.0f);
      normals[k] = Unit(static_cast<float>(numbers.NextShort(-9, 10)),
                        static_cast<float>(numbers.NextShort(-9, 10)),
                        static_cast<float>(numbers.NextShort(-20, -1)));
    }
    TestScreen whole(40, 30, kFloatClear);
    DrawDepthTriangle(whole.Target(), corners);
    std::vector<TestScreen> parts(4, whole);
    DrawGlassTriangle(whole.Target(), whole.Whole(), corners, normals, Lights());
    for (int q = 0; q < 4; ++q) {
      DrawGlassTriangle(parts[q].Target(), quadrants[q], corners, normals, Lights());
    }
    for (int y = 0; y < 30; ++y) {
      for (int x = 0; x < 40; ++x) {
        for (int q = 0; q < 4; ++q) {
          const bool own = y >= quadrants[q].ymin && y < quadrants[q].ymax &&
                           x >= quadrants[q].xmin && x < quadrants[q].xmax;
          if (!own) {
            ASSERT_FALSE(parts[q].PixelWritten(x, y)) << "quadrant " << q << " at " << x;
            continue;
          }
          for (int b = 0; b < 3; ++b) {
            ASSERT_NEAR(Byte(parts[q].Pixel(x, y), b), Byte(whole.Pixel(x, y), b), 1)
                << "quadrant " << q << " at " << x << ", " << y;
          }
          seamPixels += (x == 19 || x == 20 || y == 14 || y == 15) && whole.PixelWritten(x, y);
        }
      }
    }
  }
  EXPECT_GT(seamPixels, 100);
}

}  // namespace
