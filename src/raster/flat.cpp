// The flat-shading drawers and their four-pixel span fills.
#include "raster/flat.h"

#include <emmintrin.h>

#include <cstddef>

namespace {

constexpr uint32_t kFlatX = 0xFF000000;  // the X byte the flat drawers write
constexpr int32_t kGroupPixels = 4;      // pixels per vector step

// IntDepth edges: x and depth in 24.8, both stepped by the exact method.
struct FlatFiller {
  struct Values {
    int32_t depth;  // 24.8
  };
  static constexpr int kXFractionBits = kSubpixelBits;
  static constexpr BandTest kBandTest = BandTest::Rows;

  const RasterTarget& target;
  const RasterVertex (&corners)[3];
  uint32_t colour;

  int32_t XStep(int32_t dx, int32_t rows) const { return ExactStep(dx, rows); }
  Values Start(int corner) const {
    return {int32_t{corners[corner].depth} * (int32_t{1} << kSubpixelBits)};
  }
  Values Step(int from, int to, int32_t rows) const {
    return {ExactStep(int32_t{corners[to].depth} - corners[from].depth, rows)};
  }
  static void Advance(Values& values, const Values& steps) { values.depth += steps.depth; }
  void FillSpan(const SpanExtent& span, const Values& left, const Values& right) const {
    FillFlatSpan(target, span, left.depth, right.depth, colour);
  }
};

// FloatDepth edges: x in 24.8 by the exact method, depth a float advanced by one
// single-precision addition per row.
struct FlatFloatFiller {
  struct Values {
    float depth;
  };
  static constexpr int kXFractionBits = kSubpixelBits;
  static constexpr BandTest kBandTest = BandTest::NegativeSigns;

  const RasterTarget& target;
  const RasterVertex (&corners)[3];
  uint32_t colour;

  int32_t XStep(int32_t dx, int32_t rows) const { return ExactStep(dx, rows); }
  Values Start(int corner) const { return {corners[corner].floatDepth}; }
  Values Step(int from, int to, int32_t rows) const {
    return {FloatStep(corners[to].floatDepth - corners[from].floatDepth, rows)};
  }
  static void Advance(Values& values, const Values& steps) { values.depth += steps.depth; }
  void FillSpan(const SpanExtent& span, const Values& left, const Values& right) const {
    FillFlatSpanFloatDepth(target, span, left.depth, right.depth, colour);
  }
};

// Where mask is set, take chosen, else kept.
__m128i Select(__m128i mask, __m128i chosen, __m128i kept) {
  return _mm_or_si128(_mm_and_si128(mask, chosen), _mm_andnot_si128(mask, kept));
}

size_t RowStart(const RasterTarget& target, int32_t y) {
  return static_cast<size_t>(y) * static_cast<size_t>(target.width);
}

}  // namespace

void DrawFlatTriangle(const RasterTarget& target, const RenderBand& band,
                      const RasterVertex (&corners)[3], uint32_t colour) {
  ScanTriangle(FlatFiller{target, corners, colour}, corners, band);
}

