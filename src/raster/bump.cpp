// The bump and two-map drawers: edges stepped by 255/256 of their differences, the bump
// lookup over the bump map taken as one ring of texels, and the three pixel rules.
#include "raster/bump.h"

#include <emmintrin.h>

#include "raster/lanes.h"
#include "raster/rounding.h"

namespace {

constexpr uint32_t kMapRow = kMapSide;      // index step to the texel one row down
constexpr int32_t kMapLast = kMapSide - 1;  // last column or row
constexpr int32_t kEdgeScale = 255;  // scaled edges reach 255/256 of their difference
constexpr int kByteBits = 8;     // 256 D - D = 255 D
constexpr int kSlopeBits = 16;  // a slope word: across in bits 0-15, down in bits 16-31
constexpr uint32_t kSlopeAcrossMask = (uint32_t{1} << kSlopeBits) - 1;
constexpr uint32_t kColourMask = 0x00FFFFFF;      // blue, green, red
constexpr uint32_t kDoubleTextureX = 0xFF000000;  // the X byte of draw model 7

// Which edge quantities step by 255/256 of their difference.
enum class EdgeScaling {
  MapsOnly,    // x and depth exact; u, v, nx, ny by round(255 D * (1 / h))
  Everything,  // x, depth, u, v, nx, ny by round(255 D / h)
};

// Integer corner value -> 24.8.
int32_t ToFixed(int32_t value) { return value * (int32_t{1} << kSubpixelBits); }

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

// The edge quantities at one row, 24.8: u, v, nx, ny in the lanes of maps, depth beside.
// Every value stays within the 24.8 range of the 16-bit corner values it runs between
// (|value| < 2^26: a row's step is at most 255/256 of the run plus half a unit), so the
// 32-bit difference of two of them is exact.
struct MapEdgeValues {
  __m128i maps;
  int32_t depth;
};

// A corner's u, v, nx, ny in 32-bit lanes.
__m128i MapLanesOf(const MapCorner& corner) {
  static_assert(sizeof(MapCorner) == 4 * sizeof(uint16_t));
  const __m128i packed = _mm_loadl_epi64(reinterpret_cast<const __m128i*>(&corner));
  return _mm_unpacklo_epi16(packed, _mm_setzero_si128());
}

// The lanes of a times count, each the low 32 bits of its product (the wrapping product).
__m128i MultiplyLanes(__m128i a, int32_t count) {
  const __m128i n = _mm_set1_epi32(count);
  const __m128i even = _mm_mul_epu32(a, n);                     // lanes 0 and 2, 64 bits
  const __m128i odd = _mm_mul_epu32(_mm_srli_epi64(a, 32), n);  // lanes 1 and 3
  return _mm_unpacklo_epi32(_mm_shuffle_epi32(even, _MM_SHUFFLE(0, 0, 2, 0)),
                            _mm_shuffle_epi32(odd, _MM_SHUFFLE(0, 0, 2, 0)));
}

// The edges of the three drawers; fillSpan receives each row's span and its end values.
template <EdgeScaling kScaling, class SpanFill>
struct MapFiller {
  using Values = MapEdgeValues;
  static constexpr int kXFractionBits = kSubpixelBits;
  static constexpr BandTest kBandTest = BandTest::Rows;

