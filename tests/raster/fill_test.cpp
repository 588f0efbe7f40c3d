/*
 * Checks the word fill for writes outside its range, and the random generator against a reference
 * kept in step with it. The generator's state is the global RandomSeed, so each test sets it
 * before drawing numbers.
 */
#include "raster/fill.h"

#include <gtest/gtest.h>

#include <vector>

namespace {

TEST(FillWords, WritesExactlyCountWords) {
  // The counts include zero and both neighbours of 16; four guard words on either side show a
  // write too early or too far.
  for (uint32_t count : {0u, 1u, 4u, 15u, 16u, 17u, 36u, 100u}) {
    std::vector<uint32_t> words(count + 8, 0xDEADBEEF);
    FillWords(words.data() + 4, count, 0x01020304);
    for (uint32_t i = 0; i < words.size(); ++i) {
      const bool inside = i >= 4 && i < 4 + count;
      ASSERT_EQ(words[i], inside ? 0x01020304u : 0xDEADBEEFu) << "count " << count << " word " << i;
    }
  }
}

// The generator by its definition: seed += 0x9248, rotate right by 3, scale the range.
int32_t ReferenceRandom(uint16_t& seed, int32_t lo, int32_t hi) {
  const uint16_t sum = static_cast<uint16_t>(seed + 0x9248);
  seed = static_cast<uint16_t>((sum >> 3) | ((sum & 7) << 13));
  // The seed is below 65536, so product >> 16 stays below hi - lo and hi is never returned. The
  // widest range, 65535, still fits the 32-bit product.
  const uint32_t product = static_cast<uint32_t>(static_cast<uint16_t>(hi - lo)) * seed;
  return static_cast<int16_t>(static_cast<uint16_t>(lo + (product >> 16)));
}

TEST(RandomInRange, FollowsTheGeneratorAndStaysInRange) {
  const struct { int32_t lo, hi; } ranges[] = {{0, 255}, {-1000, 1000}, {0, 1}, {-32768, 32767}, {7, 9}};
  for (const auto& range : ranges) {
    RandomSeed = 0x1234;
    uint16_t reference = 0x1234;
    for (int i = 0; i < 5000; ++i) {
      const int32_t r = RandomInRange(range.lo, range.hi);
      ASSERT_EQ(r, ReferenceRandom(reference, range.lo, range.hi));
      ASSERT_GE(r, range.lo);
      ASSERT_LT(r, range.hi);
    }
    EXPECT_EQ(RandomSeed, reference);
  }
}

TEST(RandomInRange, FirstValuesFromSeedZero) {
  RandomSeed = 0;
  // 0 + 0x9248 = 0x9248, rotated right by 3 = 0x1249; 255 * 0x1249 >> 16 = 18.
  EXPECT_EQ(RandomInRange(0, 255), 18);
  EXPECT_EQ(RandomSeed, 0x1249);
}

}  // namespace
