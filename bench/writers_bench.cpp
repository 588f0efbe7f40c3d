// Cost of "save obj." for a Mesh at the readers' limit of 65534 vertices and 65534 faces:
// each writer alone and both, into a scratch folder of the system's temporary directory.
#include <benchmark/benchmark.h>
#include <unistd.h>

#include <cmath>
#include <cstdint>
#include <filesystem>
#include <string>

#include "mesh/mesh.h"
#include "mesh/object_writers.h"

namespace {

constexpr uint16_t kSavedCount = 65534;

// Screen positions with the digits of a real frame: a spiral over the Viewport, depths
// of both signs, and faces of successive vertices.
void BuildShownMesh() {
  VertexCount = kSavedCount;
  FaceCount = kSavedCount;
  AllocateMesh();
  for (uint32_t i = 0; i < kSavedCount; ++i) {
    const float turn = static_cast<float>(i) * 0.01f;
    const float radius = 300.0f * static_cast<float>(i) / kSavedCount;
    ScreenVertices[i] = {482.0f + radius * std::cos(turn), 334.0f + radius * std::sin(turn),
                         200.0f * std::sin(turn * 0.37f)};
    Faces[i] = {static_cast<uint16_t>(i), static_cast<uint16_t>((i + 1) % kSavedCount),
                static_cast<uint16_t>((i + 2) % kSavedCount)};
  }
}

// Runs save in a fresh scratch folder as the working folder, then removes the folder.
template <typename Save>
void RunSaves(benchmark::State& state, Save save) {
  BuildShownMesh();
  const std::filesystem::path previous = std::filesystem::current_path();
  const std::filesystem::path folder = std::filesystem::temp_directory_path() /
                                       ("facetlume-bench-save-" + std::to_string(getpid()));
  std::filesystem::create_directories(folder);
  std::filesystem::current_path(folder);
  for (auto _ : state) {
    if (!save()) state.SkipWithError("the save failed");
  }
  std::filesystem::current_path(previous);
  std::filesystem::remove_all(folder);
  FreeMesh();
}

void BM_WriteAscObject(benchmark::State& state) { RunSaves(state, WriteAscObject); }
BENCHMARK(BM_WriteAscObject)->Unit(benchmark::kMillisecond);

void BM_Write3dsObject(benchmark::State& state) { RunSaves(state, Write3dsObject); }
BENCHMARK(BM_Write3dsObject)->Unit(benchmark::kMillisecond);

// A failed save shows its message on stdout.
void BM_SaveObject(benchmark::State& state) {
  RunSaves(state, [] {
    SaveObject();
    return true;
  });
}
BENCHMARK(BM_SaveObject)->Unit(benchmark::kMillisecond);

}  // namespace
