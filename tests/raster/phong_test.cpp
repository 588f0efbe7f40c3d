// The per-pixel lighting drawers: the three-light formula, the bilinear filter, the 22.10
// edges, the quadrant seams and the four-pixel spans against a one-pixel-at-a-time
// reference.
#include "raster/phong.h"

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

// A corner with a float depth; its integer depth is not read.
RasterVertex FloatCorner(int16_t x, int16_t y, float depth) { return {x, y, 0, depth}; }

constexpr int kMap = 512;
constexpr int kTexels = kMap * kMap;

const PhongLight (&NormalisedLights())[kPhongLightCount] {
  NormalisePhongLights();
  return PhongLights;
}

Float4 Unit(float x, float y, float z) {
  const float length = std::sqrt(x * x + y * y + z * z);
  return {x / length, y / length, z / length, 0.0f};
}

int Byte(uint32_t pixel, int index) { return static_cast<int>(pixel >> (8 * index) & 0xFF); }

TEST(PhongLightsTest, NormalisationGivesUnitDirectionsAndCanBeRepeated) {
  NormalisePhongLights();
  const PhongLight first[kPhongLightCount] = {PhongLights[0], PhongLights[1], PhongLights[2]};
  NormalisePhongLights();
  for (int i = 0; i < kPhongLightCount; ++i) {
    const Float4& d = PhongLights[i].direction;
    EXPECT_NEAR(d.x * d.x + d.y * d.y + d.z * d.z, 1.0f, 1e-6f) << i;
    EXPECT_EQ(std::bit_cast<uint32_t>(d.x), std::bit_cast<uint32_t>(first[i].direction.x));
    EXPECT_EQ(std::bit_cast<uint32_t>(d.z), std::bit_cast<uint32_t>(first[i].direction.z));
  }
  EXPECT_FLOAT_EQ(PhongLights[1].direction.x, -0.5f / std::sqrt(1.5f));
  EXPECT_FLOAT_EQ(PhongLights[2].direction.z, -1.0f / std::sqrt(1.5f));
}

TEST(PhongTriangleTest, ThreeLightsCombineByTheirMaximum) {
  // With all corners sharing one normal every pixel gets the same colour.
  struct Case {
    const char* name;
    Float4 normal;
    int blue, green, red;
  };
  const Case cases[] = {
      // Light 1 gives (305, 304, 49), limited to 255; lights 2 and 3 give red 64.3, 115.7.
      {"towards the viewer", {0, 0, -1, 0}, 255, 255, 116},
      {"not of unit length", {0, 0, -3, 0}, 255, 255, 116},
      {"perpendicular to all three", Unit(1, -1, 0), 0, 0, 0},
      // d = -1 for light 2: specular minus diffuse, more than lights 1 and 3 give.
      {"against light 2", Unit(0.5f, 0.5f, 1), 223, 228, 238},
  };
  const PhongLight(&lights)[kPhongLightCount] = NormalisedLights();
  for (const Case& c : cases) {
    const RasterVertex corners[3] = {FloatCorner(1, 1, 3.5f), FloatCorner(14, 2, 3.5f),
                                     FloatCorner(4, 11, 3.5f)};
    const Float4 normals[3] = {c.normal, c.normal, c.normal};
    TestScreen screen(16, 12, kFloatClear);
    DrawPhongTriangle(screen.Target(), screen.Whole(), corners, normals, lights);
    int drawn = 0;
    for (int y = 0; y < 12; ++y) {
      for (int x = 0; x < 16; ++x) {
        if (!screen.DepthWritten(x, y)) continue;
        ++drawn;
        const uint32_t pixel = screen.Pixel(x, y);
        ASSERT_NEAR(Byte(pixel, 0), c.blue, 1) << c.name;
        ASSERT_NEAR(Byte(pixel, 1), c.green, 1) << c.name;
        ASSERT_NEAR(Byte(pixel, 2), c.red, 1) << c.name;
        ASSERT_EQ(Byte(pixel, 3), 0) << c.name;
        ASSERT_EQ(screen.FloatDepth(x, y), 3.5f) << c.name;
      }
    }
    EXPECT_GT(drawn, 40) << c.name;
  }
}

TEST(PhongTriangleTest, EdgesStepXIn22_10) {
  // The long edge from (16, 0) to (0, 17) steps -16 * 1024 / 17 = -963 (truncated) per
  // row: row 16 starts at 16 - 15.05 -> column 0. In 24.8 (-240 per row) it would start at
  // column 1.
  const RasterVertex corners[3] = {FloatCorner(16, 0, 1), FloatCorner(40, 0, 1),
                                   FloatCorner(0, 17, 1)};
  const Float4 normals[3] = {{0, 0, -1, 0}, {0, 0, -1, 0}, {0, 0, -1, 0}};
  const TexturePoint texCoords[3] = {{0, 0}, {0, 0}, {0, 0}};
  const std::vector<uint32_t> texture(kTexels, 0x00FFFFFF);
  const Float4 light = {0, 0, -1, 0};
  TestScreen phong(42, 18, kFloatClear), bilinear(42, 18, kFloatClear);
  DrawPhongTriangle(phong.Target(), phong.Whole(), corners, normals, NormalisedLights());
  DrawBilinearPhongTriangle(bilinear.Target(), bilinear.Whole(), corners, normals, texCoords,
                            texture.data(), light);
  for (const TestScreen* screen : {&phong, &bilinear}) {
    EXPECT_TRUE(screen->DepthWritten(0, 16));
    EXPECT_TRUE(screen->DepthWritten(1, 16));
    EXPECT_FALSE(screen->DepthWritten(2, 16));
    EXPECT_FALSE(screen->DepthWritten(0, 17));
  }
}

