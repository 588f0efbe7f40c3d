// The frame: clearing, rotation and projection of the Mesh, the attached object, the
// drag preview, the node draw model and motion blur.
#pragma once

#include <cstdint>

#include "mesh/mesh.h"

struct Angles {
  uint32_t AngleY, AngleX, AngleZ;  // 0..255, 256 units per turn
};

struct ScreenPoint16 {
  uint16_t x, y;
};

constexpr uint32_t kIntDepthClear = 0x13880000;  // IntDepth: beyond every vertex depth
constexpr uint32_t kFloatDepthClear = 0x45BB80CD;  // FloatDepth: the float 6000.1
constexpr uint32_t kNodeColour = 0x00FFFFFF;

// State owned by this unit.
extern Angles RotationAngles;
extern Mat3 RotationMatrix;   // built every frame from RotationAngles
extern float Zoom;            // pixels per model unit
extern Mat3 ScreenMatrix;     // RotationMatrix * Zoom (* the attached scale), kept between frames
// Attached-object handles in editor pixels; the attach editor moves them.
extern uint16_t AttachX, AttachY, AttachDepth;
extern int16_t AttachScale;
// Mesh-editing drag, written by the mesh editor: 1 + vertex index (0 none), a face's
// three indices (none while the first two are 0), 1 + first and the second index of
// an edge (none while the first is 0), and the drag's start and current Viewport points.
extern uint16_t DraggedVertex;
extern uint16_t DraggedFace[3];
extern uint16_t DraggedEdge[2];
extern ScreenPoint16 DragStartPoint, DragCurrentPoint;

// Draws one frame of the Mesh into the FrameBuffer; returns when all of it is drawn.
void RenderFrame();
// RotationMatrix from RotationAngles, as every frame builds it: about x by AngleX, then
// y by AngleY, then z by AngleZ.
void BuildRotationMatrix();
// The placement of the attached object: ScreenMatrix is scaled by the factor
// AttachScale / 200 for it, and the offset (ScreenCentre plus twice the attach handles'
// distance from (200, 200, 200)) is added after the transform.
float AttachedScaleFactor();
Vec3 AttachedOffset();
// The vertex work of the frame being drawn for vertices first <= v < end, when
// RenderFrame has left it to the render threads (FrameVerticesOnThreads): the screen
// positions, rotated normals and shadow corners, then DeriveVertexValues.
void TransformVertexRange(uint32_t first, uint32_t end);
// The motion-blur pass over the FrameBuffer.
void BlurFrame();
// Draw model 14: every vertex as a white point.
void DrawNodes();
