#pragma once
// Points on one straight line, as far as single precision can tell.

#include "KVPoint.h"

#include <QList>

namespace KVMath {

// Formed in double, so that the measure does not suffer the rounding it judges.
struct KVFloatLineSpread
{
    // RMS distance of the points from their orthogonal least-squares line.
    double across = 0.0;
    // How far from a line points stored as floats may lie by rounding alone: a few
    // float steps at their offset plus spread. Scales with the points, so the
    // judgement does not depend on units.
    double tolerance = 0.0;

    // True when the points lie on one line up to float rounding (also for fewer than
    // three distinct points); false for NaN or infinite coordinates, left to the caller.
    bool straight() const { return across <= tolerance; }
};

KVMATH_AUTOTEST_EXPORT KVFloatLineSpread floatLineSpreadOf(const QList<KVPointXY>& pts);

} // namespace KVMath
