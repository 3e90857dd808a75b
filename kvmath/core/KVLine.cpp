#include "KVLine.h"

#include <cmath>

namespace KVMath {

namespace {

constexpr float kPi = 3.1415927f;

// Sums of a least-squares line fit, accumulated in double over single-precision
// products.
struct LineSums
{
    double sxy = 0, sxx = 0, sx = 0, sy = 0;
    int n = 0;

    void add(const KVPointXY& p)
    {
        sxy += double(p.x * p.y);
        sxx += double(p.x * p.x);
        sx += double(p.x);
        sy += double(p.y);
        ++n;
    }
};

} // namespace

KVLine::KVLine(const KVPointXY& p1, const KVPointXY& p2) : KVLine()
{
    calcFromTwoPoints(p1, p2);
}

float KVLine::calcAngle(const KVLine& l1, const KVLine& l2)
{
    return (std::atan(l1.k) - std::atan(l2.k)) * 180.0f / kPi;
}

float KVLine::calcDistanceToPoint(const KVLine& line, const KVPointXY& p)
{
    return std::fabs(line.k * p.x - p.y + line.b) / std::sqrt(line.k * line.k + 1.0f);
}

bool KVLine::calcFromTwoPoints(const KVPointXY& p1, const KVPointXY& p2)
{
    const float dx = p1.x - p2.x;
    k = (p1.y - p2.y) / dx;
    if (std::fabs(dx) < 1e-5f) {
        k = 0.0f;
        b = 0.0f;
        return false;
    }
    b = (p1.x * p2.y - p2.x * p1.y) / dx;
    return true;
}

bool KVLine::calcIntersection(const KVLine& l1, const KVLine& l2, KVPointXY& out)
{
    if (l1.k == l2.k)
        return false;
    out.x = (l2.b - l1.b) / (l1.k - l2.k);
    out.y = out.x * l1.k + l1.b;
    return true;
}

bool KVLine::calcFromPointCloud(const KVPointCloud<KVPointXY>& cloud)
{
    if (cloud.size() < 2)
        return false;
    LineSums s;
    for (const KVPointXY& p : cloud.points)
        s.add(p);

    if (s.sx == 0.0) {
        // The elimination below divides by the sum of x; with that sum 0 the normal
        // equations separate: k = Sxy / Sxx, b = Sy / n. Sxx is 0 only when every x is.
        if (s.sxx == 0.0)
            return false;
        k = float(s.sxy / s.sxx);
        b = float(s.sy / s.n);
        return true;
    }

    // Normal equations solved by eliminating through the sum of x; points on one
    // vertical line give d = 0.
    const double d = s.sx - s.n * s.sxx / s.sx;
    if (d == 0.0)
        return false;
    b = float((s.sxy - s.sy * s.sxx / s.sx) / d);
    const float nb = float(s.n) * b; // in single precision
    k = float((s.sy - double(nb)) / s.sx);
    return true;
}

} // namespace KVMath
