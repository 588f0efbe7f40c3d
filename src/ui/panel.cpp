// The control panel: its drawing, and the clicks and keys that advance the buttons'
// values.
#include "ui/panel.h"

#include "platform/platform.h"
#include "raster/fill.h"
#include "raster/screen.h"
#include "raster/draw2d.h"
#include "ui/present.h"

// Drives the control panel from the PanelButtons table, which holds both the layout and the
// current values. A press arms a button; a release on an armed button, or a key, advances its
// value and posts its Id in PendingAction. The bitmap is then redrawn from the table and
// presented.
bool PanelChanged = true;
uint16_t PendingAction = 0;
alignas(64) uint32_t PanelBitmap[400 * 250] = {};

namespace {

constexpr uint32_t kPanelWords = kPanelWidth * kPanelHeight;
constexpr uint32_t kPanelStride = kPanelWidth;
constexpr int kLabelOffset = 3;      // label x from the button's left edge
constexpr int kValueNameOffset = 93;  // value name x, right of the rectangle
constexpr int kPressedInset = 2;      // the pressed mark lies two pixels inside the outline

// Table order decides between overlapping buttons, and the scan stops only at the kTableEnd entry.
PanelButton* ButtonAt(int16_t x, int16_t y) {
  for (PanelButton* b = PanelButtons; b->State != kTableEnd; ++b) {
    if (PointInRect(x, y, *b)) return b;
  }
  return nullptr;
}

// Key2 0 means no second key, so code 0 is bound to no button.
PanelButton* ButtonForKey(uint16_t key) {
  if (key == 0) return nullptr;
  for (PanelButton* b = PanelButtons; b->State != kTableEnd; ++b) {
    if (b->Key == key || b->Key2 == key) return b;
  }
  return nullptr;
}

void AdvanceValue(PanelButton& button) {
  // Wraps to 0 after the last value, so with ValueCount 3 a Value of 2 becomes 0. ValueCount must
  // not be 0.
  button.Value = static_cast<uint8_t>((button.Value + 1) % button.ValueCount);
  // There is one slot, so a second change before the action has run replaces the first Id.
  PendingAction = button.Id;
}

void DrawButton(const PanelButton& b) {
  DrawRect(b.Left, b.Top, b.Right, b.Bottom);
  DrawText(PanelBitmap, kPanelStride, b.Left + kLabelOffset, b.Top, b.Label);
  if (b.ValueNames != nullptr) {
    DrawText(PanelBitmap, kPanelStride, b.Left + kValueNameOffset, b.Top, b.ValueNames[b.Value]);
  }
}

}  // namespace

bool PointInRect(int16_t x, int16_t y, const PanelButton& button) {
  return static_cast<int16_t>(button.Left) <= x && x <= static_cast<int16_t>(button.Right) &&
         static_cast<int16_t>(button.Top) <= y && y <= static_cast<int16_t>(button.Bottom);
}

void DrawPanel() {
  FillWords(PanelBitmap, kPanelWords, 0);
  // DrawRect takes no bitmap and draws with this state, so it must be set before the buttons are
  // drawn.
  SetDrawState(PanelBitmap, kPanelStride, kDrawGreen);
  for (const PanelButton* b = PanelButtons; b->State != kTableEnd; ++b) DrawButton(*b);
  // Must be set before PresentPanel, which picks its copy path by this flag and then clears it.
  PanelChanged = true;
  PresentPanel();
}

void PanelPress(int16_t x, int16_t y) {
  PanelButton* button = ButtonAt(x, y);
  if (button == nullptr) return;
  SetDrawState(PanelBitmap, kPanelStride, kDrawGreen);
  // Drawn over the existing picture; the DrawPanel in PanelRelease wipes the mark by redrawing
  // everything.
  DrawRect(button->Left + kPressedInset, button->Top + kPressedInset,
           button->Right - kPressedInset, button->Bottom - kPressedInset);
  button->State = kButtonArmed;
  PanelChanged = true;
  PresentPanel();
}

void PanelRelease(int16_t x, int16_t y) {
  PanelButton* button = ButtonAt(x, y);
  if (button != nullptr && button->State == kButtonArmed) {
    button->State = kButtonIdle;
    AdvanceValue(*button);
  }
  DrawPanel();
}

void PanelKey(uint16_t key) {
  PanelButton* button = ButtonForKey(key);
  if (button == nullptr) return;
  AdvanceValue(*button);
  DrawPanel();
}
