// The glass look of draw model 17: a depth pre-pass that leaves the nearest FloatDepth
// at every pixel, and a pass that adds the light of every face into the pixels it
// covers, with the highlights only where a face is the nearest surface.
#pragma once

#include <cstdint>

#include "raster/phong.h"
#include "raster/scan.h"

// State owned by this unit
// Whether the lit layers go eight pixels at a time (on processors with 256-bit vectors)
// rather than four; both give the same bits. Set at start-up; tests clear it to compare.
extern bool GlassWideLanes;

// A fragment is on the nearest surface when the stored depth lies in (z - 5.1, z + 5.1].
constexpr float kGlassDepthWindow = 5.1f;

// Stores the triangle's interpolated depth where it is nearer than the FloatDepth cell,
// over the whole Viewport; writes no pixel. Edge x in 22.10, depths as floats; nothing is
// done when all three x or all three y are negative.
void DrawDepthTriangle(const RasterTarget& target, const RasterVertex (&corners)[3]);
// The part of DrawDepthTriangle inside band: every cell of the band gets exactly what the
// whole-Viewport pass gives it, so that bands drawn apart (in any order, on any threads)
// leave the DepthBuffer as one pass does.
void DrawDepthTriangle(const RasterTarget& target, const RenderBand& band,
                       const RasterVertex (&corners)[3]);
// One span of DrawDepthTriangle: a span clipped at column 0 starts there at left + step
// times the clipped count, step = (right - left) / n, and the depth advances by one
// single-precision addition of step per pixel from there, also over the columns left of
// span.xBegin when a band begins further right.
void FillDepthSpan(const RasterTarget& target, const SpanExtent& span, float leftDepth,
                   float rightDepth);

// The glass lights as the spans read them: per light the direction's x, y and z, then the
// diffuse, the ambient and the specular colour's blue, green and red, each value in all
// four lanes, and again in all eight for the eight-pixel groups (read straight from
// memory by their arithmetic).
constexpr int kGlassLightValues = 12;
constexpr int kGlassWideLanes = 8;
struct GlassLights {
  Float4 lanes[kPhongLightCount][kGlassLightValues];
  struct alignas(32) Wide {
    float lane[kGlassWideLanes];
  } wide[kPhongLightCount][kGlassLightValues];
};
GlassLights PrepareGlassLights(const PhongLight (&lights)[kPhongLightCount]);

// Adds the triangle's light into the pixels it covers inside the band, per channel with
// saturation at 255, the top byte unchanged; the DepthBuffer is read, never tested against
// nor written. Per pixel, with m the unit interpolated normal with its z made positive:
// the largest over the lights of d * diffuse + ambient, plus d^8 * specular on the
// nearest surface, each channel limited to 255, d = m . direction. normals are the
// corners' rotated normals (x, y, z, 0); edge x in 22.10, the rest as floats.
void DrawGlassTriangle(const RasterTarget& target, const RenderBand& band,
                       const RasterVertex (&corners)[3], const Float4 (&normals)[3],
                       const PhongLight (&lights)[kPhongLightCount]);
// The same with the lights prepared once for many triangles.
void DrawGlassTriangle(const RasterTarget& target, const RenderBand& band,
                       const RasterVertex (&corners)[3], const Float4 (&normals)[3],
                       const GlassLights& lights);
// One span of DrawGlassTriangle: the normal and the depth advance by one single-precision
// addition of (right - left) / n per pixel; every pixel of the span is lit.
void FillGlassSpan(const RasterTarget& target, const SpanExtent& span, const PhongValues& left,
                   const PhongValues& right, const PhongLight (&lights)[kPhongLightCount]);

// The glass of one band with each triangle's edges walked once: BeginGlassBand, then
// KeepGlassTriangle for the triangles in order (their depth pre-pass, as
// DrawDepthTriangle in the band, keeping their spans), then LightKeptGlassTriangles,
// which lights the kept triangles as DrawGlassTriangle does (the spans of several
// triangles at once: saturated additions give the same bits in any order). The spans are
// kept per thread. KeepGlassTriangle does nothing and returns false when the spans of
// the triangle might not fit in what is left; the caller then draws that triangle and
// the ones after it with DrawDepthTriangle and, after the kept ones, DrawGlassTriangle.
void BeginGlassBand();
bool KeepGlassTriangle(const RasterTarget& target, const RenderBand& band,
                       const RasterVertex (&corners)[3], const Float4 (&normals)[3]);
void LightKeptGlassTriangles(const RasterTarget& target, const GlassLights& lights);
