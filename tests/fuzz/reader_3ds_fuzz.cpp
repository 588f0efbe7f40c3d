// libFuzzer target of the .3ds reader. Every input is counted; one the reader accepts is
// parsed into blocks of exactly the counted sizes, where the sanitizers see any access
// past the image or a block, and every face must name a counted vertex. It is then
// loaded with key N, or appended with key M to the tetrahedron, through the window
// procedure, which rebuilds the derived data; one frame is drawn in a draw model the
// input chooses.
#include <cstddef>
#include <cstdint>

#include "fuzz_support.h"
#include "mesh/object_readers.h"
#include "objects/solids.h"
#include "platform/headless.h"
#include "processing/derived.h"
#include "processing/mesh_history.h"
#include "processing/object_file.h"
#include "ui/window_proc.h"

namespace {

constexpr uint16_t kKeyAppendObject = 'M', kKeyLoadObject = 'N';
constexpr uint32_t kTetrahedronVertices = 4, kTetrahedronFaces = 4;

// The input chosen in the dialog of key N, or of key M over the tetrahedron.
void LoadAsTheProgramDoes(const uint8_t* data, size_t size, const MeshCounts& counts) {
  const bool append = data[size - 1] & 1;
  if (append) {
    BuildTetrahedron();
    RebuildDerivedData();
  }
  const uint32_t base = append ? kTetrahedronVertices : 0;
  const bool fits = base + counts.vertices <= kMaxMeshCount &&
                    (append ? kTetrahedronFaces : 0) + counts.faces <= kMaxMeshCount;
  HeadlessUseScript("open " + MemoryFilePath(data, size) + "\n");
  MainWindowProc({EventKind::KeyDown, append ? kKeyAppendObject : kKeyLoadObject, 0, 0, 0});
  if (!fits) {
    FuzzCheck(HeadlessMessages() == std::string(kLoadFailureMessage) + "\n",
              "an append past the Mesh limits shows the message");
    return;
  }
  FuzzCheck(HeadlessMessages().empty(), "an accepted load shows no message");
  FuzzCheck(VertexCount == base + counts.vertices, "the Mesh holds the loaded vertices");
  FuzzCheck(AttachedVertexCount == (append ? counts.vertices : 0),
            "the appended vertices are the attached object");
  DrawFuzzFrame(data[0]);
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  StartFuzzProgram();
  if (size > UINT32_MAX) return 0;
  const auto length = static_cast<uint32_t>(size);
  MeshCounts counts{};
  if (!Count3ds(data, length, &counts)) return 0;
  CheckParse(Parse3ds, data, length, counts);
  LoadAsTheProgramDoes(data, size, counts);
  // The window procedure keeps an undo step of every load; dropping them leaves the
  // input's memory balanced, so libFuzzer's leak check runs only where code leaks.
  ClearMeshHistory();
  return 0;
}
