#pragma once

#include "KVMathGlobal.h"
#include "KVPointCloud.h"

namespace KVMath {

// A non-vertical line y = k·x + b; NaN fields mean "not computed yet".
class KVMATH_EXPORT KVLine
{
public:
    KVLine() : k(kNaN), b(kNaN) {}
    KVLine(float k_, float b_) : k(k_), b(b_) {}
    // Through two points; points too close in x give k = b = 0 (not reported).
    KVLine(const KVPointXY& p1, const KVPointXY& p2);

    // Signed angle from `other` to this line, degrees.
    float calcAngle(const KVLine& other) const { return calcAngle(*this, other); }
    static float calcAngle(const KVLine& l1, const KVLine& l2);

    float calcDistanceToPoint(const KVPointXY& p) const { return calcDistanceToPoint(*this, p); }
    static float calcDistanceToPoint(const KVLine& line, const KVPointXY& p);

    // Least-squares fit; false (line unchanged) for fewer than 2 points or points on
    // one vertical line.
    bool calcFromPointCloud(const KVPointCloud<KVPointXY>& cloud);
    // False, with k = b = 0, when the points differ in x by less than 1e-5.
    bool calcFromTwoPoints(const KVPointXY& p1, const KVPointXY& p2);

    // False, `out` untouched, only for exactly equal slopes.
    bool calcIntersection(const KVLine& other, KVPointXY& out) const { return calcIntersection(*this, other, out); }
    static bool calcIntersection(const KVLine& l1, const KVLine& l2, KVPointXY& out);

    float x(float y) const { return (y - b) / k; }
    float y(float x) const { return x * k + b; }

    float k;
    float b;
};

} // namespace KVMath
