// The glass drawers: the depth pre-pass and the additive lit layers, four pixels at a
// time (the lit layers eight where the processor has 256-bit vectors) with exactly the
// arithmetic of one pixel at a time.
#include "raster/glass.h"

#include <emmintrin.h>
#include <immintrin.h>

#include <algorithm>
#include <vector>

#include "raster/lanes.h"
#include "raster/phong_lanes.h"

namespace {

constexpr float kChannelLimit = 255.0f;  // each light's glass channel is limited to this

// Places of the values of one light in GlassLights.
enum GlassLightValue : int {
  kDirectionX, kDirectionY, kDirectionZ,
  kDiffuseBlue, kDiffuseGreen, kDiffuseRed,
  kAmbientBlue, kAmbientGreen, kAmbientRed,
  kSpecularBlue, kSpecularGreen, kSpecularRed,
};

// The depth pre-pass's edges: x in 22.10 by the exact method, depth a float. The band
// test of the quadrants holds the whole-Viewport one (all x or all y negative).
struct DepthFiller {
  struct Values {
    float depth;
  };
  static constexpr int kXFractionBits = kPhongXFractionBits;
  static constexpr BandTest kBandTest = BandTest::Quadrant;

  const RasterTarget& target;
  const RasterVertex (&corners)[3];

  int32_t XStep(int32_t dx, int32_t rows) const { return ExactStep(dx, rows, kXFractionBits); }
  Values Start(int corner) const { return {corners[corner].floatDepth}; }
  Values Step(int from, int to, int32_t rows) const {
    return {FloatStep(corners[to].floatDepth - corners[from].floatDepth, rows)};
  }
  static void Advance(Values& values, const Values& steps) { values.depth += steps.depth; }
  void FillSpan(const SpanExtent& span, const Values& left, const Values& right) const {
    FillDepthSpan(target, span, left.depth, right.depth);
  }
};

// One span as the lit layers read it: the normal and depth at its first drawn pixel and
// their steps per pixel, (right - left) / n in one vector division, the start left + step
// times the pixels clipped off. Every span holds at least one pixel.
struct GlassSpan {
  __m128 start, step;     // nx, ny, nz, depth
  int32_t y;
  int32_t xBegin, xEnd;   // pixels drawn
  int32_t xLimit;         // as SpanExtent's
};

inline GlassSpan PrepareGlassSpan(const SpanExtent& span, const PhongValues& left,
                              const PhongValues& right) {
  const __m128 step = PhongStepLanes(left, right, span.xRight - span.xLeft);
  return {SkippedLanes(Lanes(left), step, span.skipped), step, span.y, span.xBegin, span.xEnd,
          span.xLimit};
}

// Spans of one triangle gathered before they are lit, so that the normalisations of
// their groups overlap from one span to the next.
constexpr int kPendingSpans = 32;
struct PendingSpans {
  GlassSpan spans[kPendingSpans];
  int count = 0;
};

// Spans to be lit together, at most kBatchSpans, at least one. A span's light does not
// depend on the pixels, and saturated additions of it into a pixel give the same bits in
// any order, so the spans of several triangles, even over the same pixels, may go in one
// batch as long as each group's addition reads the pixels the one before left.
constexpr int kBatchSpans = 64;
static_assert(kPendingSpans <= kBatchSpans);
struct SpanBatch {
  const GlassSpan* spans;
  int count;
};

void LightSpans(const RasterTarget& target, const SpanBatch& batch, const GlassLights& lights);

// Lights the pending spans and empties them.
void LightPendingSpans(const RasterTarget& target, PendingSpans& pending,
                       const GlassLights& lights) {
  if (pending.count == 0) return;
  LightSpans(target, {pending.spans, pending.count}, lights);
  pending.count = 0;
}

// The glass pass's edges: x in 22.10 by the exact method, normal and depth as floats.
struct GlassFiller {
  using Values = PhongValues;
  static constexpr int kXFractionBits = kPhongXFractionBits;
  static constexpr BandTest kBandTest = BandTest::Quadrant;

  const RasterTarget& target;
  const RasterVertex (&corners)[3];
  const Float4 (&normals)[3];
  const GlassLights& lights;
  PendingSpans* pending;

