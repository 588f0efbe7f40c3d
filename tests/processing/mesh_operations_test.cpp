// Triangulation of the marked area, displacement by the texture and the removal of
// unused vertices.
#include "processing/mesh_operations.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <array>
#include <bit>
#include <cmath>
#include <random>
#include <vector>

#include "mesh/matrix.h"
#include "mesh/mesh.h"
#include "mesh/options.h"
#include "processing/derived.h"
#include "processing/maps.h"
#include "raster/screen.h"

namespace {

// Checks the split of the marked area, the displacement by the texture and the packing of unused
// vertices, all of which work on global Mesh arrays, counts and panel settings. A test fills these
// through SetMesh, runs an operation and compares the arrays, bit for bit except where a rotation
// is turned back and forth. Expectations are either small tables or, for random Meshes, the
// results of slow and literal versions of the split and the renumbering. Because the state is
// global, the fixture restores the settings and frees the Mesh after each test. SetMesh allocates
// the arrays, so normals and texture coordinates are written after it.
constexpr Mat3 kIdentity = {{1, 0, 0, 0, 1, 0, 0, 0, 1}};
// The sign bit of z decides the side: when it is set, the normal points towards the viewer.
constexpr Vec3 kFacing = {0.0f, 0.0f, -1.0f};
constexpr Vec3 kAway = {0.0f, 0.0f, 1.0f};

using FaceList = std::vector<std::array<uint16_t, 3>>;

// Copies the faces into arrays that compare as a whole, so the order of the faces and of the
// corners within each face has to match as well.
FaceList FacesOfMesh() {
  FaceList faces;
  for (uint32_t i = 0; i < FaceCount; ++i) faces.push_back({Faces[i].a, Faces[i].b, Faces[i].c});
  return faces;
}

// Comparing bit patterns tells -0 from +0 and notices a difference in the last bit, both of which
// a float comparison with a tolerance would let pass.
std::array<uint32_t, 3> Bits(const Vec3& v) {
  return {std::bit_cast<uint32_t>(v.x), std::bit_cast<uint32_t>(v.y), std::bit_cast<uint32_t>(v.z)};
}

// The angles are whole numbers in the unit of AngleSinCos; the random test draws them from 0 to
// 255.
Mat3 Rotation(int angleX, int angleY, int angleZ) {
  float sx, cx, sy, cy, sz, cz;
  AngleSinCos(angleX, sx, cx);
  AngleSinCos(angleY, sy, cy);
  AngleSinCos(angleZ, sz, cz);
  return RotationFromSinCos(sx, cx, sy, cy, sz, cz);
}

class MeshOperationsTest : public testing::Test {
 protected:
  void SetUp() override {
    savedArea[0] = TextureArea[0];
    savedArea[1] = TextureArea[1];
    // An area wide enough to hold every point of the tests that set no corners of their own, so
    // there only the facing mode can keep a face from being split.
    TextureArea[0] = {7.0f, 7.0f};
    TextureArea[1] = {957.0f, 661.0f};
    savedWhole = PanelButtons[kButtonWholeOrPositive].Value;
  }
  void TearDown() override {
    TextureArea[0] = savedArea[0];
    TextureArea[1] = savedArea[1];
    PanelButtons[kButtonWholeOrPositive].Value = savedWhole;
    // The displacement settings return to fixed values instead of saved ones. The texel cases rely
    // on them: they divide by 5800 without choosing a factor first.
    DisplaceExcludedColour = 0x00FFFFFF;
    DisplaceFactor = 5800;
    FreeMesh();
    VertexCount = FaceCount = AttachedVertexCount = 0;
  }

  // A Mesh whose last frame showed it at screen (its ScreenVertices), every rotated
  // normal facing the viewer; Vertices hold the same points.
  static void SetMesh(const std::vector<Vec3>& screen, const std::vector<Face>& faces) {
    // AllocateMesh takes no arguments, so the counts must be in place before it runs and before
    // the copies below fill the arrays.
    VertexCount = static_cast<uint16_t>(screen.size());
    FaceCount = static_cast<uint16_t>(faces.size());
    AllocateMesh();
    std::copy(screen.begin(), screen.end(), ScreenVertices);
    std::copy(screen.begin(), screen.end(), Vertices);
    std::copy(faces.begin(), faces.end(), Faces);
    // With every normal facing, both modes treat the vertices alike until a test overwrites some
    // of the normals.
    std::fill(RotatedNormals, RotatedNormals + VertexCount, kFacing);
  }

