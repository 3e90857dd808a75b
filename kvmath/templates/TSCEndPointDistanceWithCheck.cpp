/*
 * Adds an order test to the end-point distance test and runs it first: a pair whose near ends lie
 * farther apart than its far ends is rejected. Saving, loading and bounds are inherited unchanged.
 */
#include "TSCEndPointDistanceWithCheck.h"

#include "TSConstraintIO.h"

namespace KVMath {

using namespace detail;

TSCEndPointDistanceWithCheck::TSCEndPointDistanceWithCheck() = default;

TSCEndPointDistanceWithCheck::TSCEndPointDistanceWithCheck(int from, int to, double lower, double upper)
    : TSCEndPointDistance(from, to, lower, upper)
{
}

TSConstraint* TSCEndPointDistanceWithCheck::clone()
{
    return new TSCEndPointDistanceWithCheck(*this);
}

bool TSCEndPointDistanceWithCheck::check(LinePP* segments, int* choice)
{
    const DirectedSegment from = directedSegment(segments, choice[lineFromIndex]);
    const DirectedSegment to = directedSegment(segments, choice[lineToIndex]);
    const double nx = to.sx - from.ex;
    const double ny = to.sy - from.ey;
    const double fx = to.ex - from.sx;
    const double fy = to.ey - from.sy;
    // Example: from (0,0)-(4,0) and to (1,0)-(2,0) give a near gap squared of 9 and a far one of
    // 4, so the pair fails before any bound is tested.
    if (nx * nx + ny * ny > fx * fx + fy * fy)
        return false;
    return gapWithinBounds(segments, choice);
}

QString TSCEndPointDistanceWithCheck::getType() const
{
    return QStringLiteral("Endpoint distance w/c");
}

} // namespace KVMath
