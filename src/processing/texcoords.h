// Texture coordinates of the vertices by the projection of "tex. mapp.".
#pragma once

// Fills TexCoords for every vertex of the Mesh, and for the spare record after the last,
// in TextureMap texels: "p.xy" (x, y), "p.xz" (y, z), "p.yz" (z, y) map -1 .. 1 to
// 0 .. 512; "sph." takes the longitude of (x, z) and the elevation of y.
void ComputeTexCoords();
