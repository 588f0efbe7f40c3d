// End-to-end: every draw model built draws the sample object, under its own name; the
// shadow and the glass draw a real object too.
#include <gtest/gtest.h>

#include <fstream>
#include <set>
#include <string>

#include "support/headless_run.h"

namespace {

constexpr int kTitle = 30, kViewportWidth = 964, kViewportHeight = 668;

// The sample sphere's outline covers about pi * 334^2 = 350 000 pixels at the start-up
// zoom; a solid model colours most of them.
constexpr int kSolidPixels = 200000;

int LitPixels(const Picture& shot) {
  int lit = 0;
  for (int y = kTitle; y < kTitle + kViewportHeight; ++y) {
    for (int x = 0; x < kViewportWidth; ++x) lit += shot.At(x, y) != 0;
  }
  return lit;
}

TEST(DrawModelsEndToEnd, EachSolidModelFillsTheObjectUnderItsName) {
  const std::string dir = TestDirectory("models");
  // Space steps "dr. model" from 14 through 15, 16, 17, 0, 1, ... 13.
  std::string script = "open " + SourcePath("assets/sample.asc") + "\nclock 777\n";
  for (int model = 15, step = 0; step < 17; ++step, model = (model + 1) % 18) {
    script += "key SPACE\nframes 1\nscreenshot m" + std::to_string(model) + ".ppm\n";
  }
  const HeadlessResult run = RunHeadless(dir, script);
  ASSERT_EQ(run.exitCode, 0) << run.err;
  for (int model : {0, 1, 2, 3, 4, 5, 6, 7, 8, 10, 15, 16, 17}) {
    const Picture shot = ReadPpm(dir + "/m" + std::to_string(model) + ".ppm");
    ASSERT_EQ(shot.width, 1366) << model;
    EXPECT_TRUE(ShowsDrawModelName(shot, model)) << model;
    EXPECT_GT(LitPixels(shot), kSolidPixels) << model;
  }
}

// The floor's pixels darkened by the shadow: the white and the red stripes less 175.
int ShadowPixels(const Picture& shot) {
  int shadowed = 0;
  for (int y = kTitle; y < kTitle + kViewportHeight; ++y) {
    for (int x = 0; x < kViewportWidth; ++x) {
      shadowed += shot.At(x, y) == 0x505050 || shot.At(x, y) == 0x500000;
    }
  }
  return shadowed;
}

TEST(DrawModelsEndToEnd, ShadowAndGlassDrawTheSampleAndARealObject) {
  struct Case {
    const char* name;
    std::string path;
    int objectPixels;  // at least this many lit by the glass
  };
  const Case cases[] = {
      {"sample", SourcePath("assets/sample.asc"), kSolidPixels},
      {"dolphin", SharedPath("testdata/objects/s80287-dolphin.3ds"), 30000},
  };
  for (const Case& c : cases) {
    const std::string dir = TestDirectory(std::string("shadow-glass-") + c.name);
    // Space steps "dr. model" from 14 to 17 and then to 0; U moves the spot light.
    const std::string script = "open " + c.path +
                               "\nclock 777\nkey F11\nkey SPACE\nkey SPACE\nkey SPACE\n"
                               "frames 1\nscreenshot glass.ppm\nkey SPACE\nframes 1\n"
                               "screenshot shadow.ppm\nclock 4242\nkey U\nframes 1\n"
                               "screenshot moved.ppm\n";
    const HeadlessResult run = RunHeadless(dir, script);
    ASSERT_EQ(run.exitCode, 0) << c.name << run.err;
    const Picture glass = ReadPpm(dir + "/glass.ppm"), shadow = ReadPpm(dir + "/shadow.ppm");
    const Picture moved = ReadPpm(dir + "/moved.ppm");
    ASSERT_EQ(shadow.width, 1366) << c.name;
    EXPECT_TRUE(ShowsDrawModelName(glass, 17)) << c.name;
    EXPECT_GT(LitPixels(glass), c.objectPixels) << c.name;
    EXPECT_TRUE(ShowsDrawModelName(shadow, 0)) << c.name;
    // The floor covers everything but row 0 and column 0, which stay black.
    EXPECT_EQ(LitPixels(shadow), (kViewportWidth - 1) * (kViewportHeight - 1)) << c.name;
    EXPECT_EQ(shadow.At(500, kTitle), 0u) << c.name;
    EXPECT_EQ(shadow.At(0, kTitle + 300), 0u) << c.name;
    EXPECT_GT(ShadowPixels(shadow), 5000) << c.name;
    EXPECT_NE(ShadowPixels(moved), ShadowPixels(shadow)) << c.name;
  }
}

TEST(DrawModelsEndToEnd, RawTextureShowsInTheTextureModel) {
  const std::string dir = TestDirectory("raw-model");
  // A RAW file of one colour: blue 0x20, green 0x40, red 0x80 in every pixel.
  std::string raw;
  for (int i = 0; i < 512 * 512; ++i) raw += "\x20\x40\x80";
  std::ofstream(dir + "/plain.raw", std::ios::binary) << raw;
  // Space from 14 five times to 1, then four more to 5 "Texture Maping".
  std::string script = "open " + SourcePath("assets/sample.asc") + "\nkey F11\n";
  for (int i = 0; i < 9; ++i) script += "key SPACE\n";
  script += "frames 1\nscreenshot before.ppm\nkey X\nopen plain.raw\nframes 1\nscreenshot after.ppm\n";
  const HeadlessResult run = RunHeadless(dir, script);
  ASSERT_EQ(run.exitCode, 0) << run.err;
  EXPECT_EQ(run.out, "");
  const Picture before = ReadPpm(dir + "/before.ppm"), after = ReadPpm(dir + "/after.ppm");
  ASSERT_TRUE(ShowsDrawModelName(after, 5));
  int plain = 0, striped = 0;
  for (int y = kTitle; y < kTitle + kViewportHeight; ++y) {
    for (int x = 0; x < kViewportWidth; ++x) {
      plain += after.At(x, y) == 0x804020;
      striped += before.At(x, y) == 0x804020;
    }
  }
  EXPECT_EQ(striped, 0);
  EXPECT_GT(plain, kSolidPixels);
}

// The colours of the Viewport's lit pixels, each once.
std::set<uint32_t> LitColours(const Picture& shot) {
  std::set<uint32_t> colours;
  for (int y = kTitle; y < kTitle + kViewportHeight; ++y) {
    for (int x = 0; x < kViewportWidth; ++x) {
      if (shot.At(x, y) != 0) colours.insert(shot.At(x, y));
    }
  }
  return colours;
}

TEST(DrawModelsEndToEnd, LineModelsDrawTheEdgesUnderTheirNames) {
  const std::string dir = TestDirectory("line-models");
  // Space from 14 thirteen times to 9, then on to 11, 12 and 13; the rotation stopped.
  std::string script = "open " + SourcePath("assets/sample.asc") + "\nclock 777\nkey F11\n";
  for (int i = 0; i < 13; ++i) script += "key SPACE\n";
  script += "frames 1\nscreenshot m9.ppm\nkey SPACE\nkey SPACE\nframes 1\nscreenshot m11.ppm\n"
            "key SPACE\nframes 1\nscreenshot m12.ppm\nkey SPACE\nframes 1\nscreenshot m13.ppm\n";
  const HeadlessResult run = RunHeadless(dir, script);
  ASSERT_EQ(run.exitCode, 0) << run.err;
  for (int model : {9, 11, 12, 13}) {
    const Picture shot = ReadPpm(dir + "/m" + std::to_string(model) + ".ppm");
    ASSERT_EQ(shot.width, 1366) << model;
    EXPECT_TRUE(ShowsDrawModelName(shot, model)) << model;
    // A wire frame: the lines of the sample's edges, far fewer pixels than its faces.
    EXPECT_GT(LitPixels(shot), 20000) << model;
    EXPECT_LT(LitPixels(shot), kSolidPixels / 2) << model;
    const std::set<uint32_t> colours = LitColours(shot);
    if (model == 13) {
      EXPECT_EQ(colours, std::set<uint32_t>{0x00FF00});
    } else if (model == 12) {
      // The two shades of the striped texture.
      EXPECT_EQ(colours.size(), 2u);
      EXPECT_EQ(colours.count(0x00FF00), 0u);
    } else {
      // Lit colours interpolated or read from the environment map along every line.
      EXPECT_GT(colours.size(), 30u) << model;
    }
  }
}

}  // namespace