TEST(PhongSpanTest, ZeroLengthNormalGivesBlackAndStoresItsDepth) {
  // From (0, 0, -1) to (0, 0, 1) over two pixels: the second has the normal (0, 0, 0).
  const SpanExtent span = {0, 0, 2, 0, 0, 2};
  TestScreen phong(3, 1, kFloatClear), bilinear(3, 1, kFloatClear);
  phong.pixels[1] = bilinear.pixels[1] = 0x12345678;
  FillPhongSpan(phong.Target(), span, {0, 0, -1, 2.0f}, {0, 0, 1, 4.0f}, NormalisedLights());
  const std::vector<uint32_t> texture(kTexels, 0x00FFFFFF);
  FillBilinearPhongSpan(bilinear.Target(), span, {{0, 0, -1, 2.0f}, 5, 5}, {{0, 0, 1, 4.0f}, 5, 5},
                        texture.data(), {0, 0, -1, 0});
  EXPECT_EQ(phong.Pixel(0, 0) & 0xFFFF, 0xFFFFu);
  EXPECT_EQ(bilinear.Pixel(0, 0), 0xFEFEFEFEu);  // 255 * 255 >> 8
  for (const TestScreen* screen : {&phong, &bilinear}) {
    EXPECT_EQ(screen->Pixel(1, 0), 0u);
    EXPECT_EQ(screen->FloatDepth(1, 0), 3.0f);
    EXPECT_FALSE(screen->DepthWritten(2, 0));
  }
}

TEST(BilinearPhongSpanTest, FiltersFourTexelsAndScalesBy255DSquared) {
  // A few texels are set on a black map. Light (0, 0, -1); I = 255 d^2.
  struct Texel {
    int column, row;
    uint32_t value;
  };
  const std::vector<Texel> texels = {
      {10, 20, 0x00C08040},  {11, 20, 0x000000FF},  {10, 21, 0x0000FF00},  {11, 21, 0x00FF0000},
      {30, 40, 0x0000FF00},  {31, 40, 0x00000064},  {30, 41, 0x000000C8},  {31, 41, 0x00000028},
      {510, 70, 0x00102030}, {511, 70, 0x00FFFFFF}, {510, 71, 0x00FFFFFF}, {40, 510, 0x00102030},
      {41, 510, 0x00FFFFFF}, {40, 511, 0x00FFFFFF}, {0, 90, 0x00102030},   {1, 90, 0x00FFFFFF},
  };
  std::vector<uint32_t> texture(kTexels, 0);
  for (const Texel& t : texels) texture[t.row * kMap + t.column] = t.value;
  struct Case {
    const char* name;
    float u, v;
    Float4 normal;
    uint32_t expected;
  };
  const Case cases[] = {
      // round(255 * byte) >> 8 for 0x40, 0x80, 0xC0; X = the red byte.
      {"grid point", 10, 20, {0, 0, -1, 0}, 0xBFBF7F3F},
      {"normal against the light", 10, 20, {0, 0, 1, 0}, 0xBFBF7F3F},
      {"normal not of unit length", 10, 20, {0, 0, -7, 0}, 0xBFBF7F3F},
      {"perpendicular to the light", 10, 20, {0, 1, 0, 0}, 0},
      // d^2 = 0.5: I = 127.5; 127.5 * 0xC0 = 24480 -> 95, 127.5 * 0x80 = 16320 -> 63,
      // 127.5 * 0x40 = 8160 -> 31.
      {"at 45 degrees", 10, 20, {0, 1, -1, 0}, 0x5F5F3F1F},
      // Weights 0.375, 0.375, 0.125, 0.125: blue s = 37.5 + 25 + 5 = 67.5, 255 s = 17212.5
      // -> 17212 (ties to even) -> 67; green s = 95.625 -> 24384.375 -> 95.
      {"between texels", 30.5f, 40.25f, {0, 0, -1, 0}, 0x00005F43},
      // Column or row 511 gets weight 0.
      {"last column", 510, 70, {0, 0, -1, 0}, 0x0F0F1F2F},
      {"past the last column", 600, 70, {0, 0, -1, 0}, 0x0F0F1F2F},
      {"past the last row", 40, 510.75f, {0, 0, -1, 0}, 0x0F0F1F2F},
      {"below column 0", -3, 90, {0, 0, -1, 0}, 0x0F0F1F2F},
  };
  for (const Case& c : cases) {
    TestScreen screen(5, 1, kFloatClear);
    const BilinearPhongValues values = {{c.normal.x, c.normal.y, c.normal.z, 1.0f}, c.u, c.v};
    FillBilinearPhongSpan(screen.Target(), {0, 0, 5, 0, 0, 5}, values, values, texture.data(),
                          {0, 0, -1, 0});
    for (int x = 0; x < 5; ++x) EXPECT_EQ(screen.Pixel(x, 0), c.expected) << c.name << " " << x;
  }
}

// One pixel at a time in the order the lighting is written down, as the reference for
// the four-pixel spans.
struct ReferenceLit {
  float nx, ny, nz, depth, u, v;
};

uint8_t ReferenceByte(long value) { return static_cast<uint8_t>(std::clamp(value, 0L, 255L)); }

// The unit normal, or false for a normal without length.
bool ReferenceUnit(const ReferenceLit& q, float (&m)[3]) {
  const float squared = q.nx * q.nx + q.ny * q.ny + q.nz * q.nz;
  if (!(squared > 0.0f)) return false;
  const float reciprocal = 1.0f / std::sqrt(squared);
  m[0] = q.nx * reciprocal;
  m[1] = q.ny * reciprocal;
  m[2] = q.nz * reciprocal;
  return true;
}

