// The three light sources baked into the LightMap and the EnvironmentMap, and the colour
// function both maps share.
#pragma once

#include <cstddef>
#include <cstdint>

#include "mesh/mesh.h"

constexpr int kLightCount = 3;  // the map builders always visit all three
constexpr int kChannelCount = 3;  // channels 0, 1, 2: blue, green, red

// One light record. The fields hold 38 bytes in this order; the record is padded to a
// multiple of 4 so that direction stays a float-aligned Vec3.
struct LightSource {
  Vec3 direction;         // unit length after NormaliseLightSources
  uint16_t diffuse[4];    // channel weights 0..2; the fourth is 0
  uint16_t ambient[4];    // channel weights 0..2; the fourth is 0
  uint16_t highlight[4];  // channel weights 0..2, also each channel's peak; the fourth is unused
  uint16_t spare;         // holds 5; read by nothing
};
static_assert(offsetof(LightSource, diffuse) == 12 && offsetof(LightSource, ambient) == 20 &&
              offsetof(LightSource, highlight) == 28 && offsetof(LightSource, spare) == 36);

// State owned by this unit.
extern LightSource LightSources[kLightCount];  // defaults until RandomiseLights

// The colour of one light at cosine d in [0, 1], channel k in byte k, byte 3 zero:
// round(h * (a + f d + h d^8) / (a + f + h)) per channel, in extended precision, ties to even.
uint32_t LightColour(const LightSource& light, float d);

// Brings the three directions to unit length; at start-up and after RandomiseLights.
void NormaliseLightSources();

// "ran. light": reseeds the generator from the clock and draws new directions and
// weights for all three lights. The caller then normalises and rebuilds the two maps.
void RandomiseLights();
