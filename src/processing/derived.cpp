// Normalisation, face and vertex normals, the edge list and the shared vector operations.
#include "processing/derived.h"

#include <cmath>
#include <vector>

#include "processing/texcoords.h"

namespace {

constexpr float Vec3::*kAxes[3] = {&Vec3::x, &Vec3::y, &Vec3::z};

// Centre of one axis of the bounding box: (maximum + minimum) / 2 over the finite
// values. NaN and infinite coordinates (real files carry unused NaN vertices) are left
// out, so they neither hide nor stretch the box of the rest; an axis without any finite
// value gets centre 0. halfExtent grows to the axis' maximum - centre if that is larger.
float AxisCentre(const Vec3* vertices, uint32_t count, float Vec3::*axis, float& halfExtent) {
  bool found = false;
  float minimum = 0.0f;
  float maximum = 0.0f;
  for (uint32_t i = 0; i < count; ++i) {
    const float value = vertices[i].*axis;
    if (!std::isfinite(value)) continue;
    if (!found || value < minimum) minimum = value;
    if (!found || value > maximum) maximum = value;
    found = true;
  }
  if (!found) return 0.0f;
  float centre = (maximum + minimum) / 2.0f;
  // Near the float limit the sum overflows; the halves do not.
  if (!std::isfinite(centre)) centre = maximum / 2.0f + minimum / 2.0f;
  if (maximum - centre > halfExtent) halfExtent = maximum - centre;
  return centre;
}

// Scratch of ComputeVertexNormals: how many faces use each vertex. Fixed in size so
// that the regeneration of an object while an editor handle is dragged allocates nothing.
uint32_t FaceUses[uint32_t{UINT16_MAX} + 1];

constexpr uint64_t kHashMultiplier = 0x9E3779B97F4A7C15ull;  // 2^64 / golden ratio
constexpr uint32_t kHashWordBits = 64;
constexpr uint32_t kIndexBits = 16;  // a vertex index: the low index goes above the high one

// Open-addressing set of undirected vertex pairs; a slot holds the pair's key + 1,
// 0 marks an empty slot.
struct EdgeSet {
  uint32_t bits;  // log2 of the slot count
  std::vector<uint64_t> slots;
};

// Room for maxInserts pairs at a load of at most one half.
EdgeSet MakeEdgeSet(uint32_t maxInserts) {
  uint32_t bits = 1;
  while ((1u << bits) < 2u * maxInserts) ++bits;
  return {bits, std::vector<uint64_t>(size_t{1} << bits, 0)};
}

// Adds the pair {p, q}; false when it is there already, in either direction.
bool InsertEdge(EdgeSet& set, uint16_t p, uint16_t q) {
  const uint32_t low = p < q ? p : q;
  const uint32_t high = p < q ? q : p;
  const uint64_t slotValue = ((uint64_t{low} << kIndexBits) | high) + 1;
  const size_t mask = set.slots.size() - 1;
  size_t slot = static_cast<size_t>((slotValue * kHashMultiplier) >> (kHashWordBits - set.bits));
  while (set.slots[slot] != 0) {
    if (set.slots[slot] == slotValue) return false;
    slot = (slot + 1) & mask;
  }
  set.slots[slot] = slotValue;
  return true;
}

}  // namespace

void RebuildDerivedData() {
  NormaliseVertices(Vertices, VertexCount);
  ComputeDerivedData();
}

void ComputeDerivedData() {
  ComputeFaceNormals();
  ComputeVertexNormals();
  ComputeTexCoords();
  EdgeCount = BuildEdgeList(Edges, Faces, FaceCount);
}

// Fewer than two distinct positions give h = 0: the vertices are then only centred
// (a single point lands on the origin). The same holds when h is so small that its
// reciprocal overflows. Non-finite coordinates are shifted and scaled like the rest
// and so stay NaN or infinite.
void NormaliseVertices(Vec3* vertices, uint32_t count) {
  float halfExtent = 0.0f;  // h, the largest half-side of the box
  for (float Vec3::*axis : kAxes) {
    const float centre = AxisCentre(vertices, count, axis, halfExtent);
    for (uint32_t i = 0; i < count; ++i) vertices[i].*axis -= centre;
  }
  const float scale = 1.0f / halfExtent;
  if (!std::isfinite(scale)) return;
  for (uint32_t i = 0; i < count; ++i) {
    for (float Vec3::*axis : kAxes) vertices[i].*axis *= scale;
  }
}

// (v[b] - v[a]) x (v[c] - v[b]), normalised; a zero-area face gets (0, 0, 0).
void ComputeFaceNormals() {
  for (uint32_t i = 0; i < FaceCount; ++i) {
    const Face& face = Faces[i];
    const Vec3 firstSide = VecSub(Vertices[face.b], Vertices[face.a]);
    const Vec3 secondSide = VecSub(Vertices[face.c], Vertices[face.b]);
    Vec3 normal = VecCross(firstSide, secondSide);
    VecNormalize(normal);
    FaceNormals[i] = normal;
  }
}

