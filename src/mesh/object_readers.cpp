// Readers of .3ds chunk images and .asc text into vertex and face blocks.
//
// Both readers walk the file once per pass with the same code: the counting pass
// (no destinations) checks every offset, count and index against the bytes that
// remain; the parsing pass repeats the walk and copies. A walk never reads outside
// the image and never steps past the end of the chunk it is in.
#include "mesh/object_readers.h"

#include <cstring>
#include <limits>
#include <string_view>

static_assert(std::numeric_limits<float>::is_iec559, "numbers past the float range read as inf");

namespace {

// Where a walk puts what it reads; null destinations only count.
struct MeshOutput {
  Vec3* vertices;
  Face* faces;
  MeshCounts totals;
};

bool WithinMeshLimits(const MeshCounts& counts) {
  return counts.vertices <= kMaxMeshCount && counts.faces <= kMaxMeshCount;
}

bool HasGeometry(const MeshCounts& counts) { return counts.vertices > 0 && counts.faces > 0; }

// ---- .3ds chunk images ---------------------------------------------------------

constexpr uint16_t kMainChunk = 0x4D4D;
constexpr uint16_t kEditorChunk = 0x3D3D;
constexpr uint16_t kNamedObjectChunk = 0x4000;
constexpr uint16_t kTriangleMeshChunk = 0x4100;
constexpr uint16_t kVertexListChunk = 0x4110;
constexpr uint16_t kFaceListChunk = 0x4120;
constexpr uint32_t kChunkHeaderBytes = 6;  // u16 id, u32 length
constexpr uint32_t kChunkLengthOffset = 2;
constexpr uint32_t kListCountBytes = 2;      // u16 count before the records of a list
constexpr uint32_t kVertexRecordBytes = 12;  // float32 x, y, z
constexpr uint32_t kFaceRecordBytes = 8;     // u16 a, b, c, flags

// A byte range [begin, end) of the image.
struct ByteRange {
  uint32_t begin;
  uint32_t end;
};

struct Chunk {
  uint16_t id;
  ByteRange data;  // from after the header to the end of the chunk
};

enum class ChunkStep : uint8_t { kChunk, kEnd, kMalformed };

uint16_t ReadU16(const uint8_t* bytes) { return static_cast<uint16_t>(bytes[0] | bytes[1] << 8); }

uint32_t ReadU32(const uint8_t* bytes) {
  return static_cast<uint32_t>(bytes[0]) | static_cast<uint32_t>(bytes[1]) << 8 |
         static_cast<uint32_t>(bytes[2]) << 16 | static_cast<uint32_t>(bytes[3]) << 24;
}

float ReadF32(const uint8_t* bytes) {
  uint32_t bits = ReadU32(bytes);
  float value = 0.0f;
  std::memcpy(&value, &bits, sizeof value);
  return value;
}

// Takes the next chunk of a run of sibling chunks and moves the range past it. A
// header that does not fit, a length below the header or one past the range is
// malformed.
ChunkStep NextChunk(const uint8_t* image, ByteRange* siblings, Chunk* chunk) {
  if (siblings->begin == siblings->end) return ChunkStep::kEnd;
  uint32_t room = siblings->end - siblings->begin;
  if (room < kChunkHeaderBytes) return ChunkStep::kMalformed;
  const uint8_t* header = image + siblings->begin;
  uint32_t length = ReadU32(header + kChunkLengthOffset);
  if (length < kChunkHeaderBytes || length > room) return ChunkStep::kMalformed;
  chunk->id = ReadU16(header);
  chunk->data = {siblings->begin + kChunkHeaderBytes, siblings->begin + length};
  siblings->begin += length;
  return ChunkStep::kChunk;
}

// Checks that the rest of a chunk's data is a well-formed run of sub-chunks.
bool SkipSubChunks(const uint8_t* image, ByteRange rest) {
  Chunk chunk{};
  ChunkStep step = ChunkStep::kChunk;
  while (step == ChunkStep::kChunk) step = NextChunk(image, &rest, &chunk);
  return step == ChunkStep::kEnd;
}

// Takes the u16 count of a list chunk and moves the range to its first record; false
// when the count or the records run past the chunk.
bool TakeList(const uint8_t* image, ByteRange* list, uint32_t recordBytes, uint32_t* count) {
  if (list->end - list->begin < kListCountBytes) return false;
  *count = ReadU16(image + list->begin);
  list->begin += kListCountBytes;
  return (list->end - list->begin) / recordBytes >= *count;
}

// Vertex list: the vertices are appended to the output.
bool ReadVertexList(const uint8_t* image, ByteRange list, MeshOutput* out) {
  uint32_t count = 0;
  if (!TakeList(image, &list, kVertexRecordBytes, &count)) return false;
  if (out->totals.vertices + count > kMaxMeshCount) return false;
  if (out->vertices != nullptr) {
    for (uint32_t i = 0; i < count; ++i) {
      const uint8_t* record = image + list.begin + i * kVertexRecordBytes;
      out->vertices[out->totals.vertices + i] = {ReadF32(record), ReadF32(record + 4),
                                                 ReadF32(record + 8)};
    }
  }
  out->totals.vertices += count;
  return SkipSubChunks(image, {list.begin + count * kVertexRecordBytes, list.end});
}

// Face list of an object whose vertices start at base and number objectVertices:
// every index must name one of them; the copies are raised by base.
bool ReadFaceList(const uint8_t* image, ByteRange list, uint32_t base, uint32_t objectVertices,
                  MeshOutput* out) {
  uint32_t count = 0;
  if (!TakeList(image, &list, kFaceRecordBytes, &count)) return false;
  if (out->totals.faces + count > kMaxMeshCount) return false;
  for (uint32_t i = 0; i < count; ++i) {
    const uint8_t* record = image + list.begin + i * kFaceRecordBytes;
    uint16_t a = ReadU16(record);
    uint16_t b = ReadU16(record + 2);
    uint16_t c = ReadU16(record + 4);
    if (a >= objectVertices || b >= objectVertices || c >= objectVertices) return false;
    if (out->faces != nullptr) {
      out->faces[out->totals.faces + i] = {static_cast<uint16_t>(a + base),
                                           static_cast<uint16_t>(b + base),
                                           static_cast<uint16_t>(c + base)};
    }
  }
  out->totals.faces += count;
  return SkipSubChunks(image, {list.begin + count * kFaceRecordBytes, list.end});
}

// Triangle mesh: its first vertex list, then the first face list after it; a mesh
// without a vertex list adds nothing, one without a face list only its vertices.
bool ReadTriangleMesh(const uint8_t* image, ByteRange children, MeshOutput* out) {
  uint32_t base = out->totals.vertices;
  bool vertexListRead = false;
  bool faceListRead = false;
  Chunk chunk{};
  ChunkStep step = ChunkStep::kEnd;
  while ((step = NextChunk(image, &children, &chunk)) == ChunkStep::kChunk) {
    if (chunk.id == kVertexListChunk && !vertexListRead) {
      if (!ReadVertexList(image, chunk.data, out)) return false;
      vertexListRead = true;
    } else if (chunk.id == kFaceListChunk && vertexListRead && !faceListRead) {
      if (!ReadFaceList(image, chunk.data, base, out->totals.vertices - base, out)) return false;
      faceListRead = true;
    }
  }
  return step == ChunkStep::kEnd;
}

// Named object: the NUL-terminated name, then sub-chunks; only the first triangle
// mesh counts, so lights and cameras add nothing.
bool ReadNamedObject(const uint8_t* image, ByteRange data, MeshOutput* out) {
  const void* nul = std::memchr(image + data.begin, 0, data.end - data.begin);
  if (nul == nullptr) return false;
  ByteRange children = {static_cast<uint32_t>(static_cast<const uint8_t*>(nul) - image) + 1,
                        data.end};
  bool meshRead = false;
  Chunk chunk{};
  ChunkStep step = ChunkStep::kEnd;
  while ((step = NextChunk(image, &children, &chunk)) == ChunkStep::kChunk) {
    if (chunk.id == kTriangleMeshChunk && !meshRead) {
      if (!ReadTriangleMesh(image, chunk.data, out)) return false;
      meshRead = true;
    }
  }
  return step == ChunkStep::kEnd;
}

bool ReadEditor(const uint8_t* image, ByteRange children, MeshOutput* out) {
  Chunk chunk{};
  ChunkStep step = ChunkStep::kEnd;
  while ((step = NextChunk(image, &children, &chunk)) == ChunkStep::kChunk) {
    if (chunk.id == kNamedObjectChunk && !ReadNamedObject(image, chunk.data, out)) return false;
  }
  return step == ChunkStep::kEnd;
}

// The whole image: the main chunk must start it and span it exactly; the objects of
// its first editor chunk are read, every other chunk only checked and stepped over.
bool Walk3ds(const uint8_t* image, uint32_t length, MeshOutput* out) {
  if (length < kChunkHeaderBytes || ReadU16(image) != kMainChunk) return false;
  if (ReadU32(image + kChunkLengthOffset) != length) return false;
  ByteRange children = {kChunkHeaderBytes, length};
  bool editorRead = false;
  Chunk chunk{};
  ChunkStep step = ChunkStep::kEnd;
  while ((step = NextChunk(image, &children, &chunk)) == ChunkStep::kChunk) {
    if (chunk.id == kEditorChunk && !editorRead) {
      if (!ReadEditor(image, chunk.data, out)) return false;
      editorRead = true;
    }
  }
  return step == ChunkStep::kEnd;
}

// ---- .asc text -----------------------------------------------------------------

constexpr std::string_view kDigits = "0123456789";
constexpr std::string_view kNumberStart = "0123456789.-";
constexpr uint32_t kDecimalBase = 10;
// Digit runs saturate here: nine digits are meaningful, a longer run is a value past
// every limit rather than a wrapped one.
constexpr uint32_t kDigitRunCeiling = 1000000000;
constexpr int kMaxFractionDigits = 7;
constexpr long double kFractionScale[kMaxFractionDigits + 1] = {
    1.0L, 10.0L, 100.0L, 1000.0L, 10000.0L, 100000.0L, 1000000.0L, 10000000.0L};
// After an index the scan for the next starts at the third character past its last digit.
constexpr size_t kIndexGap = 2;

// A scan position in text that is not NUL-terminated; every scan stops at its end
// and leaves the position as it was when it finds nothing.
struct TextScan {
  std::string_view text;
  size_t pos;
};

bool IsDigit(char c) { return c >= '0' && c <= '9'; }

// Moves past the next occurrence of word.
bool SkipPast(TextScan* scan, std::string_view word) {
  size_t found = scan->text.find(word, scan->pos);
  if (found == std::string_view::npos) return false;
  scan->pos = found + word.size();
  return true;
}

// Moves to the next character that is one of set.
bool SkipTo(TextScan* scan, std::string_view set) {
  size_t found = scan->text.find_first_of(set, scan->pos);
  if (found == std::string_view::npos) return false;
  scan->pos = found;
  return true;
}

// Finds the next run of digits and reads it, saturating at kDigitRunCeiling; the
// scan stops after the run.
bool TakeDigitRun(TextScan* scan, uint32_t* value) {
  if (!SkipTo(scan, kDigits)) return false;
  uint64_t run = 0;
  for (; scan->pos < scan->text.size() && IsDigit(scan->text[scan->pos]); ++scan->pos) {
    run = run * kDecimalBase + static_cast<uint32_t>(scan->text[scan->pos] - '0');
    if (run > kDigitRunCeiling) run = kDigitRunCeiling;
  }
  *value = static_cast<uint32_t>(run);
  return true;
}

// Reads [-]digits[.digits] at pos in extended precision, rounded once to float; only
// the first seven fraction digits count. False when it holds no digit.
bool ReadNumber(std::string_view text, size_t pos, float* value) {
  bool negative = text[pos] == '-';
  if (negative) ++pos;
  long double sum = 0.0L;
  bool anyDigit = false;
  for (; pos < text.size() && IsDigit(text[pos]); ++pos) {
    sum = sum * kDecimalBase + static_cast<long double>(text[pos] - '0');
    anyDigit = true;
  }
  if (pos < text.size() && text[pos] == '.') {
    ++pos;
    for (int k = 1; k <= kMaxFractionDigits && pos < text.size() && IsDigit(text[pos]);
         ++k, ++pos) {
      sum += static_cast<long double>(text[pos] - '0') / kFractionScale[k];
      anyDigit = true;
    }
  }
  if (negative) sum = -sum;
  *value = static_cast<float>(sum);
  return anyDigit;
}

// One coordinate: the next letter, then the next character that can start a number.
// The scan goes on one character after the start of the number.
bool TakeCoordinate(TextScan* scan, char letter, float* value) {
  if (!SkipTo(scan, std::string_view(&letter, 1)) || !SkipTo(scan, kNumberStart)) return false;
  if (!ReadNumber(scan->text, scan->pos, value)) return false;
  ++scan->pos;
  return true;
}

bool ReadAscVertices(TextScan* scan, uint32_t count, MeshOutput* out) {
  if (!SkipPast(scan, "Vert")) return false;
  for (uint32_t i = 0; i < count; ++i) {
    Vec3 vertex{};
    if (!SkipPast(scan, "Vert") || !TakeCoordinate(scan, 'X', &vertex.x) ||
        !TakeCoordinate(scan, 'Y', &vertex.y) || !TakeCoordinate(scan, 'Z', &vertex.z)) {
      return false;
    }
    if (out->vertices != nullptr) out->vertices[i] = vertex;
  }
  out->totals.vertices = count;
  return true;
}

bool TakeIndex(TextScan* scan, uint32_t vertexCount, uint16_t* index) {
  uint32_t value = 0;
  if (!TakeDigitRun(scan, &value) || value >= vertexCount) return false;
  *index = static_cast<uint16_t>(value);
  scan->pos += kIndexGap;
  return true;
}

bool ReadAscFaces(TextScan* scan, uint32_t count, uint32_t vertexCount, MeshOutput* out) {
  if (!SkipPast(scan, "Face")) return false;
  for (uint32_t i = 0; i < count; ++i) {
    uint32_t faceNumber = 0;
    Face face{};
    if (!SkipPast(scan, "Face") || !TakeDigitRun(scan, &faceNumber) ||
        !TakeIndex(scan, vertexCount, &face.a) || !TakeIndex(scan, vertexCount, &face.b) ||
        !TakeIndex(scan, vertexCount, &face.c)) {
      return false;
    }
    if (out->faces != nullptr) out->faces[i] = face;
  }
  out->totals.faces = count;
  return true;
}

// The first object: its counts from "Vertices: N ... Faces: M", then its N vertices
// and M faces.
bool WalkAsc(const uint8_t* text, uint32_t length, MeshOutput* out) {
  if (length == 0) return false;
  TextScan scan = {std::string_view(reinterpret_cast<const char*>(text), length), 0};
  MeshCounts header{};
  if (!SkipPast(&scan, "Vertices") || !TakeDigitRun(&scan, &header.vertices) ||
      !SkipPast(&scan, "Face") || !TakeDigitRun(&scan, &header.faces)) {
    return false;
  }
  if (!HasGeometry(header) || !WithinMeshLimits(header)) return false;
  return ReadAscVertices(&scan, header.vertices, out) &&
         ReadAscFaces(&scan, header.faces, header.vertices, out);
}

}  // namespace

bool Count3ds(const uint8_t* image, uint32_t length, MeshCounts* counts) {
  MeshOutput out = {nullptr, nullptr, {0, 0}};
  if (!Walk3ds(image, length, &out) || !HasGeometry(out.totals)) return false;
  *counts = out.totals;
  return true;
}

void Parse3ds(const uint8_t* image, uint32_t length, Vec3* vertices, Face* faces) {
  MeshOutput out = {vertices, faces, {0, 0}};
  // An image that Count3ds accepted is walked to its end; the verdict is known.
  Walk3ds(image, length, &out);
}

bool CountAsc(const uint8_t* text, uint32_t length, MeshCounts* counts) {
  MeshOutput out = {nullptr, nullptr, {0, 0}};
  if (!WalkAsc(text, length, &out)) return false;
  *counts = out.totals;
  return true;
}

void ParseAsc(const uint8_t* text, uint32_t length, Vec3* vertices, Face* faces) {
  MeshOutput out = {vertices, faces, {0, 0}};
  // Text that CountAsc accepted is read to its last face; the verdict is known.
  WalkAsc(text, length, &out);
}
