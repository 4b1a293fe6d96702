/*
 * Computes the Euclidean length and the unit vector; a zero vector is returned unchanged.
 */
#include "model/library/Vector3.h"

#include <cmath>

double CVector3::Length() const { return std::sqrt(x * x + y * y + z * z); }

CVector3 CVector3::Normalize() const {
    const double length = Length();
    if (length == 0.0) return *this;
    return {x / length, y / length, z / length};
}
