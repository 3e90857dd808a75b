/*
 * Tests the Bezier trajectory helpers: open interpolation through points with given end tangents
 * and speeds, closed (periodic) interpolation, sampling a list of cubic Bezier curves into a
 * KVProfile, and turning one cubic spline row into a Bezier curve. A local Bernstein evaluator and
 * a point comparison check the results without relying on the library. Curve i runs from point i
 * to point i+1, so the tests expect n points to give n-1 open curves or n closed ones.
 */
#include "numerics/KVBezierTrajectory.h"

#include <gtest/gtest.h>

#include <cmath>

using namespace KVMath;

namespace {

using V = KVVector2D<double>;

// Evaluates the curve at u in [0,1] with the Bernstein weights (1-u)^3, 3(1-u)^2 u, 3(1-u) u^2 and
// u^3. At u = 0.5 these are 1/8, 3/8, 3/8 and 1/8.
V bezierAt(const CubicBezierCurve& c, double u)
{
    const double v = 1.0 - u;
    const double b0 = v * v * v, b1 = 3 * v * v * u, b2 = 3 * v * u * u, b3 = u * u * u;
    return V(b0 * c.p0.x + b1 * c.p1.x + b2 * c.p2.x + b3 * c.p3.x, b0 * c.p0.y + b1 * c.p1.y + b2 * c.p2.y + b3 * c.p3.y);
}

double length(V v) { return std::sqrt(v.x * v.x + v.y * v.y); }

void expectPoint(V got, double x, double y, double eps = 1e-12)
{
    EXPECT_NEAR(got.x, x, eps);
    EXPECT_NEAR(got.y, y, eps);
}

} // namespace

TEST(KVBezierTrajectory, StraightPointsGiveThirdsAsControlPoints)
{
    QList<V> pts = {V(0, 0), V(1, 0), V(2, 0)};
    // Evenly spaced collinear points with unit tangents and unit speeds put the control points at
    // the thirds of each unit chord, so each curve is its straight segment traced at uniform
    // speed.
    const QList<CubicBezierCurve> curves = interpolateTrajectory(pts, V(1, 0), V(1, 0), 1, 1);
    ASSERT_EQ(curves.size(), 2);
    expectPoint(curves[0].p0, 0, 0);
    expectPoint(curves[0].p1, 1.0 / 3, 0);
    expectPoint(curves[0].p2, 2.0 / 3, 0);
    expectPoint(curves[0].p3, 1, 0);
    expectPoint(curves[1].p3, 2, 0);

    // Four samples per curve over two curves give 8 intervals and 9 points, with the shared joint
    // counted once. Uniform speed puts them every 0.25 along x.
    const KVProfile p = cubicBezierSpline2KVProfile(curves, 4);
    ASSERT_EQ(p.size(), 9);
    for (int i = 0; i < 9; ++i) {
        EXPECT_FLOAT_EQ(p.points[i].x, 0.25f * i);
        EXPECT_FLOAT_EQ(p.points[i].y, 0.0f);
    }
}

TEST(KVBezierTrajectory, EndsLeaveAlongTheUnitTangentsTimesTheSpeed)
{
    QList<V> pts = {V(0, 0), V(1, 1), V(3, 0), V(4, 2)};
    const double startSpeed = 3.0, endSpeed = 0.5;
    // The tangents are not unit length: (0,2) normalises to (0,1) and (-3,-4) to (-0.6,-0.8), so
    // the checks below expect each unit direction times its speed.
    const QList<CubicBezierCurve> c = interpolateTrajectory(pts, V(0, 2), V(-3, -4), startSpeed, endSpeed);
    ASSERT_EQ(c.size(), 3);
    // dB/ds = 3 (p1 - p0) / D at the start, 3 (p3 - p2) / D at the end.
    const double d0 = length(V(1, 1));
    expectPoint(V(3 * (c[0].p1.x - c[0].p0.x) / d0, 3 * (c[0].p1.y - c[0].p0.y) / d0), 0, startSpeed);
    // D is the chord of the end curve: (1,1) for the first curve and (1,2) for the last, from
    // (3,0) to (4,2).
    const double d2 = length(V(1, 2));
    expectPoint(V(3 * (c[2].p3.x - c[2].p2.x) / d2, 3 * (c[2].p3.y - c[2].p2.y) / d2), -0.6 * endSpeed,
                -0.8 * endSpeed);
    // Every curve runs from its point to the next, and joins with the same speed.
    for (int i = 0; i < 3; ++i) {
        expectPoint(c[i].p0, pts[i].x, pts[i].y);
        expectPoint(c[i].p3, pts[i + 1].x, pts[i + 1].y);
    }
    // Each arm is divided by the chord of its own curve, because a Bezier's derivative in its
    // parameter scales with that chord. For i = 0 the chords are sqrt 2 and sqrt 5.
    for (int i = 0; i < 2; ++i) {
        const double di = length(V(pts[i + 1].x - pts[i].x, pts[i + 1].y - pts[i].y));
        const double dn = length(V(pts[i + 2].x - pts[i + 1].x, pts[i + 2].y - pts[i + 1].y));
        expectPoint(V((c[i].p3.x - c[i].p2.x) / di, (c[i].p3.y - c[i].p2.y) / di), (c[i + 1].p1.x - c[i + 1].p0.x) / dn,
                    (c[i + 1].p1.y - c[i + 1].p0.y) / dn);
    }
}

