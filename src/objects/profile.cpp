// The profile control points and their random start-up placement.
#include "objects/profile.h"

#include "platform/platform.h"
#include "raster/fill.h"

EditorPoint ProfileControlPoints[kProfileControlPointCount] = {};
Vec3 ProfilePoints[kProfilePointCount + 1] = {};
EditorPoint AxisHandles[2] = {{15, 15}, {30, 30}};
int32_t SegmentAngles[2][3] = {};
uint8_t CurrentSegment = 0;

void RandomProfile() {
  constexpr int kCoordinateEnd = 399;  // RandomInRange excludes it
  RandomSeed = static_cast<uint16_t>(PlatformClock());  // low 16 bits
  for (EditorPoint& point : ProfileControlPoints) {
    point.x = static_cast<uint16_t>(RandomInRange(0, kCoordinateEnd));
    point.y = static_cast<uint16_t>(RandomInRange(0, kCoordinateEnd));
  }
}
