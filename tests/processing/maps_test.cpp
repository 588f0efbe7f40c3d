// The light map, the environment map and the bump map.
#include "processing/maps.h"

#include <gtest/gtest.h>

#include <cmath>
#include <cstring>
#include <vector>

#include "mesh/options.h"
#include "processing/derived.h"
#include "processing/lights.h"
#include "raster/fill.h"
#include "raster/rounding.h"

namespace {

constexpr uint32_t kOpaque = 0xFF000000;

// Saves and restores what the builders read, so that other tests see the defaults.
class MapsTest : public testing::Test {
 protected:
  void SetUp() override {
    std::memcpy(savedLights_, LightSources, sizeof savedLights_);
    savedBumps_ = PanelButtons[kButtonBumps].Value;
  }
  void TearDown() override {
    std::memcpy(LightSources, savedLights_, sizeof savedLights_);
    PanelButtons[kButtonBumps].Value = savedBumps_;
  }

  // Light 0 gets these weights and direction; lights 1 and 2 give colour 0 everywhere.
  static void UseOneLight(Vec3 direction) {
    LightSources[0] = {direction, {51, 71, 11, 0}, {15, 99, 17, 0}, {255, 255, 5, 0}, 5};
    for (int i = 1; i < kLightCount; ++i) {
      LightSources[i] = {{0.0f, 0.0f, -1.0f}, {0, 0, 0, 0}, {1, 1, 1, 0}, {0, 0, 0, 0}, 5};
    }
  }

