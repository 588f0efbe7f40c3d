// Cost of one RenderFrame at 1520 x 980 on a UV sphere of about 4 000 and 64 000 faces,
// for each draw model: 0 (floor and shadow first) and 1 to 8 on two row-band threads,
// 9 to 14 on the calling thread, 15 and 16, and 17 (depth pre-pass first), on four
// quadrant threads.
#include <benchmark/benchmark.h>

#include <cmath>
#include <cstdint>

#include "mesh/mesh.h"
#include "mesh/options.h"
#include "processing/derived.h"
#include "processing/lights.h"
#include "processing/maps.h"
#include "processing/textures.h"
#include "raster/phong.h"
#include "raster/screen.h"
#include "render/band.h"
#include "render/frame.h"
#include "render/shadow.h"

namespace {

constexpr double kPi = 3.14159265358979323846;
constexpr float kSphereFill = 0.6f;  // diameter over Viewport height

// A unit sphere of `stacks` bands and `slices` segments, wound so that the normals point
// outwards: a fan at each pole and two triangles per cell between, 2 * slices * (stacks - 1)
// faces.
void BuildSphere(int stacks, int slices) {
  VertexCount = static_cast<uint16_t>(2 + (stacks - 1) * slices);
  FaceCount = static_cast<uint16_t>(2 * slices * (stacks - 1));
  AllocateMesh();
  Vertices[0] = {0.0f, -1.0f, 0.0f};
  Vertices[VertexCount - 1] = {0.0f, 1.0f, 0.0f};
  for (int ring = 1; ring < stacks; ++ring) {
    const double latitude = kPi * ring / stacks - kPi / 2;
    for (int slice = 0; slice < slices; ++slice) {
      const double longitude = 2 * kPi * slice / slices;
      Vertices[1 + (ring - 1) * slices + slice] = {
          static_cast<float>(std::cos(latitude) * std::cos(longitude)),
          static_cast<float>(std::sin(latitude)),
          static_cast<float>(std::cos(latitude) * std::sin(longitude))};
    }
  }
  const auto ringVertex = [slices](int ring, int slice) {
    return static_cast<uint16_t>(1 + (ring - 1) * slices + slice % slices);
  };
  const uint16_t top = static_cast<uint16_t>(VertexCount - 1);
  uint32_t face = 0;
  for (int slice = 0; slice < slices; ++slice) {
    Faces[face++] = {0, ringVertex(1, slice), ringVertex(1, slice + 1)};
    Faces[face++] = {top, ringVertex(stacks - 1, slice + 1), ringVertex(stacks - 1, slice)};
    for (int ring = 1; ring + 1 < stacks; ++ring) {
      const uint16_t a = ringVertex(ring, slice), b = ringVertex(ring, slice + 1);
      const uint16_t c = ringVertex(ring + 1, slice), d = ringVertex(ring + 1, slice + 1);
      Faces[face++] = {a, d, b};
      Faces[face++] = {a, c, d};
    }
  }
}

// The screen and state of a fresh start-up with the sphere as the Mesh.
bool SetUpScene(int faces) {
  SetScreenLayout(1920, 1080);
  if (!AllocateScreenBuffers()) return false;
  // The sphere's diameter is 60% of the Viewport height, as in the peer benchmark.
  Zoom = kSphereFill * static_cast<float>(ViewportHeight / 2);
  RotationAngles = {0, 0, 0};
  AttachedVertexCount = 0;
  PanelButtons[kButtonMotionBlur].Value = 1;  // off
  const int stacks = static_cast<int>(std::lround(std::sqrt(faces / 4.0)));
  BuildSphere(stacks, static_cast<int>(std::lround(faces / (2.0 * (stacks - 1)))));
  RebuildDerivedData();
  NormaliseLightSources();
  NormalisePhongLights();
  NormaliseShadowPlane();
  BuildLightMap();
  BuildEnvironmentMap();
  BuildBumpMap();
  FillTextureStripes();
  return true;
}

// Arguments: draw model, faces wanted. The rotation advances one unit per frame as in
// the frame loop.
void BM_RenderFrame(benchmark::State& state) {
  if (!SetUpScene(static_cast<int>(state.range(1)))) {
    state.SkipWithError("no memory for the screen buffers");
    return;
  }
  PanelButtons[kButtonDrawModel].Value = static_cast<uint8_t>(state.range(0));
  for (auto _ : state) {
    RenderFrame();
    RotationAngles.AngleY = (RotationAngles.AngleY + 1) % 256;
    benchmark::DoNotOptimize(FrameBuffer[0]);
  }
  state.counters["faces"] = FaceCount;
  FreeMesh();
  FreeScreenBuffers();
}
BENCHMARK(BM_RenderFrame)
    ->ArgsProduct({{0, 1, 2, 3, 4, 5, 6, 7, 8, 9, 10, 11, 12, 13, 14, 15, 16, 17},
                   {4000, 64000}})
    ->ArgNames({"model", "faces"})
    ->Unit(benchmark::kMillisecond)
    ->UseRealTime();

// As BM_RenderFrame with every draw model's bands on one render thread (--threads 1):
// the drawing work of a frame without the spread over threads.
void BM_RenderFrameOneThread(benchmark::State& state) {
  RenderThreadCount = 1;
  BM_RenderFrame(state);
  RenderThreadCount = 0;
}
BENCHMARK(BM_RenderFrameOneThread)
    ->ArgsProduct({{0, 1, 2, 3, 4, 5, 6, 7, 8, 10, 15, 16, 17}, {4000, 64000}})
    ->ArgNames({"model", "faces"})
    ->Unit(benchmark::kMillisecond)
    ->UseRealTime();

}  // namespace
