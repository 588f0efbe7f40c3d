// The 3 x 3 matrices that turn points: rotations from sines and cosines, row-vector
// transforms and scaling.
#pragma once

#include <cstdint>

#include "mesh/mesh.h"

constexpr float kAngleStep = 0.024543691f;  // 2 pi / 256: radians per angle unit

// The sine and cosine of angle x kAngleStep radians, computed in extended precision and
// each rounded once to float.
void AngleSinCos(int64_t angle, float& sine, float& cosine);

// Rotation about x, then y, then z from the sines and cosines of the three angles.
Mat3 RotationFromSinCos(float sinX, float cosX, float sinY, float cosY, float sinZ, float cosZ);
// destination[i] = source[i] as a row vector times matrix, for count records.
void TransformPoints(const Mat3& matrix, const Vec3* source, Vec3* destination, uint32_t count);
// Multiplies the nine elements by factor.
void ScaleMatrix(Mat3& matrix, float factor);
