// The glass drawers: the depth pre-pass and the additive lit layers, four pixels at a
// time with exactly the arithmetic of one pixel at a time.
#include "raster/glass.h"

#include <emmintrin.h>

#include <algorithm>

#include "raster/lanes.h"
#include "raster/phong_lanes.h"

namespace {

constexpr float kChannelLimit = 255.0f;  // each light's glass channel is limited to this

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

// One channel of one light: d * diffuse + ambient, plus d^8 * specular where front,
// limited to at most 255.
inline __m128 GlassChannel(__m128 d, __m128 d8, __m128 front, float diffuse, float ambient,
                           float specular) {
  const __m128 lit = _mm_add_ps(_mm_mul_ps(d, _mm_set1_ps(diffuse)), _mm_set1_ps(ambient));
  const __m128 highlit = _mm_add_ps(lit, _mm_mul_ps(d8, _mm_set1_ps(specular)));
  const __m128 c = _mm_or_ps(_mm_and_ps(front, highlit), _mm_andnot_ps(front, lit));
  return _mm_min_ps(c, _mm_set1_ps(kChannelLimit));
}

// The light four pixels add: the channel-wise maximum over 0 and the three lights,
// rounded (ties to even), 0 in the top byte. m.z counts without its sign, so the near and
// the far side of the body are lit alike. A normal of no length adds nothing.
inline __m128i ShadeGlass(UnitNormals m, __m128 front,
                          const PhongLight (&lights)[kPhongLightCount]) {
  m.z = _mm_andnot_ps(_mm_set1_ps(-0.0f), m.z);  // |m.z|
  __m128 blue = _mm_setzero_ps(), green = _mm_setzero_ps(), red = _mm_setzero_ps();
  for (const PhongLight& light : lights) {
    const __m128 d = Dot(m, light.direction);
    const __m128 d2 = _mm_mul_ps(d, d);
    const __m128 d4 = _mm_mul_ps(d2, d2);
    const __m128 d8 = _mm_mul_ps(d4, d4);
    const Float4& f = light.diffuse;
    const Float4& a = light.ambient;
    const Float4& s = light.specular;
    blue = _mm_max_ps(blue, GlassChannel(d, d8, front, f.x, a.x, s.x));
    green = _mm_max_ps(green, GlassChannel(d, d8, front, f.y, a.y, s.y));
    red = _mm_max_ps(red, GlassChannel(d, d8, front, f.z, a.z, s.z));
  }
  const __m128i pixels = PackPixels(_mm_cvtps_epi32(blue), _mm_cvtps_epi32(green),
                                    _mm_cvtps_epi32(red), _mm_setzero_si128());
  return _mm_and_si128(pixels, m.hasLength);
}

// Lanes where stored lies in (z - 5.1, z + 5.1].
inline __m128 NearestSurface(__m128 stored, __m128 z) {
  const __m128 window = _mm_set1_ps(kGlassDepthWindow);
  return _mm_and_ps(_mm_cmpgt_ps(stored, _mm_sub_ps(z, window)),
                    _mm_cmple_ps(stored, _mm_add_ps(z, window)));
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

void FillDepthSpan(const RasterTarget& target, const SpanExtent& span, float leftDepth,
                   float rightDepth) {
  const float step = FloatStep(rightDepth - leftDepth, span.xRight - span.xLeft);
  // Clipped at column 0 by one multiplication, as the whole Viewport clips it; a band
  // that begins further right is reached pixel by pixel.
  const int32_t viewportBegin = std::max(span.xLeft, int32_t{0});
  float z = leftDepth + step * static_cast<float>(viewportBegin - span.xLeft);
  for (int32_t x = viewportBegin; x < span.xBegin; ++x) z += step;
  float* depths = reinterpret_cast<float*>(target.depths) + RowStart(target, span.y);
  for (int32_t x = span.xBegin; x < span.xEnd; ++x) {
    if (z < depths[x]) depths[x] = z;
    z += step;
  }
}

void DrawGlassTriangle(const RasterTarget& target, const RenderBand& band,
                       const RasterVertex (&corners)[3], const Float4 (&normals)[3],
                       const PhongLight (&lights)[kPhongLightCount]) {
  ScanTriangle(LitEdgeFiller<FillGlassSpan>{target, corners, normals, lights}, corners, band);
}

// Every pixel of the span is lit, whatever its depth: the depth only tells the nearest
// surface. The last n mod 4 pixels come from one more group whose spare lanes are
// neither read from the buffers nor written.
void FillGlassSpan(const RasterTarget& target, const SpanExtent& span, const PhongValues& left,
                   const PhongValues& right, const PhongLight (&lights)[kPhongLightCount]) {
  const PhongValues steps = PhongSteps(left, right, span.xRight - span.xLeft);
  __m128 running = Lanes(SkippedPhong(left, steps, span.skipped));
  const __m128 step = Lanes(steps);
  const size_t row = RowStart(target, span.y);
  uint32_t* pixels = target.pixels + row;
  const uint32_t* depths = target.depths + row;
  __m128 lanes[kLanePixels];
  for (int32_t x = span.xBegin; x < span.xEnd; x += kLanePixels) {
    NextFourPixels(running, step, lanes);
    const int32_t count = std::min(kLanePixels, span.xEnd - x);
    const bool whole = count == kLanePixels;
    const __m128 stored =
        _mm_castsi128_ps(whole ? _mm_loadu_si128(reinterpret_cast<const __m128i*>(depths + x))
                               : LoadFirstLanes(depths + x, count));
    const __m128 front = NearestSurface(stored, lanes[3]);
    const __m128i light = ShadeGlass(Normalise(lanes[0], lanes[1], lanes[2]), front, lights);
    __m128i* pixelGroup = reinterpret_cast<__m128i*>(pixels + x);
    if (whole) {
      _mm_storeu_si128(pixelGroup, _mm_adds_epu8(_mm_loadu_si128(pixelGroup), light));
    } else {
      StoreFirstLanes(pixels + x, _mm_adds_epu8(LoadFirstLanes(pixels + x, count), light), count);
    }
  }
}
