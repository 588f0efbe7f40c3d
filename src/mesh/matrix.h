// The 3 x 3 matrices that turn points: rotations from sines and cosines, row-vector
// transforms and scaling.
#pragma once

#include <cstdint>

#include "mesh/mesh.h"

// Rotation about x, then y, then z from the sines and cosines of the three angles.
Mat3 RotationFromSinCos(float sinX, float cosX, float sinY, float cosY, float sinZ, float cosZ);
// destination[i] = source[i] as a row vector times matrix, for count records.
void TransformPoints(const Mat3& matrix, const Vec3* source, Vec3* destination, uint32_t count);
// Multiplies the nine elements by factor.
void ScaleMatrix(Mat3& matrix, float factor);
