// Band rendering and draw-model dispatch.
#include "render/band.h"

#include "render/frame.h"
#include "ui/panel.h"

namespace {
constexpr int kDrawModelNodes = 14;
}

void RasterizeFrame() {
  if (DrawModel() == kDrawModelNodes) DrawNodes();
}
