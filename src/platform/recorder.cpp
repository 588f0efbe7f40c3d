// The session recorder: delivered events, dialog answers and clock reads as a script.
#include "platform/recorder.h"

#include <unistd.h>

#include <cerrno>
#include <cstdio>
#include <cstring>
#include <string>

#include "platform/script_syntax.h"

namespace recorder {
namespace {

constexpr const char* kHeader =
    "# A session recorded by facetlume --record. Replay it with: facetlume-headless FILE\n";

struct Block {
  long start = 0;            // file offset of its first line
  uint32_t framesBefore = 0;  // passes without an event before its event
  bool clockRead = false;    // the program read the clock during the block ...
  uint64_t clock = 0;        // ... and saw this value
  std::string settings;      // the start-up block's screen line
  std::string event;         // its event's line, empty for the start-up block
  std::string answers;       // the lines of the dialog answers given during it
};

struct RecorderState {
  FILE* file = nullptr;     // nullptr: not recording
  Block block;              // the block being written
  uint32_t idlePasses = 0;   // passes without an event since the last delivered one
  uint64_t replayClock = 0;  // the clock of a replay before the current block
};

RecorderState Rec;

void Close() {
  if (Rec.file != nullptr) std::fclose(Rec.file);
  Rec.file = nullptr;
}

void Fail(const char* reason) {
  std::fprintf(stderr, "facetlume: the recording stops here: %s\n", reason);
  Close();
}

bool ClockLineNeeded(const Block& b) { return b.clockRead && b.clock != Rec.replayClock; }

// Writes the current block over its earlier, shorter form.
void WriteBlock() {
  const Block& b = Rec.block;
  std::string text = b.settings;
  if (b.framesBefore > 0) text += "frames " + std::to_string(b.framesBefore) + "\n";
  if (ClockLineNeeded(b)) text += "clock " + std::to_string(b.clock) + "\n";
  text += b.event;
  text += b.answers;
  if (std::fseek(Rec.file, b.start, SEEK_SET) != 0 ||
      std::fwrite(text.data(), 1, text.size(), Rec.file) != text.size() ||
      std::fflush(Rec.file) != 0 ||
      ftruncate(fileno(Rec.file), b.start + static_cast<long>(text.size())) != 0) {
    Fail(std::strerror(errno));
  }
}

void StartBlock() {
  if (ClockLineNeeded(Rec.block)) Rec.replayClock = Rec.block.clock;
  const long end = std::ftell(Rec.file);
  Rec.block = Block{};
  Rec.block.start = end;
}

// A path as the replay must open it, wherever it runs: relative paths are made
// absolute. False (and the recording stops) when no script line can carry it.
bool ScriptPath(const char* path, std::string* out) {
  std::string full = path;
  if (full.empty() || full[0] != '/') {
    char cwd[4096];
    if (getcwd(cwd, sizeof cwd) == nullptr) {
      Fail("the working folder is unknown, so a relative path cannot be recorded");
      return false;
    }
    full = std::string(cwd) + "/" + full;
  }
  if (!ScriptCanCarryPath(full)) {
    Fail("a path with a line break or blanks at an end cannot be written as a script line");
    return false;
  }
  *out = full;
  return true;
}

std::string MouseLine(const char* word, const PlatformEvent& event) {
  return std::string(word) + " " + std::to_string(event.x) + " " + std::to_string(event.y) + "\n";
}

// The script line of an event; false for the events that are not recorded.
bool EventLine(const PlatformEvent& event, std::string* line) {
  std::string path;
  switch (event.kind) {
    case EventKind::KeyDown:
      *line = "key " + ScriptKeyName(event.key, event.modifiers) + "\n";
      return true;
    case EventKind::LeftDown: *line = MouseLine("ldown", event); return true;
    case EventKind::LeftUp: *line = MouseLine("lup", event); return true;
    case EventKind::RightDown: *line = MouseLine("rdown", event); return true;
    case EventKind::RightUp: *line = MouseLine("rup", event); return true;
    case EventKind::MouseMove: *line = MouseLine("move", event); return true;
    case EventKind::FileDrop:
      if (!ScriptPath(event.path, &path)) return false;
      *line = "drop " + path + "\n";
      return true;
    case EventKind::Destroy: *line = "quit\n"; return true;
    case EventKind::Quit: return false;
  }
  return false;
}

}  // namespace

bool Start(const char* path) {
  Close();
  Rec = RecorderState{};
  Rec.file = std::fopen(path, "w");
  if (Rec.file == nullptr) return false;
  if (std::fputs(kHeader, Rec.file) < 0 || std::fflush(Rec.file) != 0) {
    Close();
    return false;
  }
  Rec.block.start = std::ftell(Rec.file);
  return true;
}

bool Active() { return Rec.file != nullptr; }

void ScreenSize(int width, int height) {
  if (!Active()) return;
  Rec.block.settings = "screen " + std::to_string(width) + "x" + std::to_string(height) + "\n";
  WriteBlock();
}

void ClockRead(uint64_t value) {
  if (!Active()) return;
  Rec.block.clockRead = true;
  Rec.block.clock = value;
  WriteBlock();
}

void IdlePass() {
  if (Active()) ++Rec.idlePasses;
}

void Delivered(const PlatformEvent& event) {
  if (!Active() || event.kind == EventKind::Quit) return;
  std::string line;
  if (!EventLine(event, &line)) return;
  StartBlock();
  Rec.block.framesBefore = Rec.idlePasses;
  Rec.block.event = line;
  Rec.idlePasses = 0;
  WriteBlock();
}

void DialogAnswer(const char* path) {
  if (!Active()) return;
  std::string line = "cancel\n";
  if (path != nullptr) {
    std::string full;
    if (!ScriptPath(path, &full)) return;
    line = "open " + full + "\n";
  }
  Rec.block.answers += line;
  WriteBlock();
}

// The passes after the last event need no line: the replay ends with the script.
void Stop() { Close(); }

}  // namespace recorder
