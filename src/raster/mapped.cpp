// The affine map drawer and its span fill.
#include "raster/mapped.h"

#include <cstddef>

namespace {

// x, depth, u and v in 24.8, all stepped by the exact method.
struct MappedFiller {
  using Values = MappedSpanEnd;
  static constexpr int kXFractionBits = kSubpixelBits;
  static constexpr BandTest kBandTest = BandTest::Rows;

  const RasterTarget& target;
  const RasterVertex (&corners)[3];
  const MapPoint (&coordinates)[3];
  const uint32_t* map;

  int32_t XStep(int32_t dx, int32_t rows) const { return ExactStep(dx, rows); }
  Values Start(int corner) const {
    constexpr int32_t one = int32_t{1} << kSubpixelBits;  // 1.0 in 24.8
    return {int32_t{corners[corner].depth} * one, int32_t{coordinates[corner].u} * one,
            int32_t{coordinates[corner].v} * one};
  }
  Values Step(int from, int to, int32_t rows) const {
    return {ExactStep(int32_t{corners[to].depth} - corners[from].depth, rows),
            ExactStep(int32_t{coordinates[to].u} - coordinates[from].u, rows),
            ExactStep(int32_t{coordinates[to].v} - coordinates[from].v, rows)};
  }
  static void Advance(Values& values, const Values& steps) {
    values.depth += steps.depth;
    values.u += steps.u;
    values.v += steps.v;
  }
  void FillSpan(const SpanExtent& span, const Values& left, const Values& right) const {
    FillMappedSpan(target, span, left, right, map);
  }
};

bool OnTheMap(const MapPoint& point) {
  return point.u >= 0 && point.u < kMapSide && point.v >= 0 && point.v < kMapSide;
}

// The quantities of a FillMappedSpan at its first drawn pixel, four pixels at a time.
struct MappedLanes {
  PixelLanes depth;  // 24.8
  PixelLanes u, v;   // 24.8

  void Advance() {
    depth.Advance();
    u.Advance();
    v.Advance();
  }
};

// Exact span steps; left clipping adds each step times the clipped count.
MappedLanes StartMappedLanes(const SpanExtent& span, const MappedSpanEnd& left,
                             const MappedSpanEnd& right) {
  const int32_t pixels = span.xRight - span.xLeft;
  const int32_t k = span.skipped;
  const auto lanes = [pixels, k](int32_t from, int32_t to) {
    const int32_t step = ExactSpanStep(to - from, pixels);
    return PixelLanes(from + step * k, step);
  };
  return {lanes(left.depth, right.depth), lanes(left.u, right.u), lanes(left.v, right.v)};
}

}  // namespace

void DrawMappedTriangle(const RasterTarget& target, const RenderBand& band,
                        const RasterVertex (&corners)[3], const MapPoint (&coordinates)[3],
                        const uint32_t* map) {
  for (const MapPoint& point : coordinates) {
    if (!OnTheMap(point)) return;
  }
  ScanTriangle(MappedFiller{target, corners, coordinates, map}, corners, band);
}

// Groups of four pixels with a per-pixel write mask, then the last n mod 4 one by one;
// the same image as a plain loop. The unchanged pixels of a group are written back as
// they were, which is safe because the whole group lies inside this band's span.
void FillMappedSpan(const RasterTarget& target, const SpanExtent& span, const MappedSpanEnd& left,
                    const MappedSpanEnd& right, const uint32_t* map) {
  MappedLanes lanes = StartMappedLanes(span, left, right);
  const size_t row = static_cast<size_t>(span.y) * static_cast<size_t>(target.width);
  uint32_t* frame = target.pixels + row;
  int32_t* depths = reinterpret_cast<int32_t*>(target.depths) + row;
  int32_t x = span.xBegin;
  for (; x + kLanePixels <= span.xEnd; x += kLanePixels) {
    __m128i* pixelGroup = reinterpret_cast<__m128i*>(frame + x);
    __m128i* depthGroup = reinterpret_cast<__m128i*>(depths + x);
    const __m128i stored = _mm_loadu_si128(depthGroup);
    const __m128i nearer = _mm_cmpgt_epi32(stored, lanes.depth.value);
    if (_mm_movemask_epi8(nearer) != 0) {
      const __m128i texels = GatherTexels(map, TexelIndices(lanes.u, lanes.v));
      _mm_storeu_si128(pixelGroup, SelectByMask(nearer, texels, _mm_loadu_si128(pixelGroup)));
      _mm_storeu_si128(depthGroup, SelectByMask(nearer, lanes.depth.value, stored));
    }
    lanes.Advance();
  }
  int32_t depth = lanes.depth.First(), u = lanes.u.First(), v = lanes.v.First();
  for (; x < span.xEnd; ++x) {
    if (depth < depths[x]) {
      depths[x] = depth;
      frame[x] = map[MapTexelIndex(u, v)];
    }
    depth += lanes.depth.step;
    u += lanes.u.step;
    v += lanes.v.step;
  }
}
