/*
 * Tests the cubic spline routines: a clamped spline with given end slopes, a periodic spline,
 * evaluation including extrapolation, and a cyclic tridiagonal solver. Each interval i fills one
 * row of four numbers, which the helpers here read as value, slope, curvature and third derivative
 * of the cubic at its right knot x[i+1]. So n knots fill n-1 rows. The tests check exact
 * reproduction of polynomials, smoothness across joins, and NaN results when there are too few
 * knots.
 */
#include "numerics/KVCubicSpline.h"

#include "SplineTables.h"

#include <gtest/gtest.h>

#include <cmath>
#include <vector>

using namespace KVMath;

namespace {

double cubic(double t) { return ((t - 2.0) * t + 1.0) * t + 1.0; } // t^3 - 2t^2 + t + 1
// Exact first and second derivatives of cubic, for comparison with the rows.
double cubic1(double t) { return (3.0 * t - 4.0) * t + 1.0; }
double cubic2(double t) { return 6.0 * t - 4.0; }

// First and second derivative of row i's cubic at d = t - x_(i+1).
double slopeAt(const double* c, double d) { return c[1] + c[2] * d + c[3] * d * d / 2.0; }
double curvatureAt(const double* c, double d) { return c[2] + c[3] * d; }

} // namespace

TEST(KVCubicSpline, StraightLine)
{
    double x[] = {0, 1, 2};
    double y[] = {0, 1, 2};
    SplineTable t(2);
    // Equal end slopes of 1 on a straight line leave nothing to bend. Each row is the value at its
    // right knot, slope 1, and zero curvature and third derivative.
    cubicInterpolation(3, x, y, 1.0, 1.0, t.rows());
    const double expect[2][4] = {{1, 1, 0, 0}, {2, 1, 0, 0}};
    for (int i = 0; i < 2; ++i)
        for (int k = 0; k < 4; ++k)
            EXPECT_DOUBLE_EQ(t.row(i)[k], expect[i][k]) << i << "," << k;
    EXPECT_DOUBLE_EQ(getCubicInterpolatedValue(0.5, 3, x, t.rows()), 0.5);
    EXPECT_DOUBLE_EQ(getCubicInterpolatedValue(2.5, 3, x, t.rows()), 2.5);
    // Beyond the knots the end cubics are extended, so x = -1 and x = 2.5 still land on the line.
    EXPECT_DOUBLE_EQ(getCubicInterpolatedValue(-1, 3, x, t.rows()), -1);
}

TEST(KVCubicSpline, ClampedSplineReproducesACubic)
{
    std::vector<double> x = {-1.5, -0.7, 0.0, 0.4, 1.3, 2.0, 3.1};
    std::vector<double> y;
    for (double v : x)
        y.push_back(cubic(v));
    const int n = int(x.size());
    SplineTable t(n - 1);
    // Clamping with the cubic's true end slopes makes the cubic itself the unique solution. Each
    // row must therefore match its derivatives, with the constant third derivative 6.
    cubicInterpolation(n, x.data(), y.data(), cubic1(x.front()), cubic1(x.back()), t.rows());
    for (int i = 0; i < n - 1; ++i) {
        const double r = x[size_t(i + 1)];
        EXPECT_NEAR(t.row(i)[0], cubic(r), 1e-12);
        EXPECT_NEAR(t.row(i)[1], cubic1(r), 1e-11);
        EXPECT_NEAR(t.row(i)[2], cubic2(r), 1e-10);
        EXPECT_NEAR(t.row(i)[3], 6.0, 1e-9);
    }
    for (double v = -3.0; v <= 5.0; v += 0.05) // extrapolation on both sides too
        EXPECT_NEAR(getCubicInterpolatedValue(v, n, x.data(), t.rows()), cubic(v), 1e-9) << v;
}

TEST(KVCubicSpline, TwoPointsGiveTheHermiteCubic)
{
    double x[] = {1, 3};
    double y[] = {cubic(1), cubic(3)};
    SplineTable t(1);
    // With two knots the clamped spline is a single cubic fixed by two values and two slopes, and
    // the test cubic satisfies all four.
    cubicInterpolation(2, x, y, cubic1(1), cubic1(3), t.rows());
    for (double v : {0.0, 1.0, 1.7, 2.5, 3.0, 4.0})
        EXPECT_NEAR(getCubicInterpolatedValue(v, 2, x, t.rows()), cubic(v), 1e-10);
}

