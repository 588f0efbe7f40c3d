// Undo and redo steps of the Mesh geometry.
#include "processing/mesh_history.h"

#include <algorithm>
#include <cstring>
#include <utility>

#include "processing/derived.h"

MeshHistoryState MeshHistory;

namespace {

size_t SnapshotBytes(const MeshSnapshot& snapshot) {
  return snapshot.vertices.size() * sizeof(Vec3) + snapshot.faces.size() * sizeof(Face);
}

void Capture(MeshSnapshot* snapshot) {
  snapshot->vertices.assign(Vertices, Vertices + VertexCount);
  snapshot->faces.assign(Faces, Faces + FaceCount);
  snapshot->attachedVertexCount = AttachedVertexCount;
}

// Byte equality: a coordinate that changed only its sign of zero has changed too.
bool SameBytes(const void* a, const void* b, size_t bytes) {
  return bytes == 0 || std::memcmp(a, b, bytes) == 0;
}

bool SameAsMesh(const MeshSnapshot& snapshot) {
  return snapshot.vertices.size() == VertexCount && snapshot.faces.size() == FaceCount &&
         snapshot.attachedVertexCount == AttachedVertexCount &&
         SameBytes(snapshot.vertices.data(), Vertices, VertexCount * sizeof(Vec3)) &&
         SameBytes(snapshot.faces.data(), Faces, FaceCount * sizeof(Face));
}

// The Mesh as the snapshot holds it, with fresh arrays and derived data. The vertices
// are not normalised again: they are placed as they were when the copy was taken.
void Install(const MeshSnapshot& snapshot) {
  VertexCount = static_cast<uint16_t>(snapshot.vertices.size());
  FaceCount = static_cast<uint16_t>(snapshot.faces.size());
  AllocateMesh();
  std::copy(snapshot.vertices.begin(), snapshot.vertices.end(), Vertices);
  std::copy(snapshot.faces.begin(), snapshot.faces.end(), Faces);
  AttachedVertexCount = snapshot.attachedVertexCount;
  ComputeDerivedData();
}

void Push(std::deque<MeshSnapshot>& steps, MeshSnapshot&& snapshot) {
  MeshHistory.bytes += SnapshotBytes(snapshot);
  steps.push_back(std::move(snapshot));
}

void DropFront(std::deque<MeshSnapshot>& steps) {
  MeshHistory.bytes -= SnapshotBytes(steps.front());
  steps.pop_front();
}

void KeepWithinBudget() {
  while (MeshHistory.bytes > kMeshHistoryBudget && !MeshHistory.undo.empty()) {
    DropFront(MeshHistory.undo);
  }
  while (MeshHistory.bytes > kMeshHistoryBudget && !MeshHistory.redo.empty()) {
    DropFront(MeshHistory.redo);
  }
}

// Moves the Mesh one step along: the newest of from is installed and the Mesh as it
// was goes onto to.
bool Step(std::deque<MeshSnapshot>& from, std::deque<MeshSnapshot>& to) {
  CommitMeshChange();
  if (from.empty()) return false;
  MeshSnapshot current;
  Capture(&current);
  MeshSnapshot target = std::move(from.back());
  MeshHistory.bytes -= SnapshotBytes(target);
  from.pop_back();
  Install(target);
  Push(to, std::move(current));
  KeepWithinBudget();
  return true;
}

}  // namespace

void RememberMesh() {
  if (MeshHistory.waiting) return;
  Capture(&MeshHistory.before);
  MeshHistory.waiting = true;
}

void CommitMeshChange() {
  if (!MeshHistory.waiting) return;
  MeshHistory.waiting = false;
  if (SameAsMesh(MeshHistory.before)) return;
  while (!MeshHistory.redo.empty()) DropFront(MeshHistory.redo);
  Push(MeshHistory.undo, std::move(MeshHistory.before));
  MeshHistory.before = MeshSnapshot{};
  KeepWithinBudget();
}

bool UndoMeshChange() { return Step(MeshHistory.undo, MeshHistory.redo); }

bool RedoMeshChange() { return Step(MeshHistory.redo, MeshHistory.undo); }

void ClearMeshHistory() { MeshHistory = MeshHistoryState{}; }
