// End-to-end: the Print Screen key's PNG files and the frame times of --stats, through
// facetlume-headless.
#include <gtest/gtest.h>

#include <ctime>
#include <filesystem>
#include <set>
#include <string>

#include "platform/font.h"
#include "support/headless_run.h"

namespace {

constexpr const char* kShotPrefix = "facetlume-15-real-phongs-shading-";

bool Digits(const std::string& text, size_t from, size_t count) {
  if (from + count > text.size()) return false;
  for (size_t i = from; i < from + count; ++i) {
    if (text[i] < '0' || text[i] > '9') return false;
  }
  return true;
}

// True for kShotPrefix, YYYYMMDD-HHMMSS, an optional "-2" and ".png"; *date is YYYYMMDD.
bool IsShotName(const std::string& name, std::string* date) {
  const size_t stamp = std::string(kShotPrefix).size();
  if (name.rfind(kShotPrefix, 0) != 0 || !Digits(name, stamp, 8) || name.size() < stamp + 15 ||
      name[stamp + 8] != '-' || !Digits(name, stamp + 9, 6)) {
    return false;
  }
  const std::string rest = name.substr(stamp + 15);
  *date = name.substr(stamp, 8);
  return rest == ".png" || rest == "-2.png";
}

std::string Today() {
  const std::time_t now = std::time(nullptr);
  char date[16];
  std::strftime(date, sizeof date, "%Y%m%d", std::localtime(&now));
  return date;
}

TEST(WindowCaptureEndToEnd, PrintScreenWritesTheWindowAsANewPngNamedForTheDrawModel) {
  const std::string dir = TestDirectory("print-screen");
  const std::string before = Today();
  const HeadlessResult run = RunHeadless(
      dir, "open " + SourcePath("assets/sample.asc") +
               "\nkey SPACE\nkey F11\nframes 1\nscreenshot shown.png\n"
               "key SNAPSHOT\nkey SNAPSHOT\n");
  ASSERT_EQ(run.exitCode, 0) << run.err;
  EXPECT_EQ(run.out, "");
  const std::string after = Today();
  const Picture shown = ReadPng(dir + "/shown.png");
  ASSERT_EQ(shown.width, 1366);
  std::set<std::string> names;
  for (const auto& entry : std::filesystem::directory_iterator(dir)) {
    const std::string name = entry.path().filename().string();
    if (name.rfind("facetlume-", 0) != 0) continue;
    names.insert(name);
    std::string date;
    ASSERT_TRUE(IsShotName(name, &date)) << name;
    EXPECT_TRUE(date == before || date == after) << name;
    const Picture shot = ReadPng(entry.path().string());
    EXPECT_EQ(shot.width, 1366) << name;
    EXPECT_EQ(shot.height, 798) << name;
    EXPECT_TRUE(shot.pixels == shown.pixels) << name << " is not the window as shown";
  }
  // Two presses give two files, also within one second: the second never replaces the first.
  EXPECT_EQ(names.size(), 2u);
}

// The ink of text drawn black on white at (x, y), for the characters that are not '?'.
bool ShowsText(const Picture& shot, int x, int y, const std::string& text) {
  for (size_t i = 0; i < text.size(); ++i) {
    if (text[i] == '?') continue;
    for (int r = 0; r < 16; ++r) {
      const uint8_t bits = FontGlyphs[FontGlyphOffset(static_cast<unsigned char>(text[i]), r)];
      for (int k = 0; k < 8; ++k) {
        const uint32_t expected = (bits >> k & 1) ? 0xFFFFFF : 0;
        if (shot.At(x + static_cast<int>(i) * 8 + k, y + r) != expected) return false;
      }
    }
  }
  return true;
}

// The times are real elapsed times, so only the fixed parts of the text are known.
TEST(WindowCaptureEndToEnd, StatsShowTheFrameTimesRightOfTheDrawModelName) {
  const std::string dir = TestDirectory("stats");
  const std::string script = "open " + SourcePath("assets/sample.asc") +
                             "\nkey SPACE\nframes 5\nscreenshot s.ppm\n";
  const std::string shape = "render ????.?? ms  present ????.?? ms";
  HeadlessResult run = RunHeadless(dir, script, "--stats");
  ASSERT_EQ(run.exitCode, 0) << run.err;
  Picture shot = ReadPpm(dir + "/s.ppm");
  ASSERT_EQ(shot.width, 1366);
  EXPECT_TRUE(ShowsDrawModelName(shot, 15));
  EXPECT_TRUE(ShowsText(shot, 314, 10, shape));
  // Without the option the strip right of the name stays black.
  run = RunHeadless(dir, script);
  ASSERT_EQ(run.exitCode, 0) << run.err;
  shot = ReadPpm(dir + "/s.ppm");
  for (int y = 0; y < 30; ++y) {
    for (int x = 300; x < 964; ++x) ASSERT_EQ(shot.At(x, y), 0u) << x << ", " << y;
  }
  // On a screen 1000 wide the strip ends at x = 600, room for 35 characters: the last
  // "ms" is cut off and the panel beside the strip keeps its pixels.
  run = RunHeadless(dir, "screen 1000x768\n" + script, "--stats");
  ASSERT_EQ(run.exitCode, 0) << run.err;
  shot = ReadPpm(dir + "/s.ppm");
  ASSERT_EQ(shot.width, 1000);
  EXPECT_TRUE(ShowsText(shot, 314, 10, shape.substr(0, 35)));
  for (int y = 10; y < 26; ++y) {
    for (int x = 594; x < 602; ++x) ASSERT_EQ(shot.At(x, y), 0u) << x << ", " << y;
  }
  // The outline of "rotary", rows 2 to 20 at panel x = 2.
  for (int y = 10; y <= 20; ++y) EXPECT_EQ(shot.At(602, y), 0x00FF00u) << y;
}

}  // namespace
