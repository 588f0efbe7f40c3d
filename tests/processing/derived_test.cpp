// Normalisation, normals, the edge list and the vector operations of the derived data.
#include "processing/derived.h"

#include <gtest/gtest.h>

#include <array>
#include <bit>
#include <cmath>
#include <limits>
#include <random>
#include <utility>
#include <vector>

#include "mesh/matrix.h"
#include "mesh/mesh.h"

namespace {

using EdgeList = std::vector<std::pair<uint16_t, uint16_t>>;

// Both constants feed only the non-finite test. NaN compares unequal even to itself, so checks on
// it need std::isnan or a comparison of bit patterns.
constexpr float kNaN = std::numeric_limits<float>::quiet_NaN();
constexpr float kInfinity = std::numeric_limits<float>::infinity();

// Comparing bit patterns is stricter than comparing floats: +0 and -0 differ, and a result one
// rounding step away fails. Use it where the arithmetic is exact or where two computations must
// round identically.
std::array<uint32_t, 3> Bits(const Vec3& v) {
  return {std::bit_cast<uint32_t>(v.x), std::bit_cast<uint32_t>(v.y), std::bit_cast<uint32_t>(v.z)};
}

// Exact per component; the sign of a zero does not count.
void ExpectEqual(const Vec3& actual, const Vec3& expected) {
  EXPECT_EQ(actual.x, expected.x);
  EXPECT_EQ(actual.y, expected.y);
  EXPECT_EQ(actual.z, expected.z);
}

// The tolerance is absolute and applies to each component separately. A NaN component fails, since
// no comparison with NaN holds.
void ExpectNear(const Vec3& actual, const Vec3& expected, float tolerance) {
  EXPECT_NEAR(actual.x, expected.x, tolerance);
  EXPECT_NEAR(actual.y, expected.y, tolerance);
  EXPECT_NEAR(actual.z, expected.z, tolerance);
}

// Pairs keep both the order of the edges and the direction of each one, so a list holding 1-0 does
// not equal one holding 0-1.
EdgeList ToPairs(const Edge* edges, uint32_t count) {
  EdgeList pairs;
  for (uint32_t i = 0; i < count; ++i) pairs.emplace_back(edges[i].first, edges[i].second);
  return pairs;
}

// Unit cube, vertex i at (i & 1, (i >> 1) & 1, (i >> 2) & 1), two outward-wound triangles
// per side. Corner 0 lies in both triangles of the z = 0 side (its diagonal runs 0-3) and
// in one triangle of each of the x = 0 and y = 0 sides.
const std::vector<Vec3> kCubeVertices = {{0, 0, 0}, {1, 0, 0}, {0, 1, 0}, {1, 1, 0},
                                         {0, 0, 1}, {1, 0, 1}, {0, 1, 1}, {1, 1, 1}};
// The order of faces and corners matters as well as the winding: the rebuild test expects face 0
// to have normal -z, face 11 normal +x, and the edge list to begin 0-2, 2-3, 3-0.
const std::vector<Face> kCubeFaces = {
    {0, 2, 3}, {0, 3, 1},  // z = 0
    {4, 5, 6}, {5, 7, 6},  // z = 1
    {0, 1, 4}, {1, 5, 4},  // y = 0
    {2, 6, 3}, {3, 6, 7},  // y = 1
    {0, 4, 2}, {2, 4, 6},  // x = 0
    {1, 3, 5}, {3, 7, 5},  // x = 1
};

// Quadratic searches of the plain definition, to hold the fast ones against.
std::vector<Vec3> ReferenceVertexNormals() {
  std::vector<Vec3> normals(VertexCount);
  for (uint32_t v = 0; v < VertexCount; ++v) {
    Vec3 sum = {0, 0, 0};
    uint32_t n = 0;
    for (uint32_t f = 0; f < FaceCount; ++f) {
      const Face& face = Faces[f];
      // One test over all three corners lets a face in once per vertex, however often it names
      // that vertex: {0, 0, 1} adds a single normal to vertex 0.
      if (face.a != v && face.b != v && face.c != v) continue;
      // Faces are added in ascending index order. Float addition depends on order, so the bitwise
      // comparison with ComputeVertexNormals would break if this loop ran differently.
      sum = {sum.x + FaceNormals[f].x, sum.y + FaceNormals[f].y, sum.z + FaceNormals[f].z};
      ++n;
    }
    // A vertex in no face keeps the zero vector it was created with, which also avoids a division
    // by zero.
    if (n == 0) continue;
    const float count = static_cast<float>(n);
    // Dividing by the count leaves the direction alone but rounds each component, so dropping this
    // step could change the last bits that the comparison looks at.
    normals[v] = {sum.x / count, sum.y / count, sum.z / count};
    VecNormalize(normals[v]);
  }
  return normals;
}

EdgeList ReferenceEdgeList(const Face* faces, uint32_t faceCount) {
  EdgeList edges;
  // An edge is the same in either direction, and the one met first is stored. After {0, 1, 2}, the
  // face {2, 1, 3} offers 2-1, which matches the stored 1-2 and is dropped, then adds 1-3 and 3-2.
  // An edge from a vertex to itself is kept, once.
  const auto add = [&edges](uint16_t p, uint16_t q) {
    for (const auto& [first, second] : edges) {
      if ((first == p && second == q) || (first == q && second == p)) return;
    }
    edges.emplace_back(p, q);
  };
  for (uint32_t i = 0; i < faceCount; ++i) {
    add(faces[i].a, faces[i].b);
    add(faces[i].b, faces[i].c);
    add(faces[i].c, faces[i].a);
  }
  return edges;
}

// The mesh lives in globals shared by all tests, so each test fills it through SetMesh and
// TearDown releases it. TearDown also runs after tests that never set a mesh.
class DerivedTest : public ::testing::Test {
 protected:
  void TearDown() override { FreeMesh(); }

