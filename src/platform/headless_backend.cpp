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
// With --timing, each frames line reports on stderr how long its N passes took.
#include <cerrno>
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

// The --timing report of the frames line being run.
struct FrameTiming {
  bool enabled = false;                           // --timing given
  uint32_t passes = 0;                            // N of the frames line being timed; 0: none
  std::chrono::steady_clock::time_point started;  // when its first pass began
};

Script script;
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

// The next line that is not blank or a comment, split into its words; a path
// argument is the rest of the line, so it may hold spaces.
std::optional<std::vector<std::string>> NextLine() {
  std::string line;
  while (std::getline(script.lines, line)) {
    ++script.lineNumber;
    if (!line.empty() && line.back() == '\r') line.pop_back();
    std::istringstream words(line);
    std::vector<std::string> parts;
    for (std::string word; words >> word;) parts.push_back(word);
    if (parts.empty() || parts[0][0] == '#') continue;
    if (parts.size() > 2 &&
        (parts[0] == "open" || parts[0] == "screenshot" || parts[0] == "drop")) {
      const size_t start = line.find_first_not_of(" \t", line.find(parts[0]) + parts[0].size());
      const size_t end = line.find_last_not_of(" \t");
      parts = {parts[0], line.substr(start, end - start + 1)};
    }
    return parts;
  }
  return std::nullopt;
}

bool ParseInt(const std::string& text, long long lo, long long hi, long long* value) {
  if (text.empty()) return false;
  errno = 0;
  char* end = nullptr;
  const long long parsed = std::strtoll(text.c_str(), &end, 0);
  if (errno != 0 || *end != '\0' || parsed < lo || parsed > hi) return false;
  *value = parsed;
  return true;
}

void ExpectWords(const std::vector<std::string>& words, size_t count) {
  if (words.size() != count) {
    ScriptError("'" + words[0] + "' takes " + std::to_string(count - 1) + " argument(s)");
  }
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

std::optional<EventKind> MouseKind(const std::string& word) {
  if (word == "ldown") return EventKind::LeftDown;
  if (word == "lup") return EventKind::LeftUp;
  if (word == "rdown") return EventKind::RightDown;
  if (word == "rup") return EventKind::RightUp;
  if (word == "move") return EventKind::MouseMove;
  return std::nullopt;
}

// Carries out one line at a message check; true when it queued a message or set
// frames to spend.
bool RunLine(const std::vector<std::string>& words) {
  const std::string& command = words[0];
  long long a = 0, b = 0;
  if (command == "key") {
    ExpectWords(words, 2);
    PlatformEvent event{EventKind::KeyDown, 0, 0, 0, 0};
    if (!ParseScriptKey(words[1], &event.key, &event.modifiers)) {
      ScriptError("unknown key '" + words[1] + "'");
    }
    queue.push_back(event);
    return true;
  }
  if (command == "drop") {
    ExpectWords(words, 2);
    dropPaths.push_back(words[1]);
    queue.push_back({EventKind::FileDrop, 0, 0, 0, 0});
    return true;
  }
  if (const auto kind = MouseKind(command)) {
    ExpectWords(words, 3);
    if (!ParseInt(words[1], -32768, 32767, &a) || !ParseInt(words[2], -32768, 32767, &b)) {
      ScriptError("coordinates must be signed 16-bit numbers");
    }
    queue.push_back({*kind, 0, static_cast<int16_t>(a), static_cast<int16_t>(b), 0});
    return true;
  }
  if (command == "frames") {
    ExpectWords(words, 2);
    if (!ParseInt(words[1], 1, 1'000'000'000, &a)) ScriptError("frames takes a count of at least 1");
    script.framesLeft = static_cast<uint32_t>(a);
    if (timing.enabled) {
      timing.passes = script.framesLeft;
      timing.started = std::chrono::steady_clock::now();
    }
    return true;
  }
  if (command == "clock") {
    ExpectWords(words, 2);
    if (!ParseInt(words[1], 0, INT64_MAX, &a)) ScriptError("clock takes a non-negative number");
    clockValue = static_cast<uint64_t>(a);
    return false;
  }
  if (command == "screenshot") {
    ExpectWords(words, 2);
    Screenshot(words[1]);
    return false;
  }
  if (command == "quit") {
    ExpectWords(words, 1);
    queue.push_back({EventKind::Destroy, 0, 0, 0, 0});
    return true;
  }
  if (command == "open" || command == "cancel") ScriptError("'" + command + "' without a file dialog");
  if (command == "screen") ScriptError("'screen' comes before every other line of the script");
  ScriptError("unknown command '" + command + "'");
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
    const auto words = NextLine();
    if (!words) {
      // The end of the script closes the window; should the program go on, it quits.
      queue.push_back({script.ended ? EventKind::Quit : EventKind::Destroy, 0, 0, 0, 0});
      script.ended = true;
      return;
    }
    RunLine(*words);
  }
}

// The screen and clock lines that begin the script take effect before start-up reads
// the screen size and the clock; the first line of another kind is left for later.
void ReadLeadingSettings() {
  for (;;) {
    const std::streampos start = script.lines.tellg();
    const int startLine = script.lineNumber;
    const auto words = NextLine();
    if (!words || ((*words)[0] != "screen" && (*words)[0] != "clock")) {
      script.lines.clear();
      script.lines.seekg(start);
      script.lineNumber = startLine;
      return;
    }
    ExpectWords(*words, 2);
    if ((*words)[0] == "clock") {
      RunLine(*words);
    } else if (!window_image::ParseScreenSize((*words)[1].c_str(), &screenWidth, &screenHeight)) {
      ScriptError("screen takes WxH, 640x480 to 8192x8192");
    }
  }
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
      ok = ParseInt(argv[++i], 0, INT64_MAX, &clock);
      clockValue = static_cast<uint64_t>(clock);
    } else if (std::strcmp(argv[i], "--threads") == 0 && i + 1 < argc) {
      ok = ParseRenderThreads(argv[++i]);
    } else if (std::strcmp(argv[i], "--timing") == 0) {
      timing.enabled = true;
    } else if (std::strcmp(argv[i], "--stats") == 0) {
      frameStatsShown = true;
    } else if (argv[i][0] != '-' && scriptPath == nullptr) {
      scriptPath = argv[i];
    } else {
      ok = false;
    }
  }
  if (!ok || scriptPath == nullptr) {
    std::fprintf(stderr,
                 "usage: facetlume-headless [--screen WxH] [--threads N] [--clock N] [--stats] "
                 "[--timing] SCRIPT\n");
    return false;
  }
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

void PlatformShowFrame() {}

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
  const auto words = NextLine();
  if (!words) return false;
  if ((*words)[0] == "cancel" && words->size() == 1) return false;
  if ((*words)[0] != "open" || words->size() != 2) {
    ScriptError("a file dialog is open: expected 'open PATH' or 'cancel'");
  }
  const std::string& chosen = (*words)[1];
  if (chosen.size() + 1 > pathSize) ScriptError("path too long for the dialog");
  std::memcpy(path, chosen.c_str(), chosen.size() + 1);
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
