// The per-pixel lighting drawers: float edges and spans, and the lighting of four pixels
// at a time with exactly the arithmetic of one pixel at a time.
#include "raster/phong.h"

#include <emmintrin.h>
#include <immintrin.h>

#include <algorithm>
#include <bit>
#include <cmath>

#include "raster/lanes.h"
#include "raster/phong_lanes.h"

namespace {

// u and v are limited to 0..510, so that the texels right of and below stay in the map.
constexpr float kTexelLimit = 510.0f;
constexpr float kChannelLimit = 255.0f;    // each light's Phong channel is limited to this
constexpr float kIntensityScale = 255.0f;  // bilinear light term I = 255 d^2
constexpr int kProductShift = 8;  // bilinear byte = round(I * s) >> 8

// The light directions as stored, before normalisation.
constexpr Float4 kStoredDirections[kPhongLightCount] = {
    {0.0f, 0.0f, -1.0f, 0.0f}, {-0.5f, -0.5f, -1.0f, 0.0f}, {0.5f, 0.5f, -1.0f, 0.0f}};

// One channel of one Phong light: d * diffuse + d^8 * specular, limited to at most 255.
inline __m128 PhongChannel(__m128 d, __m128 d8, __m128 diffuse, __m128 specular) {
  const __m128 c = _mm_add_ps(_mm_mul_ps(d, diffuse), _mm_mul_ps(d8, specular));
  return _mm_min_ps(c, _mm_set1_ps(kChannelLimit));
}

// The channel-wise maximum over 0 and the three lights, rounded (ties to even); X = 0.
// d is not limited at 0: a light behind the surface still adds its even specular power,
// and the maximum decides.
[[gnu::always_inline]] inline __m128i ShadePhong(const UnitNormals& m,
                                                 const PhongLightLanes& lights) {
  __m128 blue = _mm_setzero_ps(), green = _mm_setzero_ps(), red = _mm_setzero_ps();
#pragma GCC unroll 3
  for (const PhongLightLanes::Light& light : lights.light) {
    // m . direction, (x x + y y) + z z
    const __m128 xy = _mm_add_ps(_mm_mul_ps(m.x, light.direction[0]),
                                 _mm_mul_ps(m.y, light.direction[1]));
    const __m128 d = _mm_add_ps(xy, _mm_mul_ps(m.z, light.direction[2]));
    const __m128 d2 = _mm_mul_ps(d, d);
    const __m128 d4 = _mm_mul_ps(d2, d2);
    const __m128 d8 = _mm_mul_ps(d4, d4);
    blue = _mm_max_ps(blue, PhongChannel(d, d8, light.diffuse[0], light.specular[0]));
    green = _mm_max_ps(green, PhongChannel(d, d8, light.diffuse[1], light.specular[1]));
    red = _mm_max_ps(red, PhongChannel(d, d8, light.diffuse[2], light.specular[2]));
  }
  // Each channel lies within 0..255 already: the maximum starts at 0, and every light's
  // term is limited to 255 (a NaN term becomes 255, the minimum's second operand).
  const __m128i pixels =
      PackBytes(_mm_cvtps_epi32(blue), _mm_cvtps_epi32(green), _mm_cvtps_epi32(red));
  return _mm_and_si128(pixels, m.hasLength);
}

// Limits u or v to 0..510. The minimum comes first so that a NaN becomes 510 and the
// texel reads stay inside the map.
inline __m128 ClampTexelCoordinate(__m128 t) {
  return _mm_max_ps(_mm_min_ps(t, _mm_set1_ps(kTexelLimit)), _mm_setzero_ps());
}

// The four texels around one sample point and their weights.
struct TexelSquare {
  __m128i t00, t10, t01, t11;  // (iu, iv), (iu + 1, iv), (iu, iv + 1), (iu + 1, iv + 1)
  __m128 w00, w10, w01, w11;
};

// Texels (iu, iv) and (iu + 1, iv) of four sample points lie side by side, as do the two
// of the row below: each pair is one 64-bit load, and the pairs of the four points are
// then sorted into the left and the right texels.
inline void GatherTexelPairs(const uint32_t* map, const uint32_t (&index)[kLanePixels],
                             uint32_t offset, __m128i* left, __m128i* right) {
  const auto pair = [map, offset](uint32_t at) {
    return _mm_loadl_epi64(reinterpret_cast<const __m128i*>(map + at + offset));
  };
  const __m128 first = _mm_castsi128_ps(_mm_unpacklo_epi64(pair(index[0]), pair(index[1])));
  const __m128 second = _mm_castsi128_ps(_mm_unpacklo_epi64(pair(index[2]), pair(index[3])));
  *left = _mm_castps_si128(_mm_shuffle_ps(first, second, _MM_SHUFFLE(2, 0, 2, 0)));
  *right = _mm_castps_si128(_mm_shuffle_ps(first, second, _MM_SHUFFLE(3, 1, 3, 1)));
}

[[gnu::always_inline]] inline TexelSquare SampleSquare(__m128 u, __m128 v, const uint32_t* textureMap) {
  u = ClampTexelCoordinate(u);
  v = ClampTexelCoordinate(v);
  const __m128i iu = _mm_cvttps_epi32(u), iv = _mm_cvttps_epi32(v);  // truncation
  const __m128 fu = _mm_sub_ps(u, _mm_cvtepi32_ps(iu));
  const __m128 fv = _mm_sub_ps(v, _mm_cvtepi32_ps(iv));
  const __m128 one = _mm_set1_ps(1.0f);
  const __m128 gu = _mm_sub_ps(one, fu), gv = _mm_sub_ps(one, fv);
  alignas(16) uint32_t index[kLanePixels];
  _mm_store_si128(reinterpret_cast<__m128i*>(index),
                  _mm_add_epi32(_mm_slli_epi32(iv, kMapRowShift), iu));
  constexpr uint32_t below = kMapSide;  // the texel one row down
  TexelSquare square;
  GatherTexelPairs(textureMap, index, 0, &square.t00, &square.t10);
  GatherTexelPairs(textureMap, index, below, &square.t01, &square.t11);
  square.w00 = _mm_mul_ps(gu, gv);
  square.w10 = _mm_mul_ps(fu, gv);
  square.w01 = _mm_mul_ps(gu, fv);
  square.w11 = _mm_mul_ps(fu, fv);
  return square;
}

template <int kShift>
[[gnu::always_inline]] inline __m128 ChannelOf(__m128i texels) {
  return _mm_cvtepi32_ps(_mm_and_si128(_mm_srli_epi32(texels, kShift), _mm_set1_epi32(kByteMax)));
}

// round(I * (w00 t00 + w10 t10 + w01 t01 + w11 t11)) >> 8 for one channel, summed left to right.
template <int kShift>
[[gnu::always_inline]] inline __m128i FilteredChannel(const TexelSquare& square, __m128 intensity) {
  __m128 sum = _mm_add_ps(_mm_mul_ps(square.w00, ChannelOf<kShift>(square.t00)),
                          _mm_mul_ps(square.w10, ChannelOf<kShift>(square.t10)));
  sum = _mm_add_ps(sum, _mm_mul_ps(square.w01, ChannelOf<kShift>(square.t01)));
  sum = _mm_add_ps(sum, _mm_mul_ps(square.w11, ChannelOf<kShift>(square.t11)));
  return _mm_srai_epi32(_mm_cvtps_epi32(_mm_mul_ps(intensity, sum)), kProductShift);
}

// The filtered texel times I = 255 d^2, X = the red byte. A byte beyond 255, possible
// only with a light direction longer than 1, is limited to 255 rather than carried into
// the next byte.
[[gnu::always_inline]] inline __m128i ShadeBilinear(const UnitNormals& m,
                                                    const Float4& lightDirection, __m128 u,
                                                    __m128 v, const uint32_t* textureMap) {
  const __m128 d = Dot(m, lightDirection);
  const __m128 intensity = _mm_mul_ps(_mm_set1_ps(kIntensityScale), _mm_mul_ps(d, d));
  const TexelSquare square = SampleSquare(u, v, textureMap);
  const __m128i red = FilteredChannel<kRedShift>(square, intensity);
  const __m128i pixels = PackPixels(FilteredChannel<0>(square, intensity),
                                    FilteredChannel<kGreenShift>(square, intensity), red, red);
  return _mm_and_si128(pixels, m.hasLength);
}

// Eight pixels at a time on processors with 256-bit vectors: two queued groups side by
// side, the first in the lower four lanes. Every lane does the operations of the
// four-lane path in the same order, so that each pixel gets the same bits.
#define LIT_WIDE gnu::target("avx2")

struct UnitNormalsWide {
  __m256 x, y, z;
  __m256i hasLength;
};

[[gnu::always_inline, LIT_WIDE]] inline __m256 Pair(__m128 low, __m128 high) {
  return _mm256_set_m128(high, low);
}

[[gnu::always_inline, LIT_WIDE]] inline UnitNormalsWide NormaliseWide(__m256 nx, __m256 ny,
                                                                      __m256 nz) {
  const __m256 squared = _mm256_add_ps(_mm256_add_ps(_mm256_mul_ps(nx, nx), _mm256_mul_ps(ny, ny)),
                                       _mm256_mul_ps(nz, nz));
  const __m256 reciprocal = _mm256_div_ps(_mm256_set1_ps(1.0f), _mm256_sqrt_ps(squared));
  return {_mm256_mul_ps(nx, reciprocal), _mm256_mul_ps(ny, reciprocal),
          _mm256_mul_ps(nz, reciprocal),
          _mm256_castps_si256(_mm256_cmp_ps(squared, _mm256_setzero_ps(), _CMP_GT_OQ))};
}

// As PackPixels, in each half.
[[gnu::always_inline, LIT_WIDE]] inline __m256i PackPixelsWide(__m256i blue, __m256i green,
                                                               __m256i red, __m256i x) {
  const __m256i bytes =
      _mm256_packus_epi16(_mm256_packs_epi32(blue, green), _mm256_packs_epi32(red, x));
  const __m256i pairs = _mm256_unpacklo_epi8(bytes, _mm256_srli_si256(bytes, 8));
  return _mm256_unpacklo_epi8(pairs, _mm256_srli_si256(pairs, 8));
}

// ShadePhong in each lane.
[[gnu::always_inline, LIT_WIDE]] inline __m256i ShadePhongWide(const UnitNormalsWide& m,
                                                               const PhongLightLanes& lights) {
  const __m256 limit = _mm256_set1_ps(kChannelLimit);
  __m256 channels[3] = {_mm256_setzero_ps(), _mm256_setzero_ps(), _mm256_setzero_ps()};
#pragma GCC unroll 3
  for (const PhongLightLanes::Light& light : lights.light) {
    const __m256 xy = _mm256_add_ps(_mm256_mul_ps(m.x, Pair(light.direction[0], light.direction[0])),
                                    _mm256_mul_ps(m.y, Pair(light.direction[1], light.direction[1])));
    const __m256 d = _mm256_add_ps(xy, _mm256_mul_ps(m.z, Pair(light.direction[2], light.direction[2])));
    const __m256 d2 = _mm256_mul_ps(d, d);
    const __m256 d4 = _mm256_mul_ps(d2, d2);
    const __m256 d8 = _mm256_mul_ps(d4, d4);
#pragma GCC unroll 3
    for (int k = 0; k < 3; ++k) {
      const __m256 c = _mm256_add_ps(_mm256_mul_ps(d, Pair(light.diffuse[k], light.diffuse[k])),
                                     _mm256_mul_ps(d8, Pair(light.specular[k], light.specular[k])));
      channels[k] = _mm256_max_ps(channels[k], _mm256_min_ps(c, limit));
    }
  }
  const __m256i pixels = _mm256_or_si256(
      _mm256_or_si256(_mm256_cvtps_epi32(channels[0]),
                      _mm256_slli_epi32(_mm256_cvtps_epi32(channels[1]), kGreenShift)),
      _mm256_slli_epi32(_mm256_cvtps_epi32(channels[2]), kRedShift));
  return _mm256_and_si256(pixels, m.hasLength);
}

[[gnu::always_inline, LIT_WIDE]] inline __m256 ClampTexelCoordinateWide(__m256 t) {
  return _mm256_max_ps(_mm256_min_ps(t, _mm256_set1_ps(kTexelLimit)), _mm256_setzero_ps());
}

// Byte k of each texel as a float: one byte shuffle, the other bytes cleared.
template <int kByte>
[[gnu::always_inline, LIT_WIDE]] inline __m256 ChannelOfWide(__m256i texels) {
  constexpr char z = -128;  // a cleared byte
  const __m256i pick = _mm256_setr_epi8(
      kByte, z, z, z, 4 + kByte, z, z, z, 8 + kByte, z, z, z, 12 + kByte, z, z, z,
      kByte, z, z, z, 4 + kByte, z, z, z, 8 + kByte, z, z, z, 12 + kByte, z, z, z);
  return _mm256_cvtepi32_ps(_mm256_shuffle_epi8(texels, pick));
}

// The texels of eight sample points, as TexelSquare.
struct TexelSquareWide {
  __m256i t00, t10, t01, t11;
  __m256 w00, w10, w01, w11;
};

// GatherTexelPairs for each half.
[[gnu::always_inline, LIT_WIDE]] inline void GatherTexelPairsWide(
    const uint32_t* map, const uint32_t (&index)[2 * kLanePixels], uint32_t offset,
    __m256i* left, __m256i* right) {
  const uint32_t* at = map + offset;
  const auto pair = [at, &index](int lane) {
    return _mm_loadl_epi64(reinterpret_cast<const __m128i*>(at + index[lane]));
  };
  const __m256 first = _mm256_castsi256_ps(_mm256_set_m128i(
      _mm_unpacklo_epi64(pair(4), pair(5)), _mm_unpacklo_epi64(pair(0), pair(1))));
  const __m256 second = _mm256_castsi256_ps(_mm256_set_m128i(
      _mm_unpacklo_epi64(pair(6), pair(7)), _mm_unpacklo_epi64(pair(2), pair(3))));
  *left = _mm256_castps_si256(_mm256_shuffle_ps(first, second, _MM_SHUFFLE(2, 0, 2, 0)));
  *right = _mm256_castps_si256(_mm256_shuffle_ps(first, second, _MM_SHUFFLE(3, 1, 3, 1)));
}

// FilteredChannel in each lane, of byte kByte.
template <int kByte>
[[gnu::always_inline, LIT_WIDE]] inline __m256i FilteredChannelWide(const TexelSquareWide& square,
                                                                    __m256 intensity) {
  __m256 sum = _mm256_add_ps(_mm256_mul_ps(square.w00, ChannelOfWide<kByte>(square.t00)),
                             _mm256_mul_ps(square.w10, ChannelOfWide<kByte>(square.t10)));
  sum = _mm256_add_ps(sum, _mm256_mul_ps(square.w01, ChannelOfWide<kByte>(square.t01)));
  sum = _mm256_add_ps(sum, _mm256_mul_ps(square.w11, ChannelOfWide<kByte>(square.t11)));
  return _mm256_srai_epi32(_mm256_cvtps_epi32(_mm256_mul_ps(intensity, sum)), kProductShift);
}

// ShadeBilinear in each lane: u and v of the lower four pixels in low, of the upper
// four in high.
[[gnu::always_inline, LIT_WIDE]] inline __m256i ShadeBilinearWide(
    const UnitNormalsWide& m, const Float4& lightDirection, const __m128* low,
    const __m128* high, const uint32_t* textureMap) {
  const __m256 xy = _mm256_add_ps(_mm256_mul_ps(m.x, _mm256_set1_ps(lightDirection.x)),
                                  _mm256_mul_ps(m.y, _mm256_set1_ps(lightDirection.y)));
  const __m256 d = _mm256_add_ps(xy, _mm256_mul_ps(m.z, _mm256_set1_ps(lightDirection.z)));
  const __m256 intensity = _mm256_mul_ps(_mm256_set1_ps(kIntensityScale), _mm256_mul_ps(d, d));
  const __m256 u = ClampTexelCoordinateWide(Pair(low[0], high[0]));
  const __m256 v = ClampTexelCoordinateWide(Pair(low[1], high[1]));
  const __m256i iu = _mm256_cvttps_epi32(u), iv = _mm256_cvttps_epi32(v);  // truncation
  const __m256 fu = _mm256_sub_ps(u, _mm256_cvtepi32_ps(iu));
  const __m256 fv = _mm256_sub_ps(v, _mm256_cvtepi32_ps(iv));
  const __m256 one = _mm256_set1_ps(1.0f);
  const __m256 gu = _mm256_sub_ps(one, fu), gv = _mm256_sub_ps(one, fv);
  alignas(32) uint32_t index[2 * kLanePixels];
  _mm256_store_si256(reinterpret_cast<__m256i*>(index),
                     _mm256_add_epi32(_mm256_slli_epi32(iv, kMapRowShift), iu));
  TexelSquareWide square;
  GatherTexelPairsWide(textureMap, index, 0, &square.t00, &square.t10);
  GatherTexelPairsWide(textureMap, index, kMapSide, &square.t01, &square.t11);
  square.w00 = _mm256_mul_ps(gu, gv);
  square.w10 = _mm256_mul_ps(fu, gv);
  square.w01 = _mm256_mul_ps(gu, fv);
  square.w11 = _mm256_mul_ps(fu, fv);
  const __m256i red = FilteredChannelWide<2>(square, intensity);
  const __m256i pixels = PackPixelsWide(FilteredChannelWide<0>(square, intensity),
                                        FilteredChannelWide<1>(square, intensity), red, red);
  return _mm256_and_si256(pixels, m.hasLength);
}

// The groups of four pixels of a triangle are taken in batches: each span's groups are
// depth-tested as the rows are walked, their nearer depths stored and the groups with a
// nearer pixel queued; a full batch, and the last one at the end of the triangle, then
// gets its unit normals, its colours and its pixel writes, in the order the groups were
// queued. The groups' chains of square root, division and lighting do not depend on
// one another, so they overlap where one group at a time would wait for each. The image
// is that of drawing each group as it comes: a pixel's colour does not read the buffers,
// every group writes the same pixels and depths, and the pixel writes keep their order.
constexpr int32_t kBatchGroups = 16;
constexpr int32_t kPrefetchRows = 2;  // how far below a span its buffer cells are prefetched

// The queued groups of a batch: where they start, which of their pixels are nearer, and
// the interpolated values their colours are made from.
template <int kExtraLanes>
struct PendingGroups {
  static constexpr int kExtra = kExtraLanes == 0 ? 1 : kExtraLanes;
  int32_t count = 0;
  uint32_t queued = 0;  // groups queued since the thread began (wrapping)
  uint32_t* pixels[kBatchGroups];  // the group's first pixel
  bool byLanes[kBatchGroups];      // written one pixel at a time
  __m128i nearer[kBatchGroups];
  __m128 normal[kBatchGroups][3];
  __m128 extra[kBatchGroups][kExtra];  // e.g. u and v
  UnitNormals unit[kBatchGroups];
};

// The depth test of a group: stores the nearer depths and gives their lanes. A group
// that would reach past the span's xLimit reads and writes only its first count lanes,
// one at a time.
[[gnu::always_inline]] inline __m128i TestGroupDepths(float* depths, __m128 depth, int32_t count,
                                                      bool byLanes) {
  if (!byLanes) {
    const __m128 stored = _mm_loadu_ps(depths);
    const __m128i nearer =
        _mm_and_si128(_mm_castps_si128(_mm_cmplt_ps(depth, stored)), FirstLanes(count));
    if (_mm_movemask_epi8(nearer) != 0) {
      _mm_storeu_ps(depths, _mm_castsi128_ps(SelectByMask(nearer, _mm_castps_si128(depth),
                                                          _mm_castps_si128(stored))));
    }
    return nearer;
  }
  alignas(16) float depthLanes[kLanePixels];
  alignas(16) int32_t nearer[kLanePixels] = {0, 0, 0, 0};
  _mm_store_ps(depthLanes, depth);
  for (int32_t lane = 0; lane < count; ++lane) {
    if (depthLanes[lane] < depths[lane]) {
      depths[lane] = depthLanes[lane];
      nearer[lane] = -1;
    }
  }
  return _mm_load_si128(reinterpret_cast<const __m128i*>(nearer));
}

// Writes a group's colours where nearer: four pixels at once (the others written back as
// they are), or one pixel at a time for a group that reaches past xLimit.
[[gnu::always_inline]] inline void WriteGroupPixels(uint32_t* pixels, __m128i nearer,
                                                    __m128i colours, bool byLanes) {
  if (!byLanes) {
    __m128i* group = reinterpret_cast<__m128i*>(pixels);
    _mm_storeu_si128(group, SelectByMask(nearer, colours, _mm_loadu_si128(group)));
    return;
  }
  alignas(16) uint32_t colourLanes[kLanePixels];
  alignas(16) int32_t nearerLanes[kLanePixels];
  _mm_store_si128(reinterpret_cast<__m128i*>(colourLanes), colours);
  _mm_store_si128(reinterpret_cast<__m128i*>(nearerLanes), nearer);
  for (int32_t lane = 0; lane < kLanePixels; ++lane) {
    if (nearerLanes[lane] != 0) pixels[lane] = colourLanes[lane];
  }
}

// Colours and writes the queued groups in their order and empties the batch. Shader
// gives Colours(unit normals, extra lanes).
template <int kExtraLanes, class Shader>
[[gnu::noinline, LIT_WIDE]] void DrawPendingGroupsWide(PendingGroups<kExtraLanes>& pending,
                                                       const Shader& shader) {
  const int32_t count = pending.count;
  int32_t p = 0;
  for (; p + 1 < count; p += 2) {
    const __m128(&low)[3] = pending.normal[p];
    const __m128(&high)[3] = pending.normal[p + 1];
    const UnitNormalsWide unit =
        NormaliseWide(Pair(low[0], high[0]), Pair(low[1], high[1]), Pair(low[2], high[2]));
    const __m256i colours = shader.ColoursWide(unit, pending.extra[p], pending.extra[p + 1]);
    WriteGroupPixels(pending.pixels[p], pending.nearer[p], _mm256_castsi256_si128(colours),
                     pending.byLanes[p]);
    WriteGroupPixels(pending.pixels[p + 1], pending.nearer[p + 1],
                     _mm256_extracti128_si256(colours, 1), pending.byLanes[p + 1]);
  }
  if (p < count) {
    const UnitNormals unit =
        Normalise(pending.normal[p][0], pending.normal[p][1], pending.normal[p][2]);
    WriteGroupPixels(pending.pixels[p], pending.nearer[p], shader.Colours(unit, pending.extra[p]),
                     pending.byLanes[p]);
  }
  pending.count = 0;
}

template <int kExtraLanes, class Shader>
[[gnu::noinline]] void DrawPendingGroups(PendingGroups<kExtraLanes>& pending,
                                         const Shader& shader) {
  if (LitWideLanes) {
    DrawPendingGroupsWide(pending, shader);
    return;
  }
  const int32_t count = pending.count;
  for (int32_t p = 0; p < count; ++p) {
    pending.unit[p] = Normalise(pending.normal[p][0], pending.normal[p][1], pending.normal[p][2]);
  }
  for (int32_t p = 0; p < count; ++p) {
    WriteGroupPixels(pending.pixels[p], pending.nearer[p],
                     shader.Colours(pending.unit[p], pending.extra[p]), pending.byLanes[p]);
  }
  pending.count = 0;
}

// The group tests of the lit spans. DepthTest: the pixels nearer than the FloatDepth
// cells, whose depths it stores. MarkingTest: the marking pass, below. Test(row, x, depths, count, byLanes)
// gives the lanes that are drawn; Cells the buffer it reads, prefetched ahead of the
// rows, and kReadsDepths whether it reads the DepthBuffer besides.
struct DepthTest {
  static constexpr bool kReadsDepths = false;  // its Cells are the depths
  static const uint32_t* Cells(const RasterTarget& target) { return target.depths; }
  [[gnu::always_inline]] static __m128i Test(const RasterTarget& target, size_t row, int32_t x,
                                             __m128 depth, int32_t count, bool byLanes) {
    float* depths = reinterpret_cast<float*>(target.depths) + row;
    return TestGroupDepths(depths + x, depth, count, byLanes);
  }
};

// The lanes of a group whose depth is less than the stored one, or with kTies equal to
// it where the cell holds a mark of the pass (stamp) with a face index above face.
template <bool kTies>
[[gnu::always_inline]] inline __m128i NearerLanes(__m128 depth, __m128 stored, __m128i cells,
                                                  __m128i stamp, __m128i face) {
  const __m128i less = _mm_castps_si128(_mm_cmplt_ps(depth, stored));
  if (!kTies) return less;
  const __m128i own = _mm_xor_si128(cells, stamp);
  const __m128i ofPass = _mm_cmpeq_epi32(_mm_srli_epi32(own, 16), _mm_setzero_si128());
  const __m128i later = _mm_cmpgt_epi32(_mm_and_si128(own, _mm_set1_epi32(kMarkFaceMask)), face);
  const __m128i equal = _mm_castps_si128(_mm_cmpeq_ps(depth, stored));
  return _mm_or_si128(less, _mm_and_si128(equal, _mm_and_si128(ofPass, later)));
}

// The marking pass's group test: the pixels whose depth is less than the stored one,
// their depths stored and mark written into their cells of marks. With kTies the
// triangle is marked after some that come later in the drawing order: a pixel of a
// depth equal to the stored one is taken too where the cell holds a mark of this pass
// with a greater face index. With kUnmarked a cell without a mark of the pass is taken
// to hold unmarkedDepth. With kNotesTaken *taken is set when a cell is taken (without,
// a caller that queues the groups sees it from the queue).
template <bool kTies, bool kUnmarked, bool kNotesTaken = true>
struct MarkingTest {
  static constexpr bool kReadsDepths = true;
  uint32_t* marks;
  uint32_t mark;
  float unmarkedDepth;
  bool* taken;
  // mark, its stamp, its face index and unmarkedDepth in every lane, made once
  __m128i markLanes, stampLanes, faceLanes;
  __m128 unmarkedLanes;

