#pragma once

// Point and vector of the document model, in page coordinates (z is carried, 0 in practice).
// A plain value of three doubles: 24 bytes in the document formats.
class CVector3 {
public:
    double x = 0.0;
    double y = 0.0;
    double z = 0.0;

    CVector3() = default;
    CVector3(double x_, double y_, double z_ = 0.0) : x(x_), y(y_), z(z_) {}

    CVector3& Set(double x_, double y_, double z_) {
        x = x_;
        y = y_;
        z = z_;
        return *this;
    }
    void Clear() { x = y = z = 0.0; }

    CVector3 Add(double dx, double dy, double dz) const { return {x + dx, y + dy, z + dz}; }
    CVector3 Subtract(double dx, double dy, double dz) const { return {x - dx, y - dy, z - dz}; }
    CVector3 Scale(double s) const { return {x * s, y * s, z * s}; }
    double Length() const;
    CVector3 Normalize() const;

    friend bool operator==(const CVector3& a, const CVector3& b) { return a.x == b.x && a.y == b.y && a.z == b.z; }
    friend bool operator!=(const CVector3& a, const CVector3& b) { return !(a == b); }
};

static_assert(sizeof(CVector3) == 24, "stored as three 8-byte doubles");
