// The object writers: each builds its file in one block sized for the counts and hands
// it to the platform in one write, which replaces the old file whole or not at all.
#include "mesh/object_writers.h"

#include <cerrno>
#include <cmath>
#include <cstring>
#include <string>
#include <string_view>

#include "mesh/mesh.h"
#include "platform/platform.h"

namespace {

// ---- .asc text -----------------------------------------------------------------

constexpr std::string_view kLineEnd = "\r\n";
constexpr std::string_view kAmbientLine = "Ambient light color: Red=0.3 Green=0.3 Blue=0.3";
constexpr std::string_view kNameLine = "Named Object: \"Object01\"";
constexpr std::string_view kCountsStart = "Tri-mesh, Vertices:  ";
constexpr std::string_view kCountsMiddle = "  Faces:  ";
constexpr std::string_view kCountsEnd = "  ";
constexpr std::string_view kVertexListLine = "Vertex list: ";
constexpr std::string_view kVertexStart = "Vertex  ";
constexpr std::string_view kVertexX = " :  X:  ";
constexpr std::string_view kVertexY = " Y:  ";
constexpr std::string_view kVertexZ = " Z:  ";
constexpr std::string_view kFaceListLine = "Face list: ";
constexpr std::string_view kFaceStart = "Face ";
constexpr std::string_view kFaceA = " :    A: ";
constexpr std::string_view kFaceB = "  B:  ";
constexpr std::string_view kFaceC = " C: ";
constexpr std::string_view kFaceEnd = "  AB:1 BC:1 CA:1  ";
constexpr std::string_view kMaterialLine = "Material:\"r0g0b255a255\"";

constexpr uint32_t kDecimalBase = 10;
constexpr int kMaxFractionDigits = 6;
constexpr float kRealLimit = 4294967296.0f;  // 2^32: the first integer part past 32 bits

// The longest texts of the numbers: 32-bit values, 16-bit counts and indices, and reals
// (the sign goes over a space of the template).
constexpr size_t kUnsignedDigits = 10;
constexpr size_t kCountDigits = 5;
constexpr size_t kRealChars = kUnsignedDigits + 1 + kMaxFractionDigits;
constexpr size_t kHeaderBytes = kAmbientLine.size() + kNameLine.size() + kCountsStart.size() +
                                kCountDigits + kCountsMiddle.size() + kCountDigits +
                                kCountsEnd.size() + kVertexListLine.size() +
                                kFaceListLine.size() + 5 * kLineEnd.size();
constexpr size_t kVertexLineBytes = kVertexStart.size() + kCountDigits + kVertexX.size() +
                                    kVertexY.size() + kVertexZ.size() + 3 * kRealChars +
                                    kLineEnd.size();
constexpr size_t kFaceLinesBytes = kFaceStart.size() + kFaceA.size() + kFaceB.size() +
                                   kFaceC.size() + 4 * kCountDigits + kFaceEnd.size() +
                                   kMaterialLine.size() + 2 * kLineEnd.size();

char* Put(char* out, std::string_view text) {
  std::memcpy(out, text.data(), text.size());
  return out + text.size();
}

char* PutLine(char* out, std::string_view text) { return Put(Put(out, text), kLineEnd); }

char* PutVertexLine(char* out, uint32_t index, const Vec3& vertex) {
  out = FormatUnsigned(index, Put(out, kVertexStart));
  out = FormatReal(vertex.x, Put(out, kVertexX));
  out = FormatReal(vertex.y, Put(out, kVertexY));
  out = FormatReal(vertex.z, Put(out, kVertexZ));
  return Put(out, kLineEnd);
}

char* PutFaceLines(char* out, uint32_t index, const Face& face) {
  out = FormatUnsigned(index, Put(out, kFaceStart));
  out = FormatUnsigned(face.a, Put(out, kFaceA));
  out = FormatUnsigned(face.b, Put(out, kFaceB));
  out = FormatUnsigned(face.c, Put(out, kFaceC));
  out = PutLine(out, kFaceEnd);
  return PutLine(out, kMaterialLine);
}

// The whole text of the Mesh as shown; returns its end.
char* PutAscObject(char* out) {
  out = PutLine(out, kAmbientLine);
  out = PutLine(out, kNameLine);
  out = FormatUnsigned(VertexCount, Put(out, kCountsStart));
  out = FormatUnsigned(FaceCount, Put(out, kCountsMiddle));
  out = PutLine(out, kCountsEnd);
  out = PutLine(out, kVertexListLine);
  for (uint32_t i = 0; i < VertexCount; ++i) out = PutVertexLine(out, i, ScreenVertices[i]);
  out = PutLine(out, kFaceListLine);
  for (uint32_t i = 0; i < FaceCount; ++i) out = PutFaceLines(out, i, Faces[i]);
  return out;
}

// The first vertex with a coordinate the text cannot hold, or VertexCount.
uint32_t FirstUnwritableVertex() {
  for (uint32_t i = 0; i < VertexCount; ++i) {
    const Vec3& v = ScreenVertices[i];
    if (!RealWritable(v.x) || !RealWritable(v.y) || !RealWritable(v.z)) return i;
  }
  return VertexCount;
}

// ---- .3ds image ----------------------------------------------------------------

constexpr uint16_t kMainChunk = 0x4D4D;
constexpr uint16_t kEditorChunk = 0x3D3D;
constexpr uint16_t kNamedObjectChunk = 0x4000;
constexpr uint16_t kTriangleMeshChunk = 0x4100;
constexpr uint16_t kVertexListChunk = 0x4110;
constexpr uint16_t kFaceListChunk = 0x4120;
constexpr uint32_t kChunkHeaderBytes = 6;  // u16 id, u32 length
constexpr uint32_t kListCountBytes = 2;    // u16 count before the records of a list
constexpr uint32_t kVertexRecordBytes = 12;  // float32 x, y, z
constexpr uint32_t kFaceRecordBytes = 8;     // u16 a, b, c, flags
constexpr uint32_t kNameBytes = 1;           // the empty name: its NUL
constexpr uint16_t kFaceFlags = 0;

// Little-endian stores; each returns the position after what it wrote.
uint8_t* PutU16(uint8_t* out, uint16_t value) {
  out[0] = static_cast<uint8_t>(value);
  out[1] = static_cast<uint8_t>(value >> 8);
  return out + 2;
}

uint8_t* PutU32(uint8_t* out, uint32_t value) {
  for (int byte = 0; byte < 4; ++byte) out[byte] = static_cast<uint8_t>(value >> (8 * byte));
  return out + 4;
}

uint8_t* PutF32(uint8_t* out, float value) {
  uint32_t bits = 0;
  std::memcpy(&bits, &value, sizeof bits);
  return PutU32(out, bits);
}

uint8_t* PutChunkHeader(uint8_t* out, uint16_t id, uint32_t length) {
  return PutU32(PutU16(out, id), length);
}

uint32_t VertexListBytes() {
  return kChunkHeaderBytes + kListCountBytes + kVertexRecordBytes * VertexCount;
}

uint32_t FaceListBytes() {
  return kChunkHeaderBytes + kListCountBytes + kFaceRecordBytes * FaceCount;
}

// 41 + 12 V + 8 F: four chunk headers, the name, and the two lists.
uint32_t Image3dsBytes() {
  return 4 * kChunkHeaderBytes + kNameBytes + VertexListBytes() + FaceListBytes();
}

// The image of the Mesh as shown: main, editor, named object (empty name) and triangle
// mesh chunks, each inside the one before, holding the vertex list and the face list.
void Put3dsObject(uint8_t* out) {
  const uint32_t length = Image3dsBytes();
  out = PutChunkHeader(out, kMainChunk, length);
  out = PutChunkHeader(out, kEditorChunk, length - kChunkHeaderBytes);
  out = PutChunkHeader(out, kNamedObjectChunk, length - 2 * kChunkHeaderBytes);
  *out++ = 0;
  out = PutChunkHeader(out, kTriangleMeshChunk, length - 3 * kChunkHeaderBytes - kNameBytes);
  out = PutU16(PutChunkHeader(out, kVertexListChunk, VertexListBytes()), VertexCount);
  for (uint32_t i = 0; i < VertexCount; ++i) {
    const Vec3& v = ScreenVertices[i];
    out = PutF32(PutF32(PutF32(out, v.x), v.y), v.z);
  }
  out = PutU16(PutChunkHeader(out, kFaceListChunk, FaceListBytes()), FaceCount);
  for (uint32_t i = 0; i < FaceCount; ++i) {
    const Face& f = Faces[i];
    out = PutU16(PutU16(PutU16(PutU16(out, f.a), f.b), f.c), kFaceFlags);
  }
}

// ---- writing -------------------------------------------------------------------

void ShowSaveFailure(const char* file, const std::string& reason) {
  const std::string text = std::string("Could not save ") + file + ": " + reason + ".";
  PlatformMessageBox(text.c_str());
}

// Writes the first size bytes of block to file and releases the block.
bool WriteBlock(const char* file, void* block, size_t size) {
  const char* reason = nullptr;
  const bool written = PlatformWriteFile(file, block, size, &reason);
  PlatformFree(block);
  if (!written) ShowSaveFailure(file, reason);
  return written;
}

}  // namespace

