// The surfaces of revolution and pipes of the profile, and the square-tube sweep.
#include "objects/sweeps.h"

#include <array>
#include <cmath>
#include <cstring>
#include <numbers>

#include "mesh/matrix.h"
#include "mesh/options.h"
#include "objects/profile.h"
#include "processing/derived.h"
#include "processing/texcoords.h"

uint32_t SegmentVertexCount = 0;
Vec3 AxisDirection = {0.0f, 1.0f, 0.0f};

namespace {

constexpr uint32_t kRowLength = kSweepSteps;      // vertices of one ring or one turn
constexpr uint32_t kGridCells = kSweepSteps - 1;  // cells along a row of the grid
constexpr uint32_t kSurfaceFaces = 2 * kGridCells * kGridCells + 2 * kGridCells;  // 264
constexpr uint32_t kPipeRowsSegment0 = 10;
constexpr uint32_t kPipeRowsSegment1 = 9;
constexpr uint32_t kPipeKeptVertices = 22 * kRowLength;     // rings 0 .. 21
constexpr uint32_t kPipeSegmentVertices = 11 * kRowLength;  // segment 0: rings 0 .. 10
constexpr float kCollinearLimit = 1e-10f;  // squared length of the cross of two unit tangents

// The largest object staged: the pipe's 24 rings, "r.s." with its 528 faces.
constexpr uint32_t kStagedVertexCapacity = 2 * kSegmentBlock;
constexpr uint32_t kStagedFaceCapacity = 2 * kSurfaceFaces;

// Where the sweeps assemble an object before it is copied into the Mesh; fixed in size so
// that regenerating an object while the user drags allocates nothing.
alignas(16) Vec3 StagedVertices[kStagedVertexCapacity];
Face StagedFaces[kStagedFaceCapacity];

// sin and cos of 30 k degrees for k = 0 .. 12, computed once.
const std::array<SinCos, kSweepSteps + 1> kTwelfthTurns = [] {
  std::array<SinCos, kSweepSteps + 1> table = {};
  for (uint32_t k = 0; k <= kSweepSteps; ++k) table[k] = TurnFractionSinCos(k, kSweepSteps);
  return table;
}();

bool IsZero(const Vec3& v) { return v.x == 0.0f && v.y == 0.0f && v.z == 0.0f; }

Vec3 TransformPoint(const Vec3& p, const Mat3& matrix) {
  Vec3 result;
  TransformPoints(matrix, &p, &result, 1);
  return result;
}

// The unit direction from a to b, or (0, 0, 0) when there is none.
Vec3 Direction(const Vec3& a, const Vec3& b) {
  Vec3 direction = VecSub(b, a);
  VecNormalize(direction);
  return direction;
}

// The tangents of the successive legs of a path: a leg of equal points (no direction)
// keeps the tangent of the leg before; legs of equal points at the start take the first
// tangent further on, and a path that is one point has the tangent (1, 0, 0).
struct TangentWalk {
  const Vec3* path;
  Vec3 last;
};

TangentWalk StartTangentWalk(const Vec3* path, uint32_t legs) {
  for (uint32_t leg = 0; leg < legs; ++leg) {
    const Vec3 tangent = Direction(path[leg], path[leg + 1]);
    if (!IsZero(tangent)) return {path, tangent};
  }
  return {path, {1.0f, 0.0f, 0.0f}};
}

Vec3 NextTangent(TangentWalk& walk, uint32_t leg) {
  const Vec3 tangent = Direction(walk.path[leg], walk.path[leg + 1]);
  if (!IsZero(tangent)) walk.last = tangent;
  return walk.last;
}

// A unit vector perpendicular to the unit vector t: the cross product of the axis of t's
// smallest component (the first of equal ones) with t.
Vec3 Perpendicular(const Vec3& t) {
  const float x = std::fabs(t.x), y = std::fabs(t.y), z = std::fabs(t.z);
  Vec3 axis = {0.0f, 0.0f, 1.0f};
  if (x <= y && x <= z) {
    axis = {1.0f, 0.0f, 0.0f};
  } else if (y <= z) {
    axis = {0.0f, 1.0f, 0.0f};
  }
  Vec3 perpendicular = VecCross(axis, t);
  VecNormalize(perpendicular);
  return perpendicular;
}

// The axis of the surfaces of revolution; coinciding handles keep the last direction.
Vec3 CurrentAxis() {
  const Vec3 a = {static_cast<float>(AxisHandles[0].x), static_cast<float>(AxisHandles[0].y), 0.0f};
  const Vec3 b = {static_cast<float>(AxisHandles[1].x), static_cast<float>(AxisHandles[1].y), 0.0f};
  const Vec3 direction = Direction(a, b);
  if (!IsZero(direction)) AxisDirection = direction;
  return AxisDirection;
}

// |B - A|, the radius of the pipes.
float PipeRadius() {
  const float dx = static_cast<float>(AxisHandles[1].x) - static_cast<float>(AxisHandles[0].x);
  const float dy = static_cast<float>(AxisHandles[1].y) - static_cast<float>(AxisHandles[0].y);
  return std::sqrt(dx * dx + dy * dy);
}

uint16_t Index(uint32_t i) { return static_cast<uint16_t>(i); }

// The faces of one segment's surface of revolution whose block starts at base: the grid
// of steps 0 .. 11, then the strip that closes step 11 back to step 0. The profile is
// open: its point 11 is not joined back to point 0.
Face* AddSurfaceFaces(uint32_t base, Face* face) {
  for (uint32_t k = 0; k < kGridCells; ++k) {
    for (uint32_t i = 0; i < kGridCells; ++i) {
      const uint32_t p = base + kRowLength * k + i;
      *face++ = {Index(p), Index(p + kRowLength), Index(p + 1)};
      *face++ = {Index(p + 1), Index(p + kRowLength), Index(p + kRowLength + 1)};
    }
  }
  for (uint32_t i = 0; i < kGridCells; ++i) {
    const uint32_t q = base + i;
    const uint32_t e = base + kRowLength * kGridCells + i;
    *face++ = {Index(q), Index(q + 1), Index(e)};
    *face++ = {Index(e), Index(q + 1), Index(e + 1)};
  }
  return face;
}

// The faces of one segment's pipe whose rings start at base, row t joining ring t to
// ring t + 1: the grid of all rows first, then the seam of each row.
Face* AddPipeFaces(uint32_t base, uint32_t rows, Face* face) {
  for (uint32_t t = 0; t < rows; ++t) {
    for (uint32_t i = 0; i < kGridCells; ++i) {
      const uint32_t p = base + kRowLength * t + i;
      *face++ = {Index(p), Index(p + kRowLength), Index(p + 1)};
      *face++ = {Index(p + kRowLength), Index(p + kRowLength + 1), Index(p + 1)};
    }
  }
  for (uint32_t t = 0; t < rows; ++t) {
    const uint32_t q = base + kRowLength * t;
    *face++ = {Index(q), Index(q + kGridCells), Index(q + kRowLength)};
    *face++ = {Index(q + kRowLength), Index(q + kGridCells), Index(q + kRowLength + kGridCells)};
  }
  return face;
}

// Rings g = 0 .. count - 1 along the profile into StagedVertices + 12 g; legs is the
// number of legs of the path the object sweeps, where the walk looks for a first tangent.
void StagePipeRings(uint32_t count, uint32_t legs, float radius) {
  TangentWalk walk = StartTangentWalk(ProfilePoints, legs);
  for (uint32_t g = 0; g < count; ++g) {
    const Vec3 tangent = NextTangent(walk, g);
    PipeRing(ProfilePoints[g], ProfilePoints[g + 1], tangent, radius,
             StagedVertices + kRowLength * g);
  }
}

// Copies the staged object into the Mesh and derives what the frame needs.
void InstallStagedObject(uint32_t vertexCount, uint32_t faceCount) {
  const bool sameFaces = Faces != nullptr && FaceCount == faceCount &&
                         std::memcmp(Faces, StagedFaces, faceCount * sizeof(Face)) == 0;
  ReserveMesh(Index(vertexCount), Index(faceCount));
  std::memcpy(Vertices, StagedVertices, vertexCount * sizeof(Vec3));
  Vertices[vertexCount] = {0.0f, 0.0f, 0.0f};  // the spare record ComputeTexCoords reads
  std::memcpy(Faces, StagedFaces, faceCount * sizeof(Face));
  AttachedVertexCount = 0;
  NormaliseVertices(Vertices, VertexCount);
  ComputeFaceNormals();
  ComputeVertexNormals();
  ComputeTexCoords();
  // A reallocation cleared the edge list; other faces (another object, a loaded or
  // appended one) left one that does not fit.
  if (!sameFaces || EdgeCount == 0) EdgeCount = BuildEdgeList(Edges, Faces, FaceCount);
}

}  // namespace

