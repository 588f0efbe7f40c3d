// The parser of the headless script language.
#include "platform/headless_script.h"

#include <vector>

#include "platform/window_image.h"

namespace {

// The white space between words: that of isspace in the C locale.
constexpr std::string_view kBlank = " \t\n\v\f\r";
// A count has to fit the uint32_t that the backend narrows it to when it runs the line; 10^9 is
// below 2^32 - 1.
constexpr long long kMaxFrames = 1'000'000'000;

// Alternates between finding the end of a word and the start of the next. The last word may have
// no blank after it: end is then npos, substr takes all that is left and start becomes npos, which
// ends the loop. Blank text gives an empty list, and no word in the list is empty.
std::vector<std::string> SplitWords(std::string_view text) {
  std::vector<std::string> words;
  size_t start = text.find_first_not_of(kBlank);
  while (start != std::string_view::npos) {
    const size_t end = text.find_first_of(kBlank, start);
    words.emplace_back(text.substr(start, end == std::string_view::npos ? end : end - start));
    start = end == std::string_view::npos ? end : text.find_first_not_of(kBlank, end);
  }
  return words;
}

// The rest of the line after its first word, without surrounding white space.
std::string RestAfterFirstWord(std::string_view text) {
  // Needs a line of at least two words: without a second one start would be npos and substr would
  // throw, so ParseWords counts the words first. For "open  my file.3ds " the positions are
  // command 0, gap 4, start 6 and end 16, giving the 11 characters "my file.3ds" with the inner
  // space kept.
  const size_t command = text.find_first_not_of(kBlank);
  const size_t gap = text.find_first_of(kBlank, command);
  const size_t start = text.find_first_not_of(kBlank, gap);
  const size_t end = text.find_last_not_of(kBlank);
  return std::string(text.substr(start, end - start + 1));
}

// Leaves *kind alone when the word is no mouse command, so ParseNumbers can use the call as one
// test in its chain of commands.
bool MouseKind(const std::string& word, EventKind* kind) {
  if (word == "ldown") *kind = EventKind::LeftDown;
  else if (word == "lup") *kind = EventKind::LeftUp;
  else if (word == "rdown") *kind = EventKind::RightDown;
  else if (word == "rup") *kind = EventKind::RightUp;
  else if (word == "move") *kind = EventKind::MouseMove;
  else return false;
  return true;
}

ScriptParse Fail(std::string* error, std::string reason) {
  *error = std::move(reason);
  return ScriptParse::kError;
}

// True when the line holds exactly this many arguments after its command.
bool HasArguments(const std::vector<std::string>& words, size_t arguments, std::string* error) {
  // The command itself is words[0], hence the + 1; "quit now" has two words where one is allowed
  // and fails.
  if (words.size() == arguments + 1) return true;
  *error = "'" + words[0] + "' takes " + std::to_string(arguments) + " argument(s)";
  return false;
}

// The arguments of key, the mouse messages, frames and clock.
ScriptParse ParseNumbers(const std::vector<std::string>& words, ScriptLine* line,
                         std::string* error) {
  const std::string& command = words[0];
  long long a = 0, b = 0;
  if (command == "key") {
    line->command = ScriptCommand::kKey;
    if (!HasArguments(words, 1, error)) return ScriptParse::kError;
    // The modifier and the key must be one word: "key CTRL+ A" has already failed the argument
    // count.
    if (!ParseScriptKey(words[1], &line->key, &line->modifiers)) {
      return Fail(error, "unknown key '" + words[1] + "'");
    }
  } else if (MouseKind(command, &line->mouse)) {
    line->command = ScriptCommand::kMouse;
    if (!HasArguments(words, 2, error)) return ScriptParse::kError;
    // The range check comes before the narrowing below, so 40000 is refused instead of wrapping to
    // -25536.
    if (!ParseScriptInteger(words[1], INT16_MIN, INT16_MAX, &a) ||
        !ParseScriptInteger(words[2], INT16_MIN, INT16_MAX, &b)) {
      return Fail(error, "coordinates must be signed 16-bit numbers");
    }
    line->x = static_cast<int16_t>(a);
    line->y = static_cast<int16_t>(b);
  } else if (command == "frames") {
    line->command = ScriptCommand::kFrames;
    if (!HasArguments(words, 1, error)) return ScriptParse::kError;
    if (!ParseScriptInteger(words[1], 1, kMaxFrames, &a)) {
      return Fail(error, "frames takes a count of at least 1");
    }
    line->number = static_cast<uint64_t>(a);
  } else if (command == "clock") {
    line->command = ScriptCommand::kClock;
    if (!HasArguments(words, 1, error)) return ScriptParse::kError;
    if (!ParseScriptInteger(words[1], 0, INT64_MAX, &a)) {
      return Fail(error, "clock takes a non-negative number");
    }
    line->number = static_cast<uint64_t>(a);
  } else if (command == "screen") {
    line->command = ScriptCommand::kScreen;
    if (!HasArguments(words, 1, error)) return ScriptParse::kError;
    // The --screen option goes through the same function, so script and command line accept the
    // same sizes. Where the line stands in the script is left to the backend to check.
    if (!window_image::ParseScreenSize(words[1].c_str(), &line->width, &line->height)) {
      return Fail(error, "screen takes WxH, 640x480 to 8192x8192");
    }
  } else {
    return Fail(error, "unknown command '" + command + "'");
  }
  return ScriptParse::kLine;
}

// The words of a line that is not blank or a comment, checked against its command.
ScriptParse ParseWords(std::string_view text, const std::vector<std::string>& words,
                       ScriptLine* line, std::string* error) {
  const std::string& command = words[0];
  *line = ScriptLine{};
  error->clear();
  if (command == "open" || command == "screenshot" || command == "drop") {
    line->command = command == "open"         ? ScriptCommand::kOpen
                    : command == "screenshot" ? ScriptCommand::kScreenshot
                                              : ScriptCommand::kDrop;
    // Only a minimum is checked, since a path with spaces splits into several words.
    if (words.size() < 2) return Fail(error, "'" + command + "' takes 1 argument(s)");
    line->path = RestAfterFirstWord(text);
    return ScriptParse::kLine;
  }
  if (command == "cancel" || command == "quit") {
    line->command = command == "cancel" ? ScriptCommand::kCancel : ScriptCommand::kQuit;
    return HasArguments(words, 0, error) ? ScriptParse::kLine : ScriptParse::kError;
  }
  // Unknown commands also end up here and are refused by the last branch.
  return ParseNumbers(words, line, error);
}

}  // namespace

ScriptParse ParseScriptLine(std::string_view text, ScriptLine* line, std::string* error) {
  if (!text.empty() && text.back() == '\r') text.remove_suffix(1);
  const std::vector<std::string> words = SplitWords(text);
  // A # counts only at the start of the first word: in "open a.3ds # old" it becomes part of the
  // path, and "key A # x" fails on its argument count.
  if (words.empty() || words[0][0] == '#') return ScriptParse::kSkip;
  return ParseWords(text, words, line, error);
}
