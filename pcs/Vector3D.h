#pragma once

#include "HeightColor.h"
#include "PCSGlobal.h"

#include <cstddef>

// One point of a scanner profile, in the scanner's units; NaN marks a missing
// coordinate. Clouds and profiles hold points as separate heap objects and
// share them by pointer.
class PCS_EXPORT Vector3D
{
public:
    Vector3D() = default;
    Vector3D(float x, float y, float z) : x(x), y(y), z(z) {}
    // Copy of the point shown.
    explicit Vector3D(const Vector3D* other) : x(other->x), y(other->y), z(other->z) {}

    Vector3D(const Vector3D&) = default;
    Vector3D& operator=(const Vector3D&) = default;
    Vector3D& operator=(Vector3D&&) = default;

    // Points come from a per-thread pool of their own (see PointPool.h); a
    // point is freed with delete like any heap object.
    static void* operator new(std::size_t size);
    static void operator delete(void* p, std::size_t size) noexcept;

    const float* xPtr() const { return &x; }
    const float* yPtr() const { return &y; }
    const float* zPtr() const { return &z; }

    // The colour of z over (zMin, zMax), as PCS::heightColor gives it; black
    // outside the range.
    RgbColor getColor(float zMin, float zMax) const;
    // Fixed-function OpenGL in the caller's current context, between the
    // caller's glBegin and glEnd: the vertex alone, or its height colour first.
    void draw() const;
    void drawColored(float zMin, float zMax) const;

    float x = 0.0f;
    float y = 0.0f;
    float z = 0.0f;
};
