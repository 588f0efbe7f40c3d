// The viewport overlays: the texture area.
#include "render/overlays.h"

#include "mesh/options.h"
#include "raster/draw2d.h"
#include "raster/pick.h"
#include "raster/rounding.h"
#include "raster/screen.h"

void DrawViewportOverlays() {
  if (Option(kButtonSetTextureArea) == kTextureAreaOn) {
    ClearPickBuffer();
    DrawTextureArea();
  }
}

void DrawTextureArea() {
  SetDrawState(FrameBuffer, ViewportWidth, kDrawGreen);
  const FloatPoint& corner1 = TextureArea[0];
  const FloatPoint& corner2 = TextureArea[1];
  DrawRect(RoundToInt(corner2.x), RoundToInt(corner2.y), RoundToInt(corner1.x),
           RoundToInt(corner1.y));
  DrawPickHandle(corner1.x, corner1.y, kAreaCorner1Handle);
  DrawPickHandle(corner2.x, corner2.y, kAreaCorner2Handle);
}
