// The headless backend's script language: one line of a script parsed into a command,
// without carrying it out. The parser never exits; the backend reports its errors.
#pragma once

#include <cstdint>
#include <string>
#include <string_view>

#include "platform/platform.h"
#include "platform/script_syntax.h"

enum class ScriptCommand : uint8_t {
  kOpen,        // open PATH: the answer of a file dialog
  kCancel,      // cancel: the other answer of a file dialog
  kKey,         // key K
  kMouse,       // ldown, lup, rdown, rup or move X Y
  kFrames,      // frames N
  kClock,       // clock N
  kScreenshot,  // screenshot PATH
  kQuit,        // quit
  kDrop,        // drop PATH: a file dropped on the window
  kScreen,      // screen WxH: the screen size, at the start of a script only
};

struct ScriptLine {
  ScriptCommand command = ScriptCommand::kQuit;
  EventKind mouse = EventKind::MouseMove;  // the message of kMouse
  uint16_t key = 0;                        // virtual-key code of kKey
  int16_t x = 0, y = 0;                    // client coordinates of kMouse
  uint64_t number = 0;                     // N of kFrames (1 .. 10^9) and kClock
  std::string path;                        // PATH of kOpen, kScreenshot and kDrop
  uint8_t modifiers = 0;                   // kModifier bits of kKey
  int width = 0, height = 0;               // WxH of kScreen
};

enum class ScriptParse : uint8_t { kSkip, kLine, kError };

// Parses one line without its line end (a last CR is dropped). A blank line or one whose
// first word starts with # is kSkip; a line that breaks the language is kError with the
// reason in *error. A PATH is the rest of the line after the command, so it may hold
// spaces; its leading and trailing white space is dropped.
ScriptParse ParseScriptLine(std::string_view text, ScriptLine* line, std::string* error);
