// What the drawers that light pixels from an interpolated normal share: the float edge
// and span steps of the normal and depth, and the stepping, normalising and packing of
// four pixels at a time with exactly the arithmetic of one pixel at a time.
#pragma once

#include <emmintrin.h>
#include <xmmintrin.h>

#include <cstdint>

#include "raster/lanes.h"
#include "raster/phong.h"
#include "raster/scan.h"

constexpr int kGreenShift = 8, kRedShift = 16;  // byte places in a pixel
constexpr int32_t kByteMax = 255;

inline PhongValues PhongStart(const RasterVertex& corner, const Float4& normal) {
  return {normal.x, normal.y, normal.z, corner.floatDepth};
}

inline __m128 Lanes(const PhongValues& values) {
  return _mm_setr_ps(values.nx, values.ny, values.nz, values.depth);
}

// (to - from) / count per quantity, single precision, the four in one vector division
// (each lane rounded as its own division).
inline __m128 PhongStepLanes(const PhongValues& from, const PhongValues& to, int32_t count) {
  return _mm_div_ps(_mm_sub_ps(Lanes(to), Lanes(from)), _mm_set1_ps(static_cast<float>(count)));
}

inline PhongValues PhongSteps(const PhongValues& from, const PhongValues& to, int32_t count) {
  alignas(16) float steps[4];
  _mm_store_ps(steps, PhongStepLanes(from, to, count));
  return {steps[0], steps[1], steps[2], steps[3]};
}

inline void AdvancePhong(PhongValues& values, const PhongValues& steps) {
  values.nx += steps.nx;
  values.ny += steps.ny;
  values.nz += steps.nz;
  values.depth += steps.depth;
}

// The span routine of a drawer lit per pixel by the three lights.
using LitSpan = void (*)(const RasterTarget& target, const SpanExtent& span,
                         const PhongValues& left, const PhongValues& right,
                         const PhongLight (&lights)[kPhongLightCount]);

// The edges of the drawers lit per pixel (draw models 15 and 17): x in 22.10 by the
// exact method, normal and depth as floats; each span goes to FillLit.
template <LitSpan FillLit>
struct LitEdgeFiller {
  using Values = PhongValues;
  static constexpr int kXFractionBits = kPhongXFractionBits;
  static constexpr BandTest kBandTest = BandTest::Quadrant;

  const RasterTarget& target;
  const RasterVertex (&corners)[3];
  const Float4 (&normals)[3];
  const PhongLight (&lights)[kPhongLightCount];

  int32_t XStep(int32_t dx, int32_t rows) const { return ExactStep(dx, rows, kXFractionBits); }
  Values Start(int corner) const { return PhongStart(corners[corner], normals[corner]); }
  Values Step(int from, int to, int32_t rows) const {
    return PhongSteps(Start(from), Start(to), rows);
  }
  static void Advance(Values& values, const Values& steps) { AdvancePhong(values, steps); }
  void FillSpan(const SpanExtent& span, const Values& left, const Values& right) const {
    FillLit(target, span, left, right, lights);
  }
};

// values + steps * count per quantity: a left clip of count pixels.
inline PhongValues SkippedPhong(const PhongValues& values, const PhongValues& steps,
                                int32_t count) {
  const float pixels = static_cast<float>(count);
  return {values.nx + steps.nx * pixels, values.ny + steps.ny * pixels,
          values.nz + steps.nz * pixels, values.depth + steps.depth * pixels};
}

// values + steps * count per lane: a left clip of count pixels.
inline __m128 SkippedLanes(__m128 values, __m128 steps, int32_t count) {
  return _mm_add_ps(values, _mm_mul_ps(steps, _mm_set1_ps(static_cast<float>(count))));
}

// The helpers below are inline so that their vectors stay in registers across the
// per-pixel loop rather than passing through memory at each call.

// Steps the running vector over four pixels: components[k] holds component k of those
// four pixels, one lane each. running ends one step past the fourth. The lanes are the
// same sums as stepping pixel by pixel.
inline void NextFourPixels(__m128& running, __m128 step, __m128 (&components)[kLanePixels]) {
  components[0] = running;
  components[1] = _mm_add_ps(components[0], step);
  components[2] = _mm_add_ps(components[1], step);
  components[3] = _mm_add_ps(components[2], step);
  running = _mm_add_ps(components[3], step);
  _MM_TRANSPOSE4_PS(components[0], components[1], components[2], components[3]);
}

// The unit normals of four pixels, N / sqrt(N . N) with an exact square root and division,
// and a mask of the pixels whose normal has a length (the others are drawn black).
struct UnitNormals {
  __m128 x, y, z;
  __m128i hasLength;
};

inline UnitNormals Normalise(__m128 nx, __m128 ny, __m128 nz) {
  const __m128 squared =
      _mm_add_ps(_mm_add_ps(_mm_mul_ps(nx, nx), _mm_mul_ps(ny, ny)), _mm_mul_ps(nz, nz));
  const __m128 reciprocal = _mm_div_ps(_mm_set1_ps(1.0f), _mm_sqrt_ps(squared));
  return {_mm_mul_ps(nx, reciprocal), _mm_mul_ps(ny, reciprocal), _mm_mul_ps(nz, reciprocal),
          _mm_castps_si128(_mm_cmpgt_ps(squared, _mm_setzero_ps()))};
}

// m . direction, (x x + y y) + z z.
inline __m128 Dot(const UnitNormals& m, const Float4& direction) {
  const __m128 xy = _mm_add_ps(_mm_mul_ps(m.x, _mm_set1_ps(direction.x)),
                               _mm_mul_ps(m.y, _mm_set1_ps(direction.y)));
  return _mm_add_ps(xy, _mm_mul_ps(m.z, _mm_set1_ps(direction.z)));
}

// Four pixels from four channel lanes, each limited to 0..255: the two saturating packs
// (to 16 bits with sign, then to 8 bits without) limit every 32-bit value as 0..255 does,
// and two byte interleaves put the channels of each pixel side by side.
inline __m128i PackPixels(__m128i blue, __m128i green, __m128i red, __m128i x) {
  const __m128i bytes =  // b0 b1 b2 b3 g0 g1 g2 g3 r0 r1 r2 r3 x0 x1 x2 x3
      _mm_packus_epi16(_mm_packs_epi32(blue, green), _mm_packs_epi32(red, x));
  const __m128i pairs = _mm_unpacklo_epi8(bytes, _mm_srli_si128(bytes, 8));  // b0 r0 b1 r1 ...
  return _mm_unpacklo_epi8(pairs, _mm_srli_si128(pairs, 8));                  // b0 g0 r0 x0 ...
}

// Four pixels from four channel lanes already within 0..255.
inline __m128i PackBytes(__m128i blue, __m128i green, __m128i red) {
  return _mm_or_si128(_mm_or_si128(blue, _mm_slli_epi32(green, kGreenShift)),
                      _mm_slli_epi32(red, kRedShift));
}
