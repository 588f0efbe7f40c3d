// Tests of the .3ds and .asc readers: fixtures, refusals, limits, mutations and the
// corpus of real files described by ../shared/testdata/objects/MANIFEST.tsv.
#include "mesh/object_readers.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <fstream>
#include <iterator>
#include <limits>
#include <memory>
#include <random>
#include <sstream>
#include <string>
#include <vector>

#include "mesh/object_fixtures.h"

namespace {

using namespace fixtures;

// The outcome of one read. After a refusal both vectors stay empty, because the parsing pass is
// not run.
struct ReadResult {
  bool accepted = false;
  MeshCounts counts{};
  std::vector<Vec3> vertices;
  std::vector<Face> faces;
};

// Runs the counting pass on a copy of the bytes in a block of exactly their size,
// then the parsing pass into blocks of exactly the counted sizes, so that the
// address sanitizer sees any access past either. Every parsed index must name a
// counted vertex.
ReadResult ReadImage(const uint8_t* bytes, size_t size, bool ascText) {
  // A size of 0 is allowed here and gives a block without a single readable byte.
  auto image = std::make_unique<uint8_t[]>(size);
  std::copy(bytes, bytes + size, image.get());
  uint32_t length = static_cast<uint32_t>(size);
  ReadResult result;
  result.accepted = ascText ? CountAsc(image.get(), length, &result.counts)
                            : Count3ds(image.get(), length, &result.counts);
  // Parsing relies on what counting has checked, so a refused image must not reach it.
  if (!result.accepted) return result;
  result.vertices.resize(result.counts.vertices);
  result.faces.resize(result.counts.faces);
  if (ascText) {
    ParseAsc(image.get(), length, result.vertices.data(), result.faces.data());
  } else {
    Parse3ds(image.get(), length, result.vertices.data(), result.faces.data());
  }
  // A non-fatal check, so each bad face is reported and the caller still gets the result.
  for (const Face& f : result.faces) {
    EXPECT_LT(std::max({f.a, f.b, f.c}), result.counts.vertices);
  }
  return result;
}

ReadResult Read3ds(const Bytes& image) { return ReadImage(image.data(), image.size(), false); }

// The length leaves out the string's terminating NUL, and the copy does not contain it, so the
// reader must stop by the length alone.
ReadResult ReadAsc(const std::string& text) {
  return ReadImage(reinterpret_cast<const uint8_t*>(text.data()), text.size(), true);
}

// Gives the indices expected once a mesh is joined behind base earlier vertices: with base 8, {0,
// 2, 4} becomes {8, 10, 12}. Works on a copy, so the fixture stays usable.
std::vector<Face> Raised(std::vector<Face> faces, uint16_t base) {
  for (Face& f : faces)
    f = {static_cast<uint16_t>(f.a + base), static_cast<uint16_t>(f.b + base),
         static_cast<uint16_t>(f.c + base)};
  return faces;
}

// Appends to a copy of the first list, in the order in which the reader lays out the objects.
template <typename T>
std::vector<T> Joined(std::vector<T> first, const std::vector<T>& second) {
  first.insert(first.end(), second.begin(), second.end());
  return first;
}

// The size check leaves only this function on failure, which keeps the loop inside both vectors;
// the calling test goes on. Coordinates must match exactly, though -0 and 0 compare equal.
void ExpectVertices(const std::vector<Vec3>& actual, const std::vector<Vec3>& expected) {
  ASSERT_EQ(actual.size(), expected.size());
  for (size_t i = 0; i < actual.size(); ++i) {
    EXPECT_EQ(actual[i].x, expected[i].x) << "vertex " << i;
    EXPECT_EQ(actual[i].y, expected[i].y) << "vertex " << i;
    EXPECT_EQ(actual[i].z, expected[i].z) << "vertex " << i;
  }
}

// Compares corner by corner, so a rotated face such as {2, 1, 0} for {0, 2, 1} counts as
// different.
void ExpectFaces(const std::vector<Face>& actual, const std::vector<Face>& expected) {
  ASSERT_EQ(actual.size(), expected.size());
  for (size_t i = 0; i < actual.size(); ++i) {
    EXPECT_EQ(actual[i].a, expected[i].a) << "face " << i;
    EXPECT_EQ(actual[i].b, expected[i].b) << "face " << i;
    EXPECT_EQ(actual[i].c, expected[i].c) << "face " << i;
  }
}

// Overwrites two bytes in place, low byte first, and leaves the chunk lengths as they were. Both
// bytes must already exist.
void PatchU16(Bytes* bytes, size_t offset, uint16_t value) {
  (*bytes)[offset] = static_cast<uint8_t>(value);
  (*bytes)[offset + 1] = static_cast<uint8_t>(value >> 8);
}

// As PatchU16, for four bytes; the caller makes sure that offset + 4 does not pass the end.
void PatchU32(Bytes* bytes, size_t offset, uint32_t value) {
  for (int i = 0; i < 4; ++i) (*bytes)[offset + i] = static_cast<uint8_t>(value >> (8 * i));
}

// A chunk header with any length, whatever follows it.
Bytes RawHeader(uint16_t id, uint32_t length) {
  // Six bytes with nothing behind them, so only a length of 6 would be true. The tests pass 0 and
  // 5, too short for the header itself, and 7 or 100, which claim data that is not there.
  Bytes header;
  PutU16(&header, id);
  PutU32(&header, length);
  return header;
}

Bytes OneObjectImage(const Bytes& object) { return Main({Editor({object})}); }

Bytes CubeObject() { return MeshObject("cube", CubeVertices(), CubeFaces()); }

// The cube's vertex list with its count replaced.
Bytes CubeVertexListCounting(uint16_t count) {
  Bytes list = VertexList(CubeVertices());
  // The count sits at offset 6, right behind the 2-byte id and the 4-byte length. A count of 9
  // asks for 2 + 9 * 12 = 110 data bytes where the list has 98.
  PatchU16(&list, 6, count);
  return list;
}

Bytes CubeFaceListCounting(uint16_t count) {
  Bytes list = FaceList(CubeFaces());
  // Same offset as in the vertex list. A count of 13 asks for 2 + 13 * 8 = 106 data bytes where
  // the list has 98.
  PatchU16(&list, 6, count);
  return list;
}

// The cube with one index of its sixth face replaced.
std::vector<Face> CubeFacesWithIndex(uint16_t Face::*field, uint16_t index) {
  std::vector<Face> faces = CubeFaces();
  // Any index up to 7 would be valid here; 8 is the first one refused.
  faces[5].*field = index;
  return faces;
}

// The octahedron's faces count from 0 in the image and must come out 8 higher, behind the cube's
// vertices. The light, camera, material and keyframer chunks must leave no trace.
TEST(Object3dsReaderTest, JoinsObjectsAndRaisesLaterIndicesPastOtherChunks) {
  ReadResult result = Read3ds(TwoObjectImage());
  ASSERT_TRUE(result.accepted);
  EXPECT_EQ(result.counts.vertices, 14u);
  EXPECT_EQ(result.counts.faces, 20u);
  ExpectVertices(result.vertices, Joined(CubeVertices(), OctahedronVertices()));
  ExpectFaces(result.faces, Joined(CubeFaces(), Raised(OctahedronFaces(), 8)));
}

// An image with the exact vertices and faces it must produce after joining.
struct Accepted3dsCase {
  const char* name;
  Bytes image;
  std::vector<Vec3> vertices;
  std::vector<Face> faces;
};

TEST(Object3dsReaderTest, ReadsWhatEachObjectHolds) {
  std::vector<Vec3> cube = CubeVertices();
  std::vector<Face> cubeFaces = CubeFaces();
  std::vector<Vec3> octahedron = OctahedronVertices();
  // Most cases must yield the plain cube, whatever stands around it. The mesh with only vertices
  // is the exception: its 6 points come first and raise the cube's indices by 6. In the case of
  // the early face list, {9, 9, 9} would be out of range for 8 vertices, so acceptance shows that
  // the list was not read.
  const Accepted3dsCase cases[] = {
      {"one object", OneObjectImage(CubeObject()), cube, cubeFaces},
      {"lists of count 0 before an object",
       Main({Editor(
           {NamedObject("empty", {TriangleMesh({VertexList({}), FaceList({})})}), CubeObject()})}),
       cube, cubeFaces},
      {"a mesh without a vertex list adds nothing",
       Main({Editor(
           {NamedObject("nolist", {TriangleMesh({FaceList({{0, 1, 2}})})}), CubeObject()})}),
       cube, cubeFaces},
      {"a mesh without a face list adds its vertices",
       Main({Editor(
           {NamedObject("points", {TriangleMesh({VertexList(octahedron)})}), CubeObject()})}),
       Joined(octahedron, cube), Raised(cubeFaces, 6)},
      {"a light and a camera add nothing",
       Main({Editor({NamedObject("sun", {Filler(kLight, 12)}), CubeObject(),
                     NamedObject("eye", {Filler(kCamera, 32)})})}),
       cube, cubeFaces},
      {"a face list before the vertex list is not the mesh's",
       OneObjectImage(NamedObject(
           "cube", {TriangleMesh({FaceList({{9, 9, 9}}), VertexList(cube), FaceList(cubeFaces)})})),
       cube, cubeFaces},
      {"only the first triangle mesh of an object counts",
       OneObjectImage(NamedObject("cube", {TriangleMesh({VertexList(cube), FaceList(cubeFaces)}),
                                           TriangleMesh({VertexList(octahedron)})})),
       cube, cubeFaces},
      {"sub-chunks of the face list",
       OneObjectImage(NamedObject(
           "cube",
           {TriangleMesh({VertexList(cube),
                          FaceList(cubeFaces, {Filler(kFaceMaterial, 20), Filler(kSmoothing, 48)}),
                          Filler(kLocalAxes, 48)})})),
       cube, cubeFaces},
      {"chunks before the editor and after it",
       Main({Filler(kVersion, 4), Filler(kMasterScale, 4), Editor({CubeObject()}),
             Filler(kKeyframer, 64)}),
       cube, cubeFaces},
  };
  for (const Accepted3dsCase& c : cases) {
    SCOPED_TRACE(c.name);
    ReadResult result = Read3ds(c.image);
    // Fatal on purpose: after a refusal there are no vertices to compare, and the trace names the
    // case.
    ASSERT_TRUE(result.accepted);
    ExpectVertices(result.vertices, c.vertices);
    ExpectFaces(result.faces, c.faces);
  }
}

// An image that the counting pass alone must turn down.
struct Refused3dsCase {
  const char* name;
  Bytes image;
};

// The main chunk's length lies at offset 2, behind its id. The image is taken by value, so the
// caller's copy keeps its length.
Bytes WithMainLength(Bytes image, uint32_t length) {
  PatchU32(&image, 2, length);
  return image;
}

// The main length is left alone, so it now falls one byte short of the file.
Bytes WithExtraByte(Bytes image) {
  image.push_back(0);
  return image;
}

// The length must not exceed the image's size, since the end iterator is computed from it
// unchecked.
Bytes Prefix(const Bytes& image, size_t length) {
  return Bytes(image.begin(), image.begin() + length);
}

TEST(Object3dsReaderTest, RefusesMalformedImages) {
  Bytes good = TwoObjectImage();
  // Four letters without the NUL and without children, so the name runs to the end of its chunk.
  Bytes shortName = Chunk(kNamedObject, {'c', 'u', 'b', 'e'});
  Bytes notMain = Main({Editor({CubeObject()})});
  // Only the id at offset 0 changes; the length and the children stay sound, so the refusal can
  // come only from the id.
  PatchU16(&notMain, 0, kEditor);
  // The cases go from the outermost chunk inward. A chunk of length 0 would leave a walk that
  // steps by length standing still, so it must be refused wherever it turns up. A mesh without
  // faces is fine next to the cube but not alone, as the total must include a face. Index 6 in the
  // octahedron is refused although the joined mesh has 14 vertices: an index is checked against
  // its own object's 6.
  const Refused3dsCase cases[] = {
      {"empty", {}},
      {"shorter than a header", Prefix(good, 5)},
      {"first chunk not main", notMain},
      {"main length one byte short of the file", WithExtraByte(good)},
      {"main length one byte past the file", Prefix(good, good.size() - 1)},
      {"main length 0", WithMainLength(good, 0)},
      {"no editor", Main({Filler(kVersion, 4)})},
      {"no object", Main({Editor({Filler(kMaterial, 30)})})},
      {"only a light", OneObjectImage(NamedObject("sun", {Filler(kLight, 12)}))},
      {"vertices but no face",
       OneObjectImage(NamedObject("points", {TriangleMesh({VertexList(CubeVertices())})}))},
      {"zero length chunk in the editor",
       Main({Editor({RawHeader(kMasterScale, 0), CubeObject()})})},
      {"length below the header in the main chunk",
       Main({RawHeader(kVersion, 5), Editor({CubeObject()})})},
      {"zero length chunk after the face records",
       OneObjectImage(NamedObject(
           "cube", {TriangleMesh({VertexList(CubeVertices()),
                                  FaceList(CubeFaces(), {RawHeader(kSmoothing, 0)})})}))},
      {"child runs past its parent",
       OneObjectImage(
           NamedObject("cube", {TriangleMesh({VertexList(CubeVertices()), FaceList(CubeFaces()),
                                              RawHeader(kLocalAxes, 7)})}))},
      {"last header does not fit its parent",
       Main({Editor({CubeObject(), Bytes{0x00, 0x01, 0x06}})})},
      {"chunk after the editor runs past the file",
       Main({Editor({CubeObject()}), RawHeader(kKeyframer, 100)})},
      {"vertex list longer than its chunk",
       OneObjectImage(NamedObject(
           "cube", {TriangleMesh({CubeVertexListCounting(9), FaceList(CubeFaces())})}))},
      {"vertex list without its count",
       OneObjectImage(
           NamedObject("cube", {TriangleMesh({Chunk(kVertexList, {8}), FaceList(CubeFaces())})}))},
      {"face list longer than its chunk",
       OneObjectImage(NamedObject(
           "cube", {TriangleMesh({VertexList(CubeVertices()), CubeFaceListCounting(13)})}))},
      {"index a equal to the vertex count",
       OneObjectImage(MeshObject("cube", CubeVertices(), CubeFacesWithIndex(&Face::a, 8)))},
      {"index b equal to the vertex count",
       OneObjectImage(MeshObject("cube", CubeVertices(), CubeFacesWithIndex(&Face::b, 8)))},
      {"index c far past the vertex count",
       OneObjectImage(MeshObject("cube", CubeVertices(), CubeFacesWithIndex(&Face::c, 0xFFFF)))},
      {"face index of another object's vertex",
       Main({Editor({CubeObject(), MeshObject("octahedron", OctahedronVertices(), {{0, 1, 6}})})})},
      {"name without its NUL", OneObjectImage(shortName)},
  };
  for (const Refused3dsCase& c : cases) {
    SCOPED_TRACE(c.name);
    MeshCounts counts{};
    // Calls the counting pass directly, as no refused image may be parsed. In the empty case the
    // pointer may be null, with a length of 0.
    EXPECT_FALSE(Count3ds(c.image.data(), static_cast<uint32_t>(c.image.size()), &counts));
  }
}

// Cut at every length with the main chunk length following the cut: only the cut
// that drops the whole keyframer chunk leaves a sound image.
TEST(Object3dsReaderTest, RefusesEveryTruncationThatSplitsAChunk) {
  Bytes good = TwoObjectImage();
  // The size of the image up to the keyframer, whose chunk takes 6 + 40 = 46 bytes.
  size_t withoutKeyframer = good.size() - Filler(kKeyframer, 40).size();
  // Starts at 6 because WithMainLength writes bytes 2 to 5, which a shorter cut would not have.
  for (size_t length = 6; length < good.size(); ++length) {
    SCOPED_TRACE(length);
    ReadResult result =
        Read3ds(WithMainLength(Prefix(good, length), static_cast<uint32_t>(length)));
    // Checks both directions: the cut in front of the keyframer must be accepted, and the others
    // refused.
    EXPECT_EQ(result.accepted, length == withoutKeyframer);
  }
}

// Sizes of an image with two objects, chosen around the limit of 65534 that applies to vertices
// and to faces separately.
struct LimitCase {
  uint16_t firstVertices;
  uint16_t secondVertices;
  uint32_t faces;  // all in the first object
  bool accepted;
};

Bytes LimitImage(const LimitCase& c) {
  // Every face is {0, 1, 2}, so the first object needs at least 3 vertices for its indices to be
  // valid. The second object has no face list and adds only vertices.
  std::vector<Face> faces(c.faces, Face{0, 1, 2});
  return Main({Editor(
      {MeshObject("big", std::vector<Vec3>(c.firstVertices, Vec3{1, 2, 3}), faces),
       NamedObject("small", {TriangleMesh({VertexList(std::vector<Vec3>(c.secondVertices))})})})});
}

TEST(Object3dsReaderTest, RefusesTotalsAboveTheMeshLimit) {
  // 65533 + 1 vertices reach the limit exactly and 65533 + 2 pass it, though each list alone is
  // small enough. 65535 vertices still fit the 16-bit count of a single list and are refused all
  // the same. The last two rows do the same for faces: 65534 pass, 65535 do not.
  const LimitCase cases[] = {
      {65533, 1, 1, true}, {65533, 2, 1, false}, {65535, 0, 1, false},
      {3, 0, 65534, true}, {3, 0, 65535, false},
  };
  for (const LimitCase& c : cases) {
    SCOPED_TRACE(testing::Message() << c.firstVertices << " + " << c.secondVertices << " vertices, "
                                    << c.faces << " faces");
    ReadResult result = Read3ds(LimitImage(c));
    ASSERT_EQ(result.accepted, c.accepted);
    // The counts are compared only for accepted images.
    if (c.accepted) {
      EXPECT_EQ(result.counts.vertices, uint32_t{c.firstVertices} + c.secondVertices);
      EXPECT_EQ(result.counts.faces, c.faces);
    }
  }
}

TEST(ObjectAscReaderTest, ReadsTheRecordsOfTheFirstObject) {
  // Announces 3 vertices and a face but has no records, so the text is accepted only if reading
  // ends with the first object.
  std::string second =
      "Named object: \"Other\"\nTri-mesh, Vertices: 3     Faces: 1\nVertex list:\n";
  const struct {
    const char* name;
    std::string text;
  } cases[] = {
      {"CRLF with page footers", TetrahedronAsc()},
      {"LF", TetrahedronAsc("\n")},
      {"a second object after it", TetrahedronAsc() + second},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    ReadResult result = ReadAsc(c.text);
    ASSERT_TRUE(result.accepted);
    // Line ends, footers and the trailing object must make no difference: all three texts give the
    // same mesh.
    ExpectVertices(result.vertices,
                   {{0, 0, 0}, {1.5f, -0.25f, 0}, {-0.5f, 0.25f, 12}, {0, 0, 3.1234567f}});
    ExpectFaces(result.faces, {{0, 1, 2}, {0, 3, 1}, {1, 3, 2}, {2, 3, 0}});
  }
}

TEST(ObjectAscReaderTest, ReadsNumbersInExtendedPrecisionRoundedOnce) {
  // Each row pairs a spelling with the exact float expected. A digit may be missing on either side
  // of the point, as in ".25" and "7.", and a number ends at the first character that cannot
  // belong to it, so "2e5" reads as 2 and not as 200000.
  const struct {
    const char* text;
    float value;
  } cases[] = {
      {"-0.5", -0.5f},
      {".25", 0.25f},
      {"12", 12.0f},
      {"3.123456789", 3.1234567f},
      {"-.75", -0.75f},
      {"1.00000009", 1.0f},
      {"0.0015839", 0.0015839f},
      {"-0.000001", -1e-6f},
      {"123456.7", 123456.7f},
      {"2e5", 2.0f},
      {"7.", 7.0f},
      {"-0", -0.0f},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.text);
    // The number stands in X, where spaces follow it, and in Z, where the line ends. The 1 in Y
    // shows that reading resumes at the right place after it. The face names vertex 0 three times,
    // the only index valid with one vertex.
    std::string text = AscText({AscVertexLine(c.text, "1", c.text)}, {AscFaceLine("0", "0", "0")});
    ReadResult result = ReadAsc(text);
    ASSERT_TRUE(result.accepted);
    EXPECT_EQ(result.vertices[0].x, c.value);
    // -0.0f equals 0.0f, so only the sign bit tells whether "-0" kept its sign.
    EXPECT_EQ(std::signbit(result.vertices[0].x), std::signbit(c.value));
    EXPECT_EQ(result.vertices[0].y, 1.0f);
    EXPECT_EQ(result.vertices[0].z, c.value);
  }
}

