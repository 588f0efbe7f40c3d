// The 512 x 512 maps every shaded draw model reads, and the builders of the bump map and
// of the two maps that bake the light sources.
#pragma once

#include <cstdint>

constexpr int kMapSize = 512;                        // texels per row and rows
constexpr int kMapTexels = kMapSize * kMapSize;      // 262144

// State owned by this unit. Texel (row r, column c) is index r * 512 + c.
alignas(64) extern uint32_t TextureMap[kMapTexels];      // bytes 0..2 blue, green, red
alignas(64) extern uint8_t BumpMap[kMapTexels];          // heights
alignas(64) extern uint32_t BumpSlopes[kMapTexels];      // of the BumpMap, DeriveBumpSlopes
alignas(64) extern uint32_t LightMap[kMapTexels];        // lit colour by normal x, y
alignas(64) extern uint32_t EnvironmentMap[kMapTexels];  // light spots by normal x, y
// Advanced by every writer of the TextureMap (those of processing/textures.h), so that a
// picture drawn from it and kept (the floor of draw model 0) can tell it is out of date.
extern uint32_t TextureMapVersion;

// Bakes the LightSources into the LightMap: texel (r, c) is the colour of the unit normal
// with x = (c - 256) / 256 and y = (r - 256) / 256 facing the viewer; byte 3 is 0.
void BuildLightMap();
// Bakes the LightSources into the EnvironmentMap: each light throws a round spot centred
// where its direction points; byte 3 is 0xFF.
void BuildEnvironmentMap();
// Fills the BumpMap by "bumps" ("rand": noise, "tex ": the TextureMap's brightness) and
// smooths it four times over the map taken as one ring of texels; then derives the
// BumpSlopes from it.
void BuildBumpMap();