float ReferenceDot(const float (&m)[3], const Float4& d) {
  return m[0] * d.x + m[1] * d.y + m[2] * d.z;
}

uint32_t ReferencePhongPixel(const ReferenceLit& q, const PhongLight (&lights)[3]) {
  float m[3];
  if (!ReferenceUnit(q, m)) return 0;
  float acc[3] = {0, 0, 0};
  for (const PhongLight& light : lights) {
    const float d = ReferenceDot(m, light.direction);
    const float d2 = d * d, d4 = d2 * d2, d8 = d4 * d4;
    const float diffuse[3] = {light.diffuse.x, light.diffuse.y, light.diffuse.z};
    const float specular[3] = {light.specular.x, light.specular.y, light.specular.z};
    for (int k = 0; k < 3; ++k) {
      acc[k] = std::max(acc[k], std::min(d * diffuse[k] + d8 * specular[k], 255.0f));
    }
  }
  return ReferenceByte(std::lrint(acc[0])) | ReferenceByte(std::lrint(acc[1])) << 8 |
         ReferenceByte(std::lrint(acc[2])) << 16;
}

uint32_t ReferenceBilinearPixel(const ReferenceLit& q, const std::vector<uint32_t>& texture,
                                const Float4& light) {
  float m[3];
  if (!ReferenceUnit(q, m)) return 0;
  const float d = ReferenceDot(m, light);
  const float intensity = 255.0f * (d * d);
  const float u = std::clamp(q.u, 0.0f, 510.0f), v = std::clamp(q.v, 0.0f, 510.0f);
  const int iu = static_cast<int>(u), iv = static_cast<int>(v);
  const float fu = u - static_cast<float>(iu), fv = v - static_cast<float>(iv);
  const float w00 = (1 - fu) * (1 - fv), w10 = fu * (1 - fv), w01 = (1 - fu) * fv, w11 = fu * fv;
  const uint32_t t00 = texture[iv * kMap + iu], t10 = texture[iv * kMap + iu + 1];
  const uint32_t t01 = texture[(iv + 1) * kMap + iu], t11 = texture[(iv + 1) * kMap + iu + 1];
  uint8_t bytes[3];
  for (int k = 0; k < 3; ++k) {
    const auto c = [k](uint32_t t) { return static_cast<float>(t >> (8 * k) & 0xFF); };
    const float s = w00 * c(t00) + w10 * c(t10) + w01 * c(t01) + w11 * c(t11);
    bytes[k] = ReferenceByte(std::lrint(intensity * s) >> 8);
  }
  return bytes[0] | bytes[1] << 8 | bytes[2] << 16 | static_cast<uint32_t>(bytes[2]) << 24;
}

// The span rule: steps (right - left) / n, a left clip of k pixels adds step * k, then
// every pixel advances by one addition whether it was drawn or not.
// Applies op to each quantity of a and b.
template <class Op>
ReferenceLit Each(const ReferenceLit& a, const ReferenceLit& b, Op op) {
  return {op(a.nx, b.nx),       op(a.ny, b.ny), op(a.nz, b.nz),
          op(a.depth, b.depth), op(a.u, b.u),   op(a.v, b.v)};
}

template <class PixelOf>
void ReferenceSpan(TestScreen& screen, const SpanExtent& span, const ReferenceLit& left,
                   const ReferenceLit& right, PixelOf pixelOf) {
  const float n = static_cast<float>(span.xRight - span.xLeft);
  const float k = static_cast<float>(span.skipped);
  const ReferenceLit step = Each(right, left, [n](float r, float l) { return (r - l) / n; });
  ReferenceLit q = Each(left, step, [k](float l, float s) { return l + s * k; });
  for (int x = span.xBegin; x < span.xEnd; ++x) {
    float* stored = reinterpret_cast<float*>(&screen.depths[span.y * screen.width + x]);
    if (q.depth < *stored) {
      *stored = q.depth;
      screen.pixels[span.y * screen.width + x] = pixelOf(q);
    }
    q = Each(q, step, [](float value, float s) { return value + s; });
  }
}

// A deterministic stream of spans: random ends, some clipped on either side, random
// normals (some crossing zero length), stored depths that let about half the pixels in.
struct SpanCase {
  SpanExtent span;
  ReferenceLit left, right;
};

std::vector<SpanCase> SpanCases(int width) {
  uint32_t seed = 2024;
  const auto unit = [&seed]() {
    seed = seed * 1664525u + 1013904223u;
    return static_cast<float>(seed >> 8) / 16777216.0f;
  };
  const auto between = [&unit](float lo, float hi) { return lo + (hi - lo) * unit(); };
  std::vector<SpanCase> cases;
  for (int i = 0; i < 400; ++i) {
    const int xLeft = static_cast<int>(between(-8, static_cast<float>(width - 1)));
    const int xRight = xLeft + 1 + static_cast<int>(between(0, 22));
    const int begin = std::max(xLeft, 2), end = std::min(xRight, width - 2);
    if (begin >= end) continue;
    const auto lit = [&]() {
      return ReferenceLit{between(-1, 1), between(-1, 1),    between(-1.2f, 0.3f),
                          between(0, 20), between(-20, 530), between(-20, 530)};
    };
    const int limit = i % 3 == 0 ? end : width;  // pixels past the end written back, or none
    cases.push_back({{i % 4, xLeft, xRight, begin - xLeft, begin, end, limit}, lit(), lit()});
  }
  return cases;
}

