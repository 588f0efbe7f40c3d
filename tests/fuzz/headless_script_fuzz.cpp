// libFuzzer target of the headless script parser and the --screen argument. Every line
// of an input is parsed; a line the parser takes must hold values in their ranges and
// read back as the same command when written out again in the plain form. The first
// line is also read as a --screen argument, which must give a size in range.
#include <algorithm>
#include <cstddef>
#include <cstdint>
#include <cstdio>
#include <string>
#include <string_view>

#include "fuzz_support.h"
#include "platform/headless_script.h"
#include "platform/window_image.h"

namespace {

constexpr std::string_view kBlank = " \t\n\v\f\r";

const char* MouseWord(EventKind kind) {
  // Called for kMouse lines only. A kind without a case of its own is written as "move"; if that
  // is not what the line held, the comparison of mouse in CheckLine fails.
  switch (kind) {
    case EventKind::LeftDown: return "ldown";
    case EventKind::LeftUp: return "lup";
    case EventKind::RightDown: return "rdown";
    case EventKind::RightUp: return "rup";
    default: return "move";
  }
}

// The line in the plain form the language documents.
std::string PlainForm(const ScriptLine& line) {
  switch (line.command) {
    case ScriptCommand::kOpen: return "open " + line.path;
    case ScriptCommand::kCancel: return "cancel";
    case ScriptCommand::kKey: {
      char code[8] = {};
      // Two upper-case digits at least, so key 13 becomes "0x0D". CheckLine has already limited
      // the key to 0xFF, so the text and its terminator take 5 of the 8 bytes.
      std::snprintf(code, sizeof code, "0x%02X", line.key);
      // Ctrl is the one modifier written out. If the parser ever set another bit, it would be lost
      // here and the comparison of modifiers in CheckLine would stop the run.
      return std::string("key ") + (line.modifiers & kModifierCtrl ? "CTRL+" : "") + code;
    }
    case ScriptCommand::kMouse:
      return std::string(MouseWord(line.mouse)) + " " + std::to_string(line.x) + " " +
             std::to_string(line.y);
    case ScriptCommand::kFrames: return "frames " + std::to_string(line.number);
    case ScriptCommand::kClock: return "clock " + std::to_string(line.number);
    case ScriptCommand::kScreenshot: return "screenshot " + line.path;
    case ScriptCommand::kQuit: return "quit";
    case ScriptCommand::kDrop: return "drop " + line.path;
    case ScriptCommand::kScreen:
      return "screen " + std::to_string(line.width) + "x" + std::to_string(line.height);
  }
  return "";
}

void CheckLine(const ScriptLine& line) {
  if (line.command == ScriptCommand::kOpen || line.command == ScriptCommand::kScreenshot ||
      line.command == ScriptCommand::kDrop) {
    // This has to come before the next check, because front() and back() are undefined on an empty
    // string.
    FuzzCheck(!line.path.empty(), "a path is never empty");
    FuzzCheck(kBlank.find(line.path.front()) == std::string_view::npos &&
                  kBlank.find(line.path.back()) == std::string_view::npos,
              "a path starts and ends with no white space");
  }
  if (line.command == ScriptCommand::kKey) FuzzCheck(line.key >= 1 && line.key <= 0xFF, "key code");
  if (line.command == ScriptCommand::kFrames) {
    FuzzCheck(line.number >= 1 && line.number <= 1'000'000'000, "frame count");
  }
  ScriptLine again;
  std::string error;
  FuzzCheck(ParseScriptLine(PlainForm(line), &again, &error) == ScriptParse::kLine,
            "the plain form of a line parses");
  // Fields the command does not use are compared too. Both lines start as a fresh ScriptLine, so
  // the parser must leave such fields the same in both parses.
  FuzzCheck(again.command == line.command && again.mouse == line.mouse &&
                again.key == line.key && again.x == line.x && again.y == line.y &&
                again.number == line.number && again.path == line.path &&
                again.modifiers == line.modifiers && again.width == line.width &&
                again.height == line.height,
            "the plain form of a line means the same");
}

void CheckScreenSize(std::string_view text) {
  // The copy supplies the terminator that c_str() needs. A zero byte within the line ends the
  // argument early, so "640x480", a zero byte and more text is read as "640x480".
  const std::string argument(text);
  // -1 lies outside the accepted sizes, so a refused call that still stored a width or height
  // shows up below.
  int width = -1, height = -1;
  if (!window_image::ParseScreenSize(argument.c_str(), &width, &height)) {
    FuzzCheck(width == -1 && height == -1, "a refused --screen changes nothing");
    return;
  }
  FuzzCheck(width >= window_image::kMinScreenWidth && width <= window_image::kMaxScreenSize &&
                height >= window_image::kMinScreenHeight &&
                height <= window_image::kMaxScreenSize,
            "--screen gives a size in range");
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  const std::string_view text(reinterpret_cast<const char*>(data), size);
  // Without a newline find gives npos, and substr then takes the whole input.
  CheckScreenSize(text.substr(0, text.find('\n')));
  // The bound is inclusive so that the empty line after a final newline is parsed as well:
  // "quit\n" gives "quit" at 0 and an empty line at 5, then start becomes 6 and the loop ends. An
  // empty input gives one empty line.
  for (size_t start = 0; start <= text.size();) {
    // The minimum turns npos into the end of the text. Without it, end + 1 would wrap round to 0
    // on the last line and the loop would start over without end.
    const size_t end = std::min(text.find('\n', start), text.size());
    ScriptLine line;
    std::string error;
    const ScriptParse parsed = ParseScriptLine(text.substr(start, end - start), &line, &error);
    if (parsed == ScriptParse::kLine) CheckLine(line);
    if (parsed == ScriptParse::kError) FuzzCheck(!error.empty(), "a refused line has a reason");
    start = end + 1;
  }
  return 0;
}
