// Data derived from the Mesh geometry: unit-size vertices, face and vertex normals,
// the edge list; and the small vector operations the program shares.
#pragma once

#include <cstdint>

#include "mesh/mesh.h"

// Normalises the vertices, recomputes the normals, texture coordinates and the edge
// list (EdgeCount). Run after every change of the Mesh geometry.
void RebuildDerivedData();
// RebuildDerivedData without the normalisation: the derived data of the vertices as
// they stand. Undo uses it, as a restored Mesh is already placed as it was.
void ComputeDerivedData();
// Centres the vertices' bounding box on the origin and scales its longest half-side to 1.
void NormaliseVertices(Vec3* vertices, uint32_t count);
void ComputeFaceNormals();
void ComputeVertexNormals();
// Lists each undirected edge once, in the direction first met; returns the count.
uint32_t BuildEdgeList(Edge* edges, const Face* faces, uint32_t faceCount);

Vec3 VecSub(const Vec3& a, const Vec3& b);
Vec3 VecCross(const Vec3& a, const Vec3& b);
// v times 1 / |v|; a vector of length 0 stays (0, 0, 0).
void VecNormalize(Vec3& v);
float VecDot(const Vec3& a, const Vec3& b);
// Inverse computed in extended precision, rounded to float; the zero matrix when m is singular.
Mat3 Mat3Inverse(const Mat3& m);
