// Tests of the object writers: the number formats, the exact .asc text and .3ds image,
// round trips through the readers, and saves that fail without harming the old files.
#include "mesh/object_writers.h"

#include <gtest/gtest.h>
#include <sys/resource.h>
#include <sys/wait.h>
#include <unistd.h>

#include <algorithm>
#include <cmath>
#include <csignal>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <functional>
#include <iostream>
#include <iterator>
#include <limits>
#include <string>
#include <tuple>
#include <vector>

#include "mesh/matrix.h"
#include "mesh/mesh.h"
#include "mesh/object_fixtures.h"
#include "mesh/object_readers.h"
#include "platform/headless.h"
#include "platform/platform.h"
#include "processing/derived.h"
#include "support/child_run.h"
#include "support/headless_run.h"

namespace {

using namespace fixtures;

// FormatReal gets a pointer one past the start because a negative value puts its minus into the
// byte before the digits. The result therefore has a sign column: 1.5 gives " 1.5" and -3.75 gives
// "-3.75". The length comes from the returned end pointer.
std::string Real(float value) {
  char text[32] = " ";  // the template's space that a minus sign replaces
  const char* end = FormatReal(value, text + 1);
  return std::string(text, static_cast<size_t>(end - text));
}

TEST(FormatUnsigned, WritesDigitsWithoutLeadingZeros) {
  const std::pair<uint32_t, const char*> cases[] = {
      {0, "0"}, {7, "7"}, {10, "10"}, {65534, "65534"}, {1000000, "1000000"},
      {4294967295u, "4294967295"}};
  for (const auto& [value, digits] : cases) {
    char text[16] = {};
    // The end pointer alone marks the last digit, so the comparison does not depend on a
    // terminating zero. The longest case, 4294967295, takes ten of the sixteen bytes.
    const char* end = FormatUnsigned(value, text);
    EXPECT_EQ(std::string(text, static_cast<size_t>(end - text)), digits);
  }
}

TEST(FormatReal, WritesTruncatedDigitsInExtendedPrecision) {
  // The fraction stops once nothing is left of it, but has at least one digit and at most six. So
  // 2.0 shows one digit and 0.25 two, while 0.1f still has a remainder after six digits and shows
  // 0.100000.
  const std::pair<float, const char*> cases[] = {
      {1.5f, " 1.5"},
      {2.0f, " 2.0"},
      {0.25f, " 0.25"},
      {-3.75f, "-3.75"},
      {0.1f, " 0.100000"},         // 0.100000001490...
      {123.456f, " 123.456001"},   // 123.456001281...
      {0.999999f, " 0.999998"},    // 0.999998986...: truncated, not rounded
      {1.0f / 3.0f, " 0.333333"},
      {0.0f, " 0.0"},
      {-0.0f, "-0.0"},             // the sign bit alone makes the minus
      {-2.0f, "-2.0"},
      {0x1p-15f, " 0.000030"},     // 0.000030517578125
      {1e-7f, " 0.000000"},
      {std::numeric_limits<float>::denorm_min(), " 0.000000"},
      {1.0e9f, " 1000000000.0"},
      {4294967040.0f, " 4294967040.0"},  // the largest float below 2^32
      {-2147483648.0f, "-2147483648.0"},
      {8388607.5f, " 8388607.5"},
  };
  for (const auto& [value, text] : cases) EXPECT_EQ(Real(value), text) << value;
}

TEST(FormatReal, RealWritableIsFiniteBelowTwoToThe32) {
  const float inf = std::numeric_limits<float>::infinity();
  // The bound is exclusive and the same for both signs. Floats just below 2^32 lie 256 apart, so
  // 4294967040 is the last value accepted and 4294967296 the first refused.
  const std::pair<float, bool> cases[] = {
      {4294967040.0f, true}, {-4294967040.0f, true}, {4294967296.0f, false},
      {-4294967296.0f, false}, {3.0e38f, false}, {inf, false}, {-inf, false},
      {std::numeric_limits<float>::quiet_NaN(), false}, {-0.0f, true}, {0.0f, true}};
  for (const auto& [value, writable] : cases) EXPECT_EQ(RealWritable(value), writable) << value;
}

// Binary mode keeps each \r\n as two bytes, which the exact text and size comparisons need. A file
// that cannot be opened gives an empty string, not an error.
std::string ReadFile(const std::string& path) {
  std::ifstream in(path, std::ios::binary);
  return std::string(std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>());
}

// The names in the working folder.
std::vector<std::string> FolderNames() {
  std::vector<std::string> names;
  for (const auto& entry : std::filesystem::directory_iterator(".")) {
    names.push_back(entry.path().filename().string());
  }
  // directory_iterator promises no order, so the names are sorted before tests compare the whole
  // list. Directories and leftover files are listed too.
  std::sort(names.begin(), names.end());
  return names;
}

// Each test saves into a fresh working folder, from a Mesh whose ScreenVertices it sets.
class ObjectWritersTest : public ::testing::Test {
 protected:
  void SetUp() override {
    // The old folder is remembered before the change, because the object files are read by
    // relative names and TearDown has to find its way back.
    previousFolder_ = std::filesystem::current_path();
    std::filesystem::current_path(TestDirectory(
        std::string("writers-") + ::testing::UnitTest::GetInstance()->current_test_info()->name()));
    HeadlessUseScript("");
  }
  void TearDown() override {
    std::filesystem::current_path(previousFolder_);
    FreeMesh();
    VertexCount = FaceCount = 0;
  }
  // The counts must be set before AllocateMesh, which takes no sizes of its own. They are 16 bits
  // wide, so neither list may exceed 65535 entries. The tests that set several Meshes call
  // FreeMesh between them.
  static void SetMesh(const std::vector<Vec3>& screen, const std::vector<Face>& faces) {
    VertexCount = static_cast<uint16_t>(screen.size());
    FaceCount = static_cast<uint16_t>(faces.size());
    AllocateMesh();
    std::copy(screen.begin(), screen.end(), ScreenVertices);
    std::copy(faces.begin(), faces.end(), Faces);
  }
  // 300 vertices and faces: about 40 KiB of text and 6 KiB of image.
  static void SetLargerMesh() {
    // Each file then outgrows both limits used below, a single free 4096-byte page and 1000 bytes,
    // so neither new file can be completed there.
    SetMesh(std::vector<Vec3>(300, Vec3{1.25f, 2.5f, 3.75f}), std::vector<Face>(300, Face{0, 1, 2}));
  }