  MarkingTest(uint32_t* cells, uint32_t markOf, float unmarked, bool* takenFlag)
      : marks(cells), mark(markOf), unmarkedDepth(unmarked), taken(takenFlag),
        markLanes(_mm_set1_epi32(static_cast<int32_t>(markOf))),
        stampLanes(_mm_set1_epi32(static_cast<int32_t>(markOf & ~kMarkFaceMask))),
        faceLanes(_mm_set1_epi32(static_cast<int32_t>(markOf & kMarkFaceMask))),
        unmarkedLanes(_mm_set1_ps(unmarked)) {}

  const uint32_t* Cells(const RasterTarget&) const { return marks; }
  [[gnu::always_inline]] __m128i Test(const RasterTarget& target, size_t row, int32_t x,
                                      __m128 depth, int32_t count, bool byLanes) const {
    float* depths = reinterpret_cast<float*>(target.depths) + row + x;
    uint32_t* cells = marks + row + x;
    const __m128i stamp = stampLanes;
    if (!byLanes) {
      // A group reaching past xEnd (but not past xLimit) writes its last cells back.
      __m128i* cellGroup = reinterpret_cast<__m128i*>(cells);
      const __m128i old = _mm_loadu_si128(cellGroup);
      __m128 stored = _mm_loadu_ps(depths);
      if (kUnmarked) {
        const __m128i ofPass = _mm_cmpeq_epi32(_mm_srli_epi32(_mm_xor_si128(old, stamp), 16),
                                               _mm_setzero_si128());
        stored = _mm_castsi128_ps(SelectByMask(ofPass, _mm_castps_si128(stored),
                                               _mm_castps_si128(unmarkedLanes)));
      }
      __m128i nearer = NearerLanes<kTies>(depth, stored, old, stamp, faceLanes);
      if (count < kLanePixels) nearer = _mm_and_si128(nearer, FirstLanes(count));
      if (_mm_movemask_epi8(nearer) == 0) return nearer;
      if (kNotesTaken) *taken = true;
      _mm_storeu_ps(depths, _mm_castsi128_ps(SelectByMask(nearer, _mm_castps_si128(depth),
                                                          _mm_castps_si128(stored))));
      _mm_storeu_si128(cellGroup, SelectByMask(nearer, markLanes, old));
      return nearer;
    }
    alignas(16) float depthLanes[kLanePixels];
    alignas(16) int32_t nearer[kLanePixels] = {0, 0, 0, 0};
    _mm_store_ps(depthLanes, depth);
    for (int32_t lane = 0; lane < count; ++lane) {
      const uint32_t cell = cells[lane];
      const bool ofPass = (cell & ~kMarkFaceMask) == (mark & ~kMarkFaceMask);
      const float stored = kUnmarked && !ofPass ? unmarkedDepth : depths[lane];
      const bool tie = kTies && depthLanes[lane] == stored && ofPass &&
                       (cell & kMarkFaceMask) > (mark & kMarkFaceMask);
      if (depthLanes[lane] < stored || tie) {
        depths[lane] = depthLanes[lane];
        cells[lane] = mark;
        nearer[lane] = -1;
        if (kNotesTaken) *taken = true;
      }
    }
    return _mm_load_si128(reinterpret_cast<const __m128i*>(nearer));
  }
};

// Pixels xBegin <= x < xEnd of a lit span: tested now (Test, e.g. DepthTest), queued for
// their colours. Run gives Depths(), Normal(k) (component k of the four normals),
// Extra(k) and Advance(). Every group but a last one reaching past xLimit is tested four
// pixels at once.
// The target and test are copied: the groups' stores into pending (of vector types,
// which may alias anything) would otherwise have them read again at each group.
template <int kExtraLanes, class Run, class Shader, class Test = DepthTest>
[[gnu::always_inline]] inline void QueueLitSpan(const RasterTarget& targetOf,
                                                const SpanExtent& span, Run& run,
                                                PendingGroups<kExtraLanes>& pending,
                                                const Shader& shader, const Test& testOf = {}) {
  const RasterTarget target = targetOf;
  const Test test = testOf;
  const size_t row = RowStart(target, span.y);
  uint32_t* pixels = target.pixels + row;
  if (span.y + kPrefetchRows < target.height) {
    // The cells this span covers, kPrefetchRows further down: the rows below read them
    // soon, and rows far apart in the buffers share no cache line.
    const size_t ahead = RowStart(target, span.y + kPrefetchRows);
    const uint32_t* testCells = test.Cells(target) + ahead;
    _mm_prefetch(reinterpret_cast<const char*>(testCells + span.xBegin), _MM_HINT_T0);
    _mm_prefetch(reinterpret_cast<const char*>(testCells + span.xEnd - 1), _MM_HINT_T0);
    if (Test::kReadsDepths) {
      _mm_prefetch(reinterpret_cast<const char*>(target.depths + ahead + span.xBegin),
                   _MM_HINT_T0);
      _mm_prefetch(reinterpret_cast<const char*>(target.depths + ahead + span.xEnd - 1),
                   _MM_HINT_T0);
    }
    _mm_prefetch(reinterpret_cast<const char*>(target.pixels + ahead + span.xBegin), _MM_HINT_T0);
    _mm_prefetch(reinterpret_cast<const char*>(target.pixels + ahead + span.xEnd - 1),
                 _MM_HINT_T0);
  }
  const auto group = [&](int32_t x, int32_t count, bool byLanes) __attribute__((always_inline)) {
    const __m128i nearer = test.Test(target, row, x, run.Depths(), count, byLanes);
    if (_mm_movemask_epi8(nearer) != 0) {
      if (pending.count == kBatchGroups) DrawPendingGroups(pending, shader);
      const int32_t p = pending.count++;
      ++pending.queued;
      pending.pixels[p] = pixels + x;
      pending.byLanes[p] = byLanes;
      pending.nearer[p] = nearer;
      for (int k = 0; k < 3; ++k) pending.normal[p][k] = run.Normal(k);
      for (int k = 0; k < kExtraLanes; ++k) pending.extra[p][k] = run.Extra(k);
      shader.Prefetch(pending.extra[p]);  // read when the batch is coloured
    }
    run.Advance();
  };
  // The whole groups, then a last one of fewer pixels, taken one at a time when its
  // group of four would reach past xLimit.
  int32_t x = span.xBegin;
  for (; x + kLanePixels <= span.xEnd; x += kLanePixels) group(x, kLanePixels, false);
  if (x < span.xEnd) group(x, span.xEnd - x, x + kLanePixels > span.xLimit);
}

// The three lights of draw model 15.
struct PhongShader {
  const PhongLightLanes& lights;