TEST(ObjectAscReaderTest, RefusesMissingOrOutOfRangeRecords) {
  std::string good = TetrahedronAsc();
  // Replaces the first occurrence only. If the fixture no longer contains the searched text, find
  // returns npos and replace throws, so a case cannot pass on an unchanged text.
  auto replaced = [&good](const std::string& from, const std::string& to) {
    std::string text = good;
    text.replace(text.find(from), from.size(), to);
    return text;
  };
  // The two huge numbers are chosen for what they would wrap to in 32 bits: 4294967300 is 2^32 + 4
  // and would look like the true count 4, and 4294967298 is 2^32 + 2 and would look like the valid
  // index 2. The counts of 65535 are one above the limit. The face index 4 is the first that four
  // vertices do not allow.
  const struct {
    const char* name;
    std::string text;
  } cases[] = {
      {"empty", ""},
      {"not an object file", "invalid 3ds file\n"},
      {"no vertex count", "Tri-mesh, Vertices:"},
      {"vertex count 0", replaced("Vertices: 4", "Vertices: 0")},
      {"face count 0", replaced("Faces: 4", "Faces: 0")},
      {"vertex count above the limit", replaced("Vertices: 4", "Vertices: 65535")},
      {"face count above the limit", replaced("Faces: 4", "Faces: 65535")},
      {"vertex count that wraps 32 bits", replaced("Vertices: 4", "Vertices: 4294967300")},
      {"more vertices than records", replaced("Vertices: 4", "Vertices: 5")},
      {"more faces than records", replaced("Faces: 4", "Faces: 5")},
      {"face index equal to the vertex count", replaced("A:2 B:3 C:0", "A:2 B:4 C:0")},
      {"face index that wraps 32 bits", replaced("A:2 B:3 C:0", "A:2 B:4294967298 C:0")},
      {"a number without digits", replaced("X:1.500000", "X:-")},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    MeshCounts counts{};
    // Only the counting pass runs, so a missing record has to be found there and not while
    // parsing.
    EXPECT_FALSE(CountAsc(reinterpret_cast<const uint8_t*>(c.text.data()),
                          static_cast<uint32_t>(c.text.size()), &counts));
  }
}

