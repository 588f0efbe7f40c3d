// Reads back the object files that "save obj." writes, through the program's readers.
#pragma once

#include <string>
#include <vector>

#include "mesh/mesh.h"

// The whole file, or an empty string when it cannot be read.
std::string ReadFileBytes(const std::string& path);

struct SavedObject {
  bool read = false;  // the reader accepted the file
  std::vector<Vec3> vertices;  // as stored: not normalised
  std::vector<Face> faces;
};

// Reads an object file with the reader of its name's ending (.asc text, else .3ds).
SavedObject ReadSavedObject(const std::string& path);
