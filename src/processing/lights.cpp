// The light sources: defaults, randomisation, normalisation and the shared colour function.
#include "processing/lights.h"

#include <cmath>

#include "platform/platform.h"
#include "processing/derived.h"
#include "raster/fill.h"

namespace {

constexpr uint16_t kSpareWord = 5;
constexpr int kChannelBits = 8;
constexpr uint32_t kChannelMask = 0xFF;

// Directions in extended precision, stored as float: x and y in -1 .. 0.9975, z in -1.998 .. 0.
float RandomDirectionXY() {
  // The upper bound is exclusive: a draw of 0 gives -1, 400 gives 0 and 799 gives 0.9975.
  return static_cast<float>(static_cast<long double>(RandomInRange(0, 800) - 400) / 400.0L);
}
float RandomDirectionZ() {
  return static_cast<float>(-static_cast<long double>(RandomInRange(0, 1000)) / 500.0L);
}

}  // namespace

// Initialisers run direction, diffuse, ambient, highlight, spare. The second and third directions
// have length about 1.22 until NormaliseLightSources runs.
LightSource LightSources[kLightCount] = {
    {{0.0f, 0.0f, -1.0f}, {51, 71, 11, 0}, {15, 99, 17, 0}, {255, 255, 5, 0}, kSpareWord},
    {{-0.5f, -0.5f, -1.0f}, {1, 255, 1, 0}, {1, 1, 1, 0}, {255, 255, 255, 0}, kSpareWord},
    {{0.5f, 0.5f, -1.0f}, {13, 1, 1, 0}, {70, 30, 70, 0}, {25, 255, 255, 0}, kSpareWord},
};

uint32_t LightColour(const LightSource& light, float d) {
  const long double cosine = d;
  long double peak = cosine * cosine;  // d^8 by three squarings
  peak *= peak;
  peak *= peak;
  uint32_t colour = 0;
  for (int k = 0; k < kChannelCount; ++k) {
    const long double a = light.ambient[k];
    const long double f = light.diffuse[k];
    const long double h = light.highlight[k];
    // The divisor scales the sum so that cosine 1 yields exactly h. With a = 15, f = 51, h = 255,
    // cosine 0 gives 255 * 15 / 321 = 11.9, stored as 12.
    const long double channel = h * (a + f * cosine + h * peak) / (a + f + h);
    const auto rounded = static_cast<uint32_t>(std::lrint(channel));  // ties to even
    colour |= (rounded & kChannelMask) << (kChannelBits * k);
  }
  return colour;
}

void NormaliseLightSources() {
  for (LightSource& light : LightSources) VecNormalize(light.direction);
}

void RandomiseLights() {
  RandomSeed = static_cast<uint16_t>(PlatformClock());  // low 16 bits
  for (LightSource& light : LightSources) {
    light.direction.x = RandomDirectionXY();
    light.direction.y = RandomDirectionXY();
    light.direction.z = RandomDirectionZ();
    // This loop also draws the unused fourth entry, so dropping it would shift every later draw
    // from the same seed.
    for (uint16_t& peak : light.highlight) peak = static_cast<uint16_t>(RandomInRange(220, 255));
    for (int k = 0; k < kChannelCount; ++k) {
      // Highlights must be drawn first because they bound this range; at 220 or more they keep it
      // from being empty.
      light.diffuse[k] = static_cast<uint16_t>(RandomInRange(100, light.highlight[k]));
    }
    for (int k = 0; k < kChannelCount; ++k) {
      // Starting at 1 keeps ambient nonzero, so the divisor in LightColour stays positive.
      light.ambient[k] = static_cast<uint16_t>(RandomInRange(1, light.diffuse[k]));
    }
  }
}