// The text ends anywhere: only cuts after the last index of the last face hold the
// whole object.
TEST(ObjectAscReaderTest, RefusesEveryCutBeforeTheLastIndex) {
  std::string good = TetrahedronAsc();
  // The last face is "A:2 B:3 C:0", and its edge flags contain "BC:1" but no "C:0", so searching
  // from the end finds the index itself. Adding 3 steps over the label and its digit.
  size_t lastIndexEnd = good.rfind("C:0") + 3;
  // Begins with an empty text. The edge flags and material lines behind the last index may be cut
  // anywhere, as the reader does not need them.
  for (size_t length = 0; length < good.size(); ++length) {
    SCOPED_TRACE(length);
    EXPECT_EQ(ReadAsc(good.substr(0, length)).accepted, length >= lastIndexEnd);
  }
}

// Byte flips, stamped small lengths and cuts of the fixtures; each mutant must be
// refused or read without touching bytes outside its image or its blocks.
void RunMutations(const Bytes& original, bool ascText, uint32_t seed) {
  // mt19937 gives the same sequence for a seed on every platform, so a failing mutant can be
  // reproduced.
  std::mt19937 random(seed);
  int accepted = 0;
  int refused = 0;
  for (int round = 0; round < 3000; ++round) {
    Bytes mutant = original;
    int edits = 1 + static_cast<int>(random() % 4);
    // A cut can leave the mutant empty; stopping then avoids taking a remainder by 0 below.
    for (int e = 0; e < edits && !mutant.empty(); ++e) {
      size_t at = random() % mutant.size();
      switch (random() % 4) {
        case 0:
          mutant[at] = static_cast<uint8_t>(random());
          break;
        case 1:
          mutant[at] ^= static_cast<uint8_t>(1u << (random() % 8));
          break;
        case 2:
          // Writes a value from 0 to 63 over four bytes, skipped where they would not fit. Landing
          // on a length field, it gives chunks shorter than their header or ending in the middle
          // of a record, which random single bytes seldom do.
          if (at + 4 <= mutant.size()) PatchU32(&mutant, at, random() % 64);
          break;
        default:
          // Cuts without adjusting any length, unlike the truncation test, so the main length
          // usually no longer matches the file.
          mutant.resize(at);
          break;
      }
    }
    // ReadImage also checks the face indices of the mutants that are accepted.
    bool ok = ReadImage(mutant.data(), mutant.size(), ascText).accepted;
    (ok ? accepted : refused) += 1;
  }
  // Both verdicts must occur, or the mutations did not reach the readers' checks.
  EXPECT_GT(accepted, 0);
  EXPECT_GT(refused, 0);
}

