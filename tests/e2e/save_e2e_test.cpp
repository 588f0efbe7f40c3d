// End-to-end: "save obj." (F8) through facetlume-headless writes object.asc and
// object.3ds, which the program's readers read back; a save that fails for a folder in
// the way, a full disk or a folder that cannot be written keeps the old files and says so.
#include <gtest/gtest.h>

#include <sys/wait.h>

#include <cmath>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <functional>
#include <iostream>
#include <string>
#include <vector>

#include "processing/derived.h"
#include "support/child_run.h"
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

TEST(SaveEndToEnd, ADirectoryOfEitherNameShowsTheMessageAndTheOtherFileIsWritten) {
  for (const char* blocked : {"object.asc", "object.3ds"}) {
    SCOPED_TRACE(blocked);
    const std::string dir = TestDirectory(std::string("save-blocked-") + blocked);
    std::filesystem::create_directory(dir + "/" + blocked);
    const HeadlessResult run = RunHeadless(dir, Start() + "frames 2\nkey F8\nframes 1\n");
    ASSERT_EQ(run.exitCode, 0) << run.err;
    EXPECT_EQ(run.out, std::string("message: Could not save ") + blocked + ": Is a directory.\n");
    EXPECT_TRUE(std::filesystem::is_empty(dir + "/" + blocked));
    const char* other = std::string(blocked) == "object.asc" ? "/object.3ds" : "/object.asc";
    const SavedObject saved = ReadSaved(dir + other);
    ASSERT_TRUE(saved.read);
    EXPECT_EQ(saved.vertices.size(), kSampleVertices);
    EXPECT_EQ(saved.faces.size(), kSampleFaces);
  }
}

// What a failed save in a child did: the program's exit code and messages, and whether
// each old file is as it was.
std::string SaveRunReport(const HeadlessResult& run, const std::string& folder,
                          const std::string& oldText, const std::string& oldImage) {
  return "exit code " + std::to_string(run.exitCode) + "\n" + run.err + run.out +
         (ReadFileBytes(folder + "/object.asc") == oldText ? "old object.asc kept\n"
                                                           : "object.asc changed\n") +
         (ReadFileBytes(folder + "/object.3ds") == oldImage ? "old object.3ds kept\n"
                                                            : "object.3ds changed\n");
}

TEST(SaveEndToEnd, AFullDiskKeepsTheOldTextAndShowsTheMessage) {
  // 16 pages: the first save's text (10 pages) and image (2) fit beside the script; the
  // second save's new text does not fit beside the old one, its new image does.
  const std::string dir = TestDirectory("save-full");
  const ChildResult result = RunInChild(
      [&dir] {
        std::string reason = EnterPrivateMounts();
        return reason.empty() ? MountTinyDisk(dir, 16 * 4096) : reason;
      },
      [&dir] {
        const HeadlessResult first = RunHeadless(dir, Start() + "frames 3\nkey F8\n");
        const std::string oldText = ReadFileBytes(dir + "/object.asc");
        const std::string oldImage = ReadFileBytes(dir + "/object.3ds");
        if (first.exitCode != 0 || oldText.empty() || oldImage.empty()) {
          return "the first save failed: " + first.out + first.err;
        }
        const HeadlessResult second = RunHeadless(dir, Start() + "frames 8\nkey F8\n");
        return SaveRunReport(second, dir, oldText, oldImage);
      });
  if (!result.prepared) GTEST_SKIP() << "no tiny disk to fill: " << result.skipReason;
  EXPECT_EQ(result.report,
            "exit code 0\nmessage: Could not save object.asc: No space left on device.\n"
            "old object.asc kept\nobject.3ds changed\n");
}

TEST(SaveEndToEnd, AFolderThatCannotBeWrittenKeepsTheOldFilesAndShowsTheMessages) {
  const std::string dir = TestDirectory("save-locked");
  const std::string folder = dir + "/locked";
  std::filesystem::create_directory(folder);
  // The program works in the locked folder; its script and output stay writable beside it.
  const auto run = [&](const std::string& script) {
    // Made afresh by whoever runs the program now.
    for (const char* file : {"/run.script", "/stdout.txt", "/stderr.txt"}) {
      std::filesystem::remove(dir + file);
    }
    std::ofstream(dir + "/run.script") << script;
    const std::string command = "cd '" + folder + "' && '" FACETLUME_HEADLESS
                                "' ../run.script >../stdout.txt 2>../stderr.txt";
    const int status = std::system(command.c_str());
    return HeadlessResult{WIFEXITED(status) ? WEXITSTATUS(status) : -1,
                          ReadFileBytes(dir + "/stdout.txt"), ReadFileBytes(dir + "/stderr.txt")};
  };
  const struct {
    const char* name;
    std::function<std::string()> prepare;
    const char* reason;
  } cases[] = {
      // Root passes every permission check: the program runs as nobody then.
      {"no write permission", DropRootToNobody, "Permission denied"},
      {"read-only mount",
       [&folder] {
         std::string reason = EnterPrivateMounts();
         return reason.empty() ? MountReadOnly(folder) : reason;
       },
       "Read-only file system"},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    ASSERT_EQ(run(Start() + "frames 3\nkey F8\n").exitCode, 0);
    const std::string oldText = ReadFileBytes(folder + "/object.asc");
    const std::string oldImage = ReadFileBytes(folder + "/object.3ds");
    ASSERT_FALSE(oldText.empty());
    using std::filesystem::perms;
    std::filesystem::permissions(dir, perms::all);  // nobody writes the output beside it
    std::filesystem::permissions(folder, perms::owner_write | perms::group_write | perms::others_write,
                                 std::filesystem::perm_options::remove);
    const ChildResult result = RunInChild(c.prepare, [&] {
      return SaveRunReport(run(Start() + "frames 8\nkey F8\n"), folder, oldText, oldImage);
    });
    std::filesystem::permissions(folder, perms::owner_write, std::filesystem::perm_options::add);
    if (!result.prepared) {
      std::cout << "[ SKIPPED  ] " << c.name << ": " << result.skipReason << "\n";
      continue;
    }
    EXPECT_EQ(result.report, std::string("exit code 0\nmessage: Could not save object.asc: ") +
                                 c.reason + ".\nmessage: Could not save object.3ds: " + c.reason +
                                 ".\nold object.asc kept\nold object.3ds kept\n");
    // Nothing new in the folder: no temporary file was left.
    EXPECT_EQ(EntryCount(folder), 2u);
  }
}

}  // namespace
