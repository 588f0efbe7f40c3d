// Cost of the long pipe at its largest curve ("Lp segs cn" " 11 ", "Bspl", "Lp quality"
// "4": 34 control points, 496 samples): one editing frame at 1520 x 980, which should be
// far cheaper than a rendered frame, and the "calc" build of its tube of 1984 vertices.
#include <benchmark/benchmark.h>

#include <cstdint>

#include "mesh/mesh.h"
#include "mesh/options.h"
#include "objects/long_pipe.h"
#include "raster/screen.h"
#include "render/frame.h"
#include "render/long_pipe_view.h"

namespace {

struct SavedOptions {
  uint8_t segments, curve, quality, state;
};

// The largest curve on the start-up circle, being edited; returns the options it changed.
SavedOptions ChooseLargestCurve() {
  const SavedOptions saved = {PanelButtons[kButtonPipeSegments].Value,
                              PanelButtons[kButtonPipeCurve].Value,
                              PanelButtons[kButtonPipeQuality].Value,
                              PanelButtons[kButtonLongPipe].Value};
  PanelButtons[kButtonPipeSegments].Value = 3;
  PanelButtons[kButtonPipeCurve].Value = kPipeCurveBspline;
  PanelButtons[kButtonPipeQuality].Value = 3;
  PanelButtons[kButtonLongPipe].Value = kLongPipeEdit;
  SetPipeSegmentCount();
  SetPipeSteps();
  Zoom = static_cast<float>(ViewportHeight / 2);
  RotationAngles = {20, 30, 0};
  StartPipeEdit();
  return saved;
}

void RestoreOptions(const SavedOptions& saved) {
  PanelButtons[kButtonPipeSegments].Value = saved.segments;
  PanelButtons[kButtonPipeCurve].Value = saved.curve;
  PanelButtons[kButtonPipeQuality].Value = saved.quality;
  PanelButtons[kButtonLongPipe].Value = saved.state;
  SetPipeSegmentCount();
  SetPipeSteps();
  RotationAngles = {0, 0, 0};
}

void BM_LongPipeEditFrame(benchmark::State& state) {
  SetScreenLayout(1920, 1080);
  if (!AllocateScreenBuffers()) {
    state.SkipWithError("no memory for the screen buffers");
    return;
  }
  const SavedOptions saved = ChooseLargestCurve();
  for (auto _ : state) {
    LongPipeEditFrame();
    benchmark::DoNotOptimize(FrameBuffer[0]);
  }
  state.counters["samples"] = VertexCount;
  RestoreOptions(saved);
  FreeMesh();
  FreeScreenBuffers();
}
BENCHMARK(BM_LongPipeEditFrame)->Unit(benchmark::kMicrosecond);

void BM_BuildLongPipe(benchmark::State& state) {
  SetScreenLayout(1920, 1080);
  if (!AllocateScreenBuffers()) {
    state.SkipWithError("no memory for the screen buffers");
    return;
  }
  const SavedOptions saved = ChooseLargestCurve();
  LongPipeEditFrame();
  for (auto _ : state) {
    BuildLongPipe();
    benchmark::DoNotOptimize(Vertices[0]);
  }
  state.counters["vertices"] = VertexCount;
  RestoreOptions(saved);
  FreeMesh();
  FreeScreenBuffers();
}
BENCHMARK(BM_BuildLongPipe)->Unit(benchmark::kMicrosecond);

}  // namespace