  const RasterVertex (&corners)[3];
  const MapCorner (&attributes)[3];
  SpanFill fillSpan;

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
    return {_mm_slli_epi32(MapLanesOf(attributes[corner]), kSubpixelBits),
            ToFixed(corners[corner].depth)};
  }
  // The maps' coordinates step by ScaledReciprocalStep (x and depth exact) or
  // ScaledDivisionStep (everything scaled), four lanes at once: each lane rounds as its
  // own scalar operation, and 255 D = 256 D - D is exact in 32 bits and in a float.
  Values Step(int from, int to, int32_t rows) const {
    const __m128i difference =
        _mm_sub_epi32(MapLanesOf(attributes[to]), MapLanesOf(attributes[from]));
    const __m128 scaled =
        _mm_cvtepi32_ps(_mm_sub_epi32(_mm_slli_epi32(difference, kByteBits), difference));
    __m128 steps;
    if constexpr (kScaling == EdgeScaling::MapsOnly) {
      steps = _mm_mul_ps(scaled, _mm_set1_ps(1.0f / static_cast<float>(rows)));
    } else {
      steps = _mm_div_ps(scaled, _mm_set1_ps(static_cast<float>(rows)));
    }
    return {_mm_cvtps_epi32(steps),
            PositionStep(int32_t{corners[to].depth} - corners[from].depth, rows)};
  }
  static void Advance(Values& values, const Values& steps) {
    values.maps = _mm_add_epi32(values.maps, steps.maps);
    values.depth = Stepped(values.depth, steps.depth, 1);
  }
  void FillSpan(const SpanExtent& span, const Values& left, const Values& right) const {
    fillSpan(span, left, right);
  }
};

template <EdgeScaling kScaling, class SpanFill>
void ScanMapTriangle(const RenderBand& band, const RasterVertex (&corners)[3],
                     const MapCorner (&attributes)[3], SpanFill fillSpan) {
  ScanTriangle(MapFiller<kScaling, SpanFill>{corners, attributes, fillSpan}, corners, band);
}

// The edge values of the public span ends.
MapEdgeValues EdgeValuesOf(const MapSpanValues& values) {
  return {_mm_setr_epi32(values.u, values.v, values.nx, values.ny), values.depth};
}

// Per-pixel steps of a span of the given width: the maps' coordinates by rounded division,
// depth exactly (draw models 4, 7) or rounded too (draw model 8). The four rounded
// divisions share one vector division (each lane rounds as its own division) and one
// conversion to the nearest integer (ties to even).
[[gnu::always_inline]] inline MapEdgeValues SpanSteps(const MapEdgeValues& left,
                                                      const MapEdgeValues& right,
                                                      int32_t pixels, EdgeScaling scaling) {
  const __m128 differences = _mm_cvtepi32_ps(_mm_sub_epi32(right.maps, left.maps));
  const __m128i steps =
      _mm_cvtps_epi32(_mm_div_ps(differences, _mm_set1_ps(static_cast<float>(pixels))));
  const int32_t depth = scaling == EdgeScaling::MapsOnly
                            ? ExactSpanStep(right.depth - left.depth, pixels)
                            : RoundedSpanStep(left.depth, right.depth, pixels);
  return {steps, depth};
}

// Four lanes of one quantity: value (pixels k .. k + 3 of a group), gaining groupStep
// (4 steps) per group.
struct QuantityLanes {
  __m128i value, groupStep;

  void Advance() { value = _mm_add_epi32(value, groupStep); }
};

// The quantities of four pixels of a span, from its first drawn pixel: each lane steps as
// the pixel-by-pixel sums would, with 32-bit wrap-around. The map quantities' lanes come
// from start, start + s, start + 2s, start + 3s of all four at once, transposed; integer
// sums wrap the same in any order, so these are the bits of the pixel-by-pixel sums.
struct MapLanes {
  PixelLanes depth;            // 24.8
  QuantityLanes u, v, nx, ny;  // 24.8

