// Start-up, the frame loop and the end of the program.
#include "app/program.h"

#include <cstdlib>

#include "app/frame_stats.h"
#include "mesh/mesh.h"
#include "objects/bezier.h"
#include "objects/long_pipe.h"
#include "objects/profile.h"
#include "platform/platform.h"
#include "processing/derived.h"
#include "processing/lights.h"
#include "processing/maps.h"
#include "processing/object_file.h"
#include "processing/textures.h"
#include "raster/draw2d.h"
#include "raster/fill.h"
#include "raster/phong.h"
#include "raster/pick.h"
#include "raster/screen.h"
#include "render/band.h"
#include "render/frame.h"
#include "render/long_pipe_view.h"
#include "render/shadow.h"
#include "ui/mesh_edit.h"
#include "ui/panel.h"
#include "ui/present.h"
#include "ui/profile_editor.h"
#include "ui/window_proc.h"

namespace {

constexpr const char* kWindowTitle = "Facetlume SSE3";
constexpr unsigned kIdleSleepMs = 3;
constexpr uint8_t kRotaryY = 0, kRotaryX = 1, kRotaryZ = 2;
constexpr uint8_t kSpeedIdle = 0;
// Angles stay within 0 to 255, so 250 + 10 becomes 4.
constexpr uint8_t kAngleMask = 0xFF;

[[noreturn]] void EndWithStartupFailure() {
  PlatformMessageBox(kStartupFailedMessage);
  // std::exit runs the registered ReleaseEverything, so a failed start goes through the same end
  // steps.
  std::exit(1);
}

// The end steps, run at exit whichever way the program ends.
void ReleaseEverything() {
  // A failed start can bring control here before there is a mesh, an object file or a window, so
  // each of these calls has to cope with that.
  FreeScreenBuffers();
  FreeMesh();
  FreeObjectFile();
  PlatformCloseWindow();
}

void StartUp() {
  // Registered before anything is acquired, so that both failure exits below are covered too.
  std::atexit(ReleaseEverything);
  int width = 0, height = 0;
  PlatformScreenSize(&width, &height);
  // Sets the sizes that the buffers, the window and Zoom below are based on, so it has to come
  // first.
  SetScreenLayout(width, height);
  if (!AllocateScreenBuffers()) EndWithStartupFailure();
  ResetDrawTarget();
  if (!PlatformOpenWindow(ScreenWidth, ScreenHeight + kTitleStripHeight, kWindowTitle)) {
    EndWithStartupFailure();
  }
  RenderThreadCount = PlatformRenderThreads();
  ZeroBaseBezierPatchIndices();
  SetPipeSegmentCount();
  Zoom = static_cast<float>(ViewportHeight / 2);
  NormaliseShadowPlane();
  FillWords(PanelBitmap, kPanelWidth * kPanelHeight, 0);
  RandomProfile();
  OpenObjectFile();
  RebuildFromObjectFile();
  // The derived data is computed from the mesh, so this follows the rebuild from the object file.
  RebuildDerivedData();
  NormaliseLightSources();
  NormalisePhongLights();
  BuildEnvironmentMap();
  BuildBumpMap();
  FillTextureStripes();
  // Has to come after the clearing of PanelBitmap above, which would otherwise wipe the panel.
  DrawPanel();
}

// Automatic rotation by the "run / stop" step about the "rotary" axis, or the angles
// of the mouse rotation.
void AdvanceRotation() {
  if (RotationDragMode()) {
    // The offsets replace the angles instead of adding to them; an offset of 300 gives 44. AngleZ
    // keeps its value.
    RotationAngles.AngleY = RotateDragOffset.vertical & kAngleMask;
    RotationAngles.AngleX = RotateDragOffset.horizontal & kAngleMask;
    return;
  }
  uint32_t step = Option(kButtonRunStop);
  // The mesh holds still while it is edited, though a drag rotation, handled above, still turns
  // it.
  if (Option(kButtonEditMesh) != kEditMeshOff) step = 0;
  switch (Option(kButtonRotary)) {
    case kRotaryY: RotationAngles.AngleY = (RotationAngles.AngleY + step) & kAngleMask; break;
    case kRotaryX: RotationAngles.AngleX = (RotationAngles.AngleX + step) & kAngleMask; break;
    case kRotaryZ: RotationAngles.AngleZ = (RotationAngles.AngleZ + step) & kAngleMask; break;
    default: break;
  }
}

}  // namespace

void RunFramePass() {
  const bool timed = PlatformFrameStatsShown();
  const uint64_t start = timed ? PlatformElapsedNanoseconds() : 0;
  // Read once, so the drawing and the handles below agree on the mode for the whole pass.
  const bool pipeEdited = LongPipeEditing();
  if (pipeEdited) {
    LongPipeEditFrame();
  } else {
    RenderFrame();
  }
  // Mesh editing rests while the long pipe is edited: its handles would cover the
  // control points' handles with handles on the curve's samples.
  if (!pipeEdited && Option(kButtonEditMesh) != kEditMeshOff) {
    ClearPickBuffer();
    DrawEditHandles();
  }
  const uint64_t rendered = timed ? PlatformElapsedNanoseconds() : 0;
  // Comes after the drawing, so the new angles show in the next pass. Its time falls into the
  // present share, because rendered was taken just before.
  AdvanceRotation();
  PresentViewport();
  PresentPanel();
  if (ProfileObjectChosen()) {
    DrawProfileEditor();
    PresentEditor();
  }
  ShowDrawModelName();
  // Shows the means up to the previous frame, since this one is recorded only after it has been
  // shown; on the first timed frame the text is empty.
  if (timed) ShowFrameStats();
  PlatformShowFrame();
  if (timed) RecordFrameTimes(rendered - start, PlatformElapsedNanoseconds() - rendered);
  if (Option(kButtonEditMesh) == kEditMeshOff && Option(kButtonSpeed) == kSpeedIdle) {
    // The sleep follows the recording and so stays out of both times. Editing, or any other speed
    // setting, runs without it.
    PlatformSleep(kIdleSleepMs);
  }
}

// Each pass draws a full frame and then handles at most one event, so a queue of events is worked
// off at one per frame. Quit returns its exit code to main, whose return triggers the end steps.
int RunProgram() {
  StartUp();
  for (;;) {
    RunFramePass();
    if (!PlatformPeekEvent()) continue;
    const PlatformEvent event = PlatformGetEvent();
    if (event.kind == EventKind::Quit) return event.exitCode;
    MainWindowProc(event);
  }
}
