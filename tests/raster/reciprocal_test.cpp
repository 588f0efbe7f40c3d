// Division by a tabled reciprocal gives the quotients of the divide instruction.
#include "raster/reciprocal.h"

#include <gtest/gtest.h>

#include <cstdint>
#include <vector>

namespace {

TEST(DivideTruncatingTest, EveryTabledDivisorGivesTheDivisionsQuotients) {
  constexpr int64_t kLargest = (int64_t{1} << 31) - 1;
  uint64_t seed = 12345;
  // A 64-bit linear congruential generator that wraps modulo 2^64. The fixed seed repeats the same
  // numerators on every run, and the shift keeps the high bits, since the low bits of such a
  // generator have short periods.
  const auto random = [&seed] {
    seed = seed * 6364136223846793005u + 1442695040888963407u;
    return static_cast<int64_t>(seed >> 33);  // 0 .. 2^31 - 1
  };
  for (int32_t d = 1; d < kTabledDivisors; ++d) {
    // Around zero, around multiples of d (where the quotient steps), near the range's ends.
    std::vector<int64_t> numerators = {0, 1, d - 1, d, d + 1, 2 * d - 1, kLargest,
                                       kLargest - kLargest % d, kLargest - kLargest % d - 1};
    for (int k = 0; k < 24; ++k) {
      // Rounds down to a multiple of d, where the quotient steps: for d = 7, 20 gives 2 but 21
      // gives 3.
      const int64_t multiple = random() / d * d;
      numerators.insert(numerators.end(), {multiple, multiple - 1, multiple + 1, random()});
    }
    for (int64_t n : numerators) {
      for (int64_t signedN : {n, -n}) {
        // For d = 1, multiple + 1 can reach 2^31. Skipping it keeps the int32_t casts below
        // lossless.
        if (signedN > kLargest || signedN < -kLargest) continue;
        ASSERT_EQ(DivideTruncating(signedN, d), static_cast<int32_t>(signedN / d))
            << signedN << " / " << d;
        ASSERT_EQ(DivideTruncating(static_cast<int32_t>(signedN), d), static_cast<int32_t>(signedN / d))
            << signedN << " / " << d << " in 32 bits";
      }
    }
  }
}

TEST(DivideTruncatingTest, NumeratorsAndDivisorsBeyondTheTableDivide) {
  const int64_t cases[][2] = {{int64_t{1} << 31, 3},      {-(int64_t{1} << 31), 3},
                              {(int64_t{1} << 33) + 5, 7}, {-(int64_t{1} << 40), 4095},
                              {123456789, 4096},           {-987654321, 65535}};
  // The numerators may pass 32 bits but the quotients fit: 2^33 + 5 over 7 is 1227133513.
  for (const auto& c : cases) {
    EXPECT_EQ(DivideTruncating(c[0], static_cast<int32_t>(c[1])),
              static_cast<int32_t>(c[0] / c[1]))
        << c[0] << " / " << c[1];
  }
  // Its magnitude, 2^31, is one more than the loop above accepts.
  EXPECT_EQ(DivideTruncating(INT32_MIN, 3), INT32_MIN / 3);
  EXPECT_EQ(DivideTruncating(INT32_MIN + 1, 4095), (INT32_MIN + 1) / 4095);
  EXPECT_EQ(DivideTruncating(INT32_MAX, 5000), INT32_MAX / 5000);
}

}  // namespace
