// The tea set's Bezier patch surfaces: selection, tessellation and welding.
#include "objects/bezier.h"

#include <algorithm>
#include <cmath>
#include <vector>

#include "mesh/options.h"
#include "processing/derived.h"
#include "processing/texcoords.h"

alignas(16) Vec3 BezierControlPoints[kMaxBezierPointCount + 1] = {};
uint16_t BezierPointCount = 0;
const uint16_t* BezierPatchIndices = TeasetPatchIndices;
uint16_t BezierPatchCount = 0;
bool BezierIndicesZeroBased = false;

namespace {

// Where a set lies in the tables.
struct BezierSetSource {
  const Vec3* points;
  uint16_t pointCount;
  uint16_t firstPatch;  // into TeasetPatchIndices, in patches
  uint16_t patchCount;
};

constexpr BezierSetSource kSets[] = {
    {TeapotControlPoints, kTeapotPointCount, 0, kTeapotPatchCount},
    {TeacupControlPoints, kTeacupPointCount, kTeapotPatchCount, kTeacupPatchCount},
    {TeaspoonControlPoints, kTeaspoonPointCount, kTeapotPatchCount + kTeacupPatchCount,
     kTeaspoonPatchCount},
};

constexpr float kTolerances[] = {0.009f, 0.0009f, 0.00009f};  // by "set ap tol"
constexpr float kParameterStep = 0.125f;  // 1 / kPatchSteps, exact

// The cubic Bernstein weights at t, each as written: (1 - t)^3, 3 t (1 - t)^2,
// 3 t^2 (1 - t), t^3. At multiples of 1/8 all four are exact floats.
struct Weights {
  float w[4];
};

Weights BernsteinWeights(float t) {
  const float s = 1.0f - t;
  return {{s * s * s, 3.0f * t * (s * s), 3.0f * (t * t) * s, t * t * t}};
}

// w0 p0 + w1 p1 + w2 p2 + w3 p3 per coordinate, added left to right, one rounding per
// operation.
Vec3 WeightedSum(const Weights& weights, const Vec3 p[4]) {
  const float* w = weights.w;
  return {w[0] * p[0].x + w[1] * p[1].x + w[2] * p[2].x + w[3] * p[3].x,
          w[0] * p[0].y + w[1] * p[1].y + w[2] * p[2].y + w[3] * p[3].y,
          w[0] * p[0].z + w[1] * p[1].z + w[2] * p[2].z + w[3] * p[3].z};
}

// The weld's spatial index: the surviving vertices met so far, listed by the grid cell
// of side 2 t that holds them. A vertex's box (x - t, x + t] spans only the cells from
// that of x - t to that of x + t, since the cell of a coordinate never decreases as the
// coordinate grows: two per axis, now and then three.
constexpr int32_t kCellLimit = 1 << 19;  // cells beyond +-2^19 share the outermost one
constexpr uint32_t kCellBits = 21;       // one axis' cell + kCellLimit, 0 .. 2^20
constexpr uint64_t kHashMultiplier = 0x9E3779B97F4A7C15ull;  // 2^64 / golden ratio
constexpr uint32_t kHashWordBits = 64;
constexpr uint32_t kNoVertex = 0xFFFFFFFF;

struct WeldGrid {
  double cellSize;
  uint32_t bits;                // log2 of the slot count
  std::vector<uint64_t> keys;   // cell key + 1; 0 marks an empty slot
  std::vector<uint32_t> heads;  // first vertex of the slot's cell, or kNoVertex
  std::vector<uint32_t> next;   // per vertex: the next vertex of its cell
};

WeldGrid MakeWeldGrid(float tolerance, uint32_t vertexCount) {
  uint32_t bits = 1;
  while ((1u << bits) < 2u * vertexCount) ++bits;
  const size_t slots = size_t{1} << bits;
  return {2.0 * tolerance, bits, std::vector<uint64_t>(slots, 0),
          std::vector<uint32_t>(slots, kNoVertex), std::vector<uint32_t>(vertexCount, kNoVertex)};
}

// floor(value / cellSize), clamped; far-off and infinite values share the outermost
// cells and NaN (never welded) sits in cell 0. A crowded cell only costs time: every
// candidate passes the exact box test before it is welded.
int32_t CellOf(float value, double cellSize) {
  const double cell = std::floor(static_cast<double>(value) / cellSize);
  if (std::isnan(cell)) return 0;
  return static_cast<int32_t>(std::clamp<double>(cell, -kCellLimit, kCellLimit));
}

uint64_t CellKey(int32_t x, int32_t y, int32_t z) {
  const auto field = [](int32_t cell) { return static_cast<uint64_t>(cell + kCellLimit); };
  return (field(x) << (2 * kCellBits)) | (field(y) << kCellBits) | field(z);
}

// The slot that holds the cell's key, or the empty slot where it would go.
size_t CellSlot(const WeldGrid& grid, uint64_t key) {
  const uint64_t slotKey = key + 1;
  const size_t mask = grid.keys.size() - 1;
  size_t slot = static_cast<size_t>((slotKey * kHashMultiplier) >> (kHashWordBits - grid.bits));
  while (grid.keys[slot] != 0 && grid.keys[slot] != slotKey) slot = (slot + 1) & mask;
  return slot;
}

bool InBox(const Vec3& p, const Vec3& low, const Vec3& high) {
  return p.x > low.x && p.x <= high.x && p.y > low.y && p.y <= high.y && p.z > low.z &&
         p.z <= high.z;
}

// Takes out of the grid every vertex inside vertex i's box and records it as welded
// into i.
void AbsorbNeighbours(WeldGrid& grid, uint32_t i, float tolerance, std::vector<uint32_t>& weldedInto) {
  const Vec3& p = Vertices[i];
  const Vec3 low = {p.x - tolerance, p.y - tolerance, p.z - tolerance};
  const Vec3 high = {p.x + tolerance, p.y + tolerance, p.z + tolerance};
  const double size = grid.cellSize;
  const int32_t lastX = CellOf(high.x, size), lastY = CellOf(high.y, size);
  const int32_t firstZ = CellOf(low.z, size), lastZ = CellOf(high.z, size);
  for (int32_t cx = CellOf(low.x, size); cx <= lastX; ++cx) {
    for (int32_t cy = CellOf(low.y, size); cy <= lastY; ++cy) {
      for (int32_t cz = firstZ; cz <= lastZ; ++cz) {
        const size_t slot = CellSlot(grid, CellKey(cx, cy, cz));
        if (grid.keys[slot] == 0) continue;  // no vertex has been in this cell
        uint32_t* link = &grid.heads[slot];
        while (*link != kNoVertex) {
          const uint32_t j = *link;
          if (InBox(Vertices[j], low, high)) {
            *link = grid.next[j];
            weldedInto[j] = i;
          } else {
            link = &grid.next[j];
          }
        }
      }
    }
  }
}

void InsertVertex(WeldGrid& grid, uint32_t i) {
  const Vec3& p = Vertices[i];
  const double size = grid.cellSize;
  const uint64_t key = CellKey(CellOf(p.x, size), CellOf(p.y, size), CellOf(p.z, size));
  const size_t slot = CellSlot(grid, key);
  grid.keys[slot] = key + 1;  // at most one new cell per vertex: the table stays half empty
  grid.next[i] = grid.heads[slot];
  grid.heads[slot] = i;
}

// Moves the survivors down in order and points every face corner at the survivor its
// vertex was welded into, following the chain of welds (each into a later vertex).
void CompactWelded(const std::vector<uint32_t>& weldedInto) {
  const uint32_t count = VertexCount;
  std::vector<uint32_t> survivor(count);
  for (uint32_t v = count; v-- > 0;) {
    survivor[v] = weldedInto[v] == kNoVertex ? v : survivor[weldedInto[v]];
  }
  std::vector<uint16_t> newIndex(count);
  uint16_t kept = 0;
  for (uint32_t v = 0; v < count; ++v) {
    if (weldedInto[v] != kNoVertex) continue;
    newIndex[v] = kept;
    Vertices[kept++] = Vertices[v];
  }
  for (uint32_t f = 0; f < FaceCount; ++f) {
    Face& face = Faces[f];
    face.a = newIndex[survivor[face.a]];
    face.b = newIndex[survivor[face.b]];
    face.c = newIndex[survivor[face.c]];
  }
  VertexCount = kept;
}

}  // namespace

