// The heart and the tetrahedron: their counts, where they go in the Mesh and the side
// their faces face.
#include "objects/solids.h"

#include <gtest/gtest.h>

#include <map>
#include <utility>
#include <vector>

#include "mesh/mesh.h"
#include "processing/derived.h"

namespace {

class SolidsTest : public ::testing::Test {
 protected:
  void TearDown() override {
    FreeMesh();
    VertexCount = FaceCount = 0;
    AttachedVertexCount = 0;
  }
};

Vec3 Centroid(const Face& face) {
  const Vec3 &a = Vertices[face.a], &b = Vertices[face.b], &c = Vertices[face.c];
  return {(a.x + b.x + c.x) / 3, (a.y + b.y + c.y) / 3, (a.z + b.z + c.z) / 3};
}

// Every directed edge of the faces first .. last - 1 met once and its reverse once: a
// closed surface whose faces all wind the same way. The returned signed volume is then
// positive exactly when they face outward.
double ClosedSurfaceVolume(uint32_t first, uint32_t last) {
  std::map<std::pair<uint16_t, uint16_t>, int> uses;
  double volume = 0.0;
  for (uint32_t i = first; i < last; ++i) {
    const Face& f = Faces[i];
    for (const auto& [p, q] : {std::pair{f.a, f.b}, std::pair{f.b, f.c}, std::pair{f.c, f.a}})
      ++uses[{p, q}];
    const Vec3 &a = Vertices[f.a], &b = Vertices[f.b], &c = Vertices[f.c];
    volume += (double{a.x} * (double{b.y} * c.z - double{b.z} * c.y) +
               double{a.y} * (double{b.z} * c.x - double{b.x} * c.z) +
               double{a.z} * (double{b.x} * c.y - double{b.y} * c.x)) /
              6.0;
  }
  for (const auto& [edge, count] : uses) {
    EXPECT_EQ(count, 1) << edge.first << "-" << edge.second;
    const auto reverse = uses.find({edge.second, edge.first});
    EXPECT_TRUE(reverse != uses.end() && reverse->second == 1) << edge.first << "-" << edge.second;
  }
  return volume;
}

TEST_F(SolidsTest, CountsAndFirstRecords) {
  AttachedVertexCount = 3;
  BuildHeart();
  EXPECT_EQ(VertexCount, 76);
  EXPECT_EQ(FaceCount, 108);
  EXPECT_EQ(AttachedVertexCount, 0);
  EXPECT_EQ(Vertices[12].z, -20.0f);
  EXPECT_EQ(Vertices[75].x, 150.0f);
  EXPECT_EQ(Vertices[75].z, -125.0f);
  EXPECT_EQ(Faces[107].a, 69);
  EXPECT_EQ(Faces[107].c, 75);

  BuildTetrahedron();  // fits in the heart's arrays
  EXPECT_EQ(VertexCount, 4);
  EXPECT_EQ(FaceCount, 4);
  EXPECT_EQ(GeometryCapacity.vertices, 76u);
  EXPECT_EQ(Vertices[3].z, -1.0f);
  EXPECT_EQ(Faces[2].b, 1);
}

TEST_F(SolidsTest, TetrahedronFacesPointOutward) {
  BuildTetrahedron();
  RebuildDerivedData();
  Vec3 centre = {0, 0, 0};  // the mean of the corners lies inside
  for (uint32_t i = 0; i < VertexCount; ++i)
    centre = {centre.x + Vertices[i].x / 4, centre.y + Vertices[i].y / 4,
              centre.z + Vertices[i].z / 4};
  for (uint32_t i = 0; i < FaceCount; ++i) {
    EXPECT_GT(VecDot(FaceNormals[i], VecSub(Centroid(Faces[i]), centre)), 0.0f) << i;
  }
  EXPECT_GT(ClosedSurfaceVolume(0, FaceCount), 0.0);
}

// The heart outline, its front and back caps and its side wall (faces 0-13, 22-35 and
// 44-67) close around the body; the cross is open but its caps face away from it: -z at
// z = 0 (faces 14-21) and +z at z = 20 (faces 36-43). The spikes are flat fins and have no
// outside.
TEST_F(SolidsTest, HeartFacesPointOutward) {
  BuildHeart();
  std::vector<Face> outline;
  for (uint32_t i = 0; i < 68; ++i) {
    if (i < 14 || (i >= 22 && i < 36) || i >= 44) outline.push_back(Faces[i]);
  }
  RebuildDerivedData();
  for (uint32_t i = 0; i < 8; ++i) {
    EXPECT_LT(FaceNormals[14 + i].z, -0.99f) << 14 + i;
    EXPECT_GT(FaceNormals[36 + i].z, 0.99f) << 36 + i;
  }
  for (size_t i = 0; i < outline.size(); ++i) Faces[i] = outline[i];
  EXPECT_GT(ClosedSurfaceVolume(0, static_cast<uint32_t>(outline.size())), 0.0);
}

}  // namespace
