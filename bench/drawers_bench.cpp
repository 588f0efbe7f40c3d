// The bump, two-map and per-pixel lighting drawers: whole triangles over most of a
// 1520 x 980 Viewport, and single spans of 1024 pixels.
#include <benchmark/benchmark.h>

#include <algorithm>
#include <bit>
#include <cmath>
#include <cstdint>
#include <vector>

#include "raster/bump.h"
#include "raster/phong.h"

namespace {

constexpr int32_t kWidth = 1520, kHeight = 980;
constexpr int kTexels = 512 * 512;
constexpr uint32_t kIntClear = 0x13880000;
// Depth cells are uint32_t, so the clear for the drawers with float depths is the bit pattern of a
// float, not a converted integer.
constexpr uint32_t kFloatClear = 0x45BB80CD;  // 6000.1f
constexpr int32_t kSpanPixels = 1024;

// Read-only inputs for the drawers, 512 x 512 cells each. The vectors get their full size before
// the constructor body runs, so the loop can index them directly and DeriveBumpSlopes gets room
// for its output.
struct Maps {
  std::vector<uint32_t> environment, texture;
  std::vector<uint8_t> bumps;
  std::vector<uint32_t> slopes;  // of the bumps

  Maps() : environment(kTexels), texture(kTexels), bumps(kTexels), slopes(kTexels) {
    for (uint32_t i = 0; i < kTexels; ++i) {
      // The multiply wraps modulo 2^32 and scatters neighbouring texels; the shift comes before
      // the OR, so the upper 24 bits of the product sit under a top byte of 0xFF. For i = 1,
      // 0x9E3779B1 becomes 0xFF9E3779.
      environment[i] = 0xFF000000u | (i * 2654435761u) >> 8;
      // Bit 4 of the index gives stripes 16 texels wide: 0 to 15 are 0xFFFFFFFF, 16 to 31 are
      // 0x00FF0000. As 512 is a multiple of 32, the stripes line up from row to row.
      texture[i] = (i >> 4 & 1) != 0 ? 0x00FF0000u : 0xFFFFFFFFu;
      // Smooth hills like the smoothed bump map's: slopes of a few texels.
      const float column = static_cast<float>(i % 512), row = static_cast<float>(i / 512);
      // The sum stays between 68 and 188, so the cast to uint8_t cannot wrap and put a cliff in
      // the hills.
      bumps[i] =
          static_cast<uint8_t>(128.0f + 60.0f * std::sin(column / 9.0f) * std::cos(row / 7.0f));
    }
    // Has to follow the loop, because the slopes come from the finished bumps.
    DeriveBumpSlopes(bumps.data(), slopes.data());
  }
};

struct Screen {
  std::vector<uint32_t> pixels, depths;
  uint32_t clear;

