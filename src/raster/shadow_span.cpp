// The shadow triangles and their masked, saturating span fill: sixteen pixels per step,
// then four, then one; and the two passes of a band's shadow, marking and darkening.
#include "raster/shadow_span.h"

#include <emmintrin.h>

#include <algorithm>
#include <cstddef>
#include <cstring>

#include "raster/lanes.h"
#include "raster/reciprocal.h"

namespace {

constexpr int32_t kMaskGroup = 16;  // mask bytes in one vector, pixels darkened per step
constexpr int32_t kPixelGroups = kMaskGroup / kLanePixels;  // vectors of pixels per step

// The 16.16 x step of an edge: (dx * 65536) / rows truncating toward zero, in 64 bits
// (corners up to the whole 16-bit range apart give slopes beyond 32 bits); by the tabled
// reciprocal where the numerator allows, which gives the same quotient.
[[gnu::always_inline]] inline int64_t ShadowXStep(int32_t dx, int32_t rows) {
  const int64_t numerator = int64_t{dx} * (int64_t{1} << kShadowXFractionBits);
  if (rows < kTabledDivisors && numerator > -kTabledNumeratorLimit &&
      numerator < kTabledNumeratorLimit) {
    return TabledQuotient(numerator, rows);
  }
  return numerator / rows;
}

size_t MaskRowStart(int32_t y, int32_t width) {
  return static_cast<size_t>(y) * static_cast<size_t>(width);
}

// Sets count (> 0) mask bytes from bytes on, in stores of 16, 8, 4 or 1 that may overlap.
[[gnu::always_inline]] inline void MarkBytes(uint8_t* bytes, int32_t count) {
  const uint64_t marks = 0x0101010101010101u * kShadowMaskDarkened;
  if (count >= 16) {
    const __m128i group = _mm_set1_epi8(static_cast<char>(kShadowMaskDarkened));
    for (int32_t at = 0; at + 16 < count; at += 16) {
      _mm_storeu_si128(reinterpret_cast<__m128i*>(bytes + at), group);
    }
    _mm_storeu_si128(reinterpret_cast<__m128i*>(bytes + count - 16), group);
  } else if (count >= 8) {
    std::memcpy(bytes, &marks, 8);
    std::memcpy(bytes + count - 8, &marks, 8);
  } else if (count >= 4) {
    std::memcpy(bytes, &marks, 4);
    std::memcpy(bytes + count - 4, &marks, 4);
  } else {
    for (int32_t at = 0; at < count; ++at) bytes[at] = kShadowMaskDarkened;
  }
}

// Sixteen bytes of kShadowMaskDarkened, then sixteen of kShadowMaskClear: the sixteen
// from 16 - count on mark the first count bytes of a group.
alignas(32) constexpr uint8_t kMarkPrefixes[2 * kMaskGroup] = {
    kShadowMaskDarkened, kShadowMaskDarkened, kShadowMaskDarkened, kShadowMaskDarkened,
    kShadowMaskDarkened, kShadowMaskDarkened, kShadowMaskDarkened, kShadowMaskDarkened,
    kShadowMaskDarkened, kShadowMaskDarkened, kShadowMaskDarkened, kShadowMaskDarkened,
    kShadowMaskDarkened, kShadowMaskDarkened, kShadowMaskDarkened, kShadowMaskDarkened};

static_assert(kShadowMaskClear == 0, "a clear byte or'd with a mark gives the mark");

// Sets count (> 0) mask bytes of a row from x on, as MarkBytes; up to sixteen bytes by one
// load, or and store of the sixteen from x when they lie in the row (the bytes after the
// count are written back as they were, which the caller's ownership of the row allows).
[[gnu::always_inline]] inline void MarkRowBytes(uint8_t* row, int32_t x, int32_t count,
                                                int32_t width) {
  if (count <= kMaskGroup && x + kMaskGroup <= width) {
    __m128i* group = reinterpret_cast<__m128i*>(row + x);
    const __m128i marks =
        _mm_loadu_si128(reinterpret_cast<const __m128i*>(kMarkPrefixes + kMaskGroup - count));
    _mm_storeu_si128(group, _mm_or_si128(_mm_loadu_si128(group), marks));
    return;
  }
  MarkBytes(row + x, count);
}

// Edge x in 16.16 by the exact method, in 64 bits: corners up to the whole 16-bit range
// apart give slopes beyond 32 bits. No other quantity is stepped.
struct ShadowFiller {
  struct Values {};
  static constexpr int kXFractionBits = kShadowXFractionBits;
  static constexpr BandTest kBandTest = BandTest::NegativeSigns;

