// Mesh editing: the edit handles, picking, the drag and its commit, and the texture
// area's corner drags.
#include "ui/mesh_edit.h"

#include <algorithm>
#include <iterator>

#include "mesh/matrix.h"
#include "mesh/options.h"
#include "objects/long_pipe.h"
#include "processing/derived.h"
#include "raster/pick.h"
#include "raster/screen.h"
#include "render/frame.h"

uint8_t AreaCornerDrag = 0;

namespace {

constexpr int kEdgeSecondShift = 16;  // edge pick value: first + second * 65536
constexpr uint32_t kEdgeFirstMask = 0xFFFF;
constexpr uint32_t kAreaHandleMask = 0xFFFF;  // a corner handle is told by the low 16 bits
constexpr uint8_t kDragCorner2 = 1, kDragCorner1 = 2;

enum class PickMode : uint8_t { Vertex, Face, Edge };

PickMode CurrentPickMode() {
  if (LongPipeEditing()) return PickMode::Vertex;  // the long pipe's control points
  switch (Option(kButtonEditMesh)) {
    case kEditMeshFace: return PickMode::Face;
    case kEditMeshEdge: return PickMode::Edge;
    default: return PickMode::Vertex;
  }
}

// Face centres and edge middles in float, summed left to right.
void DrawFaceHandles() {
  for (uint32_t i = 0; i < FaceCount; ++i) {
    const Face& face = Faces[i];
    const Vec3& a = ScreenVertices[face.a];
    const Vec3& b = ScreenVertices[face.b];
    const Vec3& c = ScreenVertices[face.c];
    DrawFaceHandle((a.x + b.x + c.x) / 3.0f, (a.y + b.y + c.y) / 3.0f, {face.a, face.b, face.c});
  }
}

void DrawEdgeHandle(uint16_t first, uint16_t second) {
  const Vec3& a = ScreenVertices[first];
  const Vec3& b = ScreenVertices[second];
  DrawPickHandle((a.x + b.x) / 2.0f, (a.y + b.y) / 2.0f,
                 uint32_t{first} + (uint32_t{second} << kEdgeSecondShift));
}

// Each edge of every face, so an edge shared by two faces gets two handles, the later
// one on top.
void DrawEdgeHandles() {
  for (uint32_t i = 0; i < FaceCount; ++i) {
    const Face& face = Faces[i];
    DrawEdgeHandle(face.a, face.b);
    DrawEdgeHandle(face.b, face.c);
    DrawEdgeHandle(face.c, face.a);
  }
}

bool EntryEmpty(ViewportPoint p, PickMode mode) {
  PickFace face{};
  switch (mode) {
    case PickMode::Face: return !PickFaceAt(p.x, p.y, &face);
    case PickMode::Edge: return PickValueAt(p.x, p.y) == kPickNoValue;
    case PickMode::Vertex: break;
  }
  return PickVertexAt(p.x, p.y) == kPickNoVertex;
}

// Selects the element under p; false when there is none. An edge entry whose first
// index is 0xFFFF names no vertex and would give DraggedEdge a first part of 0.
bool SelectElementAt(ViewportPoint p, PickMode mode) {
  switch (mode) {
    case PickMode::Vertex: {
      const uint16_t vertex = PickVertexAt(p.x, p.y);
      if (vertex == kPickNoVertex) return false;
      DraggedVertex = static_cast<uint16_t>(vertex + 1);
      return true;
    }
    case PickMode::Face: {
      PickFace face{};
      if (!PickFaceAt(p.x, p.y, &face)) return false;
      DraggedFace[0] = face.a;
      DraggedFace[1] = face.b;
      DraggedFace[2] = face.c;
      return true;
    }
    case PickMode::Edge: {
      const uint32_t value = PickValueAt(p.x, p.y);
      const uint32_t first = value & kEdgeFirstMask;
      if (value == kPickNoValue || first == kEdgeFirstMask) return false;
      DraggedEdge[0] = static_cast<uint16_t>(first + 1);
      DraggedEdge[1] = static_cast<uint16_t>(value >> kEdgeSecondShift);
      return true;
    }
  }
  return false;
}

// The inverse of a placement screen = model * matrix + offset; not invertible when the
// matrix is singular (a zoom or attached factor of 0), whose inverse is the zero matrix.
struct InversePlacement {
  Mat3 inverse;
  Vec3 offset;
  bool invertible;
};

InversePlacement InvertPlacement(const Mat3& matrix, const Vec3& offset) {
  const Mat3 inverse = Mat3Inverse(matrix);
  const bool invertible = std::any_of(std::begin(inverse.m), std::end(inverse.m),
                                      [](float element) { return element != 0.0f; });
  return {inverse, offset, invertible};
}

// How the frame placed each point of the drag's arrays.
struct DragPlacements {
  InversePlacement own, attached;
  uint32_t firstAttached;  // points from here on are the attached object's
};

DragPlacements PlacementsOf(const Vec3* modelPoints, uint32_t pointCount) {
  const Vec3 centre = {static_cast<float>(ScreenCentre[0]), static_cast<float>(ScreenCentre[1]),
                       static_cast<float>(ScreenCentre[2])};
  if (modelPoints != Vertices) {
    const InversePlacement placement = InvertPlacement(ScreenMatrix, centre);
    return {placement, placement, pointCount};
  }
  // Rebuilt as RenderFrame builds ScreenMatrix, which it leaves scaled by the attached
  // factor when there is an attached object.
  Mat3 matrix = RotationMatrix;
  ScaleMatrix(matrix, Zoom);
  const InversePlacement own = InvertPlacement(matrix, centre);
  ScaleMatrix(matrix, AttachedScaleFactor());
  const InversePlacement attached = InvertPlacement(matrix, AttachedOffset());
  const uint32_t attachedCount = std::min<uint32_t>(AttachedVertexCount, pointCount);
  return {own, attached, pointCount - attachedCount};
}

void CommitPoint(const DragPlacements& placements, uint32_t point, Vec3* modelPoints,
                 const Vec3* screenPoints, uint32_t pointCount) {
  if (point >= pointCount) return;  // the arrays were replaced during the drag
  const InversePlacement& placement =
      point < placements.firstAttached ? placements.own : placements.attached;
  if (!placement.invertible) return;
  const Vec3& screen = screenPoints[point];
  const Vec3 centred = {screen.x - placement.offset.x, screen.y - placement.offset.y,
                        screen.z - placement.offset.z};
  TransformPoints(placement.inverse, &centred, &modelPoints[point], 1);
}

void CommitDrag(Vec3* modelPoints, const Vec3* screenPoints, uint32_t pointCount) {
  const DragPlacements placements = PlacementsOf(modelPoints, pointCount);
  const auto commit = [&](uint32_t point) {
    CommitPoint(placements, point, modelPoints, screenPoints, pointCount);
  };
  if (DraggedVertex != 0) commit(DraggedVertex - 1u);
  if (DraggedFace[0] != 0 || DraggedFace[1] != 0) {
    for (uint16_t vertex : DraggedFace) commit(vertex);
  }
  if (DraggedEdge[0] != 0) {
    commit(DraggedEdge[0] - 1u);
    commit(DraggedEdge[1]);
  }
}

ScreenPoint16 ClampToDragLimits(ViewportPoint p) {
  return {static_cast<uint16_t>(std::clamp<int32_t>(p.x, DragLimits.left, DragLimits.right)),
          static_cast<uint16_t>(std::clamp<int32_t>(p.y, DragLimits.top, DragLimits.bottom))};
}

}  // namespace

