// The tea set's bicubic Bezier patch data: control points and patch index tables of
// the teapot, the teacup and the teaspoon, as published (tools/make_teaset.py).
#pragma once

#include <cstdint>

#include "mesh/mesh.h"

constexpr int kPatchPointCount = 16;  // a 4 x 4 net of control points, row by row
constexpr int kTeapotPatchCount = 32, kTeapotPointCount = 306;
constexpr int kTeacupPatchCount = 26, kTeacupPointCount = 251;
constexpr int kTeaspoonPatchCount = 16, kTeaspoonPointCount = 256;
constexpr int kTeasetPatchCount = kTeapotPatchCount + kTeacupPatchCount + kTeaspoonPatchCount;

// State owned by this unit.
// The patches of the teapot, then the teacup, then the teaspoon: 16 control-point
// indices each, into the set's own point list. Stored 1-based as published; start-up
// makes them 0-based once (ZeroBaseBezierPatchIndices, objects/bezier.h).
extern uint16_t TeasetPatchIndices[kTeasetPatchCount * kPatchPointCount];
// The control points as published, in the sets' own axes; never modified.
extern const Vec3 TeapotControlPoints[kTeapotPointCount];
extern const Vec3 TeacupControlPoints[kTeacupPointCount];
extern const Vec3 TeaspoonControlPoints[kTeaspoonPointCount];
