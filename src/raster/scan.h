// The scan conversion every triangle drawer shares: corner ordering, the band test, the
// edge walk over the upper and lower parts, span rejection and clipping, and the step
// methods of the interpolated quantities. A drawer supplies only a span filler.
//
// Writing a drawer: define a filler type with
//   using Values = ...;          // the quantities besides x at one edge position, in their
//                                // edge formats (e.g. struct { int32_t depth; } // 24.8)
//   static constexpr int kXFractionBits = 8;           // edge x format: 8 = 24.8, 10 = 22.10,
//                                                      // 16 = 16.16
//   static constexpr BandTest kBandTest = BandTest::Rows;
//   int64_t XStep(int32_t dx, int32_t rows) const;     // per-row x step in kXFractionBits
//   Values Start(int corner) const;                    // values at corner 0, 1 or 2
//   Values Step(int from, int to, int32_t rows) const; // per-row steps from corner to corner
//   static void Advance(Values& values, const Values& steps);  // one row further
//   void FillSpan(const SpanExtent& span, const Values& left, const Values& right) const;
// and call ScanTriangle(filler, corners, band). Corners are indexed in the order the
// drawer received them, so a filler keeps its per-corner attributes in arrays of three.
// The filler holds everything the spans need (buffers, maps, a colour); ScanTriangle is
// instantiated per filler, so the span routine is bound before any pixel is touched.
#pragma once

#include <algorithm>
#include <cstdint>

#include "raster/reciprocal.h"

constexpr int kSubpixelBits = 8;  // fraction bits of 24.8 edge positions and quantities
constexpr int32_t kReciprocalNumerator = 32768;  // r = 32768 / rows in the reciprocal method
constexpr int kReciprocalEdgeShift = 7;          // (D * r) >> 7: integer D to a 24.8 step
constexpr int kReciprocalSpanShiftFixed = 15;    // (D * r) >> 15: 24.8 ends to a 24.8 step
constexpr int kReciprocalSpanShiftInteger = 7;   // (D * r) >> 7: integer ends to a 24.8 step

// One triangle corner as the dispatcher hands it to a drawer; the drawer's own
// attributes (colours, map coordinates, normals) travel beside it in its filler.
struct RasterVertex {
  int16_t x, y;      // pixel column and row: screen x, y rounded (ties to even), saturated
  int16_t depth;     // IntDepth drawers: the low 16 bits of the rounded screen depth
  float floatDepth;  // FloatDepth drawers: the screen depth itself
};

// The pixels one render thread owns: rows ymin <= y < ymax, columns xmin <= x < xmax.
// A band without a column range has xmin = 0 and xmax = the Viewport width.
struct RenderBand {
  uint16_t ymin, ymax;
  uint16_t xmin, xmax;
};

// The buffers a drawer writes: the FrameBuffer and the DepthBuffer of one Viewport.
struct RasterTarget {
  uint32_t* pixels;  // 0x00RRGGBB words, rows top first, row stride = width
  uint32_t* depths;  // one cell per pixel, read as IntDepth or FloatDepth by the drawer
  int32_t width;     // Viewport width
  int32_t height;    // Viewport height
};

// Which triangles a band passes over without walking them. Only work is saved: no test
// drops a pixel that the row and span clipping would draw.
enum class BandTest : uint8_t {
  Rows,           // no row of the triangle lies in [ymin, ymax)
  Quadrant,       // as Rows, or all corners left of xmin, or all at or right of xmax
  NegativeSigns,  // all three x negative or all three y negative (whole-Viewport drawers)
};

// One row of a triangle that reaches the band: the span's ends as the edges gave them
// and the part of it inside the band.
struct SpanExtent {
  int32_t y;
  int32_t xLeft, xRight;  // integer ends before clipping; xRight - xLeft > 0 is the width n
  int32_t skipped;        // pixels clipped off at the left; quantities advance by step * skipped
  int32_t xBegin, xEnd;   // pixels drawn: xBegin = xLeft + skipped <= x < xEnd
  // Pixels xEnd <= x < xLimit of the row belong to the band too: a fill may write them
  // back unchanged (a whole group of four). 0: none may be touched.
  int32_t xLimit = 0;
};

// A rectangle of Viewport pixels: columns left <= x < right, rows top <= y < bottom.
// kNoPixels (and any rectangle with left >= right) is empty.
struct PixelArea {
  int32_t left, top, right, bottom;
};
constexpr PixelArea kNoPixels = {INT32_MAX, INT32_MAX, INT32_MIN, INT32_MIN};

