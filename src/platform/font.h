// The program's 8 x 16 bitmap font.
#pragma once

#include <cstdint>

// 256 glyphs laid out as the pixel array of a 1-bit 128 x 256 image of 16 x 16 cells:
// row r of character c is the byte at FontGlyphOffset(c, r); bit k is column k
// (0 leftmost), a clear bit is ink.
extern const uint8_t FontGlyphs[4096];

constexpr int FontGlyphOffset(unsigned char c, int row) {
  return (c / 16) * 256 + row * 16 + (15 - c % 16);
}
