// The overlays RenderFrame draws over the finished frame: the control net of the Bezier
// patch set with a marker at each control point, the texture area with its two corner
// handles, and the box around the selected segment of a swept object.
#pragma once

#include <cstdint>

#include "mesh/mesh.h"
#include "objects/bezier.h"

// The value of "set t.area" that shows the texture area, and of "b. derives" that
// shows the control net.
constexpr uint8_t kTextureAreaOn = 0;
constexpr uint8_t kBezierDerivesOn = 0;

// State owned by this unit.
// The Bezier control points on the screen: BezierControlPoints turned and zoomed by the
// frame's ScreenMatrix and offset by ScreenCentre, in Viewport pixels; PlaceControlNet
// writes them while "bezier sr." is not "off".
extern Vec3 ControlNetPoints[kMaxBezierPointCount + 1];

// RenderFrame, once ScreenMatrix holds the rotation times Zoom: the ControlNetPoints of
// this frame, while "bezier sr." is not "off".
void PlaceControlNet();
// Draws the overlays the options ask for over the finished frame; called by RenderFrame
// after all render threads have ended. A frame that draws handles here first empties
// the PickBuffer, so that a handle is picked only where it is drawn now.
void DrawViewportOverlays();
// The 12 row and 12 column segments of one patch's 4 x 4 net of ControlNetPoints (its
// 16 indices, row by row) as green 2-D lines; a segment is drawn only when both its
// ends round (ties to even) to 1 <= x <= width - 1 and 1 <= y <= height - 1.
void DrawControlNet(const uint16_t* patchIndices);
// A value-layout handle at the ControlNetPoint of each of the 16 indices of every
// patch, in table order, with the point's index as its value.
void DrawControlPointMarkers(const uint16_t* patchIndices, uint32_t patchCount);
// The green outline around the x and y of the current segment's vertices in
// ScreenVertices, while "cur object" is "r.s.", "pipe" or "r.sp": "r.s." has 144
// vertices per segment, "pipe" SegmentVertexCount, "r.sp" SegmentVertexCount in segment
// 0 and 144 in segment 1, one segment after the other from vertex 0. The box's corners
// are rounded (ties to even) and kept within 1 .. SegmentBoxLimit on both axes.
void DrawSegmentBox();
// The green outline between the texture area's corners (rounded, ties to even) and a
// value-layout handle at each: kAreaCorner1Handle at corner 1, then kAreaCorner2Handle
// at corner 2.
void DrawTextureArea();
