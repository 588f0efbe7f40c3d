// Mesh editing with the mouse: the handles of the vertices, faces or edges of the Mesh,
// picking and dragging them and committing the drag into model coordinates; and the
// corner drags of the texture area.
#pragma once

#include <cstdint>

#include "mesh/mesh.h"

// A point in Viewport pixels; it may lie outside the Viewport.
struct ViewportPoint {
  int32_t x, y;
};

enum class PickPhase : uint8_t { Press, Release };

// Values of "edit mesh.".
constexpr uint8_t kEditMeshOff = 0, kEditMeshVertex = 1, kEditMeshFace = 2, kEditMeshEdge = 3;

// State owned by this unit.
// The texture-area corner being dragged: 0 none, 1 corner 2 (whose handle value is
// kAreaCorner2Handle), 2 corner 1 (kAreaCorner1Handle).
extern uint8_t AreaCornerDrag;

// The handles of "edit mesh." at the last frame's ScreenVertices: "face" a face-layout
// handle at each face centre, "edge" a value-layout handle at the middle of each of the
// three edges of every face, every other value a vertex-layout handle at each vertex.
// The frame loop calls it after ClearPickBuffer while "edit mesh." is not "off".
void DrawEditHandles();

// Press: selects the element whose handle lies under p in the PickBuffer (the mode is
// vertex while "Long pipe" is "edit", else the "edit mesh." value) and starts its drag
// at p; an empty entry selects nothing. Release: when any handle lies under p, turns
// the dragged screen points back into model points, through the inverse of the
// transform that placed them. modelPoints and screenPoints hold pointCount points:
// Vertices and ScreenVertices for the Mesh, whose own and attached vertices are each
// turned back through their own placement; for other arrays the last ScreenMatrix and
// the Viewport centre.
void PickElement(ViewportPoint p, PickPhase phase, Vec3* modelPoints, const Vec3* screenPoints,
                 uint32_t pointCount);
// The drag moves on to p, clamped to DragLimits.
void DragElement(ViewportPoint p);
// True while a vertex, face or edge is selected.
bool MeshElementDragged();
// Ends the drag: no element selected, both drag points 0.
void ClearMeshDrag();

// Starts the drag of the texture-area corner whose handle lies under p; returns whether
// one was hit. The handles are in the PickBuffer only while "edit mesh." is "off"; at
// other times nothing is hit.
bool HitAreaHandle(ViewportPoint p);
// Moves the dragged corner to q clamped to DragLimits.
void MoveAreaCorner(ViewportPoint q);