void ZeroBaseBezierPatchIndices() {
  if (BezierIndicesZeroBased) return;
  for (uint16_t& index : TeasetPatchIndices) --index;
  BezierIndicesZeroBased = true;
}

float BezierTolerance() {
  const uint8_t value = Option(kButtonBezierTolerance);
  return kTolerances[std::min<size_t>(value, std::size(kTolerances) - 1)];
}

void TessellatePatch(const Vec3* points, Vec3* vertices, Face* faces) {
  Weights across[kPatchRowVertices];  // the weights of v_b, b = 0 .. 8
  float v = 0.0f;
  for (Weights& weights : across) {
    weights = BernsteinWeights(v);
    v = v + kParameterStep;
  }
  float u = 0.0f;
  for (int a = 0; a < kPatchRowVertices; ++a) {
    // The row's curve points: along each row j of the net at u_a.
    const Weights along = BernsteinWeights(u);
    Vec3 rowPoints[4];
    for (int j = 0; j < 4; ++j) rowPoints[j] = WeightedSum(along, points + 4 * j);
    for (int b = 0; b < kPatchRowVertices; ++b) {
      vertices[kPatchRowVertices * a + b] = WeightedSum(across[b], rowPoints);
    }
    u = u + kParameterStep;
  }
  Face* face = faces;
  for (int a = 0; a < kPatchSteps; ++a) {
    for (int b = 0; b < kPatchSteps; ++b) {
      const auto p = static_cast<uint16_t>(kPatchRowVertices * a + b);
      const auto below = static_cast<uint16_t>(p + kPatchRowVertices);
      *face++ = {p, below, static_cast<uint16_t>(p + 1)};
      *face++ = {below, static_cast<uint16_t>(below + 1), static_cast<uint16_t>(p + 1)};
    }
  }
}