TEST(ObjectReadersMutationTest, MutantsAreReadInsideTheirBytes) {
  // Each format has its own seed; the text goes through the same byte edits as the image.
  RunMutations(TwoObjectImage(), false, 20240601u);
  std::string asc = TetrahedronAsc();
  RunMutations(Bytes(asc.begin(), asc.end()), true, 20240602u);
}

// ---- real files ------------------------------------------------------------------

const std::string kObjectsDir = FACETLUME_SOURCE_DIR "/../shared/testdata/objects/";

// Neighbouring separators give an empty field between them, but an empty field at the very end of
// the line is dropped.
std::vector<std::string> SplitOn(const std::string& line, char separator) {
  std::vector<std::string> fields;
  std::stringstream stream(line);
  std::string field;
  while (std::getline(stream, field, separator)) fields.push_back(field);
  return fields;
}

// A file that cannot be opened gives an empty result, which the caller must check for.
Bytes ReadFileBytes(const std::string& path) {
  std::ifstream file(path, std::ios::binary);
  return Bytes(std::istreambuf_iterator<char>(file), std::istreambuf_iterator<char>());
}

// minx, miny, minz, maxx, maxy, maxz of the vertices with finite coordinates.
std::vector<float> BoundingBox(const std::vector<Vec3>& vertices) {
  float inf = std::numeric_limits<float>::infinity();
  // Starts inverted, so the first finite vertex sets both the minimum and the maximum. With no
  // finite vertex the infinities remain.
  std::vector<float> box = {inf, inf, inf, -inf, -inf, -inf};
  for (const Vec3& v : vertices) {
    // One coordinate that is not finite drops the whole vertex, so its other two do not widen the
    // box either.
    if (!std::isfinite(v.x) || !std::isfinite(v.y) || !std::isfinite(v.z)) continue;
    const float coordinates[3] = {v.x, v.y, v.z};
    for (int axis = 0; axis < 3; ++axis) {
      box[axis] = std::min(box[axis], coordinates[axis]);
      box[axis + 3] = std::max(box[axis + 3], coordinates[axis]);
    }
  }
  return box;
}

