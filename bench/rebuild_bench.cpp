// Cost of rebuilding the derived data of a Mesh at the readers' limit of 65534 vertices
// and 65534 faces.
#include <benchmark/benchmark.h>

#include <cmath>
#include <cstdint>

#include "mesh/mesh.h"
#include "processing/derived.h"

namespace {

// A wavy height field of 302 x 217 vertices: one triangle in every cell and a second one
// in the first 518 cells, which makes exactly 65534 faces that use every vertex.
constexpr uint32_t kGridColumns = 302;
constexpr uint32_t kGridRows = 217;
constexpr uint32_t kFullCells = 518;

void BuildGridMesh() {
  VertexCount = kGridColumns * kGridRows;
  FaceCount = (kGridColumns - 1) * (kGridRows - 1) + kFullCells;
  AllocateMesh();
  for (uint32_t row = 0; row < kGridRows; ++row) {
    for (uint32_t column = 0; column < kGridColumns; ++column) {
      const float x = static_cast<float>(column);
      const float y = static_cast<float>(row);
      Vertices[row * kGridColumns + column] = {x, y,
                                               8.0f * std::sin(x * 0.05f) * std::cos(y * 0.07f)};
    }
  }
  uint32_t face = 0;
  for (uint32_t cell = 0; cell < (kGridColumns - 1) * (kGridRows - 1); ++cell) {
    const uint32_t corner = cell / (kGridColumns - 1) * kGridColumns + cell % (kGridColumns - 1);
    const auto index = [](uint32_t i) { return static_cast<uint16_t>(i); };
    Faces[face++] = {index(corner), index(corner + 1), index(corner + kGridColumns)};
    if (cell < kFullCells) {
      Faces[face++] = {index(corner + 1), index(corner + kGridColumns + 1),
                       index(corner + kGridColumns)};
    }
  }
}

void BM_RebuildDerivedData(benchmark::State& state) {
  BuildGridMesh();
  for (auto _ : state) {
    RebuildDerivedData();
    benchmark::DoNotOptimize(EdgeCount);
  }
  state.counters["edges"] = EdgeCount;
  FreeMesh();
}
BENCHMARK(BM_RebuildDerivedData)->Unit(benchmark::kMillisecond);

}  // namespace
