// libFuzzer entry point for the .3ds and .asc readers; not part of the normal build.
// Build and run from the repository root:
//   clang++ -std=c++20 -g -O1 -ffp-contract=off -fsanitize=fuzzer,address,undefined -Isrc src/mesh/object_readers.cpp tests/fuzz/object_readers_fuzz.cpp -o object_readers_fuzz && ./object_readers_fuzz -max_total_time=60
#include <cstddef>
#include <cstdint>
#include <vector>

#include "mesh/object_readers.h"

// Every input goes through both readers; it is parsed only when its count was
// accepted, into blocks of exactly the counted sizes so that the sanitizer sees any
// write past them.
extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  if (size > UINT32_MAX) return 0;
  uint32_t length = static_cast<uint32_t>(size);
  MeshCounts counts{};
  if (Count3ds(data, length, &counts)) {
    std::vector<Vec3> vertices(counts.vertices);
    std::vector<Face> faces(counts.faces);
    Parse3ds(data, length, vertices.data(), faces.data());
  }
  if (CountAsc(data, length, &counts)) {
    std::vector<Vec3> vertices(counts.vertices);
    std::vector<Face> faces(counts.faces);
    ParseAsc(data, length, vertices.data(), faces.data());
  }
  return 0;
}
