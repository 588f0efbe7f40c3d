// Screen layout and per-pixel buffers.
#include "raster/screen.h"

#include "platform/platform.h"
#include "raster/fill.h"

// Derives the layout from the screen size, holds the Viewport's buffers and tracks which rectangle
// a frame must clear and the window must be sent. SetScreenLayout comes before
// AllocateScreenBuffers, which takes its sizes from it. A frame runs from BeginViewportFrame
// through clearing and drawing to EndViewportFrame and TakeUnpresentedViewportArea. They share
// ViewportInk, and while its known flag is down the next frame clears and sends the whole
// Viewport.
uint16_t ScreenWidth = 0;
uint16_t ScreenHeight = 0;
uint16_t ViewportWidth = 0;
uint16_t ViewportHeight = 0;
int32_t ScreenCentre[4] = {0, 0, 0, 0};
DragRect DragLimits = {};
FloatPoint SegmentBoxLimit = {};
FloatPoint TextureArea[2] = {};
uint32_t* FrameBuffer = nullptr;
uint32_t* DepthBuffer = nullptr;
uint8_t* PickBuffer = nullptr;
uint8_t* ShadowMask = nullptr;
ViewportInkRecord ViewportInk = {false, kNoPixels, 0, kClearBackground, kNoPixels, false, false};

namespace {

constexpr int kRightColumn = 400;  // panel and editor column
constexpr int kBottomRows = 100;   // rows below the Viewport
constexpr int kDragMargin = 6;
constexpr int kTextureAreaMargin = 7;
constexpr int kSegmentBoxMargin = 3;

// Widened before multiplying: two uint16_t factors would promote to int, which 65535 * 65535
// overflows.
size_t ViewportPixels() { return size_t{ViewportWidth} * ViewportHeight; }

}  // namespace

void SetScreenLayout(int screenWidth, int screenHeight) {
  ScreenWidth = static_cast<uint16_t>(screenWidth & ~1);
  ScreenHeight = static_cast<uint16_t>(screenHeight & ~1);
  // A screen 1367 wide gives ScreenWidth 1366, then 966 rounded down to 964. The screen must
  // exceed 400 by 100, as the differences are stored unsigned.
  ViewportWidth = static_cast<uint16_t>((ScreenWidth - kRightColumn) & ~3);
  ViewportHeight = static_cast<uint16_t>(ScreenHeight - kBottomRows);
  ScreenCentre[0] = ViewportWidth / 2;
  ScreenCentre[1] = ViewportHeight / 2;
  ScreenCentre[2] = 0;
  ScreenCentre[3] = 0;
  SegmentBoxLimit = {static_cast<float>(ViewportWidth - kSegmentBoxMargin),
                     static_cast<float>(ViewportHeight - kSegmentBoxMargin)};
  DragLimits = {kDragMargin, kDragMargin, static_cast<uint16_t>(ViewportWidth - kDragMargin),
                static_cast<uint16_t>(ViewportHeight - kDragMargin)};
  // The texture area starts as the Viewport less a margin of 7 pixels.
  TextureArea[0] = {static_cast<float>(kTextureAreaMargin), static_cast<float>(kTextureAreaMargin)};
  TextureArea[1] = {static_cast<float>(ViewportWidth - kTextureAreaMargin),
                    static_cast<float>(ViewportHeight - kTextureAreaMargin)};
  ForgetViewportInk();
}

bool AllocateScreenBuffers() {
  const size_t pixels = ViewportPixels();
  // Each allocation is tried only if the one before succeeded, so ShadowMask alone tells the
  // outcome. After a failure the earlier buffers stay allocated until FreeScreenBuffers.
  FrameBuffer = static_cast<uint32_t*>(PlatformAllocate(pixels * 4));
  DepthBuffer = FrameBuffer ? static_cast<uint32_t*>(PlatformAllocate(pixels * 4)) : nullptr;
  PickBuffer = DepthBuffer ? static_cast<uint8_t*>(PlatformAllocate(pixels * 6 + 65536)) : nullptr;
  ShadowMask = PickBuffer ? static_cast<uint8_t*>(PlatformAllocate(pixels)) : nullptr;
  ForgetViewportInk();
  return ShadowMask != nullptr;
}

