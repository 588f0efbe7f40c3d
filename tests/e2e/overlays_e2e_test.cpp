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
  script +=
      "key B\nkey E\nframes 40\nkey F11\nframes 1\nscreenshot net.ppm\n"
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

struct Box {
  int left = -1, top = -1, right = -1, bottom = -1;
  bool operator==(const Box&) const = default;
};

// The green rectangle outline of the Viewport: the first and last rows holding a green run
// of at least 60 pixels, which must both span the same columns, joined by green sides.
Box GreenBox(const Picture& shot) {
  Box box;
  for (int y = kTitle; y < kTitle + kViewportHeight; ++y) {
    for (int x = 0; x < kViewportWidth; ++x) {
      int end = x;
      while (end < kViewportWidth && shot.At(end, y) == kGreen) ++end;
      if (end - x >= 60) {
        if (box.top < 0) box = {x, y, end - 1, y};
        if (x == box.left && end - 1 == box.right) box.bottom = y;
      }
      x = end;
    }
  }
  for (int y = box.top; box.top >= 0 && y <= box.bottom; ++y) {
    if (shot.At(box.left, y) != kGreen || shot.At(box.right, y) != kGreen) return {};
  }
  return box;
}

TEST(OverlaysEndToEnd, SurfaceOfRevolutionShowsTheBoxOfItsCurrentSegment) {
  const std::string dir = TestDirectory("segment-box");
  // Flat shading, "cur object" "r.s." (F2 three times), then the other segment (F9).
  std::string script = "open " + SourcePath("assets/sample.asc") + "\nclock 99\nkey F11\n";
  for (int i = 0; i < 5; ++i) script += "key SPACE\n";
  script +=
      "key F2\nkey F2\nkey F2\nframes 1\nscreenshot first.ppm\n"
      "key F9\nframes 1\nscreenshot second.ppm\n";
  const HeadlessResult run = RunHeadless(dir, script);
  ASSERT_EQ(run.exitCode, 0) << run.err;
  const Picture first = ReadPpm(dir + "/first.ppm"), second = ReadPpm(dir + "/second.ppm");
  ASSERT_EQ(first.width, 1366);
  ASSERT_EQ(second.width, 1366);
  const Box a = GreenBox(first), b = GreenBox(second);
  EXPECT_GE(a.top, 0);
  EXPECT_GT(a.bottom, a.top + 20);
  EXPECT_GE(b.top, 0);
  EXPECT_GT(b.bottom, b.top + 20);
  EXPECT_FALSE(a == b);  // each segment has a box of its own
  // Inside the Viewport by at least the box limits.
  for (const Box& box : {a, b}) {
    EXPECT_GE(box.left, 1);
    EXPECT_GE(box.top, kTitle + 1);
    EXPECT_LE(box.right, kViewportWidth - 3);
    EXPECT_LE(box.bottom, kTitle + kViewportHeight - 3);
  }
}

}  // namespace
