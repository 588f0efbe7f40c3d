// The control panel: its bitmap, its drawing, and the clicks and keys that advance the
// buttons' values.
#pragma once

#include <cstdint>

#include "mesh/options.h"

// State owned by this unit.
alignas(64) extern uint32_t PanelBitmap[400 * 250];  // the panel's pixels 0x00RRGGBB
extern bool PanelChanged;  // PanelBitmap drawn since PresentPanel last sent it
extern uint16_t PendingAction;  // Id of the button changed last whose action has not run; 0 none

// Redraws the whole PanelBitmap from the table (every button unpressed) and presents it.
void DrawPanel();
// x, y in PanelBitmap pixels. Arms the first button containing the point, marks it
// pressed and presents the panel; nothing when no button contains it.
void PanelPress(int16_t x, int16_t y);
// Advances the value of the first button containing the point if it is armed, disarms it
// and posts its Id as PendingAction; then DrawPanel in every case.
void PanelRelease(int16_t x, int16_t y);
// Advances the value of the first button whose Key or Key2 is the virtual-key code and
// posts its Id; then DrawPanel. A key of no button changes nothing and draws nothing.
void PanelKey(uint16_t key);
// True when Left <= x <= Right and Top <= y <= Bottom, compared as signed 16-bit values.
bool PointInRect(int16_t x, int16_t y, const PanelButton& button);
