// End-to-end: the Print Screen key's PNG files, through facetlume-headless.
#include <gtest/gtest.h>

#include <ctime>
#include <filesystem>
#include <set>
#include <string>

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

}  // namespace
