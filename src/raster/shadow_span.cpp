// The shadow triangles and their masked, saturating span fill: sixteen pixels per step,
// then four, then one.
#include "raster/shadow_span.h"

#include <emmintrin.h>

#include <algorithm>
#include <cstddef>
#include <cstring>

#include "raster/lanes.h"

namespace {

constexpr int32_t kMaskGroup = 16;  // mask bytes in one vector, pixels darkened per step
constexpr int32_t kPixelGroups = kMaskGroup / kLanePixels;  // vectors of pixels per step

// Edge x in 16.16 by the exact method, in 64 bits: corners up to the whole 16-bit range
// apart give slopes beyond 32 bits. No other quantity is stepped.
struct ShadowFiller {
  struct Values {};
  static constexpr int kXFractionBits = kShadowXFractionBits;
  static constexpr BandTest kBandTest = BandTest::NegativeSigns;

  const ShadowTarget& target;
  uint32_t colour;

  int64_t XStep(int32_t dx, int32_t rows) const {
    return int64_t{dx} * (int64_t{1} << kXFractionBits) / rows;  // truncating toward zero
  }
  Values Start(int) const { return {}; }
  Values Step(int, int, int32_t) const { return {}; }
  static void Advance(Values&, const Values&) {}
  void FillSpan(const SpanExtent& span, const Values&, const Values&) const {
    ShadeShadowSpan(target, span, colour);
  }
};

// pixel - colour per byte, saturating at 0.
uint32_t DarkenedPixel(uint32_t pixel, uint32_t colour) {
  const __m128i darkened = _mm_subs_epu8(_mm_cvtsi32_si128(static_cast<int>(pixel)),
                                         _mm_cvtsi32_si128(static_cast<int>(colour)));
  return static_cast<uint32_t>(_mm_cvtsi128_si32(darkened));
}

// Sixteen pixels from x on: those whose mask byte is clear lose colour, and all sixteen
// mask bytes end set.
void DarkenSixteen(uint32_t* pixels, uint8_t* mask, __m128i colour) {
  __m128i* maskGroup = reinterpret_cast<__m128i*>(mask);
  const __m128i clear = _mm_cmpeq_epi8(_mm_loadu_si128(maskGroup), _mm_setzero_si128());
  if (_mm_movemask_epi8(clear) == 0) return;
  // Each clear byte widened to the 32-bit lane of its pixel.
  const __m128i low = _mm_unpacklo_epi8(clear, clear), high = _mm_unpackhi_epi8(clear, clear);
  const __m128i lanes[kPixelGroups] = {_mm_unpacklo_epi16(low, low), _mm_unpackhi_epi16(low, low),
                                       _mm_unpacklo_epi16(high, high),
                                       _mm_unpackhi_epi16(high, high)};
  for (int group = 0; group < kPixelGroups; ++group) {
    __m128i* pixelGroup = reinterpret_cast<__m128i*>(pixels + group * kLanePixels);
    const __m128i amount = _mm_and_si128(colour, lanes[group]);
    _mm_storeu_si128(pixelGroup, _mm_subs_epu8(_mm_loadu_si128(pixelGroup), amount));
  }
  _mm_storeu_si128(maskGroup, _mm_set1_epi8(static_cast<char>(kShadowMaskDarkened)));
}

// Four pixels from x on, as DarkenSixteen.
void DarkenFour(uint32_t* pixels, uint8_t* mask, __m128i colour) {
  uint32_t maskWord;
  std::memcpy(&maskWord, mask, sizeof maskWord);
  if ((maskWord & 0xFFu) != 0 && (maskWord & 0xFF00u) != 0 && (maskWord & 0xFF0000u) != 0 &&
      (maskWord & 0xFF000000u) != 0) {
    return;
  }
  const __m128i clear =
      _mm_cmpeq_epi8(_mm_cvtsi32_si128(static_cast<int>(maskWord)), _mm_setzero_si128());
  const __m128i low = _mm_unpacklo_epi8(clear, clear);
  __m128i* pixelGroup = reinterpret_cast<__m128i*>(pixels);
  const __m128i amount = _mm_and_si128(colour, _mm_unpacklo_epi16(low, low));
  _mm_storeu_si128(pixelGroup, _mm_subs_epu8(_mm_loadu_si128(pixelGroup), amount));
  std::memset(mask, kShadowMaskDarkened, kLanePixels);
}

}  // namespace

void DrawShadowTriangle(const ShadowTarget& target, const RasterVertex (&corners)[3],
                        uint32_t colour) {
  const RenderBand viewport = {0, static_cast<uint16_t>(target.height), 0,
                               static_cast<uint16_t>(target.width)};
  DrawShadowTriangle(target, viewport, corners, colour);
}

void DrawShadowTriangle(const ShadowTarget& target, const RenderBand& band,
                        const RasterVertex (&corners)[3], uint32_t colour) {
  // Row 0 is left out of the band, so that no span of it is shaded.
  const RenderBand rows = {std::max<uint16_t>(band.ymin, 1), band.ymax, 0,
                           static_cast<uint16_t>(target.width)};
  if (rows.ymin >= rows.ymax || TriangleMissesBand(corners, rows, BandTest::Rows)) return;
  ScanTriangle(ShadowFiller{target, colour}, corners, rows);
}

void ShadeShadowSpan(const ShadowTarget& target, const SpanExtent& span, uint32_t colour) {
  const size_t row = static_cast<size_t>(span.y) * static_cast<size_t>(target.width);
  uint32_t* pixels = target.pixels + row;
  uint8_t* mask = target.mask + row;
  const __m128i colours = _mm_set1_epi32(static_cast<int>(colour));
  int32_t x = span.xBegin;
  for (; x + kMaskGroup <= span.xEnd; x += kMaskGroup) DarkenSixteen(pixels + x, mask + x, colours);
  for (; x + kLanePixels <= span.xEnd; x += kLanePixels) DarkenFour(pixels + x, mask + x, colours);
  for (; x < span.xEnd; ++x) {
    if (mask[x] != kShadowMaskClear) continue;
    pixels[x] = DarkenedPixel(pixels[x], colour);
    mask[x] = kShadowMaskDarkened;
  }
}
