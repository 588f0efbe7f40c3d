// The tea set as Bezier patch surfaces: the active patch set, the tessellation of each
// bicubic patch into an 8 x 8 grid, and the weld that joins the patches' borders.
#pragma once

#include <cstdint>

#include "mesh/mesh.h"
#include "objects/teaset_data.h"

// The "bezier sr." values: "off ", then the three pieces of the tea set.
constexpr uint8_t kBezierOff = 0;
constexpr uint8_t kBezierTeapot = 1, kBezierTeacup = 2, kBezierTeaspoon = 3;

constexpr int kPatchSteps = 8;                                   // grid cells per patch side
constexpr int kPatchRowVertices = kPatchSteps + 1;               // 9
constexpr int kPatchVertexCount = kPatchRowVertices * kPatchRowVertices;  // 81
constexpr int kPatchFaceCount = 2 * kPatchSteps * kPatchSteps;   // 128
constexpr uint16_t kBezierMeshCapacity = 32768;  // vertices and faces allocated for a build
constexpr int kMaxBezierPointCount = kTeapotPointCount;  // the largest set

// State owned by this unit.
// The active patch set, which the frame transforms and the control-net overlay draws
// while "bezier sr." is not "off ": patch p (0 .. BezierPatchCount - 1) is the 4 x 4 net
// BezierPatchIndices[16 p .. 16 p + 15], stored row by row, each entry an index below
// BezierPointCount into BezierControlPoints. Both counts are 0 until the first build;
// each build replaces all four together, and "off " leaves them as they are.
// The selected set's control points in model space, as the last build normalised them
// (the Mesh shares that space); one spare record after them keeps four-float loads inside.
extern Vec3 BezierControlPoints[kMaxBezierPointCount + 1];
extern uint16_t BezierPointCount;
extern const uint16_t* BezierPatchIndices;  // the set's part of TeasetPatchIndices, 0-based
extern uint16_t BezierPatchCount;
// Whether TeasetPatchIndices have been made 0-based; the builds need them so.
extern bool BezierIndicesZeroBased;

// Start-up: makes the stored 1-based patch indices of all three sets 0-based. Runs once
// per run; later calls change nothing.
void ZeroBaseBezierPatchIndices();
// The weld tolerance chosen by "set ap tol": 0.009, 0.0009 or 0.00009.
float BezierTolerance();
// "bezier sr." "pot ", "cup ", "spoo": replaces the Mesh by that set tessellated,
// welded with BezierTolerance and given its derived data; drops the attached part.
// Other values, and any value before ZeroBaseBezierPatchIndices, change nothing.
void BuildBezierSurface(uint8_t set);
// The build's first half: selects the set, allocates the Mesh for kBezierMeshCapacity,
// normalises the set's control points afresh from the table and tessellates every patch,
// unwelded: 81 vertices and 128 faces per patch, patch after patch. False, with nothing
// changed, for a value that names no set or before ZeroBaseBezierPatchIndices.
bool TessellateBezierSet(uint8_t set);
// One patch from its 16 control points (row by row): 81 vertices of the 9 x 9 grid and
// 128 faces with patch-local indices.
void TessellatePatch(const Vec3* points, Vec3* vertices, Face* faces);
// Welds the Mesh in place: each vertex, in order, absorbs every earlier surviving vertex
// that lies, on every axis, above its coordinate - tolerance and at most at its
// coordinate + tolerance. Survivors keep their order; faces are renumbered and keep
// their count, welded corners included.
void MergeCloseVertices(float tolerance);
