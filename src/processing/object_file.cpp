// Object file dialogs, loading, appending and the rebuild from the retained file.
#include "processing/object_file.h"

#include <cstdlib>
#include <cstring>

#include "platform/platform.h"
#include "processing/derived.h"

// Reads an object file from a dialog or a path, counts it with its format's reader and builds the
// Mesh from it. The block of the last accepted file stays in RetainedObjectFile, so
// RebuildFromObjectFile can parse it again without reading the disk. Counting comes before any
// change, so a refused file leaves the Mesh and the retained file as they were. OpenObjectFile
// just retains its file; RebuildFromObjectFile has to follow before the Mesh holds it.
ObjectFile RetainedObjectFile = {nullptr, 0, ObjectFileFormat::k3ds};
std::string RetainedObjectPath;
char ObjectDialogPath[260] = {};

namespace {

constexpr uint16_t k3dsMainChunk = 0x4D4D;

const FileFilter kObjectFilters[] = {
    {"3ds objects (*.3ds)", "*.3ds"},
    {"asc objects (*.asc)", "*.asc"},
    {"All files (*.*)", "*.*"},
};

// Cancelling is kept apart from failing because callers show no message for the first and
// kLoadFailureMessage for the second.
enum class DialogResult { kCancelled, kFailed, kRead };

DialogResult ReadChosenFile(uint8_t** bytes, uint32_t* length) {
  // The 3 is the length of kObjectFilters and has to change with it.
  if (!PlatformOpenFileDialog(kObjectFilters, 3, ObjectDialogPath, sizeof ObjectDialogPath)) {
    return DialogResult::kCancelled;
  }
  return PlatformReadFile(ObjectDialogPath, bytes, length) ? DialogResult::kRead
                                                           : DialogResult::kFailed;
}

bool CountObject(const ObjectFile& file, MeshCounts* counts) {
  return file.format == ObjectFileFormat::k3ds ? Count3ds(file.bytes, file.length, counts)
                                               : CountAsc(file.bytes, file.length, counts);
}

// Takes ownership of bytes and frees the block held before, so the caller must not free bytes
// afterwards. path may be RetainedObjectPath itself, since assigning a string to itself leaves it
// unchanged.
void Retain(uint8_t* bytes, uint32_t length, ObjectFileFormat format, const std::string& path) {
  PlatformFree(RetainedObjectFile.bytes);
  RetainedObjectFile = {bytes, length, format};
  RetainedObjectPath = path;
}

// The format of a file read at start-up or dropped: 3DS when it begins with the main
// chunk's id, ASC otherwise.
ObjectFileFormat FormatOf(const uint8_t* bytes, uint32_t length) {
  // The length test comes first, so a file of 0 or 1 bytes is not read past its end and counts as
  // ASC.
  return length >= 2 && (bytes[0] | bytes[1] << 8) == k3dsMainChunk ? ObjectFileFormat::k3ds
                                                                     : ObjectFileFormat::kAsc;
}

// The shared routine of LoadObject and AppendObject.
bool ReadObjectInto(bool append, MeshCounts* read) {
  uint8_t* bytes = nullptr;
  uint32_t length = 0;
  const DialogResult result = ReadChosenFile(&bytes, &length);
  if (result == DialogResult::kCancelled) return false;
  MeshCounts counts{};
  const uint32_t v = append ? VertexCount : 0, f = append ? FaceCount : 0;
  // The sums are formed in 32 bits and checked before the casts to uint16_t below could cut them
  // off: 40000 + 30000 stays 70000 instead of becoming 4464.
  if (result == DialogResult::kFailed || !Count3ds(bytes, length, &counts) ||
      v + counts.vertices > kMaxMeshCount || f + counts.faces > kMaxMeshCount) {
    PlatformFree(bytes);
    PlatformMessageBox(kLoadFailureMessage);
    return false;
  }
  Vec3* vertices = AllocateVertexBlock(v + counts.vertices);
  Face* faces = AllocateFaceBlock(f + counts.faces);
  if (append) {
    std::memcpy(vertices, Vertices, v * sizeof(Vec3));
    std::memcpy(faces, Faces, f * sizeof(Face));
    NormaliseVertices(vertices, v);
  }
  Parse3ds(bytes, length, vertices + v, faces + f);
  NormaliseVertices(vertices + v, counts.vertices);
  // The parsed faces number their vertices from 0, but these now start at v: with v = 100, a face
  // 0, 1, 2 becomes 100, 101, 102.
  for (uint32_t i = f; i < f + counts.faces; ++i) {
    faces[i].a = static_cast<uint16_t>(faces[i].a + v);
    faces[i].b = static_cast<uint16_t>(faces[i].b + v);
    faces[i].c = static_cast<uint16_t>(faces[i].c + v);
  }
  InstallGeometry(vertices, faces, static_cast<uint16_t>(v + counts.vertices),
                  static_cast<uint16_t>(f + counts.faces));
  // The attached part belongs to the Mesh it was appended to; a replacing load drops it.
  if (!append) AttachedVertexCount = 0;
  ReallocateDerived();
  // After an append the retained file is the appended one alone, so a later rebuild yields just
  // that file's objects.
  Retain(bytes, length, ObjectFileFormat::k3ds, ObjectDialogPath);
  *read = counts;
  return true;
}

}  // namespace

