// The per-pixel lighting drawers: float edges and spans, and the lighting of four pixels
// at a time with exactly the arithmetic of one pixel at a time.
#include "raster/phong.h"

#include <emmintrin.h>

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
inline __m128 PhongChannel(__m128 d, __m128 d8, float diffuse, float specular) {
  const __m128 c =
      _mm_add_ps(_mm_mul_ps(d, _mm_set1_ps(diffuse)), _mm_mul_ps(d8, _mm_set1_ps(specular)));
  return _mm_min_ps(c, _mm_set1_ps(kChannelLimit));
}

// The channel-wise maximum over 0 and the three lights, rounded (ties to even); X = 0.
// d is not limited at 0: a light behind the surface still adds its even specular power,
// and the maximum decides.
inline __m128i ShadePhong(const UnitNormals& m, const PhongLight (&lights)[kPhongLightCount]) {
  __m128 blue = _mm_setzero_ps(), green = _mm_setzero_ps(), red = _mm_setzero_ps();
  for (const PhongLight& light : lights) {
    const __m128 d = Dot(m, light.direction);
    const __m128 d2 = _mm_mul_ps(d, d);
    const __m128 d4 = _mm_mul_ps(d2, d2);
    const __m128 d8 = _mm_mul_ps(d4, d4);
    blue = _mm_max_ps(blue, PhongChannel(d, d8, light.diffuse.x, light.specular.x));
    green = _mm_max_ps(green, PhongChannel(d, d8, light.diffuse.y, light.specular.y));
    red = _mm_max_ps(red, PhongChannel(d, d8, light.diffuse.z, light.specular.z));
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

inline TexelSquare SampleSquare(__m128 u, __m128 v, const uint32_t* textureMap) {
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
__m128 ChannelOf(__m128i texels) {
  return _mm_cvtepi32_ps(_mm_and_si128(_mm_srli_epi32(texels, kShift), _mm_set1_epi32(kByteMax)));
}

// round(I * (w00 t00 + w10 t10 + w01 t01 + w11 t11)) >> 8 for one channel, summed left to right.
template <int kShift>
__m128i FilteredChannel(const TexelSquare& square, __m128 intensity) {
  __m128 sum = _mm_add_ps(_mm_mul_ps(square.w00, ChannelOf<kShift>(square.t00)),
                          _mm_mul_ps(square.w10, ChannelOf<kShift>(square.t10)));
  sum = _mm_add_ps(sum, _mm_mul_ps(square.w01, ChannelOf<kShift>(square.t01)));
  sum = _mm_add_ps(sum, _mm_mul_ps(square.w11, ChannelOf<kShift>(square.t11)));
  return _mm_srai_epi32(_mm_cvtps_epi32(_mm_mul_ps(intensity, sum)), kProductShift);
}

// The filtered texel times I = 255 d^2, X = the red byte. A byte beyond 255, possible
// only with a light direction longer than 1, is limited to 255 rather than carried into
// the next byte.
inline __m128i ShadeBilinear(const UnitNormals& m, const Float4& lightDirection, __m128 u, __m128 v,
                             const uint32_t* textureMap) {
  const __m128 d = Dot(m, lightDirection);
  const __m128 intensity = _mm_mul_ps(_mm_set1_ps(kIntensityScale), _mm_mul_ps(d, d));
  const TexelSquare square = SampleSquare(u, v, textureMap);
  const __m128i red = FilteredChannel<kRedShift>(square, intensity);
  const __m128i pixels = PackPixels(FilteredChannel<0>(square, intensity),
                                    FilteredChannel<kGreenShift>(square, intensity), red, red);
  return _mm_and_si128(pixels, m.hasLength);
}

// The pixels of a FillPhongSpan, four at a time: the running (nx, ny, nz, depth), its
// per-pixel steps, and the components of the current four pixels, one lane each.
struct PhongRun {
  __m128 values, steps;
  const PhongLight (&lights)[kPhongLightCount];
  __m128 lanes[kLanePixels];

  PhongRun(__m128 first, __m128 step, const PhongLight (&phongLights)[kPhongLightCount])
      : values(first), steps(step), lights(phongLights) {
    Advance();
  }
  __m128 Depths() const { return lanes[3]; }
  __m128i Colours() const { return ShadePhong(Normalise(lanes[0], lanes[1], lanes[2]), lights); }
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

// The pixels of a FillBilinearPhongSpan: as PhongRun, with the running (u, v, 0, 0).
struct BilinearRun {
  __m128 values, steps, texel, texelSteps;
  const uint32_t* textureMap;
  const Float4& lightDirection;
  __m128 lanes[kLanePixels], u, v;

  BilinearRun(__m128 first, __m128 step, __m128 firstTexel, __m128 texelStep,
              const uint32_t* map, const Float4& direction)
      : values(first), steps(step), texel(firstTexel), texelSteps(texelStep), textureMap(map),
        lightDirection(direction) {
    Advance();
  }
  __m128 Depths() const { return lanes[3]; }
  __m128i Colours() const {
    return ShadeBilinear(Normalise(lanes[0], lanes[1], lanes[2]), lightDirection, u, v,
                         textureMap);
  }
  void Advance() {
    NextFourPixels(values, steps, lanes);
    NextFourTexels(texel, texelSteps, &u, &v);
  }
};

// (u, v, 0, 0) steps (to - from) / count, in one vector division.
inline __m128 TexelStepLanes(const BilinearPhongValues& from, const BilinearPhongValues& to,
                             int32_t count) {
  const __m128 difference = _mm_sub_ps(_mm_setr_ps(to.u, to.v, 0.0f, 0.0f),
                                       _mm_setr_ps(from.u, from.v, 0.0f, 0.0f));
  return _mm_div_ps(difference, _mm_set1_ps(static_cast<float>(count)));
}

// The bodies of FillPhongSpan and FillBilinearPhongSpan, inlined into the row walks.
[[gnu::always_inline]] inline void PhongSpan(const RasterTarget& target, const SpanExtent& span,
                                             const PhongValues& left, const PhongValues& right,
                                             const PhongLight (&lights)[kPhongLightCount]) {
  const __m128 steps = PhongStepLanes(left, right, span.xRight - span.xLeft);
  PhongRun run(SkippedLanes(Lanes(left), steps, span.skipped), steps, lights);
  FillFloatDepthSpan(target, span, run);
}

[[gnu::always_inline]] inline void BilinearPhongSpan(const RasterTarget& target,
                                                     const SpanExtent& span,
                                                     const BilinearPhongValues& left,
                                                     const BilinearPhongValues& right,
                                                     const uint32_t* textureMap,
                                                     const Float4& lightDirection) {
  const int32_t pixels = span.xRight - span.xLeft;
  const __m128 steps = PhongStepLanes(left.lit, right.lit, pixels);
  const __m128 texelSteps = TexelStepLanes(left, right, pixels);
  const __m128 texel =
      SkippedLanes(_mm_setr_ps(left.u, left.v, 0.0f, 0.0f), texelSteps, span.skipped);
  BilinearRun run(SkippedLanes(Lanes(left.lit), steps, span.skipped), steps, texel, texelSteps,
                  textureMap, lightDirection);
  FillFloatDepthSpan(target, span, run);
}

// Draw model 16's edges: as draw model 15's, with (u, v) as floats besides.
struct BilinearPhongFiller {
  using Values = BilinearPhongValues;
  static constexpr int kXFractionBits = kPhongXFractionBits;
  static constexpr BandTest kBandTest = BandTest::Quadrant;

  const RasterTarget& target;
  const RasterVertex (&corners)[3];
  const Float4 (&normals)[3];
  const TexturePoint (&texCoords)[3];
  const uint32_t* textureMap;
  const Float4& lightDirection;

  int32_t XStep(int32_t dx, int32_t rows) const { return ExactStep(dx, rows, kXFractionBits); }
  Values Start(int corner) const {
    return {PhongStart(corners[corner], normals[corner]), static_cast<float>(texCoords[corner].u),
            static_cast<float>(texCoords[corner].v)};
  }
  Values Step(int from, int to, int32_t rows) const {
    const Values a = Start(from), b = Start(to);
    const __m128 texelSteps = TexelStepLanes(a, b, rows);
    return {PhongSteps(a.lit, b.lit, rows), _mm_cvtss_f32(texelSteps),
            _mm_cvtss_f32(_mm_shuffle_ps(texelSteps, texelSteps, 1))};
  }
  static void Advance(Values& values, const Values& steps) {
    AdvancePhong(values.lit, steps.lit);
    values.u += steps.u;
    values.v += steps.v;
  }
  void FillSpan(const SpanExtent& span, const Values& left, const Values& right) const {
    BilinearPhongSpan(target, span, left, right, textureMap, lightDirection);
  }
};

}  // namespace

PhongLight PhongLights[kPhongLightCount] = {
    {kStoredDirections[0], {50, 49, 44, 0}, {30, 41, 30, 0}, {255, 255, 5, 0}},
    {kStoredDirections[1], {32, 27, 17, 0}, {1, 1, 1, 0}, {255, 255, 255, 0}},
    {kStoredDirections[2], {13, 1, 80, 0}, {7, 3, 17, 0}, {25, 255, 255, 0}},
};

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
  ScanTriangle(LitEdgeFiller<PhongSpan>{target, corners, normals, lights}, corners, band);
}

void FillPhongSpan(const RasterTarget& target, const SpanExtent& span, const PhongValues& left,
                   const PhongValues& right, const PhongLight (&lights)[kPhongLightCount]) {
  PhongSpan(target, span, left, right, lights);
}

void DrawBilinearPhongTriangle(const RasterTarget& target, const RenderBand& band,
                               const RasterVertex (&corners)[3], const Float4 (&normals)[3],
                               const TexturePoint (&texCoords)[3], const uint32_t* textureMap,
                               const Float4& lightDirection) {
  ScanTriangle(BilinearPhongFiller{target, corners, normals, texCoords, textureMap, lightDirection},
               corners, band);
}

void FillBilinearPhongSpan(const RasterTarget& target, const SpanExtent& span,
                           const BilinearPhongValues& left, const BilinearPhongValues& right,
                           const uint32_t* textureMap, const Float4& lightDirection) {
  BilinearPhongSpan(target, span, left, right, textureMap, lightDirection);
}
