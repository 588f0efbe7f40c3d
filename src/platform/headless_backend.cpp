// The headless backend: the window is a memory image and the user a script, a
// transcript of interaction read one line whenever the program asks for input.
//
//   screen WxH, clock N          at the start of the script only: the screen size and
//                                the clock from start-up on, in place of the options
//   open PATH | cancel           the answer of the next file dialog
//   key K                        key down; K is 0xNN or F1..F12, A..Z, 0..9, TAB, SPACE,
//                                ESCAPE, ADD, SUBTRACT, SNAPSHOT, each may follow CTRL+
//   ldown|lup|rdown|rup|move X Y mouse messages at client coordinates
//   drop PATH                    the file at PATH is dropped on the window
//   frames N                     N frame passes in which no message waits
//   clock N                      the clock reads N from now on (0 until then, or the
//                                value of the --clock option)
//   screenshot PATH              the window image as PNG, or PPM for a .ppm path
//   quit                         the destroy message
// Blank lines and # comments are skipped. The end of the script is the destroy message.
// With --slowest-pass the program reports its longest frame pass on stdout at the end.
// With --timing, each frames line reports on stderr how long its N passes took.
#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <deque>
#include <fstream>
#include <optional>
#include <sstream>
#include <string>
#include <vector>

#include "platform/command_line.h"
#include "platform/headless.h"
#include "platform/headless_script.h"
#include "platform/platform.h"
#include "platform/script_syntax.h"
#include "platform/window_image.h"

