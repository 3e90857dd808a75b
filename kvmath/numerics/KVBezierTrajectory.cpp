/*
 * Builds smooth 2-D trajectories by fitting one cubic spline to the x coordinates and one to the y
 * coordinates, both over cumulative chord length, and turning each spline interval into the
 * control points of a cubic Bezier curve. interpolateTrajectory passes the end derivatives
 * startSpeed and endSpeed times the unit tangents to cubicInterpolation.
 * interpolateTrajectoryPeriodic repeats the first point at the end to close the loop. SplineTable
 * supplies the four-doubles-per-interval row layout both spline routines fill, and
 * cubicBezierSpline2KVProfile samples the curves back into a profile.
 */
#include "KVBezierTrajectory.h"

#include "KVCubicSpline.h"

#include <algorithm>
#include <cmath>
#include <limits>
#include <vector>

namespace KVMath {

namespace {

// Storage for a spline table of `rows` rows and the row pointers it is passed as.
class SplineTable
{
public:
    // values is sized before the pointers into it are taken and is never resized afterwards, so
    // each row pointer stays valid for the table's lifetime.
    explicit SplineTable(int rows) : values(size_t(rows) * 4u), pointers(size_t(rows))
    {
        for (int i = 0; i < rows; ++i)
            pointers[size_t(i)] = &values[size_t(i) * 4u];
    }
    double** rows() { return pointers.data(); }
    double* row(int i) { return pointers[size_t(i)]; }

private:
    std::vector<double> values;
    std::vector<double*> pointers;
};

// Cumulative chord length of the points (x, y).
std::vector<double> chordLengths(const std::vector<double>& x, const std::vector<double>& y)
{
    // s[0] is 0 and each entry adds the straight distance from the previous point; (0,0), (3,4),
    // (6,8) give 0, 5, 10.
    std::vector<double> s(x.size(), 0.0);
    for (size_t i = 1; i < x.size(); ++i) {
        const double dx = x[i] - x[i - 1];
        const double dy = y[i] - y[i - 1];
        s[i] = s[i - 1] + std::sqrt(dx * dx + dy * dy);
    }
    return s;
}

KVVector2D<double> unitVector(KVVector2D<double> v)
{
    const double length = std::sqrt(v.x * v.x + v.y * v.y);
    // A zero-length tangent gives NaN components.
    return KVVector2D<double>(v.x / length, v.y / length);
}

// Control points of one coordinate.
void bezierOrdinates(const double* row, double t0, double t1, double& p0, double& p1, double& p2, double& p3)
{
    const double c0 = row[0], c1 = row[1], c2 = row[2], c3 = row[3];
    const double d = t1 - t0;
    const double d2 = d * d;
    const double d3 = d2 * d;
    // The row is taken about t1; re-expand about t0 in u = (t - t0) / d.
    const double a0 = c0 - c1 * d + c2 * d2 / 2.0 - c3 * d3 / 6.0;
    const double a1 = c1 * d - c2 * d2 + c3 * d3 / 2.0;
    const double a2 = c2 * d2 / 2.0 - c3 * d3 / 2.0;
    const double a3 = c3 * d3 / 6.0;
    // Power form to Bernstein form: for x(u) = u (a1 = 1, others 0) the control points are 0, 1/3,
    // 2/3, 1, evenly spaced.
    p0 = a0;
    p1 = a0 + a1 * 0.3333333333333333;
    p2 = a0 + a1 * 0.6666666666666666 + a2 * 0.3333333333333333;
    p3 = a0 + a1 + a2 + a3;
}

} // namespace

CubicBezierCurve cubicSegmentToBezier(double* xRow, double* yRow, double t0, double t1)
{
    CubicBezierCurve c;
    bezierOrdinates(xRow, t0, t1, c.p0.x, c.p1.x, c.p2.x, c.p3.x);
    bezierOrdinates(yRow, t0, t1, c.p0.y, c.p1.y, c.p2.y, c.p3.y);
    return c;
}

QList<CubicBezierCurve> interpolateTrajectory(QList<KVVector2D<double>>& points, KVVector2D<double> startTangent,
                                              KVVector2D<double> endTangent, double startSpeed, double endSpeed)
{
    QList<CubicBezierCurve> curves;
    const int n = points.size();
    // With fewer than two points there is no interval, and the n − 1 table rows below would be
    // empty.
    if (n < 2)
        return curves;

    std::vector<double> x(static_cast<size_t>(n)), y(static_cast<size_t>(n));
    for (int i = 0; i < n; ++i) {
        x[size_t(i)] = points[i].x;
        y[size_t(i)] = points[i].y;
    }
    std::vector<double> s = chordLengths(x, y);
    // Tangents are made unit so that startSpeed and endSpeed alone set the size of the end
    // derivatives.
    const KVVector2D<double> ts = unitVector(startTangent);
    const KVVector2D<double> te = unitVector(endTangent);

    SplineTable xt(n - 1), yt(n - 1);
    cubicInterpolation(n, s.data(), x.data(), startSpeed * ts.x, endSpeed * te.x, xt.rows());
    cubicInterpolation(n, s.data(), y.data(), startSpeed * ts.y, endSpeed * te.y, yt.rows());
    curves.reserve(n - 1);
    for (int i = 0; i < n - 1; ++i)
        curves.append(cubicSegmentToBezier(xt.row(i), yt.row(i), s[size_t(i)], s[size_t(i + 1)]));
    return curves;
}

QList<CubicBezierCurve> interpolateTrajectoryPeriodic(QList<KVVector2D<double>>& points)
{
    QList<CubicBezierCurve> curves;
    const int n = points.size();
    if (n < 1)
        return curves;

    // n + 1 samples with the first repeated last give n intervals, one per point, closing the
    // loop.
    std::vector<double> x(static_cast<size_t>(n + 1)), y(static_cast<size_t>(n + 1));
    for (int i = 0; i < n; ++i) {
        x[size_t(i)] = points[i].x;
        y[size_t(i)] = points[i].y;
    }
    x[size_t(n)] = x[0];
    y[size_t(n)] = y[0];
    std::vector<double> s = chordLengths(x, y);

    SplineTable xt(n), yt(n);
    periodicCubicInterpolation(n + 1, s.data(), x.data(), xt.rows());
    periodicCubicInterpolation(n + 1, s.data(), y.data(), yt.rows());
    curves.reserve(n);
    for (int i = 0; i < n; ++i)
        curves.append(cubicSegmentToBezier(xt.row(i), yt.row(i), s[size_t(i)], s[size_t(i + 1)]));
    return curves;
}

KVProfile cubicBezierSpline2KVProfile(QList<CubicBezierCurve> curves, int samplesPerCurve)
{
    KVProfile profile;
    if (curves.isEmpty())
        return profile;
    // Negative samplesPerCurve counts as 0, the product is taken in 64 bits to avoid int overflow,
    // and reserve is skipped when the total exceeds int.
    const qint64 total = qint64(std::max(samplesPerCurve, 0)) * curves.size() + 1;
    if (total <= qint64(std::numeric_limits<int>::max()))
        profile.points.reserve(int(total));
    // With k samples u runs 0, 1/k, ..., (k−1)/k, so each curve gives its start but not its end,
    // which is the next curve's start; k = 4 gives 0, 0.25, 0.5, 0.75.
    const double step = 1.0 / samplesPerCurve;
    for (const CubicBezierCurve& c : curves) {
        for (int i = 0; i < samplesPerCurve; ++i) {
            const double u = i * step;
            const double v = 1.0 - u;
            // Bernstein weights; at u = 0.5 they are 1/8, 3/8, 3/8, 1/8.
            const double b0 = v * v * v;
            const double b1 = 3.0 * v * v * u;
            const double b2 = 3.0 * v * u * u;
            const double b3 = u * u * u;
            const double bx = b0 * c.p0.x + b1 * c.p1.x + b2 * c.p2.x + b3 * c.p3.x;
            const double by = b0 * c.p0.y + b1 * c.p1.y + b2 * c.p2.y + b3 * c.p3.y;
            profile.append(KVPointXY(float(bx), float(by)), true);
        }
    }
    const CubicBezierCurve& last = curves.last();
    // The last end point is added once, so 2 curves at 4 samples give 9 points.
    profile.append(KVPointXY(float(last.p3.x), float(last.p3.y)), true);
    return profile;
}

} // namespace KVMath
