// Presentation of the Viewport, the panel, the editor and the title strip.
#include "ui/present.h"

#include "platform/platform.h"
#include "raster/screen.h"
#include "ui/editor_bitmap.h"
#include "ui/panel.h"

const char DrawModelNames[18][37] = {
    "Shadow + spot light                 ",
    "Flat Shading                        ",
    "Gouraud Shading                     ",
    "Spherical Environment Mapping       ",
    "Bump Mapping                        ",
    "Texture Maping                      ",
    "Gouraud Shading and Texture Mapping ",
    "Double Texture Mapping              ",
    "Bump and Texture Mapping Pararell   ",
    "Gouraud Shaded Line                 ",
    "Flat Shading with Float zBuffer     ",
    "Textured Line - Env. Mapping        ",
    "Textured Line                       ",
    "Simple line without z coord. interp.",
    "Nodes of object                     ",
    "Real Phongs Shading                 ",
    "Tex. with bilinear filtering + Phong",
    "Glass like rendering                ",
};

namespace {
constexpr int kNameX = 10, kNameY = 10;
constexpr int kNameLength = 36;
}  // namespace

// Only the part of the FrameBuffer that may have changed since the last copy is sent;
// when the render threads have sent it already, the window only learns of it.
void PresentViewport() {
  const bool sent = UnpresentedViewportAreaSent();
  const PixelArea area = TakeUnpresentedViewportArea();
  if (IsEmpty(area)) return;
  if (sent) {
    PlatformPixelsCopied(area.left, kTitleStripHeight + area.top, area.right - area.left,
                         area.bottom - area.top);
    return;
  }
  const size_t start = static_cast<size_t>(area.top) * ViewportWidth + static_cast<size_t>(area.left);
  PlatformCopyPixelBlock(FrameBuffer + start, ViewportWidth, area.right - area.left,
                         area.bottom - area.top, area.left, kTitleStripHeight + area.top);
}

// The rows are compared only when the panel has been drawn since it was last sent.
void PresentPanel() {
  if (PanelChanged) {
    PlatformCopyPixels(PanelBitmap, kPanelWidth, kPanelHeight, ScreenWidth - kPanelWidth, 0);
  } else {
    PlatformCopyUnchangedPixels(PanelBitmap, kPanelWidth, kPanelHeight, ScreenWidth - kPanelWidth, 0);
  }
  PanelChanged = false;
}

void PresentEditor() {
  PlatformCopyPixels(EditorBitmap, kEditorSize, kEditorSize, ScreenWidth - kEditorSize,
                     ScreenHeight - kEditorAboveBottom);
}

void ClearTitleStrip() { PlatformFillRect(0, 0, 0, ViewportWidth, kTitleStripHeight); }

void ShowDrawModelName() {
  PlatformDrawText(kNameX, kNameY, DrawModelNames[DrawModel()], kNameLength);
}
