// End-to-end: dragging a vertex of the sample object with "edit mesh." "vert", through
// facetlume-headless.
#include <gtest/gtest.h>

#include <cstdlib>
#include <string>

#include "support/headless_run.h"

namespace {

constexpr int kTitle = 30, kViewportWidth = 964, kViewportHeight = 668;
constexpr uint32_t kYellow = 0xFFFF00;

// The sample, stopped, as plain green lines (Space 17 times from 14 to 13), with the
// vertex handles on ("V").
std::string EditStart() {
  std::string script = "open " + SourcePath("assets/sample.asc") + "\nkey F11\n";
  for (int i = 0; i < 17; ++i) script += "key SPACE\n";
  return script + "key V\nframes 1\n";
}

// A whole handle square with its top-left pixel at (x, y) in window coordinates.
bool HandleAt(const Picture& shot, int x, int y) {
  for (int row = y; row < y + 6; ++row) {
    for (int column = x; column < x + 6; ++column) {
      if (shot.At(column, row) != kYellow) return false;
    }
  }
  return true;
}

// A handle with no other yellow pixel in the ring around it.
bool LoneHandleAt(const Picture& shot, int x, int y) {
  if (!HandleAt(shot, x, y)) return false;
  for (int i = -1; i <= 6; ++i) {
    if (shot.At(x + i, y - 1) == kYellow || shot.At(x + i, y + 6) == kYellow ||
        shot.At(x - 1, y + i) == kYellow || shot.At(x + 6, y + i) == kYellow) {
      return false;
    }
  }
  return true;
}

TEST(MeshEditEndToEnd, DraggedVertexFollowsTheMouseAndStaysAfterTheRelease) {
  const std::string dir = TestDirectory("vertex-drag");
  HeadlessResult run = RunHeadless(dir, EditStart() + "screenshot before.ppm\n");
  ASSERT_EQ(run.exitCode, 0) << run.err;
  const Picture before = ReadPpm(dir + "/before.ppm");
  ASSERT_EQ(before.width, 1366);
  // The lone handle nearest the Viewport centre; its vertex is at (x + 3, y + 3).
  int bestX = -1, bestY = -1, bestDistance = 1 << 30;
  for (int y = kTitle + 10; y < kTitle + kViewportHeight - 10; ++y) {
    for (int x = 10; x < kViewportWidth - 60; ++x) {
      const int distance = std::abs(x - kViewportWidth / 2) + std::abs(y - kTitle - kViewportHeight / 2);
      if (distance < bestDistance && LoneHandleAt(before, x, y)) {
        bestX = x, bestY = y, bestDistance = distance;
      }
    }
  }
  ASSERT_GE(bestX, 0) << "no lone handle";
  const int vx = bestX + 3, vy = bestY + 3;
  // Press on it, move 40 pixels right: the press point is one pixel left of the mouse,
  // so the vertex moves 41.
  const std::string press = "ldown " + std::to_string(vx + 1) + " " + std::to_string(vy) + "\n";
  const std::string moveTo = std::to_string(vx + 41) + " " + std::to_string(vy) + "\n";
  run = RunHeadless(dir, EditStart() + press + "move " + moveTo + "frames 1\nscreenshot during.ppm\n" +
                             "lup " + moveTo + "frames 1\nscreenshot after.ppm\n");
  ASSERT_EQ(run.exitCode, 0) << run.err;
  const Picture during = ReadPpm(dir + "/during.ppm"), after = ReadPpm(dir + "/after.ppm");
  ASSERT_EQ(during.width, 1366);
  ASSERT_EQ(after.width, 1366);
  EXPECT_TRUE(HandleAt(during, bestX + 41, bestY));
  EXPECT_TRUE(HandleAt(after, bestX + 41, bestY));
  EXPECT_FALSE(HandleAt(during, bestX, bestY));
  EXPECT_FALSE(HandleAt(after, bestX, bestY));
  // The lines to the vertex followed it: the wire frame changed.
  int changed = 0;
  for (int y = kTitle; y < kTitle + kViewportHeight; ++y) {
    for (int x = 0; x < kViewportWidth; ++x) changed += before.At(x, y) != after.At(x, y);
  }
  EXPECT_GT(changed, 200);
}

}  // namespace
