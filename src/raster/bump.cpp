// The bump and two-map drawers: edges stepped by 255/256 of their differences, the bump
// lookup over the bump map taken as one ring of texels, and the three pixel rules.
#include "raster/bump.h"

#include <emmintrin.h>

#include <cstddef>
#include <cstring>

#include "raster/lanes.h"
#include "raster/rounding.h"

namespace {

constexpr uint32_t kMapRow = kMapSide;      // index step to the texel one row down
constexpr int32_t kMapLast = kMapSide - 1;  // last column or row
constexpr int32_t kEdgeScale = 255;  // scaled edges reach 255/256 of their difference
constexpr int kByteBits = 8;
constexpr uint32_t kColourMask = 0x00FFFFFF;      // blue, green, red
constexpr uint32_t kDoubleTextureX = 0xFF000000;  // the X byte of draw model 7

// Which edge quantities step by 255/256 of their difference.
enum class EdgeScaling {
  MapsOnly,    // x and depth exact; u, v, nx, ny by round(255 D * (1 / h))
  Everything,  // x, depth, u, v, nx, ny by round(255 D / h)
};

// Integer corner value -> 24.8.
int32_t ToFixed(int32_t value) { return value * (int32_t{1} << kSubpixelBits); }

// round(255 D * (1 / rows)) in single precision, ties to even: integer D -> 24.8 step.
// 255 D is exact in a float for every 16-bit difference.
int32_t ScaledReciprocalStep(int32_t difference, int32_t rows) {
  const float reciprocal = 1.0f / static_cast<float>(rows);
  return RoundToInt(static_cast<float>(difference * kEdgeScale) * reciprocal);
}

// round(255 D / rows) in single precision, ties to even: integer D -> 24.8 step.
int32_t ScaledDivisionStep(int32_t difference, int32_t rows) {
  return RoundToInt(static_cast<float>(difference * kEdgeScale) / static_cast<float>(rows));
}

// round((right - left) / pixels) in single precision, ties to even: 24.8 ends -> 24.8 step.
int32_t RoundedSpanStep(int32_t left, int32_t right, int32_t pixels) {
  return RoundToInt(static_cast<float>(int64_t{right} - left) / static_cast<float>(pixels));
}

// value + step * count with 32-bit wrap-around, so that no corner input can overflow.
int32_t Stepped(int32_t value, int32_t step, int32_t count) {
  return static_cast<int32_t>(static_cast<uint32_t>(value) +
                              static_cast<uint32_t>(step) * static_cast<uint32_t>(count));
}

// Every quantity advanced by count steps.
MapSpanValues Stepped(const MapSpanValues& values, const MapSpanValues& steps, int32_t count) {
  return {Stepped(values.depth, steps.depth, count), Stepped(values.u, steps.u, count),
          Stepped(values.v, steps.v, count), Stepped(values.nx, steps.nx, count),
          Stepped(values.ny, steps.ny, count)};
}

// The edges of the three drawers; fillSpan receives each row's span and its end values.
template <EdgeScaling kScaling, class SpanFill>
struct MapFiller {
  using Values = MapSpanValues;
  static constexpr int kXFractionBits = kSubpixelBits;
  static constexpr BandTest kBandTest = BandTest::Rows;

  const RasterVertex (&corners)[3];
  const MapCorner (&attributes)[3];
  SpanFill fillSpan;

  // The per-row step of an integer corner value that may be scaled by 255/256.
  static int32_t ScaledStep(int32_t difference, int32_t rows) {
    if constexpr (kScaling == EdgeScaling::MapsOnly) {
      return ScaledReciprocalStep(difference, rows);
    } else {
      return ScaledDivisionStep(difference, rows);
    }
  }
  // The per-row step of x or depth: exact, or scaled like the maps' coordinates.
  static int32_t PositionStep(int32_t difference, int32_t rows) {
    if constexpr (kScaling == EdgeScaling::MapsOnly) {
      return ExactStep(difference, rows);
    } else {
      return ScaledDivisionStep(difference, rows);
    }
  }

