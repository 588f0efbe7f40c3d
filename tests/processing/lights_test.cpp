// Light sources: the colour function, normalisation and the randomiser.
#include "processing/lights.h"

#include <gtest/gtest.h>

#include <cmath>
#include <cstring>

#include "platform/headless.h"
#include "platform/platform.h"
#include "raster/fill.h"

namespace {

class LightsTest : public testing::Test {
 protected:
  void SetUp() override { std::memcpy(saved_, LightSources, sizeof saved_); }
  void TearDown() override { std::memcpy(LightSources, saved_, sizeof saved_); }

 private:
  LightSource saved_[kLightCount];
};

// Makes the clock read value; the headless backend takes it from its script.
void SetClock(uint64_t value) {
  HeadlessUseScript("clock " + std::to_string(value) + "\nframes 1\n");
  PlatformPeekEvent();
}

TEST_F(LightsTest, ColourOfTheDefaultLights) {
  // Each channel is round(h (a + f d + h d^8) / (a + f + h)); d = 1 gives the highlight.
  struct Case {
    int light;
    float d;
    uint32_t colour;
  };
  const Case cases[] = {
      {0, 0.0f, 0x00033B0C},  {0, 1.0f, 0x0005FFFF},  {0, 0.5f, 0x00035121},
      {0, 0.75f, 0x00046B3F}, {1, 0.0f, 0x00010001},  {1, 1.0f, 0x00FFFFFF},
      {1, 0.5f, 0x00024102},  {2, 0.0f, 0x00371B10},  {2, 1.0f, 0x00FFFF19},
      {2, 0.75f, 0x004B3213},
  };
  for (const Case& c : cases) {
    EXPECT_EQ(LightColour(LightSources[c.light], c.d), c.colour) << "light " << c.light << " d " << c.d;
  }
}

TEST_F(LightsTest, ColourRoundsTiesToEven) {
  // At d = 0 a channel is h a / (a + f + h): 1/2, 9/6 and 25/10 are exact ties.
  const LightSource light{{0.0f, 0.0f, -1.0f}, {0, 0, 0, 0}, {1, 3, 5, 0}, {1, 3, 5, 0}, 5};
  EXPECT_EQ(LightColour(light, 0.0f), 0x00020200u);
}

TEST_F(LightsTest, NormaliseGivesUnitDirections) {
  NormaliseLightSources();
  EXPECT_EQ(LightSources[0].direction.z, -1.0f);
  const float third = 1.0f / std::sqrt(1.5f);
  EXPECT_NEAR(LightSources[1].direction.x, -0.5f * third, 1e-6f);
  EXPECT_NEAR(LightSources[1].direction.z, -third, 1e-6f);
  EXPECT_NEAR(LightSources[2].direction.y, 0.5f * third, 1e-6f);
  for (const LightSource& light : LightSources) {
    const Vec3& v = light.direction;
    EXPECT_NEAR(v.x * v.x + v.y * v.y + v.z * v.z, 1.0f, 1e-6f);
  }
}

TEST_F(LightsTest, RandomiseDrawsInRecordOrderFromTheClockSeed) {
  SetClock(0x3ABCD);
  RandomiseLights();
  const uint16_t finalSeed = RandomSeed;
  RandomSeed = 0xABCD;  // the low 16 bits of the clock
  for (const LightSource& light : LightSources) {
    EXPECT_EQ(light.direction.x, static_cast<float>((RandomInRange(0, 800) - 400) / 400.0L));
    EXPECT_EQ(light.direction.y, static_cast<float>((RandomInRange(0, 800) - 400) / 400.0L));
    EXPECT_EQ(light.direction.z, static_cast<float>(-RandomInRange(0, 1000) / 500.0L));
    for (int k = 0; k < 4; ++k) EXPECT_EQ(light.highlight[k], RandomInRange(220, 255));
    for (int k = 0; k < 3; ++k) EXPECT_EQ(light.diffuse[k], RandomInRange(100, light.highlight[k]));
    for (int k = 0; k < 3; ++k) EXPECT_EQ(light.ambient[k], RandomInRange(1, light.diffuse[k]));
    EXPECT_EQ(light.diffuse[3], 0);
    EXPECT_EQ(light.ambient[3], 0);
    EXPECT_EQ(light.spare, 5);
    for (int k = 0; k < 3; ++k) {
      EXPECT_LT(light.ambient[k], light.diffuse[k]);
      EXPECT_LT(light.diffuse[k], light.highlight[k]);
    }
  }
  EXPECT_EQ(RandomSeed, finalSeed);
}

}  // namespace
