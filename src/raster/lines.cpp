// The line drawers: WalkLine steps position, depth and attributes; the drawers supply the
// pixel value.
#include "raster/lines.h"

#include <algorithm>
#include <cstdlib>

namespace {

constexpr int32_t kFixedOne = 1 << kSubpixelBits;  // 24.8: one pixel or one unit
constexpr int32_t kChannelMax = 255;
constexpr int kRedShift = 16, kGreenShift = 8;
constexpr int kLineMapShift = 9;                       // 512 texels per map row
constexpr uint32_t kLineMapIndexMask = 512 * 512 - 1;  // the index wraps around the map

// The values stepped along a line: index 0 is the depth, the others the attributes.
template <int kValues>
struct LineValues {
  int32_t at[kValues];  // 24.8
};

bool InsideTarget(const RasterTarget& target, int32_t x, int32_t y) {
  return x >= 0 && y >= 0 && x <= target.width - 1 && y <= target.height - 1;
}

// Walks the pixels of the line from (x1, y1) to (x2, y2) with the values at both ends,
// as integers. At each pixel nearer than the stored depth it stores the depth and calls
// write(pixel index, values in 24.8).
template <int kValues, class WritePixel>
void WalkLine(const RasterTarget& target, int32_t x1, int32_t y1, const int32_t (&values1)[kValues],
              int32_t x2, int32_t y2, const int32_t (&values2)[kValues], WritePixel write) {
  if (!InsideTarget(target, x1, y1) || !InsideTarget(target, x2, y2)) return;
  const int32_t dx = std::abs(x2 - x1), dy = std::abs(y2 - y1);
  // Horizontal, diagonal and shallow lines step along x; vertical and steep ones along y.
  const bool alongX = dx >= dy;
  const int32_t n = alongX ? dx : dy;
  if (n == 0) return;  // both endpoints on one pixel
  const bool fromSecond = alongX ? x2 < x1 : y2 < y1;
  const int32_t xs = fromSecond ? x2 : x1, ys = fromSecond ? y2 : y1;
  const int32_t xe = fromSecond ? x1 : x2, ye = fromSecond ? y1 : y2;
  const int32_t(&start)[kValues] = fromSecond ? values2 : values1;
  const int32_t(&end)[kValues] = fromSecond ? values1 : values2;

  int32_t minor = (alongX ? ys : xs) * kFixedOne;  // 24.8
  const int32_t minorStep = ExactStep(alongX ? ye - ys : xe - xs, n);
  LineValues<kValues> values, steps;
  for (int k = 0; k < kValues; ++k) {
    values.at[k] = start[k] * kFixedOne;
    steps.at[k] = ExactStep(end[k] - start[k], n);
  }
  int32_t* depths = reinterpret_cast<int32_t*>(target.depths);  // IntDepth, 24.8
  for (int32_t i = 0; i < n; ++i) {
    // 24.8 -> integer pixel, floor
    const int32_t x = alongX ? xs + i : minor >> kSubpixelBits;
    const int32_t y = alongX ? minor >> kSubpixelBits : ys + i;
    const int32_t index = y * target.width + x;
    if (values.at[0] < depths[index]) {
      depths[index] = values.at[0];
      write(index, values);
    }
    minor += minorStep;
    for (int k = 0; k < kValues; ++k) values.at[k] += steps.at[k];
  }
}

// 24.8 -> integer, floor, clamped to a colour channel.
uint32_t Channel(int32_t fixed) {
  return static_cast<uint32_t>(std::clamp(fixed >> kSubpixelBits, int32_t{0}, kChannelMax));
}

}  // namespace

void DrawGouraudLine(const RasterTarget& target, const GouraudLinePoint& first,
                     const GouraudLinePoint& second) {
  const int32_t values1[4] = {first.z, first.red, first.green, first.blue};
  const int32_t values2[4] = {second.z, second.red, second.green, second.blue};
  uint32_t* pixels = target.pixels;
  WalkLine(target, first.x, first.y, values1, second.x, second.y, values2,
           [pixels](int32_t index, const LineValues<4>& v) {
             pixels[index] =
                 Channel(v.at[1]) << kRedShift | Channel(v.at[2]) << kGreenShift | Channel(v.at[3]);
           });
}

void DrawTexturedLine(const RasterTarget& target, const TexturedLinePoint& first,
                      const TexturedLinePoint& second, const uint32_t* map) {
  const int32_t values1[3] = {first.z, first.u, first.v};
  const int32_t values2[3] = {second.z, second.u, second.v};
  uint32_t* pixels = target.pixels;
  WalkLine(target, first.x, first.y, values1, second.x, second.y, values2,
           [pixels, map](int32_t index, const LineValues<3>& v) {
             // 24.8 -> integer texel column and row, floor; the index taken modulo the map
             const int32_t column = v.at[1] >> kSubpixelBits, row = v.at[2] >> kSubpixelBits;
             const auto texel = static_cast<uint32_t>(row * (1 << kLineMapShift) + column);
             pixels[index] = map[texel & kLineMapIndexMask];
           });
}
