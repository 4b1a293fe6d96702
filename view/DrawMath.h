/*
 * Lets geometry code write sums, differences, scaling and dot products directly on page points.
 */
#pragma once

// Vector arithmetic for the markup drawing's geometry (page coordinates).

#include <cmath>

#include "model/library/Vector3.h"

namespace drawmath {
inline CVector3 operator+(const CVector3& a, const CVector3& b) {
    return {a.x + b.x, a.y + b.y, a.z + b.z};
}
inline CVector3 operator-(const CVector3& a, const CVector3& b) {
    return {a.x - b.x, a.y - b.y, a.z - b.z};
}
inline CVector3 operator*(const CVector3& a, double s) {
    return {a.x * s, a.y * s, a.z * s};
}
inline double Dot(const CVector3& a, const CVector3& b) {
    return a.x * b.x + a.y * b.y + a.z * b.z;
}
// A quarter turn counterclockwise where y points up: (1, 0) becomes (0, 1). z is carried over
// unturned.
inline CVector3 TurnLeft(const CVector3& v) {
    return {-v.y, v.x, v.z};
}
inline constexpr double kPi = 3.1415926535898;
}  // namespace drawmath
