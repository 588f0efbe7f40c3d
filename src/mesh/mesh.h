// The Mesh: the one triangle mesh of the program, as parallel global arrays.
#pragma once

#include <cstdint>

struct Vec3 {
  float x, y, z;
};

struct Mat3 {
  float m[9];  // three rows of three; a row vector times it is x * row 0 + y * row 1 + z * row 2
};

struct Face {
  uint16_t a, b, c;  // vertex indices; their order is the winding
};

struct Edge {
  uint16_t first, second;  // vertex indices, in the direction first met
};

struct TexCoord {
  int16_t u, v;
};

// Spare room after the records (see AllocateMesh).
constexpr uint32_t kVertexSpareBytes = 20;  // 16-byte loads of the last record; one extra record
constexpr uint32_t kNormalSpareBytes = 4;   // 16-byte loads of the last normal
constexpr uint32_t kFaceSpareBytes = 65536;
constexpr uint32_t kEdgeSpareBytes = 65536;
constexpr uint32_t kMaxMeshCount = 65534;  // readers refuse larger vertex or face totals

// The message of a start-up buffer or mesh allocation that failed; the program then ends.
constexpr const char* kStartupFailedMessage = "Startup failed.";

// Array sizes in bytes for V vertices and F faces.
constexpr uint32_t VerticesBytes(uint32_t v) { return v * 12 + kVertexSpareBytes; }
constexpr uint32_t FacesBytes(uint32_t f) { return f * 6 + kFaceSpareBytes; }
constexpr uint32_t EdgesBytes(uint32_t f) { return f * 12 + kEdgeSpareBytes; }
constexpr uint32_t TexCoordsBytes(uint32_t v) { return v * 4 + 20; }
constexpr uint32_t NormalsBytes(uint32_t n) { return n * 12 + kNormalSpareBytes; }

// State owned by this unit.
extern Vec3* Vertices;        // model space; unit size after NormaliseVertices
extern Face* Faces;
extern Edge* Edges;           // EdgeCount entries, BuildEdgeList
extern Vec3* FaceNormals;     // one per face
extern Vec3* VertexNormals;   // one per vertex
extern Vec3* RotatedNormals;  // VertexNormals turned by the last frame's rotation
extern Vec3* ScreenVertices;  // last frame's Viewport x, y (pixels) and depth z
extern TexCoord* TexCoords;   // one per vertex, plus one spare entry
extern uint16_t VertexCount;
extern uint16_t FaceCount;
extern uint32_t EdgeCount;
// How many vertices at the end of Vertices form the attached object (0 = none); set
// by appending an object file and cleared when "cur object" is pressed.
extern uint16_t AttachedVertexCount;

// How many records the arrays hold, as their last allocation sized them: Vertices and
// Faces (geometry), the six others (derived; Edges holds 3 entries per face).
struct MeshCapacity {
  uint32_t vertices, faces;
};
extern MeshCapacity GeometryCapacity;  // set by AllocateMesh and InstallGeometry
extern MeshCapacity DerivedCapacity;   // set by AllocateMesh and ReallocateDerived

// Releases the eight arrays and allocates them anew, zero-filled, for the current
// VertexCount and FaceCount. A failed allocation shows kStartupFailedMessage and ends
// the program.
void AllocateMesh();
// Releases and reallocates the six arrays other than Vertices and Faces.
void ReallocateDerived();
// Releases all eight arrays.
void FreeMesh();
// Sets VertexCount and FaceCount for a producer that writes its geometry in place. Calls
// AllocateMesh only when some array is too small for them; otherwise the arrays stay as
// they are, contents included, so a producer that rebuilds an object of the same size
// allocates nothing.
void ReserveMesh(uint16_t vertexCount, uint16_t faceCount);

// A new Vertices or Faces block with the spare room above, for producers that build
// their geometry apart and install it; ends the program on failure like AllocateMesh.
Vec3* AllocateVertexBlock(uint32_t vertexCount);
Face* AllocateFaceBlock(uint32_t faceCount);
// Releases the current Vertices and Faces and installs the given blocks and counts; the
// blocks must hold at least vertexCount and faceCount records.
void InstallGeometry(Vec3* vertices, Face* faces, uint16_t vertexCount, uint16_t faceCount);
