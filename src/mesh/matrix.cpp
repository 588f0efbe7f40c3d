// Rotation matrices, row-vector transforms and scaling.
#include "mesh/matrix.h"

#include <cmath>

// Turns whole angle steps into sines and cosines, builds one rotation matrix from three such
// pairs, and applies it to point arrays.
void AngleSinCos(int64_t angle, float& sine, float& cosine) {
  const long double radians =
      static_cast<long double>(kAngleStep) * static_cast<long double>(angle);
  sine = static_cast<float>(std::sin(radians));
  cosine = static_cast<float>(std::cos(radians));
}

Mat3 RotationFromSinCos(float sX, float cX, float sY, float cY, float sZ, float cZ) {
  // With only z turning (sX = sY = 0, cX = cY = 1) the rows become (cZ, sZ, 0), (-sZ, cZ, 0), (0,
  // 0, 1).
  return {{
      cY * cZ, cY * sZ, -sY,
      sX * sY * cZ - cX * sZ, sX * sY * sZ + cX * cZ, cY * sX,
      cX * sY * cZ + sX * sZ, cX * sY * sZ - sX * cZ, cY * cX,
  }};
}

void TransformPoints(const Mat3& matrix, const Vec3* source, Vec3* destination, uint32_t count) {
  const float* m = matrix.m;
  for (uint32_t i = 0; i < count; ++i) {
    // Copied before the write, so destination may be the same array as source.
    const Vec3 p = source[i];
    destination[i] = {p.x * m[0] + p.y * m[3] + p.z * m[6], p.x * m[1] + p.y * m[4] + p.z * m[7],
                      p.x * m[2] + p.y * m[5] + p.z * m[8]};
  }
}

void ScaleMatrix(Mat3& matrix, float factor) {
  for (float& element : matrix.m) element *= factor;
}
