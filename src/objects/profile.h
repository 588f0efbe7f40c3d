// The profile of the swept objects: the control points of its two cubic Bezier
// segments, their samples, the rotation axis and the turn of each segment.
#pragma once

#include <cstdint>

#include "mesh/mesh.h"

constexpr int kProfileControlPointCount = 8;  // segment 0: points 0..3, segment 1: points 4..7
constexpr int kProfileSteps = 12;             // samples per segment
constexpr int kProfilePointCount = 2 * kProfileSteps;

// A point of the 400 x 400 editor area, in editor pixels.
struct EditorPoint {
  uint16_t x, y;
};

// State owned by this unit.
// P0, P1, P2, P3 of segment 0, then of segment 1; the profile editor drags them.
extern EditorPoint ProfileControlPoints[kProfileControlPointCount];
// The samples of segment 0 (0..11) and segment 1 (12..23) as (x, y, 0) in editor
// pixels, rewritten by every redraw of the profile editor; entry 24 stays (0, 0, 0),
// the point read after the last one.
extern Vec3 ProfilePoints[kProfilePointCount + 1];
// Axis handles A and B: the axis of the surfaces of revolution is the direction of
// B - A through the editor origin; |B - A| is the radius of the pipes.
extern EditorPoint AxisHandles[2];
// Per segment: the turns about z, y and x in 256ths of a turn (the third stays 0).
extern int32_t SegmentAngles[2][3];
extern uint8_t CurrentSegment;  // 0 or 1: the segment a turn drag and the box act on

// Start-up: reseeds the generator from the clock and places the eight control points at
// random, each coordinate in 0 .. 398.
void RandomProfile();
