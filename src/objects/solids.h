// The two fixed solids of "cur object": the heart and the tetrahedron.
#pragma once

// Each makes the Mesh arrays hold its counts (allocating only where they are too small),
// writes Vertices, Faces, VertexCount and FaceCount in model units and clears
// AttachedVertexCount. The "cur object" dispatch calls them and then runs
// RebuildDerivedData: they derive nothing themselves.
void BuildHeart();        // 76 vertices, 108 faces
void BuildTetrahedron();  // 4 vertices, 4 faces