  int32_t XStep(int32_t dx, int32_t rows) const { return ExactStep(dx, rows, kXFractionBits); }
  Values Start(int corner) const { return PhongStart(corners[corner], normals[corner]); }
  Values Step(int from, int to, int32_t rows) const {
    return PhongSteps(Start(from), Start(to), rows);
  }
  static void Advance(Values& values, const Values& steps) { AdvancePhong(values, steps); }
  void FillSpan(const SpanExtent& span, const Values& left, const Values& right) const {
    PendingSpans& p = *pending;
    p.spans[p.count] = PrepareGlassSpan(span, left, right);
    if (++p.count == kPendingSpans) LightPendingSpans(target, p, lights);
  }
};

inline __m128 LightLanes(const GlassLights& lights, int light, int value) {
  return _mm_load_ps(&lights.lanes[light][value].x);
}

// Which of the four pixels lie on the nearest surface: none, all, or some.
enum class Front : uint8_t { None, All, Some };

// The light four pixels add: per channel the maximum over 0 and the three lights of
// d * diffuse + ambient, plus d^8 * specular where front, each limited to at most 255;
// d = m . direction with m.z counted without its sign, so that the near and the far side
// of the body are lit alike. Where only some pixels are front, the others add +0 for
// the highlight, which changes at most the sign of a zero and so no rounded channel.
// The channels lie in 0..255 before they are rounded, which keeps them there. A normal
// of no length adds nothing.
template <Front kFront>
[[gnu::always_inline]] inline __m128i ShadeGlass(UnitNormals m, __m128 front,
                                                 const GlassLights& lights) {
  m.z = _mm_andnot_ps(_mm_set1_ps(-0.0f), m.z);  // |m.z|
  const __m128 limit = _mm_set1_ps(kChannelLimit);
  __m128 acc[3] = {_mm_setzero_ps(), _mm_setzero_ps(), _mm_setzero_ps()};
#pragma GCC unroll 3
  for (int light = 0; light < kPhongLightCount; ++light) {
    const __m128 xy = _mm_add_ps(_mm_mul_ps(m.x, LightLanes(lights, light, kDirectionX)),
                                 _mm_mul_ps(m.y, LightLanes(lights, light, kDirectionY)));
    const __m128 d = _mm_add_ps(xy, _mm_mul_ps(m.z, LightLanes(lights, light, kDirectionZ)));
    __m128 d8 = d;
    if constexpr (kFront != Front::None) {
      const __m128 d2 = _mm_mul_ps(d, d);
      const __m128 d4 = _mm_mul_ps(d2, d2);
      d8 = _mm_mul_ps(d4, d4);
    }
#pragma GCC unroll 3
    for (int k = 0; k < 3; ++k) {
      __m128 c = _mm_add_ps(_mm_mul_ps(d, LightLanes(lights, light, kDiffuseBlue + k)),
                            LightLanes(lights, light, kAmbientBlue + k));
      if constexpr (kFront != Front::None) {
        __m128 highlight = _mm_mul_ps(d8, LightLanes(lights, light, kSpecularBlue + k));
        if constexpr (kFront == Front::Some) highlight = _mm_and_ps(front, highlight);
        c = _mm_add_ps(c, highlight);
      }
      acc[k] = _mm_max_ps(acc[k], _mm_min_ps(c, limit));
    }
  }
  const __m128i pixels =
      PackBytes(_mm_cvtps_epi32(acc[0]), _mm_cvtps_epi32(acc[1]), _mm_cvtps_epi32(acc[2]));
  return _mm_and_si128(pixels, m.hasLength);
}

// Lanes where stored lies in (z - 5.1, z + 5.1].
inline __m128 NearestSurface(__m128 stored, __m128 z) {
  const __m128 window = _mm_set1_ps(kGlassDepthWindow);
  return _mm_and_ps(_mm_cmpgt_ps(stored, _mm_sub_ps(z, window)),
                    _mm_cmple_ps(stored, _mm_add_ps(z, window)));
}

// The light of four pixels with unit normals m and depths z over the stored depths of
// their cells.
[[gnu::always_inline]] inline __m128i GlassLight(const UnitNormals& m, __m128 z, __m128 stored,
                                                 const GlassLights& lights) {
  const __m128 front = NearestSurface(stored, z);
  switch (_mm_movemask_ps(front)) {
    case 0:
      return ShadeGlass<Front::None>(m, front, lights);
    case 0xF:
      return ShadeGlass<Front::All>(m, front, lights);
    default:
      return ShadeGlass<Front::Some>(m, front, lights);
  }
}

// The normals and depths of the next four pixels.
struct GlassGroup {
  UnitNormals m;
  __m128 z;
};

[[gnu::always_inline]] inline GlassGroup NextGlassGroup(__m128& running, __m128 step) {
  __m128 lanes[kLanePixels];
  NextFourPixels(running, step, lanes);
  return {Normalise(lanes[0], lanes[1], lanes[2]), lanes[3]};
}

// The first count (1 to 4) words from source into the lanes of a vector; the other
// lanes hold 0. Reads nothing past the span.
inline __m128i LoadFirstLanes(const uint32_t* source, int32_t count) {
  alignas(16) uint32_t words[kLanePixels] = {0, 0, 0, 0};
  std::copy_n(source, count, words);
  return _mm_load_si128(reinterpret_cast<const __m128i*>(words));
}

inline void StoreFirstLanes(uint32_t* destination, __m128i lanes, int32_t count) {
  alignas(16) uint32_t words[kLanePixels];
  _mm_store_si128(reinterpret_cast<__m128i*>(words), lanes);
  std::copy_n(words, count, destination);
}

// All ones in the first count lanes (all four for a count of 4 or more).
inline __m128i FirstLanesMask(int32_t count) {
  return _mm_cmplt_epi32(_mm_setr_epi32(0, 1, 2, 3), _mm_set1_epi32(count));
}

// The pending spans lit as one stream of groups. Every pixel of a span is lit, whatever
// its depth: the depth only tells the nearest surface. The last n mod 4 pixels of a span
// come from one more group; where the band holds the whole group, its spare lanes add
// nothing and are written back as they were, else they are neither read from the
// buffers nor written. A group's normals are normalised while the group before it (of
// the same span or the one before) is lit, so that their square root and division need
// not be waited for.
void LightSpansFour(const RasterTarget& target, const SpanBatch& pending,
                    const GlassLights& lights) {
  const int n = pending.count;
  int s = 0;
  int32_t x = pending.spans[0].xBegin;
  __m128 running = pending.spans[0].start, step = pending.spans[0].step;
  GlassGroup group = NextGlassGroup(running, step);
  for (;;) {
    const GlassSpan& span = pending.spans[s];
    const GlassGroup current = group;
    const int32_t count = span.xEnd - x;
    int next = s;
    int32_t nextX = x + kLanePixels;
    if (count <= kLanePixels) {
      next = s + 1;
      if (next < n) {
        nextX = pending.spans[next].xBegin;
        running = pending.spans[next].start;
        step = pending.spans[next].step;
      }
    }
    if (next < n) group = NextGlassGroup(running, step);
    const size_t row = RowStart(target, span.y);
    uint32_t* pixels = target.pixels + row;
    const uint32_t* depths = target.depths + row;
    const bool whole = count >= kLanePixels || x + kLanePixels <= span.xLimit;
    const __m128 stored =
        whole ? _mm_loadu_ps(reinterpret_cast<const float*>(depths + x))
              : _mm_castsi128_ps(LoadFirstLanes(depths + x, count));
    const __m128i light = GlassLight(current.m, current.z, stored, lights);
    __m128i* pixelGroup = reinterpret_cast<__m128i*>(pixels + x);
    if (whole) {
      const __m128i added = _mm_and_si128(light, FirstLanesMask(count));
      _mm_storeu_si128(pixelGroup, _mm_adds_epu8(_mm_loadu_si128(pixelGroup), added));
    } else {
      StoreFirstLanes(pixels + x, _mm_adds_epu8(LoadFirstLanes(pixels + x, count), light), count);
    }
    if (next >= n) return;
    s = next;
    x = nextX;
  }
}

// Eight pixels at a time on processors with 256-bit vectors. The pending spans are laid
// out as one stream of pixels, span after span: first each pixel's normal and depth
// (the running sums of its span, one addition per pixel as in the four-lane path) and
// the stored depth of its cell, then the light of eight consecutive pixels of the stream
// at a time, whichever spans they come from, then each span's light added into its row.
// Every lane does the operations of ShadeGlass in the same order, so that each pixel
// gets the bits of the four-lane path.
#define GLASS_WIDE gnu::target("avx2")

[[gnu::always_inline, GLASS_WIDE]] inline __m256 LightValue(const GlassLights& lights, int light,
                                                           int value) {
  return _mm256_load_ps(lights.wide[light][value].lane);
}

// The light eight pixels add, as ShadeGlass in each lane.
template <Front kFront>
[[gnu::always_inline, GLASS_WIDE]] inline __m256i ShadeGlassWide(__m256 mx, __m256 my, __m256 mz,
                                                               __m256 front,
                                                               const GlassLights& lights) {
  mz = _mm256_andnot_ps(_mm256_set1_ps(-0.0f), mz);  // |m.z|
  const __m256 limit = _mm256_set1_ps(kChannelLimit);
  __m256 acc[3] = {_mm256_setzero_ps(), _mm256_setzero_ps(), _mm256_setzero_ps()};
#pragma GCC unroll 3
  for (int light = 0; light < kPhongLightCount; ++light) {
    const __m256 xy = _mm256_add_ps(_mm256_mul_ps(mx, LightValue(lights, light, kDirectionX)),
                                    _mm256_mul_ps(my, LightValue(lights, light, kDirectionY)));
    const __m256 d = _mm256_add_ps(xy, _mm256_mul_ps(mz, LightValue(lights, light, kDirectionZ)));
    __m256 d8 = d;
    if constexpr (kFront != Front::None) {
      const __m256 d2 = _mm256_mul_ps(d, d);
      const __m256 d4 = _mm256_mul_ps(d2, d2);
      d8 = _mm256_mul_ps(d4, d4);
    }
#pragma GCC unroll 3
    for (int k = 0; k < 3; ++k) {
      __m256 c = _mm256_add_ps(_mm256_mul_ps(d, LightValue(lights, light, kDiffuseBlue + k)),
                               LightValue(lights, light, kAmbientBlue + k));
      if constexpr (kFront != Front::None) {
        __m256 highlight = _mm256_mul_ps(d8, LightValue(lights, light, kSpecularBlue + k));
        if constexpr (kFront == Front::Some) highlight = _mm256_and_ps(front, highlight);
        c = _mm256_add_ps(c, highlight);
      }
      acc[k] = _mm256_max_ps(acc[k], _mm256_min_ps(c, limit));
    }
  }
  const __m256i blue = _mm256_cvtps_epi32(acc[0]), green = _mm256_cvtps_epi32(acc[1]),
                red = _mm256_cvtps_epi32(acc[2]);
  return _mm256_or_si256(_mm256_or_si256(blue, _mm256_slli_epi32(green, kGreenShift)),
                         _mm256_slli_epi32(red, kRedShift));
}

// In each 128-bit half: the lower pair of floats of a, then that of b; the upper pairs.
[[gnu::always_inline, GLASS_WIDE]] inline __m256 LowPairs(__m256 a, __m256 b) {
  return _mm256_castpd_ps(_mm256_unpacklo_pd(_mm256_castps_pd(a), _mm256_castps_pd(b)));
}
[[gnu::always_inline, GLASS_WIDE]] inline __m256 HighPairs(__m256 a, __m256 b) {
  return _mm256_castpd_ps(_mm256_unpackhi_pd(_mm256_castps_pd(a), _mm256_castps_pd(b)));
}

// The 4 x 4 transposition of _MM_TRANSPOSE4_PS in each 128-bit half.
[[gnu::always_inline, GLASS_WIDE]] inline void TransposeHalves(__m256 (&rows)[kLanePixels]) {
  const __m256 t0 = _mm256_unpacklo_ps(rows[0], rows[1]);
  const __m256 t1 = _mm256_unpacklo_ps(rows[2], rows[3]);
  const __m256 t2 = _mm256_unpackhi_ps(rows[0], rows[1]);
  const __m256 t3 = _mm256_unpackhi_ps(rows[2], rows[3]);
  rows[0] = LowPairs(t0, t1);
  rows[1] = HighPairs(t0, t1);
  rows[2] = LowPairs(t2, t3);
  rows[3] = HighPairs(t2, t3);
}

// The pixels of the stream taken at once; a longer run of spans goes in several parts, a
// span cut between two of them going on from the sums where it stopped.
constexpr int kStreamPixels = 512;
struct GlassStream {
  // nx, ny, nz and depth of each pixel; the lanes past the last pixel of a part are
  // shaded too (whatever they hold) and never written.
  alignas(32) float values[kStreamPixels + kGlassWideLanes][kLanePixels];
  alignas(32) float stored[kStreamPixels + kGlassWideLanes];  // the cells' FloatDepth
  alignas(32) uint32_t light[kStreamPixels + kGlassWideLanes];
};
thread_local GlassStream ThreadGlassStream;

// The pixels of one span in one part of the stream.
struct StreamPiece {
  uint32_t* pixels;  // at the first column
  int32_t first;     // the first pixel's place in the stream
  int32_t count;     // at least 1
  bool tailWhole;    // the band holds all four columns of the last group of four
};

// Adds count lights into consecutive pixels, saturated per channel: groups of four, the
// last short one as LightSpansFour adds it.
[[GLASS_WIDE]] inline void AddStreamLight(const StreamPiece& piece, const uint32_t* light) {
  uint32_t* pixels = piece.pixels;
  if (piece.tailWhole) {
    // Every group whole, the lights past the span left out.
    for (int32_t k = 0; k < piece.count; k += kLanePixels) {
      __m128i* group = reinterpret_cast<__m128i*>(pixels + k);
      const __m128i added = _mm_and_si128(
          _mm_loadu_si128(reinterpret_cast<const __m128i*>(light + k)),
          FirstLanesMask(piece.count - k));
      _mm_storeu_si128(group, _mm_adds_epu8(_mm_loadu_si128(group), added));
    }
    return;
  }
  int32_t k = 0;
  for (; k + kLanePixels <= piece.count; k += kLanePixels) {
    __m128i* group = reinterpret_cast<__m128i*>(pixels + k);
    const __m128i added = _mm_loadu_si128(reinterpret_cast<const __m128i*>(light + k));
    _mm_storeu_si128(group, _mm_adds_epu8(_mm_loadu_si128(group), added));
  }
  const int32_t rest = piece.count - k;
  if (rest == 0) return;
  const __m128i added = _mm_loadu_si128(reinterpret_cast<const __m128i*>(light + k));
  if (piece.tailWhole) {
    __m128i* group = reinterpret_cast<__m128i*>(pixels + k);
    _mm_storeu_si128(group,
                     _mm_adds_epu8(_mm_loadu_si128(group), _mm_and_si128(added, FirstLanesMask(rest))));
  } else {
    StoreFirstLanes(pixels + k, _mm_adds_epu8(LoadFirstLanes(pixels + k, rest), added), rest);
  }
}

// The unit normals of eight stream pixels (normalised as Normalise does, lane by lane),
// the lanes whose normal has a length, and the depths.
struct WideGroup {
  __m256 mx, my, mz;
  __m256i hasLength;
  __m256 z;
};

[[gnu::always_inline, GLASS_WIDE]] inline WideGroup NormaliseStreamGroup(const GlassStream& stream,
                                                                       int first) {
  const float(*values)[kLanePixels] = stream.values + first;
  __m256 components[kLanePixels] = {
      _mm256_loadu2_m128(values[4], values[0]), _mm256_loadu2_m128(values[5], values[1]),
      _mm256_loadu2_m128(values[6], values[2]), _mm256_loadu2_m128(values[7], values[3])};
  TransposeHalves(components);
  const __m256 nx = components[0], ny = components[1], nz = components[2];
  const __m256 squared = _mm256_add_ps(
      _mm256_add_ps(_mm256_mul_ps(nx, nx), _mm256_mul_ps(ny, ny)), _mm256_mul_ps(nz, nz));
  const __m256 reciprocal = _mm256_div_ps(_mm256_set1_ps(1.0f), _mm256_sqrt_ps(squared));
  return {_mm256_mul_ps(nx, reciprocal), _mm256_mul_ps(ny, reciprocal),
          _mm256_mul_ps(nz, reciprocal),
          _mm256_castps_si256(_mm256_cmp_ps(squared, _mm256_setzero_ps(), _CMP_GT_OQ)),
          components[3]};
}

// The light of the eight stream pixels from first, into the stream; live holds the
// movemask bits of the lanes that are pixels of the part.
[[gnu::always_inline, GLASS_WIDE]] inline void ShadeStreamGroup(GlassStream& stream, int first,
                                                               int live, const WideGroup& group,
                                                               const GlassLights& lights) {
  // The nearest surface: stored in (z - 5.1, z + 5.1].
  const __m256 window = _mm256_set1_ps(kGlassDepthWindow);
  const __m256 stored = _mm256_load_ps(stream.stored + first);
  const __m256 front =
      _mm256_and_ps(_mm256_cmp_ps(stored, _mm256_sub_ps(group.z, window), _CMP_GT_OQ),
                    _mm256_cmp_ps(stored, _mm256_add_ps(group.z, window), _CMP_LE_OQ));
  const int frontLanes = _mm256_movemask_ps(front) & live;
  __m256i light;
  if (frontLanes == 0) {
    light = ShadeGlassWide<Front::None>(group.mx, group.my, group.mz, front, lights);
  } else if (frontLanes == live) {
    light = ShadeGlassWide<Front::All>(group.mx, group.my, group.mz, front, lights);
  } else {
    light = ShadeGlassWide<Front::Some>(group.mx, group.my, group.mz, front, lights);
  }
  _mm256_store_si256(reinterpret_cast<__m256i*>(stream.light + first),
                     _mm256_and_si256(light, group.hasLength));
}

[[GLASS_WIDE]] void LightSpansWide(const RasterTarget& target, const SpanBatch& pending,
                                   const GlassLights& lights) {
  const int n = pending.count;
  GlassStream& stream = ThreadGlassStream;
  int s = 0;
  int32_t x = pending.spans[0].xBegin;
  __m128 running = pending.spans[0].start;
  while (s < n) {
    // One part of the stream: the sums and stored depths of its pixels.
    StreamPiece pieces[kBatchSpans + 1];
    int pieceCount = 0, fill = 0;
    while (s < n && fill < kStreamPixels) {
      const GlassSpan& span = pending.spans[s];
      // A span the part cannot hold whole is cut after a whole group of four.
      int32_t count = span.xEnd - x;
      if (count > kStreamPixels - fill) {
        count = (kStreamPixels - fill) & ~(kLanePixels - 1);
        if (count == 0) break;
      }
      const size_t cell = RowStart(target, span.y) + static_cast<size_t>(x);
      const int32_t groups = count & ~(kLanePixels - 1);
      const bool tailWhole = x + groups + kLanePixels <= span.xLimit;
      pieces[pieceCount++] = {target.pixels + cell, fill, count, tailWhole};
      // Groups of four pixels, the last one's spare records (and cells) past the span
      // overwritten by the next span's.
      const __m128 step = span.step;
      const float* depths = reinterpret_cast<const float*>(target.depths + cell);
      float* stored = stream.stored + fill;
      float(*values)[kLanePixels] = stream.values + fill;
      const auto fourRecords = [&running, step](float(*group)[kLanePixels]) {
        _mm_store_ps(group[0], running);
        running = _mm_add_ps(running, step);
        _mm_store_ps(group[1], running);
        running = _mm_add_ps(running, step);
        _mm_store_ps(group[2], running);
        running = _mm_add_ps(running, step);
        _mm_store_ps(group[3], running);
        running = _mm_add_ps(running, step);
      };
      if (tailWhole) {
        for (int32_t k = 0; k < count; k += kLanePixels) {
          fourRecords(values + k);
          _mm_storeu_ps(stored + k, _mm_loadu_ps(depths + k));
        }
      } else {
        for (int32_t k = 0; k < count; k += kLanePixels) fourRecords(values + k);
        int32_t k = 0;
        for (; k < groups; k += kLanePixels) _mm_storeu_ps(stored + k, _mm_loadu_ps(depths + k));
        for (; k < count; ++k) stored[k] = depths[k];
      }
      fill += count;
      x += count;
      if (x == span.xEnd && ++s < n) {
        x = pending.spans[s].xBegin;
        running = pending.spans[s].start;
      }
    }
    // Each group's normals normalised while the group before it is lit, so that their
    // square root and division need not be waited for; the one past the part is
    // normalised for nothing (the stream holds room for it).
    WideGroup group = NormaliseStreamGroup(stream, 0);
    for (int first = 0; first < fill; first += kGlassWideLanes) {
      const WideGroup current = group;
      group = NormaliseStreamGroup(stream, first + kGlassWideLanes);
      const int left = fill - first;
      const int live = left >= kGlassWideLanes ? 0xFF : (1 << left) - 1;
      ShadeStreamGroup(stream, first, live, current, lights);
    }
    for (int p = 0; p < pieceCount; ++p) AddStreamLight(pieces[p], stream.light + pieces[p].first);
  }
}

void LightSpans(const RasterTarget& target, const SpanBatch& batch, const GlassLights& lights) {
  if (GlassWideLanes) {
    LightSpansWide(target, batch, lights);
  } else {
    LightSpansFour(target, batch, lights);
  }
}

// FillDepthSpan with the depth's step given. Groups of four take the lanes of the
// running depth from the same additions as one pixel at a time and keep the stored depth
// unless theirs is less (a NaN depth never is): the minimum instruction's own rule. The
// last n mod 4 pixels are one more group where the band holds it, its lanes past the
// span made NaN so that the minimum gives their cells back as they were.
[[gnu::always_inline]] inline void FillDepthSteps(const RasterTarget& target,
                                                  const SpanExtent& span, float leftDepth,
                                                  float step) {
  // Clipped at column 0 by one multiplication, as the whole Viewport clips it; a band
  // that begins further right is reached pixel by pixel.
  const int32_t viewportBegin = std::max(span.xLeft, int32_t{0});
  float z = leftDepth + step * static_cast<float>(viewportBegin - span.xLeft);
  for (int32_t x = viewportBegin; x < span.xBegin; ++x) z += step;
  float* depths = reinterpret_cast<float*>(target.depths) + RowStart(target, span.y);
  _mm_prefetch(reinterpret_cast<const char*>(depths + target.width + span.xBegin), _MM_HINT_T0);
  int32_t x = span.xBegin;
  __m128 lanes;
  const auto nextLanes = [&z, &lanes, step] {
    const float z1 = z + step;
    const float z2 = z1 + step;
    const float z3 = z2 + step;
    lanes = _mm_setr_ps(z, z1, z2, z3);
    z = z3 + step;
  };
  const int32_t groups = (span.xEnd - x) & ~(kLanePixels - 1);
  if (x + groups + kLanePixels <= span.xLimit) {
    // One loop, whose exit is the only branch of the span.
    const __m128i lanePlusOne = _mm_setr_epi32(1, 2, 3, 4);
    for (; x < span.xEnd; x += kLanePixels) {
      nextLanes();
      const __m128 past = _mm_castsi128_ps(_mm_cmpgt_epi32(lanePlusOne, _mm_set1_epi32(span.xEnd - x)));
      _mm_storeu_ps(depths + x, _mm_min_ps(_mm_or_ps(lanes, past), _mm_loadu_ps(depths + x)));
    }
    return;
  }
  for (; x + kLanePixels <= span.xEnd; x += kLanePixels) {
    nextLanes();
    _mm_storeu_ps(depths + x, _mm_min_ps(lanes, _mm_loadu_ps(depths + x)));
  }
  for (; x < span.xEnd; ++x) {
    if (z < depths[x]) depths[x] = z;
    z += step;
  }
}

// The spans a thread's depth pre-pass of a band keeps for its lit layers, the triangles'
// in the order they were kept; reused from band to band.
constexpr size_t kKeptSpanCapacity = size_t{1} << 15;
struct KeptSpans {
  std::vector<GlassSpan> spans;
  std::vector<uint32_t> triangleEnds;  // the span count after each kept triangle
  size_t count = 0;
};
thread_local KeptSpans ThreadKeptSpans;

// The depth pre-pass's spans with the glass pass's values along the edges: the depth is
// stepped exactly as DepthFiller steps it (one division by the rows, one addition per
// row), so the cells get the same depths, and each span is kept as the lit layers read
// it. The span's depth step is the depth lane of its lit steps: the same division.
// The values are those of GlassFiller (nx, ny, nz and depth), kept in one vector whose
// lanes take the same operations.
struct KeepingFiller {
  struct Values {
    __m128 lanes;
  };
  static constexpr int kXFractionBits = kPhongXFractionBits;
  static constexpr BandTest kBandTest = BandTest::Quadrant;