namespace {

constexpr int kDefaultWidth = 1366, kDefaultHeight = 768;

struct Script {
  std::string name;               // file name for error messages
  std::istringstream lines;       // what is left of the script
  int lineNumber = 0;
  uint32_t framesLeft = 0;        // passes still to run without a message
  bool ended = false;             // the end was reached and the destroy message sent
};

// The --slowest-pass report. A frame pass is timed from one shown frame to the next, so
// it holds the handling of one message and the drawing of one frame; the last pass ends
// with the program.
struct PassTiming {
  bool enabled = false;                          // --slowest-pass given
  uint64_t passes = 0;                           // frames shown so far
  std::chrono::steady_clock::time_point shown;   // when the last frame was shown
  std::chrono::duration<double, std::milli> slowest{0};  // the longest pass so far
};


// The --timing report of the frames line being run.
struct FrameTiming {
  bool enabled = false;                           // --timing given
  uint32_t passes = 0;                            // N of the frames line being timed; 0: none
  std::chrono::steady_clock::time_point started;  // when its first pass began
};

Script script;
PassTiming passTiming;
FrameTiming timing;
std::deque<PlatformEvent> queue;  // events posted by the program or read from the script
std::deque<std::string> dropPaths;  // the paths of the queued FileDrop events, in order
std::string deliveredDropPath;      // the path of the FileDrop event fetched last
int screenWidth = kDefaultWidth, screenHeight = kDefaultHeight;
uint64_t clockValue = 0;
bool frameStatsShown = false;  // --stats
std::string messages;

[[noreturn]] void ScriptError(const std::string& reason) {
  std::fprintf(stderr, "%s:%d: %s\n", script.name.c_str(), script.lineNumber, reason.c_str());
  std::exit(2);
}

// The next line that is not blank or a comment, parsed; a line that breaks the language
// ends the program.
std::optional<ScriptLine> NextLine() {
  std::string text;
  while (std::getline(script.lines, text)) {
    ++script.lineNumber;
    ScriptLine line;
    std::string error;
    switch (ParseScriptLine(text, &line, &error)) {
      case ScriptParse::kSkip: continue;
      case ScriptParse::kError: ScriptError(error);
      case ScriptParse::kLine: return line;
    }
  }
  return std::nullopt;
}

bool HasSuffix(const std::string& text, const char* suffix) {
  const size_t n = std::strlen(suffix);
  return text.size() >= n && text.compare(text.size() - n, n, suffix) == 0;
}

bool WritePpm(const std::string& path, const uint32_t* pixels, int width, int height) {
  std::ofstream out(path, std::ios::binary);
  out << "P6\n" << width << " " << height << "\n255\n";
  for (size_t i = 0; i < static_cast<size_t>(width) * height; ++i) {
    const char rgb[3] = {static_cast<char>(pixels[i] >> 16), static_cast<char>(pixels[i] >> 8),
                         static_cast<char>(pixels[i])};
    out.write(rgb, 3);
  }
  return static_cast<bool>(out);
}

void Screenshot(const std::string& path) {
  const uint32_t* pixels = window_image::Pixels();
  const int width = window_image::Width(), height = window_image::Height();
  int error = 0;
  const bool ok = HasSuffix(path, ".ppm")
                      ? WritePpm(path, pixels, width, height)
                      : window_image::WritePng(path.c_str(), pixels, width, height, true, &error);
  if (!ok) ScriptError("cannot write screenshot '" + path + "'");
}

// Carries out one line at a message check.
void RunLine(const ScriptLine& line) {
  switch (line.command) {
    case ScriptCommand::kKey: {
      PlatformEvent event{EventKind::KeyDown, line.key, 0, 0, 0};
      event.modifiers = line.modifiers;
      queue.push_back(event);
      break;
    }
    case ScriptCommand::kDrop:
      dropPaths.push_back(line.path);
      queue.push_back({EventKind::FileDrop, 0, 0, 0, 0});
      break;
    case ScriptCommand::kMouse:
      queue.push_back({line.mouse, 0, line.x, line.y, 0});
      break;
    case ScriptCommand::kFrames:
      script.framesLeft = static_cast<uint32_t>(line.number);
      if (timing.enabled) {
        timing.passes = script.framesLeft;
        timing.started = std::chrono::steady_clock::now();
      }
      break;
    case ScriptCommand::kClock:
      clockValue = line.number;
      break;
    case ScriptCommand::kScreenshot:
      Screenshot(line.path);
      break;
    case ScriptCommand::kQuit:
      queue.push_back({EventKind::Destroy, 0, 0, 0, 0});
      break;
    case ScriptCommand::kOpen:
      ScriptError("'open' without a file dialog");
    case ScriptCommand::kCancel:
      ScriptError("'cancel' without a file dialog");
    case ScriptCommand::kScreen:
      ScriptError("'screen' comes before every other line of the script");
  }
}

// Reports the frames line whose passes have all run: "frames N: T ms, F frames per second".
void ReportFrameTiming() {
  if (timing.passes == 0) return;
  const std::chrono::duration<double, std::milli> spent =
      std::chrono::steady_clock::now() - timing.started;
  const double milliseconds = spent.count();
  std::fprintf(stderr, "frames %u: %.3f ms, %.2f frames per second\n", timing.passes,
               milliseconds, milliseconds > 0.0 ? timing.passes * 1000.0 / milliseconds : 0.0);
  timing.passes = 0;
}

// Reads lines until a message waits or frames are to be spent.
void FillQueue() {
  ReportFrameTiming();
  while (queue.empty() && script.framesLeft == 0) {
    const auto line = NextLine();
    if (!line) {
      // The end of the script closes the window; should the program go on, it quits.
      queue.push_back({script.ended ? EventKind::Quit : EventKind::Destroy, 0, 0, 0, 0});
      script.ended = true;
      return;
    }
    RunLine(*line);
  }
}

// The screen and clock lines that begin the script take effect before start-up reads
// the screen size and the clock; the first line of another kind is left for later.
void ReadLeadingSettings() {
  for (;;) {
    const std::streampos start = script.lines.tellg();
    const int startLine = script.lineNumber;
    const auto line = NextLine();
    if (!line || (line->command != ScriptCommand::kScreen && line->command != ScriptCommand::kClock)) {
      script.lines.clear();
      script.lines.seekg(start);
      script.lineNumber = startLine;
      return;
    }
    if (line->command == ScriptCommand::kClock) {
      RunLine(*line);
    } else {
      screenWidth = line->width;
      screenHeight = line->height;
    }
  }
}

// The time since the last shown frame ends a pass.
void EndPass() {
  const auto now = std::chrono::steady_clock::now();
  if (passTiming.passes > 0 && now - passTiming.shown > passTiming.slowest) {
    passTiming.slowest = now - passTiming.shown;
  }
  passTiming.shown = now;
}

// Run at exit, whichever way the program ends.
void ReportSlowestPass() {
  EndPass();
  std::printf("slowest frame pass: %.3f ms of %llu passes\n", passTiming.slowest.count(),
              static_cast<unsigned long long>(passTiming.passes));
}

void LoadScriptFile(const char* path) {
  std::ifstream file(path, std::ios::binary);
  if (!file) {
    std::fprintf(stderr, "facetlume-headless: cannot read script '%s'\n", path);
    std::exit(2);
  }
  std::stringstream text;
  text << file.rdbuf();
  HeadlessUseScript(text.str(), path);
  ReadLeadingSettings();
}

}  // namespace

