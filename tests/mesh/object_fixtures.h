// Builders of small .3ds images and .asc texts for the object reader tests.
#pragma once

#include <cstdint>
#include <cstring>
#include <initializer_list>
#include <string>
#include <vector>

#include "mesh/mesh.h"

using Bytes = std::vector<uint8_t>;

namespace fixtures {

// Chunk ids as the readers compare them. Both bytes of kMain are 0x4D, the pair by which start-up
// tells a .3ds image from .asc text.
constexpr uint16_t kMain = 0x4D4D;
constexpr uint16_t kVersion = 0x0002;
constexpr uint16_t kEditor = 0x3D3D;
constexpr uint16_t kMasterScale = 0x0100;
constexpr uint16_t kMaterial = 0xAFFF;
constexpr uint16_t kMaterialName = 0xA000;
constexpr uint16_t kNamedObject = 0x4000;
constexpr uint16_t kTriangleMesh = 0x4100;
constexpr uint16_t kVertexList = 0x4110;
constexpr uint16_t kFaceList = 0x4120;
constexpr uint16_t kFaceMaterial = 0x4130;
constexpr uint16_t kMappingCoords = 0x4140;
constexpr uint16_t kSmoothing = 0x4150;
constexpr uint16_t kLocalAxes = 0x4160;
constexpr uint16_t kLight = 0x4600;
constexpr uint16_t kCamera = 0x4700;
constexpr uint16_t kKeyframer = 0xB000;

// Low byte first, whatever the host's byte order: 0x4110 becomes 10 41.
inline void PutU16(Bytes* bytes, uint16_t value) {
  bytes->push_back(static_cast<uint8_t>(value));
  bytes->push_back(static_cast<uint8_t>(value >> 8));
}

// Low byte first as well: a length of 46 becomes 2E 00 00 00.
inline void PutU32(Bytes* bytes, uint32_t value) {
  for (int shift = 0; shift < 32; shift += 8)
    bytes->push_back(static_cast<uint8_t>(value >> shift));
}

// Copies the bit pattern instead of converting the value, so 1.0f is stored as 00 00 80 3F.
inline void PutF32(Bytes* bytes, float value) {
  uint32_t bits = 0;
  std::memcpy(&bits, &value, sizeof bits);
  PutU32(bytes, bits);
}

inline void Append(Bytes* bytes, const Bytes& more) {
  bytes->insert(bytes->end(), more.begin(), more.end());
}

// A chunk whose length covers its header, its data and its children.
inline Bytes Chunk(uint16_t id, const Bytes& data, std::initializer_list<Bytes> children = {}) {
  // The body is put together first because the length, which stands before it, depends on the
  // children's sizes.
  Bytes body = data;
  for (const Bytes& child : children) Append(&body, child);
  Bytes chunk;
  PutU16(&chunk, id);
  // The 6 is the header itself, a 2-byte id and a 4-byte length; a chunk with two data bytes and
  // no children gets length 8.
  PutU32(&chunk, static_cast<uint32_t>(body.size() + 6));
  Append(&chunk, body);
  return chunk;
}

// A 16-bit count, then 12 bytes a vertex. The cube's list has 2 + 8 * 12 = 98 data bytes and a
// chunk length of 104. More than 65535 vertices would wrap the count.
inline Bytes VertexList(const std::vector<Vec3>& vertices) {
  Bytes data;
  PutU16(&data, static_cast<uint16_t>(vertices.size()));
  for (const Vec3& v : vertices) {
    PutF32(&data, v.x);
    PutF32(&data, v.y);
    PutF32(&data, v.z);
  }
  return Chunk(kVertexList, data);
}

// A face list with flags 7 on every face and optional sub-chunks (material, smoothing).
inline Bytes FaceList(const std::vector<Face>& faces, std::initializer_list<Bytes> children = {}) {
  Bytes data;
  // The count alone tells where the 8-byte records stop and the sub-chunks start: for 12 faces, 2
  // + 12 * 8 = 98 bytes into the data.
  PutU16(&data, static_cast<uint16_t>(faces.size()));
  for (const Face& f : faces) {
    PutU16(&data, f.a);
    PutU16(&data, f.b);
    PutU16(&data, f.c);
    PutU16(&data, 7);
  }
  return Chunk(kFaceList, data, children);
}

// The chunk has no data of its own, so the children start right behind the header. Their order is
// kept, which lets a test put a face list before the vertex list.
inline Bytes TriangleMesh(std::initializer_list<Bytes> children) {
  return Chunk(kTriangleMesh, {}, children);
}

// The NUL ends the name and marks where the children begin: for "cube" they start 6 + 5 = 11 bytes
// into the chunk.
inline Bytes NamedObject(const std::string& name, std::initializer_list<Bytes> children) {
  Bytes data(name.begin(), name.end());
  data.push_back(0);
  return Chunk(kNamedObject, data, children);
}

// The vertex list comes first because the reader takes only a face list that follows it.
inline Bytes MeshObject(const std::string& name, const std::vector<Vec3>& vertices,
                        const std::vector<Face>& faces) {
  return NamedObject(name, {TriangleMesh({VertexList(vertices), FaceList(faces)})});
}

inline Bytes Editor(std::initializer_list<Bytes> children) { return Chunk(kEditor, {}, children); }

inline Bytes Main(std::initializer_list<Bytes> children) { return Chunk(kMain, {}, children); }

// A chunk of ignored data, e.g. a master scale, a material or a keyframer block.
inline Bytes Filler(uint16_t id, uint32_t bytes) { return Chunk(id, Bytes(bytes, 0x5A)); }

// A unit cube: 8 vertices, 12 faces.
inline std::vector<Vec3> CubeVertices() {
  // Vertices 0 to 3 lie at z = 0 and 4 to 7 above them at z = 1, so the largest valid index is 7.
  return {{0, 0, 0}, {1, 0, 0}, {1, 1, 0}, {0, 1, 0}, {0, 0, 1}, {1, 0, 1}, {1, 1, 1}, {0, 1, 1}};
}

inline std::vector<Face> CubeFaces() {
  // Two triangles a side, with corners counterclockwise seen from outside. The sixth face, {0, 5,
  // 4}, is the one the refusal tests alter.
  return {{0, 2, 1}, {0, 3, 2}, {4, 5, 6}, {4, 6, 7}, {0, 1, 5}, {0, 5, 4},
          {1, 2, 6}, {1, 6, 5}, {2, 3, 7}, {2, 7, 6}, {3, 0, 4}, {3, 4, 7}};
}

// An octahedron: 6 vertices, 8 faces.
inline std::vector<Vec3> OctahedronVertices() {
  // The lower tip lies at -2.5, not -2, so the shape is not symmetric in z.
  return {{2, 0, 0}, {-2, 0, 0}, {0, 2, 0}, {0, -2, 0}, {0, 0, 2}, {0, 0, -2.5f}};
}

inline std::vector<Face> OctahedronFaces() {
  // The first four faces meet at vertex 4, the last four at vertex 5.
  return {{0, 2, 4}, {2, 1, 4}, {1, 3, 4}, {3, 0, 4}, {2, 0, 5}, {1, 2, 5}, {3, 1, 5}, {0, 3, 5}};
}

// The cube and the octahedron as two objects with materials, a master scale, a light,
// a camera and a keyframer around them: 14 vertices, 20 faces.
inline Bytes TwoObjectImage() {
  // Four bytes for each of the cube's 12 faces. The content is filler, so a reader that took these
  // bytes for records would produce wrong faces.
  Bytes smoothing = Filler(kSmoothing, 12 * 4);
  // The keyframer has to stay the last child of the main chunk: the truncation test finds its one
  // acceptable cut by taking that chunk's 46 bytes off the end.
  return Main(
      {Filler(kVersion, 4),
       Editor({Filler(kMaterial, 30), Filler(kMasterScale, 4),
               NamedObject(
                   "cube",
                   {TriangleMesh({VertexList(CubeVertices()), Filler(kMappingCoords, 2 + 8 * 8),
                                  FaceList(CubeFaces(), {smoothing}), Filler(kLocalAxes, 48)})}),
               NamedObject("lamp", {Filler(kLight, 12)}),
               MeshObject("octahedron", OctahedronVertices(), OctahedronFaces()),
               NamedObject("view", {Filler(kCamera, 32)})}),
       Filler(kKeyframer, 40)});
}

// One object of .asc text with the records of a real export: CRLF line ends,
// material and smoothing lines and a printer page footer inside each list.
inline std::string AscText(const std::vector<std::string>& vertexLines,
                           const std::vector<std::string>& faceLines,
                           const char* lineEnd = "\r\n") {
  std::string text =
      std::string("Ambient light color: Red=0.3 Green=0.3 Blue=0.3") + lineEnd + lineEnd;
  text += std::string("Named object: \"Box 2\"") + lineEnd;
  // The counts follow from the lines passed in, so header and records agree. Tests search for the
  // exact spelling "Vertices: 4" and "Faces: 4" to replace them, so the spacing matters.
  text += "Tri-mesh, Vertices: " + std::to_string(vertexLines.size()) +
          "     Faces: " + std::to_string(faceLines.size()) + lineEnd;
  text += std::string("Vertex list:") + lineEnd;
  for (size_t i = 0; i < vertexLines.size(); ++i) {
    text += "Vertex " + std::to_string(i) + ":  " + vertexLines[i] + lineEnd;
    // The footer falls between two records, where its page number must not be read as data. A text
    // with a single vertex has none here.
    if (i == 1) text += std::string(lineEnd) + "                    Page 1" + lineEnd + lineEnd;
  }
  text += std::string("Face list:") + lineEnd;
  for (size_t i = 0; i < faceLines.size(); ++i) {
    text += "Face " + std::to_string(i) + ":    " + faceLines[i] + lineEnd;
    // These lines hold digits and letters that the reader must pass over to reach the next face.
    text += std::string("Material:\"r6g16b255a0\"") + lineEnd + "Smoothing:  1" + lineEnd;
    if (i == 0) text += std::string(lineEnd) + "                    Page 2" + lineEnd + lineEnd;
  }
  return text;
}

// Takes text rather than floats so that a test controls the spelling, such as ".25" or "7.".
inline std::string AscVertexLine(const char* x, const char* y, const char* z) {
  return std::string("X:") + x + "     Y:" + y + "     Z:" + z;
}

// The edge flags follow the C index, so the last index of a text is not its last character. "BC:1"
// contains "C:1", which matters to a search for an index by its label.
inline std::string AscFaceLine(const char* a, const char* b, const char* c) {
  return std::string("A:") + a + " B:" + b + " C:" + c + " AB:1 BC:1 CA:1";
}

// A tetrahedron as .asc text: 4 vertices, 4 faces.
inline std::string TetrahedronAsc(const char* lineEnd = "\r\n") {
  // The coordinates mix spellings: trailing zeros, no leading zero, no decimal point and more
  // digits than a float holds. The last face ends in C:0, which the cut test searches for.
  return AscText({AscVertexLine("0.000000", "0.000000", "0.000000"),
                  AscVertexLine("1.500000", "-0.250000", "0.000000"),
                  AscVertexLine("-0.5", ".25", "12"), AscVertexLine("0", "0", "3.123456789")},
                 {AscFaceLine("0", "1", "2"), AscFaceLine("0", "3", "1"),
                  AscFaceLine("1", "3", "2"), AscFaceLine("2", "3", "0")},
                 lineEnd);
}

}  // namespace fixtures