  [[gnu::always_inline]] __m128i Colours(const UnitNormals& unit, const __m128*) const {
    return ShadePhong(unit, lights);
  }
  [[gnu::always_inline, LIT_WIDE]] __m256i ColoursWide(const UnitNormalsWide& unit,
                                                       const __m128*, const __m128*) const {
    return ShadePhongWide(unit, lights);
  }
  static void Prefetch(const __m128*) {}
};

// The filtered texture lit by one light of draw model 16; extra holds u and v.
struct BilinearShader {
  const uint32_t* textureMap;
  Float4 lightDirection;

  bool operator==(const BilinearShader& other) const {
    const Float4& a = lightDirection;
    const Float4& b = other.lightDirection;
    return textureMap == other.textureMap && std::bit_cast<uint32_t>(a.x) == std::bit_cast<uint32_t>(b.x) &&
           std::bit_cast<uint32_t>(a.y) == std::bit_cast<uint32_t>(b.y) &&
           std::bit_cast<uint32_t>(a.z) == std::bit_cast<uint32_t>(b.z);
  }

  [[gnu::always_inline]] __m128i Colours(const UnitNormals& unit, const __m128* extra) const {
    return ShadeBilinear(unit, lightDirection, extra[0], extra[1], textureMap);
  }
  [[gnu::always_inline, LIT_WIDE]] __m256i ColoursWide(const UnitNormalsWide& unit,
                                                       const __m128* low,
                                                       const __m128* high) const {
    return ShadeBilinearWide(unit, lightDirection, low, high, textureMap);
  }
  // Asks for the texels of the group's first pixel and the row below them: a texture
  // of a megabyte misses the nearer caches wherever the spans move in it.
  void Prefetch(const __m128* extra) const {
    const __m128i iu = _mm_cvttps_epi32(ClampTexelCoordinate(extra[0]));
    const __m128i iv = _mm_cvttps_epi32(ClampTexelCoordinate(extra[1]));
    const uint32_t* texel =
        textureMap + (_mm_cvtsi128_si32(iv) << kMapRowShift) + _mm_cvtsi128_si32(iu);
    _mm_prefetch(reinterpret_cast<const char*>(texel), _MM_HINT_T0);
    _mm_prefetch(reinterpret_cast<const char*>(texel + kMapSide), _MM_HINT_T0);
  }
};

// The pixels of a Phong span, four at a time: the running (nx, ny, nz, depth), its
// per-pixel steps, and the components of the current four pixels, one lane each.
struct PhongRun {
  __m128 values, steps;
  __m128 lanes[kLanePixels];