// Fills every span of SpanCases(40) by fill(screen, case) into one screen and by the
// reference with pixelOf into another, both over the same scrambled depths, and expects
// the two equal bit for bit with enough pixels drawn to say something: four pixels at a
// time, and eight where the processor can.
template <class Fill, class PixelOf>
void ExpectSpansEqualTheReference(Fill fill, PixelOf pixelOf) {
  const bool wide = LitWideLanes;
  for (const bool eight : {false, true}) {
    if (eight && !__builtin_cpu_supports("avx2")) continue;
    LitWideLanes = eight;
    TestScreen screen(40, 4, kFloatClear), reference(40, 4, kFloatClear);
    for (TestScreen* scrambled : {&screen, &reference}) {
      for (int i = 0; i < 40 * 4; ++i) {
        scrambled->depths[i] = std::bit_cast<uint32_t>(static_cast<float>((i * 7919) % 23));
      }
    }
    for (const SpanCase& c : SpanCases(40)) {
      fill(screen, c);
      ReferenceSpan(reference, c.span, c.left, c.right, pixelOf);
    }
    EXPECT_EQ(screen.pixels, reference.pixels) << eight;
    EXPECT_EQ(screen.depths, reference.depths) << eight;
    EXPECT_GT(screen.PixelsWritten(), 80);
  }
  LitWideLanes = wide;
}

TEST(PhongSpanTest, FourPixelSpansEqualTheOnePixelReferenceBitForBit) {
  const PhongLight(&lights)[kPhongLightCount] = NormalisedLights();
  ExpectSpansEqualTheReference(
      [&](TestScreen& screen, const SpanCase& c) {
        const ReferenceLit& l = c.left;
        const ReferenceLit& r = c.right;
        FillPhongSpan(screen.Target(), c.span, {l.nx, l.ny, l.nz, l.depth},
                      {r.nx, r.ny, r.nz, r.depth}, lights);
      },
      [&](const ReferenceLit& q) { return ReferencePhongPixel(q, lights); });
}

TEST(BilinearPhongSpanTest, FourPixelSpansEqualTheOnePixelReferenceBitForBit) {
  std::vector<uint32_t> texture(kTexels);
  for (uint32_t i = 0; i < kTexels; ++i) texture[i] = (i * 2654435761u) >> 8;
  const Float4 light = Unit(0.3f, -0.4f, -1.0f);
  ExpectSpansEqualTheReference(
      [&](TestScreen& screen, const SpanCase& c) {
        const ReferenceLit& l = c.left;
        const ReferenceLit& r = c.right;
        FillBilinearPhongSpan(screen.Target(), c.span, {{l.nx, l.ny, l.nz, l.depth}, l.u, l.v},
                              {{r.nx, r.ny, r.nz, r.depth}, r.u, r.v}, texture.data(), light);
      },
      [&](const ReferenceLit& q) { return ReferenceBilinearPixel(q, texture, light); });
}

// Triangles across both quadrant boundaries of a 40 x 30 Viewport, some past its edges.
struct LitTriangle {
  RasterVertex corners[3];
  Float4 normals[3];
  TexturePoint texCoords[3];
};

// count triangles on and a little past a 41 x 30 screen, facing the viewer, of only
// three depths, so that many pixels tie.
std::vector<LitTriangle> FewDepthTriangles(uint32_t seed, size_t count) {
  Numbers numbers{seed};
  const auto next = [&numbers](int lo, int hi) { return numbers.NextShort(lo, hi); };
  std::vector<LitTriangle> pile(count);
  for (LitTriangle& t : pile) {
    for (int k = 0; k < 3; ++k) {
      t.corners[k] = FloatCorner(next(-6, 46), next(-4, 34), static_cast<float>(next(1, 4)));
      t.normals[k] = Unit(0.0f, 0.0f, -1.0f);
    }
  }
  return pile;
}

std::vector<LitTriangle> SeamTriangles() {
  Numbers numbers{77};
  const auto next = [&numbers](int lo, int hi) { return numbers.NextShort(lo, hi); };
  std::vector<LitTriangle> triangles;
  for (int i = 0; i < 40; ++i) {
    LitTriangle t;
    for (int k = 0; k < 3; ++k) {
      t.corners[k] =
          FloatCorner(next(-10, 50), next(-8, 38), static_cast<float>(next(1, 500)) / 7.0f);
      t.normals[k] = Unit(static_cast<float>(next(-9, 10)), static_cast<float>(next(-9, 10)),
                          static_cast<float>(next(-20, -1)));
      t.texCoords[k] = {static_cast<uint16_t>(next(0, 513)), static_cast<uint16_t>(next(0, 513))};
    }
    triangles.push_back(t);
  }
  return triangles;
}

void DrawSeamTriangle(TestScreen& screen, const RenderBand& band, const LitTriangle& t,
                      bool bilinear, const std::vector<uint32_t>& texture) {
  if (bilinear) {
    DrawBilinearPhongTriangle(screen.Target(), band, t.corners, t.normals, t.texCoords,
                              texture.data(), Unit(0.2f, 0.1f, -1.0f));
  } else {
    DrawPhongTriangle(screen.Target(), band, t.corners, t.normals, NormalisedLights());
  }
}

bool Inside(const RenderBand& band, int x, int y) {
  return y >= band.ymin && y < band.ymax && x >= band.xmin && x < band.xmax;
}

