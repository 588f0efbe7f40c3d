// The operations that change the Mesh in place from the panel: the 1-to-4 split of the
// faces marked by the texture area, the displacement of the vertices by the texture's
// brightness and the removal of the vertices that no face uses.
#pragma once

#include <cstdint>

#include "mesh/mesh.h"

// The split runs only while neither count exceeds this; afterwards both are at most
// four times it, below the 65534 the readers allow.
constexpr uint16_t kTriangulateLimit = 16000;
// Shown when "do triang." finds the Mesh above kTriangulateLimit.
constexpr const char* kTooLargeToSplitMessage =
    "Mesh too large to split: at most 16000 vertices and 16000 faces.";

// Values of "t&d wh|pos": every vertex, or only those whose rotated normal faces the viewer.
constexpr uint8_t kWholeMesh = 0, kFacingOnly = 1;
// Values of "set t. col".
constexpr uint8_t kExcludeWhite = 0, kExcludeBlack = 1;

// State owned by this unit.
extern uint32_t DisplaceExcludedColour;  // 0x00RRGGBB: texels of this colour displace nothing
extern uint32_t DisplaceFactor;          // divisor of the texel's byte sum; 5800 at start

// "set t. col": white (0x00FFFFFF) or black (0) for its value.
void ChooseExcludedColour(uint8_t value);
// "dsp factor": 6800, 13000, 30000 or 60000 for the values 0 to 3.
void ChooseDisplaceFactor(uint8_t value);

// True when (x, y) lies in the TextureArea: between the two corners on each axis, the
// smaller bound included and the larger excluded, whichever corner holds it.
bool InsideTextureArea(float x, float y);

// "do triang.": splits every face with a corner inside the TextureArea (and, with "t&d
// wh|pos" "posi", facing the viewer) into four, working on the last frame's
// ScreenVertices, and turns all vertices back through the inverse of rotation (the
// last frame's RotationMatrix). Midpoints go after the old vertices, shared by the faces
// on both sides of an edge; the four faces replace their face in its place. New Vertices
// and Faces blocks replace the old ones and the attached part becomes part of the Mesh.
// The caller reallocates and rebuilds the derived data. Above kTriangulateLimit nothing
// changes and it returns false.
bool TriangulateArea(const Mat3& rotation);

// "do displ.": moves each vertex along its VertexNormals entry by the byte sum of the
// TextureMap texel at its TexCoords (clamped into the map) over DisplaceFactor, except at
// texels of DisplaceExcludedColour and, with "posi", at vertices facing away.
void DisplaceVertices();

// "rm unu ver": packs the vertices that some face names to the front of Vertices in
// their order, renumbers the faces and returns the new vertex count, which the caller
// stores in VertexCount. AttachedVertexCount becomes the number of the attached part's
// vertices that stay.
uint16_t RemoveUnusedVertices();
