// End-to-end: the generated objects of "cur object" and the profile editor, through
// facetlume-headless.
#include <gtest/gtest.h>

#include <string>

#include "objects/profile.h"
#include "raster/fill.h"
#include "support/headless_run.h"
#include "support/saved_object.h"
#include "ui/editor_bitmap.h"
#include "ui/profile_editor.h"

namespace {

// Editor pixel (0, 0) on the screen. Column 966 follows the 964 viewport columns and two
// background columns.
constexpr int kEditorLeft = 966, kEditorTop = 268;  // the editor area of a 1366 x 768 screen
constexpr int kViewportWidth = 964, kViewportHeight = 668;

// F11 stops the rotation, so two viewport pictures differ only through what a test does between
// them.
std::string Start() { return "open " + SourcePath("assets/sample.asc") + "\nkey F11\n"; }

std::string Repeat(const std::string& line, int times) {
  std::string lines;
  for (int i = 0; i < times; ++i) lines += line + "\n";
  return lines;
}

// The profile the program places at start-up when its clock reads clock.
void StartUpProfile(uint16_t clock) {
  // The seed comes first and each point draws x before y. With another order the same clock value
  // would place other points than the program does.
  RandomSeed = clock;
  for (EditorPoint& point : ProfileControlPoints) {
    point.x = static_cast<uint16_t>(RandomInRange(0, 399));
    point.y = static_cast<uint16_t>(RandomInRange(0, 399));
  }
  // The handles do not depend on the clock.
  AxisHandles[0] = {15, 15};
  AxisHandles[1] = {30, 30};
}

// Editor pixel (12, 15) is read at screen pixel (978, 283).
uint32_t EditorPixel(const Picture& shot, int x, int y) { return shot.At(kEditorLeft + x, kEditorTop + y); }

// Compares rows 30 to 697 and columns 0 to 963 only, so a changed title or button text does not
// count as a difference.
bool SameViewport(const Picture& a, const Picture& b) {
  for (int y = 30; y < 30 + kViewportHeight; ++y) {
    for (int x = 0; x < kViewportWidth; ++x) {
      if (a.At(x, y) != b.At(x, y)) return false;
    }
  }
  return true;
}

bool SameEditor(const Picture& a, const Picture& b) {
  for (int y = 0; y < kEditorSize; ++y) {
    for (int x = 0; x < kEditorSize; ++x) {
      if (EditorPixel(a, x, y) != EditorPixel(b, x, y)) return false;
    }
  }
  return true;
}

TEST(ObjectsEndToEnd, ProfileEditorShowsTheStartUpProfileOfTheClock) {
  const std::string dir = TestDirectory("profile-editor");
  const std::string script = Start() + Repeat("key F2", 3) + "frames 2\nscreenshot a.ppm\n";
  const HeadlessResult first = RunHeadless(dir, script, "--clock 4242");
  ASSERT_EQ(first.exitCode, 0) << first.err;
  const Picture shot = ReadPpm(dir + "/a.ppm");
  ASSERT_EQ(shot.width, 1366);

  // The editor area holds the profile placed from the clock: markers, tangent lines,
  // axis and samples, the ids left out.
  StartUpProfile(4242);
  // Draws in the test process from the globals just set; EditorBitmap then holds the expected
  // picture.
  DrawProfileEditor();
  int red = 0, green = 0, white = 0, cyan = 0;
  for (int y = 0; y < kEditorSize; ++y) {
    for (int x = 0; x < kEditorSize; ++x) {
      const uint32_t pixel = EditorPixel(shot, x, y);
      // ASSERT ends the test at the first differing pixel instead of reporting each one.
      ASSERT_EQ(pixel, EditorBitmap[y * kEditorSize + x] & 0x00FFFFFF) << x << ", " << y;
      red += pixel == 0xFF0000;
      green += pixel == 0x00FF00;
      white += pixel == 0xFFFFFF;
      cyan += pixel == 0x00FFFF;
    }
  }
  // The comparison above would also pass for two blank pictures; these lower bounds show that
  // something was drawn.
  EXPECT_GT(red, 8 * 10);
  EXPECT_GT(green, 100);
  EXPECT_GE(white, 12);
  EXPECT_GT(cyan, 40);  // the two axis handles, partly under the axis line
  // Three pixels left of axis handle 0, which stands at (15, 15).
  EXPECT_EQ(EditorPixel(shot, 12, 15), 0x00FFFFu);

  // Another clock places another profile.
  const HeadlessResult second = RunHeadless(dir, script, "--clock 977");
  ASSERT_EQ(second.exitCode, 0) << second.err;
  // The second run wrote its a.ppm over the first one in the same directory. The first picture is
  // still in shot, which was read before that.
  EXPECT_FALSE(SameEditor(shot, ReadPpm(dir + "/a.ppm")));
}

TEST(ObjectsEndToEnd, DraggingAProfilePointRebuildsTheObjectInTheNextFrame) {
  StartUpProfile(4242);
  DrawProfileEditor();
  // Any pixel of id 0 (point 0's marker, a line or a sample) grabs point 0.
  int grabX = -1, grabY = -1;
  // Scans row by row and stops at the first pixel whose top byte, the id, is 0. Index i turns back
  // into column i % kEditorSize and row i / kEditorSize.
  for (int i = 0; i < kEditorSize * kEditorSize && grabX < 0; ++i) {
    if (EditorBitmap[i] >> 24 == 0) grabX = i % kEditorSize, grabY = i / kEditorSize;
  }
  ASSERT_GE(grabX, 0);
  const std::string dir = TestDirectory("profile-drag");
  // Script coordinates are screen coordinates: at(200, 120) gives "1166 388".
  const auto at = [](int x, int y) {
    return std::to_string(kEditorLeft + x) + " " + std::to_string(kEditorTop + y);
  };
  // The second picture comes one frame after the move with the button still down, so the object
  // must be rebuilt during the drag and not on release.
  const HeadlessResult run = RunHeadless(
      dir, Start() + Repeat("key F2", 3) + "frames 2\nscreenshot before.ppm\nldown " +
               at(grabX, grabY) + "\nmove " + at(200, 120) + "\nframes 1\nscreenshot after.ppm\n" +
               "lup " + at(200, 120) + "\nframes 1\nscreenshot released.ppm\n",
      "--clock 4242");
  ASSERT_EQ(run.exitCode, 0) << run.err;
  const Picture before = ReadPpm(dir + "/before.ppm"), after = ReadPpm(dir + "/after.ppm");
  const Picture released = ReadPpm(dir + "/released.ppm");
  ASSERT_EQ(before.width, 1366);
  EXPECT_FALSE(SameViewport(before, after));
  EXPECT_TRUE(SameViewport(after, released));
  // Point 0 now stands at (200, 120): its marker lies left of it.
  ProfileControlPoints[0] = {200, 120};
  // The other points keep their start-up places, so the comparison also fails if the drag moved
  // any of them. Point 0 must stand exactly at the pointer, whichever of its pixels was grabbed.
  DrawProfileEditor();
  for (int y = 0; y < kEditorSize; ++y) {
    for (int x = 0; x < kEditorSize; ++x) {
      ASSERT_EQ(EditorPixel(after, x, y), EditorBitmap[y * kEditorSize + x] & 0x00FFFFFF)
          << x << ", " << y;
    }
  }
}

TEST(ObjectsEndToEnd, EachGeneratedObjectSavedWithF8ReadsBackWithItsCounts) {
  struct Case {
    int presses;
    uint32_t vertices, faces;
  };
  // F2 steps on from the loaded file: three presses reach "r.s.", four "pipe" and five "r.sp". A
  // sixth would return to the file, so one to five cover the generated objects.
  const Case cases[] = {{1, 76, 108}, {2, 4, 4}, {3, 288, 528}, {4, 264, 456}, {5, 276, 504}};
  for (const Case& c : cases) {
    SCOPED_TRACE(c.presses);
    // Each case has its own directory, so a file saved by another case cannot be read back by
    // mistake.
    const std::string dir = TestDirectory("generated-" + std::to_string(c.presses));
    const HeadlessResult run =
        RunHeadless(dir, Start() + Repeat("key F2", c.presses) + "frames 1\nkey F8\nframes 1\n");
    ASSERT_EQ(run.exitCode, 0) << run.err;
    // A failed save prints a message, so empty output means both files were written without
    // complaint.
    EXPECT_EQ(run.out, "");
    for (const char* file : {"/object.asc", "/object.3ds"}) {
      const SavedObject saved = ReadSavedObject(dir + file);
      ASSERT_TRUE(saved.read) << file;
      EXPECT_EQ(saved.vertices.size(), c.vertices) << file;
      EXPECT_EQ(saved.faces.size(), c.faces) << file;
    }
  }
}

TEST(ObjectsEndToEnd, PipeThenPipeAndSurfaceLeaveTheZoomWhereItWas) {
  const std::string dir = TestDirectory("pipe-zoom");
  // "file" -> ... -> "pipe" (zoom x 0.2) -> "r.sp" (x 5.0) -> "file" again.
  const HeadlessResult run = RunHeadless(
      dir, Start() + "frames 1\nscreenshot file.ppm\n" + Repeat("key F2", 4) +
               "frames 1\nscreenshot pipe.ppm\n" + Repeat("key F2", 2) + "frames 1\nscreenshot again.ppm\n");
  ASSERT_EQ(run.exitCode, 0) << run.err;
  const Picture file = ReadPpm(dir + "/file.ppm");
  ASSERT_EQ(file.width, 1366);
  // Shows that the key presses changed the view at all; without it the next check would also pass
  // if F2 did nothing. The zoom returns because 0.2 * 5.0 is 1.
  EXPECT_FALSE(SameViewport(file, ReadPpm(dir + "/pipe.ppm")));
  EXPECT_TRUE(SameViewport(file, ReadPpm(dir + "/again.ppm")));
}

}  // namespace
