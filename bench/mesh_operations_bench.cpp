// Cost of the panel's mesh operations at their limits: "do triang." on a mesh of 16 000
// faces, all of them inside the texture area, and "rm unu ver" on 65 534 vertices.
#include <benchmark/benchmark.h>

#include <algorithm>
#include <cstdint>
#include <vector>

#include "mesh/mesh.h"
#include "processing/mesh_operations.h"
#include "raster/screen.h"

namespace {

constexpr Mat3 kIdentity = {{1, 0, 0, 0, 1, 0, 0, 0, 1}};

// A grid of 101 x 81 vertices shown across the Viewport, two faces per cell: 8181
// vertices and exactly 16 000 faces, every corner facing the viewer.
constexpr uint32_t kGridColumns = 101;
constexpr uint32_t kGridRows = 81;

struct Geometry {
  std::vector<Vec3> vertices;
  std::vector<Face> faces;
};

Geometry ShownGrid() {
  Geometry grid;
  for (uint32_t row = 0; row < kGridRows; ++row) {
    for (uint32_t column = 0; column < kGridColumns; ++column) {
      grid.vertices.push_back({20.0f + 9.0f * static_cast<float>(column),
                               20.0f + 8.0f * static_cast<float>(row), 0.0f});
    }
  }
  const auto index = [](uint32_t i) { return static_cast<uint16_t>(i); };
  for (uint32_t row = 0; row + 1 < kGridRows; ++row) {
    for (uint32_t column = 0; column + 1 < kGridColumns; ++column) {
      const uint32_t corner = row * kGridColumns + column;
      grid.faces.push_back({index(corner), index(corner + 1), index(corner + kGridColumns)});
      grid.faces.push_back(
          {index(corner + 1), index(corner + kGridColumns + 1), index(corner + kGridColumns)});
    }
  }
  return grid;
}

// Puts the geometry back in place of what an operation left.
void Install(const Geometry& geometry) {
  const auto vertices = static_cast<uint16_t>(geometry.vertices.size());
  const auto faces = static_cast<uint16_t>(geometry.faces.size());
  Vec3* vertexBlock = AllocateVertexBlock(vertices);
  Face* faceBlock = AllocateFaceBlock(faces);
  std::copy(geometry.vertices.begin(), geometry.vertices.end(), vertexBlock);
  std::copy(geometry.faces.begin(), geometry.faces.end(), faceBlock);
  InstallGeometry(vertexBlock, faceBlock, vertices, faces);
}

void BM_TriangulateArea(benchmark::State& state) {
  SetScreenLayout(1920, 1080);
  const Geometry grid = ShownGrid();
  VertexCount = static_cast<uint16_t>(grid.vertices.size());
  FaceCount = static_cast<uint16_t>(grid.faces.size());
  AllocateMesh();
  std::copy(grid.vertices.begin(), grid.vertices.end(), ScreenVertices);
  std::fill(RotatedNormals, RotatedNormals + VertexCount, Vec3{0.0f, 0.0f, -1.0f});
  for (auto _ : state) {
    state.PauseTiming();
    Install(grid);
    state.ResumeTiming();
    benchmark::DoNotOptimize(TriangulateArea(kIdentity));
  }
  state.counters["vertices"] = VertexCount;
  state.counters["faces"] = FaceCount;
  FreeMesh();
}
BENCHMARK(BM_TriangulateArea)->Unit(benchmark::kMillisecond);

// 65 534 vertices and faces; with stride 2 the faces use only the even vertices.
Geometry LooseMesh(uint32_t stride) {
  constexpr uint32_t kCount = kMaxMeshCount;
  const uint32_t used = kCount / stride;
  Geometry mesh;
  for (uint32_t i = 0; i < kCount; ++i) {
    mesh.vertices.push_back({static_cast<float>(i % 256), static_cast<float>(i / 256), 0.0f});
  }
  const auto corner = [&](uint32_t i) { return static_cast<uint16_t>(i % used * stride); };
  for (uint32_t i = 0; i < kCount; ++i) {
    mesh.faces.push_back({corner(i), corner(i + 1), corner(i + 2)});
  }
  return mesh;
}

// Argument: 1 every vertex in use, 2 every second vertex unused.
void BM_RemoveUnusedVertices(benchmark::State& state) {
  const Geometry mesh = LooseMesh(static_cast<uint32_t>(state.range(0)));
  uint16_t kept = 0;
  for (auto _ : state) {
    state.PauseTiming();
    Install(mesh);
    state.ResumeTiming();
    kept = RemoveUnusedVertices();
    benchmark::DoNotOptimize(kept);
  }
  state.counters["kept"] = kept;
  FreeMesh();
}
BENCHMARK(BM_RemoveUnusedVertices)
    ->Arg(1)
    ->Arg(2)
    ->ArgName("stride")
    ->Unit(benchmark::kMillisecond);

}  // namespace