  const RasterTarget& target;
  const RasterVertex (&corners)[3];
  const Float4 (&normals)[3];
  mutable GlassSpan* next;  // where the next span is kept

  int32_t XStep(int32_t dx, int32_t rows) const { return ExactStep(dx, rows, kXFractionBits); }
  Values Start(int corner) const { return {Lanes(PhongStart(corners[corner], normals[corner]))}; }
  static __m128 Steps(__m128 from, __m128 to, int32_t count) {
    return _mm_div_ps(_mm_sub_ps(to, from), _mm_set1_ps(static_cast<float>(count)));
  }
  Values Step(int from, int to, int32_t rows) const {
    return {Steps(Start(from).lanes, Start(to).lanes, rows)};
  }
  static void Advance(Values& values, const Values& steps) {
    values.lanes = _mm_add_ps(values.lanes, steps.lanes);
  }
  void FillSpan(const SpanExtent& span, const Values& left, const Values& right) const {
    const __m128 step = Steps(left.lanes, right.lanes, span.xRight - span.xLeft);
    const auto depthOf = [](__m128 lanes) {
      return _mm_cvtss_f32(_mm_shuffle_ps(lanes, lanes, _MM_SHUFFLE(3, 3, 3, 3)));
    };
    FillDepthSteps(target, span, depthOf(left.lanes), depthOf(step));
    *next++ = {SkippedLanes(left.lanes, step, span.skipped), step, span.y, span.xBegin,
               span.xEnd, span.xLimit};
  }
};

}  // namespace

