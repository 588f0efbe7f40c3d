// Draw model 0, the spot light and its shadow: the light and the plane the shadow forms
// on, the textured floor and the shadow pre-pass, and the spot-lit corner colours.
#pragma once

#include <cstdint>

#include "mesh/mesh.h"
#include "raster/gouraud.h"
#include "raster/phong.h"

constexpr int kDrawModelShadow = 0;             // "Shadow + spot light"
constexpr uint32_t kShadowColour = 0xFFAFAFAF;  // subtracted once from a shadowed pixel
constexpr int16_t kFloorDepth = 5500;           // integer depth of the floor's corners

// A 4 x 4 matrix, rows of four: row r is m[4r] .. m[4r + 3].
struct Mat4 {
  float m[16];
};

// State owned by this unit.
// The light position (x, y, z, 0). The shadow pre-pass reads it in screen space centred
// on the origin, the spot colours in Viewport pixels; x and y change by RandomiseShadow.
extern Float4 SpotLight;
// The plane a x + b y + c z = 0 the shadow forms on, as (a, b, c, 0); of unit length
// after NormaliseShadowPlane. a and b change by RandomiseShadow.
extern Float4 ShadowPlane;

// Divides ShadowPlane by the length of (a, b, c). At start-up and after RandomiseShadow.
// A plane of no length is left as it is.
void NormaliseShadowPlane();
// "rand. shd.": reseeds the generator from the clock; SpotLight x and y in -1000 .. 999,
// ShadowPlane a and b in 0 .. 254/255, then normalises the plane (c keeps its value).
void RandomiseShadow();

// The matrix of the shadow of a point lit from the unit direction l: row i is
// P_i * (l, 1), with P . (l, 1) added on the diagonal.
Mat4 ShadowMatrix(const Float4& plane, const Vec3& direction);
// destination = x * row 0 + y * row 1 + z * row 2 + row 3, x, y and z lanes only, no
// division by the fourth.
void TransformPointsAffine(const Mat4& matrix, const Vec3* source, Vec3* destination,
                           uint32_t count);

// The TextureMap over the Viewport from row 1 and column 1 on, at the floor depth,
// screen x along the map's rows and screen y along its columns. The floor is in front of
// the cleared DepthBuffer and its two triangles meet without overlap, so it writes every
// pixel of rows 1 .. H - 1, columns 1 .. W - 1 with no depth test and no clear before it.
void DrawFloor();
// Clears the pixels of area that the floor leaves uncovered (row 0 and column 0) in the
// FrameBuffer to 0 and the DepthBuffer to depthClear: with the floor drawn, the frame
// is then cleared as if the whole area had been.
void ClearAroundFloor(const PixelArea& area, uint32_t depthClear);
// The background key of draw model 0's frames: the floor drawn from the TextureMap as it
// is now, and row 0 and column 0 cleared. A frame that knows the rest of the Viewport
// holds it redraws the floor only where the last frame drew (BeginViewportFrame).
uint64_t FloorBackground();
// The shadow corner (x and y, depth 0) of the point p centred on the origin: s = (P . l) p
// + (P . p) l with l the unit direction from SpotLight to p and P the ShadowPlane, x and
// y rounded (ties to even), moved by ScreenCentre and saturated to 16 bits.
RasterVertex ShadowCornerOfPoint(const Vec3& p);
// The shadow corner of every vertex, from ScreenVertices centred on the origin (before the
// drag preview and the centre offset); RenderFrame runs it before the render threads start.
void DeriveShadowCorners();
// The same for vertices first <= v < end only.
void DeriveShadowCornerRange(uint32_t first, uint32_t end);
// The corner DeriveShadowCorners gave the vertex.
const RasterVertex& ShadowCornerOf(uint16_t vertex);
// The rows each face i (first <= i < end) and its shadow span, from this frame's corners
// (DeriveCornerValues) and shadow corners, by which DrawShadowModelBand passes over the
// faces outside its rows.
void DeriveShadowFaceRowRange(uint32_t first, uint32_t end);
// Draw model 0's floor and shadow in the rows of one band, before its faces: the floor,
// then the shadow of every face (with the corners of the last DeriveShadowCorners)
// darkening it once per pixel. Each row is drawn as over the whole Viewport, and a pixel
// is darkened when any shadow triangle covers it, whatever the order, so the bands
// together give the picture of one pass over the Viewport. The darkened pixels are added
// to ThreadSpanArea, the floor is not: it is the background of FloorBackground.
void DrawFloorAndShadowInBand(const RenderBand& band);
// Before the bands of a frame of draw model 0 are drawn, after its spot colours: the
// floor to lay: over floorArea, where the buffers may hold anything but the floor (the
// rest of the Viewport holds it already), and in each row of it only where the row's
// faces and shadow of the last frame reached, when floorArea is less than the whole
// Viewport (the last frame was one of draw model 0 whose ink is known) and every row was
// drawn by the last bands of draw model 0.
void BeginShadowModelFrame(const PixelArea& floorArea);
// All of draw model 0 in the rows of band: the floor as BeginShadowModelFrame chose, the
// shadow, then the spot-lit faces in Faces order with the corners of the last
// DeriveCornerValues (and the rows of DeriveShadowFaceRowRange). What the shadow and the
// faces reached in each strip of eight rows of the band is kept for the floor of the next
// frame.
void DrawShadowModelBand(const RenderBand& band);
// DeriveShadowCorners and then the floor and shadow over the whole Viewport.
void DrawFloorAndShadow();

// The colour of a corner at p (Viewport pixels) with the rotated normal n, lit by
// SpotLight with light record 0: highlight * d^32 + diffuse + ambient * d per channel,
// d = n . (unit direction to the light) no less than 0, each channel at most 255, rounded.
// Channel 0 of the record becomes green, 1 red and 2 blue.
CornerColour SpotLightColour(const Vec3& p, const Vec3& n);
// The spot colour of every vertex for this frame, from ScreenVertices (Viewport pixels) and
// RotatedNormals; run before the render threads start.
void DeriveSpotLightColours();
// The same for vertices first <= v < end only.
void DeriveSpotLightColourRange(uint32_t first, uint32_t end);
// The colour DeriveSpotLightColours gave the vertex.
const CornerColour& SpotLitColourOf(uint16_t vertex);
