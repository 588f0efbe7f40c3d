// Readers of the two object file formats: chunked .3ds images and .asc text.
// Each has a counting pass that checks the whole file and a parsing pass that copies.
#pragma once

#include <cstdint>

#include "mesh/mesh.h"

struct MeshCounts {
  uint32_t vertices;
  uint32_t faces;
};

// Counts the vertices and faces of all mesh objects of a .3ds image. False when the
// image is refused: it is not a 3DS image, a chunk is malformed or runs past its
// parent, a list runs past its chunk, a face names a vertex its object lacks, or the
// totals are 0 or above kMaxMeshCount.
bool Count3ds(const uint8_t* image, uint32_t length, MeshCounts* counts);
// Copies the vertices and faces of an image that Count3ds accepted; face indices are
// raised by the vertices of the earlier objects.
void Parse3ds(const uint8_t* image, uint32_t length, Vec3* vertices, Face* faces);

// Counts the first object of .asc text; false when a keyword or number is missing, a
// face names a vertex the object lacks, or the counts are 0 or above kMaxMeshCount.
bool CountAsc(const uint8_t* text, uint32_t length, MeshCounts* counts);
// Copies the vertices and faces of text that CountAsc accepted.
void ParseAsc(const uint8_t* text, uint32_t length, Vec3* vertices, Face* faces);
