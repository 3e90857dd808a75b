#pragma once

#include "KVMathGlobal.h"

#include <limits>

namespace KVMath {

// NaN is the library's mark for "no value": a point with a NaN coordinate is a null point.
constexpr float kNaN = std::numeric_limits<float>::quiet_NaN();

// Direction of a sort key: 1 ascending, any other value descending (callers pass 2).
// The 3-D sorts read 0 in their second argument as "no z key".
enum KVSortOrder { Ascending = 1, Descending = 2 };

class KVMATH_EXPORT KVPointXY
{
public:
    KVPointXY() : x(kNaN), y(kNaN) {}
    KVPointXY(float x_, float y_) : x(x_), y(y_) {}
    KVPointXY(const KVPointXY& other) = default;
    void operator=(const KVPointXY& other) { x = other.x; y = other.y; }

    float calcDistance(KVPointXY other) const;
    static float calcDistance(KVPointXY a, KVPointXY b);
    bool isNull() const;

    float x;
    float y;
};

class KVMATH_EXPORT KVPointXYZ
{
public:
    KVPointXYZ() : x(kNaN), y(kNaN), z(kNaN) {}
    KVPointXYZ(float x_, float y_, float z_) : x(x_), y(y_), z(z_) {}
    KVPointXYZ(const KVPointXYZ& other) = default;
    KVPointXYZ& operator=(const KVPointXYZ& other) = default;

    float calcDistance(KVPointXYZ other) const;
    static float calcDistance(KVPointXYZ a, KVPointXYZ b);

    float x;
    float y;
    float z;
};

class KVMATH_EXPORT KVPointXYZRGB
{
public:
    KVPointXYZRGB() : x(kNaN), y(kNaN), z(kNaN), rgb(0) {}
    KVPointXYZRGB(float x_, float y_, float z_, unsigned int rgb_) : x(x_), y(y_), z(z_), rgb(rgb_) {}
    KVPointXYZRGB(const KVPointXYZRGB& other) = default;
    KVPointXYZRGB& operator=(const KVPointXYZRGB& other) = default;

    float x;
    float y;
    float z;
    unsigned int rgb;
};

} // namespace KVMath
