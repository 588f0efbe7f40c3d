// Band rendering: the faces of the frame handed to the draw model's drawer, on two or
// four render threads for the expensive draw models, and the band each thread owns.
#pragma once

#include <cstdint>

#include "raster/scan.h"

// Draws the transformed Mesh with the current draw model; returns when all is drawn.
// Draw models 0 to 8 run on two render threads (row bands), 15 to 17 on four
// (quadrants), 9 to 14 on the calling thread. Called once per frame by RenderFrame.
// Draw model 17 first runs its depth pre-pass over all faces on the calling thread.
// With clearBands, for a draw model of DrawModelClearsInBands, each render thread first
// clears its band of the FrameBuffer to 0 and of the DepthBuffer to depthClear.
void RasterizeFrame(bool clearBands, uint32_t depthClear);
// True for the draw models whose render threads may clear their own bands: those on
// render threads that draw nothing before them (1 to 8, 15 and 16).
bool DrawModelClearsInBands(int model);
// Draws the Mesh with the current draw model into the band of render thread `thread`
// (0 to 3); the thread is ignored by draw models 9 to 14.
void DrawBand(int thread);
// The band of render thread `thread` for drawModel: the top or bottom half for 0 to 8,
// a quadrant (0 top left, 1 top right, 2 bottom left, 3 bottom right) for 15 to 17,
// the whole Viewport otherwise.
RenderBand ThreadBand(int drawModel, int thread);
// Derives each vertex's corner (rounded screen position and depth) and the map
// coordinates of its rotated normal for this frame's faces; RasterizeFrame runs it
// before the bands are drawn.
void DeriveCornerValues();
// Every face in Faces order handed to the current draw model's drawer, clipped to band
// (draw model 10 draws over the whole Viewport), with the values of the last
// DeriveCornerValues; for the line models 9, 11, 12 and 13 every edge in Edges order,
// over the whole Viewport. Draws nothing for a draw model with neither.
void DrawFacesInBand(const RenderBand& band);
