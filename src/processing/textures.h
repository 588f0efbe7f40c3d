// The TextureMap's sources: the generated patterns of "texture" and RAW files (key X).
#pragma once

#include <cstdint>

constexpr int kTexturePathSize = 260;
constexpr uint32_t kRawTextureBytes = 512 * 512 * 3;  // 786432: rows of blue, green, red

// State owned by this unit.
extern uint8_t* TextureFileBuffer;  // the RAW file read last (PlatformAllocate), or nullptr
extern uint32_t TextureFileSize;    // its size in bytes
extern char TexturePath[kTexturePathSize];  // the texture dialog's path, kept between uses

// "texture" "str.": 16-texel vertical stripes, white (0xFFFFFFFF) then red (0x00FF0000).
void FillTextureStripes();
// "texture" "xor ": grey (r XOR c) mod 256 in bytes 0..2, byte 3 zero.
void FillTextureXor();
// "texture" "none": every texel 0xFFFFFFFF.
void FillTextureWhite();

// The right-button drag: the picture follows the mouse by (dx, dy), the previous mouse
// position minus the current one. Row r takes old row r + dy and then column c old
// column c + dx where those exist; the uncovered rows and columns keep their texels, and
// a step of 512 or more moves nothing on its axis.
void ScrollTexture(int16_t dx, int16_t dy);

// Key X: asks for a RAW file and loads it with LoadRawTextureFile; cancel changes nothing.
void LoadRawTexture();
// Loads the first 786432 bytes of a RAW file of at least that size into the TextureMap
// (byte 3 of every texel 0). Any failure shows "Not an RAW 512X512 file or read error.",
// leaves the TextureMap unchanged and returns false. The BumpMap is not rebuilt.
bool LoadRawTextureFile(const char* path);
