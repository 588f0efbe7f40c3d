// The "cur object" dispatch.
#include "ui/object_dispatch.h"

#include "mesh/mesh.h"
#include "mesh/options.h"
#include "objects/solids.h"
#include "objects/sweeps.h"
#include "processing/derived.h"
#include "processing/object_file.h"
#include "render/frame.h"
#include "ui/profile_editor.h"

namespace {
constexpr float kPipeZoom = 0.2f;             // "pipe" is shown smaller ...
constexpr float kPipeAndSurfaceZoom = 5.0f;   // ... and "r.sp" undoes it
}  // namespace

void DispatchCurrentObject(bool changeZoom) {
  AttachedVertexCount = 0;
  const uint8_t object = Option(kButtonCurrentObject);
  // The swept objects read the profile as the editor shows it now.
  if (ProfileObjectChosen()) DrawProfileEditor();
  switch (object) {
    case kObjectHeart: BuildHeart(); break;
    case kObjectTetrahedron: BuildTetrahedron(); break;
    case kObjectRotationSurface: AllocateAndBuildRotationSurface(); break;
    case kObjectPipe: BuildPipe(); break;
    case kObjectPipeAndSurface: BuildPipeAndSurface(); break;
    default: RebuildFromObjectFile(); break;
  }
  RebuildDerivedData();
  if (!changeZoom) return;
  if (object == kObjectPipe) Zoom = Zoom * kPipeZoom;
  if (object == kObjectPipeAndSurface) Zoom = Zoom * kPipeAndSurfaceZoom;
}
