// Cost of regenerating "r.sp" after a drag of a profile point, as the profile editor
// does on every mouse move; a frame takes several milliseconds, this should take a small
// part of one.
#include <benchmark/benchmark.h>

#include <cmath>
#include <cstdint>

#include "mesh/mesh.h"
#include "mesh/options.h"
#include "objects/profile.h"
#include "objects/sweeps.h"
#include "processing/derived.h"

namespace {

void BM_RegeneratePipeAndSurface(benchmark::State& state) {
  for (int i = 0; i < kProfilePointCount; ++i) {
    const float t = static_cast<float>(i) / kProfilePointCount;
    ProfilePoints[i] = {150.0f + 100.0f * std::sin(5.0f * t), 30.0f + 340.0f * t, 0.0f};
  }
  PanelButtons[kButtonCurrentObject].Value = kObjectPipeAndSurface;
  BuildPipeAndSurface();
  RebuildDerivedData();
  uint32_t drag = 0;
  for (auto _ : state) {
    ProfilePoints[3].x = static_cast<float>(100 + drag++ % 200);  // the dragged sample
    RegenerateProfileObject();
    benchmark::DoNotOptimize(Vertices[0]);
  }
  state.counters["vertices"] = VertexCount;
  FreeMesh();
}
BENCHMARK(BM_RegeneratePipeAndSurface)->Unit(benchmark::kMicrosecond);

}  // namespace