  // Lanes from pixel xBegin - lead of the span (lead >= 0 pixels before its first drawn one).
  MapLanes(const SpanExtent& span, const MapEdgeValues& left, const MapEdgeValues& steps,
           int32_t lead)
      : depth(Stepped(left.depth, steps.depth, span.skipped - lead), steps.depth) {
    const __m128i step = steps.maps;
    const int32_t count = span.skipped - lead;
    const __m128i first =
        count == 0 ? left.maps : _mm_add_epi32(left.maps, MultiplyLanes(step, count));
    const __m128i twice = _mm_add_epi32(step, step);
    const __m128i second = _mm_add_epi32(first, step);
    const __m128i third = _mm_add_epi32(first, twice);
    const __m128i fourth = _mm_add_epi32(second, twice);
    // Transposed: row q holds quantity q at pixels 0 .. 3.
    const __m128i low01 = _mm_unpacklo_epi32(first, second);    // u0 u1 v0 v1
    const __m128i low23 = _mm_unpacklo_epi32(third, fourth);    // u2 u3 v2 v3
    const __m128i high01 = _mm_unpackhi_epi32(first, second);   // nx0 nx1 ny0 ny1
    const __m128i high23 = _mm_unpackhi_epi32(third, fourth);   // nx2 nx3 ny2 ny3
    const __m128i groupSteps = _mm_slli_epi32(step, 2);         // 4s, as s + s + s + s
    u = {_mm_unpacklo_epi64(low01, low23), _mm_shuffle_epi32(groupSteps, _MM_SHUFFLE(0, 0, 0, 0))};
    v = {_mm_unpackhi_epi64(low01, low23), _mm_shuffle_epi32(groupSteps, _MM_SHUFFLE(1, 1, 1, 1))};
    nx = {_mm_unpacklo_epi64(high01, high23),
          _mm_shuffle_epi32(groupSteps, _MM_SHUFFLE(2, 2, 2, 2))};
    ny = {_mm_unpackhi_epi64(high01, high23),
          _mm_shuffle_epi32(groupSteps, _MM_SHUFFLE(3, 3, 3, 3))};
  }
  void Advance() {
    depth.Advance();
    u.Advance();
    v.Advance();
    nx.Advance();
    ny.Advance();
  }
};

