// The bump and two-map drawers: edges stepped by 255/256 of their differences, the bump
// lookup over the bump map taken as one ring of texels, and the three pixel rules.
#include "raster/bump.h"

#include <emmintrin.h>

#include <cstddef>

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
// depth exactly (draw models 4, 7) or rounded too (draw model 8).
MapSpanValues SpanSteps(const MapSpanValues& left, const MapSpanValues& right, int32_t pixels,
                        EdgeScaling scaling) {
  const int32_t depth = scaling == EdgeScaling::MapsOnly
                            ? ExactSpanStep(right.depth - left.depth, pixels)
                            : RoundedSpanStep(left.depth, right.depth, pixels);
  return {depth, RoundedSpanStep(left.u, right.u, pixels), RoundedSpanStep(left.v, right.v, pixels),
          RoundedSpanStep(left.nx, right.nx, pixels), RoundedSpanStep(left.ny, right.ny, pixels)};
}

// Pixels xBegin <= x < xEnd: where the 24.8 depth is nearer than the IntDepth cell, the
// pixel becomes pixelOf(values) and the depth is stored; the values step on every pixel.
template <class PixelOf>
void FillMapPixels(const RasterTarget& target, const SpanExtent& span, const MapSpanValues& left,
                   const MapSpanValues& steps, PixelOf pixelOf) {
  const size_t row = RowStart(target, span.y);
  uint32_t* pixels = target.pixels + row;
  int32_t* depths = reinterpret_cast<int32_t*>(target.depths) + row;
  MapSpanValues values = Stepped(left, steps, span.skipped);
  for (int32_t x = span.xBegin; x < span.xEnd; ++x) {
    if (values.depth < depths[x]) {
      depths[x] = values.depth;
      pixels[x] = pixelOf(values);
    }
    values = Stepped(values, steps, 1);
  }
}

// The environment texel at the normal indices shifted by the height differences around
// (u, v): left minus right moves the column, above minus below the row. The neighbours
// wrap around the bump map as one ring, so a row's first texel has the last texel of the
// row above as its left neighbour. Black where the shifted indices leave the map.
uint32_t BumpLookup(const MapSpanValues& values, const uint32_t* environmentMap,
                    const uint8_t* bumpMap) {
  const uint32_t centre = MapTexelIndex(values.u, values.v);
  const int32_t left = bumpMap[(centre - 1) & kMapIndexMask];
  const int32_t right = bumpMap[(centre + 1) & kMapIndexMask];
  const int32_t above = bumpMap[(centre - kMapRow) & kMapIndexMask];
  const int32_t below = bumpMap[(centre + kMapRow) & kMapIndexMask];
  const int32_t column = (values.nx >> kSubpixelBits) + (left - right);  // 24.8 -> int, floor
  const int32_t row = (values.ny >> kSubpixelBits) + (above - below);
  if (column < 0 || column > kMapLast || row < 0 || row > kMapLast) return 0;
  return environmentMap[static_cast<uint32_t>(row) * kMapRow + static_cast<uint32_t>(column)];
}

// Each byte of the result is (byte of a * byte of b) >> 8, all four bytes at once as
// 16-bit lanes (255 * 255 fits).
uint32_t ModulateBytes(uint32_t a, uint32_t b) {
  const __m128i zero = _mm_setzero_si128();
  const __m128i wideA = _mm_unpacklo_epi8(_mm_cvtsi32_si128(static_cast<int32_t>(a)), zero);
  const __m128i wideB = _mm_unpacklo_epi8(_mm_cvtsi32_si128(static_cast<int32_t>(b)), zero);
  const __m128i products = _mm_srli_epi16(_mm_mullo_epi16(wideA, wideB), kByteBits);
  return static_cast<uint32_t>(_mm_cvtsi128_si32(_mm_packus_epi16(products, zero)));
}

}  // namespace

void DrawBumpTriangle(const RasterTarget& target, const RenderBand& band,
                      const RasterVertex (&corners)[3], const MapCorner (&attributes)[3],
                      const uint32_t* environmentMap, const uint8_t* bumpMap) {
  ScanMapTriangle<EdgeScaling::MapsOnly>(
      band, corners, attributes,
      [&](const SpanExtent& span, const MapSpanValues& left, const MapSpanValues& right) {
        FillBumpSpan(target, span, left, right, environmentMap, bumpMap);
      });
}

void FillBumpSpan(const RasterTarget& target, const SpanExtent& span, const MapSpanValues& left,
                  const MapSpanValues& right, const uint32_t* environmentMap,
                  const uint8_t* bumpMap) {
  const MapSpanValues steps =
      SpanSteps(left, right, span.xRight - span.xLeft, EdgeScaling::MapsOnly);
  FillMapPixels(target, span, left, steps, [&](const MapSpanValues& values) {
    return BumpLookup(values, environmentMap, bumpMap);
  });
}

void DrawDoubleTextureTriangle(const RasterTarget& target, const RenderBand& band,
                               const RasterVertex (&corners)[3], const MapCorner (&attributes)[3],
                               const uint32_t* environmentMap, const uint32_t* textureMap) {
  ScanMapTriangle<EdgeScaling::MapsOnly>(
      band, corners, attributes,
      [&](const SpanExtent& span, const MapSpanValues& left, const MapSpanValues& right) {
        FillDoubleTextureSpan(target, span, left, right, environmentMap, textureMap);
      });
}

void FillDoubleTextureSpan(const RasterTarget& target, const SpanExtent& span,
                           const MapSpanValues& left, const MapSpanValues& right,
                           const uint32_t* environmentMap, const uint32_t* textureMap) {
  const MapSpanValues steps =
      SpanSteps(left, right, span.xRight - span.xLeft, EdgeScaling::MapsOnly);
  FillMapPixels(target, span, left, steps, [&](const MapSpanValues& values) {
    const uint32_t environment = environmentMap[MapTexelIndex(values.nx, values.ny)];
    const uint32_t texel = textureMap[MapTexelIndex(values.u, values.v)];
    return (ModulateBytes(texel, environment) & kColourMask) | kDoubleTextureX;
  });
}

void DrawBumpTexturedTriangle(const RasterTarget& target, const RenderBand& band,
                              const RasterVertex (&corners)[3], const MapCorner (&attributes)[3],
                              const uint32_t* environmentMap, const uint8_t* bumpMap,
                              const uint32_t* textureMap) {
  ScanMapTriangle<EdgeScaling::Everything>(
      band, corners, attributes,
      [&](const SpanExtent& span, const MapSpanValues& left, const MapSpanValues& right) {
        FillBumpTexturedSpan(target, span, left, right, environmentMap, bumpMap, textureMap);
      });
}

// A black bump lookup stays black (all four bytes 0) through the byte products.
void FillBumpTexturedSpan(const RasterTarget& target, const SpanExtent& span,
                          const MapSpanValues& left, const MapSpanValues& right,
                          const uint32_t* environmentMap, const uint8_t* bumpMap,
                          const uint32_t* textureMap) {
  const MapSpanValues steps =
      SpanSteps(left, right, span.xRight - span.xLeft, EdgeScaling::Everything);
  FillMapPixels(target, span, left, steps, [&](const MapSpanValues& values) {
    const uint32_t environment = BumpLookup(values, environmentMap, bumpMap);
    const uint32_t texel = textureMap[MapTexelIndex(values.u, values.v)];
    return ModulateBytes(environment, texel);
  });
}