// The turn is reduced to its quadrant first, so quarter turns give exactly 0 and +-1
// rather than the rounding error of pi.
SinCos TurnFractionSinCos(uint32_t numerator, uint32_t denominator) {
  constexpr long double kQuarterTurn = std::numbers::pi_v<long double> / 2.0L;
  const uint32_t quarters = 4 * (numerator % denominator);
  const uint32_t quadrant = quarters / denominator;
  const uint32_t remainder = quarters % denominator;
  long double s = 0.0L, c = 1.0L;
  if (remainder != 0) {
    const long double angle = kQuarterTurn * remainder / denominator;
    s = std::sin(angle);
    c = std::cos(angle);
  }
  // 0 - x rather than -x, so that a zero stays +0.
  const long double sines[4] = {s, c, 0.0L - s, 0.0L - c};
  const long double cosines[4] = {c, 0.0L - s, 0.0L - c, s};
  return {static_cast<float>(sines[quadrant]), static_cast<float>(cosines[quadrant])};
}

Mat3 AxisRotation(const Vec3& u, float s, float c) {
  const float t = 1.0f - c;
  return {{
      c + u.x * u.x * t, u.x * u.y * t + u.z * s, u.x * u.z * t - u.y * s,
      u.x * u.y * t - u.z * s, c + u.y * u.y * t, u.y * u.z * t + u.x * s,
      u.x * u.z * t + u.y * s, u.y * u.z * t - u.x * s, c + u.z * u.z * t,
  }};
}

