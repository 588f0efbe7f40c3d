// The per-pixel lighting drawers over FloatDepth: Phong shading with three lights (draw
// model 15) and a bilinearly filtered texture lit by one light (draw model 16). Both
// interpolate the corner normals in single precision, step edge x in 22.10 and draw into
// quadrant bands with row and column ranges.
#pragma once

#include <xmmintrin.h>

#include <cstdint>
#include <vector>

#include "raster/scan.h"

constexpr int kPhongLightCount = 3;
constexpr int kPhongXFractionBits = 10;  // edge x in 22.10

// Four floats, the unit of the lighting arithmetic.
struct alignas(16) Float4 {
  float x, y, z, w;
};

// One light of the Phong model. Colours are (blue, green, red, 0).
struct PhongLight {
  Float4 direction;  // (x, y, z, 0), unit length after NormalisePhongLights
  Float4 diffuse;
  Float4 ambient;  // not read by the Phong drawer; the glass model adds it
  Float4 specular;
};

// State owned by this unit.
// The three Phong lights; their directions are as stored until NormalisePhongLights.
extern PhongLight PhongLights[kPhongLightCount];
// Whether the lit pixels are coloured eight at a time (the processor has 256-bit
// vectors); the same bits as four at a time. Set at start-up; tests may switch it.
extern bool LitWideLanes;

// Sets each PhongLights direction to its stored default times the reciprocal square root
// of its squared length. Called once at start-up; calling it again gives the same table.
void NormalisePhongLights();

// The interpolated quantities of DrawPhongTriangle at one edge position or span end.
struct PhongValues {
  float nx, ny, nz;  // the normal, of unit length only at the corners
  float depth;       // FloatDepth
};

// The interpolated quantities of DrawBilinearPhongTriangle at one edge position or span end.
struct BilinearPhongValues {
  PhongValues lit;
  float u, v;  // TextureMap column and row
};

// A corner's TexCoords as the bilinear drawer reads them.
struct TexturePoint {
  uint16_t u, v;  // TextureMap column and row
};

// The lights as the four-pixel lighting reads them: each component of each light's
// direction, diffuse and specular colour in all four lanes.
struct PhongLightLanes {
  struct Light {
    __m128 direction[3];  // x, y, z
    __m128 diffuse[3];    // blue, green, red
    __m128 specular[3];
  } light[kPhongLightCount];
};
PhongLightLanes LanesOf(const PhongLight (&lights)[kPhongLightCount]);

// Draw model 15: per pixel, the largest over the three lights of d * diffuse + d^8 *
// specular (each channel limited to 255), d the dot product of the light direction and
// the unit interpolated normal; X = 0. normals are the corners' rotated normals (x, y, z, 0).
void DrawPhongTriangle(const RasterTarget& target, const RenderBand& band,
                       const RasterVertex (&corners)[3], const Float4 (&normals)[3],
                       const PhongLight (&lights)[kPhongLightCount]);
void DrawPhongTriangle(const RasterTarget& target, const RenderBand& band,
                       const RasterVertex (&corners)[3], const Float4 (&normals)[3],
                       const PhongLightLanes& lights);
// As DrawPhongTriangle, but the colours of its pixels may wait in this thread's queue
// (their depths are written at once): DrawQueuedLitGroups draws them, and must be called
// before the pixels are read and while lights still exists. Queued triangles keep their
// order: the image is that of drawing each one as it comes.
void QueuePhongTriangle(const RasterTarget& target, const RenderBand& band,
                        const RasterVertex (&corners)[3], const Float4 (&normals)[3],
                        const PhongLightLanes& lights);
void FillPhongSpan(const RasterTarget& target, const SpanExtent& span, const PhongValues& left,
                   const PhongValues& right, const PhongLight (&lights)[kPhongLightCount]);

// Draw model 16: per pixel, the bilinearly filtered texel at (u, v) times 255 d^2 / 256,
// d the dot product of lightDirection (x, y, z, 0) and the unit interpolated normal;
// X = the red byte. textureMap is 512 x 512 texels.
void DrawBilinearPhongTriangle(const RasterTarget& target, const RenderBand& band,
                               const RasterVertex (&corners)[3], const Float4 (&normals)[3],
                               const TexturePoint (&texCoords)[3], const uint32_t* textureMap,
                               const Float4& lightDirection);
// As DrawBilinearPhongTriangle with its colours queued as by QueuePhongTriangle.
void QueueBilinearPhongTriangle(const RasterTarget& target, const RenderBand& band,
                                const RasterVertex (&corners)[3], const Float4 (&normals)[3],
                                const TexturePoint (&texCoords)[3], const uint32_t* textureMap,
                                const Float4& lightDirection);
void FillBilinearPhongSpan(const RasterTarget& target, const SpanExtent& span,
                           const BilinearPhongValues& left, const BilinearPhongValues& right,
                           const uint32_t* textureMap, const Float4& lightDirection);

