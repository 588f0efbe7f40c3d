// The attach editor's handles.
#include "ui/attach_editor.h"

#include "render/frame.h"
#include "ui/editor_bitmap.h"
#include "ui/present.h"

// Draws three handles, each stamped with its own id, into the editor bitmap, so a press finds its
// handle by reading back the pixel under the mouse. A drag then writes the point straight into the
// attach values and redraws the markers from them.
uint8_t SelectedAttachHandle = 0;

namespace {

constexpr uint8_t kPositionHandle = 1, kDepthHandle = 2, kSizeHandle = 3;
constexpr int16_t kDepthHandleX = 5, kSizeHandleX = 390;  // the left and right edges
constexpr uint32_t kPositionColour = 0x0000FFFF;  // cyan
constexpr uint32_t kDepthColour = 0x00FF00FF;     // magenta
constexpr uint32_t kSizeColour = 0x00FFFF00;      // yellow

}  // namespace

void DrawAttachEditor() {
  ClearEditorBitmap();
  DrawEditorMarker(static_cast<int16_t>(AttachX), static_cast<int16_t>(AttachY), kPositionHandle,
                   kPositionColour);
  DrawEditorMarker(kDepthHandleX, static_cast<int16_t>(AttachDepth), kDepthHandle, kDepthColour);
  DrawEditorMarker(kSizeHandleX, AttachScale, kSizeHandle, kSizeColour);
}

void AttachEditorPress(int x, int y, bool inside) {
  SelectedAttachHandle = 0;
  // EditorIdAt indexes the bitmap without a bounds test, so outside points must stop here, with
  // the selection already cleared.
  if (!inside) return;
  const uint8_t id = EditorIdAt(x, y);
  if (id >= kPositionHandle && id <= kSizeHandle) SelectedAttachHandle = id;
}

void AttachEditorDrag(int16_t x, int16_t y) {
  switch (SelectedAttachHandle) {
    case kPositionHandle:
      // The cast keeps negative points: x = -3 is stored as 65533 and DrawAttachEditor casts it
      // back to -3.
      AttachX = static_cast<uint16_t>(x);
      AttachY = static_cast<uint16_t>(y);
      break;
    case kDepthHandle: AttachDepth = static_cast<uint16_t>(y); break;
    case kSizeHandle: AttachScale = y; break;
    default: return;
  }
  DrawAttachEditor();
  PresentEditor();
}
