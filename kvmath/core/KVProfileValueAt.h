#pragma once
// The steps of KVProfile::calcY shared with samplers that walk a profile in
// rising x: both must give the same value to the bit.

#include "KVPoint.h"

#include <QList>

#include <cmath>
#include <limits>
#include <utility>

namespace KVMath {
namespace detail {

// The pair of points the value at x is formed from, once the scan stopped at i
// (the first point beyond x, or n when there is none). Returns the bracketing
// index: -1 before the first point, n - 1 beyond the last, else the left
// neighbour. Needs at least two points.
inline int bracketPair(const QList<KVPointXY>& points, int i, KVPointXY& a, KVPointXY& b)
{
    const int n = points.size();
    if (i == 0) {
        a = points.at(0);
        b = points.at(1);
        return -1;
    }
    if (i < n) {
        a = points.at(i - 1);
        b = points.at(i);
        return i - 1;
    }
    a = points.at(n - 2);
    b = points.at(n - 1);
    return n - 1;
}

// True when the pair alone decides the value (NaN, or the mean of two points at
// one x); otherwise orders the pair by x and leaves the line through it to the
// caller. Comparisons with a NaN tolerance are false, so NaN passes every
// distance test.
inline bool pairDecidesValue(KVPointXY& a, KVPointXY& b, float x, float tolerance, float& value)
{
    if (a.x == b.x) {
        value = (std::fabs(a.x - x) > tolerance) ? std::numeric_limits<float>::quiet_NaN() : (a.y + b.y) / 2.0f;
        return true;
    }
    if (b.x < a.x)
        std::swap(a, b);
    if (std::fabs(b.x - a.x) > tolerance || std::fabs(a.x - x) > tolerance || std::fabs(b.x - x) > tolerance) {
        value = std::numeric_limits<float>::quiet_NaN();
        return true;
    }
    return false;
}

} // namespace detail
} // namespace KVMath
