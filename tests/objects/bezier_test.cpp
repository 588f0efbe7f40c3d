// The tea set: its tables, the tessellation of the patches and the weld.
#include "objects/bezier.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <cstdlib>
#include <cstring>
#include <fstream>
#include <sstream>
#include <string>
#include <vector>

#include "mesh/options.h"
#include "processing/derived.h"
#include "support/headless_run.h"

namespace {

struct SetCase {
  uint8_t set;
  const char* file;
  const Vec3* points;
  int pointCount, firstPatch, patchCount;
  uint16_t vertices, faces;  // tessellated, before the weld
};

const SetCase kSets[] = {
    {kBezierTeapot, "teapot.txt", TeapotControlPoints, kTeapotPointCount, 0, kTeapotPatchCount,
     2592, 4096},
    {kBezierTeacup, "teacup.txt", TeacupControlPoints, kTeacupPointCount, kTeapotPatchCount,
     kTeacupPatchCount, 2106, 3328},
    {kBezierTeaspoon, "teaspoon.txt", TeaspoonControlPoints, kTeaspoonPointCount,
     kTeapotPatchCount + kTeacupPatchCount, kTeaspoonPatchCount, 1296, 2048},
};

constexpr float kTolerances[] = {0.009f, 0.0009f, 0.00009f};  // "set ap tol" 0, 1, 2

bool SameBits(float a, float b) { return std::memcmp(&a, &b, sizeof a) == 0; }

bool SameBits(const Vec3& a, const Vec3& b) {
  return SameBits(a.x, b.x) && SameBits(a.y, b.y) && SameBits(a.z, b.z);
}

bool SameFace(const Face& a, const Face& b) { return a.a == b.a && a.b == b.b && a.c == b.c; }

std::vector<Vec3> MeshVertices() { return {Vertices, Vertices + VertexCount}; }
std::vector<Face> MeshFaces() { return {Faces, Faces + FaceCount}; }

// The weld exactly as defined: for each vertex i in order, every earlier vertex j not yet
// removed that lies in (x_i - t, x_i + t] on all three axes is removed and every face
// index j becomes i; then the survivors are compacted in order.
void QuadraticWeld(std::vector<Vec3>& vertices, std::vector<Face>& faces, float t) {
  const size_t n = vertices.size();
  std::vector<bool> removed(n, false);
  for (size_t i = 0; i < n; ++i) {
    const Vec3& p = vertices[i];
    for (size_t j = 0; j < i; ++j) {
      const Vec3& q = vertices[j];
      if (removed[j]) continue;
      if (!(p.x - t < q.x && q.x <= p.x + t && p.y - t < q.y && q.y <= p.y + t &&
            p.z - t < q.z && q.z <= p.z + t)) {
        continue;
      }
      removed[j] = true;
      for (Face& face : faces) {
        for (uint16_t* corner : {&face.a, &face.b, &face.c}) {
          if (*corner == j) *corner = static_cast<uint16_t>(i);
        }
      }
    }
  }
  std::vector<uint16_t> newIndex(n);
  std::vector<Vec3> kept;
  for (size_t v = 0; v < n; ++v) {
    if (removed[v]) continue;
    newIndex[v] = static_cast<uint16_t>(kept.size());
    kept.push_back(vertices[v]);
  }
  for (Face& face : faces) {
    for (uint16_t* corner : {&face.a, &face.b, &face.c}) *corner = newIndex[*corner];
  }
  vertices = kept;
}

class BezierTest : public ::testing::Test {
 protected:
  void SetUp() override {
    ZeroBaseBezierPatchIndices();
    savedTolerance_ = PanelButtons[kButtonBezierTolerance].Value;
  }
  void TearDown() override {
    PanelButtons[kButtonBezierTolerance].Value = savedTolerance_;
    FreeMesh();
    VertexCount = FaceCount = AttachedVertexCount = 0;
  }
  // A Mesh of these vertices and faces, with room for its derived data.
  static void SetMesh(const std::vector<Vec3>& vertices, const std::vector<Face>& faces) {
    VertexCount = static_cast<uint16_t>(vertices.size());
    FaceCount = static_cast<uint16_t>(faces.size());
    AllocateMesh();
    std::copy(vertices.begin(), vertices.end(), Vertices);
    std::copy(faces.begin(), faces.end(), Faces);
  }