  const ShadowTarget& target;
  uint32_t colour;

  static int64_t XStep(int32_t dx, int32_t rows) { return ShadowXStep(dx, rows); }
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

// All ones in each of the sixteen mask bytes at group that holds a mark, else 0.
__m128i MarkedBytes(const __m128i* group) {
  return _mm_xor_si128(_mm_cmpeq_epi8(_mm_loadu_si128(group), _mm_setzero_si128()),
                       _mm_set1_epi8(-1));
}

// Each of sixteen bytes widened to the 32-bit lane of its pixel, in four vectors of four.
struct WidenedBytes {
  __m128i lanes[kPixelGroups];
};
WidenedBytes WidenBytes(__m128i bytes) {
  const __m128i low = _mm_unpacklo_epi8(bytes, bytes);
  const __m128i high = _mm_unpackhi_epi8(bytes, bytes);
  return {{_mm_unpacklo_epi16(low, low), _mm_unpackhi_epi16(low, low),
           _mm_unpacklo_epi16(high, high), _mm_unpackhi_epi16(high, high)}};
}

// Sixteen pixels from pixels on lose colour (per byte, saturating at 0) where their byte
// of select is all ones; the others are written back unchanged.
void DarkenSelected(uint32_t* pixels, __m128i select, __m128i colour) {
  const WidenedBytes widened = WidenBytes(select);
  for (int group = 0; group < kPixelGroups; ++group) {
    __m128i* pixelGroup = reinterpret_cast<__m128i*>(pixels + group * kLanePixels);
    const __m128i amount = _mm_and_si128(colour, widened.lanes[group]);
    _mm_storeu_si128(pixelGroup, _mm_subs_epu8(_mm_loadu_si128(pixelGroup), amount));
  }
}

// Sixteen pixels from x on: those whose mask byte is clear lose colour, and all sixteen
// mask bytes end set.
void DarkenSixteen(uint32_t* pixels, uint8_t* mask, __m128i colour) {
  __m128i* maskGroup = reinterpret_cast<__m128i*>(mask);
  const __m128i clear = _mm_cmpeq_epi8(_mm_loadu_si128(maskGroup), _mm_setzero_si128());
  if (_mm_movemask_epi8(clear) == 0) return;
  DarkenSelected(pixels, clear, colour);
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
  // Row 0 is left out by the band, so that no span of it is shaded.
  const RenderBand rowsBelowTheFirst = {1, static_cast<uint16_t>(target.height), 0,
                                        static_cast<uint16_t>(target.width)};
  ScanTriangle(ShadowFiller{target, colour}, corners, rowsBelowTheFirst);
}

// The edges are walked as DrawShadowTriangle walks them: 16.16 positions from the top
// corner, the short edge restarting exactly at the middle corner. A row below the top is
// reached by start + rows * step in 64 bits, the same integer as rows repeated additions.
// The corners are ordered by y without branches, as keys y * 2^16 + x + 2^15 ordered by
// their least, greatest and the one left; corners of equal y may come in either order,
// as the two edges of a part are then the same two walks either way round.
void MarkShadowTriangle(const ShadowTarget& target, const RenderBand& band,
                        const RasterVertex (&corners)[3], PixelArea& marked) {
  const int32_t yFirst = std::max<int32_t>(band.ymin, 1), yStop = band.ymax;
  const auto key = [](const RasterVertex& v) {
    return int32_t{v.y} * 65536 + (int32_t{v.x} + 32768);  // within int32 for 16-bit x and y
  };
  const int32_t k0 = key(corners[0]), k1 = key(corners[1]), k2 = key(corners[2]);
  const int32_t top = std::min({k0, k1, k2}), bottom = std::max({k0, k1, k2});
  const int32_t middle = k0 ^ k1 ^ k2 ^ top ^ bottom;
  const auto yOf = [](int32_t k) { return k >> 16; };  // floor
  const auto xOf = [](int32_t k) { return (k & 0xFFFF) - 32768; };
  const int32_t ay = yOf(top), by = yOf(middle), cy = yOf(bottom);
  // A triangle missing the rows marks nothing; the parts below skip the rest on their own.
  if (yFirst >= yStop || cy <= band.ymin || ay >= band.ymax) return;
  const int32_t ax = xOf(top), bx = xOf(middle), cx = xOf(bottom);
  const auto slope = [](int32_t fromX, int32_t fromY, int32_t toX, int32_t toY) {
    const int32_t rows = toY - fromY;
    return rows > 0 ? ShadowXStep(toX - fromX, rows) : int64_t{0};
  };
  const int64_t longStep = slope(ax, ay, cx, cy);
  constexpr int kShift = kShadowXFractionBits;
  const int32_t width = target.width;
  PixelArea area = marked;
  // Rows y0 <= y < y1 of one part, both edges given at row yEdge. The area is widened
  // by the part's rows and the least and greatest edge x of its first and last rows,
  // clamped to the Viewport: each edge's x is monotonic down a part, so no marked pixel
  // lies outside, and the loop over the rows keeps only the edges in registers.
  const auto part = [&](int32_t y0, int32_t y1, int32_t yEdge, int64_t longX, int64_t shortX,
                        int64_t shortStep) __attribute__((always_inline)) {
    const int32_t begin = std::max(y0, yFirst), end = std::min(y1, yStop);
    if (begin >= end) return;
    longX += longStep * (begin - yEdge);
    shortX += shortStep * (begin - yEdge);
    const int32_t rows = end - begin - 1;
    const auto firstLong = static_cast<int32_t>(longX >> kShift);  // floor
    const auto firstShort = static_cast<int32_t>(shortX >> kShift);
    const auto lastLong = static_cast<int32_t>((longX + longStep * rows) >> kShift);
    const auto lastShort = static_cast<int32_t>((shortX + shortStep * rows) >> kShift);
    const int32_t least = std::clamp(std::min({firstLong, firstShort, lastLong, lastShort}), 0, width);
    const int32_t most = std::clamp(std::max({firstLong, firstShort, lastLong, lastShort}), 0, width);
    if (least >= most) return;  // every row empty or off the Viewport
    uint8_t* row = target.mask + MaskRowStart(begin, width);
    for (int32_t y = begin; y < end; ++y, longX += longStep, shortX += shortStep, row += width) {
      const auto xLong = static_cast<int32_t>(longX >> kShift);
      const auto xShort = static_cast<int32_t>(shortX >> kShift);
      const int32_t xBegin = std::max(std::min(xLong, xShort), 0);
      const int32_t xEnd = std::min(std::max(xLong, xShort), width);
      if (xBegin < xEnd) MarkRowBytes(row, xBegin, xEnd - xBegin, width);
    }
    area = Union(area, {least, begin, most, end});
  };
  const int64_t aX = int64_t{ax} * (int64_t{1} << kShift);
  const int64_t bX = int64_t{bx} * (int64_t{1} << kShift);
  part(ay, by, ay, aX, aX, slope(ax, ay, bx, by));
  // The long edge continues from row b.y as a.y + (b.y - a.y) rows of its walk.
  part(by, cy, by, aX + longStep * (by - ay), bX, slope(bx, by, cx, cy));
  marked = area;
}

// Sixteen pixels at a time over whole rows of the area widened to groups of sixteen (the
// pixels of a group that are not marked are written back unchanged, which the caller's
// ownership of whole rows allows), then four and one at the row's end. A group with a
// mark has its sixteen mask bytes cleared, the others are clear already.
void DarkenMarkedPixels(const ShadowTarget& target, const PixelArea& area, uint32_t colour) {
  if (IsEmpty(area)) return;
  const __m128i colours = _mm_set1_epi32(static_cast<int>(colour));
  const int32_t begin = area.left & ~(kMaskGroup - 1);
  for (int32_t y = area.top; y < area.bottom; ++y) {
    uint32_t* pixels = target.pixels + MaskRowStart(y, target.width);
    uint8_t* mask = target.mask + MaskRowStart(y, target.width);
    int32_t x = begin;
    for (; x < area.right && x + kMaskGroup <= target.width; x += kMaskGroup) {
      __m128i* group = reinterpret_cast<__m128i*>(mask + x);
      const __m128i set = MarkedBytes(group);
      if (_mm_movemask_epi8(set) == 0) continue;
      DarkenSelected(pixels + x, set, colours);
      _mm_storeu_si128(group, _mm_set1_epi8(static_cast<char>(kShadowMaskClear)));
    }
    for (; x < area.right; ++x) {
      if (mask[x] == kShadowMaskClear) continue;
      pixels[x] = DarkenedPixel(pixels[x], colour);
      mask[x] = kShadowMaskClear;
    }
  }
}

void DarkenMarkedPixel(const ShadowTarget& target, int32_t x, int32_t y, uint32_t colour) {
  const size_t at = MaskRowStart(y, target.width) + static_cast<size_t>(x);
  if (target.mask[at] == kShadowMaskClear) return;
  target.pixels[at] = DarkenedPixel(target.pixels[at], colour);
  target.mask[at] = kShadowMaskClear;
}

// Sixteen pixels at a time: a group with no mark is copied, the others darkened by their
// marks as DarkenSelected darkens them and their marks cleared; one by one at the end.
void LayDarkenedRow(const ShadowTarget& target, int32_t y, int32_t left, int32_t right,
                    const uint32_t* floorRow, uint32_t colour) {
  uint32_t* pixels = target.pixels + MaskRowStart(y, target.width);
  uint8_t* mask = target.mask + MaskRowStart(y, target.width);
  const __m128i colours = _mm_set1_epi32(static_cast<int>(colour));
  const __m128i zero = _mm_setzero_si128();
  int32_t x = left;
  for (; x + kMaskGroup <= right; x += kMaskGroup) {
    __m128i* marks = reinterpret_cast<__m128i*>(mask + x);
    const __m128i set = MarkedBytes(marks);
    const __m128i* from = reinterpret_cast<const __m128i*>(floorRow + x);
    __m128i* to = reinterpret_cast<__m128i*>(pixels + x);
    if (_mm_movemask_epi8(set) == 0) {
      for (int group = 0; group < kPixelGroups; ++group) {
        _mm_storeu_si128(to + group, _mm_loadu_si128(from + group));
      }
      continue;
    }
    const WidenedBytes widened = WidenBytes(set);
    for (int group = 0; group < kPixelGroups; ++group) {
      const __m128i amount = _mm_and_si128(colours, widened.lanes[group]);
      _mm_storeu_si128(to + group, _mm_subs_epu8(_mm_loadu_si128(from + group), amount));
    }
    _mm_storeu_si128(marks, zero);
  }
  for (; x < right; ++x) {
    if (mask[x] == kShadowMaskClear) {
      pixels[x] = floorRow[x];
      continue;
    }
    pixels[x] = DarkenedPixel(floorRow[x], colour);
    mask[x] = kShadowMaskClear;
  }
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