// Read before main: the processor's features are looked up first.
bool GlassWideLanes = [] {
  __builtin_cpu_init();
  return __builtin_cpu_supports("avx2") != 0;
}();

void DrawDepthTriangle(const RasterTarget& target, const RasterVertex (&corners)[3]) {
  const RenderBand viewport = {0, static_cast<uint16_t>(target.height), 0,
                               static_cast<uint16_t>(target.width)};
  DrawDepthTriangle(target, viewport, corners);
}

void DrawDepthTriangle(const RasterTarget& target, const RenderBand& band,
                       const RasterVertex (&corners)[3]) {
  ScanTriangle(DepthFiller{target, corners}, corners, band);
}

void FillDepthSpan(const RasterTarget& target, const SpanExtent& span, float leftDepth,
                   float rightDepth) {
  FillDepthSteps(target, span, leftDepth,
                 FloatStep(rightDepth - leftDepth, span.xRight - span.xLeft));
}

GlassLights PrepareGlassLights(const PhongLight (&lights)[kPhongLightCount]) {
  GlassLights prepared;
  for (int light = 0; light < kPhongLightCount; ++light) {
    const PhongLight& l = lights[light];
    const float values[kGlassLightValues] = {
        l.direction.x, l.direction.y, l.direction.z, l.diffuse.x,  l.diffuse.y,  l.diffuse.z,
        l.ambient.x,   l.ambient.y,   l.ambient.z,   l.specular.x, l.specular.y, l.specular.z};
    for (int value = 0; value < kGlassLightValues; ++value) {
      const float v = values[value];
      prepared.lanes[light][value] = {v, v, v, v};
      std::fill_n(prepared.wide[light][value].lane, kGlassWideLanes, v);
    }
  }
  return prepared;
}

