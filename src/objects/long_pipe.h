// The long pipe: a curve of cubic Bezier or uniform B-spline segments through control
// points that the user drags in the Viewport, its samples, and the square tube swept
// along them.
//
// Who calls what:
// - Start-up and the "Lp segs cn" action: SetPipeSegmentCount; "Lp quality": SetPipeSteps.
// - The "Long pipe" action: "edit" StartPipeEdit, "calc" BuildLongPipe ("off" is the
//   "cur object" dispatch).
// - The editing frame, every frame of "edit": places PipeScreenPoints, then
//   HoldPipeSamples and SampleCurve into ScreenVertices.
#pragma once

#include <cstdint>

#include "mesh/mesh.h"
#include "mesh/options.h"

// Values of "Long pipe" and of "Lp Bez/Bsp".
constexpr uint8_t kLongPipeOff = 0, kLongPipeEdit = 1, kLongPipeCalc = 2;
constexpr uint8_t kPipeCurveBezier = 0, kPipeCurveBspline = 1;

constexpr uint32_t kMaxPipeSegments = 11;                             // n of " 11 "
constexpr uint32_t kMaxPipeControlPoints = 3 * kMaxPipeSegments + 1;  // 34
constexpr uint32_t kMaxPipeSteps = 16;
// The largest curve: 31 B-spline segments of 16 samples.
constexpr uint32_t kMaxPipeSamples = (3 * kMaxPipeSegments - 2) * kMaxPipeSteps;  // 496
// While the curve is edited the Mesh holds its samples and this many (stale) faces.
constexpr uint16_t kPipeEditFaceCount = 3;
constexpr uint32_t kPipeRingSize = 4;  // the tube is square
constexpr float kPipeRadius = 15.15f;  // the tube's half-width in pixels of the last view

// State owned by this unit.
extern uint32_t PipeSegmentCount;  // n: 2, 4, 8 or 11, from "Lp segs cn"
extern uint32_t PipeSteps;         // S: curve samples per segment, 4, 8, 12 or 16
// The 3n + 1 control points in model space, and a spare record for four-float loads.
extern Vec3 PipeControlPoints[kMaxPipeControlPoints + 1];
// Their positions in the last editing frame: Viewport pixels x and y with the centre
// added (and the drag of a control point), depth z.
extern Vec3 PipeScreenPoints[kMaxPipeControlPoints + 1];

// True while "Long pipe" is "edit": the frame shows the curve, not the Mesh.
inline bool LongPipeEditing() { return Option(kButtonLongPipe) == kLongPipeEdit; }

// 3n + 1.
uint32_t PipeControlPointCount();
// The curve's cubic segments: n for "Bezr" (segment j over control points 3j .. 3j + 3),
// 3n - 2 for "Bspl" (segment j over j .. j + 3).
uint32_t PipeCurveSegmentCount();
// S samples per segment.
uint32_t PipeSampleCount();

// n from "Lp segs cn", then a fresh circle of control points.
void SetPipeSegmentCount();
// The 3n + 1 control points on the unit circle in the plane z = 0: point i at the angle
// i x 180 degrees / ((3n + 1) div 2), so for n = 2, 4 and 8 the last point meets the first.
void InitPipeControlPoints();
// S = 4 x ("Lp quality" + 1).
void SetPipeSteps();
// Entering "edit": the control points scaled to unit size about their box's centre, and
// the Mesh arrays made to hold the largest curve's samples.
void StartPipeEdit();
// Makes the Mesh the curve's samples: the arrays hold kMaxPipeSamples vertices
// (reallocating only if a replacement of the Mesh left them smaller), VertexCount is the
// sample count, FaceCount kPipeEditFaceCount and there is no attached object.
void HoldPipeSamples();
// The curve through PipeScreenPoints, S samples per segment at t = k / S for k = 1 .. S
// (t = 0 is left out), segment 0 first; writes PipeSampleCount() points to samples.
void SampleCurve(Vec3* samples);
// "calc": the square tube along the curve of the last editing frame becomes the Mesh.
// The path is the first N + 2 samples, N = (n - 1) S for "Bezr"; for "Bspl" N is every
// sample and the two points after the last continue it along its last step d (last + d,
// last + 2 d). 4N vertices, 8 (N - 2) faces, derived data rebuilt, no attached object.
void BuildLongPipe();
