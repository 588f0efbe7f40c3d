// The map builders: light map, environment map and bump map from both height sources.
#include <benchmark/benchmark.h>

#include "mesh/options.h"
#include "processing/lights.h"
#include "processing/maps.h"
#include "processing/textures.h"
#include "raster/fill.h"

namespace {

void BM_BuildLightMap(benchmark::State& state) {
  // Runs once ahead of the loop, so the timing covers the map alone.
  NormaliseLightSources();
  for (auto _ : state) {
    BuildLightMap();
    benchmark::DoNotOptimize(LightMap[0]);
  }
}
BENCHMARK(BM_BuildLightMap)->Unit(benchmark::kMillisecond);

void BM_BuildEnvironmentMap(benchmark::State& state) {
  NormaliseLightSources();
  for (auto _ : state) {
    BuildEnvironmentMap();
    benchmark::DoNotOptimize(EnvironmentMap[0]);
  }
}
BENCHMARK(BM_BuildEnvironmentMap)->Unit(benchmark::kMillisecond);

void BM_BuildBumpMapRandom(benchmark::State& state) {
  PanelButtons[kButtonBumps].Value = 0;  // "rand"
  // Set once per run, not per pass: each run starts from the same seed, while later passes go on
  // from whatever the build leaves in it.
  RandomSeed = 0x1234;
  for (auto _ : state) {
    BuildBumpMap();
    benchmark::DoNotOptimize(BumpMap[0]);
  }
}
BENCHMARK(BM_BuildBumpMapRandom)->Unit(benchmark::kMillisecond);

void BM_BuildBumpMapTexture(benchmark::State& state) {
  PanelButtons[kButtonBumps].Value = 1;  // "tex "
  // The texture is the height source chosen above, so it must be filled before the first build.
  // Both bump benchmarks set the button themselves and so do not depend on their order.
  FillTextureXor();
  for (auto _ : state) {
    BuildBumpMap();
    benchmark::DoNotOptimize(BumpMap[0]);
  }
}
BENCHMARK(BM_BuildBumpMapTexture)->Unit(benchmark::kMillisecond);

}  // namespace
