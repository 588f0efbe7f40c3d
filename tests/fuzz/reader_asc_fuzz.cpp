// libFuzzer target of the .asc reader. Every input is counted; text the reader accepts
// is parsed into blocks of exactly the counted sizes, where the sanitizers see any access
// past the text or a block, and every face must name a counted vertex. Text that the
// start-up takes as .asc (it does not begin with the 3DS main chunk id) is then opened
// as the start-up does, the Mesh built from it with its derived data, and one frame is
// drawn in a draw model the input chooses.
#include <cstddef>
#include <cstdint>

#include "fuzz_support.h"
#include "mesh/object_readers.h"
#include "platform/headless.h"
#include "processing/derived.h"
#include "processing/object_file.h"

namespace {

bool StartsWithMainChunk(const uint8_t* data, size_t size) {
  return size >= 2 && data[0] == 0x4D && data[1] == 0x4D;
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  StartFuzzProgram();
  if (size > UINT32_MAX) return 0;
  const auto length = static_cast<uint32_t>(size);
  MeshCounts counts{};
  if (!CountAsc(data, length, &counts)) return 0;
  CheckParse(ParseAsc, data, length, counts);
  if (StartsWithMainChunk(data, size)) return 0;
  HeadlessUseScript("open " + MemoryFilePath(data, size) + "\n");
  OpenObjectFile();
  RebuildFromObjectFile();
  FuzzCheck(VertexCount == counts.vertices && FaceCount == counts.faces,
            "the Mesh holds what the count accepted");
  RebuildDerivedData();
  DrawFuzzFrame(data[size - 1]);
  return 0;
}
