// FillWords and RandomInRange.
#include "raster/fill.h"

#include <emmintrin.h>

// Fills word buffers with SSE2 stores and draws pseudo-random numbers, each draw advancing the
// shared RandomSeed, so the sequence depends on call order.
uint16_t RandomSeed = 0;

void FillWords(uint32_t* destination, uint32_t count, uint32_t value) {
  constexpr uint32_t kGroupWords = 16;
  // The remainder goes first, so only whole groups remain: count 35 writes 3 single words, then 2
  // groups.
  uint32_t leading = count % kGroupWords;
  for (uint32_t i = 0; i < leading; ++i) *destination++ = value;
  // Four 16-byte stores per group of 16 words; unaligned stores keep any destination safe.
  const __m128i fill = _mm_set1_epi32(static_cast<int>(value));
  for (uint32_t group = count / kGroupWords; group > 0; --group, destination += kGroupWords) {
    __m128i* out = reinterpret_cast<__m128i*>(destination);
    _mm_storeu_si128(out + 0, fill);
    _mm_storeu_si128(out + 1, fill);
    _mm_storeu_si128(out + 2, fill);
    _mm_storeu_si128(out + 3, fill);
  }
}

int32_t RandomInRange(int32_t lo, int32_t hi) {
  constexpr uint16_t kIncrement = 0x9248;
  const uint16_t sum = static_cast<uint16_t>(RandomSeed + kIncrement);
  RandomSeed = static_cast<uint16_t>(sum >> 3 | sum << 13);  // rotate right by 3
  const uint16_t range = static_cast<uint16_t>(hi - lo);
  // The high half of the product is below range: from seed 0 the state becomes 0x1249 (4681), and
  // range 100 gives 468100 >> 16 = 7.
  const uint16_t scaled = static_cast<uint16_t>((uint32_t{range} * RandomSeed) >> 16);
  // Wrapping to 16 bits and reading as signed restores negative results: lo -5 plus 3 gives -2.
  return static_cast<int16_t>(static_cast<uint16_t>(lo + scaled));
}
