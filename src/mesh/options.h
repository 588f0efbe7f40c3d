// The program's options: the control panel's table of 31 buttons, whose current values
// every part of the program reads.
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
extern PanelButton PanelButtons[kButtonCount + 1];  // ended by a record with State 0xFFFF

// The current value of a button: the option it holds.
inline uint8_t Option(ButtonIndex button) { return PanelButtons[button].Value; }

// The values of "cur object": where the Mesh comes from.
enum CurrentObject : uint8_t {
  kObjectFile,             // "file"
  kObjectHeart,            // "hrt "
  kObjectTetrahedron,      // "tetr"
  kObjectRotationSurface,  // "r.s."
  kObjectPipe,             // "pipe"
  kObjectPipeAndSurface,   // "r.sp"
};

// True while "cur object" names one of the objects swept from the profile, which the
// profile editor shapes.
inline bool ProfileObjectChosen() {
  return PanelButtons[kButtonCurrentObject].Value >= kObjectRotationSurface;
}

// The draw model, 0 .. 17: the value of "dr. model".
inline int DrawModel() { return PanelButtons[kButtonDrawModel].Value; }
