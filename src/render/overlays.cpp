// The viewport overlays: the Bezier control net and its markers, the texture area and
// the selected-segment box.
#include "render/overlays.h"

#include <algorithm>

#include "mesh/matrix.h"
#include "mesh/options.h"
#include "objects/profile.h"
#include "objects/sweeps.h"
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

struct VertexRange {
  uint32_t first, count;
};

// The vertices of the segment "cur.segm." selects, cut to those the Mesh has.
VertexRange SelectedSegmentVertices() {
  const uint32_t n = SegmentVertexCount;
  const bool second = CurrentSegment != 0;
  VertexRange range = {0, 0};
  switch (Option(kButtonCurrentObject)) {
    case kObjectRotationSurface: range = {second ? kSegmentBlock : 0, kSegmentBlock}; break;
    case kObjectPipe: range = {second ? n : 0, n}; break;
    case kObjectPipeAndSurface: range = {second ? n : 0, second ? kSegmentBlock : n}; break;
    default: break;
  }
  if (range.first >= VertexCount) return {0, 0};
  range.count = std::min(range.count, VertexCount - range.first);
  return range;
}

// value limited to lo .. hi; a value that is not a number gives lo.
float Limit(float value, float lo, float hi) {
  if (value > hi) return hi;
  return value >= lo ? value : lo;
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
  if (ProfileObjectChosen()) DrawSegmentBox();
}

void DrawControlNet(const uint16_t* patchIndices) {
  SetDrawState(FrameBuffer, ViewportWidth, kDrawGreen);
  const auto point = [patchIndices](int k) -> const Vec3& {
    return ControlNetPoints[patchIndices[k]];
  };
  for (int row = 0; row < kNetSide; ++row) {
    for (int column = 0; column + 1 < kNetSide; ++column) {
      DrawNetSegment(point(kNetSide * row + column), point(kNetSide * row + column + 1));
    }
  }
  for (int k = 0; k + kNetSide < kPatchPointCount; ++k) {
    DrawNetSegment(point(k), point(k + kNetSide));
  }
}

void DrawControlPointMarkers(const uint16_t* patchIndices, uint32_t patchCount) {
  for (uint32_t i = 0; i < patchCount * kPatchPointCount; ++i) {
    const uint16_t index = patchIndices[i];
    DrawPickHandle(ControlNetPoints[index].x, ControlNetPoints[index].y, index);
  }
}

// A segment partly or wholly off the Viewport gets a box on its border: both corners
// are limited on both sides, so that the outline never leaves the FrameBuffer.
void DrawSegmentBox() {
  const VertexRange range = SelectedSegmentVertices();
  if (range.count == 0) return;
  FloatPoint lo = {ScreenVertices[range.first].x, ScreenVertices[range.first].y};
  FloatPoint hi = lo;
  for (uint32_t i = range.first + 1; i < range.first + range.count; ++i) {
    const Vec3& p = ScreenVertices[i];
    hi = {std::max(hi.x, p.x), std::max(hi.y, p.y)};
    lo = {std::min(lo.x, p.x), std::min(lo.y, p.y)};
  }
  constexpr float kBoxMin = 1.0f;
  SetDrawState(FrameBuffer, ViewportWidth, kDrawGreen);
  DrawRect(RoundToInt(Limit(lo.x, kBoxMin, SegmentBoxLimit.x)),
           RoundToInt(Limit(lo.y, kBoxMin, SegmentBoxLimit.y)),
           RoundToInt(Limit(hi.x, kBoxMin, SegmentBoxLimit.x)),
           RoundToInt(Limit(hi.y, kBoxMin, SegmentBoxLimit.y)));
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