  PhongRun(__m128 first, __m128 step) : values(first), steps(step) { Advance(); }
  __m128 Depths() const { return lanes[3]; }
  __m128 Normal(int k) const { return lanes[k]; }
  __m128 Extra(int) const { return _mm_setzero_ps(); }
  void Advance() { NextFourPixels(values, steps, lanes); }
};

// Steps the running (u, v, 0, 0) over four pixels as NextFourPixels does: u and v of the
// four pixels, one lane each; running ends one step past the fourth.
inline void NextFourTexels(__m128& running, __m128 step, __m128* u, __m128* v) {
  const __m128 first = running;
  const __m128 second = _mm_add_ps(first, step);
  const __m128 third = _mm_add_ps(second, step);
  const __m128 fourth = _mm_add_ps(third, step);
  running = _mm_add_ps(fourth, step);
  const __m128 low = _mm_unpacklo_ps(first, second);   // u0 u1 v0 v1
  const __m128 high = _mm_unpacklo_ps(third, fourth);  // u2 u3 v2 v3
  *u = _mm_movelh_ps(low, high);
  *v = _mm_movehl_ps(high, low);
}

// The pixels of a bilinear span: as PhongRun, with the running (u, v, 0, 0).
struct BilinearRun {
  __m128 values, steps, texel, texelSteps;
  __m128 lanes[kLanePixels], uv[2];