TEST(PhongTriangleTest, QuadrantsSplitEveryTriangleWithoutGapOrOverlap) {
  // Each triangle is drawn whole and by the four quadrants, each into its own screen.
  // Every pixel of the whole pass is drawn by exactly one quadrant, its own. The right
  // quadrants start a clipped span at step * (xmin - xL) where the whole pass has added
  // step pixel by pixel, so their values may differ in the last bits; the left ones match.
  std::vector<uint32_t> texture(kTexels);
  for (uint32_t i = 0; i < kTexels; ++i) texture[i] = (i * 40503u) & 0xFFFFFF;
  const RenderBand quadrants[4] = {
      {0, 15, 0, 20}, {0, 15, 20, 40}, {15, 30, 0, 20}, {15, 30, 20, 40}};
  for (const bool bilinear : {false, true}) {
    int seamPixels = 0;
    for (const LitTriangle& t : SeamTriangles()) {
      TestScreen whole(40, 30, kFloatClear);
      DrawSeamTriangle(whole, whole.Whole(), t, bilinear, texture);
      std::vector<TestScreen> parts(4, TestScreen(40, 30, kFloatClear));
      for (int q = 0; q < 4; ++q) DrawSeamTriangle(parts[q], quadrants[q], t, bilinear, texture);
      for (int y = 0; y < 30; ++y) {
        for (int x = 0; x < 40; ++x) {
          int owners = 0, owner = 0;
          for (int q = 0; q < 4; ++q) {
            if (parts[q].DepthWritten(x, y)) {
              owner = q;
              ++owners;
            }
          }
          ASSERT_EQ(owners, whole.DepthWritten(x, y) ? 1 : 0) << bilinear << " " << x << ", " << y;
          if (owners == 0) continue;
          ASSERT_TRUE(Inside(quadrants[owner], x, y)) << x << ", " << y;
          const TestScreen& part = parts[owner];
          if (x < 20) {
            ASSERT_EQ(part.Pixel(x, y), whole.Pixel(x, y)) << x << ", " << y;
            ASSERT_EQ(part.depths[y * 40 + x], whole.depths[y * 40 + x]) << x << ", " << y;
          } else {
            ASSERT_NEAR(part.FloatDepth(x, y), whole.FloatDepth(x, y), 1e-4f) << x << ", " << y;
            for (int b = 0; b < 4; ++b) {
              ASSERT_NEAR(Byte(part.Pixel(x, y), b), Byte(whole.Pixel(x, y), b), 1) << x;
            }
          }
        }
      }
      // Pixels drawn on both sides of the vertical and of the horizontal seam.
      for (int y = 0; y < 30; ++y)
        seamPixels += whole.DepthWritten(19, y) && whole.DepthWritten(20, y);
      for (int x = 0; x < 40; ++x)
        seamPixels += whole.DepthWritten(x, 14) && whole.DepthWritten(x, 15);
    }
    EXPECT_GT(seamPixels, 40) << bilinear;
  }
}

TEST(PhongTriangleTest, QueuedTrianglesDrawTheImageOfDrawingEachAsItComes) {
  // Small triangles piled on one spot, all queued before any is drawn: their colours wait
  // while later triangles are depth-tested, and must still land in drawing order.
  // Bilinear ones with one light, then with another, then Phong ones, then bilinear ones.
  std::vector<uint32_t> texture(kTexels);
  for (uint32_t i = 0; i < kTexels; ++i) texture[i] = (i * 2246822519u) >> 8;
  const PhongLightLanes lights = LanesOf(NormalisedLights());
  const Float4 directions[2] = {Unit(0.2f, 0.1f, -1.0f), Unit(-0.6f, 0.3f, -1.0f)};
  Numbers numbers{31};
  const auto next = [&numbers](int lo, int hi) { return numbers.NextShort(lo, hi); };
  std::vector<LitTriangle> pile(60);
  for (LitTriangle& t : pile) {
    for (int k = 0; k < 3; ++k) {
      t.corners[k] = FloatCorner(next(12, 24), next(10, 20), static_cast<float>(next(1, 40)));
      t.normals[k] = Unit(static_cast<float>(next(-9, 10)), static_cast<float>(next(-9, 10)),
                          static_cast<float>(next(-20, -1)));
      t.texCoords[k] = {static_cast<uint16_t>(next(0, 513)), static_cast<uint16_t>(next(0, 513))};
    }
  }
  const auto isPhong = [](int i) { return i >= 30 && i < 45; };
  const auto lightOf = [&directions](int i) { return directions[i >= 15 && i < 30 ? 1 : 0]; };
  TestScreen queued(40, 30, kFloatClear);
  for (int i = 0; i < 60; ++i) {
    const LitTriangle& t = pile[i];
    if (isPhong(i)) {
      QueuePhongTriangle(queued.Target(), queued.Whole(), t.corners, t.normals, lights);
    } else {
      QueueBilinearPhongTriangle(queued.Target(), queued.Whole(), t.corners, t.normals,
                                 t.texCoords, texture.data(), lightOf(i));
    }
  }
  DrawQueuedLitGroups();
  TestScreen direct(40, 30, kFloatClear);
  int overdrawn = 0;
  for (int i = 0; i < 60; ++i) {
    const LitTriangle& t = pile[i];
    const std::vector<uint32_t> before = direct.pixels;
    if (isPhong(i)) {
      DrawPhongTriangle(direct.Target(), direct.Whole(), t.corners, t.normals, lights);
    } else {
      DrawBilinearPhongTriangle(direct.Target(), direct.Whole(), t.corners, t.normals,
                                t.texCoords, texture.data(), lightOf(i));
    }
    for (int k = 0; k < 40 * 30; ++k) overdrawn += before[k] != 0 && direct.pixels[k] != before[k];
  }
  EXPECT_EQ(queued.pixels, direct.pixels);
  EXPECT_EQ(queued.depths, direct.depths);
  EXPECT_GT(overdrawn, 50);  // later triangles do cover earlier ones here
}

