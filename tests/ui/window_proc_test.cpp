// The window procedure's gestures, keys and pending actions, driven by messages.
#include "ui/window_proc.h"

#include <gtest/gtest.h>
#include <unistd.h>

#include <algorithm>
#include <cmath>
#include <cstring>
#include <filesystem>
#include <fstream>
#include <string>
#include <vector>

#include "mesh/mesh.h"
#include "objects/long_pipe.h"
#include "platform/headless.h"
#include "platform/platform.h"
#include "processing/derived.h"
#include "processing/maps.h"
#include "processing/mesh_history.h"
#include "processing/mesh_operations.h"
#include "processing/object_file.h"
#include "processing/textures.h"
#include "raster/fill.h"
#include "raster/pick.h"
#include "raster/screen.h"
#include "render/frame.h"
#include "render/long_pipe_view.h"
#include "objects/profile.h"
#include "ui/attach_editor.h"
#include "ui/editor_bitmap.h"
#include "ui/mesh_edit.h"
#include "render/shadow.h"
#include "ui/panel.h"
#include "ui/profile_editor.h"

namespace {

const std::vector<PanelButton> kStartTable(std::begin(PanelButtons), std::end(PanelButtons));

constexpr int16_t kPanelLeft = 1366 - 400;
constexpr uint32_t kMarker = 0x00123456;

PlatformEvent Mouse(EventKind kind, int16_t x, int16_t y) { return {kind, 0, x, y, 0}; }
PlatformEvent Key(uint16_t key) { return {EventKind::KeyDown, key, 0, 0, 0}; }
PlatformEvent CtrlKey(uint16_t key) {
  PlatformEvent event = Key(key);
  event.modifiers = kModifierCtrl;
  return event;
}
PlatformEvent Drop(const std::string& path) {
  PlatformEvent event{EventKind::FileDrop, 0, 0, 0, 0};
  event.path = path.c_str();
  return event;
}

void Send(EventKind kind, int16_t x, int16_t y) { MainWindowProc(Mouse(kind, x, y)); }

// A .3ds image of one object with these vertices and faces.
std::vector<uint8_t> Chunk(uint16_t id, const std::vector<uint8_t>& body) {
  const auto length = static_cast<uint32_t>(body.size() + 6);
  std::vector<uint8_t> chunk = {static_cast<uint8_t>(id), static_cast<uint8_t>(id >> 8)};
  for (int shift = 0; shift < 32; shift += 8) chunk.push_back(static_cast<uint8_t>(length >> shift));
  chunk.insert(chunk.end(), body.begin(), body.end());
  return chunk;
}

void PutU16(std::vector<uint8_t>& out, uint16_t value) {
  out.push_back(static_cast<uint8_t>(value));
  out.push_back(static_cast<uint8_t>(value >> 8));
}

// The files the tests wrote, removed when each test ends.
std::vector<std::string> WrittenFiles;

// A path in the test folder for the file name; the process id keeps test processes
// that run at the same time apart.
std::string TestFilePath(const char* name) {
  WrittenFiles.push_back(::testing::TempDir() + std::to_string(getpid()) + "_" + name);
  return WrittenFiles.back();
}

std::string Write3ds(const char* name, const std::vector<Vec3>& vertices,
                     const std::vector<Face>& faces) {
  std::vector<uint8_t> vertexList, faceList;
  PutU16(vertexList, static_cast<uint16_t>(vertices.size()));
  for (const Vec3& v : vertices) {
    uint8_t bytes[12];
    std::memcpy(bytes, &v, sizeof bytes);
    vertexList.insert(vertexList.end(), bytes, bytes + 12);
  }
  PutU16(faceList, static_cast<uint16_t>(faces.size()));
  for (const Face& f : faces) {
    for (uint16_t index : {f.a, f.b, f.c, uint16_t{0}}) PutU16(faceList, index);
  }
  std::vector<uint8_t> mesh = Chunk(0x4110, vertexList);
  const std::vector<uint8_t> faceChunk = Chunk(0x4120, faceList);
  mesh.insert(mesh.end(), faceChunk.begin(), faceChunk.end());
  std::vector<uint8_t> named = {'o', 'b', 'j', 0};
  const std::vector<uint8_t> meshChunk = Chunk(0x4100, mesh);
  named.insert(named.end(), meshChunk.begin(), meshChunk.end());
  const std::vector<uint8_t> image = Chunk(0x4D4D, Chunk(0x3D3D, Chunk(0x4000, named)));
  const std::string path = TestFilePath(name);
  std::ofstream(path, std::ios::binary)
      .write(reinterpret_cast<const char*>(image.data()), static_cast<std::streamsize>(image.size()));
  return path;
}

const std::vector<Vec3> kTetraVertices = {{0, 0, 0}, {1, 0, 0}, {0, 1, 0}, {0, 0, 1}};
const std::vector<Face> kTetraFaces = {{0, 2, 1}, {0, 1, 3}, {0, 3, 2}, {1, 2, 3}};

class WindowProcTest : public ::testing::Test {
 protected:
  void SetUp() override {
    SetScreenLayout(1366, 768);
    std::copy(kStartTable.begin(), kStartTable.end(), PanelButtons);
    PendingAction = 0;
    RotatePressPoint = {0, 0};
    RotateDragOffset = {0, 0};
    RightDragActive = false;
    RightDragLastPoint = {0, 0};
    LeftButtonHeld = false;
    ClearMeshHistory();
    HeadlessUseScript("");
  }
  void TearDown() override {
    std::copy(kStartTable.begin(), kStartTable.end(), PanelButtons);
    PendingAction = 0;
    DraggedVertex = 0;
    LeftButtonHeld = false;
    ClearMeshHistory();
    for (const std::string& path : WrittenFiles) std::filesystem::remove(path);
    WrittenFiles.clear();
  }
  static void SetOption(ButtonIndex button, uint8_t value) { PanelButtons[button].Value = value; }
};

TEST_F(WindowProcTest, CustomRotaryDragGivesTheOffsetInStepsOfFourPixels) {
  struct Case {
    int16_t dx, dy;
    uint16_t horizontal, vertical;
  };
  const Case cases[] = {
      {260, 0, 65, 0},
      {-4, 0, 0xFFFF, 0},  // AngleX 255
      {3, 7, 0, 1},
      {-1, -5, 0xFFFF, 0xFFFE},
      {1023, 0, 255, 0},
  };
  SetOption(kButtonRotary, 3);
  for (const Case& c : cases) {
    Send(EventKind::LeftDown, 400, 300);
    EXPECT_EQ(RotatePressPoint.x, 400);
    EXPECT_EQ(RotatePressPoint.y, 300);
    Send(EventKind::MouseMove, static_cast<int16_t>(400 + c.dx), static_cast<int16_t>(300 + c.dy));
    EXPECT_EQ(RotateDragOffset.horizontal, c.horizontal) << c.dx << ", " << c.dy;
    EXPECT_EQ(RotateDragOffset.vertical, c.vertical) << c.dx << ", " << c.dy;
    Send(EventKind::LeftUp, 0, 0);
    EXPECT_EQ(RotatePressPoint.x, 0);
    // After the drag the offset stays where it was left.
    Send(EventKind::MouseMove, 10, 10);
    EXPECT_EQ(RotateDragOffset.horizontal, c.horizontal);
    EXPECT_EQ(RotateDragOffset.vertical, c.vertical);
  }
}

TEST_F(WindowProcTest, RotationDragNeedsCustomRotaryAndAPressRightOfColumnZero) {
  Send(EventKind::LeftDown, 400, 300);  // "rotary" "y"
  Send(EventKind::MouseMove, 480, 300);
  EXPECT_EQ(RotatePressPoint.x, 0);
  EXPECT_EQ(RotateDragOffset.horizontal, 0);

  SetOption(kButtonRotary, 3);
  Send(EventKind::LeftDown, 0, 300);  // x = 0 means no drag
  Send(EventKind::MouseMove, 80, 340);
  EXPECT_EQ(RotateDragOffset.horizontal, 0);
  EXPECT_EQ(RotateDragOffset.vertical, 0);
}

TEST_F(WindowProcTest, RightDragSlidesTheTextureWithTheMouse) {
  for (int i = 0; i < kMapTexels; ++i) TextureMap[i] = static_cast<uint32_t>(i);
  const auto texel = [](int row, int column) { return TextureMap[row * kMapSize + column]; };
  Send(EventKind::RightDown, 500, 300);
  Send(EventKind::MouseMove, 497, 300);  // 3 pixels to the left: every row 3 texels left
  EXPECT_EQ(texel(0, 0), 3u);
  EXPECT_EQ(texel(40, 508), 40u * 512 + 511);
  EXPECT_EQ(texel(40, 509), 40u * 512 + 509);  // the rightmost 3 columns keep their texels
  EXPECT_EQ(texel(40, 511), 40u * 512 + 511);
  Send(EventKind::MouseMove, 497, 310);  // 10 pixels down: the picture 10 rows down
  EXPECT_EQ(texel(10, 0), 3u);
  EXPECT_EQ(texel(511, 100), 501u * 512 + 103);
  EXPECT_EQ(texel(9, 0), 9u * 512 + 3);  // rows 0 to 9 keep their texels
  EXPECT_EQ(RightDragLastPoint.y, 310);
  Send(EventKind::RightUp, 497, 310);
  Send(EventKind::MouseMove, 400, 200);
  EXPECT_EQ(texel(10, 0), 3u);
}

TEST_F(WindowProcTest, EscapeAndDestroyPostTheQuitMessage) {
  for (const PlatformEvent& message : {Key(kKeyEscape), PlatformEvent{EventKind::Destroy, 0, 0, 0, 0}}) {
    HeadlessUseScript("");
    MainWindowProc(message);
    ASSERT_TRUE(PlatformPeekEvent());
    const PlatformEvent posted = PlatformGetEvent();
    EXPECT_EQ(posted.kind, EventKind::Quit);
    EXPECT_EQ(posted.exitCode, 0);
  }
}

TEST_F(WindowProcTest, ZoomInThenZoomOutLeavesNinetySixPercent) {
  Zoom = 334.0f;
  MainWindowProc(Key(kKeyAdd));
  EXPECT_EQ(Zoom, 334.0f * 1.2f);
  EXPECT_EQ(PendingAction, 0);
  MainWindowProc(Key(kKeySubtract));
  EXPECT_EQ(Zoom, 334.0f * 1.2f * 0.8f);
  EXPECT_FLOAT_EQ(Zoom, 334.0f * 0.96f);
}

TEST_F(WindowProcTest, PanelClickRunsTheActionOnlyOnReleaseOverTheArmedButton) {
  Zoom = 100.0f;
  Send(EventKind::LeftDown, kPanelLeft + 10, 50);  // "zoom in"
  EXPECT_EQ(PanelButtons[kButtonZoomIn].State, 1);
  Send(EventKind::LeftUp, kPanelLeft + 10, 70);  // over "zoom out"
  EXPECT_EQ(Zoom, 100.0f);
  Send(EventKind::LeftUp, kPanelLeft + 85, 60);  // the armed button's corner
  EXPECT_EQ(Zoom, 100.0f * 1.2f);
  EXPECT_EQ(PendingAction, 0);

  // Left of the panel column nothing is pressed; a release anywhere redraws the panel.
  Send(EventKind::LeftDown, kPanelLeft - 1, 50);
  EXPECT_EQ(PanelButtons[kButtonZoomIn].State, 0);
  std::fill(std::begin(PanelBitmap), std::end(PanelBitmap), kMarker);
  Send(EventKind::LeftUp, 10, 500);
  EXPECT_EQ(PanelBitmap[0], 0u);
}

TEST_F(WindowProcTest, DrawModelChangeClearsTheTitleAndBuildsTheLightMapForFlatShading) {
  ASSERT_TRUE(PlatformOpenWindow(1366, 798, "test"));
  int width = 0, height = 0;
  const uint32_t* window = HeadlessWindowPixels(&width, &height);
  const uint32_t background = window[964];
  ASSERT_NE(background, 0u);

  SetOption(kButtonDrawModel, 0);
  std::fill(std::begin(LightMap), std::end(LightMap), kMarker);
  MainWindowProc(Key(kKeySpace));
  EXPECT_EQ(DrawModel(), 1);
  EXPECT_NE(LightMap[256 * 512 + 256], kMarker);
  EXPECT_EQ(window[0], 0u);
  EXPECT_EQ(window[29 * width + 963], 0u);
  EXPECT_EQ(window[964], background);
  EXPECT_EQ(window[30 * width], background);

  std::fill(std::begin(LightMap), std::end(LightMap), kMarker);
  MainWindowProc(Key(kKeySpace));
  EXPECT_EQ(DrawModel(), 2);
  EXPECT_EQ(LightMap[256 * 512 + 256], kMarker);
  PlatformCloseWindow();
}

TEST_F(WindowProcTest, TextureButtonFillsTheChosenPattern) {
  MainWindowProc(Key(kKeyF1 + 6));  // "texture" "xor "
  EXPECT_EQ(TextureMap[3 * 512 + 5], 0x00060606u);
  MainWindowProc(Key(kKeyF1 + 6));  // "none"
  EXPECT_EQ(TextureMap[3 * 512 + 5], 0xFFFFFFFFu);
}

TEST_F(WindowProcTest, KeyUMovesTheSpotLightAndKeepsTheShadowPlaneUnit) {
  const Float4 savedLight = SpotLight, savedPlane = ShadowPlane;
  HeadlessUseScript("clock 4660\nframes 1\n");  // 0x1234
  PlatformPeekEvent();
  SpotLight = {-500.0f, -500.0f, -900.0f, 0.0f};
  ShadowPlane = {0.408248f, 0.408248f, 0.816497f, 0.0f};
  MainWindowProc(Key(0x55));  // U: "rand. shd."
  EXPECT_EQ(PanelButtons[kButtonRandomShadow].Value, 1);
  RandomSeed = 0x1234;
  EXPECT_EQ(SpotLight.x, static_cast<float>(RandomInRange(-1000, 1000)));
  EXPECT_EQ(SpotLight.y, static_cast<float>(RandomInRange(-1000, 1000)));
  EXPECT_EQ(SpotLight.z, -900.0f);
  const Float4& p = ShadowPlane;
  EXPECT_NEAR(p.x * p.x + p.y * p.y + p.z * p.z, 1.0f, 1e-6f);
  SpotLight = savedLight;
  ShadowPlane = savedPlane;
}

class WindowProcObjectTest : public WindowProcTest {
 protected:
  void SetUp() override {
    WindowProcTest::SetUp();
    ASSERT_TRUE(AllocateScreenBuffers());
  }
  void TearDown() override {
    WindowProcTest::TearDown();
    FreeScreenBuffers();
    FreeMesh();
    VertexCount = FaceCount = AttachedVertexCount = 0;
    EdgeCount = 0;
  }
};

TEST_F(WindowProcObjectTest, LoadAndAppendByKeyAndCancelChangesNothing) {
  const std::string tetra = Write3ds("wp_tetra.3ds", kTetraVertices, kTetraFaces);
  const std::string triangle =
      Write3ds("wp_triangle.3ds", {{0, 0, 0}, {1, 0, 0}, {0, 1, 0}}, {{0, 1, 2}});
  HeadlessUseScript("open " + tetra + "\n");
  MainWindowProc(Key('N'));
  ASSERT_EQ(VertexCount, 4);
  ASSERT_EQ(FaceCount, 4);
  EXPECT_EQ(EdgeCount, 6u);

  struct Case {
    std::string file;
    uint16_t vertices, faces, attached;
  };
  // The count drops the appended object's last faces, at most as many as it brought.
  const Case appends[] = {{triangle, 7, 4, 3}, {tetra, 11, 4, 4}};
  for (const Case& c : appends) {
    HeadlessUseScript("open " + c.file + "\n");
    MainWindowProc(Key('M'));
    EXPECT_EQ(VertexCount, c.vertices);
    EXPECT_EQ(FaceCount, c.faces);
    EXPECT_EQ(AttachedVertexCount, c.attached);
  }

  const Vec3* vertices = Vertices;
  for (uint16_t key : {uint16_t{'N'}, uint16_t{'M'}}) {
    HeadlessUseScript("cancel\nkey A\n");
    MainWindowProc(Key(key));
    // The dialog took the cancel: the next line is the key.
    ASSERT_EQ(PlatformGetEvent().key, 'A');
    EXPECT_EQ(VertexCount, 11);
    EXPECT_EQ(FaceCount, 4);
    EXPECT_EQ(AttachedVertexCount, 4);
    EXPECT_EQ(Vertices, vertices);
    EXPECT_EQ(HeadlessMessages(), "");
    EXPECT_EQ(PendingAction, 0);
  }
  // A replacing load drops the attached part.
  HeadlessUseScript("open " + triangle + "\n");
  MainWindowProc(Key('N'));
  EXPECT_EQ(VertexCount, 3);
  EXPECT_EQ(AttachedVertexCount, 0);
}

void ShowTriangle(uint16_t vertexCount);

std::vector<Vec3> MeshVertices() { return std::vector<Vec3>(Vertices, Vertices + VertexCount); }

bool SameVertices(const std::vector<Vec3>& a, const std::vector<Vec3>& b) {
  return a.size() == b.size() && std::memcmp(a.data(), b.data(), a.size() * sizeof(Vec3)) == 0;
}

TEST_F(WindowProcObjectTest, CtrlZAndCtrlYStepThroughTheMeshChangingMessages) {
  const std::string tetra = Write3ds("wp_undo_tetra.3ds", kTetraVertices, kTetraFaces);
  const std::string triangle =
      Write3ds("wp_undo_triangle.3ds", {{0, 0, 0}, {1, 0, 0}, {0, 1, 0}}, {{0, 1, 2}});
  HeadlessUseScript("open " + tetra + "\n");
  MainWindowProc(Key('N'));
  const std::vector<Vec3> loaded = MeshVertices();
  HeadlessUseScript("open " + triangle + "\ncancel\n");
  MainWindowProc(Key('M'));
  ASSERT_EQ(AttachedVertexCount, 3);
  const std::vector<Vec3> appended = MeshVertices();
  MainWindowProc(Key('N'));  // cancelled: no step
  MainWindowProc(Key(kKeySpace));  // a draw model changes no geometry: no step
  EXPECT_EQ(MeshHistory.undo.size(), 2u);

  MainWindowProc(Key('Z'));  // without Ctrl the letter is unbound
  EXPECT_EQ(VertexCount, 7);
  MainWindowProc(CtrlKey('Z'));
  EXPECT_EQ(VertexCount, 4);
  EXPECT_EQ(FaceCount, 4);
  EXPECT_EQ(AttachedVertexCount, 0);
  EXPECT_EQ(EdgeCount, 6u);
  EXPECT_TRUE(SameVertices(MeshVertices(), loaded));
  MainWindowProc(CtrlKey('Y'));
  EXPECT_EQ(AttachedVertexCount, 3);
  EXPECT_EQ(FaceCount, 4);  // the appended object's dropped faces stay dropped
  EXPECT_TRUE(SameVertices(MeshVertices(), appended));

  // While the left button is held a drag may hold on to the Mesh: the keys wait.
  Send(EventKind::LeftDown, 300, 300);
  MainWindowProc(CtrlKey('Z'));
  EXPECT_EQ(VertexCount, 7);
  Send(EventKind::LeftUp, 300, 300);
  MainWindowProc(CtrlKey('Z'));
  EXPECT_EQ(VertexCount, 4);
  // The long pipe's editing keeps its curve in the Mesh arrays: the keys wait too.
  SetOption(kButtonLongPipe, 1);
  MainWindowProc(CtrlKey('Y'));
  EXPECT_EQ(VertexCount, 4);
  SetOption(kButtonLongPipe, 0);
  // The bound keys keep their meaning with Ctrl: Ctrl+T splits as T does.
  const Mat3 savedRotation = RotationMatrix;
  ShowTriangle(3);
  MainWindowProc(CtrlKey('T'));
  EXPECT_EQ(VertexCount, 6);
  MainWindowProc(CtrlKey('Z'));
  EXPECT_EQ(VertexCount, 3);
  RotationMatrix = savedRotation;
}

// Writes text to a file in the test folder and returns its path.
std::string WriteText(const char* name, const std::string& text) {
  const std::string path = TestFilePath(name);
  std::ofstream(path, std::ios::binary) << text;
  return path;
}

constexpr const char* kAscTriangle =
    "Tri-mesh, Vertices: 3 Faces: 1\nVertex list:\nVertex 0: X:0 Y:0 Z:0\n"
    "Vertex 1: X:1 Y:0 Z:0\nVertex 2: X:0 Y:1 Z:0\nFace list:\nFace 0: A:0 B:1 C:2\n";

TEST_F(WindowProcObjectTest, DroppedFilesLoadInTheirFormatAndCtrlRReadsTheFileAgain) {
  const std::string tetra = Write3ds("wp_drop_tetra.3ds", kTetraVertices, kTetraFaces);
  const std::string asc = WriteText("wp_drop.asc", kAscTriangle);
  MainWindowProc(Drop(tetra));
  EXPECT_EQ(VertexCount, 4);
  EXPECT_EQ(EdgeCount, 6u);
  EXPECT_EQ(RetainedObjectFile.format, ObjectFileFormat::k3ds);
  HeadlessUseScript("open " + tetra + "\n");
  MainWindowProc(Key('M'));
  ASSERT_EQ(AttachedVertexCount, 4);
  MainWindowProc(Drop(asc));  // .asc text, which key N refuses, and no attached part
  EXPECT_EQ(VertexCount, 3);
  EXPECT_EQ(FaceCount, 1);
  EXPECT_EQ(AttachedVertexCount, 0);
  EXPECT_EQ(RetainedObjectFile.format, ObjectFileFormat::kAsc);
  EXPECT_EQ(RetainedObjectPath, asc);

  // A file that is no object shows the message and changes nothing.
  const Vec3* vertices = Vertices;
  for (const std::string& bad : {WriteText("wp_drop_bad.3ds", "MM no chunks"),
                                 std::string("/nonexistent/x.asc")}) {
    HeadlessUseScript("");
    MainWindowProc(Drop(bad));
    EXPECT_EQ(HeadlessMessages(), "Not an 3d object file or read error.\n") << bad;
    EXPECT_EQ(Vertices, vertices);
    EXPECT_EQ(RetainedObjectPath, asc);
  }
  EXPECT_EQ(MeshHistory.undo.size(), 3u);

  // Ctrl+R reads the changed file again: now a 3DS tetrahedron under the .asc name.
  std::filesystem::copy_file(tetra, asc, std::filesystem::copy_options::overwrite_existing);
  MainWindowProc(CtrlKey('R'));
  EXPECT_EQ(VertexCount, 4);
  EXPECT_EQ(RetainedObjectFile.format, ObjectFileFormat::k3ds);
  MainWindowProc(Key('R'));  // without Ctrl the letter is unbound
  EXPECT_EQ(MeshHistory.undo.size(), 4u);
  std::filesystem::remove(asc);
  HeadlessUseScript("");
  MainWindowProc(CtrlKey('R'));
  EXPECT_EQ(HeadlessMessages(), "Not an 3d object file or read error.\n");
  EXPECT_EQ(VertexCount, 4);
  MainWindowProc(CtrlKey('Z'));
  EXPECT_EQ(VertexCount, 3);
}

TEST_F(WindowProcObjectTest, MeshElementDragFollowsTheMouseWithinDragLimits) {
  struct Case {
    int16_t x, y;
    uint16_t vx, vy;
  };
  const Case cases[] = {
      {500, 330, 500, 300}, {2, 10, 6, 6}, {1000, 760, 958, 662}, {-5, -100, 6, 6},
  };
  VertexCount = 6;
  FaceCount = 1;
  AllocateMesh();
  for (const Case& c : cases) {
    DraggedVertex = 1;
    DragStartPoint = {100, 100};
    Send(EventKind::MouseMove, c.x, c.y);
    EXPECT_EQ(DragCurrentPoint.x, c.vx) << c.x << ", " << c.y;
    EXPECT_EQ(DragCurrentPoint.y, c.vy) << c.x << ", " << c.y;
  }
  DraggedVertex = 0;
  DraggedEdge[0] = 0;
  DraggedEdge[1] = 5;  // would be an edge from vertex -1: no drag
  Send(EventKind::MouseMove, 300, 230);
  EXPECT_EQ(DragCurrentPoint.x, 6);  // as the last case left it
  DraggedEdge[0] = 1;  // the edge from vertex 0 to vertex 5
  Send(EventKind::MouseMove, 300, 230);
  EXPECT_EQ(DragCurrentPoint.x, 300);
  EXPECT_EQ(DragCurrentPoint.y, 200);

  TexCoords[0] = {-7, -7};
  Send(EventKind::LeftUp, 300, 230);
  EXPECT_NE(TexCoords[0].u, -7);  // the coordinates follow the moved geometry
  EXPECT_EQ(DraggedEdge[1], 0);
  EXPECT_EQ(DragStartPoint.x, 0);
  EXPECT_EQ(DragCurrentPoint.x, 0);
  Send(EventKind::MouseMove, 400, 230);  // nothing dragged any more
  EXPECT_EQ(DragCurrentPoint.x, 0);
}

// One triangle shown at (10, 10), (50, 10), (10, 50), facing the viewer, unturned.
void ShowTriangle(uint16_t vertexCount) {
  VertexCount = vertexCount;
  FaceCount = 1;
  AllocateMesh();
  Faces[0] = {0, 1, 2};
  const Vec3 shown[3] = {{10, 10, 0}, {50, 10, 0}, {10, 50, 0}};
  for (uint16_t i = 0; i < vertexCount; ++i) {
    Vertices[i] = ScreenVertices[i] = shown[i % 3];
    RotatedNormals[i] = {0, 0, -1};
  }
  RotationMatrix = {{1, 0, 0, 0, 1, 0, 0, 0, 1}};
}

TEST_F(WindowProcObjectTest, TriangulateAndRemoveKeysRebuildTheMesh) {
  const Mat3 savedRotation = RotationMatrix;
  ShowTriangle(3);
  MainWindowProc(Key('T'));
  EXPECT_EQ(VertexCount, 6);
  EXPECT_EQ(FaceCount, 4);
  EXPECT_EQ(EdgeCount, 9u);
  EXPECT_GE(DerivedCapacity.vertices, 6u);
  EXPECT_EQ(HeadlessMessages(), "");
  MainWindowProc(Key('H'));  // nothing unused
  EXPECT_EQ(VertexCount, 6);
  EXPECT_EQ(FaceCount, 4);

  // Above the limit the Mesh stays as it is and a message says why.
  ShowTriangle(16001);
  const Vec3* vertices = Vertices;
  MainWindowProc(Key('T'));
  EXPECT_EQ(HeadlessMessages(), std::string(kTooLargeToSplitMessage) + "\n");
  EXPECT_EQ(VertexCount, 16001);
  EXPECT_EQ(FaceCount, 1);
  EXPECT_EQ(Vertices, vertices);
  EXPECT_EQ(PendingAction, 0);
  // Only the triangle's three vertices are in use.
  MainWindowProc(Key('H'));
  EXPECT_EQ(VertexCount, 3);
  EXPECT_EQ(EdgeCount, 3u);
  RotationMatrix = savedRotation;
}

TEST_F(WindowProcObjectTest, DisplaceKeysChooseTheColourAndTheFactorAndMoveTheVertices) {
  VertexCount = 4;
  FaceCount = 4;
  AllocateMesh();
  std::copy(kTetraVertices.begin(), kTetraVertices.end(), Vertices);
  std::copy(kTetraFaces.begin(), kTetraFaces.end(), Faces);
  RebuildDerivedData();
  const std::vector<Vec3> before(Vertices, Vertices + 4);
  FillTextureWhite();
  MainWindowProc(Key('D'));  // white is excluded at start
  for (int i = 0; i < 4; ++i) EXPECT_NEAR(Vertices[i].x, before[i].x, 1e-6f) << i;

  MainWindowProc(Key('C'));  // "blck"
  EXPECT_EQ(DisplaceExcludedColour, 0u);
  MainWindowProc(Key('F'));  // "dsp factor" "2", never "t&d wh|pos"
  EXPECT_EQ(DisplaceFactor, 13000u);
  EXPECT_EQ(Option(kButtonWholeOrPositive), 0);
  MainWindowProc(Key('D'));
  float largest = 0.0f;
  for (int i = 0; i < 4; ++i) {
    largest = std::max(largest, std::abs(Vertices[i].x - before[i].x));
    largest = std::max(largest, std::abs(Vertices[i].y - before[i].y));
    largest = std::max(largest, std::abs(Vertices[i].z - before[i].z));
  }
  EXPECT_GT(largest, 1e-3f);  // what the normalisation leaves of a step of 0.059
  MainWindowProc(Key('C'));
  EXPECT_EQ(DisplaceExcludedColour, 0x00FFFFFFu);
  DisplaceFactor = 5800;
}

class WindowProcEditorTest : public WindowProcObjectTest {
 protected:
  void SetUp() override {
    WindowProcObjectTest::SetUp();
    saved = std::vector<EditorPoint>(std::begin(ProfileControlPoints), std::end(ProfileControlPoints));
    for (int i = 0; i < 8; ++i) ProfileControlPoints[i] = {static_cast<uint16_t>(40 + 40 * i), 150};
    std::fill(&SegmentAngles[0][0], &SegmentAngles[0][0] + 6, 0);
    CurrentSegment = 0;
    AttachX = AttachY = AttachDepth = 200;
    AttachScale = 200;
  }
  void TearDown() override {
    std::copy(saved.begin(), saved.end(), ProfileControlPoints);
    std::fill(&SegmentAngles[0][0], &SegmentAngles[0][0] + 6, 0);
    CurrentSegment = 0;
    AttachX = AttachY = AttachDepth = 200;
    AttachScale = 200;
    SelectedAttachHandle = 0;
    EndProfileDrags();
    WindowProcObjectTest::TearDown();
  }
  std::vector<EditorPoint> saved;
};

// The editor area of a 1366 x 768 screen starts at window (966, 268).
constexpr int16_t kEditorLeft = 966, kEditorTop = 268;

TEST_F(WindowProcEditorTest, PressOnAProfilePointAlsoSelectsTheAttachHandleOfItsId) {
  SetOption(kButtonCurrentObject, 3);  // "r.s."
  SetOption(kButtonAttachEditor, 0);   // "NextM edit" "on"
  DrawProfileEditor();
  // The marker square of point 1 (80, 150) lies 1 to 5 pixels left of it.
  Send(EventKind::LeftDown, kEditorLeft + 77, kEditorTop + 150);
  EXPECT_EQ(SelectedAttachHandle, 1);
  EXPECT_TRUE(ProfilePointDrag);
  EXPECT_EQ(ProfilePointId, 1);
  // The attach drag comes first and ends the move's handling: the profile point stays.
  Send(EventKind::MouseMove, kEditorLeft + 120, kEditorTop + 90);
  EXPECT_EQ(AttachX, 120);
  EXPECT_EQ(AttachY, 90);
  EXPECT_EQ(ProfileControlPoints[1].x, 80);
  EXPECT_EQ(EditorIdAt(117, 90), 1);  // the attach editor was drawn
  Send(EventKind::LeftUp, kEditorLeft + 120, kEditorTop + 90);
  EXPECT_EQ(SelectedAttachHandle, 0);
  EXPECT_FALSE(ProfilePointDrag);
}

TEST_F(WindowProcEditorTest, PressOutsideTheEditorTurnsTheCurrentSegmentByTheMouse) {
  SetOption(kButtonCurrentObject, 3);
  Send(EventKind::LeftDown, kPanelLeft + 10, 50);  // a panel button also starts the turn
  EXPECT_TRUE(SegmentTurnDrag);
  Send(EventKind::MouseMove, 300, 164);
  EXPECT_EQ(SegmentAngles[0][0], 44);
  EXPECT_EQ(SegmentAngles[0][1], 64);
  Send(EventKind::LeftUp, 300, 164);
  EXPECT_FALSE(SegmentTurnDrag);
  Send(EventKind::MouseMove, 300, 90);
  EXPECT_EQ(SegmentAngles[0][1], 64);

  // A point drag follows the mouse only while it is right of and below the editor's
  // top left corner.
  DrawProfileEditor();
  Send(EventKind::LeftDown, kEditorLeft + 37, kEditorTop + 150);  // point 0
  ASSERT_TRUE(ProfilePointDrag);
  Send(EventKind::MouseMove, kEditorLeft + 10, kEditorTop + 420);
  EXPECT_EQ(ProfileControlPoints[0].x, 10);
  EXPECT_EQ(ProfileControlPoints[0].y, 420);
  Send(EventKind::MouseMove, kEditorLeft - 1, kEditorTop + 20);
  EXPECT_EQ(ProfileControlPoints[0].x, 10);
}

TEST_F(WindowProcEditorTest, EditorsIgnoreTheMouseForObjectsWithoutAProfile) {
  SetOption(kButtonCurrentObject, 2);  // "tetr"
  Send(EventKind::LeftDown, 300, 300);
  Send(EventKind::MouseMove, 300, 164);
  EXPECT_FALSE(SegmentTurnDrag);
  EXPECT_EQ(SegmentAngles[0][0], 0);
  MainWindowProc(Key(kKeyF1 + 8));  // "cur.segm."
  EXPECT_EQ(CurrentSegment, 0);
  SetOption(kButtonCurrentObject, 4);  // "pipe"
  MainWindowProc(Key(kKeyF1 + 8));
  EXPECT_EQ(CurrentSegment, 1);
}

// The long pipe on the start-up circle, at the start-up zoom of a 1366 x 768 screen
// with all angles 0: control point i lies at (482 + 334 cos 15i, 334 + 334 sin 15i).
class WindowProcLongPipeTest : public WindowProcEditorTest {
 protected:
  void SetUp() override {
    WindowProcEditorTest::SetUp();
    SetPipeSegmentCount();
    PipeSteps = 12;
    Zoom = 334.0f;
    RotationAngles = {0, 0, 0};
  }
  void TearDown() override {
    ClearMeshDrag();
    WindowProcEditorTest::TearDown();
    SetPipeSegmentCount();
    PipeSteps = 12;
  }
  // The Viewport pixel of control point i in the last editing frame.
  static int16_t HandleX(uint32_t i) {
    return static_cast<int16_t>(std::lround(PipeScreenPoints[i].x));
  }
  static int16_t HandleY(uint32_t i) {
    return static_cast<int16_t>(std::lround(PipeScreenPoints[i].y));
  }
  // A press on control point i's handle (one pixel right of it, as presses are taken one
  // pixel left of the mouse) and a move by (dx, dy).
  static void PressAndMove(uint32_t i, int16_t dx, int16_t dy) {
    Send(EventKind::LeftDown, static_cast<int16_t>(HandleX(i) + 1),
         static_cast<int16_t>(HandleY(i) + 30));
    Send(EventKind::MouseMove, static_cast<int16_t>(HandleX(i) + dx),
         static_cast<int16_t>(HandleY(i) + 30 + dy));
  }
};

TEST_F(WindowProcLongPipeTest, EditTurnsTheViewWithTheRightButton) {
  SetOption(kButtonLongPipe, 1);  // "edit"
  LongPipeEditFrame();
  Send(EventKind::LeftDown, 400, 300);  // inside the circle, on no handle
  EXPECT_EQ(RotatePressPoint.x, 0);
  EXPECT_EQ(DraggedVertex, 0);

  Send(EventKind::RightDown, 400, 300);
  EXPECT_TRUE(RightDragActive);
  Send(EventKind::MouseMove, 408, 288);
  EXPECT_EQ(RotateDragOffset.horizontal, 2);
  EXPECT_EQ(RotateDragOffset.vertical, 0xFFFD);
  EXPECT_EQ(RightDragLastPoint.x, 408);
  EXPECT_EQ(RightDragLastPoint.y, 288);
  Send(EventKind::LeftUp, 408, 288);  // the left button does not end it
  EXPECT_EQ(RotatePressPoint.x, 400);
  Send(EventKind::RightUp, 408, 288);
  EXPECT_FALSE(RightDragActive);
  EXPECT_EQ(RotatePressPoint.x, 0);
  Send(EventKind::MouseMove, 500, 300);
  EXPECT_EQ(RotateDragOffset.horizontal, 2);
  EXPECT_EQ(RightDragLastPoint.x, 408);
}

TEST_F(WindowProcLongPipeTest, ControlPointDragCommitsOnlyOnAReleaseOverAHandle) {
  MainWindowProc(Key('P'));  // "Long pipe" "edit"
  ASSERT_EQ(Option(kButtonLongPipe), kLongPipeEdit);
  LongPipeEditFrame();
  const Vec3 before = PipeControlPoints[3], neighbour = PipeControlPoints[2];
  const int16_t x = HandleX(3), y = HandleY(3);
  PressAndMove(3, 41, 20);
  ASSERT_EQ(DraggedVertex, 4);
  LongPipeEditFrame();
  EXPECT_EQ(PickVertexAt(x + 41, y + 20), 3);  // the handle follows the mouse
  // Released right of the 964-wide Viewport: the point keeps its place and springs back.
  Send(EventKind::LeftUp, 1000, static_cast<int16_t>(y + 50));
  EXPECT_EQ(DraggedVertex, 0);
  EXPECT_EQ(PipeControlPoints[3].x, before.x);
  EXPECT_EQ(PipeControlPoints[3].y, before.y);
  LongPipeEditFrame();
  EXPECT_EQ(PickVertexAt(x, y), 3);

  PressAndMove(3, 41, 20);
  LongPipeEditFrame();
  Send(EventKind::LeftUp, static_cast<int16_t>(x + 41), static_cast<int16_t>(y + 50));
  EXPECT_NEAR(PipeControlPoints[3].x, before.x + 41.0f / 334.0f, 1e-5);
  EXPECT_NEAR(PipeControlPoints[3].y, before.y + 20.0f / 334.0f, 1e-5);
  EXPECT_NEAR(PipeControlPoints[3].z, 0.0f, 1e-6);
  EXPECT_EQ(PipeControlPoints[2].x, neighbour.x);
  EXPECT_EQ(PipeControlPoints[2].y, neighbour.y);
  EXPECT_EQ(DraggedVertex, 0);
}

TEST_F(WindowProcLongPipeTest, ControlPointCloserThanFourPixelsToTheBorderCannotBePicked) {
  SetOption(kButtonLongPipe, kLongPipeEdit);
  struct Case {
    float screenX;
    uint16_t dragged;
  };
  const Case cases[] = {{3.4f, 0}, {3.6f, 1}, {959.4f, 1}, {959.6f, 0}};
  for (const Case& c : cases) {
    PipeControlPoints[0] = {(c.screenX - 482.0f) / 334.0f, 0.0f, 0.0f};
    LongPipeEditFrame();
    Send(EventKind::LeftDown, static_cast<int16_t>(HandleX(0) + 1), 334 + 30);
    EXPECT_EQ(DraggedVertex, c.dragged) << c.screenX;
    Send(EventKind::LeftUp, 1000, 100);
  }
}

TEST_F(WindowProcLongPipeTest, SegmentCountDuringTheEditLaysAFreshCircle) {
  MainWindowProc(Key('P'));
  LongPipeEditFrame();
  PipeControlPoints[5] = {9.0f, 9.0f, 9.0f};
  // "Lp quality" and "Lp Bez/Bsp" keep the points.
  Send(EventKind::LeftDown, kPanelLeft + 270, 110);
  Send(EventKind::LeftUp, kPanelLeft + 270, 110);
  EXPECT_EQ(PipeSteps, 8u);
  Send(EventKind::LeftDown, kPanelLeft + 270, 90);
  Send(EventKind::LeftUp, kPanelLeft + 270, 90);
  EXPECT_EQ(Option(kButtonPipeCurve), kPipeCurveBspline);
  EXPECT_EQ(PipeControlPoints[5].x, 9.0f);

  MainWindowProc(Key('I'));  // "Lp segs cn" " 11 "
  EXPECT_EQ(PipeSegmentCount, 11u);
  const double angle = 5.0 * 3.14159265358979 / 17.0;
  EXPECT_NEAR(PipeControlPoints[5].x, std::cos(angle), 1e-7);
  EXPECT_NEAR(PipeControlPoints[5].y, std::sin(angle), 1e-7);
  EXPECT_EQ(PipeControlPoints[5].z, 0.0f);
  LongPipeEditFrame();
  EXPECT_EQ(VertexCount, 31 * 8);
  EXPECT_EQ(PickVertexAt(HandleX(33), HandleY(33)), 33);
}

TEST_F(WindowProcLongPipeTest, CalcBuildsTheTubeAndOffRebuildsTheObjectWithoutTheZoomChange) {
  SetOption(kButtonCurrentObject, kObjectPipe);  // chosen before; "pipe" zoomed then
  MainWindowProc(Key('P'));
  LongPipeEditFrame();
  AttachedVertexCount = 3;
  MainWindowProc(Key('P'));  // "calc"
  EXPECT_EQ(Option(kButtonLongPipe), kLongPipeCalc);
  EXPECT_EQ(VertexCount, 336);
  EXPECT_EQ(FaceCount, 656);
  EXPECT_EQ(AttachedVertexCount, 0);
  RenderFrame();
  AttachedVertexCount = 3;
  MainWindowProc(Key('P'));  // "off "
  EXPECT_EQ(VertexCount, 264);
  EXPECT_EQ(FaceCount, 456);
  EXPECT_EQ(AttachedVertexCount, 0);
  EXPECT_EQ(Zoom, 334.0f);
}

// While the curve is edited the Mesh arrays hold its samples: no step is taken or
// restored until the editing ends, and the editing with its "calc" is one step.
TEST_F(WindowProcLongPipeTest, TheEditAndItsCalcAreOneUndoStep) {
  VertexCount = 4;
  FaceCount = 4;
  AllocateMesh();
  std::copy(kTetraVertices.begin(), kTetraVertices.end(), Vertices);
  std::copy(kTetraFaces.begin(), kTetraFaces.end(), Faces);
  RebuildDerivedData();
  const std::vector<Vec3> before = MeshVertices();
  MainWindowProc(Key('P'));  // "edit"
  LongPipeEditFrame();
  const uint16_t samples = VertexCount;
  MainWindowProc(CtrlKey('Z'));
  EXPECT_EQ(VertexCount, samples);
  EXPECT_EQ(Option(kButtonLongPipe), kLongPipeEdit);
  PressAndMove(3, 41, 20);
  LongPipeEditFrame();
  Send(EventKind::LeftUp, static_cast<int16_t>(HandleX(3) + 41),
       static_cast<int16_t>(HandleY(3) + 50));
  EXPECT_TRUE(MeshHistory.undo.empty());
  MainWindowProc(Key('P'));  // "calc"
  ASSERT_EQ(VertexCount, 336);
  ASSERT_EQ(MeshHistory.undo.size(), 1u);
  MainWindowProc(CtrlKey('Z'));
  EXPECT_EQ(VertexCount, 4);
  EXPECT_EQ(FaceCount, 4);
  EXPECT_TRUE(SameVertices(MeshVertices(), before));
  MainWindowProc(CtrlKey('Y'));
  EXPECT_EQ(VertexCount, 336);
  EXPECT_EQ(FaceCount, 656);
}

// The curve's samples and three stale faces are no object: appending to them (whose
// faces may name vertices far past the samples), splitting, displacing and cleaning
// them up are ignored, as saving is.
TEST_F(WindowProcLongPipeTest, MeshOperationsAreIgnoredWhileTheCurveIsEdited) {
  VertexCount = 600;  // an object larger than the largest curve keeps its arrays ...
  FaceCount = 3;
  AllocateMesh();
  Faces[0] = {599, 598, 597};  // ... and its faces
  SetOption(kButtonSetTextureArea, 0);  // "on": every vertex of the samples is marked
  MainWindowProc(Key('P'));
  LongPipeEditFrame();
  ASSERT_EQ(VertexCount, 96);
  ASSERT_EQ(Faces[0].a, 599);
  const Vec3* vertices = Vertices;
  const Face* faces = Faces;
  HeadlessUseScript("open " + Write3ds("wp_lp_tetra.3ds", kTetraVertices, kTetraFaces) + "\n");
  for (const uint16_t key : {uint16_t{'M'}, uint16_t{'T'}, uint16_t{'D'}, uint16_t{'H'}}) {
    MainWindowProc(Key(key));
    EXPECT_EQ(Vertices, vertices) << char(key);
    EXPECT_EQ(Faces, faces) << char(key);
    EXPECT_EQ(VertexCount, 96) << char(key);
    EXPECT_EQ(FaceCount, 3) << char(key);
    EXPECT_EQ(Faces[0].a, 599) << char(key);
    EXPECT_EQ(AttachedVertexCount, 0) << char(key);
  }
  EXPECT_EQ(HeadlessMessages(), "");
}

}  // namespace
