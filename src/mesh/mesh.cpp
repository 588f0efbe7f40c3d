// The Mesh arrays, their sizes and their (re)allocation.
#include "mesh/mesh.h"

#include <cstdlib>

#include "platform/platform.h"

// Keeps one mesh in eight global blocks: geometry, which producers fill or hand over, and derived
// arrays sized from its counts. The counts must be set before an allocation, which reads them.
// InstallGeometry replaces geometry alone, so ReallocateDerived has to follow when the new counts
// exceed DerivedCapacity.
Vec3* Vertices = nullptr;
Face* Faces = nullptr;
Edge* Edges = nullptr;
Vec3* FaceNormals = nullptr;
Vec3* VertexNormals = nullptr;
Vec3* RotatedNormals = nullptr;
Vec3* ScreenVertices = nullptr;
TexCoord* TexCoords = nullptr;
uint16_t VertexCount = 0;
uint16_t FaceCount = 0;
uint32_t EdgeCount = 0;
uint16_t AttachedVertexCount = 0;
MeshCapacity GeometryCapacity = {0, 0};
MeshCapacity DerivedCapacity = {0, 0};

namespace {

template <typename T>
T* AllocateOrEnd(uint32_t bytes) {
  void* block = PlatformAllocate(bytes);
  if (block == nullptr) {
    PlatformMessageBox(kStartupFailedMessage);
    std::exit(1);  // the program's end steps run at exit
  }
  return static_cast<T*>(block);
}

// Takes the pointer by reference to null the global itself, so a repeated release cannot pass a
// freed address.
template <typename T>
void Release(T*& array) {
  PlatformFree(array);
  array = nullptr;
}

void FreeDerived() {
  Release(Edges);
  Release(FaceNormals);
  Release(VertexNormals);
  Release(RotatedNormals);
  Release(ScreenVertices);
  Release(TexCoords);
}

}  // namespace

Vec3* AllocateVertexBlock(uint32_t vertexCount) {
  return AllocateOrEnd<Vec3>(VerticesBytes(vertexCount));
}

Face* AllocateFaceBlock(uint32_t faceCount) { return AllocateOrEnd<Face>(FacesBytes(faceCount)); }

void ReallocateDerived() {
  FreeDerived();
  // Sized by faces: 100 faces take 100 x 12 + 65536 = 66736 bytes.
  Edges = AllocateOrEnd<Edge>(EdgesBytes(FaceCount));
  FaceNormals = AllocateOrEnd<Vec3>(NormalsBytes(FaceCount));
  VertexNormals = AllocateOrEnd<Vec3>(NormalsBytes(VertexCount));
  RotatedNormals = AllocateOrEnd<Vec3>(NormalsBytes(VertexCount));
  ScreenVertices = AllocateOrEnd<Vec3>(VerticesBytes(VertexCount));
  TexCoords = AllocateOrEnd<TexCoord>(TexCoordsBytes(VertexCount));
  DerivedCapacity = {VertexCount, FaceCount};
  // The old count described entries of the released block.
  EdgeCount = 0;
}

void AllocateMesh() {
  Release(Vertices);
  Release(Faces);
  Vertices = AllocateVertexBlock(VertexCount);
  Faces = AllocateFaceBlock(FaceCount);
  GeometryCapacity = {VertexCount, FaceCount};
  ReallocateDerived();
}

void ReserveMesh(uint16_t vertexCount, uint16_t faceCount) {
  VertexCount = vertexCount;
  FaceCount = faceCount;
  const auto holds = [&](const MeshCapacity& capacity) {
    // The null test matters for a request of 0 and 0, which zero capacities would otherwise
    // satisfy.
    return Vertices != nullptr && capacity.vertices >= vertexCount && capacity.faces >= faceCount;
  };
  // Both are tested because InstallGeometry can leave the two capacities different.
  if (!holds(GeometryCapacity) || !holds(DerivedCapacity)) AllocateMesh();
}

void InstallGeometry(Vec3* vertices, Face* faces, uint16_t vertexCount, uint16_t faceCount) {
  // The current blocks are freed first, so the arguments must be other blocks; the Mesh owns them
  // from here on.
  Release(Vertices);
  Release(Faces);
  Vertices = vertices;
  Faces = faces;
  VertexCount = vertexCount;
  FaceCount = faceCount;
  GeometryCapacity = {vertexCount, faceCount};
}

void FreeMesh() {
  Release(Vertices);
  Release(Faces);
  FreeDerived();
  // Zero capacities make the next ReserveMesh allocate; VertexCount and FaceCount keep their
  // values.
  GeometryCapacity = DerivedCapacity = {0, 0};
  EdgeCount = 0;
}
