// The viewport overlays: the Bezier control net and its markers, and the texture area.
#include "render/overlays.h"

#include "mesh/matrix.h"
#include "mesh/options.h"
#include "raster/draw2d.h"
#include "raster/pick.h"
#include "raster/rounding.h"
#include "raster/screen.h"
#include "render/frame.h"

Vec3 ControlNetPoints[kMaxBezierPointCount + 1] = {};

namespace {

constexpr int kNetSide = 4;  // control points per row and column of a patch's net

bool ControlNetShown() {
  return Option(kButtonBezierSurface) != kBezierOff &&
         Option(kButtonBezierDerives) == kBezierDerivesOn;
}

// The net's segments keep their ends one pixel inside the Viewport's top and left.
bool NetEndInside(int32_t x, int32_t y) {
  return x >= 1 && x <= ViewportWidth - 1 && y >= 1 && y <= ViewportHeight - 1;
}

void DrawNetSegment(const Vec3& from, const Vec3& to) {
  const int32_t xa = RoundToInt(from.x), ya = RoundToInt(from.y);
  const int32_t xb = RoundToInt(to.x), yb = RoundToInt(to.y);
  if (NetEndInside(xa, ya) && NetEndInside(xb, yb)) DrawLine(xa, ya, xb, yb);
}

}  // namespace

void PlaceControlNet() {
  if (Option(kButtonBezierSurface) == kBezierOff) return;
  TransformPoints(ScreenMatrix, BezierControlPoints, ControlNetPoints, BezierPointCount);
  const float cx = static_cast<float>(ScreenCentre[0]), cy = static_cast<float>(ScreenCentre[1]);
  const float cz = static_cast<float>(ScreenCentre[2]);
  for (uint32_t i = 0; i < BezierPointCount; ++i) {
    ControlNetPoints[i].x += cx;
    ControlNetPoints[i].y += cy;
    ControlNetPoints[i].z += cz;
  }
}

void DrawViewportOverlays() {
  const bool controlNet = ControlNetShown();
  const bool textureArea = Option(kButtonSetTextureArea) == kTextureAreaOn;
  if (controlNet || textureArea) ClearPickBuffer();
  if (controlNet) {
    for (uint32_t patch = 0; patch < BezierPatchCount; ++patch) {
      DrawControlNet(BezierPatchIndices + patch * kPatchPointCount);
    }
    DrawControlPointMarkers(BezierPatchIndices, BezierPatchCount);
  }
  if (textureArea) DrawTextureArea();
}

void DrawControlNet(const uint16_t* patchIndices) {
  SetDrawState(FrameBuffer, ViewportWidth, kDrawGreen);
  const auto point = [patchIndices](int k) -> const Vec3& { return ControlNetPoints[patchIndices[k]]; };
  for (int row = 0; row < kNetSide; ++row) {
    for (int column = 0; column + 1 < kNetSide; ++column) {
      DrawNetSegment(point(kNetSide * row + column), point(kNetSide * row + column + 1));
    }
  }
  for (int k = 0; k + kNetSide < kPatchPointCount; ++k) DrawNetSegment(point(k), point(k + kNetSide));
}

void DrawControlPointMarkers(const uint16_t* patchIndices, uint32_t patchCount) {
  for (uint32_t i = 0; i < patchCount * kPatchPointCount; ++i) {
    const uint16_t index = patchIndices[i];
    DrawPickHandle(ControlNetPoints[index].x, ControlNetPoints[index].y, index);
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