TEST(KVCubicSpline, PeriodicSplineIsSmoothAtEveryKnotIncludingTheClosingOne)
{
    const double twoPi = 2.0 * std::acos(-1.0);
    std::vector<double> x = {0.0, 0.5, 1.1, 2.0, 2.6, 3.5, 4.1, 5.0, 5.7, twoPi};
    std::vector<double> y;
    for (double v : x)
        y.push_back(std::sin(v) + 0.3 * std::cos(2 * v));
    // The closing value is set equal to the first; sin and cos at 0 and 2pi agree only up to
    // rounding.
    y.back() = y.front();
    const int n = int(x.size());
    const int m = n - 1;
    SplineTable t(m);
    periodicCubicInterpolation(n, x.data(), y.data(), t.rows());

    for (int i = 0; i < m; ++i) {
        // Interpolates both ends of its interval.
        EXPECT_NEAR(t.row(i)[0], y[size_t(i + 1)], 1e-12);
        EXPECT_NEAR(getCubicInterpolatedValue(x[size_t(i)], n, x.data(), t.rows()), y[size_t(i)], 1e-12);
        // Right end of row i against the left end of the next row (row 0 after the last).
        const int next = (i + 1) % m;
        // Evaluating row next at d = -hNext gives its left end, which is the knot it shares with
        // the right end of row i.
        const double hNext = x[size_t(next + 1)] - x[size_t(next)];
        EXPECT_NEAR(t.row(i)[1], slopeAt(t.row(next), -hNext), 1e-10) << i;
        EXPECT_NEAR(t.row(i)[2], curvatureAt(t.row(next), -hNext), 1e-10) << i;
    }
    // Close to the function it samples.
    EXPECT_NEAR(getCubicInterpolatedValue(3.0, n, x.data(), t.rows()), std::sin(3.0) + 0.3 * std::cos(6.0), 0.05);
}

TEST(KVCubicSpline, DegenerateSizesLeaveNaNAndReadNothingOutside)
{
    double x[] = {0, 1, 2, 3};
    double y[] = {0, 1, 0, 0};
    for (int n : {2, 3}) {
        SplineTable t(n - 1);
        // Two or three knots are too few for the periodic case, and every coefficient of the rows
        // comes out NaN.
        periodicCubicInterpolation(n, x, y, t.rows());
        for (int i = 0; i < n - 1; ++i)
            for (int k = 0; k < 4; ++k)
                EXPECT_TRUE(std::isnan(t.row(i)[k])) << n;
    }
    // n < 2: no rows to write, nothing to evaluate.
    cubicInterpolation(1, x, y, 0, 0, nullptr);
    periodicCubicInterpolation(1, x, y, nullptr);
    cubicInterpolation(0, x, y, 0, 0, nullptr);
    // With fewer than two knots evaluation gives NaN; the null table shows no row is touched.
    EXPECT_TRUE(std::isnan(getCubicInterpolatedValue(0.5, 1, x, nullptr)));
    EXPECT_TRUE(std::isnan(getCubicInterpolatedValue(0.5, 0, x, nullptr)));
}

TEST(KVCubicSpline, RepeatedKnotsGiveNonFiniteRowsUnreported)
{
    double x[] = {0, 1, 1, 2};
    double y[] = {0, 1, 1, 0};
    SplineTable t(3);
    // Knots 1 and 1 make an interval of zero width, and row 1's slope comes out non-finite.
    cubicInterpolation(4, x, y, 0, 0, t.rows());
    EXPECT_FALSE(std::isfinite(t.row(1)[1]));
}

// For several sizes, builds a tridiagonal system with two corner entries, upper in row 0's last
// column and lower in the last row's column 0. It solves the system and multiplies the answer back
// through the original matrix.
TEST(KVCubicSpline, CyclicSolverSatisfiesTheSystem)
{
    for (int n : {3, 4, 7}) {
        const size_t size = static_cast<size_t>(n);
        std::vector<double> sub(size), diag(size), super(size), rhs(size);
        for (int i = 0; i < n; ++i) {
            sub[size_t(i)] = 0.5 + 0.1 * i;
            super[size_t(i)] = 1.0 - 0.05 * i;
            // Each diagonal of at least 4 outweighs the rest of its row, which sums to at most 2.1
            // in size, so the system has a unique solution.
            diag[size_t(i)] = 4.0 + 0.3 * i;
            rhs[size_t(i)] = std::sin(1.0 + i);
        }
        const double upper = 0.7, lower = -0.4;
        const std::vector<double> a = sub, b = diag, c = super, r = rhs;
        solveCyclicTridiagonal(n, sub.data(), diag.data(), super.data(), upper, lower, rhs.data());
        // The solver leaves the solution in diag, so the check multiplies through the copies taken
        // before the call.
        const std::vector<double>& s = diag;
        for (int i = 0; i < n; ++i) {
            double sum = b[size_t(i)] * s[size_t(i)];
            if (i > 0)
                sum += a[size_t(i)] * s[size_t(i - 1)];
            if (i < n - 1)
                sum += c[size_t(i)] * s[size_t(i + 1)];
            if (i == 0)
                sum += upper * s[size_t(n - 1)];
            if (i == n - 1)
                sum += lower * s[0];
            EXPECT_NEAR(sum, r[size_t(i)], 1e-13) << n << " row " << i;
        }
    }
}