void MergeCloseVertices(float tolerance) {
  // With a tolerance of 0 or less (or NaN) no box holds a point.
  if (!(tolerance > 0.0f)) return;
  WeldGrid grid = MakeWeldGrid(tolerance, VertexCount);
  std::vector<uint32_t> weldedInto(VertexCount, kNoVertex);
  for (uint32_t i = 0; i < VertexCount; ++i) {
    AbsorbNeighbours(grid, i, tolerance, weldedInto);
    InsertVertex(grid, i);
  }
  CompactWelded(weldedInto);
}

bool TessellateBezierSet(uint8_t set) {
  // Until start-up has made the indices 0-based the largest would point past the set.
  if (set < kBezierTeapot || set > kBezierTeaspoon || !BezierIndicesZeroBased) return false;
  const BezierSetSource& source = kSets[set - kBezierTeapot];
  std::copy(source.points, source.points + source.pointCount, BezierControlPoints);
  NormaliseVertices(BezierControlPoints, source.pointCount);
  BezierPointCount = source.pointCount;
  BezierPatchIndices = TeasetPatchIndices + source.firstPatch * kPatchPointCount;
  BezierPatchCount = source.patchCount;

  VertexCount = kBezierMeshCapacity;
  FaceCount = kBezierMeshCapacity;
  AllocateMesh();
  VertexCount = 0;
  FaceCount = 0;
  for (uint32_t k = 0; k < BezierPatchCount; ++k) {
    const uint16_t* indices = BezierPatchIndices + k * kPatchPointCount;
    Vec3 net[kPatchPointCount];
    for (int n = 0; n < kPatchPointCount; ++n) net[n] = BezierControlPoints[indices[n]];
    Face* faces = Faces + FaceCount;
    TessellatePatch(net, Vertices + VertexCount, faces);
    for (int f = 0; f < kPatchFaceCount; ++f) {
      faces[f].a = static_cast<uint16_t>(faces[f].a + VertexCount);
      faces[f].b = static_cast<uint16_t>(faces[f].b + VertexCount);
      faces[f].c = static_cast<uint16_t>(faces[f].c + VertexCount);
    }
    VertexCount = static_cast<uint16_t>(VertexCount + kPatchVertexCount);
    FaceCount = static_cast<uint16_t>(FaceCount + kPatchFaceCount);
  }
  return true;
}

void BuildBezierSurface(uint8_t set) {
  if (!TessellateBezierSet(set)) return;
  AttachedVertexCount = 0;
  MergeCloseVertices(BezierTolerance());
  // The control points were normalised, so the surface already fits the unit box; it is
  // not normalised again.
  ComputeFaceNormals();
  ComputeVertexNormals();
  ComputeTexCoords();
  EdgeCount = BuildEdgeList(Edges, Faces, FaceCount);
}
