// Undo and redo steps of the Mesh geometry, and their memory budget.
#include "processing/mesh_history.h"

#include <gtest/gtest.h>

#include <cstring>
#include <vector>

#include "mesh/mesh.h"

namespace {

// A Mesh of `vertices` vertices on a line from x = first, and one face per vertex.
void MakeMesh(uint16_t vertices, float first, uint16_t attached = 0) {
  VertexCount = vertices;
  FaceCount = vertices;
  AllocateMesh();
  for (uint16_t i = 0; i < vertices; ++i) {
    Vertices[i] = {first + i, 0.5f * i, -1.0f};
    Faces[i] = {i, static_cast<uint16_t>((i + 1) % vertices),
                static_cast<uint16_t>((i + 2) % vertices)};
  }
  AttachedVertexCount = attached;
}

std::vector<float> Coordinates() {
  std::vector<float> values(static_cast<size_t>(VertexCount) * 3);
  std::memcpy(values.data(), Vertices, values.size() * sizeof(float));
  return values;
}

class MeshHistoryTest : public ::testing::Test {
 protected:
  void SetUp() override { ClearMeshHistory(); }
  void TearDown() override {
    ClearMeshHistory();
    FreeMesh();
    VertexCount = FaceCount = AttachedVertexCount = 0;
    EdgeCount = 0;
  }
  // One message that replaces the Mesh.
  static void Change(uint16_t vertices, float first, uint16_t attached = 0) {
    RememberMesh();
    MakeMesh(vertices, first, attached);
    CommitMeshChange();
  }
};

TEST_F(MeshHistoryTest, UndoAndRedoWalkTheStepsAndRebuildTheDerivedData) {
  MakeMesh(4, 0.0f);
  const std::vector<float> first = Coordinates();
  Change(5, 10.0f, 2);
  const std::vector<float> second = Coordinates();
  Change(3, 20.0f);
  ASSERT_EQ(MeshHistory.undo.size(), 2u);

  ASSERT_TRUE(UndoMeshChange());
  EXPECT_EQ(VertexCount, 5);
  EXPECT_EQ(FaceCount, 5);
  EXPECT_EQ(AttachedVertexCount, 2);
  EXPECT_EQ(Coordinates(), second);  // as it was, not normalised again
  EXPECT_EQ(EdgeCount, 10u);         // the derived data is the restored Mesh's
  ASSERT_TRUE(UndoMeshChange());
  EXPECT_EQ(Coordinates(), first);
  EXPECT_EQ(AttachedVertexCount, 0);
  EXPECT_FALSE(UndoMeshChange());
  EXPECT_EQ(Coordinates(), first);

  ASSERT_TRUE(RedoMeshChange());
  EXPECT_EQ(Coordinates(), second);
  ASSERT_TRUE(RedoMeshChange());
  EXPECT_EQ(VertexCount, 3);
  EXPECT_EQ(Vertices[0].x, 20.0f);
  EXPECT_FALSE(RedoMeshChange());
  EXPECT_EQ(MeshHistory.bytes, (4 + 5) * (sizeof(Vec3) + sizeof(Face)));
}

TEST_F(MeshHistoryTest, AMessageThatChangesNothingLeavesNoStep) {
  MakeMesh(4, 0.0f);
  RememberMesh();
  CommitMeshChange();
  EXPECT_TRUE(MeshHistory.undo.empty());
  EXPECT_FALSE(MeshHistory.waiting);
  // A change of one bit of one coordinate, or of the attached count alone, is a step.
  RememberMesh();
  Vertices[3].z = -Vertices[3].z;
  CommitMeshChange();
  RememberMesh();
  AttachedVertexCount = 1;
  CommitMeshChange();
  EXPECT_EQ(MeshHistory.undo.size(), 2u);
}

TEST_F(MeshHistoryTest, ANewChangeForgetsTheRedoSteps) {
  MakeMesh(4, 0.0f);
  Change(5, 10.0f);
  Change(6, 20.0f);
  ASSERT_TRUE(UndoMeshChange());
  ASSERT_TRUE(UndoMeshChange());
  EXPECT_EQ(MeshHistory.redo.size(), 2u);
  Change(7, 30.0f);
  EXPECT_TRUE(MeshHistory.redo.empty());
  EXPECT_FALSE(RedoMeshChange());
  ASSERT_TRUE(UndoMeshChange());
  EXPECT_EQ(VertexCount, 4);
}

// A drag takes its copy at the press; later messages of the drag keep that copy.
TEST_F(MeshHistoryTest, TheFirstCopyOfADragIsTheOneKept) {
  MakeMesh(4, 0.0f);
  const std::vector<float> before = Coordinates();
  RememberMesh();
  Vertices[0].x = 5.0f;
  RememberMesh();
  Vertices[0].x = 6.0f;
  CommitMeshChange();
  ASSERT_TRUE(UndoMeshChange());
  EXPECT_EQ(Coordinates(), before);
}

TEST_F(MeshHistoryTest, TheOldestStepsGoWhenTheBudgetIsExceeded) {
  constexpr uint16_t kLargest = 65534;
  constexpr size_t kStepBytes = kLargest * (sizeof(Vec3) + sizeof(Face));
  constexpr size_t kFitting = kMeshHistoryBudget / kStepBytes;
  EXPECT_GE(kFitting, 54u);
  MakeMesh(kLargest, 0.0f);
  for (size_t i = 1; i <= kFitting + 3; ++i) Change(kLargest, static_cast<float>(i));
  EXPECT_EQ(MeshHistory.undo.size(), kFitting);
  EXPECT_LE(MeshHistory.bytes, kMeshHistoryBudget);
  // The oldest step kept is the Mesh of the fourth change.
  while (UndoMeshChange()) {
  }
  EXPECT_EQ(Vertices[0].x, 3.0f);
  EXPECT_LE(MeshHistory.bytes, kMeshHistoryBudget);
}

}  // namespace
