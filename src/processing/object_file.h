// Object files: the start-up dialog, loading and appending by key, and rebuilding the
// Mesh from the object file read last.
#pragma once

#include <cstdint>
#include <string>

#include "mesh/object_readers.h"

enum class ObjectFileFormat : uint8_t { k3ds, kAsc };

struct ObjectFile {
  uint8_t* bytes;  // the whole file, a PlatformAllocate block
  uint32_t length;
  ObjectFileFormat format;
};

// State owned by this unit.
extern ObjectFile RetainedObjectFile;  // the object file read last; never modified
extern std::string RetainedObjectPath;  // the path RetainedObjectFile was read from
extern char ObjectDialogPath[260];     // the object dialogs' path, kept between dialogs

constexpr const char* kLoadFailureMessage = "Not an 3d object file or read error.";

// The start-up object dialog: reads and checks the file and retains it. A cancel ends
// the program at once (exit code 0); a file that cannot be read or is refused shows the
// message and ends the program (exit code 1).
void OpenObjectFile();
// Replaces the Mesh from RetainedObjectFile with the reader of its format.
void RebuildFromObjectFile();
// Key N: the objects of a chosen .3ds file replace the Mesh and drop its attached part. Key M: they are appended
// as the attached object, each part first scaled to unit size on its own. The counts
// read, or false when the dialog was cancelled or the file refused (with the message);
// the Mesh changes only on success, and the caller rebuilds the derived data.
bool LoadObject(MeshCounts* read);
bool AppendObject(MeshCounts* read);
// A file dropped on the window, and Ctrl+R with RetainedObjectPath: reads the object
// file at path, in the format its first two bytes show as at start-up, and rebuilds the
// Mesh from it in place of the current one, without an attached part; the file becomes
// RetainedObjectFile. False when it cannot be read or is refused, with the message; the
// Mesh then stays as it was. The caller rebuilds the derived data.
bool LoadObjectPath(const std::string& path);
// Releases RetainedObjectFile; called at the end.
void FreeObjectFile();
