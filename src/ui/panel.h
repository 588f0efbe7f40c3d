// The control panel: the table of 31 option buttons whose values are the program's options.
#pragma once

#include <cstdint>

constexpr uint16_t kButtonIdle = 0;
constexpr uint16_t kButtonArmed = 1;       // pressed with the mouse, not yet released over it
constexpr uint16_t kTableEnd = 0xFFFF;     // State of the record that ends the table

struct PanelButton {
  uint16_t State;  // kButtonIdle, kButtonArmed, or kTableEnd
  uint16_t Left, Top, Right, Bottom;  // rectangle in PanelBitmap pixels, edges inclusive
  char Label[11];                     // 10 characters padded with spaces
  uint8_t ValueCount;
  uint8_t Value;                      // 0 .. ValueCount - 1: the option
  const char (*ValueNames)[5];        // ValueCount names of 4 characters, or nullptr
  uint16_t Id;                        // 1 .. 31, the pending-action code
  uint16_t Key;                       // virtual-key code that cycles the button
  uint16_t Key2;                      // second key, 0 = none
};

// Index of each button in PanelButtons (its Id minus 1).
enum ButtonIndex : int {
  kButtonRotary,
  kButtonMotionBlur,
  kButtonZoomIn,
  kButtonZoomOut,
  kButtonTexMapping,
  kButtonRandomLight,
  kButtonDrawModel,
  kButtonBumps,
  kButtonTexture,
  kButtonSaveObject,
  kButtonRunStop,
  kButtonCurrentSegment,
  kButtonDisplace,
  kButtonTriangulate,
  kButtonCurrentObject,
  kButtonRandomShadow,
  kButtonEditMesh,
  kButtonSetTextureArea,
  kButtonTextureColour,
  kButtonDisplaceFactor,
  kButtonBezierSurface,
  kButtonBezierTolerance,
  kButtonBezierDerives,
  kButtonWholeOrPositive,
  kButtonSpeed,
  kButtonRemoveUnused,
  kButtonLongPipe,
  kButtonPipeSegments,
  kButtonPipeCurve,
  kButtonPipeQuality,
  kButtonAttachEditor,
  kButtonCount
};

// State owned by this unit.
alignas(64) extern uint32_t PanelBitmap[400 * 250];  // the panel's pixels 0x00RRGGBB
extern PanelButton PanelButtons[kButtonCount + 1];  // ended by a record with State 0xFFFF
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

// The current value of a button: the option it holds.
inline uint8_t Option(ButtonIndex button) { return PanelButtons[button].Value; }

// The draw model, 0 .. 17: the value of "dr. model".
inline int DrawModel() { return PanelButtons[kButtonDrawModel].Value; }