void TurnSegment(Vec3* block, uint32_t count, const int32_t angles[3]) {
  Vec3 low = block[0], high = block[0];
  for (uint32_t i = 1; i < count; ++i) {
    low = {std::fmin(low.x, block[i].x), std::fmin(low.y, block[i].y),
           std::fmin(low.z, block[i].z)};
    high = {std::fmax(high.x, block[i].x), std::fmax(high.y, block[i].y),
            std::fmax(high.z, block[i].z)};
  }
  const Vec3 centre = {(high.x - low.x) / 2.0f + low.x, (high.y - low.y) / 2.0f + low.y,
                       (high.z - low.z) / 2.0f + low.z};
  float sinX, cosX, sinY, cosY, sinZ, cosZ;
  AngleSinCos(angles[2], sinX, cosX);
  AngleSinCos(angles[1], sinY, cosY);
  AngleSinCos(angles[0], sinZ, cosZ);
  const Mat3 turn = RotationFromSinCos(sinX, cosX, sinY, cosY, sinZ, cosZ);
  for (uint32_t i = 0; i < count; ++i) block[i] = VecSub(block[i], centre);
  TransformPoints(turn, block, block, count);
  for (uint32_t i = 0; i < count; ++i) {
    block[i] = {block[i].x + centre.x, block[i].y + centre.y, block[i].z + centre.z};
  }
}

// Sine cos(30 k) and cosine sin(30 k): the turn of step k is 90 - 30 k degrees.
void RevolveSegment(const Vec3* profile, const Vec3& axis, Vec3* block) {
  for (uint32_t k = 0; k < kSweepSteps; ++k) {
    const Mat3 turn = AxisRotation(axis, kTwelfthTurns[k].cosine, kTwelfthTurns[k].sine);
    TransformPoints(turn, profile, block + kRowLength * k, kRowLength);
  }
}

// The ring's top seen from p, ((q - p) / 2 with z = r), turned about the tangent through
// the origin and then moved by p's x and y (p's z, 0 in a profile, is not added).
void PipeRing(const Vec3& p, const Vec3& q, const Vec3& tangent, float radius, Vec3* ring) {
  const Vec3 top = {(q.x - p.x) / 2.0f, (q.y - p.y) / 2.0f, radius};
  for (uint32_t k = 1; k <= kSweepSteps; ++k) {
    const Mat3 turn = AxisRotation(tangent, kTwelfthTurns[k].cosine, kTwelfthTurns[k].sine);
    const Vec3 v = TransformPoint(top, turn);
    ring[k - 1] = {v.x + p.x, v.y + p.y, v.z};
  }
}

void BuildRotationSurface() {
  const Vec3 axis = CurrentAxis();
  Face* face = StagedFaces;
  for (uint32_t s = 0; s < 2; ++s) {
    Vec3* block = StagedVertices + kSegmentBlock * s;
    RevolveSegment(ProfilePoints + kProfileSteps * s, axis, block);
    TurnSegment(block, kSegmentBlock, SegmentAngles[s]);
  }
  for (uint32_t s = 0; s < 2; ++s) face = AddSurfaceFaces(kSegmentBlock * s, face);
  InstallStagedObject(2 * kSegmentBlock, static_cast<uint32_t>(face - StagedFaces));
}

