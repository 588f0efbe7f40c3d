// End-to-end: "do triang." (T), "do displ." (D) and "rm unu ver" (H) through
// facetlume-headless, each saved with F8 and read back.
#include <gtest/gtest.h>

#include <algorithm>
#include <array>
#include <cmath>
#include <fstream>
#include <string>
#include <vector>

#include "processing/mesh_operations.h"
#include "support/headless_run.h"
#include "support/saved_object.h"

namespace {

// Four vertices in two faces that share the edge 0-2, of unit size as they stand.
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

// The quad with a first vertex that no face uses.
constexpr const char* kUnusedFirstAsc =
    "Named object: \"Loose\"\r\n"
    "Tri-mesh, Vertices: 5     Faces: 2\r\n"
    "Vertex list:\r\n"
    "Vertex 0:  X:3     Y:3     Z:3\r\n"
    "Vertex 1:  X:-1     Y:-0.5     Z:0\r\n"
    "Vertex 2:  X:1     Y:-0.5     Z:0.5\r\n"
    "Vertex 3:  X:0.6     Y:0.5     Z:-0.5\r\n"
    "Vertex 4:  X:-0.4     Y:0.4     Z:0.3\r\n"
    "Face list:\r\n"
    "Face 0:    A:1 B:2 C:3 AB:1 BC:1 CA:1\r\n"
    "Face 1:    A:1 B:3 C:4 AB:1 BC:1 CA:1\r\n";

// Both saved files of dir read back, object.3ds first.
std::vector<SavedObject> ReadSaved(const std::string& dir) {
  return {ReadSavedObject(dir + "/object.3ds"), ReadSavedObject(dir + "/object.asc")};
}

using FaceList = std::vector<std::array<uint16_t, 3>>;

FaceList ToList(const std::vector<Face>& faces) {
  FaceList list;
  for (const Face& f : faces) list.push_back({f.a, f.b, f.c});
  return list;
}

// Runs the script on the object in a fresh directory, the rotation stopped first, and
// reads back what F8 saved at its end.
std::vector<SavedObject> RunAndSave(const std::string& name, const std::string& object,
                                  const std::string& keys, std::string* out = nullptr) {
  const std::string dir = TestDirectory(name);
  std::ofstream(dir + "/object-in.asc", std::ios::binary) << object;
  const HeadlessResult run =
      RunHeadless(dir, "open object-in.asc\nkey F11\nframes 1\n" + keys + "key F8\n");
  EXPECT_EQ(run.exitCode, 0) << run.err;
  if (out != nullptr) *out = run.out;
  const std::vector<SavedObject> saved = ReadSaved(dir);
  for (const SavedObject& file : saved) EXPECT_TRUE(file.read) << name;
  return saved;
}

TEST(MeshOperationsEndToEnd, TriangulationSavedWithF8HasTheSplitCounts) {
  std::string out;
  for (const SavedObject& saved : RunAndSave("triangulate", kQuadAsc, "key T\n", &out)) {
    ASSERT_EQ(saved.vertices.size(), 9u);
    EXPECT_EQ(ToList(saved.faces), (FaceList{{6, 0, 4}, {5, 4, 1}, {6, 4, 5}, {5, 2, 6},
                                             {8, 0, 6}, {7, 6, 2}, {8, 6, 7}, {7, 3, 8}}));
  }
  EXPECT_EQ(out, "");
  // Twice: every face splits again, and the 16 edges of the first split gain a midpoint each.
  for (const SavedObject& saved : RunAndSave("triangulate-twice", kQuadAsc, "key T\nkey T\n")) {
    EXPECT_EQ(saved.vertices.size(), 25u);
    EXPECT_EQ(saved.faces.size(), 32u);
  }
}

TEST(MeshOperationsEndToEnd, TriangulationAboveTheLimitSaysSoAndChangesNothing) {
  // 16001 faces over 3 vertices, all the same triangle.
  std::string object = "Named object: \"Big\"\r\nTri-mesh, Vertices: 3     Faces: 16001\r\n"
                       "Vertex list:\r\nVertex 0:  X:-1     Y:-1     Z:0\r\n"
                       "Vertex 1:  X:1     Y:-1     Z:0\r\nVertex 2:  X:0     Y:1     Z:0\r\n"
                       "Face list:\r\n";
  for (int i = 0; i < 16001; ++i) {
    object += "Face " + std::to_string(i) + ":    A:0 B:1 C:2 AB:1 BC:1 CA:1\r\n";
  }
  std::string out;
  for (const SavedObject& saved : RunAndSave("triangulate-limit", object, "key T\n", &out)) {
    EXPECT_EQ(saved.vertices.size(), 3u);
    EXPECT_EQ(saved.faces.size(), 16001u);
  }
  EXPECT_EQ(out, std::string("message: ") + kTooLargeToSplitMessage + "\n");
}

TEST(MeshOperationsEndToEnd, DisplacementSavedWithF8MovesOnlyWhatTheColourAllows) {
  // A white texture ("texture" "none": F7 twice) with black excluded (C).
  const std::string white = "key F7\nkey F7\n";
  const std::vector<SavedObject> base = RunAndSave("displace-base", kQuadAsc, white + "key C\n");
  const std::vector<SavedObject> moved =
      RunAndSave("displace", kQuadAsc, white + "key C\nkey D\n");
  const std::vector<SavedObject> excluded = RunAndSave("displace-white", kQuadAsc, white + "key D\n");
  for (int file = 0; file < 2; ++file) {
    SCOPED_TRACE(file == 0 ? "object.3ds" : "object.asc");
    ASSERT_EQ(base[file].vertices.size(), 4u);
    for (const std::vector<SavedObject>* saved : {&moved, &excluded}) {
      ASSERT_EQ((*saved)[file].vertices.size(), 4u);
      EXPECT_EQ(ToList((*saved)[file].faces), ToList(base[file].faces));
    }
    float largest = 0.0f;
    for (int v = 0; v < 4; ++v) {
      const Vec3 a = base[file].vertices[v], b = moved[file].vertices[v];
      largest = std::max({largest, std::abs(a.x - b.x), std::abs(a.y - b.y), std::abs(a.z - b.z)});
      const Vec3 c = excluded[file].vertices[v];
      EXPECT_NEAR(c.x, a.x, 1e-3f) << v;
      EXPECT_NEAR(c.y, a.y, 1e-3f) << v;
      EXPECT_NEAR(c.z, a.z, 1e-3f) << v;
    }
    EXPECT_GT(largest, 1.0f);  // pixels on the screen
  }
}

TEST(MeshOperationsEndToEnd, CleanUpSavedWithF8DropsTheUnusedVertex) {
  const std::vector<SavedObject> kept = RunAndSave("cleanup-base", kQuadAsc, "");
  for (const SavedObject& saved : RunAndSave("cleanup", kUnusedFirstAsc, "key H\n")) {
    ASSERT_EQ(saved.vertices.size(), 4u);
    EXPECT_EQ(ToList(saved.faces), (FaceList{{0, 1, 2}, {0, 2, 3}}));
    // Without the far vertex the rest fills the unit size again, as the quad itself does.
    for (int v = 0; v < 4; ++v) {
      EXPECT_NEAR(saved.vertices[v].x, kept[0].vertices[v].x, 1e-2f) << v;
      EXPECT_NEAR(saved.vertices[v].y, kept[0].vertices[v].y, 1e-2f) << v;
    }
  }
}

}  // namespace
