// The window procedure: dispatch of keys and mouse messages, the rotation and right-button
// drags, and the actions of the panel buttons.
#include "ui/window_proc.h"

#include <algorithm>

#include "mesh/mesh.h"
#include "mesh/object_writers.h"
#include "objects/bezier.h"
#include "objects/long_pipe.h"
#include "processing/derived.h"
#include "processing/lights.h"
#include "processing/maps.h"
#include "processing/mesh_operations.h"
#include "processing/object_file.h"
#include "processing/texcoords.h"
#include "processing/textures.h"
#include "raster/screen.h"
#include "render/frame.h"
#include "render/overlays.h"
#include "render/shadow.h"
#include "ui/attach_editor.h"
#include "ui/editor_bitmap.h"
#include "ui/mesh_edit.h"
#include "ui/object_dispatch.h"
#include "ui/panel.h"
#include "ui/present.h"
#include "ui/profile_editor.h"

WindowPoint16 RotatePressPoint = {0, 0};
RotationOffset RotateDragOffset = {0, 0};
bool RightDragActive = false;
SignedPoint16 RightDragLastPoint = {0, 0};

namespace {

// Virtual-key codes handled here besides the panel's keys.
constexpr uint16_t kKeyAppendObject = 0x4D;  // M
constexpr uint16_t kKeyLoadObject = 0x4E;    // N
constexpr uint16_t kKeyLoadTexture = 0x58;   // X

constexpr uint8_t kRotaryCustom = 3;   // "rotary" "cust": mouse rotation
constexpr uint8_t kDrawModelFlat = 1;  // "Flat Shading"
constexpr uint8_t kAttachEditorOn = 0;  // "NextM edit" "on"
constexpr uint8_t kTextureStripes = 0, kTextureXor = 1;  // "texture" "str.", "xor "; 2 "none"
constexpr int kRotateStepShift = 2;    // 4 pixels of mouse offset per angle unit
constexpr int16_t kPanelAreaBottom = 250;
constexpr uint16_t kAppendedFacesDropped = 4;  // an append leaves out the last 4 faces
constexpr float kZoomInFactor = 1.2f;
constexpr float kZoomOutFactor = 0.8f;

int16_t PanelLeft() { return static_cast<int16_t>(ScreenWidth - kPanelWidth); }

bool OverPanel(int16_t x, int16_t y) { return x >= PanelLeft() && y <= kPanelAreaBottom; }

int16_t PanelX(int16_t x) { return static_cast<int16_t>(x - PanelLeft()); }

// The editor point of a window point: the editor area's top left is the origin.
int16_t EditorX(int16_t x) { return static_cast<int16_t>(x - (ScreenWidth - kEditorSize)); }
int16_t EditorY(int16_t y) { return static_cast<int16_t>(y - (ScreenHeight - kEditorAboveBottom)); }

bool AttachEditorShown() { return Option(kButtonAttachEditor) == kAttachEditorOn; }

// The Viewport points of a window point: a press is taken one pixel left of the mouse,
// a drag or release at it.
ViewportPoint PressPoint(int16_t x, int16_t y) { return {x - 1, y - kTitleStripHeight}; }
ViewportPoint DragPoint(int16_t x, int16_t y) { return {x, y - kTitleStripHeight}; }

bool InsideViewportForPress(int16_t x, int16_t y) {
  return x >= 1 && x <= ViewportWidth && y >= kTitleStripHeight &&
         y < ViewportHeight + kTitleStripHeight;
}

// A press in the Viewport grabs a texture-area corner or picks a long-pipe control point
// or a mesh element; true when it grabbed a corner, which ends the handling of the press.
bool PressViewportHandle(int16_t x, int16_t y) {
  const bool areaShown = Option(kButtonSetTextureArea) == kTextureAreaOn;
  const bool meshEditing = Option(kButtonEditMesh) != kEditMeshOff;
  if (!LongPipeEditing() && !areaShown && !meshEditing) return false;
  if (!InsideViewportForPress(x, y)) return false;
  const ViewportPoint p = PressPoint(x, y);
  if (areaShown && HitAreaHandle(p)) return true;
  if (LongPipeEditing()) {
    PickElement(p, PickPhase::Press, PipeControlPoints, PipeScreenPoints, PipeControlPointCount());
  } else if (meshEditing) {
    PickElement(p, PickPhase::Press, Vertices, ScreenVertices, VertexCount);
  }
  return false;
}

// Mouse offset from the press point as a 16-bit difference, divided by 4 rounding down.
uint16_t RotationSteps(int16_t now, uint16_t pressed) {
  const auto difference = static_cast<int16_t>(static_cast<uint16_t>(now) - pressed);
  return static_cast<uint16_t>(difference >> kRotateStepShift);
}

// An appended object becomes the attached object; the count drops the last faces but
// never more than the object brought, so a small object cannot make it wrap.
void AttachAppendedObject(const MeshCounts& read) {
  const auto dropped = static_cast<uint16_t>(std::min<uint32_t>(kAppendedFacesDropped, read.faces));
  FaceCount = static_cast<uint16_t>(FaceCount - dropped);
  AttachedVertexCount = static_cast<uint16_t>(read.vertices);
  RebuildDerivedData();
}

void OnKeyDown(uint16_t key) {
  PanelKey(key);
  MeshCounts read{};
  switch (key) {
    case kKeyAppendObject:
      // While the long pipe is edited the Mesh is the curve's samples with three stale
      // faces, whose indices need not fit them: there is nothing to append to.
      if (!LongPipeEditing() && AppendObject(&read)) AttachAppendedObject(read);
      break;
    case kKeyLoadObject:
      if (LoadObject(&read)) RebuildDerivedData();
      break;
    case kKeyLoadTexture:
      LoadRawTexture();
      break;
    case kKeyEscape:
      PlatformPostQuit(0);
      break;
    default:
      break;
  }
}

void OnLeftDown(int16_t x, int16_t y) {
  const int16_t ex = EditorX(x), ey = EditorY(y);
  if (AttachEditorShown()) AttachEditorPress(ex, ey, InsideEditor(ex, ey));
  if (!LongPipeEditing() && Option(kButtonRotary) == kRotaryCustom) {
    RotatePressPoint = {static_cast<uint16_t>(x), static_cast<uint16_t>(y)};
  }
  if (PressViewportHandle(x, y)) return;
  if (OverPanel(x, y)) PanelPress(PanelX(x), y);
  if (ProfileObjectChosen()) ProfileEditorPress(ex, ey, InsideEditor(ex, ey));
}

void OnMouseMove(int16_t x, int16_t y) {
  if (AttachEditorShown() && SelectedAttachHandle != 0) {
    AttachEditorDrag(EditorX(x), EditorY(y));
    return;
  }
  if (RotationDragMode() && RotatePressPoint.x != 0) {
    RotateDragOffset = {RotationSteps(x, RotatePressPoint.x), RotationSteps(y, RotatePressPoint.y)};
  }
  if (AreaCornerDrag != 0) MoveAreaCorner(PressPoint(x, y));
  if (RightDragActive) {
    const auto dx = static_cast<int16_t>(RightDragLastPoint.x - x);
    const auto dy = static_cast<int16_t>(RightDragLastPoint.y - y);
    RightDragLastPoint = {x, y};
    ScrollTexture(dx, dy);
  }
  if (MeshElementDragged()) DragElement(DragPoint(x, y));
  if (SegmentTurnDrag && ProfileObjectChosen()) SegmentTurnMove(x, y);
  if (ProfilePointDrag && ProfileObjectChosen() && x >= ScreenWidth - kEditorSize &&
      y >= ScreenHeight - kEditorAboveBottom) {
    ProfilePointMove(EditorX(x), EditorY(y));
  }
}

void OnLeftUp(int16_t x, int16_t y) {
  SelectedAttachHandle = 0;
  if (!LongPipeEditing()) RotatePressPoint.x = 0;
  AreaCornerDrag = 0;
  if (MeshElementDragged()) {
    if (LongPipeEditing()) {
      PickElement(DragPoint(x, y), PickPhase::Release, PipeControlPoints, PipeScreenPoints,
                  PipeControlPointCount());
    } else {
      PickElement(DragPoint(x, y), PickPhase::Release, Vertices, ScreenVertices, VertexCount);
    }
    ComputeTexCoords();
    ClearMeshDrag();
  }
  EndProfileDrags();
  if (OverPanel(x, y)) {
    PanelRelease(PanelX(x), y);
  } else {
    DrawPanel();
  }
}

void OnRightDown(int16_t x, int16_t y) {
  if (LongPipeEditing()) RotatePressPoint = {static_cast<uint16_t>(x), static_cast<uint16_t>(y)};
  RightDragActive = true;
  RightDragLastPoint = {x, y};
}

void OnRightUp() {
  RightDragActive = false;
  if (LongPipeEditing()) RotatePressPoint.x = 0;
}

void RandomLightAction() {
  RandomiseLights();
  NormaliseLightSources();
  BuildLightMap();
  BuildEnvironmentMap();
}

void DrawModelAction() {
  ClearTitleStrip();
  if (DrawModel() == kDrawModelFlat) BuildLightMap();
}

void TextureAction() {
  switch (Option(kButtonTexture)) {
    case kTextureStripes: FillTextureStripes(); break;
    case kTextureXor: FillTextureXor(); break;
    default: FillTextureWhite(); break;
  }
  BuildBumpMap();
}

// "do triang.": the split, or the message that the Mesh is too large for it.
void TriangulateAction() {
  if (!TriangulateArea(RotationMatrix)) {
    PlatformMessageBox(kTooLargeToSplitMessage);
    return;
  }
  ReallocateDerived();
  RebuildDerivedData();
}

// "bezier sr.": a piece of the tea set, or with "off " back to the object "cur object"
// names, rebuilt without the zoom change of choosing it.
void BezierSurfaceAction() {
  const uint8_t set = Option(kButtonBezierSurface);
  if (set == kBezierOff) {
    DispatchCurrentObject(false);
  } else {
    BuildBezierSurface(set);
  }
}

// "Long pipe": "edit" shows the curve, "calc" makes its tube the Mesh, and "off " brings
// back the object "cur object" names, without the zoom change of choosing it.
void LongPipeAction() {
  switch (Option(kButtonLongPipe)) {
    case kLongPipeEdit: StartPipeEdit(); break;
    case kLongPipeCalc: BuildLongPipe(); break;
    default: DispatchCurrentObject(false); break;
  }
}

// While the long pipe is edited the Mesh holds the curve's samples and three stale
// faces, not an object: the actions that would work on it or save it are ignored.
bool IgnoredWhilePipeEdited(uint16_t id) {
  switch (id - 1) {
    case kButtonSaveObject:
    case kButtonDisplace:
    case kButtonTriangulate:
    case kButtonRemoveUnused:
      return LongPipeEditing();
    default:
      return false;
  }
}

// The action of the button whose value just changed; buttons without one do nothing.
void RunAction(uint16_t id) {
  if (IgnoredWhilePipeEdited(id)) return;
  switch (id - 1) {
    case kButtonZoomIn:
      Zoom = Zoom * kZoomInFactor;
      break;
    case kButtonZoomOut:
      Zoom = Zoom * kZoomOutFactor;
      break;
    case kButtonTexMapping:
      ComputeTexCoords();
      break;
    case kButtonRandomLight:
      RandomLightAction();
      break;
    case kButtonDrawModel:
      DrawModelAction();
      break;
    case kButtonBumps:
      BuildBumpMap();
      break;
    case kButtonTexture:
      TextureAction();
      break;
    case kButtonSaveObject:
      SaveObject();
      break;
    case kButtonCurrentSegment:
      if (ProfileObjectChosen()) NextSegment();
      break;
    case kButtonDisplace:
      DisplaceVertices();
      RebuildDerivedData();
      break;
    case kButtonTriangulate:
      TriangulateAction();
      break;
    case kButtonCurrentObject:
      DispatchCurrentObject(true);
      break;
    case kButtonTextureColour:
      ChooseExcludedColour(Option(kButtonTextureColour));
      break;
    case kButtonDisplaceFactor:
      ChooseDisplaceFactor(Option(kButtonDisplaceFactor));
      break;
    case kButtonBezierSurface:
      BezierSurfaceAction();
      break;
    case kButtonRemoveUnused:
      VertexCount = RemoveUnusedVertices();
      RebuildDerivedData();
      break;
    case kButtonAttachEditor:
      DrawAttachEditor();
      PresentEditor();
      break;
    case kButtonRandomShadow:
      RandomiseShadow();
      NormaliseShadowPlane();
      break;
    case kButtonLongPipe:
      LongPipeAction();
      break;
    case kButtonPipeSegments:
      SetPipeSegmentCount();
      break;
    case kButtonPipeQuality:
      SetPipeSteps();
      break;
    default:
      break;
  }
}

}  // namespace

bool RotationDragMode() {
  return Option(kButtonLongPipe) == kLongPipeEdit || Option(kButtonRotary) == kRotaryCustom;
}

void MainWindowProc(const PlatformEvent& event) {
  switch (event.kind) {
    case EventKind::KeyDown: OnKeyDown(event.key); break;
    case EventKind::LeftDown: OnLeftDown(event.x, event.y); break;
    case EventKind::MouseMove: OnMouseMove(event.x, event.y); break;
    case EventKind::LeftUp: OnLeftUp(event.x, event.y); break;
    case EventKind::RightDown: OnRightDown(event.x, event.y); break;
    case EventKind::RightUp: OnRightUp(); break;
    case EventKind::Destroy: PlatformPostQuit(0); break;
    case EventKind::Quit: break;
  }
  if (PendingAction != 0) {
    RunAction(PendingAction);
    PendingAction = 0;
  }
}