  BilinearRun(__m128 first, __m128 step, __m128 firstTexel, __m128 texelStep)
      : values(first), steps(step), texel(firstTexel), texelSteps(texelStep) {
    Advance();
  }
  __m128 Depths() const { return lanes[3]; }
  __m128 Normal(int k) const { return lanes[k]; }
  __m128 Extra(int k) const { return uv[k]; }
  void Advance() {
    NextFourPixels(values, steps, lanes);
    NextFourTexels(texel, texelSteps, &uv[0], &uv[1]);
  }
};

// The interpolated quantities at an edge position or span end, as vectors: each row
// steps them with one addition per vector, lane by lane the sums of one float at a time.
struct LitLanes {
  __m128 lit;    // (nx, ny, nz, depth)
  __m128 texel;  // (u, v, 0, 0); draw model 16 only
};

// (to - from) / count per lane, the four in one vector division.
inline __m128 StepLanes(__m128 from, __m128 to, int32_t count) {
  return _mm_div_ps(_mm_sub_ps(to, from), _mm_set1_ps(static_cast<float>(count)));
}

// (nx, ny, nz, depth) of a corner.
inline __m128 CornerLanes(const RasterVertex& corner, const Float4& normal) {
  return _mm_setr_ps(normal.x, normal.y, normal.z, corner.floatDepth);
}

// The span bodies of draw models 15 and 16, inlined into the row walks: the steps, the
// left clip and the queued groups.
template <class Test = DepthTest>
[[gnu::always_inline]] inline void QueuePhongSpan(const RasterTarget& target,
                                                  const SpanExtent& span, __m128 left,
                                                  __m128 right, PendingGroups<0>& pending,
                                                  const PhongShader& shader,
                                                  const Test& test = {}) {
  const __m128 steps = StepLanes(left, right, span.xRight - span.xLeft);
  PhongRun run(SkippedLanes(left, steps, span.skipped), steps);
  QueueLitSpan(target, span, run, pending, shader, test);
}

template <class Test = DepthTest>
[[gnu::always_inline]] inline void QueueBilinearPhongSpan(const RasterTarget& target,
                                                          const SpanExtent& span,
                                                          const LitLanes& left,
                                                          const LitLanes& right,
                                                          PendingGroups<2>& pending,
                                                          const BilinearShader& shader,
                                                          const Test& test = {}) {
  const int32_t pixels = span.xRight - span.xLeft;
  const __m128 steps = StepLanes(left.lit, right.lit, pixels);
  const __m128 texelSteps = StepLanes(left.texel, right.texel, pixels);
  BilinearRun run(SkippedLanes(left.lit, steps, span.skipped), steps,
                  SkippedLanes(left.texel, texelSteps, span.skipped), texelSteps);
  QueueLitSpan(target, span, run, pending, shader, test);
}

// The edges of a lit triangle: x in 22.10 by the exact method, normal and depth as
// floats. The fillers of draw model 15 and of the marking pass add their spans to it.
struct LitEdgeFiller {
  struct Values {
    __m128 lit;  // (nx, ny, nz, depth)
  };
  static constexpr int kXFractionBits = kPhongXFractionBits;
  static constexpr BandTest kBandTest = BandTest::Quadrant;