 private:
  std::filesystem::path previousFolder_;
};

const std::vector<Vec3> kTetraScreen = {
    {10.5f, -2.0f, 0.125f}, {300, 40, 7}, {12, 500, -3}, {0, 0, 0}};
const std::vector<Face> kTetraFaces = {{0, 2, 1}, {0, 1, 3}, {0, 3, 2}, {1, 2, 3}};

// With six-byte chunk headers the size adds up as 6 for the main chunk, 6 for the editor, 7 for
// the object and its name, 6 for the mesh, 6 + 2 + 4 * 12 = 56 for the vertices and 6 + 2 + 4 * 8
// = 40 for the faces: 121 bytes.
TEST_F(ObjectWritersTest, TetrahedronImageIs121BytesInTheChunkLayout) {
  SetMesh(kTetraScreen, kTetraFaces);
  ASSERT_TRUE(Write3dsObject());
  const std::string file = ReadFile("object.3ds");
  ASSERT_EQ(file.size(), 121u);
  // The main chunk's length covers the whole file, 0x79 = 121, low byte first. The explicit count
  // of 6 is needed because the string would otherwise end at its first zero byte.
  EXPECT_EQ(file.substr(0, 6), std::string("\x4D\x4D\x79\x00\x00\x00", 6));

  Bytes faceData;
  // The face list is a 16-bit count followed by four words a face, the three corners and a zero
  // word: 2 + 4 * 8 = 34 bytes after the chunk header.
  PutU16(&faceData, 4);
  for (const Face& f : kTetraFaces) {
    for (uint16_t word : {f.a, f.b, f.c, uint16_t{0}}) PutU16(&faceData, word);
  }
  const Bytes expected = Main({Editor({NamedObject(
      "", {TriangleMesh({VertexList(kTetraScreen), Chunk(kFaceList, faceData)})})})});
  EXPECT_EQ(Bytes(file.begin(), file.end()), expected);
  EXPECT_EQ(HeadlessMessages(), "");
}

TEST_F(ObjectWritersTest, AscTextFollowsTheTemplateLineByLine) {
  std::vector<Face> faces(8, Face{5, 6, 7});
  // The last face differs from the other seven, so the check of the file's end also shows that the
  // final entry was taken from its own face.
  faces[7] = {0, 1, 2};
  SetMesh({{10.5f, -2.0f, 0.125f}, {1, 2, 3}, {-0.5f, 0.1f, 123.456f}}, faces);
  ASSERT_TRUE(WriteAscObject());
  const std::string text = ReadFile("object.asc");
  const std::string head =
      "Ambient light color: Red=0.3 Green=0.3 Blue=0.3\r\n"
      "Named Object: \"Object01\"\r\n"
      "Tri-mesh, Vertices:  3  Faces:  8  \r\n"
      "Vertex list: \r\n"
      "Vertex  0 :  X:  10.5 Y: -2.0 Z:  0.125\r\n"
      "Vertex  1 :  X:  1.0 Y:  2.0 Z:  3.0\r\n"
      "Vertex  2 :  X: -0.5 Y:  0.100000 Z:  123.456001\r\n"
      "Face list: \r\n"
      "Face 0 :    A: 5  B:  6 C: 7  AB:1 BC:1 CA:1  \r\n"
      "Material:\"r0g0b255a255\"\r\n";
  EXPECT_EQ(text.substr(0, head.size()), head);
  const std::string lastFace =
      "Face 7 :    A: 0  B:  1 C: 2  AB:1 BC:1 CA:1  \r\n"
      "Material:\"r0g0b255a255\"\r\n";
  // Without this check a shorter text would make the subtraction below wrap around, and substr
  // would throw instead of the test failing with a message.
  ASSERT_GE(text.size(), lastFace.size());
  EXPECT_EQ(text.substr(text.size() - lastFace.size()), lastFace);
  // Eight faces of two lines each follow the list header.
  EXPECT_EQ(text.size(), head.size() + 7 * lastFace.size());
}

TEST_F(ObjectWritersTest, LongestNumbersFitAndReadBack) {
  // Ten-digit reals, negative, with six fraction digits, and five-digit counts: each
  // vertex line is far longer than 64 bytes.
  const uint16_t count = 65534;
  // Each of these values is exactly a float and needs at most three fraction digits, so the text
  // can carry it without loss. The corner indices reach 65533, the last vertex of 65534.
  std::vector<Vec3> screen(count, Vec3{-4294967040.0f, -2147483520.0f, -1234567.875f});
  screen[1] = {-0.9999999f, 4294967040.0f, -16777215.0f};
  std::vector<Face> faces(count, Face{65533, 65532, 65531});
  SetMesh(screen, faces);
  ASSERT_TRUE(WriteAscObject());
  const std::string text = ReadFile("object.asc");
  EXPECT_NE(text.find("Vertex  65533 :  X: -4294967040.0 Y: -2147483520.0 Z: -1234567.875\r\n"),
            std::string::npos);
  MeshCounts counts{};
  ASSERT_TRUE(CountAsc(reinterpret_cast<const uint8_t*>(text.data()),
                       static_cast<uint32_t>(text.size()), &counts));
  // ParseAsc is given no capacity, so both counts have to match before it fills arrays of exactly
  // that many entries.
  ASSERT_EQ(counts.vertices, count);
  ASSERT_EQ(counts.faces, count);
  std::vector<Vec3> read(count);
  std::vector<Face> readFaces(count);
  ParseAsc(reinterpret_cast<const uint8_t*>(text.data()), static_cast<uint32_t>(text.size()),
           read.data(), readFaces.data());
  EXPECT_EQ(read[0].x, screen[0].x);
  EXPECT_EQ(read[0].y, screen[0].y);
  EXPECT_EQ(read[0].z, screen[0].z);
  // The stored float is about -0.99999988. Cutting it after six digits gives -0.999999, where
  // rounding would have given -1.0.
  EXPECT_EQ(read[1].x, -0.999999f);  // six digits are written, truncated
  EXPECT_EQ(read[1].y, screen[1].y);
  EXPECT_EQ(read[1].z, screen[1].z);
  EXPECT_EQ(readFaces[count - 1].a, 65533);
  EXPECT_EQ(readFaces[count - 1].c, 65531);
}

// Reads a corpus object, turns, zooms and offsets it as a frame would, and returns the
// result as the normalised shape the readers should give back.
std::vector<Vec3> ShowCorpusObject(const std::string& name, std::vector<Face>* faces) {
  const std::string bytes = ReadFile(SharedPath("testdata/objects/" + name));
  const auto* image = reinterpret_cast<const uint8_t*>(bytes.data());
  const auto length = static_cast<uint32_t>(bytes.size());
  const bool asc = name.ends_with(".asc");
  MeshCounts counts{};
  // This is EXPECT and not ASSERT because ASSERT returns without a value, which a function
  // returning a vector does not allow.
  EXPECT_TRUE(asc ? CountAsc(image, length, &counts) : Count3ds(image, length, &counts)) << name;
  std::vector<Vec3> model(counts.vertices);
  faces->resize(counts.faces);
  if (asc) {
    ParseAsc(image, length, model.data(), faces->data());
  } else {
    Parse3ds(image, length, model.data(), faces->data());
  }
  NormaliseVertices(model.data(), counts.vertices);
  // The arguments are three sine and cosine pairs, each with squares that sum to 1, such as 0.36 +
  // 0.64, so the matrix turns without distorting. The three angles differ, so swapped axes or a
  // flipped sign would show in the result.
  Mat3 turn = RotationFromSinCos(0.6f, 0.8f, -0.28f, 0.96f, 0.5f, 0.8660254f);
  ScaleMatrix(turn, 250.0f);
  std::vector<Vec3> screen(counts.vertices);
  TransformPoints(turn, model.data(), screen.data(), counts.vertices);
  // The offset moves x and y and leaves z alone. The vertices are returned in these screen units,
  // and the caller normalises its own copy before comparing.
  for (Vec3& v : screen) v = {v.x + 482.0f, v.y + 334.0f, v.z};
  return screen;
}

struct ReadBack {
  std::vector<Vec3> vertices;
  std::vector<Face> faces;
};

// Follows the same steps as loading: count, size the arrays, parse, normalise. If the count is
// refused, both vectors stay empty, so the callers' size checks fail before any element is read.
ReadBack ReadSaved(const char* file, bool asc) {
  const std::string bytes = ReadFile(file);
  const auto* image = reinterpret_cast<const uint8_t*>(bytes.data());
  const auto length = static_cast<uint32_t>(bytes.size());
  MeshCounts counts{};
  ReadBack back;
  if (!(asc ? CountAsc(image, length, &counts) : Count3ds(image, length, &counts))) return back;
  back.vertices.resize(counts.vertices);
  back.faces.resize(counts.faces);
  if (asc) {
    ParseAsc(image, length, back.vertices.data(), back.faces.data());
  } else {
    Parse3ds(image, length, back.vertices.data(), back.faces.data());
  }
  NormaliseVertices(back.vertices.data(), counts.vertices);
  return back;
}

TEST_F(ObjectWritersTest, SavedCorpusObjectsReadBackInTheOrientationShown) {
  for (const char* name : {"assimp-fels.3ds", "irrlicht-sphere.3ds", "meshlab-radio.3ds",
                           "lamothe-car01.asc", "celestia-icosphere-converted.asc"}) {
    SCOPED_TRACE(name);
    std::vector<Face> faces;
    const std::vector<Vec3> screen = ShowCorpusObject(name, &faces);
    SetMesh(screen, faces);
    SaveObject();
    EXPECT_EQ(HeadlessMessages(), "");
    // The expected shape is normalised from the floats that were saved, by the same function
    // ReadSaved uses. Equal input then gives equal output, which is why the image can be held to a
    // tolerance of 0.
    std::vector<Vec3> shape = screen;
    NormaliseVertices(shape.data(), VertexCount);
    // The image holds the floats themselves; the text their first six fraction digits.
    for (const auto& [file, asc, tolerance] :
         {std::tuple{"object.3ds", false, 0.0f}, std::tuple{"object.asc", true, 1e-6f}}) {
      SCOPED_TRACE(file);
      const ReadBack back = ReadSaved(file, asc);
      // The sizes must agree first, since the loops below index both sides by the expected length.
      ASSERT_EQ(back.vertices.size(), shape.size());
      ASSERT_EQ(back.faces.size(), faces.size());
      for (size_t i = 0; i < shape.size(); ++i) {
        ASSERT_NEAR(back.vertices[i].x, shape[i].x, tolerance) << "vertex " << i;
        ASSERT_NEAR(back.vertices[i].y, shape[i].y, tolerance) << "vertex " << i;
        ASSERT_NEAR(back.vertices[i].z, shape[i].z, tolerance) << "vertex " << i;
      }
      for (size_t i = 0; i < faces.size(); ++i) {
        // Corners are compared one by one and in order. A face with the same three vertices in
        // another order would be turned the other way and has to fail.
        ASSERT_EQ(back.faces[i].a, faces[i].a) << "face " << i;
        ASSERT_EQ(back.faces[i].b, faces[i].b) << "face " << i;
        ASSERT_EQ(back.faces[i].c, faces[i].c) << "face " << i;
      }
    }
    FreeMesh();
  }
}

TEST_F(ObjectWritersTest, ADirectoryInTheWayShowsTheMessageAndTheOtherFileIsStillWritten) {
  for (const char* blocked : {"object.asc", "object.3ds"}) {
    SCOPED_TRACE(blocked);
    const char* other = std::string(blocked) == "object.asc" ? "object.3ds" : "object.asc";
    SetMesh(kTetraScreen, kTetraFaces);
    // This first save succeeds and leaves both files. The blocked one is then replaced by a
    // directory of the same name, while the other stays as the old version to compare with.
    SaveObject();
    std::filesystem::remove(blocked);
    std::filesystem::create_directory(blocked);
    const std::string oldOther = ReadFile(other);
    // Moving vertex 3 from the origin makes the new file differ from the old one, so the EXPECT_NE
    // below proves that the second save really rewrote it.
    ScreenVertices[3] = {99, 98, 97};
    // Messages are collected afresh from here. The loop relies on this, as the comparison expects
    // the message of this round alone.
    HeadlessUseScript("");
    SaveObject();
    EXPECT_EQ(HeadlessMessages(), std::string("Could not save ") + blocked + ": Is a directory.\n");
    EXPECT_TRUE(std::filesystem::is_empty(blocked));
    const std::string newOther = ReadFile(other);
    EXPECT_NE(newOther, oldOther);
    if (std::string(other) == "object.3ds") {
      // The image keeps its size whatever the coordinates are. The text does not, because the
      // number of digits varies, so its size is not checked.
      EXPECT_EQ(newOther.size(), 121u);
    }
    // No temporary file is left behind.
    EXPECT_EQ(FolderNames(), (std::vector<std::string>{"object.3ds", "object.asc"}));
    std::filesystem::remove_all(blocked);
    std::filesystem::remove_all(other);
    FreeMesh();
  }
}

// A save of the larger Mesh that fails in a child, reported as its messages, whether each
// old file is as it was, and the names in the folder.
std::string FailedSaveReport(const std::string& oldText, const std::string& oldImage) {
  // The findings are gathered into one string because this runs in a child process, and the parent
  // compares that string as a whole.
  HeadlessUseScript("");
  SaveObject();
  std::string report = HeadlessMessages();
  report += ReadFile("object.asc") == oldText ? "old object.asc kept\n" : "object.asc changed\n";
  report += ReadFile("object.3ds") == oldImage ? "old object.3ds kept\n" : "object.3ds changed\n";
  for (const std::string& name : FolderNames()) report += name + "\n";
  return report;
}

// Both messages are expected, text first, so a failed text must not stop the attempt at the image.
// The two names come in sorted order, in which the digit 3 precedes the letter a.
std::string ExpectedReport(const std::string& reason) {
  return "Could not save object.asc: " + reason + ".\nCould not save object.3ds: " + reason +
         ".\nold object.asc kept\nold object.3ds kept\nobject.3ds\nobject.asc\n";
}

TEST_F(ObjectWritersTest, AFullDiskLeavesTheOldFilesAsTheyWere) {
  // A disk of three pages holds the tetrahedron's two files, one page each, and has no
  // room for the larger Mesh's new ones beside them.
  const std::string folder = std::filesystem::current_path().string();
  const ChildResult result = RunInChild(
      [&folder] {
        std::string reason = EnterPrivateMounts();
        if (reason.empty()) reason = MountTinyDisk(folder, 3 * 4096);
        // A process whose working folder was set before the mount still stands in the folder
        // underneath. Entering the path again puts the relative file names on the new disk.
        if (reason.empty() && chdir(folder.c_str()) != 0) reason = "cannot enter the tmpfs";
        return reason;
      },
      [] {
        SetMesh(kTetraScreen, kTetraFaces);
        SaveObject();
        const std::string oldText = ReadFile("object.asc"), oldImage = ReadFile("object.3ds");
        // The old files have to be made inside the child, on the tiny disk. If they are not there,
        // this text comes back as the report and the comparison in the parent fails.
        if (oldText.empty() || oldImage.size() != 121) return std::string("no old files");
        FreeMesh();
        SetLargerMesh();
        return FailedSaveReport(oldText, oldImage);
      });
  if (!result.prepared) GTEST_SKIP() << "no tiny disk to fill: " << result.skipReason;
  EXPECT_EQ(result.report, ExpectedReport("No space left on device"));
}

TEST_F(ObjectWritersTest, AFolderThatCannotBeWrittenLeavesTheOldFilesAsTheyWere) {
  const std::string folder = std::filesystem::current_path().string();
  // Each prepare step returns an empty string on success or the reason why the case cannot run
  // here. std::function lets the table hold both a plain function and a lambda with a capture.
  const struct {
    const char* name;
    std::function<std::string()> prepare;
    const char* reason;
  } cases[] = {
      // Root passes every permission check: the save runs as nobody then.
      {"no write permission", DropRootToNobody, "Permission denied"},
      {"read-only mount",
       [&folder] {
         std::string reason = EnterPrivateMounts();
         if (reason.empty()) reason = MountReadOnly(folder);
         if (reason.empty() && chdir(folder.c_str()) != 0) reason = "cannot enter the mount";
         return reason;
       },
       "Read-only file system"},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    SetMesh(kTetraScreen, kTetraFaces);
    SaveObject();
    const std::string oldText = ReadFile("object.asc"), oldImage = ReadFile("object.3ds");
    FreeMesh();
    SetLargerMesh();
    // The folder loses its write bits but the files in it keep theirs. What is blocked is creating
    // or renaming entries in the folder. The old files must therefore be saved and read before
    // this point.
    std::filesystem::permissions(".", std::filesystem::perms::owner_write |
                                          std::filesystem::perms::group_write |
                                          std::filesystem::perms::others_write,
                                 std::filesystem::perm_options::remove);
    const ChildResult result =
        RunInChild(c.prepare, [&] { return FailedSaveReport(oldText, oldImage); });
    // The owner's write bit comes back before the result is looked at, so that the next case can
    // save its own old files here even when this one is skipped.
    std::filesystem::permissions(".", std::filesystem::perms::owner_write,
                                 std::filesystem::perm_options::add);
    FreeMesh();
    if (!result.prepared) {
      // GTEST_SKIP would leave the whole test, so a case that cannot be prepared is only printed
      // and the next one still runs.
      std::cout << "[ SKIPPED  ] " << c.name << ": " << result.skipReason << "\n";
      continue;
    }
    EXPECT_EQ(result.report, ExpectedReport(c.reason));
  }
}

TEST_F(ObjectWritersTest, AFileSizeLimitLeavesTheOldFilesAsTheyWere) {
  SetMesh(kTetraScreen, kTetraFaces);
  SaveObject();
  const std::string oldText = ReadFile("object.asc");
  const std::string oldImage = ReadFile("object.3ds");
  ASSERT_LT(oldText.size(), 1000u);
  FreeMesh();
  SetLargerMesh();

  // The limit is set in a child, which reports whether it saw both messages.
  const pid_t child = fork();
  ASSERT_GE(child, 0);
  if (child == 0) {
    const rlimit limit = {1000, 1000};
    // SIGXFSZ ends a process by default. With the signal ignored, a write beyond the limit fails
    // with an error instead, and the save can report "File too large".
    std::signal(SIGXFSZ, SIG_IGN);
    if (setrlimit(RLIMIT_FSIZE, &limit) != 0) _exit(2);
    HeadlessUseScript("");
    SaveObject();
    // _exit leaves at once, so the child does not run the test program's exit handlers or flush
    // its buffers a second time. The status tells the cases apart: 0 for both messages, 1 for
    // other text, 2 if the limit could not be set.
    _exit(HeadlessMessages() == "Could not save object.asc: File too large.\n"
                                "Could not save object.3ds: File too large.\n"
              ? 0
              : 1);
  }
  int status = 0;
  ASSERT_EQ(waitpid(child, &status, 0), child);
  // A child killed by a signal has no exit status, so this must hold before WEXITSTATUS is read.
  ASSERT_TRUE(WIFEXITED(status));
  EXPECT_EQ(WEXITSTATUS(status), 0);
  EXPECT_EQ(ReadFile("object.asc"), oldText);
  EXPECT_EQ(ReadFile("object.3ds"), oldImage);
  EXPECT_EQ(FolderNames(), (std::vector<std::string>{"object.3ds", "object.asc"}));
}

TEST_F(ObjectWritersTest, ACoordinateTheTextCannotHoldRefusesTheTextOnly) {
  const float inf = std::numeric_limits<float>::infinity();
  // The cases spread the bad value over x, y and z and cover NaN, infinity and the first magnitude
  // out of range, 2^32, with both signs.
  const Vec3 cases[] = {{std::numeric_limits<float>::quiet_NaN(), 0, 0},
                        {0, 4294967296.0f, 0},
                        {0, 0, -inf},
                        {-4294967296.0f, 1, 1}};
  for (const Vec3& bad : cases) {
    SCOPED_TRACE(testing::Message() << bad.x << ", " << bad.y << ", " << bad.z);
    SetMesh(kTetraScreen, kTetraFaces);
    SaveObject();
    const std::string oldText = ReadFile("object.asc");
    // Index 2 is the one the expected message names. The three other vertices stay writable, so
    // the refusal can come from this vertex alone.
    ScreenVertices[2] = bad;
    HeadlessUseScript("");
    SaveObject();
    EXPECT_EQ(HeadlessMessages(),
              "Could not save object.asc: vertex 2 lies too far out or is not a number.\n");
    EXPECT_EQ(ReadFile("object.asc"), oldText);
    // The image holds the floats themselves and reads back.
    const ReadBack back = ReadSaved("object.3ds", false);
    EXPECT_EQ(back.vertices.size(), 4u);
    FreeMesh();
  }
}

}  // namespace
