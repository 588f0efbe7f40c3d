// The key names and path lines that the headless script reader and the recorder share.
#include "platform/script_syntax.h"

#include <gtest/gtest.h>

#include "platform/platform.h"

namespace {

// Checks that the names ScriptKeyName writes and ParseScriptKey reads agree, and which paths
// ScriptCanCarryPath lets into a script. Fixed tables cover accepted and refused names, a loop
// over the codes 1 to 0xFF covers the round trip, and the last test covers paths.
TEST(ScriptSyntax, KeyNamesReadAsTheirCodes) {
  const struct {
    const char* text;
    uint16_t key;
    uint8_t modifiers;
  } cases[] = {
      {"A", 'A', 0},           {"Z", 'Z', 0},           {"7", '7', 0},
      {"F1", 0x70, 0},         {"F12", 0x7B, 0},        {"TAB", 0x09, 0},
      {"SPACE", 0x20, 0},      {"ESCAPE", 0x1B, 0},     {"ADD", 0x6B, 0},
      {"SUBTRACT", 0x6D, 0},   {"SNAPSHOT", 0x2C, 0},   {"0x16", 0x16, 0},
      {"0xff", 0xFF, 0},       {"CTRL+Z", 'Z', kModifierCtrl},
      {"CTRL+F5", 0x74, kModifierCtrl},                 {"CTRL+0x2C", 0x2C, kModifierCtrl},
  };
  for (const auto& c : cases) {
    uint16_t key = 0;
    // Non-zero at the start, so a name without CTRL+ has to write 0 rather than leave the variable
    // alone.
    uint8_t modifiers = 0xEE;
    ASSERT_TRUE(ParseScriptKey(c.text, &key, &modifiers)) << c.text;
    EXPECT_EQ(key, c.key) << c.text;
    EXPECT_EQ(modifiers, c.modifiers) << c.text;
  }
}

TEST(ScriptSyntax, UnknownKeysAreRefusedAndChangeNothing) {
  for (const char* text : {"", "a", "F0", "F13", "0x0", "0x100", "0x", "CTRL+", "CTRL+CTRL+A",
                           "ctrl+A", "SHIFT+A", "AB", "PRINT", "0xZZ"}) {
    // Above 0xFF, so it cannot be mistaken for a key code that was read.
    uint16_t key = 0x1234;
    uint8_t modifiers = 0x56;
    EXPECT_FALSE(ParseScriptKey(text, &key, &modifiers)) << text;
    EXPECT_EQ(key, 0x1234) << text;
    EXPECT_EQ(modifiers, 0x56) << text;
  }
}

// Every code a backend can deliver comes back from its name, with and without Ctrl.
TEST(ScriptSyntax, EveryKeyNameReadsBackAsItsKey) {
  for (uint8_t modifiers : {uint8_t{0}, kModifierCtrl}) {
    // The counter is wider than a byte so that it can pass 0xFF and end the loop.
    for (uint16_t code = 1; code <= 0xFF; ++code) {
      const std::string name = ScriptKeyName(code, modifiers);
      uint16_t key = 0;
      uint8_t read = 0;
      ASSERT_TRUE(ParseScriptKey(name, &key, &read)) << name;
      EXPECT_EQ(key, code) << name;
      EXPECT_EQ(read, modifiers) << name;
    }
  }
  // The round trip would also hold if every code were written in hex; these lines fix the
  // spelling, with 0x16 as a code that does stay in hex.
  EXPECT_EQ(ScriptKeyName(0x2C, 0), "SNAPSHOT");
  EXPECT_EQ(ScriptKeyName('Z', kModifierCtrl), "CTRL+Z");
  EXPECT_EQ(ScriptKeyName(0x16, 0), "0x16");
  EXPECT_EQ(ScriptKeyName(0x7A, 0), "F11");
}

TEST(ScriptSyntax, OnlyPathsThatALineGivesBackCanBeCarried) {
  EXPECT_TRUE(ScriptCanCarryPath("/tmp/a dir/b \"c\".asc"));
  EXPECT_TRUE(ScriptCanCarryPath("x"));
  // The explicit length 8 keeps the NUL and the b after it; without it the string would end as
  // plain "/tmp/a".
  for (const std::string& path :
       {std::string(), std::string("/tmp/a\nkey ESCAPE"), std::string("/tmp/a\r"),
        std::string(" /tmp/a"), std::string("/tmp/a\t"), std::string("/tmp/a\0b", 8)}) {
    EXPECT_FALSE(ScriptCanCarryPath(path)) << path;
  }
}

}  // namespace
