/*
 * Euclidean distances between 2-D and 3-D points in single precision, with the member forms
 * passing this point to the static ones. A 2-D point counts as null when either of its coordinates
 * is NaN.
 */
#include "KVPoint.h"

#include <cmath>

using namespace KVMath;

float KVPointXY::calcDistance(KVPointXY other) const
{
    return calcDistance(*this, other);
}

float KVPointXY::calcDistance(KVPointXY a, KVPointXY b)
{
    const float dx = a.x - b.x;
    const float dy = a.y - b.y;
    return std::sqrt(dx * dx + dy * dy);
}

bool KVPointXY::isNull() const
{
    return std::isnan(x) || std::isnan(y);
}

float KVPointXYZ::calcDistance(KVPointXYZ other) const
{
    return calcDistance(*this, other);
}

float KVPointXYZ::calcDistance(KVPointXYZ a, KVPointXYZ b)
{
    // A NaN coordinate in either point returns NaN, the library's mark for no value, before any
    // arithmetic is done.
    if (std::isnan(a.x) || std::isnan(a.y) || std::isnan(a.z) || std::isnan(b.x) || std::isnan(b.y)
        || std::isnan(b.z))
        return kNaN;
    const float dx = a.x - b.x;
    const float dy = a.y - b.y;
    const float dz = a.z - b.z;
    return std::sqrt(dx * dx + dy * dy + dz * dz);
}
