// The 512 x 512 maps every shaded draw model reads, and the light sources baked into them.
#pragma once

#include <cstdint>

constexpr int kMapSize = 512;                        // texels per row and rows
constexpr int kMapTexels = kMapSize * kMapSize;      // 262144

// State owned by this unit. Texel (row r, column c) is index r * 512 + c.
alignas(64) extern uint32_t TextureMap[kMapTexels];      // bytes 0..2 blue, green, red
alignas(64) extern uint8_t BumpMap[kMapTexels];          // heights
alignas(64) extern uint32_t LightMap[kMapTexels];        // lit colour by normal x, y
alignas(64) extern uint32_t EnvironmentMap[kMapTexels];  // light spots by normal x, y
