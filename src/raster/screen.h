// The screen layout and the per-pixel buffers, fixed at start-up.
#pragma once

#include <cstdint>

#include "raster/scan.h"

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
// The FrameBuffer and the DepthBuffer: every writer of either reports what it drew into
// ThreadSpanArea (the scan-converted spans do so, raster/scan.h) or calls
// ForgetViewportInk, since a frame clears and presents only what the last one drew.
extern uint32_t* FrameBuffer;    // Viewport pixels 0x00RRGGBB, rows top first
extern uint32_t* DepthBuffer;    // one cell per pixel: IntDepth (z * 256) or FloatDepth
extern uint8_t* PickBuffer;      // 6 * Viewport pixels + 65536 bytes
extern uint8_t* ShadowMask;      // one byte per Viewport pixel, all clear (0) between frames

// Derives the sizes above (and the layout values of other units) from the screen size.
void SetScreenLayout(int screenWidth, int screenHeight);
// Allocates the four buffers, zero-filled; false when one cannot be had.
bool AllocateScreenBuffers();
void FreeScreenBuffers();

// What a frame's buffers hold outside what it drew: kClearBackground, FrameBuffer pixels
// 0 and DepthBuffer cells the depth clear, or another picture a draw model lays under
// every frame (its key names the picture and everything it is drawn from).
constexpr uint64_t kClearBackground = 0;

// What is known of the FrameBuffer and the DepthBuffer between frames, so that a frame
// clears, and the window is sent, only the pixels that may have changed.
struct ViewportInkRecord {
  bool known;             // inked and unpresented below hold
  PixelArea inked;        // outside it the buffers hold the background below
  uint32_t depthClear;    // the DepthBuffer clear of the frame that drew them
  uint64_t background;    // kClearBackground or the key of the frame's own background
  PixelArea unpresented;  // outside it the window shows the FrameBuffer as it is
  bool framePending;      // a frame began since the window was last sent the Viewport
  bool sentByBands;       // the render threads have sent their bands' part of unpresented
};

// State owned by this unit.
extern ViewportInkRecord ViewportInk;

// For a writer of the FrameBuffer or the DepthBuffer that does not report what it drew:
// the next frame clears, and the window is sent, the whole Viewport.
void ForgetViewportInk();
// The whole Viewport as an area.
PixelArea WholeViewport();
// Begins a frame that clears the DepthBuffer to depthClear and the FrameBuffer to 0 (or,
// blurred, fades the whole FrameBuffer instead), or lays the background of that key under
// its drawing: returns the area to clear (or to lay the background over), which is the
// area the last frame drew when everything outside it is known to hold that background
// already, and the whole Viewport otherwise.
PixelArea BeginViewportFrame(uint32_t depthClear, bool blurred,
                             uint64_t background = kClearBackground);
// Ends the frame begun last: its drawers reached drawn.
void EndViewportFrame(const PixelArea& drawn);
// The area of the FrameBuffer that may differ from the window's copy, to be sent now;
// the whole Viewport when anything but a frame may have drawn since the last call.
PixelArea TakeUnpresentedViewportArea();

// Sends the window, from a render thread, the part of its band (or tile) that may have
// changed this frame: what the frame began with unpresented, and what the band's spans
// reached. No two threads share a band, and the main thread waits meanwhile.
void PresentBandPart(const PixelArea& band, const PixelArea& reached);
// After a frame's render threads have all ended, every band having sent its part: the
// area TakeUnpresentedViewportArea gives next is then in the window already, unless
// something else has drawn since.
void NoteViewportSentByBands();
// True when the area TakeUnpresentedViewportArea is about to give is in the window
// already and needs only to be noted as changed.
bool UnpresentedViewportAreaSent();

// Sets the pixels of area to 0 in the FrameBuffer and its cells to depthClear in the
// DepthBuffer; area lies inside the Viewport.
void ClearViewportArea(const PixelArea& area, uint32_t depthClear);

// The IntDepth and FloatDepth readings of the DepthBuffer.
inline int32_t* IntDepth() { return reinterpret_cast<int32_t*>(DepthBuffer); }
inline float* FloatDepth() { return reinterpret_cast<float*>(DepthBuffer); }

// The texture area's two corners in Viewport pixels; SetScreenLayout places them 7 pixels
// inside the Viewport's corners; the texture-area editor moves them.
extern FloatPoint TextureArea[2];