 private:
  uint8_t savedTolerance_ = 0;
};

// The lines of one published file, split at commas.
std::vector<std::vector<std::string>> ReadDataFile(const char* name) {
  std::ifstream in(SharedPath(std::string("data/teaset/") + name));
  std::vector<std::vector<std::string>> lines;
  std::string line;
  while (std::getline(in, line)) {
    std::vector<std::string> fields;
    std::stringstream stream(line);
    std::string field;
    while (std::getline(stream, field, ',')) fields.push_back(field);
    lines.push_back(fields);
  }
  return lines;
}

TEST_F(BezierTest, TablesHoldThePublishedFilesWithIndicesMadeZeroBasedOnce) {
  ZeroBaseBezierPatchIndices();  // a second call changes nothing
  for (const SetCase& c : kSets) {
    SCOPED_TRACE(c.file);
    const auto lines = ReadDataFile(c.file);
    ASSERT_EQ(lines.size(), static_cast<size_t>(c.patchCount + c.pointCount + 2));
    ASSERT_EQ(std::stoi(lines[0][0]), c.patchCount);
    for (int p = 0; p < c.patchCount; ++p) {
      ASSERT_EQ(lines[1 + p].size(), 16u);
      for (int k = 0; k < 16; ++k) {
        // Stored as published (1 is the first point), read as 0-based.
        ASSERT_EQ(TeasetPatchIndices[(c.firstPatch + p) * 16 + k], std::stoi(lines[1 + p][k]) - 1)
            << "patch " << p << " entry " << k;
      }
    }
    ASSERT_EQ(std::stoi(lines[1 + c.patchCount][0]), c.pointCount);
    for (int v = 0; v < c.pointCount; ++v) {
      const auto& fields = lines[2 + c.patchCount + v];
      ASSERT_EQ(fields.size(), 3u);
      const Vec3 published = {std::strtof(fields[0].c_str(), nullptr),
                              std::strtof(fields[1].c_str(), nullptr),
                              std::strtof(fields[2].c_str(), nullptr)};
      ASSERT_TRUE(SameBits(c.points[v], published)) << "point " << v;
    }
  }
}

TEST_F(BezierTest, EachSetTessellatesIntoEightyOneVerticesAndOneHundredTwentyEightFacesAPatch) {
  for (const SetCase& c : kSets) {
    SCOPED_TRACE(c.file);
    ASSERT_TRUE(TessellateBezierSet(c.set));
    EXPECT_EQ(VertexCount, c.vertices);
    EXPECT_EQ(FaceCount, c.faces);
    EXPECT_EQ(BezierPointCount, c.pointCount);
    EXPECT_EQ(BezierPatchCount, c.patchCount);
    EXPECT_EQ(BezierPatchIndices, TeasetPatchIndices + c.firstPatch * 16);
    // The faces of patch k use the patch's own 81 vertices.
    for (uint32_t f = 0; f < FaceCount; ++f) {
      const uint32_t first = f / kPatchFaceCount * kPatchVertexCount;
      for (uint16_t corner : {Faces[f].a, Faces[f].b, Faces[f].c}) {
        ASSERT_GE(corner, first) << "face " << f;
        ASSERT_LT(corner, first + kPatchVertexCount) << "face " << f;
      }
    }
  }
  EXPECT_FALSE(TessellateBezierSet(kBezierOff));
  EXPECT_FALSE(TessellateBezierSet(4));
}

TEST_F(BezierTest, PatchInterpolatesItsCornersAndRunsUAlongTheRowsOfTheNet) {
  // P[4 j + i] = (i, j, i j): x and y are linear in u and v, z = 9 u v.
  Vec3 net[16];
  for (int j = 0; j < 4; ++j) {
    for (int i = 0; i < 4; ++i) net[4 * j + i] = {float(i), float(j), float(i * j)};
  }
  Vec3 vertices[kPatchVertexCount];
  Face faces[kPatchFaceCount];
  TessellatePatch(net, vertices, faces);
  for (int a = 0; a < 9; ++a) {
    for (int b = 0; b < 9; ++b) {
      const Vec3& v = vertices[9 * a + b];
      EXPECT_EQ(v.x, 3.0f * a / 8.0f) << a << ", " << b;
      EXPECT_EQ(v.y, 3.0f * b / 8.0f) << a << ", " << b;
      EXPECT_EQ(v.z, 9.0f * a * b / 64.0f) << a << ", " << b;
    }
  }
  const Face expected[][2] = {{{0, 9, 1}, {9, 10, 1}}, {{1, 10, 2}, {10, 11, 2}},
                              {{70, 79, 71}, {79, 80, 71}}};
  const int at[] = {0, 1, 63};  // p = 0, 1 and 9 * 7 + 7
  for (int k = 0; k < 3; ++k) {
    EXPECT_TRUE(SameFace(faces[2 * at[k]], expected[k][0])) << at[k];
    EXPECT_TRUE(SameFace(faces[2 * at[k] + 1], expected[k][1])) << at[k];
  }
}

// The surface as written: for each vertex the weights of u_a and v_b (both accumulated
// by adding 1/8), the inner sums over the row index i, the outer sum over j, each sum
// left to right in float.
TEST_F(BezierTest, TessellationEqualsTheWrittenSumsBitForBit) {
  const auto weight = [](int k, float t) {
    const float s = 1.0f - t;
    const float w[4] = {s * s * s, 3.0f * t * (s * s), 3.0f * (t * t) * s, t * t * t};
    return w[k];
  };
  for (const SetCase& c : kSets) {
    SCOPED_TRACE(c.file);
    ASSERT_TRUE(TessellateBezierSet(c.set));
    int differing = 0;
    for (int patch = 0; patch < c.patchCount; ++patch) {
      const uint16_t* indices = BezierPatchIndices + 16 * patch;
      float u = 0.0f;
      for (int a = 0; a < 9; ++a, u = u + 0.125f) {
        float v = 0.0f;
        for (int b = 0; b < 9; ++b, v = v + 0.125f) {
          Vec3 expected = {};
          for (int j = 0; j < 4; ++j) {
            const Vec3* row = &BezierControlPoints[0];
            Vec3 inner = {};
            for (int i = 0; i < 4; ++i) {
              const Vec3& p = row[indices[4 * j + i]];
              const float w = weight(i, u);
              // The first term starts the sum (0 + (-0) would lose the sign of a zero).
              inner = i == 0 ? Vec3{w * p.x, w * p.y, w * p.z}
                             : Vec3{inner.x + w * p.x, inner.y + w * p.y, inner.z + w * p.z};
            }
            const float w = weight(j, v);
            expected = j == 0 ? Vec3{w * inner.x, w * inner.y, w * inner.z}
                              : Vec3{expected.x + w * inner.x, expected.y + w * inner.y,
                                     expected.z + w * inner.z};
          }
          differing += !SameBits(Vertices[81 * patch + 9 * a + b], expected);
        }
      }
    }
    EXPECT_EQ(differing, 0);
  }
}

TEST_F(BezierTest, EveryBuildStartsFromThePublishedControlPoints) {
  std::vector<Vec3> fresh(TeaspoonControlPoints, TeaspoonControlPoints + kTeaspoonPointCount);
  NormaliseVertices(fresh.data(), kTeaspoonPointCount);
  BuildBezierSurface(kBezierTeaspoon);
  const std::vector<Vec3> first = MeshVertices();
  BuildBezierSurface(kBezierTeapot);
  BuildBezierSurface(kBezierTeaspoon);
  BuildBezierSurface(kBezierTeaspoon);
  ASSERT_EQ(MeshVertices().size(), first.size());
  for (size_t v = 0; v < first.size(); ++v) ASSERT_TRUE(SameBits(Vertices[v], first[v])) << v;
  ASSERT_EQ(BezierPointCount, kTeaspoonPointCount);
  for (int p = 0; p < kTeaspoonPointCount; ++p) {
    ASSERT_TRUE(SameBits(BezierControlPoints[p], fresh[p])) << p;
  }
}

TEST_F(BezierTest, WeldAtExactlyTheToleranceTakesTheEarlierVertexAboveNotBelow) {
  for (const float t : kTolerances) {
    for (int axis = 0; axis < 3; ++axis) {
      for (const bool above : {true, false}) {
        SCOPED_TRACE(::testing::Message() << "t " << t << " axis " << axis << " above " << above);
        const Vec3 later = {0.3f, -0.7f, 0.55f};
        Vec3 earlier = later;
        float* moved = axis == 0 ? &earlier.x : axis == 1 ? &earlier.y : &earlier.z;
        // Exactly the rounded bound the test compares with.
        *moved = above ? *moved + t : *moved - t;
        const Vec3 apart = {0.9f, 0.9f, 0.9f};
        SetMesh({earlier, apart, later}, {{0, 1, 2}, {2, 0, 1}});
        MergeCloseVertices(t);
        if (above) {
          ASSERT_EQ(VertexCount, 2);
          EXPECT_TRUE(SameBits(Vertices[0], apart));
          EXPECT_TRUE(SameBits(Vertices[1], later));  // the cluster survives as its last member
          EXPECT_TRUE(SameFace(Faces[0], {1, 0, 1}));  // a face with repeated corners stays
          EXPECT_TRUE(SameFace(Faces[1], {1, 1, 0}));
        } else {
          ASSERT_EQ(VertexCount, 3);
          EXPECT_TRUE(SameFace(Faces[0], {0, 1, 2}));
        }
        EXPECT_EQ(FaceCount, 2);
        FreeMesh();
      }
    }
  }
}

TEST_F(BezierTest, WeldFollowsTheOrderOfTheVerticesNotTheirDistances) {
  const float t = 0.01f;
  struct Case {
    const char* what;
    std::vector<Vec3> vertices;
    std::vector<Vec3> survivors;
    std::vector<uint16_t> corners;  // of the faces (0, 1, 2) and (2, 3, 0) after the weld
  };
  const Case cases[] = {
      // 1 absorbs 0, then 2 absorbs 1: a chain ends in its last member, although 0 and 2
      // lie 1.5 t apart.
      {"chain", {{0, 0, 0}, {0.0075f, 0, 0}, {0.015f, 0, 0}, {1, 1, 1}},
       {{0.015f, 0, 0}, {1, 1, 1}}, {0, 0, 0, 0, 1, 0}},
      // 0 is absorbed by 2; 1, far from both, keeps its place before the survivor.
      {"skip", {{0, 0, 0}, {0.5f, 0, 0}, {0.005f, 0.005f, 0}, {1, 1, 1}},
       {{0.5f, 0, 0}, {0.005f, 0.005f, 0}, {1, 1, 1}}, {1, 0, 1, 1, 2, 1}},
      // 2 takes 0 and 1 at once (each within t of 2, not of each other on y): one step.
      {"star", {{0, 0.008f, 0}, {0, -0.008f, 0}, {0, 0, 0}, {0, 0, 0.5f}},
       {{0, 0, 0}, {0, 0, 0.5f}}, {0, 0, 0, 0, 1, 0}},
      // Welded on two axes but 2 t apart on the third: nothing moves.
      {"one axis apart", {{0, 0, 0}, {0.001f, 0.001f, 0.02f}, {1, 0, 0}, {0, 1, 0}},
       {{0, 0, 0}, {0.001f, 0.001f, 0.02f}, {1, 0, 0}, {0, 1, 0}}, {0, 1, 2, 2, 3, 0}},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    SetMesh(c.vertices, {{0, 1, 2}, {2, 3, 0}});
    MergeCloseVertices(t);
    ASSERT_EQ(VertexCount, c.survivors.size());
    for (size_t v = 0; v < c.survivors.size(); ++v) EXPECT_TRUE(SameBits(Vertices[v], c.survivors[v])) << v;
    const uint16_t corners[6] = {Faces[0].a, Faces[0].b, Faces[0].c, Faces[1].a, Faces[1].b, Faces[1].c};
    EXPECT_EQ(std::vector<uint16_t>(corners, corners + 6), c.corners);
    FreeMesh();
  }
}

TEST_F(BezierTest, GridWeldEqualsTheQuadraticRuleOnEverySetAndTolerance) {
  for (const SetCase& c : kSets) {
    for (const float t : kTolerances) {
      SCOPED_TRACE(::testing::Message() << c.file << " t " << t);
      ASSERT_TRUE(TessellateBezierSet(c.set));
      std::vector<Vec3> vertices = MeshVertices();
      std::vector<Face> faces = MeshFaces();
      QuadraticWeld(vertices, faces, t);
      MergeCloseVertices(t);
      ASSERT_EQ(VertexCount, vertices.size());
      ASSERT_EQ(FaceCount, faces.size());
      for (size_t v = 0; v < vertices.size(); ++v) ASSERT_TRUE(SameBits(Vertices[v], vertices[v])) << v;
      for (size_t f = 0; f < faces.size(); ++f) ASSERT_TRUE(SameFace(Faces[f], faces[f])) << f;
    }
  }
}

TEST_F(BezierTest, BuildWeldsWithTheToleranceOfSetApTolAndKeepsTheFaceCount) {
  struct Case {
    uint8_t set;
    uint16_t welded[3];  // vertices after the weld, by "set ap tol" 0, 1, 2
  };
  const Case cases[] = {
      {kBezierTeapot, {1797, 2081, 2081}},
      {kBezierTeacup, {1575, 1711, 1711}},
      {kBezierTeaspoon, {453, 1022, 1046}},
  };
  for (const Case& c : cases) {
    for (uint8_t tolerance = 0; tolerance < 3; ++tolerance) {
      SCOPED_TRACE(::testing::Message() << "set " << int(c.set) << " tolerance " << int(tolerance));
      PanelButtons[kButtonBezierTolerance].Value = tolerance;
      EXPECT_EQ(BezierTolerance(), kTolerances[tolerance]);
      AttachedVertexCount = 3;
      BuildBezierSurface(c.set);
      EXPECT_EQ(VertexCount, c.welded[tolerance]);
      EXPECT_EQ(FaceCount, kSets[c.set - 1].faces);
      EXPECT_EQ(AttachedVertexCount, 0);
      EXPECT_GT(EdgeCount, 0u);
      for (uint32_t f = 0; f < FaceCount; ++f) {
        ASSERT_LT(std::max({Faces[f].a, Faces[f].b, Faces[f].c}), VertexCount) << f;
      }
    }
  }
}

// The welded index of vertex (a, b) of a patch: the corner that held it before the weld.
struct CornerOf {
  uint32_t face;
  int corner;
};

TEST_F(BezierTest, PatchesSharingAnEdgeOfControlPointsShareOneRowOfVertices) {
  // Teapot patches 0 and 1 share the control points 4, 8, 12, 16: the column i = 3 of
  // patch 0 (u = 1, grid row a = 8) is the column i = 0 of patch 1 (a = 0).
  ASSERT_TRUE(TessellateBezierSet(kBezierTeapot));
  std::vector<CornerOf> where(VertexCount, {0xFFFFFFFF, 0});
  for (uint32_t f = 0; f < FaceCount; ++f) {
    const uint16_t corners[3] = {Faces[f].a, Faces[f].b, Faces[f].c};
    for (int k = 0; k < 3; ++k) where[corners[k]] = {f, k};
  }
  MergeCloseVertices(BezierTolerance());
  const auto welded = [&where](int patch, int a, int b) {
    const CornerOf at = where[81 * patch + 9 * a + b];
    const Face& face = Faces[at.face];
    return at.corner == 0 ? face.a : at.corner == 1 ? face.b : face.c;
  };
  std::vector<uint16_t> row;
  for (int b = 0; b < 9; ++b) {
    EXPECT_EQ(welded(0, 8, b), welded(1, 0, b)) << b;
    row.push_back(welded(0, 8, b));
    // The next grid row inside each patch stays apart from the shared one.
    EXPECT_NE(welded(0, 7, b), welded(1, 1, b)) << b;
  }
  std::sort(row.begin(), row.end());
  EXPECT_EQ(std::unique(row.begin(), row.end()), row.end());  // nine distinct vertices
}

TEST_F(BezierTest, FacesWithRepeatedCornersKeepFiniteNormals) {
  PanelButtons[kButtonBezierTolerance].Value = 0;  // the coarsest weld
  for (const SetCase& c : kSets) {
    SCOPED_TRACE(c.file);
    BuildBezierSurface(c.set);
    uint32_t repeated = 0;
    for (uint32_t f = 0; f < FaceCount; ++f) {
      const Face& face = Faces[f];
      const Vec3& n = FaceNormals[f];
      ASSERT_TRUE(std::isfinite(n.x) && std::isfinite(n.y) && std::isfinite(n.z)) << f;
      if (face.a == face.b || face.b == face.c || face.c == face.a) {
        ++repeated;
        EXPECT_TRUE(n.x == 0.0f && n.y == 0.0f && n.z == 0.0f) << f;
      }
    }
    EXPECT_GT(repeated, 0u);
    for (uint32_t v = 0; v < VertexCount; ++v) {
      const Vec3& n = VertexNormals[v];
      ASSERT_TRUE(std::isfinite(n.x) && std::isfinite(n.y) && std::isfinite(n.z)) << v;
      // A unit normal, or none where every face of the vertex collapsed.
      const float lengthSquared = VecDot(n, n);
      ASSERT_TRUE(lengthSquared == 0.0f || std::fabs(lengthSquared - 1.0f) < 1e-5f) << v;
    }
  }
}

}  // namespace
