// The Gouraud drawers and their span fills.
#include "raster/gouraud.h"

#include <emmintrin.h>

#include <algorithm>
#include <array>
#include <climits>
#include <cstddef>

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

// The lanes of a pixel's channels: blue, green, red and a lane that stays 0.
__m128i ChannelLanes(int32_t blue, int32_t green, int32_t red) {
  return _mm_setr_epi32(blue, green, red, 0);
}

// r = 32768 / count (truncating) for the span widths and edge heights below
// kTabledSteps, but 32767 for a count of 1: a one-pixel span's only pixel is its left end
// (nothing of it is clipped), a one-row edge's only row its start, which no step moves;
// below 2^15 every r takes the 16-bit multiply of SmallChannelSteps.
constexpr int32_t kTabledSteps = 4096;
constexpr std::array<uint16_t, kTabledSteps> MakeStepReciprocals() {
  std::array<uint16_t, kTabledSteps> entries{};
  entries[1] = kReciprocalNumerator - 1;
  for (int32_t n = 2; n < kTabledSteps; ++n) {
    entries[n] = static_cast<uint16_t>(kReciprocalNumerator / n);
  }
  return entries;
}
constexpr std::array<uint16_t, kTabledSteps> kStepReciprocals = MakeStepReciprocals();

// r for the channel steps of a span or an edge (see kStepReciprocals), below 2^15.
int32_t StepReciprocal(int32_t count) {
  return count < kTabledSteps ? kStepReciprocals[count] : kReciprocalNumerator / count;
}

// The channel steps (difference * r) >> 7 (floor) of integer channel differences whose
// magnitudes and r are below 2^15, as one multiply of 16-bit halves: each lane's low half
// is the difference itself, its high half meets r's 0. Spans of integer ends and edges
// shift alike.
static_assert(kReciprocalSpanShiftInteger == kReciprocalEdgeShift);
__m128i SmallChannelSteps(__m128i differences, int32_t r) {
  return _mm_srai_epi32(_mm_madd_epi16(differences, _mm_set1_epi32(r)),
                        kReciprocalSpanShiftInteger);
}

// One end of a span as the row walk hands it over: the depth and the 24.8 channels in
// the lanes of ChannelLanes.
struct GouraudEdgeEnd {
  __m128i channels;  // 24.8 blue, green, red, 0
  int32_t depth;     // 24.8
};
[[gnu::always_inline]] inline void GouraudEdgeSpan(const RasterTarget& target,
                                                   const SpanExtent& span,
                                                   const GouraudEdgeEnd& left,
                                                   const GouraudEdgeEnd& right);

// x, depth and the channels in 24.8, all stepped by the reciprocal method. The three
// channels of an edge travel in one vector, advanced by one add per row.
struct GouraudFiller {
  using Values = GouraudEdgeEnd;
  static constexpr int kXFractionBits = kSubpixelBits;
  static constexpr BandTest kBandTest = BandTest::Rows;

  const RasterTarget& target;
  const RasterVertex (&corners)[3];
  const __m128i channels[3];  // the corner colours in the lanes of ChannelLanes

  static __m128i Channels(const CornerColour& colour) {
    return ChannelLanes(colour.blue, colour.green, colour.red);
  }
  GouraudFiller(const RasterTarget& target, const RasterVertex (&corners)[3],
                const CornerColour (&colours)[3])
      : target(target),
        corners(corners),
        channels{Channels(colours[0]), Channels(colours[1]), Channels(colours[2])} {}