// The mean of the normals of the faces that use the vertex, normalised: one pass over
// the faces in order adds each face's normal to the sums of its distinct corners, so
// every vertex sees the same float additions in the same order as a search of all faces
// per vertex would make. A vertex that no face uses gets (0, 0, 0).
void ComputeVertexNormals() {
  for (uint32_t v = 0; v < VertexCount; ++v) {
    VertexNormals[v] = {0.0f, 0.0f, 0.0f};
    FaceUses[v] = 0;
  }
  const auto addNormal = [](uint16_t vertex, const Vec3& normal) {
    Vec3& sum = VertexNormals[vertex];
    sum.x += normal.x;
    sum.y += normal.y;
    sum.z += normal.z;
    ++FaceUses[vertex];
  };
  for (uint32_t i = 0; i < FaceCount; ++i) {
    const Face& face = Faces[i];
    addNormal(face.a, FaceNormals[i]);
    if (face.b != face.a) addNormal(face.b, FaceNormals[i]);
    if (face.c != face.a && face.c != face.b) addNormal(face.c, FaceNormals[i]);
  }
  for (uint32_t v = 0; v < VertexCount; ++v) {
    if (FaceUses[v] == 0) continue;
    const float n = static_cast<float>(FaceUses[v]);
    Vec3& normal = VertexNormals[v];
    normal = {normal.x / n, normal.y / n, normal.z / n};
    VecNormalize(normal);
  }
}

// Edges of each face in the order (a, b), (b, c), (c, a); a pair not met before in
// either direction is appended as met. At most 3 entries per face are written.
uint32_t BuildEdgeList(Edge* edges, const Face* faces, uint32_t faceCount) {
  EdgeSet known = MakeEdgeSet(3 * faceCount);
  uint32_t edgeCount = 0;
  const auto addEdge = [&](uint16_t p, uint16_t q) {
    if (InsertEdge(known, p, q)) edges[edgeCount++] = {p, q};
  };
  for (uint32_t i = 0; i < faceCount; ++i) {
    addEdge(faces[i].a, faces[i].b);
    addEdge(faces[i].b, faces[i].c);
    addEdge(faces[i].c, faces[i].a);
  }
  return edgeCount;
}

Vec3 VecSub(const Vec3& a, const Vec3& b) { return {a.x - b.x, a.y - b.y, a.z - b.z}; }

Vec3 VecCross(const Vec3& a, const Vec3& b) {
  return {a.y * b.z - a.z * b.y, a.z * b.x - a.x * b.z, a.x * b.y - a.y * b.x};
}

// A vector whose squared length is 0 (or underflows to 0) has no direction and becomes
// (0, 0, 0), where 1 / sqrt(0) would turn it into NaN.
void VecNormalize(Vec3& v) {
  const float lengthSquared = v.x * v.x + v.y * v.y + v.z * v.z;
  if (lengthSquared == 0.0f) {
    v = {0.0f, 0.0f, 0.0f};
    return;
  }
  const float scale = 1.0f / std::sqrt(lengthSquared);
  v.x *= scale;
  v.y *= scale;
  v.z *= scale;
}

float VecDot(const Vec3& a, const Vec3& b) { return a.x * b.x + a.y * b.y + a.z * b.z; }

// Cofactors over the determinant, both in extended precision, each element rounded to
// float once. A singular matrix has no inverse; it gives the zero matrix.
Mat3 Mat3Inverse(const Mat3& m) {
  long double e[9];
  for (int i = 0; i < 9; ++i) e[i] = m.m[i];
  const long double det = e[0] * e[4] * e[8] + e[3] * e[7] * e[2] + e[6] * e[1] * e[5] -
                          e[0] * e[7] * e[5] - e[6] * e[4] * e[2] - e[3] * e[1] * e[8];
  Mat3 inverse = {};
  if (det == 0.0L) return inverse;
  const long double cofactors[9] = {
      e[4] * e[8] - e[5] * e[7], e[2] * e[7] - e[1] * e[8], e[1] * e[5] - e[2] * e[4],
      e[5] * e[6] - e[3] * e[8], e[0] * e[8] - e[2] * e[6], e[2] * e[3] - e[0] * e[5],
      e[3] * e[7] - e[4] * e[6], e[1] * e[6] - e[0] * e[7], e[0] * e[4] - e[1] * e[3]};
  for (int i = 0; i < 9; ++i) inverse.m[i] = static_cast<float>(cofactors[i] / det);
  return inverse;
}
