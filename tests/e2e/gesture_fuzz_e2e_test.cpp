// End-to-end: the gesture fuzzer. Random scripts of the tests' fixed seeds and the kept
// regression scripts of tests/e2e/fixtures/gestures/ must leave facetlume-headless
// without a crash, a hang, a sanitizer report or a frame pass of a second or more.
#include <gtest/gtest.h>

#include <algorithm>
#include <cstdio>
#include <filesystem>
#include <fstream>
#include <map>
#include <set>
#include <sstream>
#include <thread>

#include "support/gesture_runner.h"
#include "support/headless_run.h"
#include "ui/panel.h"

namespace {

constexpr uint64_t kFirstSeed = 1;
constexpr int kSeeds = 200, kGestures = 300;

// Saves flush to the disk; in memory they cost nothing.
GestureSetup FuzzSetup(const std::string& name) {
  std::string dir = TestDirectory(name);
  if (std::filesystem::is_directory("/dev/shm")) {
    dir = "/dev/shm/facetlume-" + std::to_string(getpid()) + "-" + name;
    std::filesystem::create_directories(dir);
  }
  return {FACETLUME_HEADLESS, FACETLUME_SOURCE_DIR, dir, 300};
}

// The fixed seeds are the longest test of the run: they take every processor, while
// ctest runs the short tests beside them.
int Jobs() { return static_cast<int>(std::max(2u, std::thread::hardware_concurrency())); }

std::string ReadText(const std::filesystem::path& path) {
  std::ifstream in(path);
  std::stringstream text;
  text << in.rdbuf();
  return text.str();
}

TEST(GestureFuzz, FixedSeedsSurvive) {
  const GestureSetup setup = FuzzSetup("gestures");
  const std::vector<GestureVerdict> verdicts =
      RunGestureSeeds(setup, kFirstSeed, kSeeds, kGestures, Jobs());
  uint64_t passes = 0;
  bool shrunkOne = false;
  for (size_t i = 0; i < verdicts.size(); ++i) {
    const uint64_t seed = kFirstSeed + i;
    passes += verdicts[i].passes;
    if (!verdicts[i].Failed()) continue;
    std::string kept = "not shrunk (one per run)";
    if (!shrunkOne) {
      shrunkOne = true;
      const GestureScript shrunk =
          ShrinkFailingScript(setup, GenerateGestureScript(seed, kGestures), verdicts[i]);
      kept = setup.workDir + "/../gesture-seed-" + std::to_string(seed) + ".script";
      std::ofstream(kept) << GestureScriptText(
          shrunk, "gesture fuzz seed " + std::to_string(seed) + ": " + verdicts[i].detail);
    }
    ADD_FAILURE() << "seed " << seed << ": " << verdicts[i].detail << "; shrunk script: " << kept
                  << " (keep it in tests/e2e/fixtures/gestures/ once fixed)";
  }
  // Every script ran to its end: a message line is at least one pass.
  EXPECT_GT(passes, uint64_t{kSeeds} * kGestures);
  std::filesystem::remove_all(setup.workDir);
}

TEST(GestureFuzz, RegressionFixturesSurvive) {
  const GestureSetup setup = FuzzSetup("gesture-fixtures");
  const std::filesystem::path fixtures = SourcePath("tests/e2e/fixtures/gestures");
  int count = 0;
  for (const auto& entry : std::filesystem::directory_iterator(fixtures)) {
    if (entry.path().extension() != ".script") continue;
    ++count;
    const GestureVerdict verdict =
        RunGestureScript(setup, ReadGestureScriptText(ReadText(entry.path())), "fixture");
    EXPECT_FALSE(verdict.Failed()) << entry.path().filename() << ": " << verdict.detail;
    EXPECT_GT(verdict.passes, 0u) << entry.path().filename();
  }
  EXPECT_GT(count, 0);
  std::filesystem::remove_all(setup.workDir);
}

// The scripts of the fixed seeds do what the fuzzer promises: every button clicked and
// every bound key pressed, drags in the Viewport and in the editor area, every dialog
// answered with every file it offers and with cancels, saves, on every screen size.
TEST(GestureFuzz, FixedSeedsCoverEveryButtonKeyDialogAndFile) {
  std::set<std::string> lines, screens, answers;
  std::map<std::string, int> dialogs;
  std::set<int> clicked;
  for (uint64_t seed = kFirstSeed; seed < kFirstSeed + kSeeds; ++seed) {
    const GestureScript script = GenerateGestureScript(seed, kGestures);
    EXPECT_EQ(GestureScriptText(script, ""),
              GestureScriptText(GenerateGestureScript(seed, kGestures), ""));
    int width = 0;
    ASSERT_EQ(std::sscanf(script.arguments.c_str(), "--screen %dx", &width), 1);
    screens.insert(script.arguments.substr(0, script.arguments.find(" --clock")));
    for (const std::string& gesture : script.gestures) {
      std::istringstream split(gesture);
      std::string first, line;
      std::getline(split, first);
      lines.insert(first);
      int x = 0, y = 0;
      if (std::sscanf(first.c_str(), "ldown %d %d", &x, &y) == 2) {
        for (int b = 0; b < kButtonCount; ++b) {
          if (PointInRect(static_cast<int16_t>(x - (width - 400)), static_cast<int16_t>(y),
                          PanelButtons[b])) {
            clicked.insert(b);
          }
        }
      }
      if ((first == "key N" || first == "key M" || first == "key X") && std::getline(split, line)) {
        ++dialogs[first];
        answers.insert(first + " " + line);
      }
    }
  }
  EXPECT_EQ(screens.size(), 4u);
  EXPECT_EQ(clicked.size(), size_t{kButtonCount});
  for (const char* key : {"key N", "key M", "key X"}) {
    EXPECT_TRUE(answers.count(std::string(key) + " cancel")) << key;
    EXPECT_GT(dialogs[key], kSeeds) << key;
  }
  for (const std::string& file : kGestureObjectFiles) {
    EXPECT_TRUE(answers.count("key N open " + file)) << file;
    EXPECT_TRUE(answers.count("key M open " + file)) << file;
  }
  for (const std::string& file : kGestureTextureFiles) {
    EXPECT_TRUE(answers.count("key X open " + file)) << file;
  }
  for (const std::string& file : kGestureStartFiles) EXPECT_TRUE(lines.count("open " + file)) << file;
  for (const char* line : {"key F8", "key P", "key SPACE", "key ESCAPE", "quit"}) {
    EXPECT_TRUE(lines.count(line)) << line;
  }
}

TEST(GestureFuzz, ShrinkingKeepsOnlyTheGesturesThatFail) {
  GestureScript script;
  script.gestures = {"open sample.asc\n"};
  for (int i = 0; i < 40; ++i) script.gestures.push_back("frames " + std::to_string(i + 1) + "\n");
  script.gestures[13] = "key T\n";
  script.gestures[31] = "key D\n";
  int runs = 0;
  const GestureScript shrunk = ShrinkGestureScript(script, [&runs](const GestureScript& candidate) {
    ++runs;
    const auto& g = candidate.gestures;
    const auto t = std::find(g.begin(), g.end(), "key T\n");
    return t != g.end() && std::find(t, g.end(), "key D\n") != g.end();
  });
  EXPECT_EQ(shrunk.gestures, (std::vector<std::string>{"open sample.asc\n", "key T\n", "key D\n"}));
  EXPECT_LT(runs, 60);
}

}  // namespace
