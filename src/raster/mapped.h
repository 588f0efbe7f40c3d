// The affine map drawer: texels of a 512 x 512 map copied across a triangle, addressed
// by a coordinate pair interpolated linearly in screen space (draw models 3 and 5, and
// the floor of draw model 0). Also the map addressing the other mapped drawers share.
#pragma once

#include <emmintrin.h>

#include <cstdint>

#include "raster/scan.h"

constexpr int32_t kMapSide = 512;                 // texels per map row, rows per map
constexpr int kMapRowShift = 9;                   // row * 512 as a shift
constexpr uint32_t kMapIndexMask = 512 * 512 - 1;  // a texel index modulo 262144

// A corner's place in a map: u the column, v the row, in texels.
struct MapPoint {
  int16_t u, v;
};

// One end of a FillMappedSpan row, as the edges reached it.
struct MappedSpanEnd {
  int32_t depth;  // 24.8
  int32_t u, v;   // 24.8 map column and row
};

// The texel index of the 24.8 map position (u, v): ((v >> 8) * 512 + (u >> 8)) modulo
// 262144, integer parts by floor, so positions off the map wrap around it.
inline uint32_t MapTexelIndex(int32_t u, int32_t v) {
  const uint32_t column = static_cast<uint32_t>(u >> kSubpixelBits);  // 24.8 -> int, floor
  const uint32_t row = static_cast<uint32_t>(v >> kSubpixelBits);
  return ((row << kMapRowShift) + column) & kMapIndexMask;
}

// Four-pixel helpers of the mapped span fills: a group of four neighbouring pixels is
// tested and written at once with a per-pixel write mask.

constexpr int32_t kLanePixels = 4;  // pixels per group

// Four lanes of one quantity: start + (0, 1, 2, 3) * step, gaining 4 * step per group.
// The lane sums wrap as the pixel-by-pixel sums would.
struct PixelLanes {
  __m128i value;
  __m128i groupStep;
  int32_t step;  // per pixel

  PixelLanes(int32_t start, int32_t pixelStep) : step(pixelStep) {
    const uint32_t unsignedStep = static_cast<uint32_t>(step);
    value = _mm_add_epi32(_mm_set1_epi32(start),
                          _mm_setr_epi32(0, step, static_cast<int32_t>(unsignedStep * 2u),
                                         static_cast<int32_t>(unsignedStep * 3u)));
    groupStep = _mm_set1_epi32(static_cast<int32_t>(unsignedStep * kLanePixels));
  }
  void Advance() { value = _mm_add_epi32(value, groupStep); }
  int32_t First() const { return _mm_cvtsi128_si32(value); }
};

// Where mask (all ones or all zeros per lane) is set, take chosen, else kept.
inline __m128i SelectByMask(__m128i mask, __m128i chosen, __m128i kept) {
  return _mm_or_si128(_mm_and_si128(mask, chosen), _mm_andnot_si128(mask, kept));
}

// The texel indices of four lanes of 24.8 map positions, as MapTexelIndex.
inline __m128i TexelIndices(const PixelLanes& u, const PixelLanes& v) {
  const __m128i column = _mm_srai_epi32(u.value, kSubpixelBits);
  const __m128i row = _mm_slli_epi32(_mm_srai_epi32(v.value, kSubpixelBits), kMapRowShift);
  return _mm_and_si128(_mm_add_epi32(row, column),
                       _mm_set1_epi32(static_cast<int32_t>(kMapIndexMask)));
}

// The four texels at indices.
inline __m128i GatherTexels(const uint32_t* map, __m128i indices) {
  alignas(16) uint32_t index[kLanePixels];
  _mm_store_si128(reinterpret_cast<__m128i*>(index), indices);
  return _mm_setr_epi32(static_cast<int32_t>(map[index[0]]), static_cast<int32_t>(map[index[1]]),
                        static_cast<int32_t>(map[index[2]]), static_cast<int32_t>(map[index[3]]));
}

// Draws the triangle with the texels of map (512 x 512 32-bit texels, row-major) where it
// is nearer than the IntDepth cells, inside the band. The whole triangle is skipped when
// a corner's u or v lies outside 0 .. 511. x, u, v and depth are stepped exactly in 24.8.
void DrawMappedTriangle(const RasterTarget& target, const RenderBand& band,
                        const RasterVertex (&corners)[3], const MapPoint (&coordinates)[3],
                        const uint32_t* map);
// One span of DrawMappedTriangle: u, v and depth stepped exactly per pixel; each pixel
// nearer than its IntDepth cell receives the whole texel, its top byte too.
void FillMappedSpan(const RasterTarget& target, const SpanExtent& span, const MappedSpanEnd& left,
                    const MappedSpanEnd& right, const uint32_t* map);
