// Float-to-integer conversions as the processor's current-mode conversion does them.
#pragma once

#include <xmmintrin.h>

#include <cstdint>

// Rounds to nearest, ties to even; values outside int32 give INT32_MIN.
inline int32_t RoundToInt(float value) { return _mm_cvtss_si32(_mm_set_ss(value)); }

// Rounds to nearest, ties to even, then saturates to signed 16 bits.
inline int16_t RoundToInt16Saturated(float value) {
  if (value >= 32767.0f) return 32767;  // also the values beyond int32
  const int32_t rounded = RoundToInt(value);
  if (rounded < -32768) return -32768;  // also NaN
  return static_cast<int16_t>(rounded);
}