TEST(PhongTriangleTest, MarkingOutOfOrderLeavesTheCellsOfMarkingInOrder) {
  // Triangles with few depths (so that many tie) on the seam of two bands: marked in
  // order, and marked with the odd ones first and the even ones after, out of order, in
  // reverse. Both must leave the same marks and depths; marks of an earlier pass with
  // the same face indices, over depths equal to this pass's, are not taken for its own.
  const std::vector<LitTriangle> pile = FewDepthTriangles(71, 80);
  const RenderBand bands[] = {{0, 17, 0, 21}, {0, 17, 21, 41}, {17, 30, 0, 21}, {17, 30, 21, 41}};
  constexpr uint32_t kEarlier = 3u << 16, kThis = 4u << 16;
  // Depths left by earlier triangles beside the stale marks, of the same few values.
  TestScreen inOrder(41, 30, kFloatClear);
  const PhongLightLanes lights = LanesOf(NormalisedLights());
  for (int i = 0; i < 6; ++i) {
    DrawPhongTriangle(inOrder.Target(), inOrder.Whole(), pile[79 - i].corners,
                      pile[79 - i].normals, lights);
  }
  TestScreen outOfOrder = inOrder;
  std::vector<uint32_t> orderedMarks(41 * 30), mixedMarks(41 * 30);
  for (uint32_t k = 0; k < orderedMarks.size(); ++k) orderedMarks[k] = kEarlier | (k % 80);
  mixedMarks = orderedMarks;
  for (const RenderBand& band : bands) {
    for (uint32_t i = 0; i < pile.size(); ++i) {
      MarkNearestLitTriangle(inOrder.Target(), band, pile[i].corners, pile[i].normals,
                             orderedMarks.data(), kThis | i);
    }
    for (uint32_t i = 1; i < pile.size(); i += 2) {
      MarkNearestLitTriangle(outOfOrder.Target(), band, pile[i].corners, pile[i].normals,
                             mixedMarks.data(), kThis | i);
    }
    for (int i = static_cast<int>(pile.size()) - 2; i >= 0; i -= 2) {
      MarkNearestLitTriangleOutOfOrder(outOfOrder.Target(), band, pile[i].corners,
                                       pile[i].normals, mixedMarks.data(), kThis | i);
    }
  }
  EXPECT_EQ(mixedMarks, orderedMarks);
  EXPECT_EQ(outOfOrder.depths, inOrder.depths);
  // Even faces keep cells, among them cells an odd face of the same depth reached first.
  int evenKept = 0;
  for (const uint32_t cell : orderedMarks) evenKept += (cell >> 16) == 4 && cell % 2 == 0;
  EXPECT_GT(evenKept, 100);
}

TEST(PhongTriangleTest, MarkingThatColoursAsItGoesGivesTheImageOfDrawingEachInTurn) {
  // Triangles of few depths (so that many tie), with normals and texture points of their
  // own, on the seams of four bands. Marked and coloured at once, the odd ones in order
  // and then the even ones in reverse, out of order, they must leave the pixels and
  // depths of drawing them all in order: over the picture of earlier triangles as it is,
  // and over stale buffers taken as cleared (then cleared where unmarked, after the pass
  // or between its parts) as over cleared ones.
  std::vector<uint32_t> texture(kTexels);
  for (uint32_t i = 0; i < kTexels; ++i) texture[i] = (i * 2654435761u) >> 8;
  const PhongLightLanes lights = LanesOf(NormalisedLights());
  const Float4 direction = Unit(-0.3f, 0.2f, -1.0f);
  std::vector<LitTriangle> pile = FewDepthTriangles(61, 80);
  Numbers numbers{67};
  for (LitTriangle& t : pile) {
    for (int k = 0; k < 3; ++k) {
      t.normals[k] = Unit(static_cast<float>(numbers.NextShort(-9, 10)),
                          static_cast<float>(numbers.NextShort(-9, 10)),
                          static_cast<float>(numbers.NextShort(-20, -1)));
      t.texCoords[k] = {static_cast<uint16_t>(numbers.NextShort(0, 513)),
                        static_cast<uint16_t>(numbers.NextShort(0, 513))};
    }
  }
  pile[5].normals[0] = pile[5].normals[1] = pile[5].normals[2] = {0.0f, 0.0f, 0.0f, 0.0f};
  const RenderBand bands[] = {{0, 17, 0, 21}, {0, 17, 21, 41}, {17, 30, 0, 21}, {17, 30, 21, 41}};
  constexpr uint32_t kEarlier = 3u << 16, kThis = 4u << 16;
  const float clearDepth = std::bit_cast<float>(kFloatClear);
  for (const bool bilinear : {false, true}) {
    for (const bool clears : {false, true}) {
      TestScreen direct(41, 30, kFloatClear);
      if (!clears) {
        for (int i = 0; i < 6; ++i) {
          DrawPhongTriangle(direct.Target(), direct.Whole(), pile[79 - i].corners,
                            pile[79 - i].normals, lights);
        }
      }
      TestScreen marked = direct;
      std::vector<uint32_t> marks(41 * 30);
      for (uint32_t k = 0; k < marks.size(); ++k) {
        marks[k] = kEarlier | (k % 80);
        if (clears) {
          marked.pixels[k] = 0x123456 + k;
          marked.depths[k] = std::bit_cast<uint32_t>(static_cast<float>(k % 5) * 0.75f);
        }
      }
      const auto markFace = [&](const RenderBand& band, uint32_t i, bool outOfOrder) {
        const LitTriangle& t = pile[i];
        const float* unmarked = clears ? &clearDepth : nullptr;
        if (bilinear) {
          return MarkAndQueueBilinearPhongTriangle(marked.Target(), band, t.corners, t.normals,
                                                   t.texCoords, texture.data(), direction,
                                                   marks.data(), kThis | i, unmarked, outOfOrder);
        }
        return MarkAndQueuePhongTriangle(marked.Target(), band, t.corners, t.normals, lights,
                                         marks.data(), kThis | i, unmarked, outOfOrder);
      };
      for (const RenderBand& band : bands) {
        for (uint32_t i = 0; i < pile.size(); ++i) {
          const LitTriangle& t = pile[i];
          if (bilinear) {
            DrawBilinearPhongTriangle(direct.Target(), band, t.corners, t.normals, t.texCoords,
                                      texture.data(), direction);
          } else {
            DrawPhongTriangle(direct.Target(), band, t.corners, t.normals, lights);
          }
        }
        for (uint32_t i = 1; i < pile.size(); i += 2) {
          const bool took = markFace(band, i, false);
          bool kept = false;
          for (int y = band.ymin; y < band.ymax; ++y) {
            for (int x = band.xmin; x < band.xmax; ++x) kept |= marks[y * 41 + x] == (kThis | i);
          }
          EXPECT_EQ(took, kept) << i;  // just after its marking
        }
        // The unmarked cells cleared after the pass, or (in the right bands) as the depth
        // blocks are measured between its two parts.
        const PixelArea area = {band.xmin, band.ymin, band.xmax, band.ymax};
        const bool clearWhileMeasuring = clears && band.xmin != 0;
        if (clearWhileMeasuring) {
          DepthBlocks blocks;
          MeasureDepthBlocks(marked.Target(), area, &blocks, marks.data(), kThis, clearDepth, true);
        }
        for (int i = static_cast<int>(pile.size()) - 2; i >= 0; i -= 2) markFace(band, i, true);
        if (clears && !clearWhileMeasuring) {
          ClearUnmarkedCells(marked.Target(), area, marks.data(), kThis, clearDepth);
        }
        DrawQueuedLitGroups();
      }
      EXPECT_EQ(marked.pixels, direct.pixels) << bilinear << clears;
      EXPECT_EQ(marked.depths, direct.depths) << bilinear << clears;
      // Even faces keep cells, and the face without a normal colours its cells 0.
      int evenKept = 0;
      for (const uint32_t cell : marks) evenKept += (cell >> 16) == 4 && cell % 2 == 0;
      EXPECT_GT(evenKept, 100);
      EXPECT_GT(std::count(marks.begin(), marks.end(), kThis | 5u), 0);
    }
  }
}

