#pragma once

#include <cmath>

namespace dxf {

struct Vec3 {
    double x = 0.0, y = 0.0, z = 0.0;
};

inline Vec3 operator+(Vec3 a, Vec3 b) { return {a.x + b.x, a.y + b.y, a.z + b.z}; }
inline Vec3 operator-(Vec3 a, Vec3 b) { return {a.x - b.x, a.y - b.y, a.z - b.z}; }
inline Vec3 operator*(double s, Vec3 a) { return {s * a.x, s * a.y, s * a.z}; }
inline double Dot(Vec3 a, Vec3 b) { return a.x * b.x + a.y * b.y + a.z * b.z; }
inline Vec3 Cross(Vec3 a, Vec3 b) { return {a.y * b.z - a.z * b.y, a.z * b.x - a.x * b.z, a.x * b.y - a.y * b.x}; }
inline double Length(Vec3 a) { return std::sqrt(Dot(a, a)); }

// The axes of an object coordinate system by the arbitrary axis algorithm of the DXF format:
// ax and ay span the plane whose normal is the extrusion n (made unit length here; a zero
// extrusion stands for +Z).
struct Ocs {
    Vec3 ax{1, 0, 0}, ay{0, 1, 0}, az{0, 0, 1};
    bool identity = true;

    explicit Ocs(Vec3 extrusion = {0, 0, 1})
    {
        const double length = Length(extrusion);
        if (!(length > 0.0))
            return;
        az = (1.0 / length) * extrusion;
        if (az.x == 0.0 && az.y == 0.0 && az.z > 0.0) {
            az = {0, 0, 1};
            return;
        }
        identity = false;
        constexpr double kLimit = 1.0 / 64.0;
        ax = (std::fabs(az.x) < kLimit && std::fabs(az.y) < kLimit) ? Cross({0, 1, 0}, az) : Cross({0, 0, 1}, az);
        ax = (1.0 / Length(ax)) * ax;
        ay = Cross(az, ax);
        ay = (1.0 / Length(ay)) * ay;
    }
    Vec3 ToWorld(Vec3 p) const { return identity ? p : p.x * ax + p.y * ay + p.z * az; }
};

// An affine map of 3D space: world = linear * p + offset (columns c0, c1, c2 of the linear part).
struct Transform {
    Vec3 c0{1, 0, 0}, c1{0, 1, 0}, c2{0, 0, 1}, offset{0, 0, 0};
    bool identity = true;

    Vec3 Linear(Vec3 v) const { return identity ? v : v.x * c0 + v.y * c1 + v.z * c2; }
    Vec3 Apply(Vec3 p) const { return identity ? p : Linear(p) + offset; }
    // this after inner: p -> this(inner(p)).
    Transform Then(const Transform& inner) const
    {
        if (identity)
            return inner;
        if (inner.identity)
            return *this;
        Transform out;
        out.identity = false;
        out.c0 = Linear(inner.c0);
        out.c1 = Linear(inner.c1);
        out.c2 = Linear(inner.c2);
        out.offset = Apply(inner.offset);
        return out;
    }
    static Transform FromColumns(Vec3 c0, Vec3 c1, Vec3 c2, Vec3 offset)
    {
        Transform t;
        t.c0 = c0;
        t.c1 = c1;
        t.c2 = c2;
        t.offset = offset;
        t.identity = false;
        return t;
    }
};

} // namespace dxf
