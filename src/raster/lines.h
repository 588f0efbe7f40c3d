// The depth-tested lines of the line draw models: one stepping scheme in 24.8 for the
// minor coordinate, the depth and the interpolated attributes.
#pragma once

#include <cstdint>

#include "raster/scan.h"

// An endpoint of a Gouraud-shaded line.
struct GouraudLinePoint {
  int16_t x, y;              // pixel column and row
  int16_t z;                 // depth; compared and stored as z * 256 (24.8) like IntDepth
  int16_t red, green, blue;  // colour channels, 0..255
};

// An endpoint of a textured line.
struct TexturedLinePoint {
  int16_t x, y;  // pixel column and row
  int16_t z;     // depth, as in GouraudLinePoint
  int16_t u, v;  // map column and row
};

// Both drawers draw nothing when an endpoint lies outside the target (there is no
// clipping), and otherwise n pixels from the start endpoint: n is the larger of the
// column and row distances, the major coordinate moves one pixel per step and the end
// pixel itself is not drawn. The start is the endpoint with the smaller x when the line
// is at least as wide as it is high, the one with the smaller y otherwise; the order in
// which the endpoints are handed over does not matter. A pixel is written, and its
// depth stored, only where its 24.8 depth is strictly less than the IntDepth cell.

// Writes the integer parts of the interpolated channels, each clamped to 0..255.
void DrawGouraudLine(const RasterTarget& target, const GouraudLinePoint& first,
                     const GouraudLinePoint& second);
// Copies the 512 x 512 map's texel at row v >> 8, column u >> 8 of the interpolated
// 24.8 coordinates; the texel index runs on across rows and wraps around the map.
void DrawTexturedLine(const RasterTarget& target, const TexturedLinePoint& first,
                      const TexturedLinePoint& second, const uint32_t* map);