  int32_t XStep(int32_t dx, int32_t rows) const { return PositionStep(dx, rows); }
  Values Start(int corner) const {
    const MapCorner& a = attributes[corner];
    return {ToFixed(corners[corner].depth), ToFixed(a.u), ToFixed(a.v), ToFixed(a.nx),
            ToFixed(a.ny)};
  }
  Values Step(int from, int to, int32_t rows) const {
    const MapCorner& a = attributes[from];
    const MapCorner& b = attributes[to];
    return {PositionStep(int32_t{corners[to].depth} - corners[from].depth, rows),
            ScaledStep(int32_t{b.u} - a.u, rows), ScaledStep(int32_t{b.v} - a.v, rows),
            ScaledStep(int32_t{b.nx} - a.nx, rows), ScaledStep(int32_t{b.ny} - a.ny, rows)};
  }
  static void Advance(Values& values, const Values& steps) { values = Stepped(values, steps, 1); }
  void FillSpan(const SpanExtent& span, const Values& left, const Values& right) const {
    fillSpan(span, left, right);
  }
};

template <EdgeScaling kScaling, class SpanFill>
void ScanMapTriangle(const RenderBand& band, const RasterVertex (&corners)[3],
                     const MapCorner (&attributes)[3], SpanFill fillSpan) {
  ScanTriangle(MapFiller<kScaling, SpanFill>{corners, attributes, fillSpan}, corners, band);
}

// Per-pixel steps of a span of the given width: the maps' coordinates by rounded division,
// depth exactly (draw models 4, 7) or rounded too (draw model 8). The four rounded
// divisions share one vector division (each lane rounds as its own division) and one
// conversion to the nearest integer (ties to even).
MapSpanValues SpanSteps(const MapSpanValues& left, const MapSpanValues& right, int32_t pixels,
                        EdgeScaling scaling) {
  const auto difference = [](int32_t from, int32_t to) {
    return static_cast<float>(int64_t{to} - from);
  };
  const __m128 differences = _mm_setr_ps(difference(left.u, right.u), difference(left.v, right.v),
                                         difference(left.nx, right.nx),
                                         difference(left.ny, right.ny));
  alignas(16) int32_t steps[4];
  _mm_store_si128(reinterpret_cast<__m128i*>(steps),
                  _mm_cvtps_epi32(_mm_div_ps(differences, _mm_set1_ps(static_cast<float>(pixels)))));
  const int32_t depth = scaling == EdgeScaling::MapsOnly
                            ? ExactSpanStep(right.depth - left.depth, pixels)
                            : RoundedSpanStep(left.depth, right.depth, pixels);
  return {depth, steps[0], steps[1], steps[2], steps[3]};
}

// The quantities of four pixels of a span, from its first drawn pixel: each lane steps as
// the pixel-by-pixel sums would, with 32-bit wrap-around.
struct MapLanes {
  PixelLanes depth, u, v, nx, ny;  // 24.8

