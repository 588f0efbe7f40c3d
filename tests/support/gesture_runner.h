// The gesture fuzzer's runner: each script runs in facetlume-headless in a folder of its
// own, with a time limit; its verdict says whether the program survived it, and a failing
// script is shrunk to the few gestures that still fail the same way.
#pragma once

#include <cstdint>
#include <functional>
#include <string>
#include <vector>

#include "support/gesture_script.h"

// A frame pass at least this long fails a script.
constexpr double kSlowestPassLimitMs = 1000.0;

struct GestureSetup {
  std::string headless;    // the facetlume-headless program
  std::string sourceDir;   // the repository: assets/sample.asc, ../shared/testdata/objects
  std::string workDir;     // where the shared files and the run folders go
  int timeoutSeconds = 300;  // a run still going then is a hang
};

enum class GestureOutcome : uint8_t {
  kSurvived,
  kExitCode,   // ended with a code other than 0
  kSignal,     // killed by a signal: a crash or an abort
  kHang,       // still running at the time limit
  kSanitizer,  // a report of ASan, UBSan or LeakSanitizer, or anything else on stderr
  kSlowPass,   // a frame pass took kSlowestPassLimitMs or more
};

struct GestureVerdict {
  GestureOutcome outcome = GestureOutcome::kSurvived;
  std::string detail;       // what failed: the exit code, signal, the report's first line
  double slowestPassMs = 0;  // from --slowest-pass
  uint64_t passes = 0;
  double seconds = 0;       // the run's wall-clock time
  bool Failed() const { return outcome != GestureOutcome::kSurvived; }
  // Two failures are the same when outcome and the kind of report agree.
  std::string Signature() const;
};

// Makes the files the dialogs choose from under workDir/files, once per process: RAW
// textures of 786432, 1000000 and 786431 bytes, an empty file, a folder, and .3ds
// objects the readers accept but that are hostile to what follows (NaN and infinite
// coordinates, coordinates near the float limit, every vertex in one point, faces that
// repeat a vertex, a single face, 65534 vertices and faces) or refuse (cut short).
void PrepareGestureFiles(const GestureSetup& setup);

// Runs the script in a fresh folder holding "objects" (the shared object files),
// "files" and "sample.asc", removed afterwards.
GestureVerdict RunGestureScript(const GestureSetup& setup, const GestureScript& script,
                                const std::string& name);

// Runs seeds first .. first + count - 1 with gestureCount gestures each on jobs threads;
// the verdicts in seed order.
std::vector<GestureVerdict> RunGestureSeeds(const GestureSetup& setup, uint64_t first,
                                            int count, int gestureCount, int jobs);

// Removes gestures (never the first, which answers the start-up dialog) while the script
// still fails as stillFails decides, in halves, quarters and so on down to single ones.
GestureScript ShrinkGestureScript(const GestureScript& script,
                                  const std::function<bool(const GestureScript&)>& stillFails);
// Shrinks a failing script against the program: the result fails with the same signature.
GestureScript ShrinkFailingScript(const GestureSetup& setup, const GestureScript& script,
                                  const GestureVerdict& verdict);