  const RasterTarget& target;
  const RasterVertex (&corners)[3];
  const Float4 (&normals)[3];

  int32_t XStep(int32_t dx, int32_t rows) const { return ExactStep(dx, rows, kXFractionBits); }
  Values Start(int corner) const { return {CornerLanes(corners[corner], normals[corner])}; }
  Values Step(int from, int to, int32_t rows) const {
    return {StepLanes(Start(from).lit, Start(to).lit, rows)};
  }
  static void Advance(Values& values, const Values& steps) {
    values.lit = _mm_add_ps(values.lit, steps.lit);
  }
};

// Draw model 15's edges.
template <class Test = DepthTest>
struct PhongFiller : LitEdgeFiller {
  PendingGroups<0>& pending;
  PhongShader shader;
  Test test;

  void FillSpan(const SpanExtent& span, const Values& left, const Values& right) const {
    QueuePhongSpan(target, span, left.lit, right.lit, pending, shader, test);
  }
};

// Draw model 16's edges: as draw model 15's, with (u, v) as floats besides.
template <class Test = DepthTest>
struct BilinearPhongFiller {
  using Values = LitLanes;
  static constexpr int kXFractionBits = kPhongXFractionBits;
  static constexpr BandTest kBandTest = BandTest::Quadrant;

  const RasterTarget& target;
  const RasterVertex (&corners)[3];
  const Float4 (&normals)[3];
  const TexturePoint (&texCoords)[3];
  PendingGroups<2>& pending;
  BilinearShader shader;
  Test test;

  int32_t XStep(int32_t dx, int32_t rows) const { return ExactStep(dx, rows, kXFractionBits); }
  Values Start(int corner) const {
    const TexturePoint& t = texCoords[corner];
    return {CornerLanes(corners[corner], normals[corner]),
            _mm_setr_ps(static_cast<float>(t.u), static_cast<float>(t.v), 0.0f, 0.0f)};
  }
  Values Step(int from, int to, int32_t rows) const {
    const Values a = Start(from), b = Start(to);
    return {StepLanes(a.lit, b.lit, rows), StepLanes(a.texel, b.texel, rows)};
  }
  static void Advance(Values& values, const Values& steps) {
    values.lit = _mm_add_ps(values.lit, steps.lit);
    values.texel = _mm_add_ps(values.texel, steps.texel);
  }
  void FillSpan(const SpanExtent& span, const Values& left, const Values& right) const {
    QueueBilinearPhongSpan(target, span, left, right, pending, shader, test);
  }
};

// The marking pass of the lit drawers alone: each group's depth test as the drawing
// pass makes it (the depth lane stepped with the normal, as there), by MarkingTest.
template <bool kTies>
struct MarkFiller : LitEdgeFiller {
  uint32_t* marks;
  uint32_t mark;
  const float* unmarkedDepth;  // or nullptr: the DepthBuffer's cells as they are
  bool* taken;                 // set when a cell is taken

  void FillSpan(const SpanExtent& span, const Values& left, const Values& right) const {
    if (unmarkedDepth != nullptr) {
      FillMarks(span, left, right, MarkingTest<kTies, true>(marks, mark, *unmarkedDepth, taken));
    } else {
      FillMarks(span, left, right, MarkingTest<kTies, false>(marks, mark, 0.0f, taken));
    }
  }
  template <class Test>
  [[gnu::always_inline]] void FillMarks(const SpanExtent& span, const Values& left,
                                        const Values& right, const Test& test) const;
};

template <bool kTies>
template <class Test>
[[gnu::always_inline]] inline void MarkFiller<kTies>::FillMarks(const SpanExtent& span,
                                                                const Values& left,
                                                                const Values& right,
                                                                const Test& test) const {
  const __m128 steps = StepLanes(left.lit, right.lit, span.xRight - span.xLeft);
  __m128 running = SkippedLanes(left.lit, steps, span.skipped);
  const size_t row = RowStart(target, span.y);
  if (span.y + kPrefetchRows < target.height) {
    const size_t ahead = RowStart(target, span.y + kPrefetchRows);
    _mm_prefetch(reinterpret_cast<const char*>(target.depths + ahead + span.xBegin), _MM_HINT_T0);
    _mm_prefetch(reinterpret_cast<const char*>(target.depths + ahead + span.xEnd - 1),
                 _MM_HINT_T0);
    _mm_prefetch(reinterpret_cast<const char*>(marks + ahead + span.xBegin), _MM_HINT_T0);
    _mm_prefetch(reinterpret_cast<const char*>(marks + ahead + span.xEnd - 1), _MM_HINT_T0);
  }
  const auto group = [&](int32_t x, int32_t count, bool byLanes) __attribute__((always_inline)) {
    // The four pixels' (nx, ny, nz, depth) as NextFourPixels steps them; their depths.
    const __m128 c0 = running, c1 = _mm_add_ps(c0, steps);
    const __m128 c2 = _mm_add_ps(c1, steps), c3 = _mm_add_ps(c2, steps);
    running = _mm_add_ps(c3, steps);
    const __m128 depth = _mm_movehl_ps(_mm_unpackhi_ps(c2, c3), _mm_unpackhi_ps(c0, c1));
    test.Test(target, row, x, depth, count, byLanes);
  };
  // The whole groups, then a last one of fewer pixels, taken one at a time when its
  // group of four would reach past xLimit.
  int32_t x = span.xBegin;
  for (; x + kLanePixels <= span.xEnd; x += kLanePixels) group(x, kLanePixels, false);
  if (x < span.xEnd) group(x, span.xEnd - x, x + kLanePixels > span.xLimit);
}

// This thread's queued groups of each drawer and what they are to be coloured with. A
// queued triangle of the other drawer, or with other lights or another texture or light
// direction, first draws what waits, so that the pixel writes keep their order.
thread_local PendingGroups<0> PhongQueue;
thread_local const PhongLightLanes* PhongQueueLights = nullptr;
thread_local PendingGroups<2> BilinearQueue;
thread_local BilinearShader BilinearQueueShader = {nullptr, {0.0f, 0.0f, 0.0f, 0.0f}};

}  // namespace

// Read before main: the processor's features are looked up first.
bool LitWideLanes = [] {
  __builtin_cpu_init();
  return __builtin_cpu_supports("avx2") != 0;
}();

PhongLight PhongLights[kPhongLightCount] = {
    {kStoredDirections[0], {50, 49, 44, 0}, {30, 41, 30, 0}, {255, 255, 5, 0}},
    {kStoredDirections[1], {32, 27, 17, 0}, {1, 1, 1, 0}, {255, 255, 255, 0}},
    {kStoredDirections[2], {13, 1, 80, 0}, {7, 3, 17, 0}, {25, 255, 255, 0}},
};

PhongLightLanes LanesOf(const PhongLight (&lights)[kPhongLightCount]) {
  PhongLightLanes lanes;
  for (int i = 0; i < kPhongLightCount; ++i) {
    const PhongLight& light = lights[i];
    PhongLightLanes::Light& l = lanes.light[i];
    const Float4* sources[3] = {&light.direction, &light.diffuse, &light.specular};
    __m128* targets[3] = {l.direction, l.diffuse, l.specular};
    for (int k = 0; k < 3; ++k) {
      targets[k][0] = _mm_set1_ps(sources[k]->x);
      targets[k][1] = _mm_set1_ps(sources[k]->y);
      targets[k][2] = _mm_set1_ps(sources[k]->z);
    }
  }
  return lanes;
}

void NormalisePhongLights() {
  for (int light = 0; light < kPhongLightCount; ++light) {
    const Float4& d = kStoredDirections[light];
    const float reciprocal = 1.0f / std::sqrt(d.x * d.x + d.y * d.y + d.z * d.z);
    PhongLights[light].direction = {d.x * reciprocal, d.y * reciprocal, d.z * reciprocal, 0.0f};
  }
}