  MapLanes(const SpanExtent& span, const MapSpanValues& left, const MapSpanValues& steps)
      : depth(Stepped(left.depth, steps.depth, span.skipped), steps.depth),
        u(Stepped(left.u, steps.u, span.skipped), steps.u),
        v(Stepped(left.v, steps.v, span.skipped), steps.v),
        nx(Stepped(left.nx, steps.nx, span.skipped), steps.nx),
        ny(Stepped(left.ny, steps.ny, span.skipped), steps.ny) {}
  void Advance() {
    depth.Advance();
    u.Advance();
    v.Advance();
    nx.Advance();
    ny.Advance();
  }
};

// The bump map's heights at index[k] + offset (modulo the map), one lane each.
inline __m128i GatherHeights(const uint8_t* bumpMap, const uint32_t (&index)[kLanePixels],
                             uint32_t offset) {
  const auto at = [&](int k) { return int32_t{bumpMap[(index[k] + offset) & kMapIndexMask]}; };
  return _mm_setr_epi32(at(0), at(1), at(2), at(3));
}

// The environment texels at the normal indices shifted by the height differences around
// (u, v): left minus right moves the column, above minus below the row. The neighbours
// wrap around the bump map as one ring, so a row's first texel has the last texel of the
// row above as its left neighbour. Black where the shifted indices leave the map (those
// lanes read texel 0 and are cleared).
inline __m128i BumpLookups(const MapLanes& lanes, const uint32_t* environmentMap,
                           const uint8_t* bumpMap) {
  alignas(16) uint32_t centre[kLanePixels];
  const __m128i centres = TexelIndices(lanes.u, lanes.v);
  _mm_store_si128(reinterpret_cast<__m128i*>(centre), centres);
  // The left and the right neighbour are bytes 0 and 2 of the four bytes from centre - 1,
  // unless the ring wraps there (centre 0) or the four run past the map's end.
  const __m128i wrapLow = _mm_cmpeq_epi32(centres, _mm_setzero_si128());
  const __m128i nearEnd = _mm_cmpgt_epi32(centres, _mm_set1_epi32(kMapSide * kMapSide - 3));
  __m128i across;
  if (_mm_movemask_epi8(_mm_or_si128(wrapLow, nearEnd)) == 0) {
    const auto word = [&](int k) {
      int32_t bytes;
      std::memcpy(&bytes, bumpMap + centre[k] - 1, sizeof bytes);
      return bytes;
    };
    const __m128i words = _mm_setr_epi32(word(0), word(1), word(2), word(3));
    const __m128i byteMask = _mm_set1_epi32(0xFF);
    across = _mm_sub_epi32(_mm_and_si128(words, byteMask),
                           _mm_and_si128(_mm_srli_epi32(words, 2 * kByteBits), byteMask));
  } else {
    across = _mm_sub_epi32(GatherHeights(bumpMap, centre, kMapIndexMask),  // - 1
                           GatherHeights(bumpMap, centre, 1));
  }
  const __m128i down = _mm_sub_epi32(GatherHeights(bumpMap, centre, kMapIndexMask + 1 - kMapRow),
                                     GatherHeights(bumpMap, centre, kMapRow));
  // 24.8 -> int, floor
  const __m128i column = _mm_add_epi32(_mm_srai_epi32(lanes.nx.value, kSubpixelBits), across);
  const __m128i row = _mm_add_epi32(_mm_srai_epi32(lanes.ny.value, kSubpixelBits), down);
  // Inside the map when neither has a bit outside 0..511 (a negative one has them all).
  const __m128i outside = _mm_set1_epi32(~kMapLast);
  const __m128i inside = _mm_cmpeq_epi32(
      _mm_and_si128(_mm_or_si128(column, row), outside), _mm_setzero_si128());
  const __m128i index =
      _mm_and_si128(_mm_add_epi32(_mm_slli_epi32(row, kMapRowShift), column), inside);
  return _mm_and_si128(GatherTexels(environmentMap, index), inside);
}

// The four pixels of a FillBumpSpan, FillDoubleTextureSpan or FillBumpTexturedSpan group.
template <class PixelsOf>
struct MapGroup {
  MapLanes lanes;
  PixelsOf pixelsOf;

