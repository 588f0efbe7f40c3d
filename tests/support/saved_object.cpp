/*
 * Loads an object file whole and passes over it twice with the matching reader: first to count
 * vertices and faces, then to fill vectors of exactly that size.
 */
#include "support/saved_object.h"

#include <fstream>
#include <iterator>

#include "mesh/object_readers.h"

std::string ReadFileBytes(const std::string& path) {
  std::ifstream in(path, std::ios::binary);
  return std::string(std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>());
}

SavedObject ReadSavedObject(const std::string& path) {
  // The comparison is case-sensitive: "a.ASC" goes to the .3ds reader.
  const bool asc = path.size() >= 4 && path.compare(path.size() - 4, 4, ".asc") == 0;
  const std::string bytes = ReadFileBytes(path);
  const auto* image = reinterpret_cast<const uint8_t*>(bytes.data());
  const auto length = static_cast<uint32_t>(bytes.size());
  MeshCounts counts{};
  SavedObject saved;
  // A rejected file returns with read false and both vectors empty.
  if (!(asc ? CountAsc(image, length, &counts) : Count3ds(image, length, &counts))) return saved;
  saved.read = true;
  saved.vertices.resize(counts.vertices);
  saved.faces.resize(counts.faces);
  if (asc) {
    ParseAsc(image, length, saved.vertices.data(), saved.faces.data());
  } else {
    Parse3ds(image, length, saved.vertices.data(), saved.faces.data());
  }
  return saved;
}