void DrawEditHandles() {
  switch (Option(kButtonEditMesh)) {
    case kEditMeshFace: DrawFaceHandles(); break;
    case kEditMeshEdge: DrawEdgeHandles(); break;
    default: DrawPointHandles(&ScreenVertices[0].x, VertexCount); break;
  }
}

void PickElement(ViewportPoint p, PickPhase phase, Vec3* modelPoints, const Vec3* screenPoints,
                 uint32_t pointCount) {
  const PickMode mode = CurrentPickMode();
  if (phase == PickPhase::Press) {
    if (!SelectElementAt(p, mode)) return;
    DragStartPoint = DragCurrentPoint = {static_cast<uint16_t>(p.x), static_cast<uint16_t>(p.y)};
    return;
  }
  // Any handle under the release point commits, not only the dragged one's.
  if (!EntryEmpty(p, mode)) CommitDrag(modelPoints, screenPoints, pointCount);
}

void DragElement(ViewportPoint p) { DragCurrentPoint = ClampToDragLimits(p); }

bool MeshElementDragged() {
  return DraggedVertex != 0 || DraggedEdge[0] != 0 || DraggedFace[0] != 0 || DraggedFace[1] != 0;
}

void ClearMeshDrag() {
  DraggedVertex = 0;
  DraggedFace[0] = DraggedFace[1] = DraggedFace[2] = 0;
  DraggedEdge[0] = DraggedEdge[1] = 0;
  DragStartPoint = DragCurrentPoint = {0, 0};
}

bool HitAreaHandle(ViewportPoint p) {
  // While "edit mesh." is on the PickBuffer holds the mesh handles, whose entries could
  // read as a corner's value.
  if (Option(kButtonEditMesh) != kEditMeshOff) return false;
  const uint32_t handle = PickValueAt(p.x, p.y) & kAreaHandleMask;
  if (handle == kAreaCorner2Handle) {
    AreaCornerDrag = kDragCorner2;
  } else if (handle == kAreaCorner1Handle) {
    AreaCornerDrag = kDragCorner1;
  } else {
    return false;
  }
  return true;
}

void MoveAreaCorner(ViewportPoint q) {
  const ScreenPoint16 clamped = ClampToDragLimits(q);
  const FloatPoint corner = {static_cast<float>(clamped.x), static_cast<float>(clamped.y)};
  if (AreaCornerDrag == kDragCorner1) TextureArea[0] = corner;
  if (AreaCornerDrag == kDragCorner2) TextureArea[1] = corner;
}
