// The Gouraud drawers and their span fills.
#include "raster/gouraud.h"

#include <emmintrin.h>

#include "raster/lanes.h"

namespace {

constexpr int32_t kOne = int32_t{1} << kSubpixelBits;  // 1.0 in 24.8
constexpr int kTexturedDepthBits = 7;                  // fraction bits of the 25.7 depth
constexpr int kProductShift = 8;  // (texel byte * channel byte) >> 8 is a byte again

// The bodies of FillGouraudSpan and FillGouraudTexturedSpan, inlined into the row walks.
[[gnu::always_inline]] inline void GouraudSpan(const RasterTarget& target, const SpanExtent& span,
                                               const GouraudSpanEnd& left,
                                               const GouraudSpanEnd& right);
[[gnu::always_inline]] inline void GouraudTexturedSpan(const RasterTarget& target,
                                                       const SpanExtent& span,
                                                       const GouraudTexturedSpanEnd& left,
                                                       const GouraudTexturedSpanEnd& right,
                                                       const uint32_t* map);

// x, depth and the channels in 24.8, all stepped by the reciprocal method.
struct GouraudFiller {
  struct Values {
    int32_t depth;             // 24.8
    int32_t blue, green, red;  // 24.8
  };
  static constexpr int kXFractionBits = kSubpixelBits;
  static constexpr BandTest kBandTest = BandTest::Rows;

  const RasterTarget& target;
  const RasterVertex (&corners)[3];
  const CornerColour (&colours)[3];

  int32_t XStep(int32_t dx, int32_t rows) const { return ReciprocalStep(dx, rows); }
  Values Start(int corner) const {
    const CornerColour& colour = colours[corner];
    return {int32_t{corners[corner].depth} * kOne, colour.blue * kOne, colour.green * kOne,
            colour.red * kOne};
  }
  Values Step(int from, int to, int32_t rows) const {
    const CornerColour& a = colours[from];
    const CornerColour& b = colours[to];
    return {ReciprocalStep(int32_t{corners[to].depth} - corners[from].depth, rows),
            ReciprocalStep(b.blue - a.blue, rows), ReciprocalStep(b.green - a.green, rows),
            ReciprocalStep(b.red - a.red, rows)};
  }
  static void Advance(Values& values, const Values& steps) {
    values.depth += steps.depth;
    values.blue += steps.blue;
    values.green += steps.green;
    values.red += steps.red;
  }
  // The span gets the channels as integers (24.8 -> int, floor), the depth in full.
  static GouraudSpanEnd EndOf(const Values& values) {
    return {values.depth, values.blue >> kSubpixelBits, values.green >> kSubpixelBits,
            values.red >> kSubpixelBits};
  }
  void FillSpan(const SpanExtent& span, const Values& left, const Values& right) const {
    GouraudSpan(target, span, EndOf(left), EndOf(right));
  }
};

// x, u, v and the channels in 24.8, the depth in 25.7, all stepped by the exact method.
struct GouraudTexturedFiller {
  using Values = GouraudTexturedSpanEnd;
  static constexpr int kXFractionBits = kSubpixelBits;
  static constexpr BandTest kBandTest = BandTest::Rows;

  const RasterTarget& target;
  const RasterVertex (&corners)[3];
  const CornerColour (&colours)[3];
  const MapPoint (&coordinates)[3];
  const uint32_t* map;

  // The map coordinates as unsigned 16-bit values.
  int32_t U(int corner) const { return static_cast<uint16_t>(coordinates[corner].u); }
  int32_t V(int corner) const { return static_cast<uint16_t>(coordinates[corner].v); }

