// The Mesh arrays: their sizes and their (re)allocation.
#include "mesh/mesh.h"

#include <gtest/gtest.h>

namespace {

// The expected sizes work out as 12 bytes a vertex plus 20, 6 a face plus 65536, 12 a face for its
// edges plus 65536, and 4 a vertex plus 20 for TexCoords. With a count of 4 that is 48 + 20 = 68
// and 24 + 65536 = 65560.
TEST(MeshSizes, ArraysKeepTheirSpareRoom) {
  struct Case {
    uint32_t count;
    uint32_t vertices, faces, edges, texCoords;
  };
  const Case cases[] = {
      {4, 68, 65560, 65584, 36},
      {65534, 786428, 458740, 851944, 262156},
  };
  for (const Case& c : cases) {
    EXPECT_EQ(VerticesBytes(c.count), c.vertices) << c.count;
    EXPECT_EQ(FacesBytes(c.count), c.faces) << c.count;
    EXPECT_EQ(EdgesBytes(c.count), c.edges) << c.count;
    EXPECT_EQ(TexCoordsBytes(c.count), c.texCoords) << c.count;
    // The normals have only a lower bound, one float more than the vectors themselves.
    EXPECT_GE(NormalsBytes(c.count), c.count * 12 + 4) << c.count;
  }
}

TEST(MeshAllocation, ReallocateDerivedKeepsTheGeometryAndClearsTheRest) {
  VertexCount = 4;
  FaceCount = 4;
  AllocateMesh();
  Vertices[3] = {1, 2, 3};
  Faces[3] = {0, 2, 3};
  VertexNormals[3] = FaceNormals[3] = RotatedNormals[3] = ScreenVertices[3] = {4, 5, 6};
  // Index 4 is one past the four vertices, so the clearing must reach the spare room too.
  TexCoords[4] = {7, 8};
  // Four faces have up to 12 edges, three each, so this is the last slot in use.
  Edges[11] = {1, 2};
  EdgeCount = 12;
  const Vec3* vertices = Vertices;
  const Face* faces = Faces;
  ReallocateDerived();
  // Equal addresses show that the geometry blocks were left alone, not copied into new ones.
  EXPECT_EQ(Vertices, vertices);
  EXPECT_EQ(Faces, faces);
  EXPECT_EQ(Vertices[3].z, 3.0f);
  EXPECT_EQ(Faces[3].c, 3);
  EXPECT_EQ(EdgeCount, 0u);
  for (const Vec3* array : {FaceNormals, VertexNormals, RotatedNormals, ScreenVertices}) {
    EXPECT_EQ(array[3].x, 0.0f);
    EXPECT_EQ(array[3].z, 0.0f);
  }
  EXPECT_EQ(TexCoords[4].u, 0);
  EXPECT_EQ(Edges[11].second, 0);
  FreeMesh();
  EXPECT_EQ(Vertices, nullptr);
  EXPECT_EQ(TexCoords, nullptr);
  VertexCount = FaceCount = 0;
}

// A reallocation is told by its zero-filled arrays: a new block may reuse the old address.
TEST(MeshAllocation, ReserveMeshReallocatesOnlyArraysThatAreTooSmall) {
  // Stamps one geometry array and one derived array; kept() needs both stamps, so a reallocation
  // of either shows.
  const auto mark = [] {
    Vertices[0] = {1, 2, 3};
    ScreenVertices[0] = {4, 5, 6};
  };
  const auto kept = [] { return Vertices[0].z == 3.0f && ScreenVertices[0].z == 6.0f; };
  ReserveMesh(10, 20);  // no arrays yet
  ASSERT_NE(Vertices, nullptr);
  EXPECT_EQ(GeometryCapacity.vertices, 10u);
  EXPECT_EQ(DerivedCapacity.faces, 20u);
  mark();
  const Vec3* vertices = Vertices;
  ReserveMesh(4, 20);  // smaller and equal counts fit in place
  EXPECT_EQ(VertexCount, 4);
  EXPECT_EQ(FaceCount, 20);
  EXPECT_EQ(Vertices, vertices);
  EXPECT_TRUE(kept());
  EXPECT_EQ(GeometryCapacity.vertices, 10u);

  struct Case {
    uint16_t vertices, faces;
  };
  // Starting from room for 10 vertices and 20 faces, the steps outgrow the vertices alone, then
  // the faces alone, then both.
  for (const Case& larger : {Case{11, 20}, Case{11, 21}, Case{12, 22}}) {
    mark();
    ReserveMesh(larger.vertices, larger.faces);
    EXPECT_FALSE(kept()) << larger.vertices << " " << larger.faces;
    EXPECT_EQ(GeometryCapacity.vertices, larger.vertices);
    EXPECT_EQ(GeometryCapacity.faces, larger.faces);
    EXPECT_EQ(DerivedCapacity.vertices, larger.vertices);
  }

  // Installed geometry holds what was installed; the derived arrays what
  // ReallocateDerived last sized them for (12 vertices here).
  InstallGeometry(AllocateVertexBlock(30), AllocateFaceBlock(5), 30, 5);
  EXPECT_EQ(GeometryCapacity.vertices, 30u);
  EXPECT_EQ(GeometryCapacity.faces, 5u);
  mark();
  // 20 vertices fit the 30 installed but not the 12 of the derived arrays, so this call must still
  // reallocate.
  ReserveMesh(20, 5);
  EXPECT_FALSE(kept());
  EXPECT_EQ(DerivedCapacity.vertices, 20u);
  InstallGeometry(AllocateVertexBlock(30), AllocateFaceBlock(5), 30, 5);
  // Brings the derived arrays up to 30 vertices; without it the next ReserveMesh would replace
  // them and lose the stamps.
  ReallocateDerived();
  mark();
  ReserveMesh(30, 5);
  EXPECT_TRUE(kept());
  FreeMesh();
  EXPECT_EQ(GeometryCapacity.vertices, 0u);
  EXPECT_EQ(DerivedCapacity.faces, 0u);
  VertexCount = FaceCount = 0;
}

}  // namespace
