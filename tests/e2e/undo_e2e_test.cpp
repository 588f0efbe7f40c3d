// End-to-end: Ctrl+Z and Ctrl+Y over a committed vertex drag, a displacement and a
// generated object, through facetlume-headless.
#include <gtest/gtest.h>

#include <cstdlib>
#include <string>
#include <vector>

#include "support/headless_run.h"

namespace {

constexpr int kTitle = 30, kViewportWidth = 964, kViewportHeight = 668;
constexpr uint32_t kYellow = 0xFFFF00;

// The sample, stopped, as plain green lines with the vertex handles on.
std::string EditStart() {
  std::string script = "open " + SourcePath("assets/sample.asc") + "\nkey F11\n";
  for (int i = 0; i < 17; ++i) script += "key SPACE\n";
  return script + "key V\nframes 1\n";
}

// The top-left corner of a 6 x 6 handle with no other yellow around it, nearest the
// Viewport centre; (-1, -1) when there is none.
void FindLoneHandle(const Picture& shot, int* hx, int* hy) {
  const auto yellow = [&](int x, int y) { return shot.At(x, y) == kYellow; };
  int best = 1 << 30;
  *hx = *hy = -1;
  for (int y = kTitle + 10; y < kTitle + kViewportHeight - 10; ++y) {
    for (int x = 10; x < kViewportWidth - 60; ++x) {
      bool lone = true;
      for (int i = -1; i <= 6 && lone; ++i) {
        for (int j = -1; j <= 6 && lone; ++j) {
          const bool inside = i >= 0 && i < 6 && j >= 0 && j < 6;
          lone = yellow(x + i, y + j) == inside;
        }
      }
      const int distance =
          std::abs(x - kViewportWidth / 2) + std::abs(y - kTitle - kViewportHeight / 2);
      if (lone && distance < best) best = distance, *hx = x, *hy = y;
    }
  }
}

TEST(UndoEndToEnd, CtrlZAndCtrlYWalkBackAndForthOverTheMeshChanges) {
  const std::string dir = TestDirectory("undo");
  HeadlessResult run = RunHeadless(dir, EditStart() + "screenshot start.ppm\n");
  ASSERT_EQ(run.exitCode, 0) << run.err;
  int hx = 0, hy = 0;
  FindLoneHandle(ReadPpm(dir + "/start.ppm"), &hx, &hy);
  ASSERT_GE(hx, 0) << "no lone handle";
  // Drag the vertex 40 pixels right and release it on its handle: the drag is committed.
  const std::string to = std::to_string(hx + 3 + 40) + " " + std::to_string(hy + 3) + "\n";
  std::string script = EditStart() + "screenshot a.ppm\n" + "ldown " + std::to_string(hx + 4) +
                       " " + std::to_string(hy + 3) + "\nmove " + to + "lup " + to +
                       "frames 1\nscreenshot b.ppm\n"
                       "key D\nframes 1\nscreenshot c.ppm\n"
                       "key F2\nframes 1\nscreenshot d.ppm\n";
  for (const char* step : {"Z c2", "Z b2", "Z a2", "Z a3", "Y b3", "Y c3", "Y d2", "Y d3"}) {
    script += std::string("key CTRL+") + step[0] + "\nframes 1\nscreenshot " + (step + 2) +
              ".ppm\n";
  }
  run = RunHeadless(dir, script);
  ASSERT_EQ(run.exitCode, 0) << run.err;
  // The Viewport's pixels: the panel keeps showing "cur object" "hrt", as options are
  // not undone.
  const auto shot = [&](const char* name) {
    const Picture picture = ReadPpm(dir + "/" + name + ".ppm");
    std::vector<uint32_t> viewport;
    for (int y = kTitle; y < kTitle + kViewportHeight && picture.width == 1366; ++y) {
      for (int x = 0; x < kViewportWidth; ++x) viewport.push_back(picture.At(x, y));
    }
    return viewport;
  };
  ASSERT_EQ(shot("a").size(), size_t{kViewportWidth} * kViewportHeight);
  EXPECT_NE(shot("a"), shot("b")) << "the drag did not move the vertex";
  EXPECT_NE(shot("b"), shot("c")) << "the displacement changed nothing";
  EXPECT_NE(shot("c"), shot("d")) << "F2 did not build the heart";
  // Each undo shows the Mesh as it was before the step, down to the start and no further.
  EXPECT_EQ(shot("c2"), shot("c"));
  EXPECT_EQ(shot("b2"), shot("b"));
  EXPECT_EQ(shot("a2"), shot("a"));
  EXPECT_EQ(shot("a3"), shot("a"));
  // Each redo brings the next step back, up to the last and no further.
  EXPECT_EQ(shot("b3"), shot("b"));
  EXPECT_EQ(shot("c3"), shot("c"));
  EXPECT_EQ(shot("d2"), shot("d"));
  EXPECT_EQ(shot("d3"), shot("d"));
}

}  // namespace
