// The long pipe's editing frame.
#include "render/long_pipe_view.h"

#include "mesh/matrix.h"
#include "mesh/mesh.h"
#include "objects/long_pipe.h"
#include "raster/draw2d.h"
#include "raster/fill.h"
#include "raster/pick.h"
#include "raster/rounding.h"
#include "raster/screen.h"
#include "render/frame.h"

namespace {

bool InsideViewport(int32_t x, int32_t y) {
  return x >= 0 && x < ViewportWidth && y >= 0 && y < ViewportHeight;
}

// The control points as this frame shows them; the dragged one follows the mouse in x
// and y. A drag begun on an element that is not a control point of this curve (before
// the edit began, or of more points than "Lp segs cn" now gives) moves nothing.
void PlaceControlPoints() {
  const uint32_t count = PipeControlPointCount();
  TransformPoints(ScreenMatrix, PipeControlPoints, PipeScreenPoints, count);
  const float centreX = static_cast<float>(ScreenCentre[0]);
  const float centreY = static_cast<float>(ScreenCentre[1]);
  const float centreZ = static_cast<float>(ScreenCentre[2]);
  for (uint32_t i = 0; i < count; ++i) {
    PipeScreenPoints[i] = {PipeScreenPoints[i].x + centreX, PipeScreenPoints[i].y + centreY,
                           PipeScreenPoints[i].z + centreZ};
  }
  if (DraggedVertex == 0 || DraggedVertex - 1u >= count) return;
  Vec3& dragged = PipeScreenPoints[DraggedVertex - 1u];
  dragged.x += static_cast<float>(int32_t{DragCurrentPoint.x} - int32_t{DragStartPoint.x});
  dragged.y += static_cast<float>(int32_t{DragCurrentPoint.y} - int32_t{DragStartPoint.y});
}

void PlotSamples() {
  const int32_t width = ViewportWidth;
  for (uint32_t i = 0; i < VertexCount; ++i) {
    const int32_t x = RoundToInt(ScreenVertices[i].x), y = RoundToInt(ScreenVertices[i].y);
    if (InsideViewport(x, y)) FrameBuffer[y * width + x] = kCurveSampleColour;
  }
}

void DrawControlPolygon() {
  SetDrawState(FrameBuffer, ViewportWidth, kDrawGreen);
  const uint32_t sides = PipeControlPointCount() - 1;
  for (uint32_t i = 0; i < sides; ++i) {
    const Vec3& from = PipeScreenPoints[i];
    const Vec3& to = PipeScreenPoints[i + 1];
    const int32_t xa = RoundToInt(from.x), ya = RoundToInt(from.y);
    const int32_t xb = RoundToInt(to.x), yb = RoundToInt(to.y);
    if (InsideViewport(xa, ya) && InsideViewport(xb, yb)) DrawLine(xa, ya, xb, yb);
  }
}

}  // namespace

void LongPipeEditFrame() {
  BuildRotationMatrix();
  ScreenMatrix = RotationMatrix;
  ScaleMatrix(ScreenMatrix, Zoom);
  PlaceControlPoints();
  HoldPipeSamples();
  SampleCurve(ScreenVertices);
  FillWords(FrameBuffer, uint32_t{ViewportWidth} * ViewportHeight, 0);
  ForgetViewportInk();  // the editing view does not report what it draws
  // Samples first, so that the polygon and the handles lie over the curve.
  PlotSamples();
  DrawControlPolygon();
  ClearPickBuffer();
  DrawPointHandles(&PipeScreenPoints[0].x, PipeControlPointCount());
}
