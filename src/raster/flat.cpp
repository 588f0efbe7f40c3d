// The flat-shading drawers and their four-pixel span fills.
#include "raster/flat.h"

#include <emmintrin.h>

#include "raster/lanes.h"

namespace {

constexpr uint32_t kFlatX = 0xFF000000;  // the X byte the flat drawers write

// The pixels of a FillFlatSpan, four at a time, from its first drawn pixel.
struct FlatGroup {
  PixelLanes depth;  // 24.8
  __m128i pixel;     // the colour with X forced, in every lane

  __m128i Depths() const { return depth.value; }
  __m128i Colours() const { return pixel; }
  void Advance() { depth.Advance(); }
};

// The pixels of a FillFlatSpanFloatDepth: the depth lanes gain 4s per group.
struct FlatFloatGroup {
  __m128 depth;      // z, z + s, z + 2s, z + 3s
  __m128 groupStep;  // 4s
  __m128i pixel;     // the colour with X forced, in every lane

  __m128 Depths() const { return depth; }
  __m128i Colours() const { return pixel; }
  void Advance() { depth = _mm_add_ps(depth, groupStep); }
};

__m128i FlatPixels(uint32_t colour) {
  return _mm_set1_epi32(static_cast<int32_t>(colour | kFlatX));
}

// The bodies of FillFlatSpan and FillFlatSpanFloatDepth, inlined into the row walks.
[[gnu::always_inline]] inline void FlatSpan(const RasterTarget& target, const SpanExtent& span,
                                            int32_t leftDepth, int32_t rightDepth,
                                            uint32_t colour) {
  FlatGroup group = {ExactSpanLanes(span, leftDepth, rightDepth), FlatPixels(colour)};
  FillIntDepthSpan(target, span, group);
}

// The last n mod 4 pixels take the lanes of the next vector in order.
[[gnu::always_inline]] inline void FlatSpanFloatDepth(const RasterTarget& target,
                                                      const SpanExtent& span, float leftDepth,
                                                      float rightDepth, uint32_t colour) {
  const float step = FloatStep(rightDepth - leftDepth, span.xRight - span.xLeft);
  const float z = leftDepth + step * static_cast<float>(span.skipped);
  FlatFloatGroup group = {_mm_setr_ps(z, z + step, z + 2.0f * step, z + 3.0f * step),
                          _mm_set1_ps(4.0f * step), FlatPixels(colour)};
  FillFloatDepthSpan(target, span, group);
}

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
    FlatSpan(target, span, left.depth, right.depth, colour);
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
    FlatSpanFloatDepth(target, span, left.depth, right.depth, colour);
  }
};

}  // namespace

void DrawFlatTriangle(const RasterTarget& target, const RenderBand& band,
                      const RasterVertex (&corners)[3], uint32_t colour) {
  ScanTriangle(FlatFiller{target, corners, colour}, corners, band);
}

void FillFlatSpan(const RasterTarget& target, const SpanExtent& span, int32_t leftDepth,
                  int32_t rightDepth, uint32_t colour) {
  FlatSpan(target, span, leftDepth, rightDepth, colour);
}

void DrawFlatTriangleFloatDepth(const RasterTarget& target, const RasterVertex (&corners)[3],
                                uint32_t colour) {
  const RenderBand viewport = {0, static_cast<uint16_t>(target.height), 0,
                               static_cast<uint16_t>(target.width)};
  ScanTriangle(FlatFloatFiller{target, corners, colour}, corners, viewport);
}

void DrawFlatTriangleFloatDepth(const RasterTarget& target, const RenderBand& rows,
                                const RasterVertex (&corners)[3], uint32_t colour) {
  const RenderBand band = {rows.ymin, rows.ymax, 0, static_cast<uint16_t>(target.width)};
  ScanTriangle(FlatFloatFiller{target, corners, colour}, corners, band);
}

void FillFlatSpanFloatDepth(const RasterTarget& target, const SpanExtent& span, float leftDepth,
                            float rightDepth, uint32_t colour) {
  FlatSpanFloatDepth(target, span, leftDepth, rightDepth, colour);
}