void HeadlessUseScript(const std::string& lines, const char* name) {
  script.name = name;
  script.lines.clear();
  script.lines.str(lines);
  script.lineNumber = 0;
  script.framesLeft = 0;
  script.ended = false;
  queue.clear();
  dropPaths.clear();
  messages.clear();
}

const std::string& HeadlessMessages() { return messages; }

const uint32_t* HeadlessWindowPixels(int* width, int* height) {
  *width = window_image::Width();
  *height = window_image::Height();
  return window_image::Pixels();
}

bool PlatformInit(int argc, char** argv) {
  const char* scriptPath = nullptr;
  bool ok = true;
  for (int i = 1; i < argc && ok; ++i) {
    long long clock = 0;
    if (std::strcmp(argv[i], "--screen") == 0 && i + 1 < argc) {
      ok = window_image::ParseScreenSize(argv[++i], &screenWidth, &screenHeight);
    } else if (std::strcmp(argv[i], "--clock") == 0 && i + 1 < argc) {
      ok = ParseScriptInteger(argv[++i], 0, INT64_MAX, &clock);
      clockValue = static_cast<uint64_t>(clock);
    } else if (std::strcmp(argv[i], "--threads") == 0 && i + 1 < argc) {
      ok = ParseRenderThreads(argv[++i]);
    } else if (std::strcmp(argv[i], "--timing") == 0) {
      timing.enabled = true;
    } else if (std::strcmp(argv[i], "--stats") == 0) {
      frameStatsShown = true;
    } else if (std::strcmp(argv[i], "--slowest-pass") == 0) {
      passTiming.enabled = true;
    } else if (argv[i][0] != '-' && scriptPath == nullptr) {
      scriptPath = argv[i];
    } else {
      ok = false;
    }
  }
  if (!ok || scriptPath == nullptr) {
    std::fprintf(stderr, "usage: facetlume-headless [--screen WxH] [--threads N] [--clock N] "
                         "[--stats] [--timing] [--slowest-pass] SCRIPT\n");
    return false;
  }
  if (passTiming.enabled) std::atexit(ReportSlowestPass);
  LoadScriptFile(scriptPath);
  return true;
}

void PlatformScreenSize(int* width, int* height) {
  *width = screenWidth;
  *height = screenHeight;
}

bool PlatformOpenWindow(int clientWidth, int clientHeight, const char*) {
  return window_image::Create(clientWidth, clientHeight);
}

void PlatformShowFrame() {
  if (!passTiming.enabled) return;
  EndPass();
  ++passTiming.passes;
}

void PlatformCloseWindow() { window_image::Destroy(); }

bool PlatformPeekEvent() {
  if (!queue.empty()) return true;
  if (script.framesLeft > 0) {
    --script.framesLeft;
    return false;
  }
  FillQueue();
  if (!queue.empty()) return true;
  --script.framesLeft;  // a frames line: this check is its first pass
  return false;
}

PlatformEvent PlatformGetEvent() {
  while (queue.empty()) {
    script.framesLeft = 0;
    FillQueue();
  }
  PlatformEvent event = queue.front();
  queue.pop_front();
  if (event.kind == EventKind::FileDrop) {
    deliveredDropPath = dropPaths.front();
    dropPaths.pop_front();
    event.path = deliveredDropPath.c_str();
  }
  return event;
}

void PlatformPostQuit(int exitCode) { queue.push_back({EventKind::Quit, 0, 0, 0, exitCode}); }

void PlatformSleep(unsigned) {}

bool PlatformOpenFileDialog(const FileFilter*, int, char* path, size_t pathSize) {
  const auto line = NextLine();
  if (!line || line->command == ScriptCommand::kCancel) return false;
  if (line->command != ScriptCommand::kOpen) {
    ScriptError("a file dialog is open: expected 'open PATH' or 'cancel'");
  }
  if (line->path.size() + 1 > pathSize) ScriptError("path too long for the dialog");
  std::memcpy(path, line->path.c_str(), line->path.size() + 1);
  return true;
}

void PlatformMessageBox(const char* text) {
  std::printf("message: %s\n", text);
  std::fflush(stdout);
  messages += text;
  messages += '\n';
}

uint64_t PlatformClock() { return clockValue; }

bool PlatformFrameStatsShown() { return frameStatsShown; }
