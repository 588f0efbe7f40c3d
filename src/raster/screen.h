// The screen layout and the per-pixel buffers, fixed at start-up.
#pragma once

#include <cstdint>

constexpr int kTitleStripHeight = 30;  // the Viewport starts at window row 30
constexpr int kPanelWidth = 400;
constexpr int kPanelHeight = 250;
constexpr int kEditorSize = 400;
constexpr int kEditorAboveBottom = 500;  // the editor area starts this many rows above the screen's bottom

struct DragRect {
  uint16_t left, top, right, bottom;
};

struct FloatPoint {
  float x, y;
};

// State owned by this unit.
extern uint16_t ScreenWidth;     // screen width rounded down to even
extern uint16_t ScreenHeight;    // screen height rounded down to even
extern uint16_t ViewportWidth;   // (ScreenWidth - 400) rounded down to a multiple of 4
extern uint16_t ViewportHeight;  // ScreenHeight - 100
extern int32_t ScreenCentre[4];  // (Viewport width / 2, Viewport height / 2, 0, 0)
extern DragRect DragLimits;      // viewport drags are clamped to this rectangle
extern FloatPoint SegmentBoxLimit;  // upper clamp of the selected-segment box
extern uint32_t* FrameBuffer;    // Viewport pixels 0x00RRGGBB, rows top first
extern uint32_t* DepthBuffer;    // one cell per pixel: IntDepth (z * 256) or FloatDepth
extern uint8_t* PickBuffer;      // 6 * Viewport pixels + 65536 bytes
extern uint8_t* ShadowMask;      // one byte per Viewport pixel

// Derives the sizes above (and the layout values of other units) from the screen size.
void SetScreenLayout(int screenWidth, int screenHeight);
// Allocates the four buffers, zero-filled; false when one cannot be had.
bool AllocateScreenBuffers();
void FreeScreenBuffers();

// The IntDepth and FloatDepth readings of the DepthBuffer.
inline int32_t* IntDepth() { return reinterpret_cast<int32_t*>(DepthBuffer); }
inline float* FloatDepth() { return reinterpret_cast<float*>(DepthBuffer); }

// The texture area's two corners in Viewport pixels; SetScreenLayout places them 7 pixels
// inside the Viewport's corners; the texture-area editor moves them.
extern FloatPoint TextureArea[2];
