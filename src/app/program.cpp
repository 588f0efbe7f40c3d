// Start-up, the frame loop and the end of the program.
#include "app/program.h"

#include <cstdlib>

#include "app/screen.h"
#include "app/startup_failure.h"
#include "mesh/mesh.h"
#include "mesh/object_file.h"
#include "platform/platform.h"
#include "processing/derived.h"
#include "render/frame.h"
#include "ui/panel.h"
#include "ui/present.h"
#include "ui/window_proc.h"

namespace {

constexpr const char* kWindowTitle = "Facetlume SSE3";
constexpr unsigned kIdleSleepMs = 3;
constexpr uint8_t kRotaryY = 0, kRotaryX = 1, kRotaryZ = 2;
constexpr uint8_t kSpeedIdle = 0;
constexpr uint8_t kEditMeshOff = 0;
constexpr uint8_t kAngleMask = 0xFF;

void StartUp() {
  int width = 0, height = 0;
  PlatformScreenSize(&width, &height);
  SetScreenLayout(width, height);
  if (!AllocateScreenBuffers()) EndWithStartupFailure();
  if (!PlatformOpenWindow(ScreenWidth, ScreenHeight + kTitleStripHeight, kWindowTitle)) {
    EndWithStartupFailure();
  }
  Zoom = static_cast<float>(ViewportHeight / 2);
  OpenObjectFile();
  RebuildFromObjectFile();
  RebuildDerivedData();
}

// Automatic rotation by the "run / stop" step about the "rotary" axis.
void AdvanceRotation() {
  uint32_t step = Option(kButtonRunStop);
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
  RenderFrame();
  AdvanceRotation();
  PresentViewport();
  PresentPanel();
  ShowDrawModelName();
  PlatformShowFrame();
  if (Option(kButtonEditMesh) == kEditMeshOff && Option(kButtonSpeed) == kSpeedIdle) {
    PlatformSleep(kIdleSleepMs);
  }
}

int RunProgram() {
  StartUp();
  for (;;) {
    RunFramePass();
    if (!PlatformPeekEvent()) continue;
    const PlatformEvent event = PlatformGetEvent();
    if (event.kind == EventKind::Quit) EndProgram(event.exitCode);
    MainWindowProc(event);
  }
}

void EndProgram(int exitCode) {
  FreeScreenBuffers();
  FreeMesh();
  FreeObjectFile();
  PlatformCloseWindow();
  std::exit(exitCode);
}

void EndWithStartupFailure() {
  PlatformMessageBox("Startup failed.");
  EndProgram(1);
}