void DrawPhongTriangle(const RasterTarget& target, const RenderBand& band,
                       const RasterVertex (&corners)[3], const Float4 (&normals)[3],
                       const PhongLight (&lights)[kPhongLightCount]) {
  DrawPhongTriangle(target, band, corners, normals, LanesOf(lights));
}

void DrawPhongTriangle(const RasterTarget& target, const RenderBand& band,
                       const RasterVertex (&corners)[3], const Float4 (&normals)[3],
                       const PhongLightLanes& lights) {
  QueuePhongTriangle(target, band, corners, normals, lights);
  DrawQueuedLitGroups();
}

namespace {

template <class Test>
void QueuePhong(const RasterTarget& target, const RenderBand& band,
                const RasterVertex (&corners)[3], const Float4 (&normals)[3],
                const PhongLightLanes& lights, const Test& test) {
  if (BilinearQueue.count != 0) DrawPendingGroups(BilinearQueue, BilinearQueueShader);
  PendingGroups<0>& pending = PhongQueue;
  if (PhongQueueLights != &lights) {
    if (pending.count != 0) DrawPendingGroups(pending, PhongShader{*PhongQueueLights});
    PhongQueueLights = &lights;
  }
  ScanTriangle(PhongFiller<Test>{{target, corners, normals}, pending, {lights}, test}, corners,
               band);
}

template <class Test>
void QueueBilinearPhong(const RasterTarget& target, const RenderBand& band,
                        const RasterVertex (&corners)[3], const Float4 (&normals)[3],
                        const TexturePoint (&texCoords)[3], const uint32_t* textureMap,
                        const Float4& lightDirection, const Test& test) {
  if (PhongQueue.count != 0) DrawPendingGroups(PhongQueue, PhongShader{*PhongQueueLights});
  PendingGroups<2>& pending = BilinearQueue;
  const BilinearShader shader{textureMap, lightDirection};
  if (!(shader == BilinearQueueShader)) {
    if (pending.count != 0) DrawPendingGroups(pending, BilinearQueueShader);
    BilinearQueueShader = shader;
  }
  ScanTriangle(
      BilinearPhongFiller<Test>{target, corners, normals, texCoords, pending, shader, test},
      corners, band);
}

}  // namespace

void QueuePhongTriangle(const RasterTarget& target, const RenderBand& band,
                        const RasterVertex (&corners)[3], const Float4 (&normals)[3],
                        const PhongLightLanes& lights) {
  QueuePhong(target, band, corners, normals, lights, DepthTest{});
}

bool MarkNearestLitTriangle(const RasterTarget& target, const RenderBand& band,
                            const RasterVertex (&corners)[3], const Float4 (&normals)[3],
                            uint32_t* marks, uint32_t mark, const float* unmarkedDepth) {
  bool taken = false;
  ScanTriangle(MarkFiller<false>{{target, corners, normals}, marks, mark, unmarkedDepth, &taken},
               corners, band);
  return taken;
}

bool MarkNearestLitTriangleOutOfOrder(const RasterTarget& target, const RenderBand& band,
                                      const RasterVertex (&corners)[3],
                                      const Float4 (&normals)[3], uint32_t* marks,
                                      uint32_t mark, const float* unmarkedDepth) {
  bool taken = false;
  ScanTriangle(MarkFiller<true>{{target, corners, normals}, marks, mark, unmarkedDepth, &taken},
               corners, band);
  return taken;
}

namespace {

// Calls queue(test) with the MarkingTest of a triangle's marking pass; true when the
// triangle took a cell, which is when it queued a group (queued counts them).
template <class Queue>
bool QueueMarking(uint32_t* marks, uint32_t mark, const float* unmarkedDepth, bool outOfOrder,
                  const uint32_t& queued, const Queue& queue) {
  const uint32_t before = queued;
  if (unmarkedDepth == nullptr) {
    if (outOfOrder) {
      queue(MarkingTest<true, false, false>(marks, mark, 0.0f, nullptr));
    } else {
      queue(MarkingTest<false, false, false>(marks, mark, 0.0f, nullptr));
    }
  } else if (outOfOrder) {
    queue(MarkingTest<true, true, false>(marks, mark, *unmarkedDepth, nullptr));
  } else {
    queue(MarkingTest<false, true, false>(marks, mark, *unmarkedDepth, nullptr));
  }
  return queued != before;
}

}  // namespace

bool MarkAndQueuePhongTriangle(const RasterTarget& target, const RenderBand& band,
                               const RasterVertex (&corners)[3], const Float4 (&normals)[3],
                               const PhongLightLanes& lights, uint32_t* marks, uint32_t mark,
                               const float* unmarkedDepth, bool outOfOrder) {
  return QueueMarking(marks, mark, unmarkedDepth, outOfOrder, PhongQueue.queued,
                      [&](const auto& test) {
                        QueuePhong(target, band, corners, normals, lights, test);
                      });
}

bool MarkAndQueueBilinearPhongTriangle(const RasterTarget& target, const RenderBand& band,
                                       const RasterVertex (&corners)[3],
                                       const Float4 (&normals)[3],
                                       const TexturePoint (&texCoords)[3],
                                       const uint32_t* textureMap, const Float4& lightDirection,
                                       uint32_t* marks, uint32_t mark,
                                       const float* unmarkedDepth, bool outOfOrder) {
  return QueueMarking(marks, mark, unmarkedDepth, outOfOrder, BilinearQueue.queued,
                      [&](const auto& test) {
                        QueueBilinearPhong(target, band, corners, normals, texCoords,
                                           textureMap, lightDirection, test);
                      });
}

void DrawQueuedLitGroups() {
  if (PhongQueue.count != 0) DrawPendingGroups(PhongQueue, PhongShader{*PhongQueueLights});
  PhongQueueLights = nullptr;
  if (BilinearQueue.count != 0) DrawPendingGroups(BilinearQueue, BilinearQueueShader);
}

void FillPhongSpan(const RasterTarget& target, const SpanExtent& span, const PhongValues& left,
                   const PhongValues& right, const PhongLight (&lights)[kPhongLightCount]) {
  const PhongLightLanes lanes = LanesOf(lights);
  const PhongShader shader{lanes};
  PendingGroups<0> pending;
  QueuePhongSpan(target, span, Lanes(left), Lanes(right), pending, shader);
  if (pending.count != 0) DrawPendingGroups(pending, shader);
}

void DrawBilinearPhongTriangle(const RasterTarget& target, const RenderBand& band,
                               const RasterVertex (&corners)[3], const Float4 (&normals)[3],
                               const TexturePoint (&texCoords)[3], const uint32_t* textureMap,
                               const Float4& lightDirection) {
  QueueBilinearPhongTriangle(target, band, corners, normals, texCoords, textureMap,
                             lightDirection);
  DrawQueuedLitGroups();
}

void QueueBilinearPhongTriangle(const RasterTarget& target, const RenderBand& band,
                                const RasterVertex (&corners)[3], const Float4 (&normals)[3],
                                const TexturePoint (&texCoords)[3], const uint32_t* textureMap,
                                const Float4& lightDirection) {
  QueueBilinearPhong(target, band, corners, normals, texCoords, textureMap, lightDirection,
                     DepthTest{});
}

void FillBilinearPhongSpan(const RasterTarget& target, const SpanExtent& span,
                           const BilinearPhongValues& left, const BilinearPhongValues& right,
                           const uint32_t* textureMap, const Float4& lightDirection) {
  const BilinearShader shader{textureMap, lightDirection};
  PendingGroups<2> pending;
  QueueBilinearPhongSpan(target, span, {Lanes(left.lit), _mm_setr_ps(left.u, left.v, 0.0f, 0.0f)},
                         {Lanes(right.lit), _mm_setr_ps(right.u, right.v, 0.0f, 0.0f)}, pending,
                         shader);
  if (pending.count != 0) DrawPendingGroups(pending, shader);
}

