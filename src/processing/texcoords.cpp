// Planar and spherical projections of the vertices into the TextureMap.
#include "processing/texcoords.h"

#include <cmath>
#include <numbers>

#include "mesh/mesh.h"
#include "mesh/options.h"
#include "raster/rounding.h"

namespace {

constexpr float kTexScale = 256.0f;  // -1 .. 1 spans the 512 texels
constexpr long double kTexScaleExtended = 256.0L;
constexpr long double kPi = std::numbers::pi_v<long double>;

enum TexMapping : uint8_t { kPlaneXY, kPlaneXZ, kPlaneYZ, kSphere };

int16_t PlanarCoordinate(float value) { return RoundToInt16Saturated(kTexScale * value + kTexScale); }

// Extended precision throughout, rounded to nearest with ties to even.
int16_t ExtendedToCoordinate(long double value) {
  const long double rounded = std::nearbyint(value);
  if (!(rounded > -32768.0L)) return -32768;  // also NaN
  if (rounded > 32767.0L) return 32767;
  return static_cast<int16_t>(rounded);
}

// Longitude atan2(x, z) over -pi .. pi gives u in 128 .. 384; the elevation is taken
// against the full length, so it lies in -pi/4 .. pi/4 and v in 192 .. 320.
TexCoord SphericalCoordinate(const Vec3& p) {
  const long double x = p.x, y = p.y, z = p.z;
  const long double length = std::sqrt(x * x + y * y + z * z);
  const long double u = std::atan2(x, z) / (2.0L * kPi) * kTexScaleExtended + kTexScaleExtended;
  const long double v = std::atan2(y, length) / kPi * kTexScaleExtended + kTexScaleExtended;
  return {ExtendedToCoordinate(u), ExtendedToCoordinate(v)};
}

TexCoord ProjectVertex(const Vec3& p, uint8_t mapping) {
  switch (mapping) {
    case kPlaneXY:
      return {PlanarCoordinate(p.x), PlanarCoordinate(p.y)};
    case kPlaneXZ:  // u from y, whatever the label says
      return {PlanarCoordinate(p.y), PlanarCoordinate(p.z)};
    case kPlaneYZ:  // u from z and v from y
      return {PlanarCoordinate(p.z), PlanarCoordinate(p.y)};
    case kSphere:
    default:
      return SphericalCoordinate(p);
  }
}

}  // namespace

void ComputeTexCoords() {
  const uint8_t mapping = Option(kButtonTexMapping);
  // The spare record after the last vertex gets its coordinates too.
  for (uint32_t i = 0; i <= VertexCount; ++i) TexCoords[i] = ProjectVertex(Vertices[i], mapping);
}