char* FormatUnsigned(uint32_t value, char* destination) {
  char reversed[kUnsignedDigits];
  int count = 0;
  do {
    reversed[count++] = static_cast<char>('0' + value % kDecimalBase);
    value /= kDecimalBase;
  } while (value != 0);
  while (count > 0) *destination++ = reversed[--count];
  return destination;
}

char* FormatReal(float value, char* destination) {
  const bool negative = std::signbit(value);
  // Extended precision holds every step exactly: a float's fraction has at most 24
  // significant bits and each times ten adds at most three, 42 after six digits.
  long double rest = std::fabs(static_cast<long double>(value));
  const auto integer = static_cast<uint32_t>(rest);  // toward zero
  char* out = FormatUnsigned(integer, destination);
  *out++ = '.';
  rest -= integer;
  for (int written = 0; written < kMaxFractionDigits;) {
    rest *= kDecimalBase;
    const auto digit = static_cast<uint32_t>(rest);  // toward zero
    rest -= digit;
    *out++ = static_cast<char>('0' + digit);
    ++written;
    if (rest == 0.0L) break;
  }
  if (negative) destination[-1] = '-';
  return out;
}

bool RealWritable(float value) { return std::isfinite(value) && std::fabs(value) < kRealLimit; }

void SaveObject() {
  WriteAscObject();
  Write3dsObject();
}

bool WriteAscObject() {
  const uint32_t unwritable = FirstUnwritableVertex();
  if (unwritable < VertexCount) {
    ShowSaveFailure(kAscObjectFile, "vertex " + std::to_string(unwritable) +
                                        " lies too far out or is not a number");
    return false;
  }
  const size_t capacity =
      kHeaderBytes + kVertexLineBytes * VertexCount + kFaceLinesBytes * FaceCount;
  char* text = static_cast<char*>(PlatformAllocate(capacity));
  if (text == nullptr) {
    ShowSaveFailure(kAscObjectFile, std::strerror(ENOMEM));
    return false;
  }
  const char* end = PutAscObject(text);
  return WriteBlock(kAscObjectFile, text, static_cast<size_t>(end - text));
}

bool Write3dsObject() {
  const uint32_t length = Image3dsBytes();
  uint8_t* image = static_cast<uint8_t*>(PlatformAllocate(length));
  if (image == nullptr) {
    ShowSaveFailure(k3dsObjectFile, std::strerror(ENOMEM));
    return false;
  }
  Put3dsObject(image);
  return WriteBlock(k3dsObjectFile, image, length);
}