inline bool IsEmpty(const PixelArea& area) {
  return area.left >= area.right || area.top >= area.bottom;
}
// The smallest rectangle holding both.
inline PixelArea Union(const PixelArea& a, const PixelArea& b) {
  return {a.left < b.left ? a.left : b.left, a.top < b.top ? a.top : b.top,
          a.right > b.right ? a.right : b.right, a.bottom > b.bottom ? a.bottom : b.bottom};
}
// The pixels in both (empty when they do not meet).
inline PixelArea Intersection(const PixelArea& a, const PixelArea& b) {
  return {a.left > b.left ? a.left : b.left, a.top > b.top ? a.top : b.top,
          a.right < b.right ? a.right : b.right, a.bottom < b.bottom ? a.bottom : b.bottom};
}

// State owned by this unit.
// The pixels the spans scan-converted on the calling thread have reached since it was
// last set to kNoPixels: every pixel a drawer of this scan core wrote lies inside. Each
// render thread keeps its own; the frame gathers them to clear and present only that.
extern thread_local constinit PixelArea ThreadSpanArea;

// Corner indices from top to bottom.
struct CornerOrder {
  int top, middle, bottom;
};

// Orders the corners by y as a bubble pass that restarts after each swap of the lower
// pair; corners of equal y keep the order they were handed over in. That is the stable
// order by y, which three compare-and-swaps of neighbours (first pair, second pair, first
// pair again) give as well.
inline CornerOrder OrderCornersByY(const RasterVertex (&corners)[3]) {
  int top = 0, middle = 1, bottom = 2;
  const auto order = [&corners](int& upper, int& lower) {
    const bool swap = corners[upper].y > corners[lower].y;
    const int first = swap ? lower : upper, second = swap ? upper : lower;
    upper = first;
    lower = second;
  };
  order(top, middle);
  order(middle, bottom);
  order(top, middle);
  return {top, middle, bottom};
}

// True when the band may pass over the triangle without drawing; corners in any order.
inline bool TriangleMissesBand(const RasterVertex (&corners)[3], const RenderBand& band,
                               BandTest test) {
  const int32_t y0 = corners[0].y, y1 = corners[1].y, y2 = corners[2].y;
  const int32_t x0 = corners[0].x, x1 = corners[1].x, x2 = corners[2].x;
  const int32_t lowY = std::min({y0, y1, y2}), highY = std::max({y0, y1, y2});
  const bool missesRows = highY <= band.ymin || lowY >= band.ymax;
  switch (test) {
    case BandTest::Rows:
      return missesRows;
    case BandTest::Quadrant:
      return missesRows || std::max({x0, x1, x2}) < band.xmin || std::min({x0, x1, x2}) >= band.xmax;
    case BandTest::NegativeSigns:
      return std::max({x0, x1, x2}) < 0 || highY < 0;
  }
  return false;
}

// Step methods. rows and pixels are > 0; the divisions are DivideTruncating's, which
// give the quotients of the divide instruction.
// exact: (difference * 2^fractionBits) / rows, truncating toward zero; integer difference.
inline int32_t ExactStep(int32_t difference, int32_t rows, int fractionBits = kSubpixelBits) {
  return DivideTruncating(int64_t{difference} * (int64_t{1} << fractionBits), rows);
}
// exact span: difference of two fixed-point ends / pixels, truncating toward zero.
inline int32_t ExactSpanStep(int32_t difference, int32_t pixels) {
  return DivideTruncating(difference, pixels);
}
// reciprocal: r = 32768 / rows (truncating), step = (difference * r) >> 7, floor; 24.8.
inline int32_t ReciprocalStep(int32_t difference, int32_t rows) {
  const int64_t reciprocal = DivideTruncating(kReciprocalNumerator, rows);
  return static_cast<int32_t>((difference * reciprocal) >> kReciprocalEdgeShift);
}
// reciprocal span: r = 32768 / pixels, step = (difference * r) >> shift, floor; shift is
// kReciprocalSpanShiftFixed for 24.8 ends, kReciprocalSpanShiftInteger for integer ends.
inline int32_t ReciprocalSpanStep(int32_t difference, int32_t pixels, int shift) {
  const int64_t reciprocal = DivideTruncating(kReciprocalNumerator, pixels);
  return static_cast<int32_t>((difference * reciprocal) >> shift);
}
// float: difference / count in single precision.
inline float FloatStep(float difference, int32_t count) {
  return difference / static_cast<float>(count);
}

// Accepts the span [xLeft, xRight) of row y when it is not empty and reaches the band's
// columns xmin <= x < xmax; fills span with it and its clipped part.
inline bool ClipSpan(int32_t xmin, int32_t xmax, int32_t y, int32_t xLeft, int32_t xRight,
                     SpanExtent* span) {
  if (xLeft == xRight || xLeft >= xmax || xRight <= xmin) return false;
  const int32_t skipped = xLeft < xmin ? xmin - xLeft : 0;
  *span = {y, xLeft, xRight, skipped, xLeft + skipped, xRight < xmax ? xRight : xmax, xmax};
  return true;
}