// Ring 23 joins the last profile point to the (0, 0, 0) after it and counts only for
// segment 1's turn centre. Rings 22 and 23 are not kept; ring 11, the gap between the
// segments, is kept but has no faces.
void BuildPipe() {
  StagePipeRings(kProfilePointCount, kProfilePointCount, PipeRadius());
  TurnSegment(StagedVertices, kSegmentBlock, SegmentAngles[0]);
  TurnSegment(StagedVertices + kSegmentBlock, kSegmentBlock, SegmentAngles[1]);
  Face* face = AddPipeFaces(0, kPipeRowsSegment0, StagedFaces);
  face = AddPipeFaces(kSegmentBlock, kPipeRowsSegment1, face);
  SegmentVertexCount = kPipeSegmentVertices;
  InstallStagedObject(kPipeKeptVertices, static_cast<uint32_t>(face - StagedFaces));
}

// The pipe of segment 0 (ring 11 reaches segment 1's first point and counts for the turn
// centre only), then the surface of revolution of segment 1 right after the 132 pipe
// vertices kept.
void BuildPipeAndSurface() {
  StagePipeRings(kProfileSteps, kProfileSteps, PipeRadius());
  TurnSegment(StagedVertices, kSegmentBlock, SegmentAngles[0]);
  Vec3* surface = StagedVertices + kSegmentBlock;
  RevolveSegment(ProfilePoints + kProfileSteps, CurrentAxis(), surface);
  TurnSegment(surface, kSegmentBlock, SegmentAngles[1]);
  std::memmove(StagedVertices + kPipeSegmentVertices, surface, kSegmentBlock * sizeof(Vec3));
  Face* face = AddPipeFaces(0, kPipeRowsSegment0, StagedFaces);
  face = AddSurfaceFaces(kPipeSegmentVertices, face);
  SegmentVertexCount = kPipeSegmentVertices;
  InstallStagedObject(kPipeSegmentVertices + kSegmentBlock,
                      static_cast<uint32_t>(face - StagedFaces));
}

void AllocateAndBuildRotationSurface() {
  constexpr uint16_t kAllocatedVertices = 360;
  constexpr uint16_t kAllocatedFaces = 576;
  VertexCount = kAllocatedVertices;
  FaceCount = kAllocatedFaces;
  AllocateMesh();
  BuildRotationSurface();
}

void RegenerateProfileObject() {
  switch (Option(kButtonCurrentObject)) {
    case kObjectRotationSurface:
      BuildRotationSurface();
      break;
    case kObjectPipe:
      BuildPipe();
      break;
    case kObjectPipeAndSurface:
      BuildPipeAndSurface();
      break;
    default:
      break;
  }
}

// Ring i turns rho B about the tangent t1 of leg i by k / ringSize of a turn; B is the
// binormal of the bend from leg i to leg i + 1.
TubeCounts SweepSquareTube(const Vec3* path, uint32_t n, uint32_t ringSize, float radius,
                           Vec3* vertices, Face* faces) {
  if (n == 0 || ringSize == 0) return {0, 0};
  TangentWalk walk = StartTangentWalk(path, n + 1);
  Vec3 t1 = NextTangent(walk, 0);
  Vec3 binormal = Perpendicular(t1);  // the first ring's when its bend is straight
  for (uint32_t i = 0; i < n; ++i) {
    const Vec3 t2 = NextTangent(walk, i + 1);
    const Vec3 bend = VecCross(t1, t2);
    if (VecDot(bend, bend) >= kCollinearLimit) {
      binormal = bend;
      VecNormalize(binormal);
    }
    const Vec3 offset = {radius * binormal.x, radius * binormal.y, radius * binormal.z};
    for (uint32_t k = 0; k < ringSize; ++k) {
      const SinCos angle = TurnFractionSinCos(k, ringSize);
      const Vec3 v = TransformPoint(offset, AxisRotation(t1, angle.sine, angle.cosine));
      vertices[i * ringSize + k] = {path[i].x + v.x, path[i].y + v.y, path[i].z + v.z};
    }
    t1 = t2;
  }
  if (n < 3) return {0, n * ringSize};
  Face* face = faces;
  for (uint32_t t = 0; t + 2 < n; ++t) {
    for (uint32_t j = 0; j + 1 < ringSize; ++j) {
      const uint32_t p = t * ringSize + j;
      *face++ = {Index(p), Index(p + 1), Index(p + ringSize)};
      *face++ = {Index(p + ringSize + 1), Index(p + ringSize), Index(p + 1)};
    }
    const uint32_t first = t * ringSize;
    const uint32_t last = first + ringSize - 1;
    *face++ = {Index(last), Index(first + ringSize), Index(last + ringSize)};
    *face++ = {Index(first), Index(first + ringSize), Index(last)};
  }
  return {static_cast<uint32_t>(face - faces), n * ringSize};
}
