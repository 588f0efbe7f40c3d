// The four-pixel groups every span fill shares: lanes of a stepped quantity, the masked
// group writes over IntDepth and FloatDepth cells with the span's last n mod 4 pixels,
// and the addressing and gathering of texels in 512 x 512 maps.
#pragma once

#include <emmintrin.h>

#include <cstddef>
#include <cstdint>

#include "raster/scan.h"

constexpr int32_t kLanePixels = 4;  // pixels per group

constexpr int32_t kMapSide = 512;                  // texels per map row, rows per map
constexpr int kMapRowShift = 9;                    // row * 512 as a shift
constexpr uint32_t kMapIndexMask = 512 * 512 - 1;  // a texel index modulo 262144

// The texel index of the 24.8 map position (u, v): ((v >> 8) * 512 + (u >> 8)) modulo
// 262144, integer parts by floor, so positions off the map wrap around it.
inline uint32_t MapTexelIndex(int32_t u, int32_t v) {
  const uint32_t column = static_cast<uint32_t>(u >> kSubpixelBits);  // 24.8 -> int, floor
  const uint32_t row = static_cast<uint32_t>(v >> kSubpixelBits);
  return ((row << kMapRowShift) + column) & kMapIndexMask;
}

// Four lanes of one quantity: start + (0, 1, 2, 3) * step, gaining 4 * step per group.
// The lane sums wrap as the pixel-by-pixel sums would.
struct PixelLanes {
  __m128i value;
  __m128i groupStep;
  int32_t step;  // per pixel

  // (0, s, 2s, 3s) as (0, s, s, s) + (0, 0, s, s) + (0, 0, 0, s), and 4s as s shifted
  // left by 2: the same wrapping sums as the multiples.
  PixelLanes(int32_t start, int32_t pixelStep) : step(pixelStep) {
    const __m128i steps = _mm_set1_epi32(step);
    const __m128i multiples =
        _mm_add_epi32(_mm_add_epi32(_mm_slli_si128(steps, 4), _mm_slli_si128(steps, 8)),
                      _mm_slli_si128(steps, 12));
    value = _mm_add_epi32(_mm_set1_epi32(start), multiples);
    groupStep = _mm_slli_epi32(steps, 2);  // 4s
  }
  void Advance() { value = _mm_add_epi32(value, groupStep); }
};

// Lanes of a quantity stepped exactly from `from` at the span's left end to `to` at its
// right end, starting at its first drawn pixel: left clipping adds the step times the
// clipped count.
inline PixelLanes ExactSpanLanes(const SpanExtent& span, int32_t from, int32_t to) {
  const int32_t step = ExactSpanStep(to - from, span.xRight - span.xLeft);
  return PixelLanes(from + step * span.skipped, step);
}

// Where mask (all ones or all zeros per lane) is set, take chosen, else kept.
inline __m128i SelectByMask(__m128i mask, __m128i chosen, __m128i kept) {
  return _mm_or_si128(_mm_and_si128(mask, chosen), _mm_andnot_si128(mask, kept));
}

// The texel indices of four lanes of 24.8 map positions, as MapTexelIndex.
inline __m128i TexelIndices(__m128i u, __m128i v) {
  const __m128i column = _mm_srai_epi32(u, kSubpixelBits);
  const __m128i row = _mm_slli_epi32(_mm_srai_epi32(v, kSubpixelBits), kMapRowShift);
  return _mm_and_si128(_mm_add_epi32(row, column),
                       _mm_set1_epi32(static_cast<int32_t>(kMapIndexMask)));
}
inline __m128i TexelIndices(const PixelLanes& u, const PixelLanes& v) {
  return TexelIndices(u.value, v.value);
}

// The four texels at index[k] + offset, one lane each.
inline __m128i GatherTexels(const uint32_t* map, const uint32_t (&index)[kLanePixels],
                            uint32_t offset) {
  return _mm_setr_epi32(
      static_cast<int32_t>(map[index[0] + offset]), static_cast<int32_t>(map[index[1] + offset]),
      static_cast<int32_t>(map[index[2] + offset]), static_cast<int32_t>(map[index[3] + offset]));
}

// The four texels at indices.
inline __m128i GatherTexels(const uint32_t* map, __m128i indices) {
  alignas(16) uint32_t index[kLanePixels];
  _mm_store_si128(reinterpret_cast<__m128i*>(index), indices);
  return GatherTexels(map, index, 0);
}

// Four pixels of (byte of a * byte of b) >> 8 for each of the four bytes, the products in
// 16-bit lanes (255 * 255 fits) shifted back to bytes.
inline __m128i MultiplyBytes(__m128i a, __m128i b) {
  const __m128i zero = _mm_setzero_si128();
  const __m128i low = _mm_mullo_epi16(_mm_unpacklo_epi8(a, zero), _mm_unpacklo_epi8(b, zero));
  const __m128i high = _mm_mullo_epi16(_mm_unpackhi_epi8(a, zero), _mm_unpackhi_epi8(b, zero));
  return _mm_packus_epi16(_mm_srli_epi16(low, 8), _mm_srli_epi16(high, 8));
}

// The start of row y in a buffer of the target.
inline size_t RowStart(const RasterTarget& target, int32_t y) {
  return static_cast<size_t>(y) * static_cast<size_t>(target.width);
}