// One edge of the triangle being walked: its x and the filler's values at the current row.
// x is kept in 64 bits so that 16.16 edges between corners far apart cannot overflow.
template <class Filler>
struct ScanEdge {
  int64_t x = 0;      // edge x, Filler::kXFractionBits fraction bits
  int64_t xStep = 0;  // per row
  typename Filler::Values values{};
  typename Filler::Values steps{};  // per row; all 0 on an edge of height 0

  void Advance() {
    x += xStep;
    Filler::Advance(values, steps);
  }
};

// The edge from corner `from` down to corner `to`, positioned at `from`.
template <class Filler>
[[gnu::always_inline]] inline ScanEdge<Filler> StartScanEdge(const Filler& filler,
                                                             const RasterVertex (&corners)[3],
                                                             int from, int to) {
  ScanEdge<Filler> edge;
  edge.x = int64_t{corners[from].x} * (int64_t{1} << Filler::kXFractionBits);
  edge.values = filler.Start(from);
  const int32_t rows = int32_t{corners[to].y} - corners[from].y;
  if (rows > 0) {
    edge.xStep = filler.XStep(int32_t{corners[to].x} - corners[from].x, rows);
    edge.steps = filler.Step(from, to, rows);
  }
  return edge;
}

// Scans one triangle into the band: rows yA <= y < yC, the upper part between the long
// edge A-C and the short edge A-B, the lower part between the long edge (continued) and
// the short edge B-C restarted exactly at B. Rows above the band only advance the edges,
// so the values reaching the band are those of a full walk; the walk ends at the band's
// last row. Both parts run in one loop over locals, so that the edges stay in registers
// across the rows and nothing is copied between the parts.
template <class Filler>
void ScanTriangle(const Filler& filler, const RasterVertex (&corners)[3], const RenderBand& band) {
  if (Filler::kBandTest != BandTest::Rows && TriangleMissesBand(corners, band, Filler::kBandTest)) {
    return;
  }
  const CornerOrder order = OrderCornersByY(corners);
  const int32_t yTop = corners[order.top].y;
  const int32_t yMiddle = corners[order.middle].y;
  const int32_t yBottom = corners[order.bottom].y;
  // The Rows test on the ordered corners, and triangles of no row (rows yTop <= y < yBottom)
  if (Filler::kBandTest == BandTest::Rows &&
      (yBottom <= band.ymin || yTop >= band.ymax || yTop == yBottom)) {
    return;
  }
  const int32_t yStop = std::min<int32_t>(yBottom, band.ymax);  // no later row is in the band
  const int32_t yFirst = std::min<int32_t>(std::max<int32_t>(yTop, band.ymin), yStop);
  ScanEdge<Filler> longEdge = StartScanEdge(filler, corners, order.top, order.bottom);
  ScanEdge<Filler> shortEdge = StartScanEdge(filler, corners, order.top, order.middle);
  int32_t y = yTop;
  for (; y < yFirst; ++y) {
    if (y == yMiddle) shortEdge = StartScanEdge(filler, corners, order.middle, order.bottom);
    longEdge.Advance();
    shortEdge.Advance();
  }
  const int32_t xmin = band.xmin, xmax = band.xmax;
  int32_t left = INT32_MAX, right = INT32_MIN, top = INT32_MAX, bottom = INT32_MIN;
  for (; y < yStop; ++y) {
    if (y == yMiddle) shortEdge = StartScanEdge(filler, corners, order.middle, order.bottom);
    // 24.8 (or 22.10, 16.16) -> integer column, floor; an edge stays near its 16-bit
    // corners, so the column fits in 32 bits
    const auto xLong = static_cast<int32_t>(longEdge.x >> Filler::kXFractionBits);
    const auto xShort = static_cast<int32_t>(shortEdge.x >> Filler::kXFractionBits);
    const bool longIsLeft = xLong < xShort;
    SpanExtent span;
    if (ClipSpan(xmin, xmax, y, longIsLeft ? xLong : xShort, longIsLeft ? xShort : xLong, &span)) {
      filler.FillSpan(span, longIsLeft ? longEdge.values : shortEdge.values,
                      longIsLeft ? shortEdge.values : longEdge.values);
      left = std::min(left, span.xBegin);
      right = std::max(right, span.xEnd);
      top = std::min(top, y);
      bottom = y + 1;
    }
    longEdge.Advance();
    shortEdge.Advance();
  }
  // With no span drawn the four bounds are still those of kNoPixels, which leave the
  // union as it was: no test needed.
  ThreadSpanArea = Union(ThreadSpanArea, {left, top, right, bottom});
}