void FreeScreenBuffers() {
  PlatformFree(FrameBuffer);
  PlatformFree(DepthBuffer);
  PlatformFree(PickBuffer);
  PlatformFree(ShadowMask);
  FrameBuffer = DepthBuffer = nullptr;
  PickBuffer = ShadowMask = nullptr;
}

void ForgetViewportInk() { ViewportInk.known = false; }

PixelArea WholeViewport() { return {0, 0, ViewportWidth, ViewportHeight}; }

PixelArea BeginViewportFrame(uint32_t depthClear, bool blurred, uint64_t background) {
  ViewportInkRecord& ink = ViewportInk;
  const bool partial =
      ink.known && ink.depthClear == depthClear && ink.background == background && !blurred;
  const PixelArea clear = partial ? ink.inked : WholeViewport();
  // The window still shows what is now cleared, so that area must be sent too: with columns 10 to
  // 50 inked last time and 30 to 70 drawn now, 10 to 70 are sent.
  ink.unpresented = partial ? Union(ink.unpresented, clear) : WholeViewport();
  // A blurred frame leaves faded pixels anywhere, so known stays false and the next frame clears
  // everything. inked restarts empty, hence clear is read from it first.
  ink = {!blurred, kNoPixels, depthClear, background, ink.unpresented, true, false};
  return clear;
}

void EndViewportFrame(const PixelArea& drawn) {
  // An empty rectangle other than kNoPixels, such as {5, 5, 5, 5}, would still stretch the unions.
  if (IsEmpty(drawn)) return;
  ViewportInk.inked = Union(ViewportInk.inked, drawn);
  ViewportInk.unpresented = Union(ViewportInk.unpresented, drawn);
}

// A call without a frame since the last one follows some other drawing (or none): the
// whole Viewport is sent, and the next frame clears it whole.
PixelArea TakeUnpresentedViewportArea() {
  ViewportInkRecord& ink = ViewportInk;
  const bool known = ink.known && ink.framePending;
  const PixelArea area = known ? Intersection(ink.unpresented, WholeViewport()) : WholeViewport();
  ink.known = known;
  ink.unpresented = kNoPixels;
  ink.framePending = false;
  ink.sentByBands = false;
  return area;
}

void PresentBandPart(const PixelArea& band, const PixelArea& reached) {
  // ViewportInk is only read here, so bands can run this concurrently; reached supplies the
  // drawing that EndViewportFrame adds to the record.
  const PixelArea area = Intersection(band, Union(ViewportInk.unpresented, reached));
  if (IsEmpty(area)) return;
  const size_t start = static_cast<size_t>(area.top) * ViewportWidth + static_cast<size_t>(area.left);
  PlatformCopyPixelRows(FrameBuffer + start, ViewportWidth, area.right - area.left,
                        area.bottom - area.top, area.left, kTitleStripHeight + area.top);
}

void NoteViewportSentByBands() { ViewportInk.sentByBands = true; }

// Ask before TakeUnpresentedViewportArea, which lowers both frame flags. A blurred frame gives
// false even when the bands have sent it.
bool UnpresentedViewportAreaSent() {
  const ViewportInkRecord& ink = ViewportInk;
  return ink.known && ink.framePending && ink.sentByBands;
}

void ClearViewportArea(const PixelArea& area, uint32_t depthClear) {
  if (IsEmpty(area)) return;
  const size_t width = ViewportWidth;
  const uint32_t columns = static_cast<uint32_t>(area.right - area.left);
  for (int32_t y = area.top; y < area.bottom; ++y) {
    const size_t start = static_cast<size_t>(y) * width + static_cast<size_t>(area.left);
    FillWords(FrameBuffer + start, columns, 0);
    // The word is stored as raw bits, so for FloatDepth readers depthClear must be a float's bit
    // pattern.
    FillWords(DepthBuffer + start, columns, depthClear);
  }
}