  int32_t XStep(int32_t dx, int32_t rows) const { return ReciprocalStep(dx, rows); }
  Values Start(int corner) const {
    return {_mm_slli_epi32(channels[corner], kSubpixelBits), int32_t{corners[corner].depth} * kOne};
  }
  // The colour differences stay within -255 .. 255.
  Values Step(int from, int to, int32_t rows) const {
    return {SmallChannelSteps(_mm_sub_epi32(channels[to], channels[from]), StepReciprocal(rows)),
            ReciprocalStep(int32_t{corners[to].depth} - corners[from].depth, rows)};
  }
  static void Advance(Values& values, const Values& steps) {
    values.channels = _mm_add_epi32(values.channels, steps.channels);
    values.depth += steps.depth;
  }
  void FillSpan(const SpanExtent& span, const Values& left, const Values& right) const {
    GouraudEdgeSpan(target, span, left, right);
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

// The channels of four pixels of a span, pixel by pixel (one vector of ChannelLanes
// each), so that their pixels are two signed and one unsigned saturating pack away. Each
// vector gains four steps per group; the lane sums wrap as the pixel-by-pixel sums would.
struct ChannelGroup {
  // 24.8 channel lanes of the group's pixels 0 .. 3, named rather than in an array so
  // that they stay in registers
  __m128i pixel0, pixel1, pixel2, pixel3;
  __m128i groupStep;  // four steps

  // The lanes from the first pixel's and the steps per pixel.
  ChannelGroup(__m128i start, __m128i steps)
      : pixel0(start),
        pixel1(_mm_add_epi32(pixel0, steps)),
        pixel2(_mm_add_epi32(pixel1, steps)),
        pixel3(_mm_add_epi32(pixel2, steps)),
        groupStep(_mm_slli_epi32(steps, 2)) {}
  // Four pixels 0x00RRGGBB, each byte the channel's integer part (floor) clamped to
  // 0 .. 255 by the signed saturation to 16 bits and then the unsigned one to 8 bits, so
  // a channel stepped a little below 0 stays black instead of wrapping bright; the lane
  // of 0 gives the top byte.
  __m128i Pixels() const {
    const __m128i first = _mm_packs_epi32(_mm_srai_epi32(pixel0, kSubpixelBits),
                                          _mm_srai_epi32(pixel1, kSubpixelBits));
    const __m128i second = _mm_packs_epi32(_mm_srai_epi32(pixel2, kSubpixelBits),
                                           _mm_srai_epi32(pixel3, kSubpixelBits));
    return _mm_packus_epi16(first, second);
  }
  void Advance() {
    pixel0 = _mm_add_epi32(pixel0, groupStep);
    pixel1 = _mm_add_epi32(pixel1, groupStep);
    pixel2 = _mm_add_epi32(pixel2, groupStep);
    pixel3 = _mm_add_epi32(pixel3, groupStep);
  }
};

// The quantities of a FillGouraudSpan, four pixels at a time, from its first drawn pixel.
struct GouraudGroup {
  PixelLanes depth;       // 24.8
  ChannelGroup channels;  // 24.8

  __m128i Depths() const { return depth.value; }
  __m128i Colours() const { return channels.Pixels(); }
  void Advance() {
    depth.Advance();
    channels.Advance();
  }
};

// The group from the span's depth ends, its integer channel ends (ChannelLanes) and the
// channel steps per pixel. Left clipping by k pixels moves an integer channel end by the
// whole channels of its advance k * step (24.8 -> int, floor): the fraction of the advance
// is dropped. The depth keeps its whole advance.
[[gnu::always_inline]] inline GouraudGroup StartGouraudGroup(const SpanExtent& span,
                                                             int32_t depthStart, int32_t depthStep,
                                                             __m128i left, __m128i steps) {
  const int32_t k = span.skipped;
  __m128i start = _mm_slli_epi32(left, kSubpixelBits);
  if (k != 0) {
    alignas(16) int32_t ends[4], step[4];
    _mm_store_si128(reinterpret_cast<__m128i*>(ends), left);
    _mm_store_si128(reinterpret_cast<__m128i*>(step), steps);
    const auto clipped = [&](int c) { return (ends[c] + ((step[c] * k) >> kSubpixelBits)) * kOne; };
    start = ChannelLanes(clipped(0), clipped(1), clipped(2));
  }
  return {PixelLanes(depthStart + depthStep * k, depthStep), ChannelGroup(start, steps)};
}

// The quantities of a FillGouraudTexturedSpan, four pixels at a time, from its first
// drawn pixel, all stepped exactly.
struct GouraudTexturedGroup {
  PixelLanes depth;       // 25.7
  PixelLanes u, v;        // 24.8
  ChannelGroup channels;  // 24.8
  const uint32_t* map;

  __m128i Depths() const { return depth.value; }
  __m128i Colours() const {
    return ModulatedPixels(GatherTexels(map, TexelIndices(u, v)), channels.Pixels());
  }
  void Advance() {
    depth.Advance();
    u.Advance();
    v.Advance();
    channels.Advance();
  }
};

// The channels of the row walk's edges stay within -128 .. 255 as integers (an edge's
// reciprocal step overshoots by at most one 1/256 per row, over at most 32768 rows), so
// their differences take the 16-bit multiply.
void GouraudEdgeSpan(const RasterTarget& target, const SpanExtent& span,
                     const GouraudEdgeEnd& left, const GouraudEdgeEnd& right) {
  const int32_t r = StepReciprocal(span.xRight - span.xLeft);
  const int32_t depthStep =
      static_cast<int32_t>((int64_t{right.depth - left.depth} * r) >> kReciprocalSpanShiftFixed);
  const __m128i leftChannels = _mm_srai_epi32(left.channels, kSubpixelBits);  // floor
  const __m128i differences =
      _mm_sub_epi32(_mm_srai_epi32(right.channels, kSubpixelBits), leftChannels);
  GouraudGroup group = StartGouraudGroup(span, left.depth, depthStep, leftChannels,
                                         SmallChannelSteps(differences, r));
  FillIntDepthSpan(target, span, group);
}

void GouraudSpan(const RasterTarget& target, const SpanExtent& span, const GouraudSpanEnd& left,
                 const GouraudSpanEnd& right) {
  const int32_t pixels = span.xRight - span.xLeft;
  const int32_t depthStep =
      ReciprocalSpanStep(right.depth - left.depth, pixels, kReciprocalSpanShiftFixed);
  const int32_t differences[3] = {right.blue - left.blue, right.green - left.green,
                                  right.red - left.red};
  const bool small = std::all_of(differences, differences + 3, [](int32_t difference) {
    return difference > -kReciprocalNumerator && difference < kReciprocalNumerator;
  });
  const auto step = [pixels](int32_t difference) {
    return ReciprocalSpanStep(difference, pixels, kReciprocalSpanShiftInteger);
  };
  const __m128i steps =
      small ? SmallChannelSteps(ChannelLanes(differences[0], differences[1], differences[2]),
                                StepReciprocal(pixels))
            : ChannelLanes(step(differences[0]), step(differences[1]), step(differences[2]));
  GouraudGroup group = StartGouraudGroup(span, left.depth, depthStep,
                                         ChannelLanes(left.blue, left.green, left.red), steps);
  FillIntDepthSpan(target, span, group);
}

// numerators / divisor in each lane, truncating toward zero, as DivideTruncating for a
// tabled divisor and lanes other than INT32_MIN. The entry's multiplier m lies in
// [2^32, 2^33), so |n| m = |n| 2^32 + |n| m' with m' its low 32 bits, and its quotient by
// 2^s is (|n| + high half of |n| m') >> (s - 32); the sum stays below 2^32.
__m128i TabledQuotients(__m128i numerators, int32_t divisor) {
  const uint64_t entry = kReciprocals[static_cast<uint32_t>(divisor)];
  const __m128i multiplier = _mm_set1_epi32(static_cast<int32_t>(static_cast<uint32_t>(entry)));
  const __m128i shift =
      _mm_cvtsi32_si128(static_cast<int32_t>(entry >> kShiftPosition) - kReciprocalBaseShift);
  const __m128i sign = _mm_srai_epi32(numerators, 31);  // all ones in a negative lane
  const __m128i magnitude = _mm_sub_epi32(_mm_xor_si128(numerators, sign), sign);
  const __m128i evenHigh = _mm_srli_epi64(_mm_mul_epu32(magnitude, multiplier), 32);
  const __m128i oddProducts = _mm_mul_epu32(_mm_srli_epi64(magnitude, 32), multiplier);
  const __m128i high =
      _mm_or_si128(evenHigh, _mm_and_si128(oddProducts, _mm_set_epi32(-1, 0, -1, 0)));
  const __m128i quotient = _mm_srl_epi32(_mm_add_epi32(magnitude, high), shift);
  return _mm_sub_epi32(_mm_xor_si128(quotient, sign), sign);
}

// The texels of a group are read only when one of its pixels is nearer. An unclipped span
// of a tabled width takes its six exact steps from two vector divisions, of the ends'
// (depth, u, v, blue) and (v, blue, green, red).
void GouraudTexturedSpan(const RasterTarget& target, const SpanExtent& span,
                         const GouraudTexturedSpanEnd& left, const GouraudTexturedSpanEnd& right,
                         const uint32_t* map) {
  static_assert(offsetof(GouraudTexturedSpanEnd, v) + 4 * sizeof(int32_t) ==
                sizeof(GouraudTexturedSpanEnd));  // v, blue, green, red end the ends
  const int32_t pixels = span.xRight - span.xLeft, k = span.skipped;
  const auto load = [](const int32_t* first) {
    return _mm_loadu_si128(reinterpret_cast<const __m128i*>(first));
  };
  const __m128i firstDifferences = _mm_sub_epi32(load(&right.depth), load(&left.depth));
  const __m128i leftChannels = load(&left.v);
  const __m128i secondDifferences = _mm_sub_epi32(load(&right.v), leftChannels);
  const __m128i lowest = _mm_set1_epi32(INT32_MIN);
  const bool untabled = _mm_movemask_epi8(_mm_or_si128(_mm_cmpeq_epi32(firstDifferences, lowest),
                                                       _mm_cmpeq_epi32(secondDifferences, lowest)));
  if (k == 0 && pixels < kTabledDivisors && !untabled) {
    const __m128i first = TabledQuotients(firstDifferences, pixels);
    const __m128i channelSteps = _mm_srli_si128(TabledQuotients(secondDifferences, pixels), 4);
    const auto lane = [first](int index) {
      alignas(16) int32_t lanes[4];
      _mm_store_si128(reinterpret_cast<__m128i*>(lanes), first);
      return lanes[index];
    };
    GouraudTexturedGroup group = {PixelLanes(left.depth, lane(0)), PixelLanes(left.u, lane(1)),
                                  PixelLanes(left.v, lane(2)),
                                  ChannelGroup(_mm_srli_si128(leftChannels, 4), channelSteps), map};
    FillIntDepthSpan(target, span, group);
    return;
  }
  const auto step = [pixels](int32_t from, int32_t to) { return ExactSpanStep(to - from, pixels); };
  const int32_t blueStep = step(left.blue, right.blue), greenStep = step(left.green, right.green),
                redStep = step(left.red, right.red);
  const ChannelGroup channels(
      ChannelLanes(left.blue + blueStep * k, left.green + greenStep * k, left.red + redStep * k),
      ChannelLanes(blueStep, greenStep, redStep));
  GouraudTexturedGroup group = {ExactSpanLanes(span, left.depth, right.depth),
                                ExactSpanLanes(span, left.u, right.u),
                                ExactSpanLanes(span, left.v, right.v), channels, map};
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