// The environment texels at the normal indices shifted by the bump map's slopes at
// (u, v): the left-minus-right difference moves the column, the above-minus-below one the
// row. Black where the shifted indices leave the map (those lanes read texel 0 and are
// cleared).
[[gnu::always_inline]] inline __m128i BumpLookups(const MapLanes& lanes,
                                                  const uint32_t* environmentMap,
                                                  const uint32_t* bumpSlopes) {
  const __m128i slopes = GatherTexels(bumpSlopes, TexelIndices(lanes.u.value, lanes.v.value));
  const __m128i across = _mm_srai_epi32(_mm_slli_epi32(slopes, kSlopeBits), kSlopeBits);
  const __m128i down = _mm_srai_epi32(slopes, kSlopeBits);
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

// Pixels xBegin <= x < xEnd: where the 24.8 depth is nearer than the IntDepth cell, the
// pixel becomes pixelsOf(lanes) and the depth is stored; the values step on every pixel.
// The groups of four are aligned to columns 4k where the band's pixels xFloor <= x <
// xBegin allow it (a group writes the pixels it does not draw back unchanged, which only
// the band's own may be), so that a group never straddles two groups of the triangles
// beside it: a load then finds the stores before it whole. The last n mod 4 pixels are a
// masked group too when the row's xLimit allows, else they are written one at a time.
template <class PixelsOf>
[[gnu::always_inline]] inline void FillMapPixels(const RasterTarget& target,
                                                 const SpanExtent& span, int32_t xFloor,
                                                 const MapEdgeValues& left,
                                                 const MapEdgeValues& steps, PixelsOf pixelsOf) {
  const size_t row = RowStart(target, span.y);
  uint32_t* pixels = target.pixels + row;
  int32_t* depths = reinterpret_cast<int32_t*>(target.depths) + row;
  const int32_t misalignment = span.xBegin & (kLanePixels - 1);
  const int32_t lead = span.xBegin - misalignment >= xFloor ? misalignment : 0;
  MapLanes lanes(span, left, steps, lead);
  int32_t x = span.xBegin - lead;
  int32_t firstLane = lead;
  __m128i drawn = _mm_cmpgt_epi32(_mm_setr_epi32(0, 1, 2, 3), _mm_set1_epi32(lead - 1));
  for (;;) {
    const int32_t remaining = span.xEnd - x;  // > 0
    if (remaining < kLanePixels) {
      if (x + kLanePixels > span.xLimit) {
        alignas(16) int32_t depthLanes[kLanePixels];
        _mm_store_si128(reinterpret_cast<__m128i*>(depthLanes), lanes.depth.value);
        alignas(16) uint32_t colourLanes[kLanePixels];
        _mm_store_si128(reinterpret_cast<__m128i*>(colourLanes), pixelsOf(lanes));
        for (int32_t lane = firstLane; lane < remaining; ++lane) {
          if (depthLanes[lane] < depths[x + lane]) {
            depths[x + lane] = depthLanes[lane];
            pixels[x + lane] = colourLanes[lane];
          }
        }
        return;
      }
      drawn = _mm_and_si128(drawn, FirstLanes(remaining));
    }
    __m128i* pixelGroup = reinterpret_cast<__m128i*>(pixels + x);
    __m128i* depthGroup = reinterpret_cast<__m128i*>(depths + x);
    const __m128i stored = _mm_loadu_si128(depthGroup);
    const __m128i nearer = _mm_and_si128(_mm_cmpgt_epi32(stored, lanes.depth.value), drawn);
    if (_mm_movemask_epi8(nearer) != 0) {
      const __m128i colours = pixelsOf(lanes);
      _mm_storeu_si128(pixelGroup, SelectByMask(nearer, colours, _mm_loadu_si128(pixelGroup)));
      _mm_storeu_si128(depthGroup, SelectByMask(nearer, lanes.depth.value, stored));
    }
    if (remaining <= kLanePixels) return;
    x += kLanePixels;
    firstLane = 0;
    drawn = _mm_set1_epi32(-1);
    lanes.Advance();
  }
}

// The bodies of the three span routines, inlined into the row walks.
[[gnu::always_inline]] inline void BumpSpan(const RasterTarget& target, const SpanExtent& span,
                                            int32_t xFloor,
                                            const MapEdgeValues& left, const MapEdgeValues& right,
                                            const uint32_t* environmentMap,
                                            const uint32_t* bumpSlopes) {
  const MapEdgeValues steps =
      SpanSteps(left, right, span.xRight - span.xLeft, EdgeScaling::MapsOnly);
  FillMapPixels(target, span, xFloor, left, steps, [&](const MapLanes& lanes) {
    return BumpLookups(lanes, environmentMap, bumpSlopes);
  });
}

[[gnu::always_inline]] inline void DoubleTextureSpan(const RasterTarget& target,
                                                     const SpanExtent& span, int32_t xFloor,
                                                     const MapEdgeValues& left,
                                                     const MapEdgeValues& right,
                                                     const uint32_t* environmentMap,
                                                     const uint32_t* textureMap) {
  const MapEdgeValues steps =
      SpanSteps(left, right, span.xRight - span.xLeft, EdgeScaling::MapsOnly);
  FillMapPixels(target, span, xFloor, left, steps, [&](const MapLanes& lanes) {
    const __m128i environment =
        GatherTexels(environmentMap, TexelIndices(lanes.nx.value, lanes.ny.value));
    const __m128i texels = GatherTexels(textureMap, TexelIndices(lanes.u.value, lanes.v.value));
    const __m128i colour = _mm_and_si128(MultiplyBytes(texels, environment),
                                         _mm_set1_epi32(static_cast<int32_t>(kColourMask)));
    return _mm_or_si128(colour, _mm_set1_epi32(static_cast<int32_t>(kDoubleTextureX)));
  });
}

// A black bump lookup stays black (all four bytes 0) through the byte products.
[[gnu::always_inline]] inline void BumpTexturedSpan(const RasterTarget& target,
                                                    const SpanExtent& span, int32_t xFloor,
                                                    const MapEdgeValues& left,
                                                    const MapEdgeValues& right,
                                                    const uint32_t* environmentMap,
                                                    const uint32_t* bumpSlopes,
                                                    const uint32_t* textureMap) {
  const MapEdgeValues steps =
      SpanSteps(left, right, span.xRight - span.xLeft, EdgeScaling::Everything);
  FillMapPixels(target, span, xFloor, left, steps, [&](const MapLanes& lanes) {
    const __m128i environment = BumpLookups(lanes, environmentMap, bumpSlopes);
    const __m128i texels = GatherTexels(textureMap, TexelIndices(lanes.u.value, lanes.v.value));
    return MultiplyBytes(environment, texels);
  });
}

}  // namespace