TEST(KVBezierTrajectory, PeriodicTrajectoryClosesSmoothly)
{
    QList<V> pts = {V(1, 0), V(0, 1), V(-1, 0), V(0, -1)};
    // Four points on the unit circle, a quarter turn apart; the closed form joins the last back to
    // the first.
    const QList<CubicBezierCurve> c = interpolateTrajectoryPeriodic(pts);
    ASSERT_EQ(c.size(), 4);
    expectPoint(c[0].p0, 1, 0);
    expectPoint(c[0].p3, 0, 1);
    expectPoint(c[3].p0, 0, -1);
    expectPoint(c[3].p3, 1, 0);
    // Equal chords: tangent control arms match across every join, the closing one too.
    for (int i = 0; i < 4; ++i) {
        const CubicBezierCurve& a = c[i];
        const CubicBezierCurve& b = c[(i + 1) % 4];
        expectPoint(V(a.p3.x - a.p2.x, a.p3.y - a.p2.y), b.p1.x - b.p0.x, b.p1.y - b.p0.y);
    }
    // Symmetric points: the middle of the first curve lies on the diagonal.
    const V mid = bezierAt(c[0], 0.5);
    EXPECT_NEAR(mid.x, mid.y, 1e-12);
}

TEST(KVBezierTrajectory, TooFewPointsAndSamples)
{
    QList<V> none;
    QList<V> one = {V(2, 3)};
    // With fewer than two points there is nothing to join, so the open form returns no curves.
    EXPECT_TRUE(interpolateTrajectory(none, V(1, 0), V(1, 0), 1, 1).isEmpty());
    EXPECT_TRUE(interpolateTrajectory(one, V(1, 0), V(1, 0), 1, 1).isEmpty());
    EXPECT_TRUE(interpolateTrajectoryPeriodic(none).isEmpty());
    // Too few for a closed curve: the curves come out NaN, nothing is read outside.
    QList<V> two = {V(0, 0), V(1, 0)};
    const QList<CubicBezierCurve> open = interpolateTrajectoryPeriodic(two);
    // The curve count still follows the point count; only the control points are NaN.
    ASSERT_EQ(open.size(), 2);
    EXPECT_TRUE(std::isnan(open[0].p1.x));

    // An empty spline samples to an empty profile.
    EXPECT_EQ(cubicBezierSpline2KVProfile({}, 4).size(), 0);
    QList<V> pts = {V(0, 0), V(1, 0), V(2, 0)};
    const QList<CubicBezierCurve> curves = interpolateTrajectory(pts, V(1, 0), V(1, 0), 1, 1);
    // A sample count of zero or below keeps only the spline's final end point, here (2,0).
    for (int samples : {0, -3}) {
        const KVProfile p = cubicBezierSpline2KVProfile(curves, samples);
        ASSERT_EQ(p.size(), 1);
        EXPECT_FLOAT_EQ(p.points[0].x, 2.0f);
    }
}

TEST(KVBezierTrajectory, SegmentMatchesTheSplineItCameFrom)
{
    // Row about t1 = 2 of X(t) = t^3 (value, slope, curvature, third derivative),
    // Y(t) = 1 - t.
    double xRow[] = {8, 12, 12, 6};
    // Y(t) = 1 - t at t = 2: value -1, slope -1, with no curvature and no third derivative.
    double yRow[] = {-1, -1, 0, 0};
    // The check maps u in [0,1] to t = 0.5 + 1.5u, so u = 0 meets t = 0.5 and u = 1 meets the
    // row's knot t = 2. The curve must trace the spline exactly across that interval.
    const CubicBezierCurve c = cubicSegmentToBezier(xRow, yRow, 0.5, 2.0);
    for (double u : {0.0, 0.2, 0.5, 0.9, 1.0}) {
        const double t = 0.5 + 1.5 * u;
        expectPoint(bezierAt(c, u), t * t * t, 1 - t, 1e-12);
    }
}
