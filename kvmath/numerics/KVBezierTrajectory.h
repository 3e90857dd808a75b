#pragma once
// Smooth trajectories through 2-D points as lists of cubic Bezier curves: a pair of
// cubic splines x(s), y(s) over the chord length s, one curve per interval.

#include "core/KVMathGlobal.h"
#include "core/KVProfile.h"
#include "core/KVVector2D.h"

#include <QList>

namespace KVMath {

// B(u) = (1-u)^3 p0 + 3(1-u)^2 u p1 + 3(1-u) u^2 p2 + u^3 p3, 0 <= u <= 1.
struct CubicBezierCurve
{
    KVVector2D<double> p0;
    KVVector2D<double> p1;
    KVVector2D<double> p2;
    KVVector2D<double> p3;
};

// The Bezier form of (X(t), Y(t)) for t0 <= t <= t1, from one row of an x and of a
// y spline table (see KVCubicSpline.h) for that interval.
KVMATH_EXPORT CubicBezierCurve cubicSegmentToBezier(double* xRow, double* yRow, double t0, double t1);

// One curve per pair of consecutive points; the ends leave along the tangents
// (taken as unit vectors) with the given speeds. Fewer than two points: no curves.
KVMATH_EXPORT QList<CubicBezierCurve> interpolateTrajectory(QList<KVVector2D<double>>& points,
                                                            KVVector2D<double> startTangent,
                                                            KVVector2D<double> endTangent, double startSpeed,
                                                            double endSpeed);

// A closed trajectory, one curve per point, the last leading back to the first.
// Needs at least three distinct points; with fewer the curves are NaN.
KVMATH_EXPORT QList<CubicBezierCurve> interpolateTrajectoryPeriodic(QList<KVVector2D<double>>& points);

// samplesPerCurve points of each curve at u = i / samplesPerCurve, then the last
// curve's end point: samplesPerCurve * curves + 1 points, rounded to float. No
// curves: an empty profile.
KVMATH_EXPORT KVProfile cubicBezierSpline2KVProfile(QList<CubicBezierCurve> curves, int samplesPerCurve);

} // namespace KVMath
