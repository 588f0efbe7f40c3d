// End-to-end: "save obj." (F8) through facetlume-headless writes object.asc and
// object.3ds, which the program's readers read back.
#include <gtest/gtest.h>

#include <cmath>
#include <filesystem>
#include <string>
#include <vector>

#include "processing/derived.h"
#include "support/headless_run.h"
#include "support/saved_object.h"

namespace {

constexpr uint32_t kSampleVertices = 162, kSampleFaces = 320;

std::string Start() { return "open " + SourcePath("assets/sample.asc") + "\nclock 4242\n"; }

// A saved file read back and normalised as a load would.
SavedObject ReadSaved(const std::string& path) {
  SavedObject saved = ReadSavedObject(path);
  NormaliseVertices(saved.vertices.data(), static_cast<uint32_t>(saved.vertices.size()));
  return saved;
}

// Both files hold the sample object, in the same shape.
void ExpectSavedSample(const std::string& dir) {
  const SavedObject text = ReadSaved(dir + "/object.asc");
  const SavedObject image = ReadSaved(dir + "/object.3ds");
  ASSERT_TRUE(text.read);
  ASSERT_TRUE(image.read);
  ASSERT_EQ(image.vertices.size(), kSampleVertices);
  ASSERT_EQ(image.faces.size(), kSampleFaces);
  ASSERT_EQ(text.vertices.size(), kSampleVertices);
  ASSERT_EQ(text.faces.size(), kSampleFaces);
  for (size_t i = 0; i < kSampleVertices; ++i) {
    EXPECT_NEAR(text.vertices[i].x, image.vertices[i].x, 1e-6f) << "vertex " << i;
    EXPECT_NEAR(text.vertices[i].y, image.vertices[i].y, 1e-6f) << "vertex " << i;
    EXPECT_NEAR(text.vertices[i].z, image.vertices[i].z, 1e-6f) << "vertex " << i;
  }
  for (size_t i = 0; i < kSampleFaces; ++i) {
    EXPECT_EQ(text.faces[i].a, image.faces[i].a);
    EXPECT_EQ(text.faces[i].b, image.faces[i].b);
    EXPECT_EQ(text.faces[i].c, image.faces[i].c);
  }
}

size_t EntryCount(const std::string& dir) {
  const auto entries = std::filesystem::directory_iterator(dir);
  return static_cast<size_t>(std::distance(begin(entries), end(entries)));
}

TEST(SaveEndToEnd, F8WritesBothFilesAndASecondSaveReplacesThem) {
  const std::string dir = TestDirectory("save");
  HeadlessResult run = RunHeadless(dir, Start() + "frames 3\nkey F8\nframes 1\n");
  ASSERT_EQ(run.exitCode, 0) << run.err;
  EXPECT_EQ(run.out, "");
  ExpectSavedSample(dir);
  EXPECT_EQ(ReadFileBytes(dir + "/object.3ds").size(), 41u + 12 * kSampleVertices + 8 * kSampleFaces);
  const std::string firstText = ReadFileBytes(dir + "/object.asc");
  const std::string firstImage = ReadFileBytes(dir + "/object.3ds");

  // The object turns on between the saves, so each save writes other positions.
  run = RunHeadless(dir, Start() + "frames 3\nkey F8\nframes 5\nkey F8\nframes 1\n");
  ASSERT_EQ(run.exitCode, 0) << run.err;
  EXPECT_EQ(run.out, "");
  ExpectSavedSample(dir);
  EXPECT_NE(ReadFileBytes(dir + "/object.asc"), firstText);
  EXPECT_NE(ReadFileBytes(dir + "/object.3ds"), firstImage);
  // The script, its two outputs and the two objects: no temporary file is left.
  EXPECT_EQ(EntryCount(dir), 5u);
}

TEST(SaveEndToEnd, ADirectoryNamedObjectAscShowsTheMessageAndTheImageIsWritten) {
  const std::string dir = TestDirectory("save-blocked");
  std::filesystem::create_directory(dir + "/object.asc");
  const HeadlessResult run = RunHeadless(dir, Start() + "frames 2\nkey F8\nframes 1\n");
  ASSERT_EQ(run.exitCode, 0) << run.err;
  EXPECT_EQ(run.out, "message: Could not save object.asc: Is a directory.\n");
  EXPECT_TRUE(std::filesystem::is_directory(dir + "/object.asc"));
  const SavedObject image = ReadSaved(dir + "/object.3ds");
  ASSERT_TRUE(image.read);
  EXPECT_EQ(image.vertices.size(), kSampleVertices);
  EXPECT_EQ(image.faces.size(), kSampleFaces);
}

}  // namespace