// Groups of four pixels with a per-pixel write mask, then the last n mod 4 one by one;
// the same image as a plain loop. The unchanged pixels of a group are written back as
// they were, which is safe because the whole group lies inside this band's span.
void FillFlatSpan(const RasterTarget& target, const SpanExtent& span, int32_t leftDepth,
                  int32_t rightDepth, uint32_t colour) {
  const int32_t step = ExactSpanStep(rightDepth - leftDepth, span.xRight - span.xLeft);  // 24.8
  const int32_t firstDepth = leftDepth + step * span.skipped;  // 24.8 at xBegin
  const size_t row = RowStart(target, span.y);
  uint32_t* pixels = target.pixels + row;
  int32_t* depths = reinterpret_cast<int32_t*>(target.depths) + row;
  const __m128i pixel = _mm_set1_epi32(static_cast<int32_t>(colour | kFlatX));
  // Lanes z, z + s, z + 2s, z + 3s, gaining 4s per group; the vector adds wrap, so lanes
  // past the span's end cannot overflow.
  const uint32_t unsignedStep = static_cast<uint32_t>(step);
  const __m128i groupStep = _mm_set1_epi32(static_cast<int32_t>(unsignedStep * 4u));
  __m128i depth = _mm_add_epi32(
      _mm_set1_epi32(firstDepth),
      _mm_setr_epi32(0, step, static_cast<int32_t>(unsignedStep * 2u),
                     static_cast<int32_t>(unsignedStep * 3u)));
  int32_t x = span.xBegin;
  for (; x + kGroupPixels <= span.xEnd; x += kGroupPixels) {
    __m128i* pixelGroup = reinterpret_cast<__m128i*>(pixels + x);
    __m128i* depthGroup = reinterpret_cast<__m128i*>(depths + x);
    const __m128i stored = _mm_loadu_si128(depthGroup);
    const __m128i nearer = _mm_cmpgt_epi32(stored, depth);
    _mm_storeu_si128(pixelGroup, Select(nearer, pixel, _mm_loadu_si128(pixelGroup)));
    _mm_storeu_si128(depthGroup, Select(nearer, depth, stored));
    depth = _mm_add_epi32(depth, groupStep);
  }
  const uint32_t written = colour | kFlatX;
  for (int32_t z = _mm_cvtsi128_si32(depth); x < span.xEnd; ++x, z += step) {
    if (z < depths[x]) {
      depths[x] = z;
      pixels[x] = written;
    }
  }
}

void DrawFlatTriangleFloatDepth(const RasterTarget& target, const RasterVertex (&corners)[3],
                                uint32_t colour) {
  const RenderBand viewport = {0, static_cast<uint16_t>(target.height), 0,
                               static_cast<uint16_t>(target.width)};
  ScanTriangle(FlatFloatFiller{target, corners, colour}, corners, viewport);
}

void FillFlatSpanFloatDepth(const RasterTarget& target, const SpanExtent& span, float leftDepth,
                            float rightDepth, uint32_t colour) {
  const float step = FloatStep(rightDepth - leftDepth, span.xRight - span.xLeft);
  const float z = leftDepth + step * static_cast<float>(span.skipped);
  const size_t row = RowStart(target, span.y);
  uint32_t* pixels = target.pixels + row;
  float* depths = reinterpret_cast<float*>(target.depths) + row;
  const __m128i pixel = _mm_set1_epi32(static_cast<int32_t>(colour | kFlatX));
  const __m128 groupStep = _mm_set1_ps(4.0f * step);
  __m128 depth = _mm_setr_ps(z, z + step, z + 2.0f * step, z + 3.0f * step);
  int32_t x = span.xBegin;
  for (; x + kGroupPixels <= span.xEnd; x += kGroupPixels) {
    __m128i* pixelGroup = reinterpret_cast<__m128i*>(pixels + x);
    const __m128 stored = _mm_loadu_ps(depths + x);
    const __m128i nearer = _mm_castps_si128(_mm_cmplt_ps(depth, stored));
    _mm_storeu_si128(pixelGroup, Select(nearer, pixel, _mm_loadu_si128(pixelGroup)));
    const __m128i kept = _mm_castps_si128(stored);
    _mm_storeu_ps(depths + x, _mm_castsi128_ps(Select(nearer, _mm_castps_si128(depth), kept)));
    depth = _mm_add_ps(depth, groupStep);
  }
  // The last n mod 4 pixels take the lanes of the next vector in order.
  alignas(16) float lanes[kGroupPixels];
  _mm_store_ps(lanes, depth);
  const uint32_t written = colour | kFlatX;
  for (int32_t lane = 0; x < span.xEnd; ++x, ++lane) {
    if (lanes[lane] < depths[x]) {
      depths[x] = lanes[lane];
      pixels[x] = written;
    }
  }
}