void DrawGlassTriangle(const RasterTarget& target, const RenderBand& band,
                       const RasterVertex (&corners)[3], const Float4 (&normals)[3],
                       const PhongLight (&lights)[kPhongLightCount]) {
  DrawGlassTriangle(target, band, corners, normals, PrepareGlassLights(lights));
}

void DrawGlassTriangle(const RasterTarget& target, const RenderBand& band,
                       const RasterVertex (&corners)[3], const Float4 (&normals)[3],
                       const GlassLights& lights) {
  PendingSpans pending;
  ScanTriangle(GlassFiller{target, corners, normals, lights, &pending}, corners, band);
  LightPendingSpans(target, pending, lights);
}

void FillGlassSpan(const RasterTarget& target, const SpanExtent& span, const PhongValues& left,
                   const PhongValues& right, const PhongLight (&lights)[kPhongLightCount]) {
  if (span.xBegin >= span.xEnd) return;
  PendingSpans pending;
  pending.spans[0] = PrepareGlassSpan(span, left, right);
  pending.count = 1;
  LightPendingSpans(target, pending, PrepareGlassLights(lights));
}

void BeginGlassBand() {
  KeptSpans& kept = ThreadKeptSpans;
  if (kept.spans.empty()) {
    kept.spans.resize(kKeptSpanCapacity);
  }
  kept.count = 0;
  kept.triangleEnds.clear();
}

