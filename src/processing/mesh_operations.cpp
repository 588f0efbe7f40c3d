// Triangulation of the marked area, displacement by the texture and the removal of
// unused vertices.
#include "processing/mesh_operations.h"

#include <algorithm>
#include <cmath>
#include <iterator>
#include <vector>

#include "mesh/matrix.h"
#include "mesh/options.h"
#include "processing/derived.h"
#include "processing/maps.h"
#include "raster/screen.h"

uint32_t DisplaceExcludedColour = 0x00FFFFFF;
uint32_t DisplaceFactor = 5800;

namespace {

constexpr uint32_t kWhite = 0x00FFFFFF, kBlack = 0;
constexpr uint32_t kColourMask = 0x00FFFFFF;  // the texel's blue, green and red bytes
constexpr uint32_t kChannelBits = 8;
constexpr uint32_t kChannelMask = 0xFF;
constexpr uint32_t kDisplaceFactors[4] = {6800, 13000, 30000, 60000};

constexpr uint32_t kFacesPerSplit = 4;
constexpr uint32_t kMidpointsPerFace = 3;

// A rotated normal faces the viewer when its z has the sign bit set (screen z grows
// away from the viewer); -0 counts as facing, as the sign bit says.
bool FacesViewer(uint32_t vertex) { return std::signbit(RotatedNormals[vertex].z); }

bool FacingOnly() { return Option(kButtonWholeOrPositive) == kFacingOnly; }

// lo <= value < hi for the smaller and larger of the two bounds; NaN is outside.
bool Between(float value, float first, float second) {
  const float low = std::min(first, second), high = std::max(first, second);
  return value >= low && value < high;
}

constexpr uint64_t kHashMultiplier = 0x9E3779B97F4A7C15ull;  // 2^64 / golden ratio
constexpr uint32_t kHashWordBits = 64;
constexpr uint32_t kIndexBits = 16;  // the lower index of a pair goes above the higher

// The split edges: an open-addressing map from an undirected vertex pair to the index of
// its midpoint. A slot holds the pair's key + 1 (0 marks an empty slot), so (p, q) and
// (q, p) find the same entry, as a scan of the table in either direction would.
struct MidpointTable {
  uint32_t bits;  // log2 of the slot count
  std::vector<uint64_t> keys;
  std::vector<uint16_t> midpoints;
};

// Room for maxEntries pairs at a load of at most one half.
MidpointTable MakeMidpointTable(uint32_t maxEntries) {
  uint32_t bits = 1;
  while ((1u << bits) < 2u * maxEntries) ++bits;
  const size_t slots = size_t{1} << bits;
  return {bits, std::vector<uint64_t>(slots, 0), std::vector<uint16_t>(slots, 0)};
}

// The slot of the pair {p, q}: the one holding it, or the empty one where it goes.
size_t FindSlot(const MidpointTable& table, uint64_t key) {
  const size_t mask = table.keys.size() - 1;
  size_t slot = static_cast<size_t>((key * kHashMultiplier) >> (kHashWordBits - table.bits));
  while (table.keys[slot] != 0 && table.keys[slot] != key) slot = (slot + 1) & mask;
  return slot;
}

// The working state of one split: the vertices W (the old ones first, midpoints
// appended) and the table of split edges.
struct SplitWork {
  Vec3* vertices;
  uint32_t vertexCount;
  MidpointTable table;
};

// The midpoint of edge (p, q), made on first use as W[p] + (W[q] - W[p]) / 2 in the
// direction of the face that first splits the edge.
uint16_t Midpoint(SplitWork& work, uint16_t p, uint16_t q) {
  const uint64_t key = ((uint64_t{std::min(p, q)} << kIndexBits) | std::max(p, q)) + 1;
  const size_t slot = FindSlot(work.table, key);
  if (work.table.keys[slot] == key) return work.table.midpoints[slot];
  const Vec3 from = work.vertices[p], to = work.vertices[q];
  const auto index = static_cast<uint16_t>(work.vertexCount++);
  work.vertices[index] = {from.x + (to.x - from.x) / 2.0f, from.y + (to.y - from.y) / 2.0f,
                          from.z + (to.z - from.z) / 2.0f};
  work.table.keys[slot] = key;
  work.table.midpoints[slot] = index;
  return index;
}

// Which of the old vertices mark their faces for the split.
std::vector<uint8_t> QualifyingCorners(const Vec3* screen, uint32_t count) {
  const bool facingOnly = FacingOnly();
  std::vector<uint8_t> qualifies(count);
  for (uint32_t k = 0; k < count; ++k) {
    qualifies[k] = (!facingOnly || FacesViewer(k)) && InsideTextureArea(screen[k].x, screen[k].y);
  }
  return qualifies;
}

// Writes the faces of the split into faces, each split face as its four in place;
// returns how many were written.
uint32_t SplitFaces(SplitWork& work, const std::vector<uint8_t>& qualifies, Face* faces) {
  uint32_t faceCount = 0;
  for (uint32_t i = 0; i < FaceCount; ++i) {
    const Face face = Faces[i];
    if (!qualifies[face.a] && !qualifies[face.b] && !qualifies[face.c]) {
      faces[faceCount++] = face;
      continue;
    }
    const uint16_t ab = Midpoint(work, face.a, face.b);
    const uint16_t bc = Midpoint(work, face.b, face.c);
    const uint16_t ac = Midpoint(work, face.a, face.c);
    faces[faceCount++] = {ac, face.a, ab};
    faces[faceCount++] = {bc, ab, face.b};
    faces[faceCount++] = {ac, ab, bc};
    faces[faceCount++] = {bc, face.c, ac};
  }
  return faceCount;
}

// The map row or column of a texture coordinate: 512, the far edge of the map, reads the
// last texel, and a vertex dragged out of the unit box reads the nearest edge texel.
uint32_t TexelIndex(int16_t coordinate) {
  return static_cast<uint32_t>(std::clamp<int32_t>(coordinate, 0, kMapSize - 1));
}

uint32_t ByteSum(uint32_t texel) {
  return (texel & kChannelMask) + (texel >> kChannelBits & kChannelMask) +
         (texel >> 2 * kChannelBits & kChannelMask);
}

}  // namespace

