// Undo and redo of the Mesh: copies of its geometry (Vertices, Faces, their counts and
// AttachedVertexCount) taken before a message that may change the Mesh and kept when
// the message did change it. Derived data is rebuilt from a restored copy; the options,
// the zoom, the textures, the lights and the profile are not part of a copy.
#pragma once

#include <cstddef>
#include <cstdint>
#include <deque>
#include <vector>

#include "mesh/mesh.h"

// The undo and redo steps together take at most this many bytes of geometry: 64 MiB,
// room for 54 steps of the largest Mesh (65 534 vertices and faces, 1.18 MB each) and
// for thousands of small ones. The oldest undo steps go first when it is exceeded.
constexpr size_t kMeshHistoryBudget = size_t{64} << 20;

struct MeshSnapshot {
  std::vector<Vec3> vertices;  // VertexCount records of Vertices
  std::vector<Face> faces;     // FaceCount records of Faces
  uint16_t attachedVertexCount = 0;
};

struct MeshHistoryState {
  std::deque<MeshSnapshot> undo;  // oldest first; the last one is restored by Ctrl+Z
  std::deque<MeshSnapshot> redo;  // farthest first; the last one is restored by Ctrl+Y
  size_t bytes = 0;               // geometry bytes of all undo and redo steps
  bool waiting = false;           // a copy was taken and not yet kept or dropped
  MeshSnapshot before;            // that copy: the Mesh before the current message
};

// State owned by this unit.
extern MeshHistoryState MeshHistory;

// Copies the Mesh as it is now, unless a copy is waiting already (a drag that began
// with an earlier message).
void RememberMesh();
// When the Mesh differs from the waiting copy, keeps the copy as the newest undo step
// and forgets the redo steps; when it does not, drops the copy. Nothing without a copy.
void CommitMeshChange();
// Ctrl+Z: the Mesh becomes the newest undo step and what it was the newest redo step.
// Ctrl+Y: the other way round. False, changing nothing, when there is no such step.
bool UndoMeshChange();
bool RedoMeshChange();
// Forgets every step and the waiting copy.
void ClearMeshHistory();