  FloatPoint savedArea[2];
  uint8_t savedWhole = 0;
};

// New vertices are appended in the order of the edges a-b, b-c, a-c. Corners 0, 1, 2 therefore get
// midpoints 3, 4 and 5, and vertex 3 lies at (30, 10, 3), halfway between (10, 10, 2) and (50, 10,
// 4).
TEST_F(MeshOperationsTest, TriangleInsideBecomesFourFacesAroundItsMidpoints) {
  SetMesh({{10, 10, 2}, {50, 10, 4}, {10, 60, 8}}, {{0, 1, 2}});
  AttachedVertexCount = 1;
  ASSERT_TRUE(TriangulateArea(kIdentity));
  EXPECT_EQ(VertexCount, 6);
  EXPECT_EQ(FaceCount, 4);
  // Three faces each keep one old corner and the third listed joins the midpoints. All four run
  // round in the same direction as (0, 1, 2), so their normals do not flip.
  EXPECT_EQ(FacesOfMesh(), (FaceList{{5, 0, 3}, {4, 3, 1}, {5, 3, 4}, {4, 2, 5}}));
  const Vec3 expected[6] = {{10, 10, 2}, {50, 10, 4}, {10, 60, 8},
                            {30, 10, 3}, {30, 35, 6}, {10, 35, 5}};
  for (int i = 0; i < 6; ++i) EXPECT_EQ(Bits(Vertices[i]), Bits(expected[i])) << "vertex " << i;
  // The split turns the attached part into part of the Mesh.
  EXPECT_EQ(AttachedVertexCount, 0);
}

// The split works on screen positions, yet Vertices must hold unrotated ones, so the result goes
// through the inverse. Old corners are turned back along with the midpoints.
TEST_F(MeshOperationsTest, SplitVerticesAreTurnedBackThroughTheInverseRotation) {
  const std::vector<Vec3> screen = {{100, 120, -30}, {300, 140, 25}, {180, 400, 5}};
  SetMesh(screen, {{0, 1, 2}});
  const Mat3 rotation = Rotation(37, 201, 90);
  ASSERT_TRUE(TriangulateArea(rotation));
  ASSERT_EQ(VertexCount, 6);
  // Turned again by the rotation, the vertices are where the screen showed them.
  std::vector<Vec3> shown(VertexCount);
  // Going through the inverse and forward again rounds several times, which is why this test
  // allows 1e-3 where others compare bits.
  TransformPoints(rotation, Vertices, shown.data(), VertexCount);
  const Vec3 midpoints[3] = {{200, 130, -2.5f}, {240, 270, 15}, {140, 260, -12.5f}};
  for (int i = 0; i < 6; ++i) {
    // The midpoints follow the three corners, so vertex 3 is entry 0 here: x = (100 + 300) / 2 =
    // 200 and z = (-30 + 25) / 2 = -2.5.
    const Vec3 want = i < 3 ? screen[i] : midpoints[i - 3];
    EXPECT_NEAR(shown[i].x, want.x, 1e-3f) << "vertex " << i;
    EXPECT_NEAR(shown[i].y, want.y, 1e-3f) << "vertex " << i;
    EXPECT_NEAR(shown[i].z, want.z, 1e-3f) << "vertex " << i;
  }
}

// A midpoint made twice would leave two vertices at one place and tear the surface as soon as one
// of them moved alone. The second face names the common edge once as 0-2 and once as 2-0, and must
// find vertex 6 both times.
TEST_F(MeshOperationsTest, NeighboursShareTheMidpointOfTheirEdgeInEitherDirection) {
  struct Case {
    const char* name;
    Face second;
    FaceList splitSecond;
  };
  // The first face (0, 1, 2) makes midpoints 4 (0-1), 5 (1-2) and 6 (0-2).
  const Case cases[] = {
      {"same direction", {0, 2, 3}, {{8, 0, 6}, {7, 6, 2}, {8, 6, 7}, {7, 3, 8}}},
      {"opposite direction", {2, 0, 3}, {{8, 2, 6}, {7, 6, 0}, {8, 6, 7}, {7, 3, 8}}},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    SetMesh({{10, 10, 0}, {90, 10, 0}, {90, 90, 0}, {10, 90, 0}}, {{0, 1, 2}, c.second});
    ASSERT_TRUE(TriangulateArea(kIdentity));
    // Four corners and five distinct edges give 9; with the common edge split separately for each
    // face it would be 10.
    EXPECT_EQ(VertexCount, 9);
    EXPECT_EQ(FaceCount, 8);
    FaceList expected = {{6, 0, 4}, {5, 4, 1}, {6, 4, 5}, {5, 2, 6}};
    expected.insert(expected.end(), c.splitSecond.begin(), c.splitSecond.end());
    EXPECT_EQ(FacesOfMesh(), expected);
    EXPECT_EQ(Bits(Vertices[6]), Bits(Vec3{50, 50, 0}));
  }
}

// Both counts may reach 16000, and one more of either refuses the whole operation. The refusal
// must leave the Mesh as it was, down to the array itself.
TEST_F(MeshOperationsTest, OnlyMeshesWithinTheLimitAreSplit) {
  struct Case {
    uint32_t vertices, faces;
    bool split;
  };
  const Case cases[] = {{16000, 16000, true}, {16000, 16001, false}, {16001, 16000, false}};
  for (const Case& c : cases) {
    SCOPED_TRACE(std::to_string(c.vertices) + " vertices, " + std::to_string(c.faces) + " faces");
    std::vector<Vec3> screen(c.vertices);
    for (uint32_t i = 0; i < c.vertices; ++i) {
      // Rows of 900 points, 30 apart: x runs from 10 to 909 and y reaches 520 at most, so all
      // points lie inside the area and each face qualifies.
      screen[i] = {static_cast<float>(10 + i % 900), static_cast<float>(10 + i / 900 * 30), 0.0f};
    }
    std::vector<Face> faces(c.faces);
    for (uint32_t i = 0; i < c.faces; ++i) {
      // The wrap keeps indices valid at the end: with 16000 vertices, face 15999 has corners
      // 15999, 0 and 1.
      const auto corner = [&](uint32_t k) { return static_cast<uint16_t>((i + k) % c.vertices); };
      faces[i] = {corner(0), corner(1), corner(2)};
    }
    SetMesh(screen, faces);
    // Kept to show that a refused call has not replaced the array by a new allocation.
    const Vec3* vertices = Vertices;
    EXPECT_EQ(TriangulateArea(kIdentity), c.split);
    if (c.split) {
      // Each edge (i, i + 1) is shared by two faces, (i, i + 2) by none.
      EXPECT_EQ(VertexCount, 16000 + 2 * 16000);
      // Four faces for each of 16000 are 64000, which still fits the 16-bit FaceCount.
      EXPECT_EQ(FaceCount, 64000);
    } else {
      EXPECT_EQ(VertexCount, c.vertices);
      EXPECT_EQ(FaceCount, c.faces);
      EXPECT_EQ(Vertices, vertices);
      EXPECT_EQ(Faces[c.faces - 1].a, static_cast<uint16_t>((c.faces - 1) % c.vertices));
    }
  }
}

TEST_F(MeshOperationsTest, FacingModeSplitsOnlyFacesWithACornerTowardsTheViewer) {
  struct Case {
    const char* name;
    uint8_t mode;
    Vec3 normals[3];
    bool split;
  };
  // -0 and +0 compare equal as floats, so these two cases tell a test of the sign bit from a test
  // for z < 0.
  const Case cases[] = {
      {"posi, all away", kFacingOnly, {kAway, kAway, kAway}, false},
      {"posi, +0 is away", kFacingOnly, {{0, 0, 0.0f}, kAway, kAway}, false},
      {"posi, one facing", kFacingOnly, {kAway, kAway, kFacing}, true},
      {"posi, -0 faces", kFacingOnly, {kAway, {0, 0, -0.0f}, kAway}, true},
      {"whol, all away", kWholeMesh, {kAway, kAway, kAway}, true},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    SetMesh({{10, 10, 0}, {50, 10, 0}, {10, 50, 0}}, {{0, 1, 2}});
    std::copy(c.normals, c.normals + 3, RotatedNormals);
    PanelButtons[kButtonWholeOrPositive].Value = c.mode;
    // The call succeeds even when no face qualifies; false stands for a Mesh above the limit, not
    // for an unchanged one.
    ASSERT_TRUE(TriangulateArea(kIdentity));
    EXPECT_EQ(FaceCount, c.split ? 4 : 1);
    EXPECT_EQ(VertexCount, c.split ? 6 : 3);
  }
}

TEST_F(MeshOperationsTest, AreaHoldsItsSmallerBoundsAndNotItsLarger) {
  struct Case {
    FloatPoint first, second;
    float x, y;
    bool inside;
  };
  // The bounds are half open after the corners are put in order on each axis separately. Equal
  // corners thus hold nothing, and a NaN coordinate is outside because it fails any ordered
  // comparison.
  const Case cases[] = {
      {{20, 30}, {100, 80}, 20, 30, true},    // the smaller corner belongs to it
      {{20, 30}, {100, 80}, 99.9f, 79.9f, true},
      {{20, 30}, {100, 80}, 100, 50, false},  // the larger bounds do not
      {{20, 30}, {100, 80}, 50, 80, false},
      {{20, 30}, {100, 80}, 19.9f, 50, false},
      {{100, 80}, {20, 30}, 20, 30, true},    // crossed: corner 1 right of and below corner 2
      {{100, 80}, {20, 30}, 60, 79.5f, true},
      {{100, 80}, {20, 30}, 100, 80, false},
      {{100, 30}, {20, 80}, 20, 30, true},    // crossed on one axis only
      {{50, 30}, {50, 80}, 50, 40, false},    // one column: empty
      {{20, 40}, {100, 40}, 60, 40, false},   // one row: empty
      {{20, 30}, {100, 80}, std::nanf(""), 40, false},
  };
  for (const Case& c : cases) {
    TextureArea[0] = c.first;
    TextureArea[1] = c.second;
    EXPECT_EQ(InsideTextureArea(c.x, c.y), c.inside)
        << "(" << c.first.x << ", " << c.first.y << ")-(" << c.second.x << ", " << c.second.y
        << ") at " << c.x << ", " << c.y;
  }
}

TEST_F(MeshOperationsTest, CrossedAreaMarksItsFacesAndAnEmptyAreaNone) {
  struct Case {
    const char* name;
    FloatPoint first, second;
    uint16_t faces;
  };
  // Face 0 lies around (30, 30), face 1 around (230, 30).
  const Case cases[] = {
      {"crossed around face 0", {60, 60}, {0, 0}, 5},
      {"crossed around both", {300, 0}, {0, 60}, 8},
      {"one column", {30, 0}, {30, 60}, 2},
      {"one row", {0, 20}, {300, 20}, 2},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    SetMesh({{20, 20, 0}, {40, 20, 0}, {30, 40, 0}, {220, 20, 0}, {240, 20, 0}, {230, 40, 0}},
            {{0, 1, 2}, {3, 4, 5}});
    // The empty areas run straight through corners: x = 30 is that of vertex 2, and y = 20 that of
    // four vertices. They still mark nothing.
    TextureArea[0] = c.first;
    TextureArea[1] = c.second;
    ASSERT_TRUE(TriangulateArea(kIdentity));
    // A split turns one face into four, so one split gives 4 + 1 = 5, two give 8 and none leaves
    // 2.
    EXPECT_EQ(FaceCount, c.faces);
    if (c.faces == 2) {
      EXPECT_EQ(VertexCount, 6);
      EXPECT_EQ(FacesOfMesh(), (FaceList{{0, 1, 2}, {3, 4, 5}}));
    }
  }
}

// The split as its rules state it: a table of split edges searched from the start in
// both directions, and the renumbering of unused vertices by a search per vertex.
struct ReferenceMesh {
  std::vector<Vec3> vertices;
  FaceList faces;
};

// qualifies has one flag per original vertex. That is enough although out.vertices grows, because
// the faces read here name original vertices only. One qualifying corner is enough to split a
// face.
ReferenceMesh ReferenceTriangulate(const std::vector<Vec3>& screen, const FaceList& faces,
                                   const std::vector<bool>& qualifies, const Mat3& rotation) {
  ReferenceMesh out{screen, {}};
  struct Split {
    uint16_t first, second, midpoint;
  };
  std::vector<Split> table;
  const auto midpoint = [&](uint16_t p, uint16_t q) {
    // The edge is found in either direction. A face that repeats a corner asks for the edge (p,
    // p), which gets a midpoint of its own at the same position.
    for (const Split& s : table) {
      if ((s.first == p && s.second == q) || (s.first == q && s.second == p)) return s.midpoint;
    }
    const Vec3 a = out.vertices[p], b = out.vertices[q];
    // The form a + (b - a) / 2 matters: (a + b) / 2 may round differently, and the results are
    // compared by their bits.
    out.vertices.push_back(
        {a.x + (b.x - a.x) / 2.0f, a.y + (b.y - a.y) / 2.0f, a.z + (b.z - a.z) / 2.0f});
    const auto m = static_cast<uint16_t>(out.vertices.size() - 1);
    table.push_back({p, q, m});
    return m;
  };
  for (const auto& f : faces) {
    if (!qualifies[f[0]] && !qualifies[f[1]] && !qualifies[f[2]]) {
      // An unsplit face is written at its turn, so the faces keep the order of their originals.
      out.faces.push_back(f);
      continue;
    }
    // The declarations run from left to right, which fixes the numbers of new midpoints: ab, then
    // bc, then ac.
    const uint16_t ab = midpoint(f[0], f[1]), bc = midpoint(f[1], f[2]), ac = midpoint(f[0], f[2]);
    out.faces.push_back({ac, f[0], ab});
    out.faces.push_back({bc, ab, f[1]});
    out.faces.push_back({ac, ab, bc});
    out.faces.push_back({bc, f[2], ac});
  }
  // The inverse is applied last, to old vertices and midpoints together, so the midpoints above
  // are taken between screen positions.
  TransformPoints(Mat3Inverse(rotation), out.vertices.data(), out.vertices.data(),
                  static_cast<uint32_t>(out.vertices.size()));
  return out;
}

// Takes the faces by value because it renumbers them in place. Kept vertices stay in their old
// order.
ReferenceMesh ReferenceRemoveUnused(const std::vector<Vec3>& vertices, FaceList faces) {
  std::vector<uint16_t> keptOld;
  for (uint32_t v = 0; v < vertices.size(); ++v) {
    const bool used = std::any_of(faces.begin(), faces.end(), [&](const auto& f) {
      return f[0] == v || f[1] == v || f[2] == v;
    });
    if (used) keptOld.push_back(static_cast<uint16_t>(v));
  }
  ReferenceMesh out{{}, {}};
  for (uint16_t n = 0; n < keptOld.size(); ++n) {
    out.vertices.push_back(vertices[keptOld[n]]);
    for (auto& f : faces) {
      for (uint16_t& index : f) {
        // Overwriting in place cannot confuse old and new numbers: those already given out are
        // below n, and keptOld[n] is at least n. With 1, 3 and 5 kept, 1 becomes 0, then 3 becomes
        // 1, then 5 becomes 2.
        if (index == keptOld[n]) index = n;
      }
    }
  }
  out.faces = faces;
  return out;
}

TEST_F(MeshOperationsTest, SplitAndRenumberingEqualTheirRulesOnRandomMeshes) {
  // The fixed seed repeats the same rounds on each run, so a reported round number can be run
  // again.
  std::mt19937 random(20240611);
  for (int round = 0; round < 40; ++round) {
    SCOPED_TRACE("round " + std::to_string(round));
    const uint32_t vertexCount = 3 + random() % 200;
    // At most 202 vertices and 400 faces, hence at most 202 + 3 * 400 = 1402 vertices after the
    // split, far below the limit.
    const uint32_t faceCount = 1 + random() % 400;
    std::uniform_real_distribution<float> coordinate(0.0f, 600.0f);
    std::vector<Vec3> screen(vertexCount);
    for (Vec3& v : screen) v = {coordinate(random), coordinate(random), coordinate(random) - 300};
    std::vector<Face> faces(faceCount);
    FaceList faceList;
    // Few vertices for many faces: edges recur in both directions, some faces repeat a corner.
    for (Face& f : faces) {
      const auto corner = [&] { return static_cast<uint16_t>(random() % vertexCount); };
      f.a = corner();
      f.b = corner();
      f.c = corner();
      faceList.push_back({f.a, f.b, f.c});
    }
    SetMesh(screen, faces);
    std::vector<bool> facing(vertexCount);
    for (uint32_t i = 0; i < vertexCount; ++i) {
      facing[i] = random() % 3 != 0;
      RotatedNormals[i] = facing[i] ? kFacing : kAway;
    }
    const uint8_t mode = round % 2 == 0 ? kWholeMesh : kFacingOnly;
    PanelButtons[kButtonWholeOrPositive].Value = mode;
    // The corners are drawn independently, so crossed areas occur as well.
    TextureArea[0] = {coordinate(random), coordinate(random)};
    TextureArea[1] = {coordinate(random), coordinate(random)};
    std::vector<bool> qualifies(vertexCount);
    for (uint32_t i = 0; i < vertexCount; ++i) {
      const float x0 = std::min(TextureArea[0].x, TextureArea[1].x);
      const float x1 = std::max(TextureArea[0].x, TextureArea[1].x);
      const float y0 = std::min(TextureArea[0].y, TextureArea[1].y);
      const float y1 = std::max(TextureArea[0].y, TextureArea[1].y);
      const bool inside =
          screen[i].x >= x0 && screen[i].x < x1 && screen[i].y >= y0 && screen[i].y < y1;
      // States the marking rule a second time, without calling InsideTextureArea, so that an error
      // there shows up as a difference.
      qualifies[i] = inside && (mode == kWholeMesh || facing[i]);
    }
    const auto angle = [&] { return static_cast<int>(random() % 256); };
    const int angleX = angle(), angleY = angle(), angleZ = angle();
    const Mat3 rotation = Rotation(angleX, angleY, angleZ);
    const ReferenceMesh split = ReferenceTriangulate(screen, faceList, qualifies, rotation);

    ASSERT_TRUE(TriangulateArea(rotation));
    ASSERT_EQ(VertexCount, split.vertices.size());
    for (uint32_t i = 0; i < VertexCount; ++i) {
      ASSERT_EQ(Bits(Vertices[i]), Bits(split.vertices[i])) << "vertex " << i;
    }
    ASSERT_EQ(FacesOfMesh(), split.faces);

    // Drop a random third of the faces so that vertices go unused, then renumber.
    FaceList remaining;
    for (const auto& f : split.faces) {
      if (random() % 3 != 0) remaining.push_back(f);
    }
    // Only the count and the leading entries change; the arrays keep the size the split gave them.
    // If no face remains, the reference holds no vertex and the expected count is 0.
    FaceCount = static_cast<uint16_t>(remaining.size());
    for (uint32_t i = 0; i < FaceCount; ++i) {
      Faces[i] = {remaining[i][0], remaining[i][1], remaining[i][2]};
    }
    const ReferenceMesh packed = ReferenceRemoveUnused(split.vertices, remaining);
    EXPECT_EQ(RemoveUnusedVertices(), packed.vertices.size());
    for (uint32_t i = 0; i < packed.vertices.size(); ++i) {
      ASSERT_EQ(Bits(Vertices[i]), Bits(packed.vertices[i])) << "vertex " << i;
    }
    ASSERT_EQ(FacesOfMesh(), packed.faces);
  }
}

// Adds a texture to the fixture: TextureMap is global too, so its texels are saved before a test
// and put back after it.
class DisplaceTest : public MeshOperationsTest {
 protected:
  // Three vertices with the given texture coordinates and distinct unit normals.
  void SetUp() override {
    MeshOperationsTest::SetUp();
    std::copy(std::begin(TextureMap), std::end(TextureMap), savedTexture.begin());
    SetMesh({{0.1f, 0.2f, 0.3f}, {-0.5f, 0.25f, 1.0f}, {0.75f, -1.0f, 0.0f}}, {{0, 1, 2}});
    VertexNormals[0] = {0.0f, 0.0f, 1.0f};
    VertexNormals[1] = {0.6f, 0.0f, -0.8f};
    VertexNormals[2] = {0.0f, -1.0f, 0.0f};
    for (uint32_t i = 0; i < 3; ++i) TexCoords[i] = {static_cast<int16_t>(100 + i), 200};
    before.assign(Vertices, Vertices + 3);
  }
  void TearDown() override {
    std::copy(savedTexture.begin(), savedTexture.end(), TextureMap);
    MeshOperationsTest::TearDown();
  }
  // The vertex moved by step along its normal, one float rounding per operation.
  Vec3 Moved(uint32_t i, float step) const {
    const Vec3 v = before[i], n = VertexNormals[i];
    return {v.x + step * n.x, v.y + step * n.y, v.z + step * n.z};
  }
  // Sized at construction, because SetUp copies the whole map into it without growing it.
  std::vector<uint32_t> savedTexture = std::vector<uint32_t>(kMapTexels);
  std::vector<Vec3> before;
};

TEST_F(DisplaceTest, WhiteTextureMovesNothingUntilBlackIsTheExcludedColour) {
  std::fill(std::begin(TextureMap), std::end(TextureMap), 0xFFFFFFFFu);
  DisplaceVertices();  // white is excluded at start
  for (uint32_t i = 0; i < 3; ++i) EXPECT_EQ(Bits(Vertices[i]), Bits(before[i])) << i;

  struct Case {
    uint8_t factorValue;
    float factor;
  };
  // The step is the sum of the three colour bytes divided by the factor. White sums to 3 * 255 =
  // 765, so value 0 moves a vertex by 765 / 6800 = 0.1125 along its normal.
  const Case cases[] = {{0, 6800.0f}, {1, 13000.0f}, {2, 30000.0f}, {3, 60000.0f}};
  ChooseExcludedColour(kExcludeBlack);
  EXPECT_EQ(DisplaceExcludedColour, 0u);
  for (const Case& c : cases) {
    // Displacement adds to the current position, so each case has to start again from the original
    // vertices.
    std::copy(before.begin(), before.end(), Vertices);
    ChooseDisplaceFactor(c.factorValue);
    EXPECT_EQ(DisplaceFactor, static_cast<uint32_t>(c.factor));
    DisplaceVertices();
    for (uint32_t i = 0; i < 3; ++i) {
      EXPECT_EQ(Bits(Vertices[i]), Bits(Moved(i, 765.0f / c.factor))) << c.factor << ", " << i;
    }
  }
  ChooseExcludedColour(kExcludeWhite);
  EXPECT_EQ(DisplaceExcludedColour, 0x00FFFFFFu);
}

TEST_F(DisplaceTest, TexelBytesDecideTheStepAndTheTopByteCountsForNothing) {
  struct Case {
    uint32_t texel;
    uint32_t excluded;
    float byteSum;  // -1: the vertex stays
  };
  // For 0x00102030 the sum is 0x10 + 0x20 + 0x30 = 0x60, or 96, and the step 96 / 5800. Only the
  // low 24 bits enter the sum and the comparison with the excluded colour.
  const Case cases[] = {
      {0x00102030, 0x00FFFFFF, 0x60},
      {0xFFFFFFFF, 0x00FFFFFF, -1},  // excluded by its low 24 bits
      {0xFF000000, 0x00000000, -1},  // black with a top byte
      {0x00FFFFFF, 0x00000000, 765},
      {0x00000001, 0x00000000, 1},
      {0x00000000, 0x00FFFFFF, 0},
  };
  for (const Case& c : cases) {
    std::copy(before.begin(), before.end(), Vertices);
    std::fill(std::begin(TextureMap), std::end(TextureMap), c.texel);
    DisplaceExcludedColour = c.excluded;
    DisplaceVertices();
    for (uint32_t i = 0; i < 3; ++i) {
      const Vec3 want = c.byteSum < 0 ? before[i] : Moved(i, c.byteSum / 5800.0f);
      EXPECT_EQ(Bits(Vertices[i]), Bits(want)) << std::hex << c.texel << ", " << i;
    }
  }
}

TEST_F(DisplaceTest, FacingModeLeavesVerticesThatFaceAway) {
  // The bytes 1, 2 and 3 add up to the 6 of the expected steps.
  std::fill(std::begin(TextureMap), std::end(TextureMap), 0x00010203u);
  RotatedNormals[1] = kAway;
  RotatedNormals[2] = {0.0f, 0.0f, -0.0f};  // the sign bit is set: facing
  PanelButtons[kButtonWholeOrPositive].Value = kFacingOnly;
  DisplaceVertices();
  EXPECT_EQ(Bits(Vertices[0]), Bits(Moved(0, 6.0f / 5800.0f)));
  EXPECT_EQ(Bits(Vertices[1]), Bits(before[1]));
  EXPECT_EQ(Bits(Vertices[2]), Bits(Moved(2, 6.0f / 5800.0f)));
}

// u picks the column and v the row, and each is limited to 0..511 by itself: (600, -32768) reads
// row 0, column 511. The value 512 is an ordinary one, since the planar projections give it for a
// coordinate of 1.0.
TEST_F(DisplaceTest, CoordinatesOutsideTheMapReadItsEdgeTexels) {
  struct Case {
    int16_t u, v;
    int row, column;
  };
  const Case cases[] = {
      {512, 512, 511, 511}, {512, 3, 3, 511}, {7, 512, 511, 7},
      {-1, 40, 40, 0},      {600, -32768, 0, 511},
  };
  for (const Case& c : cases) {
    std::copy(before.begin(), before.end(), Vertices);
    // Just one texel is not excluded, so the vertex moves only if exactly that texel is read.
    std::fill(std::begin(TextureMap), std::end(TextureMap), 0x00FFFFFFu);  // excluded
    TextureMap[c.row * kMapSize + c.column] = 0x00000064;                // 100
    TexCoords[0] = {c.u, c.v};
    DisplaceVertices();
    EXPECT_EQ(Bits(Vertices[0]), Bits(Moved(0, 100.0f / 5800.0f))) << c.u << ", " << c.v;
  }
}

TEST_F(MeshOperationsTest, RemovingUnusedVerticesPacksAndRenumbers) {
  struct Case {
    const char* name;
    std::vector<Face> faces;
    uint16_t attached;
    std::vector<int> kept;  // old indices in new order
    FaceList renumbered;
    uint16_t attachedAfter;
  };
  const Case cases[] = {
      {"none unused", {{0, 1, 2}, {2, 3, 4}, {4, 5, 0}}, 0, {0, 1, 2, 3, 4, 5},
       {{0, 1, 2}, {2, 3, 4}, {4, 5, 0}}, 0},
      {"vertex 0 unused", {{1, 2, 3}, {3, 4, 5}}, 0, {1, 2, 3, 4, 5},
       {{0, 1, 2}, {2, 3, 4}}, 0},
      {"gaps", {{5, 3, 1}, {1, 5, 5}}, 0, {1, 3, 5}, {{2, 1, 0}, {0, 2, 2}}, 0},
      // The attached part is the last three vertices; vertex 4 goes, 3 and 5 stay.
      {"attached part", {{0, 1, 2}, {3, 5, 0}}, 3, {0, 1, 2, 3, 5}, {{0, 1, 2}, {3, 4, 0}}, 2},
      {"attached part all used", {{0, 1, 3}, {3, 4, 5}}, 3, {0, 1, 3, 4, 5},
       {{0, 1, 2}, {2, 3, 4}}, 3},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    std::vector<Vec3> vertices;
    for (int i = 0; i < 6; ++i) vertices.push_back({static_cast<float>(i), 0.5f * i, -1.0f * i});
    SetMesh(vertices, c.faces);
    AttachedVertexCount = c.attached;
    const uint16_t count = RemoveUnusedVertices();
    ASSERT_EQ(count, c.kept.size());
    for (uint16_t i = 0; i < count; ++i) {
      // The kept vertices must be moved without any change of their bits or their order.
      EXPECT_EQ(Bits(Vertices[i]), Bits(vertices[c.kept[i]])) << "vertex " << i;
    }
    EXPECT_EQ(FacesOfMesh(), c.renumbered);
    // Attached vertices are the last ones and packing keeps the order, so the count drops only by
    // those removed from that part: 3 becomes 2 when vertex 4 goes, and stays 3 when vertex 2
    // goes.
    EXPECT_EQ(AttachedVertexCount, c.attachedAfter);
  }
}

}  // namespace