void DeriveBumpSlopes(const uint8_t* bumpMap, uint32_t* slopes) {
  const auto height = [bumpMap](uint32_t index) {
    return int32_t{bumpMap[index & kMapIndexMask]};
  };
  for (uint32_t i = 0; i <= kMapIndexMask; ++i) {
    const int32_t across = height(i - 1) - height(i + 1);
    const int32_t down = height(i - kMapRow) - height(i + kMapRow);
    slopes[i] = static_cast<uint32_t>(down) << kSlopeBits |
                (static_cast<uint32_t>(across) & kSlopeAcrossMask);
  }
}

void DrawBumpTriangle(const RasterTarget& target, const RenderBand& band,
                      const RasterVertex (&corners)[3], const MapCorner (&attributes)[3],
                      const uint32_t* environmentMap, const uint32_t* bumpSlopes) {
  ScanMapTriangle<EdgeScaling::MapsOnly>(
      band, corners, attributes,
      [&](const SpanExtent& span, const MapEdgeValues& left, const MapEdgeValues& right) {
        BumpSpan(target, span, band.xmin, left, right, environmentMap, bumpSlopes);
      });
}

void FillBumpSpan(const RasterTarget& target, const SpanExtent& span, const MapSpanValues& left,
                  const MapSpanValues& right, const uint32_t* environmentMap,
                  const uint32_t* bumpSlopes) {
  BumpSpan(target, span, span.xBegin, EdgeValuesOf(left), EdgeValuesOf(right), environmentMap,
           bumpSlopes);
}

void DrawDoubleTextureTriangle(const RasterTarget& target, const RenderBand& band,
                               const RasterVertex (&corners)[3], const MapCorner (&attributes)[3],
                               const uint32_t* environmentMap, const uint32_t* textureMap) {
  ScanMapTriangle<EdgeScaling::MapsOnly>(
      band, corners, attributes,
      [&](const SpanExtent& span, const MapEdgeValues& left, const MapEdgeValues& right) {
        DoubleTextureSpan(target, span, band.xmin, left, right, environmentMap, textureMap);
      });
}

void FillDoubleTextureSpan(const RasterTarget& target, const SpanExtent& span,
                           const MapSpanValues& left, const MapSpanValues& right,
                           const uint32_t* environmentMap, const uint32_t* textureMap) {
  DoubleTextureSpan(target, span, span.xBegin, EdgeValuesOf(left), EdgeValuesOf(right),
                    environmentMap, textureMap);
}

void DrawBumpTexturedTriangle(const RasterTarget& target, const RenderBand& band,
                              const RasterVertex (&corners)[3], const MapCorner (&attributes)[3],
                              const uint32_t* environmentMap, const uint32_t* bumpSlopes,
                              const uint32_t* textureMap) {
  ScanMapTriangle<EdgeScaling::Everything>(
      band, corners, attributes,
      [&](const SpanExtent& span, const MapEdgeValues& left, const MapEdgeValues& right) {
        BumpTexturedSpan(target, span, band.xmin, left, right, environmentMap, bumpSlopes,
                         textureMap);
      });
}

void FillBumpTexturedSpan(const RasterTarget& target, const SpanExtent& span,
                          const MapSpanValues& left, const MapSpanValues& right,
                          const uint32_t* environmentMap, const uint32_t* bumpSlopes,
                          const uint32_t* textureMap) {
  BumpTexturedSpan(target, span, span.xBegin, EdgeValuesOf(left), EdgeValuesOf(right),
                   environmentMap, bumpSlopes, textureMap);
}