void MeasureDepthBlocks(const RasterTarget& target, const PixelArea& area, DepthBlocks* blocks,
                        const uint32_t* marks, uint32_t stamp, float unmarkedDepth,
                        bool clearUnmarked) {
  blocks->area = area;
  if (IsEmpty(area)) return;
  const int32_t width = area.right - area.left, height = area.bottom - area.top;
  const int32_t columns = (width + kDepthBlockColumns - 1) / kDepthBlockColumns;
  const int32_t rows = (height + kDepthBlockRows - 1) / kDepthBlockRows;
  blocks->columns = columns;
  blocks->maxima.assign(static_cast<size_t>(columns) * rows, -INFINITY);
  const int32_t whole = width / kDepthBlockColumns;  // blocks of full width
  for (int32_t y = area.top; y < area.bottom; ++y) {
    float* depths = reinterpret_cast<float*>(target.depths) + RowStart(target, y) + area.left;
    float* maxima = blocks->maxima.data() + static_cast<size_t>((y - area.top) / kDepthBlockRows) * columns;
    const uint32_t* rowMarks = marks != nullptr ? marks + RowStart(target, y) + area.left : nullptr;
    uint32_t* pixels = target.pixels + RowStart(target, y) + area.left;
    const __m128i stampLanes = _mm_set1_epi32(static_cast<int32_t>(stamp));
    const __m128 unmarked = _mm_set1_ps(unmarkedDepth);
    // The depths of four cells, those without a mark of the pass as unmarkedDepth (and,
    // with clearUnmarked, cleared so).
    const auto depthsAt = [&](int32_t x) {
      const __m128 stored = _mm_loadu_ps(depths + x);
      if (rowMarks == nullptr) return stored;
      const __m128i cells = _mm_loadu_si128(reinterpret_cast<const __m128i*>(rowMarks + x));
      const __m128i ofPass = _mm_cmpeq_epi32(_mm_srli_epi32(_mm_xor_si128(cells, stampLanes), 16),
                                             _mm_setzero_si128());
      const __m128 taken = _mm_castsi128_ps(
          SelectByMask(ofPass, _mm_castps_si128(stored), _mm_castps_si128(unmarked)));
      if (clearUnmarked) {
        const int bits = _mm_movemask_epi8(ofPass);
        if (bits != 0xFFFF) {
          _mm_storeu_ps(depths + x, taken);
          __m128i* group = reinterpret_cast<__m128i*>(pixels + x);
          _mm_storeu_si128(group, bits == 0 ? _mm_setzero_si128()
                                            : _mm_and_si128(ofPass, _mm_loadu_si128(group)));
        }
      }
      return taken;
    };
    for (int32_t b = 0; b < whole; ++b) {
      const int32_t first = b * kDepthBlockColumns;
      __m128 m = depthsAt(first);
      for (int32_t k = kLanePixels; k < kDepthBlockColumns; k += kLanePixels) {
        m = _mm_max_ps(m, depthsAt(first + k));
      }
      m = _mm_max_ps(m, _mm_movehl_ps(m, m));
      m = _mm_max_ss(m, _mm_shuffle_ps(m, m, 1));
      maxima[b] = std::max(maxima[b], _mm_cvtss_f32(m));
    }
    for (int32_t x = whole * kDepthBlockColumns; x < width; ++x) {
      const bool ofPass = rowMarks == nullptr || (rowMarks[x] ^ stamp) < kMarkStampStep;
      if (!ofPass && clearUnmarked) {
        pixels[x] = 0;
        depths[x] = unmarkedDepth;
      }
      maxima[whole] = std::max(maxima[whole], ofPass ? depths[x] : unmarkedDepth);
    }
  }
}

bool LitTriangleBehindBlocks(const DepthBlocks& blocks, const RasterVertex (&corners)[3],
                             const PixelArea& reach) {
  if (IsEmpty(reach)) return true;
  const float a = corners[0].floatDepth, b = corners[1].floatDepth, c = corners[2].floatDepth;
  if (!std::isfinite(a) || !std::isfinite(b) || !std::isfinite(c)) return false;
  const int32_t lowX = std::min({corners[0].x, corners[1].x, corners[2].x});
  const int32_t highX = std::max({corners[0].x, corners[1].x, corners[2].x});
  const int32_t lowY = std::min({corners[0].y, corners[1].y, corners[2].y});
  const int32_t highY = std::max({corners[0].y, corners[1].y, corners[2].y});
  // A pixel's depth is the corner depth stepped along an edge for fewer than
  // highY - lowY rows, then along its span, from a clip of the left end, for fewer than
  // highX - lowX pixels. Each rounding (the steps' subtraction and division, the clip's
  // product and sum, every addition) errs by at most 2^-24 of a value within the
  // corners' magnitude m (a little more with the errors before it), and a step's error
  // adds up over at most all of its rows or pixels. Less than (rows + pixels + 17) 2^-24 m
  // in all; twice that is the bound taken, and 2^-120 per rounding for values so small
  // that their roundings are not relative.
  const double magnitude = std::max({std::fabs(a), std::fabs(b), std::fabs(c)});
  const double roundings = static_cast<double>(highY - lowY) + (highX - lowX) + 32.0;
  const double bound = roundings * (magnitude * 0x1p-23 + 0x1p-120);
  const double least = static_cast<double>(std::min({a, b, c})) - bound;
  const PixelArea& area = blocks.area;
  const int32_t firstRow = (reach.top - area.top) / kDepthBlockRows;
  const int32_t lastRow = (reach.bottom - 1 - area.top) / kDepthBlockRows;
  const int32_t firstColumn = (reach.left - area.left) / kDepthBlockColumns;
  const int32_t lastColumn = (reach.right - 1 - area.left) / kDepthBlockColumns;
  for (int32_t row = firstRow; row <= lastRow; ++row) {
    const float* maxima = blocks.maxima.data() + static_cast<size_t>(row) * blocks.columns;
    for (int32_t column = firstColumn; column <= lastColumn; ++column) {
      if (!(least > static_cast<double>(maxima[column]))) return false;
    }
  }
  return true;
}

void ClearUnmarkedCells(const RasterTarget& target, const PixelArea& area, const uint32_t* marks,
                        uint32_t stamp, float clearDepth) {
  if (IsEmpty(area)) return;
  const __m128i stampLanes = _mm_set1_epi32(static_cast<int32_t>(stamp));
  const __m128 clear = _mm_set1_ps(clearDepth);
  const int32_t groupEnd = area.left + (area.right - area.left) / kLanePixels * kLanePixels;
  for (int32_t y = area.top; y < area.bottom; ++y) {
    const size_t row = RowStart(target, y);
    const uint32_t* cells = marks + row;
    float* depths = reinterpret_cast<float*>(target.depths) + row;
    uint32_t* pixels = target.pixels + row;
    for (int32_t x = area.left; x < groupEnd; x += kLanePixels) {
      const __m128i group = _mm_loadu_si128(reinterpret_cast<const __m128i*>(cells + x));
      const __m128i ofPass = _mm_cmpeq_epi32(_mm_srli_epi32(_mm_xor_si128(group, stampLanes), 16),
                                             _mm_setzero_si128());
      const int bits = _mm_movemask_epi8(ofPass);
      if (bits == 0xFFFF) continue;
      __m128i* pixelGroup = reinterpret_cast<__m128i*>(pixels + x);
      _mm_storeu_si128(pixelGroup, bits == 0 ? _mm_setzero_si128()
                                             : _mm_and_si128(ofPass, _mm_loadu_si128(pixelGroup)));
      const __m128 stored = _mm_loadu_ps(depths + x);
      _mm_storeu_ps(depths + x, _mm_castsi128_ps(SelectByMask(ofPass, _mm_castps_si128(stored),
                                                              _mm_castps_si128(clear))));
    }
    for (int32_t x = groupEnd; x < area.right; ++x) {
      if ((cells[x] ^ stamp) < kMarkStampStep) continue;
      pixels[x] = 0;
      depths[x] = clearDepth;
    }
  }
}
