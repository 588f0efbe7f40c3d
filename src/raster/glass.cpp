// The glass drawers: the depth pre-pass and the additive lit layers, four pixels at a
// time with exactly the arithmetic of one pixel at a time.
#include "raster/glass.h"

#include <emmintrin.h>

#include <algorithm>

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

void GlassSpan(const RasterTarget& target, const SpanExtent& span, const PhongValues& left,
               const PhongValues& right, const GlassLights& lights);

// The glass pass's edges: x in 22.10 by the exact method, normal and depth as floats.
struct GlassFiller {
  using Values = PhongValues;
  static constexpr int kXFractionBits = kPhongXFractionBits;
  static constexpr BandTest kBandTest = BandTest::Quadrant;

  const RasterTarget& target;
  const RasterVertex (&corners)[3];
  const Float4 (&normals)[3];
  const GlassLights& lights;

  int32_t XStep(int32_t dx, int32_t rows) const { return ExactStep(dx, rows, kXFractionBits); }
  Values Start(int corner) const { return PhongStart(corners[corner], normals[corner]); }
  Values Step(int from, int to, int32_t rows) const {
    return PhongSteps(Start(from), Start(to), rows);
  }
  static void Advance(Values& values, const Values& steps) { AdvancePhong(values, steps); }
  void FillSpan(const SpanExtent& span, const Values& left, const Values& right) const {
    GlassSpan(target, span, left, right, lights);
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

// Every pixel of the span is lit, whatever its depth: the depth only tells the nearest
// surface. The last n mod 4 pixels come from one more group; where the band holds the
// whole group, its spare lanes add nothing and are written back as they were, else they
// are neither read from the buffers nor written. The normals of a group are normalised
// while the group before it is lit, so that their square root and division need not
// be waited for.
void GlassSpan(const RasterTarget& target, const SpanExtent& span, const PhongValues& left,
               const PhongValues& right, const GlassLights& lights) {
  const __m128 step = PhongStepLanes(left, right, span.xRight - span.xLeft);
  __m128 running = SkippedLanes(Lanes(left), step, span.skipped);
  const size_t row = RowStart(target, span.y);
  uint32_t* pixels = target.pixels + row;
  const uint32_t* depths = target.depths + row;
  GlassGroup group = NextGlassGroup(running, step);
  for (int32_t x = span.xBegin; x < span.xEnd; x += kLanePixels) {
    const GlassGroup current = group;
    const int32_t count = span.xEnd - x;
    if (count > kLanePixels) group = NextGlassGroup(running, step);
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
  }
}

}  // namespace

void DrawDepthTriangle(const RasterTarget& target, const RasterVertex (&corners)[3]) {
  const RenderBand viewport = {0, static_cast<uint16_t>(target.height), 0,
                               static_cast<uint16_t>(target.width)};
  DrawDepthTriangle(target, viewport, corners);
}

void DrawDepthTriangle(const RasterTarget& target, const RenderBand& band,
                       const RasterVertex (&corners)[3]) {
  ScanTriangle(DepthFiller{target, corners}, corners, band);
}

// Groups of four take the lanes of the running depth from the same additions as one
// pixel at a time and keep the stored depth unless theirs is less (a NaN depth never
// is): the minimum instruction's own rule.
void FillDepthSpan(const RasterTarget& target, const SpanExtent& span, float leftDepth,
                   float rightDepth) {
  const float step = FloatStep(rightDepth - leftDepth, span.xRight - span.xLeft);
  // Clipped at column 0 by one multiplication, as the whole Viewport clips it; a band
  // that begins further right is reached pixel by pixel.
  const int32_t viewportBegin = std::max(span.xLeft, int32_t{0});
  float z = leftDepth + step * static_cast<float>(viewportBegin - span.xLeft);
  for (int32_t x = viewportBegin; x < span.xBegin; ++x) z += step;
  float* depths = reinterpret_cast<float*>(target.depths) + RowStart(target, span.y);
  int32_t x = span.xBegin;
  for (; x + kLanePixels <= span.xEnd; x += kLanePixels) {
    const float z1 = z + step;
    const float z2 = z1 + step;
    const float z3 = z2 + step;
    const __m128 lanes = _mm_setr_ps(z, z1, z2, z3);
    z = z3 + step;
    _mm_storeu_ps(depths + x, _mm_min_ps(lanes, _mm_loadu_ps(depths + x)));
  }
  for (; x < span.xEnd; ++x) {
    if (z < depths[x]) depths[x] = z;
    z += step;
  }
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
  ScanTriangle(GlassFiller{target, corners, normals, lights}, corners, band);
}

void FillGlassSpan(const RasterTarget& target, const SpanExtent& span, const PhongValues& left,
                   const PhongValues& right, const PhongLight (&lights)[kPhongLightCount]) {
  GlassSpan(target, span, left, right, PrepareGlassLights(lights));
}