TEST(PhongTriangleTest, MarkingOverUnclearedCellsTakesTheUnmarkedOnesAsCleared) {
  // One band marked over cleared buffers, and over buffers left as an earlier frame
  // drew them (stale marks, depths and pixels) with the unmarked cells taken as
  // cleared, then cleared where unmarked. Both must leave the same marks and depths;
  // every unmarked pixel is 0 again, and the marked ones are coloured after.
  const std::vector<LitTriangle> pile = FewDepthTriangles(83, 40);
  const float clearDepth = std::bit_cast<float>(kFloatClear);
  const RenderBand band = {3, 27, 0, 41};
  const PixelArea area = {0, 3, 41, 27};
  constexpr uint32_t kEarlier = 3u << 16, kThis = 4u << 16;
  TestScreen cleared(41, 30, kFloatClear), stale(41, 30, kFloatClear);
  std::vector<uint32_t> clearedMarks(41 * 30, kEarlier), staleMarks(41 * 30);
  for (uint32_t k = 0; k < staleMarks.size(); ++k) {
    staleMarks[k] = kEarlier | (k % 40);
    stale.pixels[k] = 0x123456 + k;
    stale.depths[k] = std::bit_cast<uint32_t>(static_cast<float>(k % 5) * 0.75f);
  }
  for (uint32_t i = 0; i < pile.size(); ++i) {
    const LitTriangle& t = pile[i];
    const bool later = i % 3 == 0;  // every third marked after the others, out of order
    if (later) continue;
    MarkNearestLitTriangle(cleared.Target(), band, t.corners, t.normals, clearedMarks.data(),
                           kThis | i);
    const bool took = MarkNearestLitTriangle(stale.Target(), band, t.corners, t.normals,
                                             staleMarks.data(), kThis | i, &clearDepth);
    EXPECT_EQ(took, std::count(staleMarks.begin(), staleMarks.end(), kThis | i) > 0) << i;
  }
  for (uint32_t i = 0; i < pile.size(); i += 3) {
    const LitTriangle& t = pile[i];
    MarkNearestLitTriangleOutOfOrder(cleared.Target(), band, t.corners, t.normals,
                                     clearedMarks.data(), kThis | i);
    MarkNearestLitTriangleOutOfOrder(stale.Target(), band, t.corners, t.normals,
                                     staleMarks.data(), kThis | i, &clearDepth);
  }
  ClearUnmarkedCells(stale.Target(), area, staleMarks.data(), kThis, clearDepth);
  int marked = 0;
  for (int y = 0; y < 30; ++y) {
    for (int x = 0; x < 41; ++x) {
      const int k = y * 41 + x;
      const bool ofPass = (clearedMarks[k] >> 16) == 4;
      marked += ofPass;
      ASSERT_EQ((staleMarks[k] >> 16) == 4, ofPass) << x << ", " << y;
      if (ofPass) {
        ASSERT_EQ(staleMarks[k], clearedMarks[k]) << x << ", " << y;
        ASSERT_EQ(stale.depths[k], cleared.depths[k]) << x << ", " << y;
      } else if (y >= 3 && y < 27) {
        ASSERT_EQ(stale.depths[k], kFloatClear) << x << ", " << y;
        ASSERT_EQ(stale.Pixel(x, y), 0u) << x << ", " << y;
      } else {
        ASSERT_EQ(stale.Pixel(x, y), 0x123456u + k) << "outside the area " << x << ", " << y;
      }
    }
  }
  EXPECT_GT(marked, 300);
  EXPECT_LT(marked, 41 * 24);
}

