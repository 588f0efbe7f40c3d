// End-to-end: the tea set by the "bezier sr." button (key B), through facetlume-headless.
#include <gtest/gtest.h>

#include <algorithm>
#include <string>
#include <vector>

#include "mesh/options.h"
#include "objects/bezier.h"
#include "support/headless_run.h"
#include "support/saved_object.h"

namespace {

constexpr int kTitle = 30, kViewportWidth = 964, kViewportHeight = 668;
constexpr int kCentreX = kViewportWidth / 2;
constexpr int kZoom = kViewportHeight / 2;  // pixels per model unit at start-up
constexpr int kGouraud = 2;

// Stops the rotation and steps "dr. model" from 14 through 15, 16, 17, 0 and 1 (which
// builds the light map) to 2, "Gouraud Shading".
std::string StartInGouraud() {
  std::string script = "open " + SourcePath("assets/sample.asc") + "\nclock 4242\nkey F11\n";
  for (int i = 0; i < 6; ++i) script += "key SPACE\n";
  return script + "frames 1\n";
}

// The lit pixels of the Viewport: how many, their bounding box in Viewport pixels.
struct Silhouette {
  int pixels = 0;
  int left = kViewportWidth, right = -1, top = kViewportHeight, bottom = -1;
  int Width() const { return right - left + 1; }
  int Height() const { return bottom - top + 1; }
};

Silhouette SilhouetteOf(const Picture& shot) {
  Silhouette s;
  for (int y = 0; y < kViewportHeight; ++y) {
    for (int x = 0; x < kViewportWidth; ++x) {
      if (shot.At(x, kTitle + y) == 0) continue;
      ++s.pixels;
      s.left = std::min(s.left, x);
      s.right = std::max(s.right, x);
      s.top = std::min(s.top, y);
      s.bottom = std::max(s.bottom, y);
    }
  }
  return s;
}

TEST(TeasetEndToEnd, EachPieceShowsInGouraudShadingAndOffBringsBackTheObject) {
  const std::string dir = TestDirectory("teaset");
  const HeadlessResult run = RunHeadless(
      dir, StartInGouraud() +
               "screenshot file.ppm\n"
               "key B\nframes 1\nscreenshot pot.ppm\n"
               "key B\nframes 1\nscreenshot cup.ppm\n"
               "key B\nframes 1\nscreenshot spoon.ppm\n"
               "key B\nframes 1\nscreenshot off.ppm\n");
  ASSERT_EQ(run.exitCode, 0) << run.err;
  EXPECT_EQ(run.out, "");

  struct Piece {
    const char* name;
    int minimumPixels;
    // The published axes seen at the start-up angle: the teapot from above (z up) with
    // spout and handle left and right, the cup and saucer from the side (y up), the
    // spoon along the screen's y.
    bool (*shape)(const Silhouette&);
  };
  const Piece pieces[] = {
      {"pot", 100000, [](const Silhouette& s) { return s.Width() * 10 > s.Height() * 14; }},
      {"cup", 60000, [](const Silhouette& s) { return s.Width() > 2 * s.Height(); }},
      {"spoon", 30000, [](const Silhouette& s) { return s.Height() > 3 * s.Width(); }},
  };
  for (const Piece& piece : pieces) {
    SCOPED_TRACE(piece.name);
    const Picture shot = ReadPpm(dir + "/" + piece.name + ".ppm");
    ASSERT_EQ(shot.width, 1366);
    EXPECT_TRUE(ShowsDrawModelName(shot, kGouraud));
    const Silhouette s = SilhouetteOf(shot);
    EXPECT_GT(s.pixels, piece.minimumPixels);
    EXPECT_TRUE(piece.shape(s)) << s.Width() << " x " << s.Height();
    // Built from normalised control points, the surface lies within the unit box.
    EXPECT_GE(s.left, kCentreX - kZoom - 1);
    EXPECT_LE(s.right, kCentreX + kZoom + 1);
  }

  // "off " rebuilds the object file's Mesh at the zoom it had: the same picture.
  const Picture before = ReadPpm(dir + "/file.ppm"), after = ReadPpm(dir + "/off.ppm");
  ASSERT_EQ(before.width, 1366);
  ASSERT_EQ(after.width, 1366);
  EXPECT_TRUE(before.pixels == after.pixels);
  EXPECT_FALSE(ReadPpm(dir + "/pot.ppm").pixels == before.pixels);
}

TEST(TeasetEndToEnd, EachPieceSavedWithF8ReadsBackWithItsWeldedCounts) {
  struct Case {
    const char* name;
    int presses;                 // of B: 1 pot, 2 cup, 3 spoon
    uint8_t tolerance;           // "set ap tol"; key A steps it from 1 to 2
    uint16_t vertices, faces;    // the welded counts
  };
  const Case cases[] = {
      {"pot", 1, 1, 2081, 4096},
      {"cup", 2, 1, 1711, 3328},
      {"spoon", 3, 2, 1046, 2048},
  };
  ZeroBaseBezierPatchIndices();
  const uint8_t startTolerance = PanelButtons[kButtonBezierTolerance].Value;
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    const std::string dir = TestDirectory(std::string("teaset-save-") + c.name);
    std::string script = "open " + SourcePath("assets/sample.asc") + "\nclock 4242\n";
    if (c.tolerance != startTolerance) script += "key A\n";
    for (int i = 0; i < c.presses; ++i) script += "key B\n";
    const HeadlessResult run = RunHeadless(dir, script + "frames 2\nkey F8\nframes 1\n");
    ASSERT_EQ(run.exitCode, 0) << run.err;
    EXPECT_EQ(run.out, "");

    // The faces are saved as the build lists them, welded corners and all.
    PanelButtons[kButtonBezierTolerance].Value = c.tolerance;
    BuildBezierSurface(static_cast<uint8_t>(c.presses));
    const std::vector<Face> built(Faces, Faces + FaceCount);
    PanelButtons[kButtonBezierTolerance].Value = startTolerance;
    ASSERT_EQ(VertexCount, c.vertices);
    FreeMesh();
    VertexCount = FaceCount = 0;

    const SavedObject text = ReadSavedObject(dir + "/object.asc");
    const SavedObject image = ReadSavedObject(dir + "/object.3ds");
    ASSERT_TRUE(text.read);
    ASSERT_TRUE(image.read);
    for (const SavedObject* saved : {&text, &image}) {
      ASSERT_EQ(saved->vertices.size(), c.vertices);
      ASSERT_EQ(saved->faces.size(), c.faces);
      for (size_t f = 0; f < built.size(); ++f) {
        const Face& face = saved->faces[f];
        ASSERT_TRUE(face.a == built[f].a && face.b == built[f].b && face.c == built[f].c) << f;
      }
    }
    for (size_t v = 0; v < text.vertices.size(); ++v) {
      // Six decimals of Viewport pixels read back within a float step at 1024.
      ASSERT_NEAR(text.vertices[v].x, image.vertices[v].x, 1e-4f) << v;
      ASSERT_NEAR(text.vertices[v].y, image.vertices[v].y, 1e-4f) << v;
      ASSERT_NEAR(text.vertices[v].z, image.vertices[v].z, 1e-4f) << v;
    }
  }
}

}  // namespace
