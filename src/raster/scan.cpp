// Corner ordering and the band test of the shared scan conversion.
#include "raster/scan.h"

#include <algorithm>
#include <utility>

thread_local constinit PixelArea ThreadSpanArea = kNoPixels;

CornerOrder OrderCornersByY(const RasterVertex (&corners)[3]) {
  int order[3] = {0, 1, 2};
  for (;;) {
    if (corners[order[0]].y > corners[order[1]].y) std::swap(order[0], order[1]);
    if (corners[order[1]].y <= corners[order[2]].y) break;
    std::swap(order[1], order[2]);
  }
  return {order[0], order[1], order[2]};
}

bool TriangleMissesBand(const RasterVertex (&corners)[3], const RenderBand& band, BandTest test) {
  const auto [lowY, highY] = std::minmax({corners[0].y, corners[1].y, corners[2].y});
  const auto [lowX, highX] = std::minmax({corners[0].x, corners[1].x, corners[2].x});
  switch (test) {
    case BandTest::Rows:
      return highY <= band.ymin || lowY >= band.ymax;
    case BandTest::Quadrant:
      return highY <= band.ymin || lowY >= band.ymax || highX < band.xmin || lowX >= band.xmax;
    case BandTest::NegativeSigns:
      return highX < 0 || highY < 0;
  }
  return false;
}
