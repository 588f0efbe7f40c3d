// Mesh editing through the window procedure and the frame loop: the edit handles, the
// press, drag and release of vertices, faces and edges with their commits, and the
// texture area's corner drags.
#include "ui/mesh_edit.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <map>
#include <set>
#include <vector>

#include "app/program.h"
#include "mesh/mesh.h"
#include "mesh/options.h"
#include "platform/platform.h"
#include "raster/pick.h"
#include "raster/screen.h"
#include "render/frame.h"
#include "render/overlays.h"
#include "ui/panel.h"
#include "ui/window_proc.h"

namespace {

const std::vector<PanelButton> kStartTable(std::begin(PanelButtons), std::end(PanelButtons));

constexpr float kZoom = 200.0f;
constexpr int kCentreX = 482, kCentreY = 334;  // of the 964 x 668 Viewport
constexpr int kTitle = 30;

// Vertex 0 lands at Viewport (282, 134), 1 at (682, 134), 2 at (482, 534).
const std::vector<Vec3> kTriangle = {{-1, -1, 0}, {1, -1, 0}, {0, 1, 0}};

// A 1366 x 768 screen, the rotation stopped at angles 0, Zoom 200 and "edit mesh." "vert".
class MeshEditTest : public ::testing::Test {
 protected:
  void SetUp() override {
    SetScreenLayout(1366, 768);
    ASSERT_TRUE(AllocateScreenBuffers());
    ASSERT_TRUE(PlatformOpenWindow(ScreenWidth, ScreenHeight + kTitleStripHeight, "test"));
    Zoom = kZoom;
    RotationAngles = {0, 0, 0};
    AttachScale = 200;
    AttachX = AttachY = AttachDepth = 200;
    SetOption(kButtonRunStop, 0);
    SetOption(kButtonEditMesh, kEditMeshVertex);
    SetMesh(kTriangle, {{0, 1, 2}});
  }
  void TearDown() override {
    std::copy(kStartTable.begin(), kStartTable.end(), PanelButtons);
    PendingAction = 0;
    ClearMeshDrag();
    AreaCornerDrag = 0;
    RotationAngles = {0, 0, 0};
    AttachedVertexCount = 0;
    FreeMesh();
    VertexCount = FaceCount = 0;
    PlatformCloseWindow();
    FreeScreenBuffers();
  }
  static void SetOption(ButtonIndex button, uint8_t value) { PanelButtons[button].Value = value; }
  static void SetMesh(const std::vector<Vec3>& vertices, const std::vector<Face>& faces) {
    VertexCount = static_cast<uint16_t>(vertices.size());
    FaceCount = static_cast<uint16_t>(faces.size());
    AllocateMesh();
    std::copy(vertices.begin(), vertices.end(), Vertices);
    std::copy(faces.begin(), faces.end(), Faces);
  }
  // A mouse message at Viewport point (x, y) of the mouse, in window coordinates.
  static void Mouse(EventKind kind, int x, int y) {
    MainWindowProc({kind, 0, static_cast<int16_t>(x), static_cast<int16_t>(y + kTitle), 0});
  }
  // Press with the mouse at Viewport (x + 1, y): the press point is (x, y).
  static void PressAt(int x, int y) { Mouse(EventKind::LeftDown, x + 1, y); }
  // Press on the handle at (x, y), move the mouse dx to the right, draw a frame.
  static void DragBy(int x, int y, int dx) {
    PressAt(x, y);
    Mouse(EventKind::MouseMove, x + 1 + dx, y);
    RunFramePass();
  }
  static int YellowPixels() {
    int count = 0;
    for (uint32_t i = 0; i < uint32_t{ViewportWidth} * ViewportHeight; ++i) {
      count += FrameBuffer[i] == kHandleColour;
    }
    return count;
  }
};

TEST_F(MeshEditTest, CubeHasAHandlePerVertexFaceAndTriangleEdge) {
  // The cube of side 2 turned so that no two of its handles overlap.
  const std::vector<Vec3> corners = {{-1, -1, -1}, {1, -1, -1}, {1, 1, -1}, {-1, 1, -1},
                                     {-1, -1, 1},  {1, -1, 1},  {1, 1, 1},  {-1, 1, 1}};
  const std::vector<Face> faces = {{0, 1, 2}, {0, 2, 3}, {4, 6, 5}, {4, 7, 6},
                                   {0, 4, 5}, {0, 5, 1}, {3, 2, 6}, {3, 6, 7},
                                   {0, 3, 7}, {0, 7, 4}, {1, 5, 6}, {1, 6, 2}};
  SetMesh(corners, faces);
  Zoom = 150.0f;
  RotationAngles = {21, 13, 5};
  struct Case {
    uint8_t mode;
    int handles;
  };
  for (const Case c :
       {Case{kEditMeshVertex, 8}, Case{kEditMeshFace, 12}, Case{kEditMeshEdge, 18}}) {
    SetOption(kButtonEditMesh, c.mode);
    RunFramePass();
    EXPECT_EQ(YellowPixels(), 36 * c.handles) << "mode " << int{c.mode};
  }
  // Each of the 18 edges got a handle from both its faces: the later face's, in its
  // direction, lies on top.
  std::map<std::pair<int, int>, uint32_t> expected;
  for (const Face& f : faces) {
    const uint16_t ends[3][2] = {{f.a, f.b}, {f.b, f.c}, {f.c, f.a}};
    for (const auto& e : ends) {
      expected[{std::min(e[0], e[1]), std::max(e[0], e[1])}] = e[0] + e[1] * 65536u;
    }
  }
  ASSERT_EQ(expected.size(), 18u);
  for (const auto& [edge, value] : expected) {
    const Vec3& a = ScreenVertices[edge.first];
    const Vec3& b = ScreenVertices[edge.second];
    const int x = static_cast<int>(std::nearbyint((a.x + b.x) / 2));
    const int y = static_cast<int>(std::nearbyint((a.y + b.y) / 2));
    EXPECT_EQ(PickValueAt(x, y), value) << edge.first << "-" << edge.second;
  }
  // Faces: the centre's entry names the face.
  SetOption(kButtonEditMesh, kEditMeshFace);
  RunFramePass();
  for (const Face& f : faces) {
    const Vec3 &a = ScreenVertices[f.a], &b = ScreenVertices[f.b], &c = ScreenVertices[f.c];
    PickFace face{};
    ASSERT_TRUE(PickFaceAt(static_cast<int>(std::nearbyint((a.x + b.x + c.x) / 3)),
                           static_cast<int>(std::nearbyint((a.y + b.y + c.y) / 3)), &face));
    EXPECT_EQ(face.a, f.a);
    EXPECT_EQ(face.b, f.b);
    EXPECT_EQ(face.c, f.c);
  }
}

TEST_F(MeshEditTest, TwentyPixelDragMovesTheVertexTwentyOneAndCommitsIt) {
  RunFramePass();
  ASSERT_EQ(PickVertexAt(282, 134), 0);
  DragBy(282, 134, 20);
  // The press point was one pixel left of the mouse: the handle follows by 21 pixels.
  EXPECT_FLOAT_EQ(ScreenVertices[0].x, 303.0f);
  EXPECT_EQ(PickVertexAt(303, 134), 0);
  EXPECT_EQ(PickVertexAt(282, 134), kPickNoVertex);
  const int16_t u = TexCoords[0].u;
  Mouse(EventKind::LeftUp, 303, 134);
  EXPECT_FLOAT_EQ(Vertices[0].x, -1.0f + 21.0f / kZoom);
  EXPECT_FLOAT_EQ(Vertices[0].y, -1.0f);
  EXPECT_FLOAT_EQ(Vertices[0].z, 0.0f);
  EXPECT_FLOAT_EQ(Vertices[1].x, 1.0f);
  EXPECT_NE(TexCoords[0].u, u);  // recomputed for the moved vertex
  EXPECT_FALSE(MeshElementDragged());
  EXPECT_EQ(DragStartPoint.x, 0);
  EXPECT_EQ(DragCurrentPoint.x, 0);
  RunFramePass();
  EXPECT_EQ(PickVertexAt(303, 134), 0);
}

TEST_F(MeshEditTest, ReleaseWithoutAHandleUnderItCommitsNothing) {
  struct Case {
    const char* where;
    int x, y;  // of the mouse, in Viewport coordinates
    bool commits;
  };
  const Case cases[] = {
      {"right of the Viewport", 1100, 134, false},    {"in the title strip", 303, -20, false},
      {"below the Viewport", 303, 700, false},        {"on an empty pixel", 600, 400, false},
      {"on another vertex's handle", 682, 134, true}, {"on the dragged handle", 303, 134, true},
  };
  for (const Case& c : cases) {
    SetMesh(kTriangle, {{0, 1, 2}});
    RunFramePass();
    DragBy(282, 134, 20);
    Mouse(EventKind::LeftUp, c.x, c.y);
    EXPECT_FLOAT_EQ(Vertices[0].x, c.commits ? -1.0f + 21.0f / kZoom : -1.0f) << c.where;
    EXPECT_FLOAT_EQ(Vertices[1].x, 1.0f) << c.where;
    EXPECT_FALSE(MeshElementDragged()) << c.where;
    // Without a commit the vertex springs back at the next frame.
    RunFramePass();
    EXPECT_FLOAT_EQ(ScreenVertices[0].x, c.commits ? 303.0f : 282.0f) << c.where;
  }
}

TEST_F(MeshEditTest, FaceAndEdgeDragsCommitAllTheirVertices) {
  struct Case {
    uint8_t mode;
    int x, y;  // the handle: the face centre, the middle of edge 0-1
    bool moved[3];
  };
  const Case cases[] = {{kEditMeshFace, 482, 267, {true, true, true}},
                        {kEditMeshEdge, 482, 134, {true, true, false}}};
  for (const Case& c : cases) {
    SetMesh(kTriangle, {{0, 1, 2}});
    SetOption(kButtonEditMesh, c.mode);
    RunFramePass();
    DragBy(c.x, c.y, 20);
    Mouse(EventKind::LeftUp, c.x + 21, c.y);
    for (int v = 0; v < 3; ++v) {
      const float shift = c.moved[v] ? 21.0f / kZoom : 0.0f;
      EXPECT_FLOAT_EQ(Vertices[v].x, kTriangle[v].x + shift)
          << "mode " << int{c.mode} << " vertex " << v;
      EXPECT_FLOAT_EQ(Vertices[v].y, kTriangle[v].y) << "mode " << int{c.mode} << " vertex " << v;
    }
  }
}

TEST_F(MeshEditTest, AttachedVerticesCommitThroughTheirOwnPlacement) {
  // The triangle and one attached vertex at the origin, half size, 20 pixels right: it
  // lands at (502, 334).
  SetMesh({kTriangle[0], kTriangle[1], kTriangle[2], {0, 0, 0}}, {{0, 1, 2}});
  AttachedVertexCount = 1;
  AttachScale = 100;
  AttachX = 210;
  RunFramePass();
  ASSERT_EQ(PickVertexAt(502, 334), 3);
  DragBy(502, 334, 20);
  Mouse(EventKind::LeftUp, 523, 334);
  EXPECT_FLOAT_EQ(Vertices[3].x, 21.0f / (kZoom * 0.5f));
  EXPECT_FLOAT_EQ(Vertices[3].y, 0.0f);
  // A click without a move leaves the Mesh's own vertex where it was, though the frame
  // left ScreenMatrix scaled by the attached factor.
  RunFramePass();
  PressAt(282, 134);
  Mouse(EventKind::LeftUp, 283, 134);
  EXPECT_FLOAT_EQ(Vertices[0].x, -1.0f);
  EXPECT_FLOAT_EQ(Vertices[0].y, -1.0f);

  // An attached factor of 0 puts the attached object on one point; nothing is committed.
  AttachScale = 0;
  RunFramePass();
  ASSERT_EQ(PickVertexAt(502, 334), 3);
  DragBy(502, 334, 20);
  Mouse(EventKind::LeftUp, 523, 334);
  EXPECT_FLOAT_EQ(Vertices[3].x, 21.0f / (kZoom * 0.5f));
  EXPECT_FLOAT_EQ(Vertices[3].y, 0.0f);
}

TEST_F(MeshEditTest, PressWithoutAnElementUnderItSelectsNothing) {
  RunFramePass();
  PressAt(600, 400);
  EXPECT_FALSE(MeshElementDragged());
  Mouse(EventKind::MouseMove, 700, 400);
  EXPECT_EQ(DragCurrentPoint.x, 0);
  Mouse(EventKind::LeftUp, 700, 400);

  // An edge entry whose first index is 0xFFFF names no edge.
  SetOption(kButtonEditMesh, kEditMeshEdge);
  ClearPickBuffer();
  DrawPickHandle(100, 100, 0x0005FFFF);
  PickElement({100, 100}, PickPhase::Press, Vertices, ScreenVertices, VertexCount);
  EXPECT_FALSE(MeshElementDragged());
  EXPECT_EQ(DraggedEdge[1], 0);
}

TEST_F(MeshEditTest, TextureAreaCornersFollowTheMouseWithinTheDragLimits) {
  SetOption(kButtonEditMesh, kEditMeshOff);
  SetOption(kButtonSetTextureArea, kTextureAreaOn);
  RunFramePass();
  EXPECT_EQ(FrameBuffer[661 * 964 + 957], kHandleColour);  // corner 2 at (957, 661)
  EXPECT_EQ(FrameBuffer[400 * 964 + 957], 0x0000FF00u);    // its right side
  // Corner 2 dragged past the bottom right stops at (width - 6, height - 6).
  PressAt(957, 661);
  EXPECT_EQ(AreaCornerDrag, 1);
  Mouse(EventKind::MouseMove, 1300, 700);
  EXPECT_EQ(TextureArea[1].x, 958.0f);
  EXPECT_EQ(TextureArea[1].y, 662.0f);
  Mouse(EventKind::LeftUp, 1300, 700);
  EXPECT_EQ(AreaCornerDrag, 0);
  // Corner 1: the mouse moves are taken one pixel left of the mouse too.
  PressAt(7, 7);
  EXPECT_EQ(AreaCornerDrag, 2);
  Mouse(EventKind::MouseMove, 201, 100);
  Mouse(EventKind::LeftUp, 201, 100);
  EXPECT_EQ(TextureArea[0].x, 200.0f);
  EXPECT_EQ(TextureArea[0].y, 100.0f);
  RunFramePass();
  // The corner is picked where it is drawn now, not where it was.
  PressAt(7, 7);
  EXPECT_EQ(AreaCornerDrag, 0);
  Mouse(EventKind::LeftUp, 8, 7);
  PressAt(200, 100);
  EXPECT_EQ(AreaCornerDrag, 2);
  Mouse(EventKind::LeftUp, 201, 100);

  // While "edit mesh." is on the corners are drawn but cannot be grabbed.
  SetOption(kButtonEditMesh, kEditMeshVertex);
  RunFramePass();
  EXPECT_EQ(FrameBuffer[100 * 964 + 200], kHandleColour);
  PressAt(200, 100);
  EXPECT_EQ(AreaCornerDrag, 0);
  Mouse(EventKind::LeftUp, 201, 100);
  // Nor can mesh handles whose entries read like a corner's value.
  SetOption(kButtonEditMesh, kEditMeshEdge);
  ClearPickBuffer();
  DrawPickHandle(300, 300, 0x0001FFFC);
  EXPECT_FALSE(HitAreaHandle({300, 300}));
}

}  // namespace
