// The drawers that read two or three 512 x 512 maps per pixel over IntDepth: bump mapping
// (draw model 4), texture times environment (draw model 7) and both at once (draw model 8).
// Every corner carries a texture position (u, v) and normal indices (nx, ny); per pixel
// the normal indices address the environment map and (u, v) the bump and texture maps.
#pragma once

#include <cstdint>

#include "raster/scan.h"

// The attributes of one corner besides its RasterVertex.
struct MapCorner {
  uint16_t u, v;    // TexCoords: column and row of the TextureMap and the BumpMap
  uint16_t nx, ny;  // normal indices, 0..510: column and row of the EnvironmentMap
};

// The interpolated quantities at one span end.
struct MapSpanValues {
  int32_t depth;   // 24.8
  int32_t u, v;    // 24.8
  int32_t nx, ny;  // 24.8
};

// The slope of a 512 x 512 bump map at every texel: the height of its left minus its
// right neighbour in the low 16 bits, of its upper minus its lower neighbour in the high
// 16 bits, both signed. The neighbours wrap around the map as one ring of texels, so a
// row's first texel has the last texel of the row above as its left neighbour.
void DeriveBumpSlopes(const uint8_t* bumpMap, uint32_t* slopes);

// Draw model 4: the environment texel at the normal indices shifted by the slope of the
// bump map at (u, v) (bumpSlopes, as DeriveBumpSlopes makes them); black where the shift
// leaves the map. Edges step x and depth exactly, the maps' coordinates by 255/256 of
// their difference.
void DrawBumpTriangle(const RasterTarget& target, const RenderBand& band,
                      const RasterVertex (&corners)[3], const MapCorner (&attributes)[3],
                      const uint32_t* environmentMap, const uint32_t* bumpSlopes);
void FillBumpSpan(const RasterTarget& target, const SpanExtent& span, const MapSpanValues& left,
                  const MapSpanValues& right, const uint32_t* environmentMap,
                  const uint32_t* bumpSlopes);

// Draw model 7: each colour byte is texel byte times environment byte / 256; X = 0xFF.
// Stepped as draw model 4.
void DrawDoubleTextureTriangle(const RasterTarget& target, const RenderBand& band,
                               const RasterVertex (&corners)[3], const MapCorner (&attributes)[3],
                               const uint32_t* environmentMap, const uint32_t* textureMap);
void FillDoubleTextureSpan(const RasterTarget& target, const SpanExtent& span,
                           const MapSpanValues& left, const MapSpanValues& right,
                           const uint32_t* environmentMap, const uint32_t* textureMap);

// Draw model 8: all four bytes of the bump-shifted environment texel times the texel at
// (u, v) / 256. Every edge quantity, x and depth included, steps by 255/256 of its
// difference, and every span quantity by its nearest-integer step. The one (u, v)
// serves both the bump and the texture lookup.
void DrawBumpTexturedTriangle(const RasterTarget& target, const RenderBand& band,
                              const RasterVertex (&corners)[3], const MapCorner (&attributes)[3],
                              const uint32_t* environmentMap, const uint32_t* bumpSlopes,
                              const uint32_t* textureMap);
void FillBumpTexturedSpan(const RasterTarget& target, const SpanExtent& span,
                          const MapSpanValues& left, const MapSpanValues& right,
                          const uint32_t* environmentMap, const uint32_t* bumpSlopes,
                          const uint32_t* textureMap);
