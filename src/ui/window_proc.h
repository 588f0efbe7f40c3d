// The window procedure: every key and mouse gesture, and the actions they start.
#pragma once

#include <cstdint>

#include "platform/platform.h"

struct WindowPoint16 {
  uint16_t x, y;  // window client pixels
};

struct RotationOffset {
  uint16_t horizontal, vertical;  // mouse offset in steps of 4 pixels, 16-bit wrap
};

struct SignedPoint16 {
  int16_t x, y;  // window client pixels
};

// State owned by this unit.
extern WindowPoint16 RotatePressPoint;   // where the rotation drag began; x = 0: no drag
// Offset of the rotation drag; kept after the drag ends. While "rotary" is "cust" or
// "Long pipe" is "edit" the frame loop takes AngleX from the low 8 bits of horizontal
// and AngleY from the low 8 bits of vertical.
extern RotationOffset RotateDragOffset;
extern bool RightDragActive;             // the right button is held
extern SignedPoint16 RightDragLastPoint;  // window point of the last right-button drag step
extern bool LeftButtonHeld;              // between a left-button press and its release

// True while the view turns with the mouse: "rotary" is "cust" or "Long pipe" is "edit".
bool RotationDragMode();

// Handles one window message between two frames, then runs the pending action a panel
// button or key posted. The destroy message and Escape post the quit message. A message
// that changed the Mesh (a whole left-button drag counts as one) becomes an undo step.
void MainWindowProc(const PlatformEvent& event);
