// End-to-end: the real program driven by scripts through facetlume-headless.
#include <gtest/gtest.h>

#include <cstdio>
#include <fstream>
#include <sstream>
#include <string>

#include "platform/font.h"
#include "support/headless_run.h"

namespace {

// Four points whose box is (-1, -1) to (1, 1) already, at depth 0: on a 1366 x 768
// screen (Viewport 964 x 668, centre (482, 334), zoom 334) the first frame puts them at
// Viewport (148, 0), (816, 501), (649, 668) (one row past the bottom: not drawn), (482, 334).
constexpr const char* kFourPoints =
    "Named object: \"Quad\"\r\nTri-mesh, Vertices: 4     Faces: 2\r\nVertex list:\r\n"
    "Vertex 0:  X:-1.0     Y:-1.0     Z:0.0\r\n"
    "Vertex 1:  X:1.0     Y:0.5     Z:0.0\r\n"
    "Vertex 2:  X:0.5     Y:1.0     Z:0.0\r\n"
    "Vertex 3:  X:0.0     Y:0.0     Z:0.0\r\n"
    "Face list:\r\nFace 0:    A:0 B:1 C:2 AB:1 BC:1 CA:1\r\n"
    "Face 1:    A:0 B:2 C:3 AB:1 BC:1 CA:1\r\n";

constexpr int kTitle = 30;

std::string WriteObject(const std::string& dir) {
  std::ofstream(dir + "/quad.asc", std::ios::binary) << kFourPoints;
  return "quad.asc";
}

TEST(HeadlessEndToEnd, FirstFrameShowsTheNodesAtTheirPixels) {
  const std::string dir = TestDirectory("nodes");
  const HeadlessResult run = RunHeadless(
      dir, "open " + WriteObject(dir) + "\nframes 1\nscreenshot first.ppm\nquit\n");
  ASSERT_EQ(run.exitCode, 0) << run.err;
  EXPECT_EQ(run.out, "");
  const Picture shot = ReadPpm(dir + "/first.ppm");
  ASSERT_EQ(shot.width, 1366);
  ASSERT_EQ(shot.height, 798);
  int white = 0;
  for (int y = kTitle; y < kTitle + 668; ++y) {
    for (int x = 0; x < 964; ++x) white += shot.At(x, y) == 0xFFFFFF;
  }
  EXPECT_EQ(white, 3);
  EXPECT_EQ(shot.At(148, kTitle + 0), 0xFFFFFFu);
  EXPECT_EQ(shot.At(816, kTitle + 501), 0xFFFFFFu);
  EXPECT_EQ(shot.At(482, kTitle + 334), 0xFFFFFFu);
  // Below the Viewport lies the window background, not a point.
  EXPECT_EQ(shot.At(649, kTitle + 668), 0xC8C8C8u);
  EXPECT_EQ(shot.At(965, 300), 0xC8C8C8u);
}

TEST(HeadlessEndToEnd, TitleStripShowsTheDrawModelName) {
  const std::string dir = TestDirectory("title");
  const HeadlessResult run =
      RunHeadless(dir, "open " + WriteObject(dir) + "\nscreenshot title.ppm\n");
  ASSERT_EQ(run.exitCode, 0) << run.err;
  const Picture shot = ReadPpm(dir + "/title.ppm");
  ASSERT_EQ(shot.width, 1366);
  const std::string name = "Nodes of object                     ";
  for (size_t i = 0; i < name.size(); ++i) {
    for (int r = 0; r < 16; ++r) {
      const uint8_t bits = FontGlyphs[FontGlyphOffset(static_cast<unsigned char>(name[i]), r)];
      for (int k = 0; k < 8; ++k) {
        const uint32_t expected = (bits >> k & 1) ? 0xFFFFFF : 0x000000;
        ASSERT_EQ(shot.At(10 + static_cast<int>(i) * 8 + k, 10 + r), expected)
            << "character " << i << " row " << r << " column " << k;
      }
    }
  }
}

TEST(HeadlessEndToEnd, CancelledStartupDialogEndsQuietly) {
  const std::string dir = TestDirectory("cancel");
  const HeadlessResult run = RunHeadless(dir, "cancel\n");
  EXPECT_EQ(run.exitCode, 0);
  EXPECT_EQ(run.out, "");
  EXPECT_EQ(run.err, "");
  // An empty script answers the dialog as a cancel too.
  EXPECT_EQ(RunHeadless(dir, "# nothing\n").exitCode, 0);
}

TEST(HeadlessEndToEnd, UnreadableStartupFileShowsTheMessageAndEnds) {
  const std::string dir = TestDirectory("unreadable");
  std::ofstream(dir + "/wrong.3ds") << "invalid 3ds file\n";
  for (const char* path : {"missing.asc", "wrong.3ds"}) {
    const HeadlessResult run = RunHeadless(dir, std::string("open ") + path + "\nframes 5\n");
    EXPECT_EQ(run.out, "message: Not an 3d object file or read error.\n") << path;
    EXPECT_NE(run.exitCode, 0) << path;
  }
}

TEST(HeadlessEndToEnd, ScriptErrorsNameTheLineAndExitWith2) {
  const std::string dir = TestDirectory("errors");
  const std::string object = WriteObject(dir);
  const struct {
    std::string script;
    std::string where;
  } cases[] = {
      {"open " + object + "\n\n# comment\nfly away\n", "run.script:4:"},
      {"frames 1\n", "run.script:1:"},  // the start-up dialog wants open or cancel
      {"open " + object + "\nframes 0\n", "run.script:2:"},
      {"open " + object + "\nkey F13\n", "run.script:2:"},
      {"open " + object + "\nmove 10\n", "run.script:2:"},
      {"open " + object + "\nmove 40000 1\n", "run.script:2:"},
      {"open " + object + "\nkey CTRL+\n", "run.script:2:"},
      {"open " + object + "\ndrop\n", "run.script:2:"},
      {"screen 1024x768\nopen " + object + "\nscreen 1024x768\n", "run.script:3:"},
      {"screen 100x100\ncancel\n", "run.script:1:"},
  };
  for (const auto& c : cases) {
    const HeadlessResult run = RunHeadless(dir, c.script);
    EXPECT_EQ(run.exitCode, 2) << c.script;
    EXPECT_EQ(run.err.rfind(c.where, 0), 0u) << c.script << " gave: " << run.err;
  }
}

TEST(HeadlessEndToEnd, SlowestPassReportsTheLongestOfAllPasses) {
  const std::string dir = TestDirectory("slowest");
  // Five passes of the frames line, one each for the key, the end of the script and
  // the quit message it posts.
  const HeadlessResult run =
      RunHeadless(dir, "open " + WriteObject(dir) + "\nframes 5\nkey SPACE\n", "--slowest-pass");
  ASSERT_EQ(run.exitCode, 0) << run.err;
  double milliseconds = -1;
  unsigned passes = 0;
  ASSERT_EQ(std::sscanf(run.out.c_str(), "slowest frame pass: %lf ms of %u passes\n",
                        &milliseconds, &passes), 2) << run.out;
  EXPECT_EQ(passes, 8u);
  EXPECT_GT(milliseconds, 0.0);
  // Without the option nothing is reported.
  EXPECT_EQ(RunHeadless(dir, "open " + WriteObject(dir) + "\nframes 5\n").out, "");
}

TEST(HeadlessEndToEnd, BadCommandLineGivesUsage) {
  const std::string dir = TestDirectory("usage");
  const HeadlessResult run = RunHeadless(dir, "cancel\n", "--screen 12");
  EXPECT_EQ(run.exitCode, 2);
  EXPECT_NE(run.err.find("usage:"), std::string::npos);
}

TEST(HeadlessEndToEnd, TimingReportsEachFramesLineOnStderr) {
  const std::string dir = TestDirectory("timing");
  const std::string script = "open " + WriteObject(dir) +
                             "\nframes 3\nkey SPACE\nframes 40\nscreenshot s.ppm\nframes 1\n";
  const HeadlessResult plain = RunHeadless(dir, script);
  ASSERT_EQ(plain.exitCode, 0) << plain.err;
  EXPECT_EQ(plain.err, "");
  const Picture unstated = ReadPpm(dir + "/s.ppm");
  const HeadlessResult timed = RunHeadless(dir, script, "--timing");
  ASSERT_EQ(timed.exitCode, 0) << timed.err;
  EXPECT_EQ(timed.out, plain.out);
  EXPECT_EQ(ReadPpm(dir + "/s.ppm").pixels, unstated.pixels);
  // One line per frames line, in script order, with its count; a rate above 0.
  std::istringstream lines(timed.err);
  std::string line;
  for (int frames : {3, 40, 1}) {
    ASSERT_TRUE(std::getline(lines, line));
    const std::string prefix = "frames " + std::to_string(frames) + ": ";
    EXPECT_EQ(line.rfind(prefix, 0), 0u) << line;
    const size_t rate = line.find(" ms, ");
    ASSERT_NE(rate, std::string::npos) << line;
    EXPECT_GT(std::stod(line.substr(rate + 5)), 0.0) << line;
    EXPECT_NE(line.find(" frames per second"), std::string::npos) << line;
  }
  EXPECT_FALSE(std::getline(lines, line)) << line;
}

TEST(HeadlessEndToEnd, ScreenOptionSetsTheWindowSize) {
  const std::string dir = TestDirectory("screen");
  const HeadlessResult run = RunHeadless(
      dir, "open " + WriteObject(dir) + "\nscreenshot s.ppm\n", "--screen 1025x769");
  ASSERT_EQ(run.exitCode, 0) << run.err;
  const Picture shot = ReadPpm(dir + "/s.ppm");
  // Odd sizes are taken as the even ones below them.
  EXPECT_EQ(shot.width, 1024);
  EXPECT_EQ(shot.height, 768 + 30);
}

// A script may begin with the screen size and the clock, so that it replays on its own;
// they take the place of --screen and --clock.
TEST(HeadlessEndToEnd, LeadingScreenAndClockLinesActFromStartUp) {
  const std::string dir = TestDirectory("leading");
  // "r.s." (F2 three times) is swept from the profile placed at random at start-up.
  const std::string rest = "open " + WriteObject(dir) + "\nkey F2\nkey F2\nkey F2\nkey SPACE\n"
                           "frames 1\nscreenshot s.ppm\n";
  HeadlessResult run = RunHeadless(dir, "# recorded\nscreen 1024x768\nclock 4321\n" + rest,
                                   "--clock 7 --screen 800x600");
  ASSERT_EQ(run.exitCode, 0) << run.err;
  const Picture lines = ReadPpm(dir + "/s.ppm");
  ASSERT_EQ(lines.width, 1024);
  ASSERT_EQ(lines.height, 798);
  run = RunHeadless(dir, "screen 1024x768\n" + rest, "--clock 4321");
  ASSERT_EQ(run.exitCode, 0) << run.err;
  const Picture screenOnly = ReadPpm(dir + "/s.ppm");
  run = RunHeadless(dir, "screen 1024x768\nclock 99\n" + rest);
  ASSERT_EQ(run.exitCode, 0) << run.err;
  const Picture otherClock = ReadPpm(dir + "/s.ppm");
  EXPECT_TRUE(lines.pixels == screenOnly.pixels);
  EXPECT_FALSE(lines.pixels == otherClock.pixels) << "the clock line did not reach start-up";
}

}  // namespace