// Checks one file against its row: name, format, verdict, vertex count, face count and box. The
// last three are read only when the verdict is "loads". A fatal failure ends this row, and the
// caller goes on to the next.
void CheckManifestRow(const std::vector<std::string>& row) {
  const std::string& name = row[0];
  SCOPED_TRACE(name);
  Bytes bytes = ReadFileBytes(kObjectsDir + name);
  // Also catches a missing file, which would otherwise look like a refused one.
  ASSERT_FALSE(bytes.empty());
  // The format is decided as at start-up; a file whose bytes contradict its format
  // column must be refused by both readers.
  bool is3ds = bytes.size() >= 2 && bytes[0] == 0x4D && bytes[1] == 0x4D;
  // Any format other than "3ds" is treated as .asc.
  bool listedAs3ds = row[1] == "3ds";
  // The bytes choose the reader here, not the listed format.
  ReadResult result = ReadImage(bytes.data(), bytes.size(), !is3ds);
  if (is3ds != listedAs3ds) {
    EXPECT_EQ(row[2], "refused");
    // The formats differ at this point, so this call takes the reader that was not used above; the
    // first result is checked below.
    EXPECT_FALSE(ReadImage(bytes.data(), bytes.size(), !listedAs3ds).accepted);
  }
  if (row[2] == "refused") {
    EXPECT_FALSE(result.accepted);
    return;
  }
  // Any verdict other than the two known words fails here, so a typing error in the manifest is
  // noticed.
  ASSERT_EQ(row[2], "loads");
  ASSERT_TRUE(result.accepted);
  EXPECT_EQ(result.counts.vertices, std::stoul(row[3]));
  EXPECT_EQ(result.counts.faces, std::stoul(row[4]));
  std::vector<std::string> expectedBox = SplitOn(row[5], ',');
  ASSERT_EQ(expectedBox.size(), 6u);
  std::vector<float> box = BoundingBox(result.vertices);
  for (int i = 0; i < 6; ++i) {
    double expected = std::stod(expectedBox[i]);
    // Allows one part in a million, 0.00025 for a value of 250. The inner floor keeps the
    // tolerance at 1e-12 for an expected 0, where a purely relative one would vanish.
    double tolerance = 1e-6 * std::max(std::abs(expected), 1e-6);
    EXPECT_NEAR(box[i], expected, tolerance) << "bbox field " << i;
  }
}

TEST(ObjectReadersCorpusTest, RealFilesLoadOrAreRefusedAsTheManifestSays) {
  std::ifstream manifest(kObjectsDir + "MANIFEST.tsv");
  ASSERT_TRUE(manifest.is_open());
  std::string line;
  std::getline(manifest, line);
  // Makes sure that the line skipped is the heading and not a file's row.
  ASSERT_EQ(SplitOn(line, '\t')[0], "file");
  int rows = 0;
  while (std::getline(manifest, line)) {
    if (line.empty()) continue;
    std::vector<std::string> row = SplitOn(line, '\t');
    // CheckManifestRow reads up to row[5]. Since SplitOn drops an empty last field, a refused row
    // also needs enough columns to reach six.
    ASSERT_GE(row.size(), 6u) << line;
    CheckManifestRow(row);
    ++rows;
  }
  // Without this, a manifest holding nothing but its heading would pass.
  EXPECT_GT(rows, 0);
}

}  // namespace
