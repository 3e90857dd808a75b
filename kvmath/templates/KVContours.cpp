#include "KVContours.h"

namespace KVMath {

namespace {

double cross(const KVVector2D<double>& p, const KVVector2D<double>& q)
{
    return p.x * q.y - p.y * q.x;
}

KVVector2D<double> minus(const KVVector2D<double>& p, const KVVector2D<double>& q)
{
    return KVVector2D<double>(p.x - q.x, p.y - q.y);
}

bool opposite(double s, double t)
{
    return (s > 0 && t < 0) || (s < 0 && t > 0);
}

} // namespace

bool segmentsCross(const KVVector2D<double>& a, const KVVector2D<double>& b, const KVVector2D<double>& c,
                   const KVVector2D<double>& d)
{
    const KVVector2D<double> dc = minus(d, c);
    const KVVector2D<double> ba = minus(b, a);
    const double s1 = cross(minus(a, c), dc);
    const double s2 = cross(minus(b, c), dc);
    const double t1 = cross(minus(c, a), ba);
    const double t2 = cross(minus(d, a), ba);
    return opposite(s1, s2) && opposite(t1, t2);
}

} // namespace KVMath
