// The "cur object" dispatch.
#include "ui/object_dispatch.h"

#include "mesh/mesh.h"
#include "mesh/options.h"
#include "processing/derived.h"
#include "processing/object_file.h"

void DispatchCurrentObject(bool changeZoom) {
  (void)changeZoom;
  AttachedVertexCount = 0;
  switch (Option(kButtonCurrentObject)) {
    case kObjectFile:
    default:
      RebuildFromObjectFile();
      break;
  }
  RebuildDerivedData();
}
