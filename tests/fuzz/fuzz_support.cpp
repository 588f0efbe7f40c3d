// Support of the libFuzzer targets.
#include "fuzz_support.h"

#include <sys/mman.h>
#include <unistd.h>

#include <cstdio>
#include <cstdlib>
#include <vector>

#include "mesh/options.h"
#include "processing/lights.h"
#include "processing/maps.h"
#include "processing/textures.h"
#include "raster/phong.h"
#include "raster/screen.h"
#include "render/frame.h"
#include "render/shadow.h"

namespace {

constexpr int kScreenWidth = 640, kScreenHeight = 480;
constexpr int kDrawModels = 18;

// Negative until the first MemoryFilePath call creates the file. The descriptor is then kept open
// for the life of the process, since the path names it by number.
int memoryFile = -1;
std::string memoryFilePath;
bool started = false;

}  // namespace

void FuzzCheck(bool holds, const char* reason) {
  if (holds) return;
  std::fprintf(stderr, "fuzz check failed: %s\n", reason);
  std::abort();
}

// Each call gives the same path and overwrites what an earlier call stored, so only one input can
// be held at a time.
const std::string& MemoryFilePath(const uint8_t* data, size_t size) {
  if (memoryFile < 0) {
    memoryFile = memfd_create("fuzz-input", 0);
    FuzzCheck(memoryFile >= 0, "memfd_create");
    memoryFilePath = "/proc/self/fd/" + std::to_string(memoryFile);
  }
  // Emptying the file first drops the tail of a longer earlier input: 4 bytes written over 10
  // would otherwise read back with 6 stale ones.
  FuzzCheck(ftruncate(memoryFile, 0) == 0, "ftruncate of the memory file");
  size_t written = 0;
  // pwrite may take fewer bytes than asked, so the rest is offered again at the offset reached. A
  // size of 0 skips the loop and leaves an empty file.
  while (written < size) {
    const ssize_t step = pwrite(memoryFile, data + written, size - written,
                                static_cast<off_t>(written));
    FuzzCheck(step > 0, "pwrite of the memory file");
    written += static_cast<size_t>(step);
  }
  return memoryFilePath;
}

void StartFuzzProgram() {
  if (started) return;
  started = true;
  // The headless backend reports every message box on stdout; the targets check the
  // texts themselves.
  FuzzCheck(std::freopen("/dev/null", "w", stdout) != nullptr, "stdout to /dev/null");
  SetScreenLayout(kScreenWidth, kScreenHeight);
  FuzzCheck(AllocateScreenBuffers(), "screen buffers");
  Zoom = static_cast<float>(ViewportHeight / 2);
  NormaliseShadowPlane();
  NormaliseLightSources();
  NormalisePhongLights();
  BuildEnvironmentMap();
  BuildBumpMap();
  FillTextureStripes();
  BuildLightMap();
}

void CheckParse(ObjectParse parse, const uint8_t* data, uint32_t length, const MeshCounts& counts) {
  FuzzCheck(counts.vertices > 0 && counts.faces > 0, "an accepted input has vertices and faces");
  FuzzCheck(counts.vertices <= kMaxMeshCount && counts.faces <= kMaxMeshCount,
            "an accepted input is within the Mesh limits");
  std::vector<Vec3> vertices(counts.vertices);
  std::vector<Face> faces(counts.faces);
  parse(data, length, vertices.data(), faces.data());
  for (const Face& face : faces) {
    // Indices count from 0, so with 3 vertices 0 to 2 pass and 3 fails.
    FuzzCheck(face.a < counts.vertices && face.b < counts.vertices && face.c < counts.vertices,
              "a parsed face names a vertex that was not counted");
  }
}

void DrawFuzzFrame(int drawModel) {
  // The remainder keeps larger numbers in range, 18 giving 0 and 35 giving 17. A negative number
  // would not be brought into range: -1 stays -1 and is stored as 255.
  PanelButtons[kButtonDrawModel].Value = static_cast<uint8_t>(drawModel % kDrawModels);
  RenderFrame();
}