void OpenObjectFile() {
  uint8_t* bytes = nullptr;
  uint32_t length = 0;
  const DialogResult result = ReadChosenFile(&bytes, &length);
  if (result == DialogResult::kCancelled) std::exit(0);  // the end steps run at exit
  ObjectFile file{bytes, length, ObjectFileFormat::kAsc};
  if (result == DialogResult::kRead) file.format = FormatOf(bytes, length);
  MeshCounts counts{};
  if (result == DialogResult::kFailed || !CountObject(file, &counts)) {
    PlatformFree(bytes);
    PlatformMessageBox(kLoadFailureMessage);
    std::exit(1);
  }
  Retain(bytes, length, file.format, ObjectDialogPath);
}

void RebuildFromObjectFile() {
  MeshCounts counts{};
  // The result can be ignored because the loading paths retain a file only after counting it has
  // succeeded.
  CountObject(RetainedObjectFile, &counts);
  // AllocateMesh is passed no sizes, so both counts are set before it.
  VertexCount = static_cast<uint16_t>(counts.vertices);
  FaceCount = static_cast<uint16_t>(counts.faces);
  AllocateMesh();
  if (RetainedObjectFile.format == ObjectFileFormat::k3ds) {
    Parse3ds(RetainedObjectFile.bytes, RetainedObjectFile.length, Vertices, Faces);
  } else {
    ParseAsc(RetainedObjectFile.bytes, RetainedObjectFile.length, Vertices, Faces);
  }
}

bool LoadObject(MeshCounts* read) { return ReadObjectInto(false, read); }

bool AppendObject(MeshCounts* read) { return ReadObjectInto(true, read); }

bool LoadObjectPath(const std::string& path) {
  uint8_t* bytes = nullptr;
  uint32_t length = 0;
  MeshCounts counts{};
  ObjectFile file{nullptr, 0, ObjectFileFormat::kAsc};
  if (PlatformReadFile(path.c_str(), &bytes, &length)) {
    file = {bytes, length, FormatOf(bytes, length)};
  }
  if (file.bytes == nullptr || !CountObject(file, &counts)) {
    PlatformFree(bytes);
    PlatformMessageBox(kLoadFailureMessage);
    return false;
  }
  // Retained first, because RebuildFromObjectFile parses RetainedObjectFile and not the local
  // file.
  Retain(bytes, length, file.format, path);
  RebuildFromObjectFile();
  AttachedVertexCount = 0;
  return true;
}

void FreeObjectFile() { Retain(nullptr, 0, ObjectFileFormat::k3ds, std::string()); }
