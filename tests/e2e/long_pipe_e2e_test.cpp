// End-to-end: the long pipe through facetlume-headless: the editing view with its curve,
// control polygon and handles, a dragged control point, and the tube of "calc" shown
// in draw model 2 and saved with F8.
#include <gtest/gtest.h>

#include <cmath>
#include <filesystem>
#include <numbers>
#include <string>

#include "support/headless_run.h"
#include "support/saved_object.h"

namespace {

constexpr int kTitle = 30, kViewportWidth = 964, kViewportHeight = 668;
constexpr uint32_t kYellow = 0xFFFF00, kGreen = 0x00FF00, kWhite = 0xFFFFFF;

// The sample object, the rotation stopped, and "Long pipe" "edit" on the start-up circle
// of 25 control points, which at the start-up zoom of 334 lie on a circle of 334 pixels
// around the Viewport centre (482, 334).
std::string EditStart() {
  return "open " + SourcePath("assets/sample.asc") + "\nkey F11\nkey P\nframes 1\n";
}

struct Point {
  int x, y;  // window pixels
};

Point ControlPoint(int i) {
  const double angle = i * std::numbers::pi / 12.0;
  return {static_cast<int>(std::lround(482.0 + 334.0 * std::cos(angle))),
          static_cast<int>(std::lround(334.0 + 334.0 * std::sin(angle))) + kTitle};
}

// A whole handle square around the window point p.
bool HandleAround(const Picture& shot, Point p) {
  for (int y = p.y - 3; y < p.y + 3; ++y) {
    for (int x = p.x - 3; x < p.x + 3; ++x) {
      if (shot.At(x, y) != kYellow) return false;
    }
  }
  return true;
}

bool YellowAround(const Picture& shot, Point p) {
  for (int y = p.y - 3; y < p.y + 3; ++y) {
    for (int x = p.x - 3; x < p.x + 3; ++x) {
      if (shot.At(x, y) == kYellow) return true;
    }
  }
  return false;
}

int CountInViewport(const Picture& shot, uint32_t colour) {
  int count = 0;
  for (int y = kTitle; y < kTitle + kViewportHeight; ++y) {
    for (int x = 0; x < kViewportWidth; ++x) count += shot.At(x, y) == colour ? 1 : 0;
  }
  return count;
}

bool SameViewport(const Picture& a, const Picture& b) {
  for (int y = kTitle; y < kTitle + kViewportHeight; ++y) {
    for (int x = 0; x < kViewportWidth; ++x) {
      if (a.At(x, y) != b.At(x, y)) return false;
    }
  }
  return true;
}

TEST(LongPipeEndToEnd, EditShowsTheCurveItsPolygonAndTheHandlesOnly) {
  const std::string dir = TestDirectory("long-pipe-edit");
  // "edit mesh." "vert" and "save obj." change nothing while the pipe is edited.
  const HeadlessResult run = RunHeadless(
      dir, EditStart() + "screenshot edit.ppm\nkey V\nframes 1\nscreenshot vert.ppm\nkey F8\n");
  ASSERT_EQ(run.exitCode, 0) << run.err;
  const Picture edit = ReadPpm(dir + "/edit.ppm"), vert = ReadPpm(dir + "/vert.ppm");
  ASSERT_EQ(edit.width, 1366);
  ASSERT_EQ(vert.width, 1366);
  // Points 6 and 18 lie on the Viewport's bottom and top edges: no handle there.
  for (int i = 0; i < 25; ++i) {
    const Point p = ControlPoint(i);
    if (i == 6 || i == 18) continue;
    EXPECT_TRUE(HandleAround(edit, p)) << i;
  }
  EXPECT_FALSE(YellowAround(edit, {482, kTitle + 3}));
  // The polygon from point 0 to point 1, and none into point 6 below the Viewport.
  const Point a = ControlPoint(0), b = ControlPoint(1);
  const int midY = (a.y + b.y) / 2;
  bool sideDrawn = false;
  for (int x = (a.x + b.x) / 2 - 2; x <= (a.x + b.x) / 2 + 2; ++x) {
    sideDrawn = sideDrawn || edit.At(x, midY) == kGreen;
  }
  EXPECT_TRUE(sideDrawn);
  const Point five = ControlPoint(5);
  for (int x = five.x - 40; x < five.x - 4; ++x) {
    for (int y = five.y; y < kTitle + kViewportHeight; ++y) {
      ASSERT_NE(edit.At(x, y), kGreen) << x << ", " << y;
    }
  }
  // At most the curve's 96 samples are white; the sample object's 162 nodes are not drawn.
  const int white = CountInViewport(edit, kWhite);
  EXPECT_GT(white, 50);
  EXPECT_LE(white, 96);
  EXPECT_TRUE(SameViewport(edit, vert));
  EXPECT_FALSE(std::filesystem::exists(dir + "/object.asc"));
  EXPECT_FALSE(std::filesystem::exists(dir + "/object.3ds"));
}

TEST(LongPipeEndToEnd, DraggedControlPointFollowsTheMouseAndStays) {
  const std::string dir = TestDirectory("long-pipe-drag");
  const Point p = ControlPoint(3);
  // The press is taken one pixel left of the mouse; the point follows the mouse 60 right
  // and 100 up.
  const std::string to = std::to_string(p.x + 60) + " " + std::to_string(p.y - 100) + "\n";
  const std::string press = "ldown " + std::to_string(p.x + 1) + " " + std::to_string(p.y) + "\n";
  const HeadlessResult run =
      RunHeadless(dir, EditStart() + press + "move " + to + "frames 1\nscreenshot during.ppm\n" +
                           "lup " + to + "frames 1\nscreenshot after.ppm\n");
  ASSERT_EQ(run.exitCode, 0) << run.err;
  const Picture during = ReadPpm(dir + "/during.ppm"), after = ReadPpm(dir + "/after.ppm");
  ASSERT_EQ(during.width, 1366);
  ASSERT_EQ(after.width, 1366);
  const Point moved = {p.x + 60, p.y - 100};
  for (const Picture* shot : {&during, &after}) {
    EXPECT_TRUE(HandleAround(*shot, moved));
    EXPECT_FALSE(YellowAround(*shot, p));
    EXPECT_TRUE(HandleAround(*shot, ControlPoint(2)));
    EXPECT_TRUE(HandleAround(*shot, ControlPoint(4)));
  }
  EXPECT_TRUE(SameViewport(during, after));
}

TEST(LongPipeEndToEnd, CalcShowsTheTubeAndSavesIt) {
  const std::string dir = TestDirectory("long-pipe-calc");
  std::string script = EditStart();
  for (int i = 0; i < 6; ++i) script += "key SPACE\n";  // draw model 14 on to 2
  script += "key P\nframes 1\nscreenshot calc.ppm\nkey F8\n";
  const HeadlessResult run = RunHeadless(dir, script);
  ASSERT_EQ(run.exitCode, 0) << run.err;
  const Picture calc = ReadPpm(dir + "/calc.ppm");
  ASSERT_EQ(calc.width, 1366);
  EXPECT_TRUE(ShowsDrawModelName(calc, 2));
  // The Bezier tube runs round the circle from point 0 to point 21 (315 degrees), scaled
  // to unit size with its half-width: its centre line lies about 320 pixels from the
  // centre. Shaded there, black in the middle and in the gap of the last segment.
  const auto shaded = [&](int x, int y) {
    const uint32_t c = calc.At(x, y + kTitle);
    return c != 0 && c != kWhite && c != kGreen && c != kYellow;
  };
  EXPECT_TRUE(shaded(482 - 320, 334));
  EXPECT_TRUE(shaded(482, 334 + 320));
  EXPECT_TRUE(shaded(482, 334 - 320));
  EXPECT_FALSE(shaded(482, 334));
  const double gap = 337.5 * std::numbers::pi / 180.0;
  EXPECT_FALSE(shaded(482 + static_cast<int>(320 * std::cos(gap)),
                      334 + static_cast<int>(320 * std::sin(gap))));
  EXPECT_EQ(CountInViewport(calc, kYellow), 0);

  for (const char* file : {"/object.asc", "/object.3ds"}) {
    const SavedObject saved = ReadSavedObject(dir + file);
    ASSERT_TRUE(saved.read) << file;
    EXPECT_EQ(saved.vertices.size(), 336u) << file;
    EXPECT_EQ(saved.faces.size(), 656u) << file;
  }
}

}  // namespace
