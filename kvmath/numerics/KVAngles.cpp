#include "KVAngles.h"

#include <cmath>

namespace KVMath {

double SineCosine2Angle(double sine, double cosine)
{
    const double angle = std::acos(cosine);
    return sine < 0.0 ? 6.2831854820251465 - angle : angle;
}

void getSineCosineBetweenTwoVectors(KVVector2D<double> a, KVVector2D<double> b, double& sine, double& cosine)
{
    const double la = std::sqrt(a.x * a.x + a.y * a.y);
    const double lb = std::sqrt(b.x * b.x + b.y * b.y);
    if (la == 0.0 || lb == 0.0) {
        sine = 0.0;
        cosine = 1.0;
        return;
    }
    const double ax = a.x / la, ay = a.y / la;
    const double bx = b.x / lb, by = b.y / lb;
    sine = ax * by - ay * bx;
    cosine = ax * bx + ay * by;
}

namespace {
// A larger cosine is the smaller angle within the upper half and on the axis; the
// reverse within the lower half.
int byCosine(double cosine1, double cosine2)
{
    if (cosine1 > cosine2)
        return 1;
    if (cosine1 == cosine2)
        return 0;
    return -1;
}
} // namespace

int isFirstAngleSmallerThanSecond(double sine1, double cosine1, double sine2, double cosine2)
{
    if (sine1 > 0.0) {
        if (sine2 > 0.0)
            return byCosine(cosine1, cosine2);
        if (sine2 < 0.0)
            return 1;
        return cosine2 > 0.0 ? -1 : 1; // second on the axis: 0 or pi
    }
    if (sine1 < 0.0) {
        if (sine2 < 0.0)
            return -byCosine(cosine1, cosine2);
        return -1;
    }
    // First on the axis.
    if (sine2 > 0.0)
        return cosine1 > 0.0 ? 1 : -1;
    if (sine2 < 0.0)
        return 1;
    return byCosine(cosine1, cosine2);
}

} // namespace KVMath
