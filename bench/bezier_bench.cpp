// Cost of building each piece of the tea set with the start-up tolerance, and of the
// weld alone on the tessellated teapot.
#include <benchmark/benchmark.h>

#include <algorithm>
#include <vector>

#include "mesh/mesh.h"
#include "objects/bezier.h"

namespace {

void BM_BuildBezierSurface(benchmark::State& state) {
  ZeroBaseBezierPatchIndices();
  const auto set = static_cast<uint8_t>(state.range(0));
  for (auto _ : state) {
    BuildBezierSurface(set);
    benchmark::DoNotOptimize(EdgeCount);
  }
  state.counters["vertices"] = VertexCount;
  state.counters["faces"] = FaceCount;
  FreeMesh();
}
BENCHMARK(BM_BuildBezierSurface)
    ->ArgName("set")
    ->Arg(kBezierTeapot)
    ->Arg(kBezierTeacup)
    ->Arg(kBezierTeaspoon)
    ->Unit(benchmark::kMillisecond);

// The weld of the 2592 teapot vertices; each pass welds a fresh copy.
void BM_MergeCloseVerticesTeapot(benchmark::State& state) {
  ZeroBaseBezierPatchIndices();
  TessellateBezierSet(kBezierTeapot);
  std::vector<Vec3> vertices(Vertices, Vertices + VertexCount);
  std::vector<Face> faces(Faces, Faces + FaceCount);
  const uint16_t vertexCount = VertexCount;
  for (auto _ : state) {
    state.PauseTiming();
    std::copy(vertices.begin(), vertices.end(), Vertices);
    std::copy(faces.begin(), faces.end(), Faces);
    VertexCount = vertexCount;
    state.ResumeTiming();
    MergeCloseVertices(BezierTolerance());
    benchmark::DoNotOptimize(VertexCount);
  }
  state.counters["welded"] = VertexCount;
  FreeMesh();
}
BENCHMARK(BM_MergeCloseVerticesTeapot)->Unit(benchmark::kMicrosecond);

}  // namespace