// Writes the first count (< 4) lanes of a group one pixel at a time where the lane's depth
// is nearer than the cell, touching nothing past the span. Depth is int32_t or float.
template <class Depth>
void WriteFirstLanes(uint32_t* pixels, Depth* depths, const Depth (&depthLanes)[kLanePixels],
                     __m128i colours, int32_t count) {
  alignas(16) uint32_t colourLanes[kLanePixels];
  _mm_store_si128(reinterpret_cast<__m128i*>(colourLanes), colours);
  for (int32_t lane = 0; lane < count; ++lane) {
    if (depthLanes[lane] < depths[lane]) {
      depths[lane] = depthLanes[lane];
      pixels[lane] = colourLanes[lane];
    }
  }
}

// The lanes below count (0 to 4) of a group, all ones; the others zero.
inline __m128i FirstLanes(int32_t count) {
  return _mm_cmpgt_epi32(_mm_set1_epi32(count), _mm_setr_epi32(0, 1, 2, 3));
}

// Pixels xBegin <= x < xEnd of an IntDepth span: groups of four with a per-pixel write
// mask, then the last n mod 4 from one more group; the same image as a plain loop. The
// unchanged pixels of a group are written back as they were, which is safe because they
// lie inside this band's part of the row (below xLimit); a last group that would reach
// past it is written one pixel at a time. Group gives Depths() (four 32-bit depths),
// Colours() (their four pixels, asked for only when one of them is nearer) and Advance().
template <class Group>
[[gnu::always_inline]] inline void FillIntDepthSpan(const RasterTarget& target, const SpanExtent& span, Group& group) {
  const size_t row = RowStart(target, span.y);
  uint32_t* pixels = target.pixels + row;
  int32_t* depths = reinterpret_cast<int32_t*>(target.depths) + row;
  const auto writeGroup = [&](int32_t x, __m128i lanes) {
    __m128i* pixelGroup = reinterpret_cast<__m128i*>(pixels + x);
    __m128i* depthGroup = reinterpret_cast<__m128i*>(depths + x);
    const __m128i stored = _mm_loadu_si128(depthGroup);
    const __m128i nearer = _mm_and_si128(_mm_cmpgt_epi32(stored, group.Depths()), lanes);
    if (_mm_movemask_epi8(nearer) != 0) {
      const __m128i colours = group.Colours();
      _mm_storeu_si128(pixelGroup, SelectByMask(nearer, colours, _mm_loadu_si128(pixelGroup)));
      _mm_storeu_si128(depthGroup, SelectByMask(nearer, group.Depths(), stored));
    }
  };
  const __m128i allLanes = _mm_set1_epi32(-1);
  int32_t x = span.xBegin;
  for (; x + kLanePixels <= span.xEnd; x += kLanePixels) {
    writeGroup(x, allLanes);
    group.Advance();
  }
  if (x == span.xEnd) return;
  if (x + kLanePixels <= span.xLimit) {
    writeGroup(x, FirstLanes(span.xEnd - x));
    return;
  }
  alignas(16) int32_t depthLanes[kLanePixels];
  _mm_store_si128(reinterpret_cast<__m128i*>(depthLanes), group.Depths());
  WriteFirstLanes(pixels + x, depths + x, depthLanes, group.Colours(), span.xEnd - x);
}

// Pixels xBegin <= x < xEnd of a FloatDepth span, four at a time as FillIntDepthSpan, the
// last n mod 4 from one more group. Group gives Depths() (four float depths), Colours()
// (their four pixels, asked for only when one of them is nearer) and Advance().
template <class Group>
[[gnu::always_inline]] inline void FillFloatDepthSpan(const RasterTarget& target, const SpanExtent& span, Group& group) {
  const size_t row = RowStart(target, span.y);
  uint32_t* pixels = target.pixels + row;
  float* depths = reinterpret_cast<float*>(target.depths) + row;
  const auto writeGroup = [&](int32_t x, __m128i lanes) {
    __m128i* pixelGroup = reinterpret_cast<__m128i*>(pixels + x);
    const __m128 stored = _mm_loadu_ps(depths + x);
    const __m128 depth = group.Depths();
    const __m128i nearer = _mm_and_si128(_mm_castps_si128(_mm_cmplt_ps(depth, stored)), lanes);
    if (_mm_movemask_epi8(nearer) != 0) {
      const __m128i kept = _mm_loadu_si128(pixelGroup);
      _mm_storeu_si128(pixelGroup, SelectByMask(nearer, group.Colours(), kept));
      const __m128i keptDepths = _mm_castps_si128(stored);
      _mm_storeu_ps(depths + x,
                    _mm_castsi128_ps(SelectByMask(nearer, _mm_castps_si128(depth), keptDepths)));
    }
  };
  const __m128i allLanes = _mm_set1_epi32(-1);
  int32_t x = span.xBegin;
  for (; x + kLanePixels <= span.xEnd; x += kLanePixels) {
    writeGroup(x, allLanes);
    group.Advance();
  }
  if (x == span.xEnd) return;
  if (x + kLanePixels <= span.xLimit) {
    writeGroup(x, FirstLanes(span.xEnd - x));
    return;
  }
  alignas(16) float depthLanes[kLanePixels];
  _mm_store_ps(depthLanes, group.Depths());
  WriteFirstLanes(pixels + x, depths + x, depthLanes, group.Colours(), span.xEnd - x);
}