  explicit Screen(uint32_t depthClear)
      : pixels(kWidth * kHeight), depths(kWidth * kHeight, depthClear), clear(depthClear) {}
  // The target holds raw pointers into the vectors, so it is usable only while this Screen lives
  // and its vectors keep their size.
  RasterTarget Target() { return {pixels.data(), depths.data(), kWidth, kHeight}; }
  void ClearDepths() { std::fill(depths.begin(), depths.end(), clear); }
};

constexpr RenderBand kWholeViewport = {0, kHeight, 0, kWidth};

// Two triangles covering the quad (100, 60) - (1420, 920): 1.14 million pixels.
constexpr RasterVertex kQuad[2][3] = {
    {{100, 60, 10, 10.0f}, {1420, 60, 20, 20.0f}, {1420, 920, 30, 30.0f}},
    {{100, 60, 10, 10.0f}, {1420, 920, 30, 30.0f}, {100, 920, 20, 20.0f}},
};
constexpr int64_t kQuadPixels = int64_t{1320} * 860;

// Corners in the order of kQuad. The two corners on the shared diagonal carry the same values in
// both triangles, so the maps meet there; 511 is the last index of a 512-texel row.
const MapCorner kMapCorners[2][3] = {
    {{0, 0, 40, 60}, {511, 0, 470, 80}, {511, 511, 450, 480}},
    {{0, 0, 40, 60}, {511, 511, 450, 480}, {0, 511, 60, 430}},
};

// Divides by the vector's length, so a zero vector is not allowed. (-0.6, -0.5, -1) has length
// 1.269 and becomes about (-0.473, -0.394, -0.788).
Float4 Unit(float x, float y, float z) {
  const float length = std::sqrt(x * x + y * y + z * z);
  return {x / length, y / length, z / length, 0.0f};
}

const Float4 kNormals[2][3] = {
    {Unit(-0.6f, -0.5f, -1), Unit(0.7f, -0.4f, -1), Unit(0.6f, 0.6f, -1)},
    {Unit(-0.6f, -0.5f, -1), Unit(0.6f, 0.6f, -1), Unit(-0.5f, 0.7f, -1)},
};
constexpr TexturePoint kTexCoords[2][3] = {
    {{0, 0}, {511, 0}, {511, 511}},
    {{0, 0}, {511, 511}, {0, 511}},
};

// Draws the quad once per iteration into a cleared depth buffer; the clear is timed too.
template <class Draw>
void RunQuad(benchmark::State& state, uint32_t depthClear, Draw draw) {
  Screen screen(depthClear);
  for (auto _ : state) {
    // Without this, passes after the first would start from the depths the same quad left behind
    // and would not repeat the same work.
    screen.ClearDepths();
    for (int t = 0; t < 2; ++t) draw(screen.Target(), t);
    benchmark::DoNotOptimize(screen.pixels.data());
    // With the pixel pointer escaped above, this makes the compiler assume the drawn memory is
    // read, so the drawing cannot be dropped as dead.
    benchmark::ClobberMemory();
  }
  state.SetItemsProcessed(state.iterations() * kQuadPixels);
}

void BM_DrawBumpTriangle(benchmark::State& state) {
  const Maps maps;
  RunQuad(state, kIntClear, [&](const RasterTarget& target, int t) {
    DrawBumpTriangle(target, kWholeViewport, kQuad[t], kMapCorners[t], maps.environment.data(),
                     maps.slopes.data());
  });
}
BENCHMARK(BM_DrawBumpTriangle)->Unit(benchmark::kMillisecond);

void BM_DrawDoubleTextureTriangle(benchmark::State& state) {
  const Maps maps;
  RunQuad(state, kIntClear, [&](const RasterTarget& target, int t) {
    DrawDoubleTextureTriangle(target, kWholeViewport, kQuad[t], kMapCorners[t],
                              maps.environment.data(), maps.texture.data());
  });
}
BENCHMARK(BM_DrawDoubleTextureTriangle)->Unit(benchmark::kMillisecond);

void BM_DrawBumpTexturedTriangle(benchmark::State& state) {
  const Maps maps;
  RunQuad(state, kIntClear, [&](const RasterTarget& target, int t) {
    DrawBumpTexturedTriangle(target, kWholeViewport, kQuad[t], kMapCorners[t],
                             maps.environment.data(), maps.slopes.data(), maps.texture.data());
  });
}
BENCHMARK(BM_DrawBumpTexturedTriangle)->Unit(benchmark::kMillisecond);

void BM_DrawPhongTriangle(benchmark::State& state) {
  NormalisePhongLights();
  RunQuad(state, kFloatClear, [&](const RasterTarget& target, int t) {
    DrawPhongTriangle(target, kWholeViewport, kQuad[t], kNormals[t], PhongLights);
  });
}
BENCHMARK(BM_DrawPhongTriangle)->Unit(benchmark::kMillisecond);

void BM_DrawBilinearPhongTriangle(benchmark::State& state) {
  const Maps maps;
  const Float4 light = {0.0f, 0.0f, -1.0f, 0.0f};
  RunQuad(state, kFloatClear, [&](const RasterTarget& target, int t) {
    DrawBilinearPhongTriangle(target, kWholeViewport, kQuad[t], kNormals[t], kTexCoords[t],
                              maps.texture.data(), light);
  });
}
BENCHMARK(BM_DrawBilinearPhongTriangle)->Unit(benchmark::kMillisecond);

// One span of row 0, its depth cells cleared before each fill.
template <class Fill>
void RunSpan(benchmark::State& state, uint32_t depthClear, Fill fill) {
  Screen screen(depthClear);
  // The span covers columns 200 to 1223, which stays inside a row of 1520.
  const SpanExtent span = {0, 200, 200 + kSpanPixels, 0, 200, 200 + kSpanPixels};
  for (auto _ : state) {
    // Resets just the 1024 cells of the span, so the clear stays small beside the fill. No row
    // offset is needed, as the span lies in row 0.
    std::fill_n(screen.depths.begin() + span.xBegin, kSpanPixels, depthClear);
    fill(screen.Target(), span);
    benchmark::DoNotOptimize(screen.pixels.data());
    benchmark::ClobberMemory();
  }
  state.SetItemsProcessed(state.iterations() * kSpanPixels);
}

void BM_FillBumpSpan(benchmark::State& state) {
  const Maps maps;
  // The values are multiples of 256: 2560 is 10 * 256, and 511 * 256 = 130816 already needs more
  // than 16 bits.
  const MapSpanValues left = {2560, 0, 100 * 256, 50 * 256, 200 * 256};
  const MapSpanValues right = {5120, 511 * 256, 300 * 256, 450 * 256, 260 * 256};
  RunSpan(state, kIntClear, [&](const RasterTarget& target, const SpanExtent& span) {
    FillBumpSpan(target, span, left, right, maps.environment.data(), maps.slopes.data());
  });
}
BENCHMARK(BM_FillBumpSpan);

void BM_FillPhongSpan(benchmark::State& state) {
  NormalisePhongLights();
  const PhongValues left = {-0.6f, -0.2f, -0.77f, 10.0f};
  const PhongValues right = {0.7f, 0.3f, -0.65f, 30.0f};
  RunSpan(state, kFloatClear, [&](const RasterTarget& target, const SpanExtent& span) {
    FillPhongSpan(target, span, left, right, PhongLights);
  });
}
BENCHMARK(BM_FillPhongSpan);

void BM_FillBilinearPhongSpan(benchmark::State& state) {
  const Maps maps;
  const Float4 light = {0.0f, 0.0f, -1.0f, 0.0f};
  // Over the 1024 pixels the value after the braces runs from 3 to 500, about 0.49 per pixel, so
  // most pixels fall between whole numbers.
  const BilinearPhongValues left = {{-0.6f, -0.2f, -0.77f, 10.0f}, 3.0f, 17.5f};
  const BilinearPhongValues right = {{0.7f, 0.3f, -0.65f, 30.0f}, 500.0f, 260.25f};
  RunSpan(state, kFloatClear, [&](const RasterTarget& target, const SpanExtent& span) {
    FillBilinearPhongSpan(target, span, left, right, maps.texture.data(), light);
  });
}
BENCHMARK(BM_FillBilinearPhongSpan);

}  // namespace
