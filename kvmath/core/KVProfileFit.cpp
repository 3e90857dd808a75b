#include "KVLine.h"
#include "KVProfile.h"

#include <cmath>
#include <utility>

namespace KVMath {

float KVProfile::calcY(float x, float tolerance, int* index)
{
    const int n = points.size();
    if (n < 1)
        return kNaN;
    if (n == 1) {
        // A NaN tolerance fails this test: one point says nothing about its neighbourhood.
        const KVPointXY& p = points.at(0);
        return (tolerance >= std::fabs(p.x - x)) ? p.y : kNaN;
    }

    int i = 0;
    for (; i < n; ++i) {
        const KVPointXY& p = points.at(i);
        if (p.x == x) {
            if (index)
                *index = i;
            return p.y;
        }
        if (p.x > x)
            break;
    }
    // -1: before the first point; n - 1: beyond the last; else the left neighbour.
    int bracket;
    KVPointXY a, b;
    if (i == 0) {
        bracket = -1;
        a = points.at(0);
        b = points.at(1);
    } else if (i < n) {
        bracket = i - 1;
        a = points.at(i - 1);
        b = points.at(i);
    } else {
        bracket = n - 1;
        a = points.at(n - 2);
        b = points.at(n - 1);
    }
    if (index)
        *index = bracket;

    // Comparisons with a NaN tolerance are false, so NaN passes every distance test.
    if (a.x == b.x)
        return (std::fabs(a.x - x) > tolerance) ? kNaN : (a.y + b.y) / 2.0f;
    if (b.x < a.x)
        std::swap(a, b);
    if (std::fabs(b.x - a.x) > tolerance || std::fabs(a.x - x) > tolerance || std::fabs(b.x - x) > tolerance)
        return kNaN;

    KVPointCloud<KVPointXY> pair;
    pair.append(a, false);
    pair.append(b, false);
    KVLine line;
    line.calcFromPointCloud(pair);
    // Outside the profile only a gentle slope is trusted for extrapolation.
    if ((bracket == -1 || bracket == n - 1) && std::fabs(line.k) > 1.0f)
        return kNaN;
    return line.y(x);
}

} // namespace KVMath
