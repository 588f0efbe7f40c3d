// The profile of the swept objects: the control points of its two cubic Bezier segments.
#pragma once

#include <cstdint>

constexpr int kProfileControlPointCount = 8;  // segment 0: points 0..3, segment 1: points 4..7

// A point of the 400 x 400 editor area, in editor pixels.
struct EditorPoint {
  uint16_t x, y;
};

// State owned by this unit.
// P0, P1, P2, P3 of segment 0, then of segment 1; the profile editor drags them.
extern EditorPoint ProfileControlPoints[kProfileControlPointCount];

// Start-up: reseeds the generator from the clock and places the eight control points at
// random, each coordinate in 0 .. 398.
void RandomProfile();