  __m128i Depths() const { return lanes.depth.value; }
  __m128i Colours() const { return pixelsOf(lanes); }
  void Advance() { lanes.Advance(); }
};

// Pixels xBegin <= x < xEnd: where the 24.8 depth is nearer than the IntDepth cell, the
// pixel becomes pixelsOf(lanes) and the depth is stored; the values step on every pixel.
template <class PixelsOf>
[[gnu::always_inline]] inline void FillMapPixels(const RasterTarget& target,
                                                 const SpanExtent& span,
                                                 const MapSpanValues& left,
                                                 const MapSpanValues& steps, PixelsOf pixelsOf) {
  MapGroup<PixelsOf> group = {MapLanes(span, left, steps), pixelsOf};
  FillIntDepthSpan(target, span, group);
}

// The bodies of the three span routines, inlined into the row walks.
[[gnu::always_inline]] inline void BumpSpan(const RasterTarget& target, const SpanExtent& span,
                                            const MapSpanValues& left, const MapSpanValues& right,
                                            const uint32_t* environmentMap,
                                            const uint8_t* bumpMap) {
  const MapSpanValues steps =
      SpanSteps(left, right, span.xRight - span.xLeft, EdgeScaling::MapsOnly);
  FillMapPixels(target, span, left, steps, [&](const MapLanes& lanes) {
    return BumpLookups(lanes, environmentMap, bumpMap);
  });
}

[[gnu::always_inline]] inline void DoubleTextureSpan(const RasterTarget& target,
                                                     const SpanExtent& span,
                                                     const MapSpanValues& left,
                                                     const MapSpanValues& right,
                                                     const uint32_t* environmentMap,
                                                     const uint32_t* textureMap) {
  const MapSpanValues steps =
      SpanSteps(left, right, span.xRight - span.xLeft, EdgeScaling::MapsOnly);
  FillMapPixels(target, span, left, steps, [&](const MapLanes& lanes) {
    const __m128i environment = GatherTexels(environmentMap, TexelIndices(lanes.nx, lanes.ny));
    const __m128i texels = GatherTexels(textureMap, TexelIndices(lanes.u, lanes.v));
    const __m128i colour = _mm_and_si128(MultiplyBytes(texels, environment),
                                         _mm_set1_epi32(static_cast<int32_t>(kColourMask)));
    return _mm_or_si128(colour, _mm_set1_epi32(static_cast<int32_t>(kDoubleTextureX)));
  });
}

// A black bump lookup stays black (all four bytes 0) through the byte products.
[[gnu::always_inline]] inline void BumpTexturedSpan(const RasterTarget& target,
                                                    const SpanExtent& span,
                                                    const MapSpanValues& left,
                                                    const MapSpanValues& right,
                                                    const uint32_t* environmentMap,
                                                    const uint8_t* bumpMap,
                                                    const uint32_t* textureMap) {
  const MapSpanValues steps =
      SpanSteps(left, right, span.xRight - span.xLeft, EdgeScaling::Everything);
  FillMapPixels(target, span, left, steps, [&](const MapLanes& lanes) {
    const __m128i environment = BumpLookups(lanes, environmentMap, bumpMap);
    const __m128i texels = GatherTexels(textureMap, TexelIndices(lanes.u, lanes.v));
    return MultiplyBytes(environment, texels);
  });
}

}  // namespace

void DrawBumpTriangle(const RasterTarget& target, const RenderBand& band,
                      const RasterVertex (&corners)[3], const MapCorner (&attributes)[3],
                      const uint32_t* environmentMap, const uint8_t* bumpMap) {
  ScanMapTriangle<EdgeScaling::MapsOnly>(
      band, corners, attributes,
      [&](const SpanExtent& span, const MapSpanValues& left, const MapSpanValues& right) {
        BumpSpan(target, span, left, right, environmentMap, bumpMap);
      });
}

void FillBumpSpan(const RasterTarget& target, const SpanExtent& span, const MapSpanValues& left,
                  const MapSpanValues& right, const uint32_t* environmentMap,
                  const uint8_t* bumpMap) {
  BumpSpan(target, span, left, right, environmentMap, bumpMap);
}

void DrawDoubleTextureTriangle(const RasterTarget& target, const RenderBand& band,
                               const RasterVertex (&corners)[3], const MapCorner (&attributes)[3],
                               const uint32_t* environmentMap, const uint32_t* textureMap) {
  ScanMapTriangle<EdgeScaling::MapsOnly>(
      band, corners, attributes,
      [&](const SpanExtent& span, const MapSpanValues& left, const MapSpanValues& right) {
        DoubleTextureSpan(target, span, left, right, environmentMap, textureMap);
      });
}

void FillDoubleTextureSpan(const RasterTarget& target, const SpanExtent& span,
                           const MapSpanValues& left, const MapSpanValues& right,
                           const uint32_t* environmentMap, const uint32_t* textureMap) {
  DoubleTextureSpan(target, span, left, right, environmentMap, textureMap);
}

void DrawBumpTexturedTriangle(const RasterTarget& target, const RenderBand& band,
                              const RasterVertex (&corners)[3], const MapCorner (&attributes)[3],
                              const uint32_t* environmentMap, const uint8_t* bumpMap,
                              const uint32_t* textureMap) {
  ScanMapTriangle<EdgeScaling::Everything>(
      band, corners, attributes,
      [&](const SpanExtent& span, const MapSpanValues& left, const MapSpanValues& right) {
        BumpTexturedSpan(target, span, left, right, environmentMap, bumpMap, textureMap);
      });
}

void FillBumpTexturedSpan(const RasterTarget& target, const SpanExtent& span,
                          const MapSpanValues& left, const MapSpanValues& right,
                          const uint32_t* environmentMap, const uint8_t* bumpMap,
                          const uint32_t* textureMap) {
  BumpTexturedSpan(target, span, left, right, environmentMap, bumpMap, textureMap);
}