  static void SetMesh(const std::vector<Vec3>& vertices, const std::vector<Face>& faces) {
    // The counts must be set before AllocateMesh, which takes no arguments and so cannot be told
    // the sizes. They are 16 bits wide, so a mesh here may have at most 65535 vertices and 65535
    // faces; the largest used has 65534 vertices.
    VertexCount = static_cast<uint16_t>(vertices.size());
    FaceCount = static_cast<uint16_t>(faces.size());
    AllocateMesh();
    for (size_t i = 0; i < vertices.size(); ++i) Vertices[i] = vertices[i];
    for (size_t i = 0; i < faces.size(); ++i) Faces[i] = faces[i];
  }

  // vertexCount random vertices of which only the first usedVertices appear in faces.
  // The faces mix neighbourly triangles (many shared edges), wide ones, faces that name
  // a vertex two or three times, and copies of earlier faces turned or reversed.
  static void SetRandomMesh(uint32_t vertexCount, uint32_t usedVertices, uint32_t faceCount) {
    // A fixed seed makes the face indices repeatable from run to run, and adding vertexCount gives
    // each mesh size its own sequence.
    std::mt19937 random(20240611u + vertexCount);
    std::uniform_real_distribution<float> coordinate(-3.0f, 3.0f);
    std::vector<Vec3> vertices(vertexCount);
    for (Vec3& v : vertices) v = {coordinate(random), coordinate(random), coordinate(random)};
    const auto vertex = [&](uint32_t below) { return static_cast<uint16_t>(random() % below); };
    // Steps 1 to 4 indices ahead and wraps within the used vertices. With 350 used, v = 349 and a
    // draw of 2 give (349 + 1 + 2) % 350 = 2.
    const auto near = [&](uint16_t v) {
      return static_cast<uint16_t>((v + 1 + random() % 4) % usedVertices);
    };
    std::vector<Face> faces;
    // The loop counts faces rather than rounds, because a round that wants to copy an earlier face
    // while the list is still empty adds nothing.
    while (faces.size() < faceCount) {
      const uint32_t kind = random() % 10;
      const uint16_t a = vertex(usedVertices);
      if (kind < 5) {
        // The inner near(a) is a fresh draw, so the third corner is 2 to 8 steps from a and need
        // not continue from the second. Both can land on a + 2, which gives a repeated corner here
        // too.
        faces.push_back({a, near(a), near(near(a))});
      } else if (kind < 7) {
        faces.push_back({a, vertex(usedVertices), vertex(usedVertices)});
      } else if (kind == 7) {
        const uint16_t b = near(a);
        const std::array<Face, 4> repeated = {{{a, a, b}, {a, b, b}, {b, a, b}, {a, a, a}}};
        faces.push_back(repeated[random() % 4]);
      } else if (!faces.empty()) {
        // Taken by value, because the push_back below may reallocate the vector and would leave a
        // reference into it dangling.
        const Face f = faces[random() % faces.size()];
        const std::array<Face, 3> copies = {{f, {f.b, f.c, f.a}, {f.c, f.b, f.a}}};
        faces.push_back(copies[random() % 3]);
      }
    }
    SetMesh(vertices, faces);
  }
};

TEST_F(DerivedTest, EdgeListKeepsFirstDirectionAndOrder) {
  struct Case {
    const char* name;
    std::vector<Face> faces;
    EdgeList expected;
  };
  const std::vector<Case> cases = {
      {"single triangle", {{0, 1, 2}}, {{0, 1}, {1, 2}, {2, 0}}},
      {"shared edge stays as first met",
       {{0, 1, 2}, {2, 1, 3}},
       {{0, 1}, {1, 2}, {2, 0}, {1, 3}, {3, 2}}},
      {"same face twice, reversed", {{0, 1, 2}, {2, 1, 0}}, {{0, 1}, {1, 2}, {2, 0}}},
      {"repeated corners", {{0, 0, 1}, {3, 3, 3}}, {{0, 0}, {0, 1}, {3, 3}}},
      {"no faces", {}, {}},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    // Three edges per face is the most a list can need, reached when no edge is shared. The extra
    // element keeps the buffer non-empty for the case without faces.
    std::vector<Edge> edges(3 * c.faces.size() + 1);
    const uint32_t count =
        BuildEdgeList(edges.data(), c.faces.data(), static_cast<uint32_t>(c.faces.size()));
    EXPECT_EQ(ToPairs(edges.data(), count), c.expected);
  }
}

TEST_F(DerivedTest, CubeHasTwelveSidesAndSixDiagonals) {
  SetMesh(kCubeVertices, kCubeFaces);
  const uint32_t count = BuildEdgeList(Edges, Faces, FaceCount);
  // Twelve triangles have 36 edges, and on a closed cube each is shared by two, which leaves 18:
  // 12 sides and 6 diagonals.
  ASSERT_EQ(count, 18u);
  const EdgeList edges = ToPairs(Edges, count);
  uint32_t sides = 0;
  for (const auto& [p, q] : edges) {
    // Vertex indices are corner bit patterns: a side differs in one bit, a diagonal in two.
    const int bits = std::popcount(static_cast<unsigned>(p ^ q));
    // Three differing bits would be a line through the inside of the cube, such as 0-7, and none
    // would be an edge from a corner to itself.
    EXPECT_TRUE(bits == 1 || bits == 2) << p << "-" << q;
    if (bits == 1) ++sides;
  }
  EXPECT_EQ(sides, 12u);
}

TEST_F(DerivedTest, FaceNormalsFollowWinding) {
  struct Case {
    const char* name;
    std::vector<Vec3> vertices;
    Vec3 expected;
  };
  // The normal points along (b - a) x (c - a). For the long sides that is (0, 2, 0) x (0, 0, 2) =
  // (4, 0, 0), which normalises to (1, 0, 0). Collinear or coinciding corners give a zero product,
  // and the normal must then stay zero instead of becoming NaN.
  const std::vector<Case> cases = {
      {"counter-clockwise seen from +z", {{0, 0, 0}, {1, 0, 0}, {0, 1, 0}}, {0, 0, 1}},
      {"clockwise seen from +z", {{0, 0, 0}, {0, 1, 0}, {1, 0, 0}}, {0, 0, -1}},
      {"long sides normalised", {{0, 0, 0}, {0, 2, 0}, {0, 0, 2}}, {1, 0, 0}},
      {"collinear corners", {{0, 0, 0}, {1, 1, 1}, {2, 2, 2}}, {0, 0, 0}},
      {"one point", {{5, 5, 5}, {5, 5, 5}, {5, 5, 5}}, {0, 0, 0}},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    SetMesh(c.vertices, {{0, 1, 2}});
    ComputeFaceNormals();
    ExpectEqual(FaceNormals[0], c.expected);
  }
}

TEST_F(DerivedTest, TriangulatedCubeCornerLeansTowardsItsDoubleSide) {
  SetMesh(kCubeVertices, kCubeFaces);
  ComputeFaceNormals();
  // Needs the face normals computed just before, as it averages them and does not derive them from
  // the positions.
  ComputeVertexNormals();
  // Two faces of normal -z, one of -x and one of -y: weights 2, 1, 1, not the diagonal.
  const float root6 = std::sqrt(6.0f);
  // The normals add up to (-1, -1, -2), whose length is sqrt(1 + 1 + 4).
  ExpectNear(VertexNormals[0], {-1 / root6, -1 / root6, -2 / root6}, 1e-6f);
  // Corner 7 lies in one triangle of each of its sides.
  const float root3 = std::sqrt(3.0f);
  ExpectNear(VertexNormals[7], {1 / root3, 1 / root3, 1 / root3}, 1e-6f);
}

TEST_F(DerivedTest, VertexNormalCountsEachFaceOnceAndStaysFinite) {
  SetMesh({{0, 0, 0}, {1, 0, 0}, {0, 1, 0}, {9, 9, 9}, {0, 0, 1}},
          {{0, 0, 1}, {0, 1, 2}, {4, 1, 2}, {2, 1, 4}});
  // Face normals written by hand replace ComputeFaceNormals, so the expected sums do not depend on
  // the vertex positions.
  FaceNormals[0] = {1, 0, 0};
  FaceNormals[1] = {0, 1, 0};
  FaceNormals[2] = {0, 0, 1};
  FaceNormals[3] = {0, 0, -1};
  ComputeVertexNormals();
  // Face 0 names vertex 0 twice but weighs like face 1.
  const float half = std::sqrt(0.5f);
  // Counting face 0 twice would give (2, 1, 0) / sqrt(5), about (0.894, 0.447, 0), instead of two
  // equal components.
  ExpectNear(VertexNormals[0], {half, half, 0}, 1e-6f);
  // Vertex 3 is in no face; vertex 4's two faces cancel.
  EXPECT_EQ(Bits(VertexNormals[3]), Bits({0, 0, 0}));
  // Unlike vertex 3, this one has two faces, so the zero arises from the sum (0, 0, 1) + (0, 0,
  // -1) and has to survive the normalisation.
  EXPECT_EQ(Bits(VertexNormals[4]), Bits({0, 0, 0}));
}

// The linear-time vertex normals and edge list give bit for bit what the quadratic
// searches give, on a dense mesh and on one spread over the whole index range.
TEST_F(DerivedTest, FastSearchesMatchQuadraticReference) {
  struct Case {
    uint32_t vertexCount, usedVertices, faceCount;
  };
  // The dense mesh has 12000 face corners on 350 vertices, about 34 each. The wide one has at most
  // 4500 corners, so most of its vertices lie in no face. Its reference search already makes about
  // 98 million face checks, so raising these counts slows the test quickly.
  for (const Case& c : {Case{400, 350, 4000}, Case{65534, 65500, 1500}}) {
    SCOPED_TRACE(c.vertexCount);
    SetRandomMesh(c.vertexCount, c.usedVertices, c.faceCount);
    ComputeFaceNormals();
    ComputeVertexNormals();
    // The reference reads the same FaceNormals as the fast version, so this comparison says
    // nothing about whether the face normals themselves are right.
    const std::vector<Vec3> expected = ReferenceVertexNormals();
    for (uint32_t v = 0; v < VertexCount; ++v) {
      ASSERT_EQ(Bits(VertexNormals[v]), Bits(expected[v])) << "vertex " << v;
    }
    const uint32_t count = BuildEdgeList(Edges, Faces, FaceCount);
    EXPECT_EQ(ToPairs(Edges, count), ReferenceEdgeList(Faces, FaceCount));
  }
}

TEST_F(DerivedTest, NormaliseVerticesFitsBoxIntoUnitSize) {
  std::vector<Vec3> box;
  for (const Vec3& corner : kCubeVertices) box.push_back({corner.x * 4, corner.y * 2, corner.z});
  NormaliseVertices(box.data(), static_cast<uint32_t>(box.size()));
  for (size_t i = 0; i < box.size(); ++i) {
    // The box measures 4 x 2 x 1, so its centre is (2, 1, 0.5) and its largest half extent 2.
    // Corner (4, 2, 1) becomes (1, 0.5, 0.25). All values are exact in binary, which permits the
    // bitwise check.
    const Vec3 expected = {kCubeVertices[i].x * 2 - 1, kCubeVertices[i].y - 0.5f,
                           kCubeVertices[i].z * 0.5f - 0.25f};
    EXPECT_EQ(Bits(box[i]), Bits(expected)) << "corner " << i;
  }
  const std::vector<Vec3> once = box;
  // The box is now centred on the origin with a largest half extent of 1, so a second pass must
  // return identical bits.
  NormaliseVertices(box.data(), static_cast<uint32_t>(box.size()));
  for (size_t i = 0; i < box.size(); ++i) EXPECT_EQ(Bits(box[i]), Bits(once[i])) << "corner " << i;
}

TEST_F(DerivedTest, NormaliseVerticesTwiceChangesNothingBeyondRounding) {
  std::mt19937 random(7);
  std::uniform_real_distribution<float> coordinate(-40.0f, 90.0f);
  std::vector<Vec3> points(500);
  for (Vec3& p : points) p = {coordinate(random), coordinate(random) * 0.3f, coordinate(random)};
  NormaliseVertices(points.data(), 500);
  float largest = 0;
  for (const Vec3& p : points)
    largest = std::max({largest, std::abs(p.x), std::abs(p.y), std::abs(p.z)});
  EXPECT_NEAR(largest, 1.0f, 1e-6f);
  const std::vector<Vec3> once = points;
  NormaliseVertices(points.data(), 500);
  // Arbitrary coordinates round when centred and scaled, so here the second pass is held to a
  // tolerance, not to equal bits.
  for (size_t i = 0; i < points.size(); ++i) ExpectNear(points[i], once[i], 1e-6f);
}

TEST_F(DerivedTest, NormaliseVerticesDegenerateInputsStayFinite) {
  struct Case {
    const char* name;
    std::vector<Vec3> points;
    std::vector<Vec3> expected;
  };
  const float tiny = std::ldexp(1.0f, -131);  // h of 2^-131 has no float reciprocal
  // With a single position the half extent is 0, so the points are centred but cannot be scaled.
  // The flat case has half extents 1, 0.5 and 0, and only the largest sets the scale. In the last
  // case the reciprocal would be 2^131, beyond the float range, so the points are only centred, at
  // -tiny and +tiny.
  const std::vector<Case> cases = {
      {"single point is centred", {{3, -4, 5}}, {{0, 0, 0}}},
      {"one position three times",
       {{1, 2, 3}, {1, 2, 3}, {1, 2, 3}},
       {{0, 0, 0}, {0, 0, 0}, {0, 0, 0}}},
      {"flat along z", {{0, 0, 7}, {2, 1, 7}}, {{-1, -0.5f, 0}, {1, 0.5f, 0}}},
      {"extent too small to scale", {{0, 0, 0}, {2 * tiny, 0, 0}}, {{-tiny, 0, 0}, {tiny, 0, 0}}},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    std::vector<Vec3> points = c.points;
    NormaliseVertices(points.data(), static_cast<uint32_t>(points.size()));
    for (size_t i = 0; i < points.size(); ++i) EXPECT_EQ(Bits(points[i]), Bits(c.expected[i])) << i;
  }
  // There is nothing to compare; the call passes by returning without touching the null pointer.
  NormaliseVertices(nullptr, 0);
  // Coordinates whose sum overflows a float still give a unit box.
  std::vector<Vec3> huge = {{3e38f, 0, 0}, {3.2e38f, 1, 0}};
  // 3e38 + 3.2e38 is 6.2e38, above the float maximum of about 3.4e38. The centre is 3.1e38 and the
  // half extent 1e37, so x becomes -1 and 1. The expected y values are far below the tolerance, so
  // they are in effect checked against 0.
  NormaliseVertices(huge.data(), 2);
  ExpectNear(huge[0], {-1, -0.5e-37f, 0}, 1e-6f);
  ExpectNear(huge[1], {1, 0.5e-37f, 0}, 1e-6f);
}

TEST_F(DerivedTest, NormaliseVerticesIgnoresNonFiniteCoordinates) {
  std::vector<Vec3> points = {
      {0, 0, 0}, {kNaN, kNaN, kNaN}, {4, 2, 1}, {kInfinity, -kInfinity, kNaN}};
  // Only points 0 and 2 may shape the box: x spans 0 to 4, so the centre is (2, 1, 0.5) and the
  // half extent 2. A NaN or infinity let into the bounds would spoil every point.
  NormaliseVertices(points.data(), 4);
  EXPECT_EQ(Bits(points[0]), Bits({-1, -0.5f, -0.25f}));
  EXPECT_EQ(Bits(points[2]), Bits({1, 0.5f, 0.25f}));
  EXPECT_TRUE(std::isnan(points[1].x) && std::isnan(points[1].y) && std::isnan(points[1].z));
  // Moving and scaling by finite amounts leaves an infinity infinite, and the positive scale keeps
  // its sign.
  EXPECT_EQ(points[3].x, kInfinity);
  EXPECT_EQ(points[3].y, -kInfinity);
}

TEST_F(DerivedTest, VectorOperations) {
  EXPECT_EQ(Bits(VecSub({1, 2, 3}, {4, -5, 0.5f})), Bits({-3, 7, 2.5f}));
  EXPECT_EQ(Bits(VecCross({1, 2, 3}, {4, 5, 6})), Bits({-3, 6, -3}));
  // Swapping the operands negates the product, so this pins the operand order that the face
  // winding relies on.
  EXPECT_EQ(Bits(VecCross({4, 5, 6}, {1, 2, 3})), Bits({3, -6, 3}));
  EXPECT_EQ(VecDot({1, 2, 3}, {4, -5, 6}), 12.0f);
  Vec3 v = {3, 0, -4};
  VecNormalize(v);
  // The length is 5, but 0.6 and 0.8 have no exact float form, so these two checks allow a few
  // units in the last place.
  EXPECT_FLOAT_EQ(v.x, 0.6f);
  EXPECT_EQ(v.y, 0.0f);
  EXPECT_FLOAT_EQ(v.z, -0.8f);
  Vec3 zero = {0, 0, 0};
  VecNormalize(zero);
  EXPECT_EQ(Bits(zero), Bits({0, 0, 0}));
}

TEST_F(DerivedTest, Mat3InverseUndoesZoomedRotation) {
  Mat3 m = RotationFromSinCos(std::sin(0.3f), std::cos(0.3f), std::sin(-1.1f), std::cos(-1.1f),
                              std::sin(2.5f), std::cos(2.5f));
  // ScaleMatrix changes m in place, so the unscaled rotation has to be copied first.
  const Mat3 rotation = m;
  const float zoom = 350.0f;
  ScaleMatrix(m, zoom);
  const Mat3 inverse = Mat3Inverse(m);
  for (int row = 0; row < 3; ++row) {
    for (int column = 0; column < 3; ++column) {
      // A rotation's inverse is its transpose; the zoom divides out.
      EXPECT_NEAR(inverse.m[row * 3 + column], rotation.m[column * 3 + row] / zoom, 1e-8f);
      double product = 0;
      // Summing in double keeps the check's own rounding far below the 1e-6 allowed for the float
      // inverse.
      for (int k = 0; k < 3; ++k) product += double{m.m[row * 3 + k]} * inverse.m[k * 3 + column];
      EXPECT_NEAR(product, row == column ? 1.0 : 0.0, 1e-6);
    }
  }
}

TEST_F(DerivedTest, Mat3InverseExactAndSingularCases) {
  struct Case {
    const char* name;
    Mat3 matrix, expected;
  };
  // The singular matrix has a second row twice its first, so its determinant is 0 and the inverse
  // is defined here as the zero matrix, not infinities or NaN. The other inverses are exact in
  // float, so no tolerance is needed.
  const std::vector<Case> cases = {
      {"shear", {{1, 2, 0, 0, 1, 3, 0, 0, 1}}, {{1, -2, 6, 0, 1, -3, 0, 0, 1}}},
      {"scale", {{2, 0, 0, 0, 4, 0, 0, 0, 0.5f}}, {{0.5f, 0, 0, 0, 0.25f, 0, 0, 0, 2}}},
      {"singular", {{1, 2, 3, 2, 4, 6, 0, 0, 1}}, {{0, 0, 0, 0, 0, 0, 0, 0, 0}}},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    const Mat3 inverse = Mat3Inverse(c.matrix);
    for (int i = 0; i < 9; ++i) EXPECT_EQ(inverse.m[i], c.expected.m[i]) << "element " << i;
  }
}

TEST_F(DerivedTest, RebuildDerivedDataOnCube) {
  std::vector<Vec3> cube;
  for (const Vec3& corner : kCubeVertices)
    cube.push_back({corner.x * 6 + 10, corner.y * 6 - 3, corner.z * 6});
  SetMesh(cube, kCubeFaces);
  // Cleared so that the 18 checked below can only come from RebuildDerivedData.
  EdgeCount = 0;
  RebuildDerivedData();
  for (uint32_t i = 0; i < 8; ++i) {
    // The cube spans 10 to 16, -3 to 3 and 0 to 6, so its centre is (13, 0, 3) and its half extent
    // 3; each corner must land exactly on -1 or 1.
    const Vec3 expected = {kCubeVertices[i].x * 2 - 1, kCubeVertices[i].y * 2 - 1,
                           kCubeVertices[i].z * 2 - 1};
    EXPECT_EQ(Bits(Vertices[i]), Bits(expected)) << "vertex " << i;
  }
  ExpectEqual(FaceNormals[0], {0, 0, -1});
  ExpectEqual(FaceNormals[11], {1, 0, 0});
  const float root6 = std::sqrt(6.0f);
  ExpectNear(VertexNormals[0], {-1 / root6, -1 / root6, -2 / root6}, 1e-6f);
  EXPECT_EQ(EdgeCount, 18u);
  // These are the three edges of face 0, {0, 2, 3}, in its own corner order.
  EXPECT_EQ(ToPairs(Edges, 3), (EdgeList{{0, 2}, {2, 3}, {3, 0}}));
}

}  // namespace
