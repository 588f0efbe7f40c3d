// End-to-end: dragging a vertex of the sample object with "edit mesh." "vert", through
// facetlume-headless.
#include <gtest/gtest.h>

#include <cmath>
#include <cstdlib>
#include <fstream>
#include <string>
#include <vector>

#include "support/headless_run.h"
#include "support/saved_object.h"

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
      const int distance =
          std::abs(x - kViewportWidth / 2) + std::abs(y - kTitle - kViewportHeight / 2);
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
  run = RunHeadless(dir, EditStart() + press + "move " + moveTo +
                             "frames 1\nscreenshot during.ppm\nlup " + moveTo +
                             "frames 1\nscreenshot after.ppm\n");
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

// Four vertices well apart on the screen, in two faces: the object is of unit size as
// it stands, so the reader keeps its coordinates.
constexpr const char* kQuadAsc =
    "Named object: \"Quad\"\r\n"
    "Tri-mesh, Vertices: 4     Faces: 2\r\n"
    "Vertex list:\r\n"
    "Vertex 0:  X:-1     Y:-0.5     Z:0\r\n"
    "Vertex 1:  X:1     Y:-0.5     Z:0.5\r\n"
    "Vertex 2:  X:0.6     Y:0.5     Z:-0.5\r\n"
    "Vertex 3:  X:-0.4     Y:0.4     Z:0.3\r\n"
    "Face list:\r\n"
    "Face 0:    A:0 B:1 C:2 AB:1 BC:1 CA:1\r\n"
    "Face 1:    A:0 B:2 C:3 AB:1 BC:1 CA:1\r\n";

// The vertices saved in dir's object.3ds and object.asc; empty when a file is refused.
std::vector<Vec3> Saved3ds(const std::string& dir) { return ReadSavedObject(dir + "/object.3ds").vertices; }
std::vector<Vec3> SavedAsc(const std::string& dir) { return ReadSavedObject(dir + "/object.asc").vertices; }

int Rounded(float value) { return static_cast<int>(std::nearbyint(value)); }

TEST(MeshEditEndToEnd, VertexFaceAndEdgeDragsSavedWithF8ReadBackMoved) {
  // Stopped, vertex handles on; the saved files hold the screen positions as shown.
  const auto start = [](const std::string& dir) {
    std::ofstream(dir + "/quad.asc", std::ios::binary) << kQuadAsc;
    return std::string("open quad.asc\nkey F11\nkey V\n");
  };
  const std::string baseDir = TestDirectory("drag-save-base");
  HeadlessResult run = RunHeadless(baseDir, start(baseDir) + "frames 1\nkey F8\n");
  ASSERT_EQ(run.exitCode, 0) << run.err;
  const std::vector<Vec3> shown = Saved3ds(baseDir);
  ASSERT_EQ(shown.size(), 4u);

  struct Case {
    const char* name;
    int modeKeys;    // further presses of V: 0 "vert", 1 "face", 2 "edge"
    float x, y;      // the handle's point on the screen
    bool moved[4];
  };
  const Vec3 &p0 = shown[0], &p1 = shown[1], &p2 = shown[2], &p3 = shown[3];
  const Case cases[] = {
      {"vertex", 0, p1.x, p1.y, {false, true, false, false}},
      {"face", 1, (p0.x + p1.x + p2.x) / 3, (p0.y + p1.y + p2.y) / 3, {true, true, true, false}},
      {"edge", 2, (p2.x + p3.x) / 2, (p2.y + p3.y) / 2, {false, false, true, true}},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    const std::string dir = TestDirectory(std::string("drag-save-") + c.name);
    std::string script = start(dir);
    for (int i = 0; i < c.modeKeys; ++i) script += "key V\n";
    // The press point is one pixel left of the mouse; moving 20 pixels right moves 21.
    const int x = Rounded(c.x) + 1, y = Rounded(c.y) + kTitle;
    const std::string to = std::to_string(x + 20) + " " + std::to_string(y) + "\n";
    script += "frames 1\nldown " + std::to_string(x) + " " + std::to_string(y) + "\nmove " + to +
              "frames 1\nlup " + to + "frames 1\nkey F8\n";
    run = RunHeadless(dir, script);
    ASSERT_EQ(run.exitCode, 0) << run.err;
    EXPECT_EQ(run.out, "");
    for (const std::vector<Vec3>& saved : {Saved3ds(dir), SavedAsc(dir)}) {
      ASSERT_EQ(saved.size(), 4u);
      for (int v = 0; v < 4; ++v) {
        EXPECT_NEAR(saved[v].x, shown[v].x + (c.moved[v] ? 21.0f : 0.0f), 1e-3) << "vertex " << v;
        EXPECT_NEAR(saved[v].y, shown[v].y, 1e-3) << "vertex " << v;
        EXPECT_NEAR(saved[v].z, shown[v].z, 1e-3) << "vertex " << v;
      }
    }
  }
}

}  // namespace
