// End-to-end: the picture of every draw model is the same whatever --threads asks for,
// and a bad --threads count is refused with the usage line.
#include <gtest/gtest.h>

#include <filesystem>
#include <fstream>
#include <sstream>
#include <string>

#include "support/headless_run.h"

namespace {

std::string ReadBytes(const std::string& path) {
  std::ifstream in(path, std::ios::binary);
  std::stringstream bytes;
  bytes << in.rdbuf();
  return bytes.str();
}

// The sample object zoomed in past every edge of the Viewport and turning about x, then
// each of the 18 draw models after two frames, once without and once with motion blur.
std::string EveryModelScript() {
  std::string script = "open " + SourcePath("assets/sample.asc") + "\nclock 777\n";
  script += "key F3\nkey F3\nkey F3\nkey F3\nkey F12\nframes 2\n";
  for (const char* blur : {"", "key F1\n"}) {
    script += blur;
    for (int step = 0; step < 18; ++step) {
      script += "key SPACE\nframes 2\nscreenshot " + std::string(*blur ? "b" : "m") +
                std::to_string(step) + ".ppm\n";
    }
  }
  return script;
}

TEST(ThreadsEndToEnd, EveryThreadCountDrawsTheSamePictures) {
  const std::string script = EveryModelScript();
  const std::string specifiedDir = TestDirectory("threads-specified");
  const HeadlessResult specified = RunHeadless(specifiedDir, script, "--screen 640x480");
  ASSERT_EQ(specified.exitCode, 0) << specified.err;
  for (const char* threads : {"1", "3", "8", "16"}) {
    const std::string dir = TestDirectory(std::string("threads-") + threads);
    const HeadlessResult run =
        RunHeadless(dir, script, std::string("--screen 640x480 --threads ") + threads);
    ASSERT_EQ(run.exitCode, 0) << run.err;
    for (const char* kind : {"m", "b"}) {
      for (int step = 0; step < 18; ++step) {
        const std::string name = "/" + std::string(kind) + std::to_string(step) + ".ppm";
        const std::string expected = ReadBytes(specifiedDir + name);
        ASSERT_GT(expected.size(), 640u * 510u * 3u);
        EXPECT_TRUE(ReadBytes(dir + name) == expected) << threads << " threads, " << name;
        std::filesystem::remove(dir + name);
      }
    }
  }
}

TEST(ThreadsEndToEnd, BadThreadCountGivesUsage) {
  for (const char* count : {"0", "65", "2x", "-1", ""}) {
    const std::string dir = TestDirectory("threads-usage");
    const HeadlessResult run = RunHeadless(dir, "cancel\n", std::string("--threads '") + count + "'");
    EXPECT_EQ(run.exitCode, 2) << count;
    EXPECT_NE(run.err.find("usage:"), std::string::npos) << count;
  }
}

}  // namespace
