// Cost of the mesh-editing handles of one frame at 1520 x 980: the PickBuffer clear and
// the handles of 64 000 vertices spread over the Viewport, or of the faces and edges of
// 64 000 faces.
#include <benchmark/benchmark.h>

#include <cstdint>

#include "mesh/mesh.h"
#include "mesh/options.h"
#include "raster/pick.h"
#include "raster/screen.h"
#include "ui/mesh_edit.h"

namespace {

// Screen points scattered over a square in the middle of the Viewport, and faces each
// between three consecutive points.
void BuildScreenCloud(uint32_t vertices, uint32_t faces) {
  VertexCount = static_cast<uint16_t>(vertices);
  FaceCount = static_cast<uint16_t>(faces);
  AllocateMesh();
  const float radius = 0.45f * static_cast<float>(ViewportHeight);
  uint32_t seed = 12345;
  for (uint32_t i = 0; i < vertices; ++i) {
    seed = seed * 1664525u + 1013904223u;
    const float x = static_cast<float>(seed >> 8) / 16777216.0f * 2.0f - 1.0f;
    seed = seed * 1664525u + 1013904223u;
    const float y = static_cast<float>(seed >> 8) / 16777216.0f * 2.0f - 1.0f;
    ScreenVertices[i] = {ViewportWidth / 2 + radius * x, ViewportHeight / 2 + radius * y, 0.0f};
  }
  for (uint32_t f = 0; f < faces; ++f) {
    Faces[f] = {static_cast<uint16_t>(f % vertices), static_cast<uint16_t>((f + 1) % vertices),
                static_cast<uint16_t>((f + 2) % vertices)};
  }
}

// Arguments: "edit mesh." value (1 vert, 2 face, 3 edge), vertices, faces.
void BM_DrawEditHandles(benchmark::State& state) {
  SetScreenLayout(1920, 1080);
  if (!AllocateScreenBuffers()) {
    state.SkipWithError("no memory for the screen buffers");
    return;
  }
  BuildScreenCloud(static_cast<uint32_t>(state.range(1)), static_cast<uint32_t>(state.range(2)));
  const uint8_t saved = PanelButtons[kButtonEditMesh].Value;
  PanelButtons[kButtonEditMesh].Value = static_cast<uint8_t>(state.range(0));
  for (auto _ : state) {
    ClearPickBuffer();
    DrawEditHandles();
    benchmark::DoNotOptimize(PickBuffer[0]);
  }
  PanelButtons[kButtonEditMesh].Value = saved;
  FreeMesh();
  FreeScreenBuffers();
}
BENCHMARK(BM_DrawEditHandles)
    ->Args({kEditMeshVertex, 64000, 0})
    ->Args({kEditMeshFace, 32000, 64000})
    ->Args({kEditMeshEdge, 32000, 64000})
    ->ArgNames({"mode", "vertices", "faces"})
    ->Unit(benchmark::kMillisecond);

}  // namespace
