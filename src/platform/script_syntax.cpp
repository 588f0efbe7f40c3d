// Key names and path lines of the headless script language.
#include "platform/script_syntax.h"

#include <cerrno>
#include <cstdio>
#include <cstdlib>

#include "platform/platform.h"

namespace {

// Translates between key codes and script words, and checks the integers and paths a script line
// may hold. Reading strips an optional Ctrl prefix, then tries the named keys, a single letter or
// digit, the F keys and hex; writing tries the same forms in the same order from the same table
// and limits. No state is kept between calls.
constexpr const char* kCtrlPrefix = "CTRL+";
constexpr int kFunctionKeys = 12;
constexpr uint16_t kMaxKeyCode = 0xFF;

struct NamedKey {
  const char* name;
  uint16_t code;
};

constexpr NamedKey kNamedKeys[] = {
    {"TAB", kKeyTab},      {"SPACE", kKeySpace},       {"ESCAPE", kKeyEscape},
    {"ADD", kKeyAdd},      {"SUBTRACT", kKeySubtract}, {"SNAPSHOT", kKeySnapshot},
};

bool IsLetterOrDigit(char c) { return (c >= 'A' && c <= 'Z') || (c >= '0' && c <= '9'); }

bool ParseBareKey(const std::string& name, uint16_t* key) {
  for (const NamedKey& named : kNamedKeys) {
    if (name == named.name) {
      *key = named.code;
      return true;
    }
  }
  if (name.size() == 1 && IsLetterOrDigit(name[0])) {
    *key = static_cast<uint16_t>(name[0]);
    return true;
  }
  long long number = 0;
  // A lone "F" was already taken as the letter; "F5" gives kKeyF1 + 4.
  if (name.size() >= 2 && name[0] == 'F' &&
      ParseScriptInteger(name.substr(1), 1, kFunctionKeys, &number)) {
    *key = static_cast<uint16_t>(kKeyF1 + number - 1);
    return true;
  }
  // Requiring the prefix keeps out bare decimal numbers: "0x41" is read as 65, while "65" is
  // refused.
  if (name.rfind("0x", 0) == 0 && ParseScriptInteger(name, 1, kMaxKeyCode, &number)) {
    *key = static_cast<uint16_t>(number);
    return true;
  }
  return false;
}

}  // namespace

bool ParseScriptInteger(const std::string& text, long long lo, long long hi, long long* value) {
  if (text.empty()) return false;
  // strtoll sets errno only on failure, so a stale value would reject a good number.
  errno = 0;
  char* end = nullptr;
  const long long parsed = std::strtoll(text.c_str(), &end, 0);
  if (errno != 0 || *end != '\0' || parsed < lo || parsed > hi) return false;
  *value = parsed;
  return true;
}

bool ParseScriptKey(const std::string& text, uint16_t* key, uint8_t* modifiers) {
  uint8_t held = 0;
  std::string name = text;
  if (name.rfind(kCtrlPrefix, 0) == 0) {
    held = kModifierCtrl;
    name.erase(0, std::char_traits<char>::length(kCtrlPrefix));
  }
  uint16_t code = 0;
  // The outputs are written only after this succeeds, so a bad name leaves both untouched.
  if (!ParseBareKey(name, &code)) return false;
  *key = code;
  *modifiers = held;
  return true;
}

std::string ScriptKeyName(uint16_t key, uint8_t modifiers) {
  std::string name = (modifiers & kModifierCtrl) != 0 ? kCtrlPrefix : "";
  for (const NamedKey& named : kNamedKeys) {
    if (key == named.code) return name + named.name;
  }
  // The range test comes before the narrowing cast; otherwise 0x141 would pass as 'A'.
  if (key <= kMaxKeyCode && IsLetterOrDigit(static_cast<char>(key))) {
    return name + static_cast<char>(key);
  }
  if (key >= kKeyF1 && key < kKeyF1 + kFunctionKeys) {
    return name + "F" + std::to_string(key - kKeyF1 + 1);
  }
  char hex[8];
  std::snprintf(hex, sizeof hex, "0x%02X", key & kMaxKeyCode);
  return name + hex;
}

bool ScriptCanCarryPath(const std::string& path) {
  if (path.empty()) return false;
  // The explicit length 3 keeps the NUL in the set; a plain literal would end before it.
  if (path.find_first_of(std::string("\n\r\0", 3)) != std::string::npos) return false;
  const auto blank = [](char c) { return c == ' ' || c == '\t'; };
  return !blank(path.front()) && !blank(path.back());
}
