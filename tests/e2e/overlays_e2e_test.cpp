// End-to-end: the overlays over the finished frame, through facetlume-headless.
#include <gtest/gtest.h>

#include <string>

#include "support/headless_run.h"

namespace {

constexpr int kTitle = 30, kViewportWidth = 964, kViewportHeight = 668;
constexpr uint32_t kYellow = 0xFFFF00, kGreen = 0x00FF00;

int Count(const Picture& shot, uint32_t colour) {
  int count = 0;
  for (int y = kTitle; y < kTitle + kViewportHeight; ++y) {
    for (int x = 0; x < kViewportWidth; ++x) count += shot.At(x, y) == colour;
  }
  return count;
}

TEST(OverlaysEndToEnd, TeapotShowsItsControlNetWhileBDerivesIsOn) {
  const std::string dir = TestDirectory("control-net");
  // Flat shading (Space five times from 14), the teapot (B), its net on (E), turned
  // about x for a while, then stopped; then the net off again.
  std::string script = "open " + SourcePath("assets/sample.asc") + "\nkey F12\n";
  for (int i = 0; i < 5; ++i) script += "key SPACE\n";
  script += "key B\nkey E\nframes 40\nkey F11\nframes 1\nscreenshot net.ppm\n"
            "key E\nframes 1\nscreenshot plain.ppm\n";
  const HeadlessResult run = RunHeadless(dir, script);
  ASSERT_EQ(run.exitCode, 0) << run.err;
  const Picture net = ReadPpm(dir + "/net.ppm"), plain = ReadPpm(dir + "/plain.ppm");
  ASSERT_EQ(net.width, 1366);
  ASSERT_EQ(plain.width, 1366);
  // The 306 control points' markers, many on top of each other, and the net's lines.
  EXPECT_GT(Count(net, kYellow), 100 * 36);
  EXPECT_LT(Count(plain, kYellow), 36);
  EXPECT_GT(Count(net, kGreen), Count(plain, kGreen) + 3000);
}

}  // namespace