void ChooseExcludedColour(uint8_t value) {
  DisplaceExcludedColour = value == kExcludeBlack ? kBlack : kWhite;
}

void ChooseDisplaceFactor(uint8_t value) {
  DisplaceFactor = kDisplaceFactors[std::min<size_t>(value, std::size(kDisplaceFactors) - 1)];
}

bool InsideTextureArea(float x, float y) {
  return Between(x, TextureArea[0].x, TextureArea[1].x) &&
         Between(y, TextureArea[0].y, TextureArea[1].y);
}

// The working space holds every old vertex plus at most three midpoints per face, and
// four faces per face; it becomes the new geometry, so the counts it ends with are
// within its capacity.
bool TriangulateArea(const Mat3& rotation) {
  if (VertexCount > kTriangulateLimit || FaceCount > kTriangulateLimit) return false;
  const uint32_t oldCount = VertexCount;
  SplitWork work = {AllocateVertexBlock(oldCount + kMidpointsPerFace * FaceCount), oldCount,
                    MakeMidpointTable(kMidpointsPerFace * FaceCount)};
  std::copy(ScreenVertices, ScreenVertices + oldCount, work.vertices);
  Face* faces = AllocateFaceBlock(kFacesPerSplit * FaceCount);
  const uint32_t faceCount = SplitFaces(work, QualifyingCorners(ScreenVertices, oldCount), faces);
  // Back from the screen's orientation; the zoom and the offset stay for the rebuild's
  // normalisation to remove.
  TransformPoints(Mat3Inverse(rotation), work.vertices, work.vertices, work.vertexCount);
  InstallGeometry(work.vertices, faces, static_cast<uint16_t>(work.vertexCount),
                  static_cast<uint16_t>(faceCount));
  // The attached part was split and turned back as it was shown: it is now the Mesh's.
  AttachedVertexCount = 0;
  return true;
}

void DisplaceVertices() {
  const bool facingOnly = FacingOnly();
  const auto factor = static_cast<float>(DisplaceFactor);
  for (uint32_t i = 0; i < VertexCount; ++i) {
    const TexCoord at = TexCoords[i];
    const uint32_t texel = TextureMap[TexelIndex(at.v) * kMapSize + TexelIndex(at.u)];
    if ((texel & kColourMask) == DisplaceExcludedColour) continue;
    if (facingOnly && !FacesViewer(i)) continue;
    const float step = static_cast<float>(ByteSum(texel)) / factor;
    const Vec3 normal = VertexNormals[i];
    Vec3& vertex = Vertices[i];
    vertex = {vertex.x + step * normal.x, vertex.y + step * normal.y, vertex.z + step * normal.z};
  }
}

// Renumbering through a map of old to new indices gives what replacing each kept
// vertex's old index by its new one, in new-list order, gives: a new index is never
// above its old one, so no index is replaced twice.
uint16_t RemoveUnusedVertices() {
  std::vector<uint8_t> used(VertexCount, 0);
  for (uint32_t i = 0; i < FaceCount; ++i) {
    used[Faces[i].a] = used[Faces[i].b] = used[Faces[i].c] = 1;
  }
  const uint32_t attachedStart = VertexCount - std::min(AttachedVertexCount, VertexCount);
  std::vector<uint16_t> newIndex(VertexCount, 0);
  uint16_t kept = 0;
  uint16_t attachedKept = 0;
  for (uint32_t i = 0; i < VertexCount; ++i) {
    if (!used[i]) continue;
    if (i >= attachedStart) ++attachedKept;
    newIndex[i] = kept;
    Vertices[kept++] = Vertices[i];
  }
  for (uint32_t i = 0; i < FaceCount; ++i) {
    Face& face = Faces[i];
    face = {newIndex[face.a], newIndex[face.b], newIndex[face.c]};
  }
  AttachedVertexCount = attachedKept;
  return kept;
}
