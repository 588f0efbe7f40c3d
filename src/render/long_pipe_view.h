// The long pipe's editing frame: the curve through its control points, the control
// polygon and the control points' handles, drawn instead of the Mesh while "Long pipe"
// is "edit".
#pragma once

#include <cstdint>

constexpr uint32_t kCurveSampleColour = 0x00FFFFFF;  // white

// Replaces RenderFrame while "Long pipe" is "edit". Turns and zooms the control points
// as RenderFrame turns the Mesh (ScreenMatrix keeps that matrix, which a drag's release
// inverts) into PipeScreenPoints, moves the dragged one by the drag, samples the curve
// into ScreenVertices, and draws on a cleared FrameBuffer the samples as white points,
// the control polygon in green and a vertex-layout handle at each control point.
// Samples outside the Viewport are not plotted; a polygon side is drawn only when both
// its ends round (ties to even) into the Viewport.
void LongPipeEditFrame();
