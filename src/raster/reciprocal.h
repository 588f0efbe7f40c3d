// Division of fixed-point differences by edge heights and span widths without a divide
// instruction: a multiplication by a tabled reciprocal and a shift, exact for every
// numerator of the range the drawers use.
#pragma once

#include <array>
#include <bit>
#include <cstdint>

constexpr int32_t kTabledDivisors = 4096;  // divisors 1 .. 4095 are tabled
constexpr int kReciprocalBaseShift = 32;   // shift = 32 + bit width of (divisor - 1)
constexpr int64_t kTabledNumeratorLimit = int64_t{1} << 31;  // |numerator| below this

// For divisor d, shift s = 32 + ceil(log2 d) and multiplier m = ceil(2^s / d) < 2^33.
// With n < 2^31, floor(n m / 2^s) = floor(n / d): the excess m d - 2^s is below d, so n
// times it stays below 2^s and cannot lift the quotient past the next integer; n m
// stays below 2^64.
constexpr int ReciprocalShift(uint32_t divisor) {
  return kReciprocalBaseShift + std::bit_width(divisor - 1);
}

// Each entry holds the multiplier in its low 58 bits and the shift above them.
constexpr int kShiftPosition = 58;
constexpr uint64_t kMultiplierMask = (uint64_t{1} << kShiftPosition) - 1;

constexpr std::array<uint64_t, kTabledDivisors> MakeReciprocals() {
  std::array<uint64_t, kTabledDivisors> entries{};
  for (uint32_t d = 1; d < kTabledDivisors; ++d) {
    const int shift = ReciprocalShift(d);
    const uint64_t power = uint64_t{1} << shift;
    const uint64_t multiplier = (power + d - 1) / d;  // ceil(2^s / d)
    entries[d] = multiplier | uint64_t{static_cast<uint32_t>(shift)} << kShiftPosition;
  }
  return entries;
}
inline constexpr std::array<uint64_t, kTabledDivisors> kReciprocals = MakeReciprocals();

// |numerator| / divisor for a tabled divisor and |numerator| < 2^31, truncating toward
// zero: the magnitude's quotient with the sign put back.
inline int32_t TabledQuotient(int64_t numerator, int32_t divisor) {
  const uint64_t entry = kReciprocals[static_cast<uint32_t>(divisor)];
  const uint64_t negative = numerator < 0 ? ~uint64_t{0} : 0;  // all ones for a negative numerator
  const uint64_t magnitude = (static_cast<uint64_t>(numerator) ^ negative) - negative;
  const uint64_t quotient = (magnitude * (entry & kMultiplierMask)) >> (entry >> kShiftPosition);
  return static_cast<int32_t>((quotient ^ negative) - negative);
}

// numerator / divisor truncating toward zero, as the integer division; divisor > 0.
inline int32_t DivideTruncating(int64_t numerator, int32_t divisor) {
  if (divisor >= kTabledDivisors || numerator <= -kTabledNumeratorLimit ||
      numerator >= kTabledNumeratorLimit) {
    return static_cast<int32_t>(numerator / divisor);
  }
  return TabledQuotient(numerator, divisor);
}

// The same for a 32-bit numerator other than INT32_MIN, which is always in range.
inline int32_t DivideTruncating(int32_t numerator, int32_t divisor) {
  if (divisor >= kTabledDivisors || numerator == INT32_MIN) return numerator / divisor;
  return TabledQuotient(numerator, divisor);
}
