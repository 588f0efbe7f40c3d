// The README gallery: tools/make_gallery.sh makes again exactly the pictures in
// docs/gallery.
#include <gtest/gtest.h>

#include <cstdlib>
#include <filesystem>
#include <set>
#include <string>

#include "support/headless_run.h"

namespace {

std::set<std::string> PngNames(const std::string& dir) {
  std::set<std::string> names;
  for (const auto& entry : std::filesystem::directory_iterator(dir)) {
    if (entry.path().extension() == ".png") names.insert(entry.path().filename().string());
  }
  return names;
}

// The pixels are compared, not the file bytes, which another zlib may pack differently.
TEST(GalleryEndToEnd, RegeneratingTheGalleryGivesTheCheckedInPictures) {
  const std::string dir = TestDirectory("gallery");
  const std::string command = "'" + SourcePath("tools/make_gallery.sh") + "' '" FACETLUME_HEADLESS
                              "' '" FACETLUME_THUMBNAIL "' '" + dir + "' >'" + dir + "/log' 2>&1";
  ASSERT_EQ(std::system(command.c_str()), 0) << "make_gallery.sh failed; see " << dir << "/log";
  const std::string gallery = SourcePath("docs/gallery");
  const std::set<std::string> names = PngNames(gallery);
  EXPECT_EQ(names.size(), 18u + 10u);  // the draw models and the generated objects
  EXPECT_EQ(PngNames(dir), names);
  for (const std::string& name : names) {
    const Picture kept = ReadPng(gallery + "/" + name), made = ReadPng(dir + "/" + name);
    EXPECT_EQ(kept.width, 320) << name;
    EXPECT_EQ(kept.height, 240) << name;
    EXPECT_EQ(made.width, kept.width) << name;
    EXPECT_EQ(made.height, kept.height) << name;
    EXPECT_TRUE(made.pixels == kept.pixels) << name << " differs from the checked-in picture";
  }
}

}  // namespace
