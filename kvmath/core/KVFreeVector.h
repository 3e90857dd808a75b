#pragma once

#include "KVMathGlobal.h"
#include "KVPointCloud.h"

namespace KVMath {

// A direction (dx, dy) not tied to a point; NaN fields mean "not computed yet".
class KVMATH_EXPORT KVFreeVector
{
public:
    KVFreeVector() : dx(kNaN), dy(kNaN) {}
    KVFreeVector(float dx_, float dy_) : dx(dx_), dy(dy_) {}

    // Unsigned angle in degrees, 0 to 180; NaN when either vector has length 0.
    float calcAngleBetweenVectors(const KVFreeVector& other) const { return calcAngleBetweenVectors(*this, other); }
    static float calcAngleBetweenVectors(const KVFreeVector& a, const KVFreeVector& b);

    // Unit vector from the point at index + direction towards the first point beyond
    // it, walking by `direction` (1 or -1), that lies at least minLength from it; with
    // minLength NaN, or when none is that far, towards the last point that way.
    // False, vector unchanged, for another direction, a reference point outside the
    // cloud, or no distinct point to aim at.
    bool calcFromPointCloud(const KVPointCloud<KVPointXY>& cloud, int index, int direction, float minLength);

    // False, vector unchanged, for a length <= 0 or a vector of length 0.
    bool resize(float length);
    float size() const;
    // The unit vector of a + b; false, vector unchanged, when the sum is 0.
    bool sumVectors(const KVFreeVector& a, const KVFreeVector& b);

    float dx;
    float dy;
};

} // namespace KVMath