 private:
  LightSource savedLights_[kLightCount];
  uint8_t savedBumps_ = 0;
};

uint32_t MaxChannels(uint32_t a, uint32_t b) {
  uint32_t result = 0;
  for (int shift = 0; shift < 32; shift += 8) {
    result |= std::max(a >> shift & 0xFF, b >> shift & 0xFF) << shift;
  }
  return result;
}

// The light map texel by texel, as plainly as it can be said.
std::vector<uint32_t> ReferenceLightMap() {
  std::vector<uint32_t> map(kMapTexels);
  for (int r = 0; r < kMapSize; ++r) {
    for (int c = 0; c < kMapSize; ++c) {
      const float x = (c - 256) / 256.0f, y = (r - 256) / 256.0f;
      const Vec3 normal{x, y, -std::sqrt(std::fabs(x * x + y * y - 1.0f))};
      uint32_t texel = 0;
      for (const LightSource& light : LightSources) {
        const float d = VecDot(light.direction, normal);
        if (d > 0.0f && d < 1.0f) texel = MaxChannels(texel, LightColour(light, d));
      }
      map[r * kMapSize + c] = texel;
    }
  }
  return map;
}

std::vector<uint32_t> ReferenceEnvironmentMap() {
  std::vector<uint32_t> map(kMapTexels);
  for (int r = 0; r < kMapSize; ++r) {
    for (int c = 0; c < kMapSize; ++c) {
      uint32_t texel = kOpaque;
      for (const LightSource& light : LightSources) {
        const int sx = c - 256 - RoundToInt(light.direction.x * 256.0f);
        const int sy = r - 256 - RoundToInt(light.direction.y * 256.0f);
        if (std::abs(sx) > 256 || std::abs(sy) > 256) continue;
        const float t = (256.0f - std::sqrt(static_cast<float>(sx * sx + sy * sy))) * 1.05f / 256.0f;
        texel = MaxChannels(texel, LightColour(light, std::clamp(t, 0.0f, 1.0f)));
      }
      map[r * kMapSize + c] = texel;
    }
  }
  return map;
}

void ExpectMapEquals(const uint32_t* map, const std::vector<uint32_t>& expected) {
  for (int i = 0; i < kMapTexels; ++i) {
    ASSERT_EQ(map[i], expected[i]) << "row " << i / kMapSize << " column " << i % kMapSize;
  }
}

// Draws three lights with the randomiser's ranges from a fixed seed, normalised.
void UseRandomLights(uint16_t seed) {
  RandomSeed = seed;
  for (LightSource& light : LightSources) {
    light.direction = {(RandomInRange(0, 800) - 400) / 400.0f, (RandomInRange(0, 800) - 400) / 400.0f,
                       -RandomInRange(0, 1000) / 500.0f};
    for (int k = 0; k < 3; ++k) {
      light.highlight[k] = static_cast<uint16_t>(RandomInRange(220, 255));
      light.diffuse[k] = static_cast<uint16_t>(RandomInRange(100, light.highlight[k]));
      light.ambient[k] = static_cast<uint16_t>(RandomInRange(1, light.diffuse[k]));
    }
  }
  NormaliseLightSources();
}

uint32_t LightTexel(int row, int column) { return LightMap[row * kMapSize + column]; }
uint32_t EnvironmentTexel(int row, int column) { return EnvironmentMap[row * kMapSize + column]; }

TEST_F(MapsTest, LightGivesNothingWhereTheCosineIsNotStrictlyBetweenZeroAndOne) {
  UseOneLight({1.0f, 0.0f, 0.0f});  // d = x of the texel's normal
  BuildLightMap();
  EXPECT_EQ(LightTexel(256, 384), LightColour(LightSources[0], 0.5f));
  EXPECT_EQ(LightTexel(100, 448), LightColour(LightSources[0], 0.75f));
  EXPECT_EQ(LightTexel(256, 256), 0u);  // d = 0
  EXPECT_EQ(LightTexel(256, 128), 0u);  // d = -0.5
  EXPECT_EQ(LightTexel(300, 0), 0u);    // d = -1

  UseOneLight({0.0f, 0.0f, -1.0f});  // d = -z, 1 at the centre and on the corners
  BuildLightMap();
  EXPECT_EQ(LightTexel(256, 256), 0u);  // d = 1
  EXPECT_EQ(LightTexel(0, 0), 0u);      // outside the circle: normal (-1, -1, -1), d = 1
  EXPECT_EQ(LightTexel(256, 0), 0u);    // on the circle: d = 0
  const float d = std::sqrt(1.0f - 1.0f / 65536.0f);
  EXPECT_EQ(LightTexel(256, 257), LightColour(LightSources[0], d));
  EXPECT_NE(LightTexel(256, 257), 0u);
}

TEST_F(MapsTest, LightsCombineByChannelMaximum) {
  UseOneLight({1.0f, 0.0f, 0.0f});
  LightSources[1] = {{1.0f, 0.0f, 0.0f}, {1, 255, 1, 0}, {1, 1, 1, 0}, {255, 255, 255, 0}, 5};
  BuildLightMap();
  // Light 0 gives 0x00035121 at d = 0.5, light 1 0x00024102: the maximum, not the sum.
  EXPECT_EQ(LightTexel(256, 384), 0x00035121u);
  EXPECT_EQ(LightTexel(0, 0), 0u);  // d = -1 for both
}

TEST_F(MapsTest, DefaultLightsOutsideTheCircleGiveNothingFromLightOne) {
  NormaliseLightSources();
  BuildLightMap();
  // Texel (0, 0) has normal (-1, -1, -1): light 0 sees d = 1 and light 1 d > 1.
  EXPECT_GT(VecDot(LightSources[1].direction, {-1.0f, -1.0f, -1.0f}), 1.0f);
  EXPECT_EQ(LightTexel(0, 0) & 0x00FFFF00, 0u);  // light 2 alone could only give its small ambient
  ExpectMapEquals(LightMap, ReferenceLightMap());
}

TEST_F(MapsTest, LightMapMatchesTheTexelFormulaForRandomLights) {
  for (const uint16_t seed : {0x0000, 0x1234, 0xBEEF}) {
    UseRandomLights(seed);
    BuildLightMap();
    SCOPED_TRACE(seed);
    ExpectMapEquals(LightMap, ReferenceLightMap());
  }
}

TEST_F(MapsTest, EnvironmentSpotAroundTheLightDirection) {
  UseOneLight({0.0f, 0.0f, -1.0f});
  BuildEnvironmentMap();
  const uint32_t highlight = 0xFF05FFFF;
  const uint32_t ambient = 0xFF033B0C;  // t = 0: h a / (a + f + h)
  EXPECT_EQ(EnvironmentTexel(256, 256), highlight);
  EXPECT_EQ(EnvironmentTexel(256, 268), highlight);  // radius 12: t = 1.0008, clamped
  EXPECT_EQ(EnvironmentTexel(256, 269), kOpaque | LightColour(LightSources[0], 243.0f * 1.05f / 256.0f));
  EXPECT_NE(EnvironmentTexel(256, 269), highlight);
  EXPECT_EQ(EnvironmentTexel(0, 0), ambient);  // radius 362: t < 0
  EXPECT_EQ(EnvironmentTexel(256, 0), ambient);  // radius 256: t = 0

  UseOneLight({-1.0f, 0.0f, 0.0f});  // centre column 0: the square ends at column 256
  BuildEnvironmentMap();
  EXPECT_EQ(EnvironmentTexel(256, 0), highlight);
  EXPECT_EQ(EnvironmentTexel(256, 256), ambient);
  EXPECT_EQ(EnvironmentTexel(256, 257), kOpaque);
  EXPECT_EQ(EnvironmentTexel(511, 300), kOpaque);
}

TEST_F(MapsTest, EnvironmentCentreRoundsTiesToEven) {
  // 2.5 / 256 * 256 rounds to 2: the square's left edge is column 2; 3.5 rounds to 4.
  UseOneLight({2.5f / 256.0f, 3.5f / 256.0f, -1.0f});
  BuildEnvironmentMap();
  EXPECT_EQ(EnvironmentTexel(300, 1), kOpaque);
  EXPECT_NE(EnvironmentTexel(300, 2), kOpaque);
  EXPECT_EQ(EnvironmentTexel(3, 300), kOpaque);
  EXPECT_NE(EnvironmentTexel(4, 300), kOpaque);
}

TEST_F(MapsTest, EnvironmentMapMatchesTheTexelFormula) {
  NormaliseLightSources();
  BuildEnvironmentMap();
  EXPECT_EQ(EnvironmentTexel(256, 256) & 0xFF00FFFF, 0xFF00FFFF);  // light 0's highlight 255, 255
  ExpectMapEquals(EnvironmentMap, ReferenceEnvironmentMap());
  for (const uint16_t seed : {0x0042, 0x9876}) {
    UseRandomLights(seed);
    BuildEnvironmentMap();
    SCOPED_TRACE(seed);
    ExpectMapEquals(EnvironmentMap, ReferenceEnvironmentMap());
  }
}

TEST_F(MapsTest, BumpHeightsFromTheTextureAreTruncatedMeans) {
  PanelButtons[kButtonBumps].Value = 1;  // "tex "
  FillWords(TextureMap, kMapTexels, 0xFF0000FF);  // (255 + 0 + 0) / 3; byte 3 is not a channel
  BuildBumpMap();
  for (int i = 0; i < kMapTexels; ++i) ASSERT_EQ(BumpMap[i], 85) << i;
  FillWords(TextureMap, kMapTexels, 0x00010100);  // 2 / 3 truncates to 0
  BuildBumpMap();
  for (int i = 0; i < kMapTexels; ++i) ASSERT_EQ(BumpMap[i], 0) << i;
}

TEST_F(MapsTest, BumpSmoothingIsInPlaceOverOneRing) {
  PanelButtons[kButtonBumps].Value = 1;
  FillWords(TextureMap, kMapTexels, 0);
  TextureMap[kMapTexels - 1] = 0x00FFFFFF;  // height 255 at the last texel
  TextureMap[1000] = 0x00FFFFFF;
  TextureMap[100] = 0x00C8C8C8;  // 200 in the first row
  BuildBumpMap();
  // Four in-place passes, left and upper neighbours already smoothed, indices modulo
  // 262144: the first texel's left neighbour is the last texel.
  const struct {
    int index;
    uint8_t height;
  } cases[] = {{0, 17},       {1, 10},      {511, 17},   {512, 13},  {261632, 13}, {261633, 8},
               {262143, 17},  {999, 9},     {1000, 7},   {1001, 4},  {1512, 4},    {488, 9},
               {100, 2},      {261732, 1}};
  for (const auto& c : cases) EXPECT_EQ(BumpMap[c.index], c.height) << c.index;
}

TEST_F(MapsTest, RandomBumpsAreTheGeneratorsNoiseSmoothed) {
  PanelButtons[kButtonBumps].Value = 0;  // "rand"
  RandomSeed = 0x5A5A;
  BuildBumpMap();
  const uint16_t seedAfter = RandomSeed;
  const std::vector<uint8_t> random(BumpMap, BumpMap + kMapTexels);

  // The same noise as grey texture heights, drawn in texel order, smooths the same way.
  RandomSeed = 0x5A5A;
  for (uint32_t& texel : TextureMap) texel = static_cast<uint32_t>(RandomInRange(0, 255)) * 0x010101;
  EXPECT_EQ(RandomSeed, seedAfter);
  PanelButtons[kButtonBumps].Value = 1;
  BuildBumpMap();
  EXPECT_EQ(std::memcmp(BumpMap, random.data(), kMapTexels), 0);
}

}  // namespace