bool KeepGlassTriangle(const RasterTarget& target, const RenderBand& band,
                       const RasterVertex (&corners)[3], const Float4 (&normals)[3]) {
  KeptSpans& kept = ThreadKeptSpans;
  // At most one span per row of the triangle in the band.
  const int32_t top = std::max<int32_t>(std::min({corners[0].y, corners[1].y, corners[2].y}),
                                        band.ymin);
  const int32_t bottom = std::min<int32_t>(
      std::max({corners[0].y, corners[1].y, corners[2].y}), band.ymax);
  if (bottom > top && static_cast<size_t>(bottom - top) > kKeptSpanCapacity - kept.count) {
    return false;
  }
  GlassSpan* const first = kept.spans.data() + kept.count;
  const KeepingFiller filler{target, corners, normals, first};
  ScanTriangle(filler, corners, band);
  kept.count += static_cast<size_t>(filler.next - first);
  kept.triangleEnds.push_back(static_cast<uint32_t>(kept.count));
  return true;
}

namespace {

// The cells where the spans begin and end, asked for ahead of their light: the pre-pass
// of the whole band came between, which leaves little of them in the cache.
void PrefetchSpanCells(const RasterTarget& target, const GlassSpan* spans, size_t count) {
  for (size_t i = 0; i < count; ++i) {
    const size_t row = RowStart(target, spans[i].y);
    const size_t first = row + static_cast<size_t>(spans[i].xBegin);
    const size_t last = row + static_cast<size_t>(spans[i].xEnd - 1);
    _mm_prefetch(reinterpret_cast<const char*>(target.pixels + first), _MM_HINT_T0);
    _mm_prefetch(reinterpret_cast<const char*>(target.depths + first), _MM_HINT_T0);
    _mm_prefetch(reinterpret_cast<const char*>(target.pixels + last), _MM_HINT_T0);
    _mm_prefetch(reinterpret_cast<const char*>(target.depths + last), _MM_HINT_T0);
  }
}

}  // namespace

void LightKeptGlassTriangles(const RasterTarget& target, const GlassLights& lights) {
  // All kept spans in batches, whatever triangles they come from; each batch's cells
  // asked for while the batch before it is lit.
  const KeptSpans& kept = ThreadKeptSpans;
  const GlassSpan* spans = kept.spans.data();
  const size_t total = kept.count;
  PrefetchSpanCells(target, spans, std::min<size_t>(kBatchSpans, total));
  for (size_t first = 0; first < total; first += kBatchSpans) {
    const size_t next = first + kBatchSpans;
    if (next < total) PrefetchSpanCells(target, spans + next, std::min<size_t>(kBatchSpans, total - next));
    const int count = static_cast<int>(std::min<size_t>(kBatchSpans, total - first));
    LightSpans(target, {spans + first, count}, lights);
  }
}