// The marking pass of a band's lit triangles, which leaves in each pixel's cell the
// mark of the triangle left nearest in it, marking the triangles in order or some out of
// order: the image and depths are those of drawing each triangle in turn. marks holds
// one cell per Viewport pixel. A triangle's mark is a stamp (the high 16 bits, the same
// for all triangles of the pass, never 0) and its face index (the low 16 bits); no cell
// of the band may hold the stamp before the pass.
constexpr uint32_t kMarkStampStep = 1u << 16;
constexpr uint32_t kMarkFaceMask = kMarkStampStep - 1;
// The marking pass: the triangle's depth test as DrawPhongTriangle and
// DrawBilinearPhongTriangle make it, the nearer depths stored and mark written into
// their cells. With unmarkedDepth, a cell that holds no mark of the pass (no stamp of
// mark's) is taken to hold that depth, whatever its DepthBuffer cell holds: a band's
// depths then need no clear before the pass (ClearUnmarkedCells writes the unmarked ones).
// True when the triangle took a cell (it may lose it to a later one).
bool MarkNearestLitTriangle(const RasterTarget& target, const RenderBand& band,
                            const RasterVertex (&corners)[3], const Float4 (&normals)[3],
                            uint32_t* marks, uint32_t mark, const float* unmarkedDepth = nullptr);
// As MarkNearestLitTriangle for a triangle marked after some that come later in the
// drawing order: where its depth equals the stored one it takes the cell too when the
// cell holds a mark of the pass (the same stamp) with a greater face index. Marking the
// triangles of a pass in any order, each that follows a later one this way, leaves the
// cells and depths of marking them in order: a cell ends with the least depth and, of
// the triangles that reach it, the first in order.
bool MarkNearestLitTriangleOutOfOrder(const RasterTarget& target, const RenderBand& band,
                                      const RasterVertex (&corners)[3],
                                      const Float4 (&normals)[3], uint32_t* marks,
                                      uint32_t mark, const float* unmarkedDepth = nullptr);
// The marking pass with the colours drawn as it goes: as MarkNearestLitTriangle (or
// with outOfOrder MarkNearestLitTriangleOutOfOrder), and each pixel whose cell it takes
// gets the triangle's colour there, queued as by QueuePhongTriangle and
// QueueBilinearPhongTriangle. A cell taken again is coloured again, so that each pixel
// ends with the colour of the triangle whose mark its cell holds.
bool MarkAndQueuePhongTriangle(const RasterTarget& target, const RenderBand& band,
                               const RasterVertex (&corners)[3], const Float4 (&normals)[3],
                               const PhongLightLanes& lights, uint32_t* marks, uint32_t mark,
                               const float* unmarkedDepth, bool outOfOrder);
bool MarkAndQueueBilinearPhongTriangle(const RasterTarget& target, const RenderBand& band,
                                       const RasterVertex (&corners)[3],
                                       const Float4 (&normals)[3],
                                       const TexturePoint (&texCoords)[3],
                                       const uint32_t* textureMap, const Float4& lightDirection,
                                       uint32_t* marks, uint32_t mark,
                                       const float* unmarkedDepth, bool outOfOrder);
// After a band's marking pass with unmarkedDepth = clearDepth over area (which holds
// every cell it marked), clears the area as the pass took it: each cell without a mark
// of the pass (stamp) gets clearDepth and pixel 0; the marked cells are left as they are.
void ClearUnmarkedCells(const RasterTarget& target, const PixelArea& area, const uint32_t* marks,
                        uint32_t stamp, float clearDepth);

// The greatest FloatDepth of each block of kDepthBlockRows x kDepthBlockColumns cells of
// an area, blocks counted from its top left corner (those at its right and bottom edges
// may be smaller).
constexpr int32_t kDepthBlockRows = 4;
constexpr int32_t kDepthBlockColumns = 8;
struct DepthBlocks {
  PixelArea area = kNoPixels;
  int32_t columns = 0;  // blocks per row of blocks
  std::vector<float> maxima;
};
// With marks, a cell holding no mark of the pass (stamp) counts as unmarkedDepth; with
// clearUnmarked too, the area is cleared on the way as ClearUnmarkedCells clears it,
// with unmarkedDepth as clearDepth.
void MeasureDepthBlocks(const RasterTarget& target, const PixelArea& area, DepthBlocks* blocks,
                        const uint32_t* marks = nullptr, uint32_t stamp = 0,
                        float unmarkedDepth = 0.0f, bool clearUnmarked = false);
// True when no pixel of the triangle can be nearer than the depths the blocks measured
// (nor as near): the least depth of its corners, less a bound of the rounding errors of
// the edge and span steps, lies beyond the greatest measured depth of every block its
// pixels may reach. reach holds all the triangle's pixels and lies within blocks.area.
bool LitTriangleBehindBlocks(const DepthBlocks& blocks, const RasterVertex (&corners)[3],
                             const PixelArea& reach);

// Draws every group this thread's queued triangles left waiting, in their order.
void DrawQueuedLitGroups();