TEST(PhongTriangleTest, DepthBlocksHideOnlyTrianglesThatCannotWinAPixel) {
  // A screen whose depths are a slope of many values, measured in blocks. Triangles far
  // behind are hidden; for triangles of every size whose nearest corner lies just behind
  // the measured depths, and some within them, "hidden" must mean that marking them
  // changes no cell.
  constexpr int kWidth = 150, kHeight = 90;
  TestScreen screen(kWidth, kHeight, kFloatClear);
  for (int y = 0; y < kHeight; ++y) {
    for (int x = 0; x < kWidth; ++x) {
      screen.depths[y * kWidth + x] = std::bit_cast<uint32_t>(1000.0f + 0.37f * x + 0.11f * y);
    }
  }
  const PixelArea area = {3, 2, kWidth - 1, kHeight - 3};
  DepthBlocks blocks;
  MeasureDepthBlocks(screen.Target(), area, &blocks);
  const RenderBand band = {2, kHeight - 3, 3, kWidth - 1};
  const float deepest = 1000.0f + 0.37f * (kWidth - 2) + 0.11f * (kHeight - 4);
  Numbers numbers{97};
  int hidden = 0, shown = 0;
  for (int n = 0; n < 3000; ++n) {
    LitTriangle t;
    const int size = n % 3 == 0 ? 150 : n % 3 == 1 ? 30 : 6;
    const int16_t x0 = static_cast<int16_t>(numbers.Next(0, kWidth));
    const int16_t y0 = static_cast<int16_t>(numbers.Next(0, kHeight));
    const float behind = n % 4 == 0 ? 0.0f : std::ldexp(1.0f, -numbers.Next(0, 14));
    for (int k = 0; k < 3; ++k) {
      const int16_t x = static_cast<int16_t>(x0 + numbers.Next(-size, size + 1));
      const int16_t y = static_cast<int16_t>(y0 + numbers.Next(-size, size + 1));
      const float depth = k == 0 ? (n % 5 == 0 ? deepest - 3.0f : deepest) + behind
                                 : deepest + static_cast<float>(numbers.Next(0, 3000));
      t.corners[k] = FloatCorner(x, y, depth);
      t.normals[k] = Unit(0.0f, 0.0f, -1.0f);
    }
    const int16_t lowX = std::min({t.corners[0].x, t.corners[1].x, t.corners[2].x});
    const int16_t highX = std::max({t.corners[0].x, t.corners[1].x, t.corners[2].x});
    const int16_t lowY = std::min({t.corners[0].y, t.corners[1].y, t.corners[2].y});
    const int16_t highY = std::max({t.corners[0].y, t.corners[1].y, t.corners[2].y});
    const PixelArea reach = Intersection(area, {lowX, lowY, highX + 1, highY});
    if (!LitTriangleBehindBlocks(blocks, t.corners, reach)) {
      ++shown;
      continue;
    }
    ++hidden;
    TestScreen marked = screen;
    std::vector<uint32_t> marks(kWidth * kHeight, 0);
    MarkNearestLitTriangle(marked.Target(), band, t.corners, t.normals, marks.data(), 1u << 16);
    ASSERT_EQ(marked.depths, screen.depths) << n;
    ASSERT_EQ(std::count(marks.begin(), marks.end(), 0u), kWidth * kHeight) << n;
  }
  EXPECT_GT(hidden, 500);
  EXPECT_GT(shown, 200);
  // A triangle over the deepest measured cell whose nearest corner is that depth itself,
  // or lies behind it by less than the triangle's rounding bound, is not hidden; nor is
  // a triangle of a depth that is not a number.
  const PixelArea corner = {120, 60, 149, 87};
  const RasterVertex level[3] = {FloatCorner(120, 60, deepest), FloatCorner(148, 60, deepest),
                                 FloatCorner(120, 86, deepest)};
  EXPECT_FALSE(LitTriangleBehindBlocks(blocks, level, corner));
  const float justBehind = std::nextafter(deepest, 2.0f * deepest);
  const RasterVertex near[3] = {FloatCorner(120, 60, justBehind),
                                FloatCorner(148, 60, 2.0f * deepest),
                                FloatCorner(120, 86, 2.0f * deepest)};
  EXPECT_FALSE(LitTriangleBehindBlocks(blocks, near, corner));
  const RasterVertex farBehind[3] = {FloatCorner(120, 60, 2.0f * deepest),
                                     FloatCorner(148, 60, 2.0f * deepest),
                                     FloatCorner(120, 86, 2.0f * deepest)};
  EXPECT_TRUE(LitTriangleBehindBlocks(blocks, farBehind, corner));
  const RasterVertex infinite[3] = {FloatCorner(10, 10, INFINITY), FloatCorner(20, 12, INFINITY),
                                    FloatCorner(12, 20, INFINITY)};
  EXPECT_FALSE(LitTriangleBehindBlocks(blocks, infinite, {10, 10, 21, 20}));
}

}  // namespace
