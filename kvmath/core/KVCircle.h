#pragma once

#include "KVMathGlobal.h"
#include "KVPointCloud.h"

namespace KVMath {

// A circle by centre and radius; NaN fields mean "not computed yet".
class KVMATH_EXPORT KVCircle
{
public:
    KVCircle() : x(kNaN), y(kNaN), r(kNaN) {}
    KVCircle(float x_, float y_, float r_) : x(x_), y(y_), r(r_) {}

    // Algebraic least-squares fit. False, circle unchanged, for fewer than three
    // points, for a point with a NaN or infinite coordinate, and for points on one
    // line up to float rounding, whatever their scale and offset (their normal
    // equations are singular in exact arithmetic). `relErr`
    // (may be null) receives the RMS deviation of the point distances from r,
    // relative to r.
    bool calcFromPointCloud(const KVPointCloud<KVPointXY>& cloud, float* relErr);

    float x;
    float y;
    float r;
};

} // namespace KVMath
