// End-to-end: files dropped on the window load as objects, and Ctrl+R reads the object
// file again from the disk, through facetlume-headless.
#include <gtest/gtest.h>

#include <filesystem>
#include <string>
#include <vector>

#include "support/headless_run.h"

namespace {

constexpr int kTitle = 30, kViewportWidth = 964, kViewportHeight = 668;

std::vector<uint32_t> Viewport(const std::string& path) {
  const Picture picture = ReadPpm(path);
  std::vector<uint32_t> viewport;
  for (int y = kTitle; y < kTitle + kViewportHeight && picture.width == 1366; ++y) {
    for (int x = 0; x < kViewportWidth; ++x) viewport.push_back(picture.At(x, y));
  }
  return viewport;
}

// Draw model 15, turned by 20 frames and then stopped.
std::string Turned(const std::string& object) {
  return "open " + object + "\nkey SPACE\nframes 20\nkey F11\n";
}

// Saving with F8 writes the object turned as shown; Ctrl+R then reads the saved
// object.asc, and so does a program that starts with that file. Dropping the saved
// files shows them as starting with them does, .3ds and .asc alike.
TEST(ObjectDropEndToEnd, DroppedAndReloadedFilesShowWhatStartingWithThemShows) {
  const std::string dir = TestDirectory("drop");
  std::filesystem::copy_file(SourcePath("assets/sample.asc"), dir + "/object.asc");
  HeadlessResult run = RunHeadless(
      dir, Turned("object.asc") + "frames 1\nscreenshot before.ppm\nkey F8\n"
                                  "key CTRL+R\nframes 1\nscreenshot reloaded.ppm\n");
  ASSERT_EQ(run.exitCode, 0) << run.err;
  const std::string saved = TestDirectory("drop-saved");
  for (const char* name : {"object.asc", "object.3ds"}) {
    std::filesystem::copy_file(dir + "/" + name, saved + "/" + name);
  }
  run = RunHeadless(saved, Turned("object.asc") + "frames 1\nscreenshot started.ppm\n");
  ASSERT_EQ(run.exitCode, 0) << run.err;
  const std::vector<uint32_t> reloaded = Viewport(dir + "/reloaded.ppm");
  ASSERT_EQ(reloaded.size(), size_t{kViewportWidth} * kViewportHeight);
  EXPECT_NE(reloaded, Viewport(dir + "/before.ppm")) << "Ctrl+R did not read the saved file";
  EXPECT_EQ(reloaded, Viewport(saved + "/started.ppm"));

  for (const char* name : {"object.3ds", "object.asc"}) {
    SCOPED_TRACE(name);
    run = RunHeadless(saved, Turned(name) + "frames 1\nscreenshot started.ppm\n");
    ASSERT_EQ(run.exitCode, 0) << run.err;
    run = RunHeadless(saved, Turned(SourcePath("assets/sample.asc")) + "drop " + saved + "/" +
                                 name + "\nframes 1\nscreenshot dropped.ppm\n");
    ASSERT_EQ(run.exitCode, 0) << run.err;
    EXPECT_EQ(run.out, "");
    EXPECT_EQ(Viewport(saved + "/dropped.ppm"), Viewport(saved + "/started.ppm"));
  }
}

TEST(ObjectDropEndToEnd, ADroppedFileThatIsNoObjectShowsTheMessageAndChangesNothing) {
  const std::string dir = TestDirectory("drop-bad");
  const std::string start =
      Turned(SourcePath("assets/sample.asc")) + "frames 1\nscreenshot a.ppm\n";
  const HeadlessResult run = RunHeadless(
      dir, start + "drop " + SourcePath("README.md") + "\ndrop " + dir +
               "/missing file.3ds\nframes 1\nscreenshot b.ppm\n");
  ASSERT_EQ(run.exitCode, 0) << run.err;
  EXPECT_EQ(run.out, "message: Not an 3d object file or read error.\n"
                     "message: Not an 3d object file or read error.\n");
  EXPECT_EQ(Viewport(dir + "/b.ppm"), Viewport(dir + "/a.ppm"));
}

}  // namespace