  int32_t XStep(int32_t dx, int32_t rows) const { return ExactStep(dx, rows); }
  Values Start(int corner) const {
    const CornerColour& colour = colours[corner];
    return {int32_t{corners[corner].depth} * (int32_t{1} << kTexturedDepthBits),
            U(corner) * kOne, V(corner) * kOne, colour.blue * kOne, colour.green * kOne,
            colour.red * kOne};
  }
  Values Step(int from, int to, int32_t rows) const {
    const CornerColour& a = colours[from];
    const CornerColour& b = colours[to];
    return {ExactStep(int32_t{corners[to].depth} - corners[from].depth, rows, kTexturedDepthBits),
            ExactStep(U(to) - U(from), rows), ExactStep(V(to) - V(from), rows),
            ExactStep(b.blue - a.blue, rows), ExactStep(b.green - a.green, rows),
            ExactStep(b.red - a.red, rows)};
  }
  static void Advance(Values& values, const Values& steps) {
    values.depth += steps.depth;
    values.u += steps.u;
    values.v += steps.v;
    values.blue += steps.blue;
    values.green += steps.green;
    values.red += steps.red;
  }
  void FillSpan(const SpanExtent& span, const Values& left, const Values& right) const {
    GouraudTexturedSpan(target, span, left, right, map);
  }
};

// Four pixels 0x00RRGGBB from four lanes of 24.8 channels, each byte the channel's
// integer part (floor) clamped to 0 .. 255 by the signed saturation to 16 bits and then
// the unsigned one to 8 bits, so a channel stepped a little below 0 stays black instead
// of wrapping bright.
__m128i ChannelPixels(const PixelLanes& blue, const PixelLanes& green, const PixelLanes& red) {
  const __m128i zero = _mm_setzero_si128();
  const __m128i blueGreen = _mm_packs_epi32(_mm_srai_epi32(blue.value, kSubpixelBits),
                                            _mm_srai_epi32(green.value, kSubpixelBits));
  const __m128i redZero = _mm_packs_epi32(_mm_srai_epi32(red.value, kSubpixelBits), zero);
  const __m128i bytes = _mm_packus_epi16(blueGreen, redZero);  // b0..b3 g0..g3 r0..r3 0..0
  const __m128i interleaved = _mm_unpacklo_epi8(bytes, _mm_srli_si128(bytes, 4));  // b g b g
  const __m128i redBytes = _mm_unpacklo_epi8(_mm_srli_si128(bytes, 8), zero);      // r 0 r 0
  return _mm_unpacklo_epi16(interleaved, redBytes);
}

// Four pixels of (texel byte * channel byte) >> 8 for each byte, the byte products in
// 16-bit lanes shifted back to bytes; the channels' top byte 0 makes the pixels' top byte 0.
__m128i ModulatedPixels(__m128i texels, __m128i channels) {
  const __m128i zero = _mm_setzero_si128();
  const __m128i low = _mm_mullo_epi16(_mm_unpacklo_epi8(texels, zero),
                                      _mm_unpacklo_epi8(channels, zero));
  const __m128i high = _mm_mullo_epi16(_mm_unpackhi_epi8(texels, zero),
                                       _mm_unpackhi_epi8(channels, zero));
  return _mm_packus_epi16(_mm_srli_epi16(low, kProductShift), _mm_srli_epi16(high, kProductShift));
}

// The quantities of a FillGouraudSpan, four pixels at a time, from its first drawn pixel.
struct GouraudGroup {
  PixelLanes depth;             // 24.8
  PixelLanes blue, green, red;  // 24.8

