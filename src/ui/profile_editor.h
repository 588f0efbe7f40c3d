// The profile editor: the two cubic Bezier segments of the swept objects' profile with
// their eight control points, the two axis handles, and the turn of a segment by the
// mouse. Shown in the editor area while "cur object" is "r.s.", "pipe" or "r.sp".
#pragma once

#include <cstdint>

constexpr uint8_t kAxisHandleAId = 0xFD, kAxisHandleBId = 0xFE;  // editor ids of A and B

// State owned by this unit: the drag state, cleared at every left-button release.
extern bool ProfilePointDrag;    // a control point or an axis handle is dragged
extern uint8_t ProfilePointId;   // its id: 0 .. 7, kAxisHandleAId or kAxisHandleBId
extern bool SegmentTurnDrag;     // the mouse turns the current segment

// Resamples ProfilePoints from the control points and redraws the editor into the
// EditorBitmap: axis and tangent lines, markers, then the samples over them. Does not
// present.
void DrawProfileEditor();
// Left-button press: inside the editor on a point or line, starts dragging what is
// under the point; anywhere outside the editor starts a segment turn.
void ProfileEditorPress(int x, int y, bool inside);
// The moves, turns and "cur.segm." below redraw the editor and rebuild the object of
// the current "cur object" value from the changed profile.
// Mouse move of a point drag, at an editor point with x in 0 .. 399 and y >= 0.
void ProfilePointMove(int x, int y);
// Mouse move of a segment turn, at a window point: the current segment's angle about z
// is x mod 256 and about y (y - 100) mod 256.
void SegmentTurnMove(int16_t x, int16_t y);
// "cur.segm.": the other segment becomes the current one.
void NextSegment();
// The left-button release: no drag any more.
void EndProfileDrags();
