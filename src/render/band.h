// Band rendering: the faces of the frame handed to the draw model's drawer, on two or
// four render threads for the expensive draw models, and the band each thread owns.
#pragma once

#include <cstdint>

#include "mesh/mesh.h"
#include "raster/scan.h"

constexpr int kFirstQuadrantModel = 15;  // 15 to 17: four quadrants, cut into row tiles
constexpr int kDrawModelGlass = 17;      // "Glass like rendering"

// State owned by this unit.
// Render threads asked for (--threads N), 0 for the specified counts: two row bands for
// draw models 0 to 8, four quadrants for 15 to 17, the calling thread for 9 to 14. N
// threads draw N row bands for 0 to 8 and 10, and for 15 to 17 the quadrants' halves
// of the Viewport split into row bands, N / 2 on each side (the left half takes the odd
// one). A row split leaves every pixel as it was; the halves keep their columns, so
// the clipped spans start where they do with four quadrants.
extern int RenderThreadCount;
// Set when the render threads of the coming RasterizeFrame are to do the frame's vertex
// work (TransformVertexRange) and derive the face bounds before they draw; RasterizeFrame
// clears it.
extern bool FrameVerticesOnThreads;

// Draws the transformed Mesh with the current draw model; returns when all is drawn.
// The bands of the draw model (BandCount) are drawn on render threads, or on the
// calling thread for 9 to 14 (and 10 with no RenderThreadCount). Called once per frame
// by RenderFrame. Each band of draw model 17 first runs the depth pre-pass over all
// faces for its own cells, which get the depths of one pass over the whole Viewport;
// its render threads share out row tiles of the quadrants' halves (at least four a
// half), each taking the next tile when it is free, which leaves every pixel as the
// quadrants draw it.
// With clearBands, for a draw model of DrawModelClearsInBands, each render thread first
// clears its band's part of clearArea in the FrameBuffer to 0 and in the DepthBuffer to
// depthClear. What the spans of all threads reached is added to the calling thread's
// ThreadSpanArea.
constexpr PixelArea kEveryPixel = {INT32_MIN, INT32_MIN, INT32_MAX, INT32_MAX};
void RasterizeFrame(bool clearBands, uint32_t depthClear, const PixelArea& clearArea = kEveryPixel);
// True for the draw models whose render threads may clear their own bands: those on
// render threads that draw nothing before them (0 to 8, 15 to 17, and 10 when
// RenderThreadCount puts it on render threads).
bool DrawModelClearsInBands(int model);
// Draws the Mesh with the current draw model into band `band` of BandCount (for draw
// model 0 the floor and the shadow first, from the last DeriveShadowCorners); the band
// is ignored by draw models 9, 11 to 14.
void DrawBand(int band);
// The bands drawModel is drawn in with RenderThreadCount: 2 for 0 to 8, 4 for 15 to
// 17, 1 otherwise when it is 0.
int BandCount(int drawModel);
// Band `band` of drawModel: with the specified counts the top or bottom half for 0 to
// 8, a quadrant (0 top left, 1 top right, 2 bottom left, 3 bottom right) for 15 to 17,
// the whole Viewport otherwise.
RenderBand ThreadBand(int drawModel, int band);
// Derives each vertex's corner (rounded screen position and depth) and the map
// coordinates of its rotated normal for this frame's faces (for draw models 15 to 17
// also the rows and columns each face spans, for 0 the rows); RasterizeFrame runs it
// before the bands are drawn.
void DeriveCornerValues();
// What is derived per vertex before the bands are drawn (by RasterizeFrame, or by the
// render threads when they do the frame's vertex work), for vertices first <= v < end: the corner and the normal's map coordinates of DeriveCornerValues,
// and for draw models 0, 2 and 6 the vertex colours of the spot light or the light map.
void DeriveVertexValues(uint32_t first, uint32_t end);
// The rows and columns faces first <= i < end span, from the derived corners, for the
// tiles of draw models 15 to 17, and those of the runs of faces starting in the range
// (first a multiple of the run length, 16); for draw model 0 the rows of faces and
// their shadows (DeriveShadowFaceRowRange).
void DeriveFaceBoundRange(uint32_t first, uint32_t end);
// True for the draw models drawn on render threads: 0 to 8, 15 to 17, and 10 when
// RenderThreadCount is given.
bool DrawnOnRenderThreads(int model);
// The render threads of drawModel's bands, and the processor masks they run with.
int BandThreadCount(int drawModel);
const uint64_t* BandThreadMasks();
// The corners DeriveCornerValues derived this frame, indexed by vertex.
const RasterVertex* FrameCornerTable();
// Every face in Faces order handed to the current draw model's drawer, clipped to band
// (draw model 10 draws over the whole Viewport; 17 runs its depth pre-pass in band
// first), with the values of the last DeriveCornerValues (and for draw models 2 and 6
// the light colours of the vertex normals derived by the last RasterizeFrame); for the
// line models 9, 11, 12 and 13 every edge in Edges order, over the whole Viewport. Draws
// nothing for a draw model with neither.
void DrawFacesInBand(const RenderBand& band);
// The x and y of the mean of three normals, (a + b + c) / 3 summed left to right and
// divided in extended precision, each rounded to float.
void MeanNormalXY(const Vec3& a, const Vec3& b, const Vec3& c, float* x, float* y);