  __m128i Depths() const { return depth.value; }
  __m128i Colours() const { return ChannelPixels(blue, green, red); }
  void Advance() {
    depth.Advance();
    blue.Advance();
    green.Advance();
    red.Advance();
  }
};

// Left clipping by k pixels moves an integer channel end by the whole channels of its
// advance k * step (24.8 -> int, floor): the fraction of the advance is dropped.
int32_t ClippedChannel(int32_t channel, int32_t step, int32_t skipped) {
  return (channel + ((step * skipped) >> kSubpixelBits)) * kOne;
}

GouraudGroup StartGouraudGroup(const SpanExtent& span, const GouraudSpanEnd& left,
                               const GouraudSpanEnd& right) {
  const int32_t pixels = span.xRight - span.xLeft;
  const auto channelStep = [pixels](int32_t from, int32_t to) {
    return ReciprocalSpanStep(to - from, pixels, kReciprocalSpanShiftInteger);
  };
  const int32_t depthStep =
      ReciprocalSpanStep(right.depth - left.depth, pixels, kReciprocalSpanShiftFixed);
  const int32_t blueStep = channelStep(left.blue, right.blue);
  const int32_t greenStep = channelStep(left.green, right.green);
  const int32_t redStep = channelStep(left.red, right.red);
  const int32_t k = span.skipped;
  return {PixelLanes(left.depth + depthStep * k, depthStep),
          PixelLanes(ClippedChannel(left.blue, blueStep, k), blueStep),
          PixelLanes(ClippedChannel(left.green, greenStep, k), greenStep),
          PixelLanes(ClippedChannel(left.red, redStep, k), redStep)};
}

// The quantities of a FillGouraudTexturedSpan, four pixels at a time, from its first
// drawn pixel, all stepped exactly.
struct GouraudTexturedGroup {
  PixelLanes depth;             // 25.7
  PixelLanes u, v;              // 24.8
  PixelLanes blue, green, red;  // 24.8
  const uint32_t* map;

  __m128i Depths() const { return depth.value; }
  __m128i Colours() const {
    return ModulatedPixels(GatherTexels(map, TexelIndices(u, v)), ChannelPixels(blue, green, red));
  }
  void Advance() {
    depth.Advance();
    u.Advance();
    v.Advance();
    blue.Advance();
    green.Advance();
    red.Advance();
  }
};

void GouraudSpan(const RasterTarget& target, const SpanExtent& span, const GouraudSpanEnd& left,
                 const GouraudSpanEnd& right) {
  GouraudGroup group = StartGouraudGroup(span, left, right);
  FillIntDepthSpan(target, span, group);
}

// The texels of a group are read only when one of its pixels is nearer.
void GouraudTexturedSpan(const RasterTarget& target, const SpanExtent& span,
                         const GouraudTexturedSpanEnd& left, const GouraudTexturedSpanEnd& right,
                         const uint32_t* map) {
  GouraudTexturedGroup group = {ExactSpanLanes(span, left.depth, right.depth),
                                ExactSpanLanes(span, left.u, right.u),
                                ExactSpanLanes(span, left.v, right.v),
                                ExactSpanLanes(span, left.blue, right.blue),
                                ExactSpanLanes(span, left.green, right.green),
                                ExactSpanLanes(span, left.red, right.red),
                                map};
  FillIntDepthSpan(target, span, group);
}

}  // namespace

void DrawGouraudTriangle(const RasterTarget& target, const RenderBand& band,
                         const RasterVertex (&corners)[3], const CornerColour (&colours)[3]) {
  ScanTriangle(GouraudFiller{target, corners, colours}, corners, band);
}

void FillGouraudSpan(const RasterTarget& target, const SpanExtent& span, const GouraudSpanEnd& left,
                     const GouraudSpanEnd& right) {
  GouraudSpan(target, span, left, right);
}

void DrawGouraudTexturedTriangle(const RasterTarget& target, const RenderBand& band,
                                 const RasterVertex (&corners)[3],
                                 const CornerColour (&colours)[3],
                                 const MapPoint (&coordinates)[3], const uint32_t* map) {
  ScanTriangle(GouraudTexturedFiller{target, corners, colours, coordinates, map}, corners, band);
}

void FillGouraudTexturedSpan(const RasterTarget& target, const SpanExtent& span,
                             const GouraudTexturedSpanEnd& left,
                             const GouraudTexturedSpanEnd& right, const uint32_t* map) {
  GouraudTexturedSpan(target, span, left, right, map);
}
