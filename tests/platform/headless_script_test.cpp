// Tests of the headless script parser: what each line means and which lines it refuses.
#include "platform/headless_script.h"

#include <gtest/gtest.h>

namespace {

// Runs ParseScriptLine over tables of single lines and pins down its three results: kLine with the
// fields filled in, kSkip for blank and comment lines, and kError with a reason. Accepted rows are
// compared field by field, including fields the command does not use, so a parser that leaves
// something behind in them fails. Refused rows are compared by exact message text. Rows share no
// state, so one can be added anywhere in its table.
TEST(ParseScriptLine, ReadsEveryCommand) {
  const struct {
    const char* text;
    // Rows may stop at the last member that matters; those left off, such as modifiers, width and
    // height, take their defaults.
    ScriptLine expected;
  } cases[] = {
      {"open a b.3ds ", {ScriptCommand::kOpen, EventKind::MouseMove, 0, 0, 0, 0, "a b.3ds"}},
      {"\topen  x\r", {ScriptCommand::kOpen, EventKind::MouseMove, 0, 0, 0, 0, "x"}},
      {"cancel", {ScriptCommand::kCancel, EventKind::MouseMove, 0, 0, 0, 0, ""}},
      {"key F12", {ScriptCommand::kKey, EventKind::MouseMove, 0x7B, 0, 0, 0, ""}},
      {"key 0x16", {ScriptCommand::kKey, EventKind::MouseMove, 0x16, 0, 0, 0, ""}},
      {"key SUBTRACT", {ScriptCommand::kKey, EventKind::MouseMove, 0x6D, 0, 0, 0, ""}},
      {"key 7", {ScriptCommand::kKey, EventKind::MouseMove, '7', 0, 0, 0, ""}},
      {"ldown -32768 32767", {ScriptCommand::kMouse, EventKind::LeftDown, 0, -32768, 32767, 0, ""}},
      {"rup 0x10 010", {ScriptCommand::kMouse, EventKind::RightUp, 0, 16, 8, 0, ""}},
      {"move 3 4", {ScriptCommand::kMouse, EventKind::MouseMove, 0, 3, 4, 0, ""}},
      {"frames 1000000000", {ScriptCommand::kFrames, EventKind::MouseMove, 0, 0, 0, 1000000000, ""}},
      {"clock 9223372036854775807",
       {ScriptCommand::kClock, EventKind::MouseMove, 0, 0, 0, 9223372036854775807u, ""}},
      {"screenshot out dir/a.png", {ScriptCommand::kScreenshot, EventKind::MouseMove, 0, 0, 0, 0,
                                    "out dir/a.png"}},
      {"quit", {ScriptCommand::kQuit, EventKind::MouseMove, 0, 0, 0, 0, ""}},
      {"key CTRL+Z", {ScriptCommand::kKey, EventKind::MouseMove, 'Z', 0, 0, 0, "", kModifierCtrl}},
      {"key SNAPSHOT", {ScriptCommand::kKey, EventKind::MouseMove, kKeySnapshot, 0, 0, 0, ""}},
      {"drop my objects/a.asc", {ScriptCommand::kDrop, EventKind::MouseMove, 0, 0, 0, 0,
                                 "my objects/a.asc"}},
      {"screen 800x600", {ScriptCommand::kScreen, EventKind::MouseMove, 0, 0, 0, 0, "", 0, 800, 600}},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.text);
    ScriptLine line;
    // Starts non-empty so that the check below proves a successful parse clears the error rather
    // than leaving it as it was.
    std::string error = "stale";
    // Stops at the first refused row, since its fields would mean nothing; the trace above names
    // the row.
    ASSERT_EQ(ParseScriptLine(c.text, &line, &error), ScriptParse::kLine) << error;
    EXPECT_EQ(error, "");
    EXPECT_EQ(line.command, c.expected.command);
    EXPECT_EQ(line.mouse, c.expected.mouse);
    EXPECT_EQ(line.key, c.expected.key);
    // Coordinates follow the C prefixes: 0x10 reads as 16, and 010, being octal, as 8.
    EXPECT_EQ(line.x, c.expected.x);
    EXPECT_EQ(line.y, c.expected.y);
    EXPECT_EQ(line.number, c.expected.number);
    // Blanks around a path are dropped and those inside it kept: "open a b.3ds " gives "a b.3ds".
    EXPECT_EQ(line.path, c.expected.path);
    EXPECT_EQ(line.modifiers, c.expected.modifiers);
    EXPECT_EQ(line.width, c.expected.width);
    EXPECT_EQ(line.height, c.expected.height);
  }
}

TEST(ParseScriptLine, SkipsBlankLinesAndComments) {
  // A lone carriage return counts as blank, a # may follow leading spaces, and the command after a
  // # is not read.
  for (const char* text : {"", "   \t", "\r", "# key F1", "  #comment"}) {
    ScriptLine line;
    std::string error;
    EXPECT_EQ(ParseScriptLine(text, &line, &error), ScriptParse::kSkip) << text;
  }
}

TEST(ParseScriptLine, RefusesWhatBreaksTheLanguageWithAReason) {
  const struct {
    const char* text;
    const char* reason;
  } cases[] = {
      {"fly away", "unknown command 'fly'"},
      {"open", "'open' takes 1 argument(s)"},
      {"screenshot ", "'screenshot' takes 1 argument(s)"},
      {"cancel now", "'cancel' takes 0 argument(s)"},
      {"quit 1", "'quit' takes 0 argument(s)"},
      {"key", "'key' takes 1 argument(s)"},
      {"key F13", "unknown key 'F13'"},
      {"key F0", "unknown key 'F0'"},
      {"key 0x100", "unknown key '0x100'"},
      {"key 0x0", "unknown key '0x0'"},
      {"key a", "unknown key 'a'"},
      {"key AB", "unknown key 'AB'"},
      {"move 10", "'move' takes 2 argument(s)"},
      {"move 40000 1", "coordinates must be signed 16-bit numbers"},
      {"lup 1 2x", "coordinates must be signed 16-bit numbers"},
      {"frames 0", "frames takes a count of at least 1"},
      {"frames 1000000001", "frames takes a count of at least 1"},
      {"frames 99999999999999999999", "frames takes a count of at least 1"},
      {"clock -1", "clock takes a non-negative number"},
      {"key CTRL+", "unknown key 'CTRL+'"},
      {"drop", "'drop' takes 1 argument(s)"},
      {"screen 600x400", "screen takes WxH, 640x480 to 8192x8192"},
      {"screen", "'screen' takes 1 argument(s)"},
  };
  for (const auto& c : cases) {
    ScriptLine line;
    std::string error;
    EXPECT_EQ(ParseScriptLine(c.text, &line, &error), ScriptParse::kError) << c.text;
    // The frames rows share one message: 0, 1000000001 and a count too large for 64 bits all give
    // it. An unknown key is quoted as written, so 0x100 is not echoed as 256.
    EXPECT_EQ(error, c.reason) << c.text;
  }
}

}  // namespace
