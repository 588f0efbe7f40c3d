// The objects swept from the two-segment profile ("r.s.", "pipe", "r.sp"), the square
// tube swept along a path, and the axis rotation they share.
//
// Who calls what:
// - The "cur object" dispatch, after DrawProfileEditor has resampled ProfilePoints:
//   "r.s." AllocateAndBuildRotationSurface, "pipe" BuildPipe, "r.sp"
//   BuildPipeAndSurface (BuildHeart and BuildTetrahedron are in objects/solids.h); the
//   dispatch then runs RebuildDerivedData and the zoom change itself.
// - The profile editor, after each drag of a point or handle, each segment turn and each
//   "cur.segm.", once DrawProfileEditor has resampled ProfilePoints:
//   RegenerateProfileObject.
// - The long pipe's "calc": SweepSquareTube into the Mesh arrays it allocated.
#pragma once

#include <cstdint>

#include "mesh/mesh.h"

constexpr uint32_t kSweepSteps = 12;  // turns of a surface of revolution, vertices of a ring
constexpr uint32_t kSegmentBlock = kSweepSteps * kSweepSteps;  // staged vertices of a segment

// State owned by this unit.
// The size of segment 0's block of vertices at the start of the Mesh, written by "pipe"
// and "r.sp" (132 in both); the box around the current segment reads it.
extern uint32_t SegmentVertexCount;
// The unit direction of the rotation axis B - A (z = 0) as last seen with A != B: the
// surfaces of revolution keep it while the axis handles coincide. (0, 1, 0) at start-up.
extern Vec3 AxisDirection;

struct SinCos {
  float sine, cosine;
};
// sin and cos of numerator / denominator of a turn, computed in extended precision and
// rounded once to float; exact at the quarter turns.
SinCos TurnFractionSinCos(uint32_t numerator, uint32_t denominator);

// The matrix that turns a row vector about the unit axis through the origin by the angle
// of the given sine and cosine, counter-clockwise seen from the axis' tip.
Mat3 AxisRotation(const Vec3& axis, float sine, float cosine);

// The steps the three profile sweeps share.
// Turns a block of staged vertices about the centre of its bounding box by the segment
// angles (about z, y, x in 256ths of a turn). Applied as written even for all angles 0,
// where subtracting and adding back the centre can move a vertex by one rounding.
void TurnSegment(Vec3* block, uint32_t count, const int32_t angles[3]);
// 12 copies of 12 profile points turned about the axis by 90 - 30 k degrees for
// k = 0 .. 11: block[12 k + i] comes from profile[i].
void RevolveSegment(const Vec3* profile, const Vec3& axis, Vec3* block);
// The 12 vertices of the pipe ring between the profile points p and q with unit tangent
// t (in the z = 0 plane): ring[k - 1] = m + r cos(30 k) (t.y, -t.x, 0) + r sin(30 k) (0, 0, 1)
// for k = 1 .. 12, m the midpoint of p and q.
void PipeRing(const Vec3& p, const Vec3& q, const Vec3& tangent, float radius, Vec3* ring);

// The profile objects. Each reads ProfilePoints, AxisHandles and SegmentAngles, builds in
// staging buffers of its own, makes the Mesh arrays hold its counts (allocating only where
// they are too small), copies, clears AttachedVertexCount, and ends with
// NormaliseVertices, ComputeFaceNormals, ComputeVertexNormals and ComputeTexCoords. The
// edge list is rebuilt only when the faces differ from those the Mesh held, so rerunning
// the generator of the object shown allocates nothing.
void BuildRotationSurface();  // 288 vertices, 528 faces
void BuildPipe();             // 264 vertices, 456 faces; SegmentVertexCount = 132
void BuildPipeAndSurface();   // 276 vertices, 504 faces; SegmentVertexCount = 132
// "r.s." from the "cur object" dispatch: allocates the Mesh for 360 vertices and 576
// faces, then BuildRotationSurface.
void AllocateAndBuildRotationSurface();
// Reruns the generator of the current "cur object" value if it is "r.s.", "pipe" or
// "r.sp"; does nothing for the other values.
void RegenerateProfileObject();

struct TubeCounts {
  uint32_t faces, vertices;
};
// Sweeps rings of ringSize vertices and the given radius along path[0 .. n + 1] (the
// sweep looks two points ahead): ring i lies at path[i], perpendicular to the direction
// to path[i + 1], its first vertex radius along the binormal of the bend at path[i + 1].
// Writes n x ringSize vertices and (n - 2) x 2 ringSize faces (none for n < 3); the
// destinations must hold them and n x ringSize must not exceed 65536. A repeated point
// keeps the previous direction and a straight stretch the previous binormal, so every
// vertex stays finite.
TubeCounts SweepSquareTube(const Vec3* path, uint32_t n, uint32_t ringSize, float radius,
                           Vec3* vertices, Face* faces);
