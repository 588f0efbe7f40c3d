// The Mesh arrays: their sizes and their (re)allocation.
#include "mesh/mesh.h"

#include <gtest/gtest.h>

namespace {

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
  TexCoords[4] = {7, 8};
  Edges[11] = {1, 2};
  EdgeCount = 12;
  const Vec3* vertices = Vertices;
  const Face* faces = Faces;
  ReallocateDerived();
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

}  // namespace
