/*
 * Tests the fitting routines: circle fits with a free or a known radius, least-squares lines and
 * parabolas, a plane fit through three-dimensional points checked against the singular value
 * decomposition, and velocity and acceleration over a KVProfile range. Beside exact recoveries,
 * the tests pin what each routine leaves on failure. Circle fits leave NaN, line and parabola fits
 * still write coefficients, an empty plane fit writes zeros, and a bad profile range leaves the
 * outputs untouched.
 */
#include "numerics/KVFitting.h"
#include "numerics/KVOneBasedMatrix.h"
#include "numerics/KVSvd.h"

#include "../core/StraightAndArcPoints.h"

#include <gtest/gtest.h>

#include <cmath>
#include <random>
#include <vector>

using namespace KVMath;

namespace {

using V = KVVector2D<double>;

// Returns count points at equal angle steps from from, stopping one step short of to, so a full
// turn gives no repeated point.
std::vector<V> circlePoints(double cx, double cy, double r, int count, double from, double to)
{
    std::vector<V> pts;
    for (int i = 0; i < count; ++i) {
        const double a = from + (to - from) * i / count;
        pts.emplace_back(cx + r * std::cos(a), cy + r * std::sin(a));
    }
    return pts;
}

} // namespace

TEST(KVFitting, CircleFitsRecoverExactCircles)
{
    const double pi = std::acos(-1.0);
    struct Case
    {
        double cx, cy, r;
        double from, to;
    };
    // A full circle, an arc of 1.6 radians far from the origin, and a small half circle near it.
    for (const Case& c : {Case{3, 4, 2, 0, 2 * pi}, Case{-120.5, 37.25, 15, 0.3, 1.9}, Case{0.1, -0.2, 0.05, 0, pi}}) {
        std::vector<V> pts = circlePoints(c.cx, c.cy, c.r, 8, c.from, c.to);
        V centre;
        double radius = 0;
        ASSERT_TRUE(circleFitting(pts.data(), int(pts.size()), centre, radius, 1e-12, 10000)) << c.cx;
        EXPECT_NEAR(centre.x, c.cx, 1e-6);
        EXPECT_NEAR(centre.y, c.cy, 1e-6);
        EXPECT_NEAR(radius, c.r, 1e-6);

        V known;
        // With the radius given, only the centre is fitted.
        ASSERT_TRUE(circleFittingWithKnownR(pts.data(), int(pts.size()), c.r, known, 1e-12, 10000));
        EXPECT_NEAR(known.x, c.cx, 1e-6);
        EXPECT_NEAR(known.y, c.cy, 1e-6);
    }
}

TEST(KVFitting, CircleFitWithoutAnAlgebraicStartFailsAtOnce)
{
    std::vector<V> collinear = {V(0, 0), V(1, 1), V(2, 2), V(3, 3)};
    std::vector<V> two = {V(0, 0), V(1, 1)};
    struct Case
    {
        V* points;
        int n;
    };
    // Collinear points and two points give no circle to start from. A null pointer with a count of
    // 0 or -2 must also be refused, with NaN outputs.
    for (const Case& c : {Case{collinear.data(), 4}, Case{two.data(), 2}, Case{nullptr, 0}, Case{nullptr, -2}}) {
        // Outputs start finite, so the NaN checks show they were overwritten.
        V centre(1, 1);
        double radius = 1;
        EXPECT_FALSE(circleFitting(c.points, c.n, centre, radius, 1e-12, 10000)) << c.n;
        EXPECT_TRUE(std::isnan(centre.x) && std::isnan(centre.y) && std::isnan(radius));
        V known(1, 1);
        EXPECT_FALSE(circleFittingWithKnownR(c.points, c.n, 2.0, known, 1e-12, 10000));
        EXPECT_TRUE(std::isnan(known.x) && std::isnan(known.y));
    }
}

TEST(KVFitting, CircleFitsRefuseStraightPointsAndKeepShortArcs)
{
    std::mt19937 rng(5106);
    // For each placement and round, points from straightPoints must make both fits fail and write
    // NaN. The known radius used is the placement's extent.
    for (const Placement& at : placements()) {
        SCOPED_TRACE(testing::Message() << "extent " << at.extent << ", offset " << at.offset);
        for (int round = 0; round < 40; ++round) {
            SCOPED_TRACE(round);
            std::vector<V> pts;
            for (const KVPointXY& p : straightPoints(rng, at, round))
                pts.emplace_back(p.x, p.y);
            V centre(1, 1);
            double radius = 1;
            EXPECT_FALSE(circleFitting(pts.data(), int(pts.size()), centre, radius, 1e-14, 1000));
            EXPECT_TRUE(std::isnan(centre.x) && std::isnan(centre.y) && std::isnan(radius));
            V known(1, 1);
            EXPECT_FALSE(circleFittingWithKnownR(pts.data(), int(pts.size()), at.extent, known, 1e-14, 1000));
            EXPECT_TRUE(std::isnan(known.x) && std::isnan(known.y));
        }
    }
    // A few degrees of a wheel-sized circle still start a search.
    for (double degrees : { 3.0, 5.0 }) {
        std::vector<V> pts;
        for (const KVPointXY& p : arcPoints(10, -440, 450, 1.4, degrees, 20))
            pts.emplace_back(p.x, p.y);
        V centre;
        double radius = 0;
        // The return value is not checked here; only finite outputs are required, whether or not
        // the fit converged.
        circleFitting(pts.data(), int(pts.size()), centre, radius, 1e-14, 1000);
        EXPECT_TRUE(std::isfinite(centre.x) && std::isfinite(centre.y) && std::isfinite(radius)) << degrees;
    }
}

// A NaN or infinite coordinate in an otherwise exact circle refuses both fits, as
// points without a circle do; scattered points at any scale and offset still fit.
TEST(KVFitting, CircleFitsRefuseNonFinitePointsButNotScatteredOnes)
{
    const std::vector<V> exact = circlePoints(-120.5, 37.25, 15, 10, 0.3, 2.9);
    // Points 0, 4 and 9 are the first, a middle and the last of the ten.
    for (int index : { 0, 4, 9 }) {
        for (bool onX : { true, false }) {
            for (float bad : nonFiniteValues()) {
                SCOPED_TRACE(testing::Message() << "point " << index << (onX ? " x " : " y ") << bad);
                std::vector<V> pts = exact;
                (onX ? pts[std::size_t(index)].x : pts[std::size_t(index)].y) = double(bad);
                V centre(1, 1);
                double radius = 1;
                EXPECT_FALSE(circleFitting(pts.data(), int(pts.size()), centre, radius, 1e-12, 10000));
                EXPECT_TRUE(std::isnan(centre.x) && std::isnan(centre.y) && std::isnan(radius));
                V known(1, 1);
                EXPECT_FALSE(circleFittingWithKnownR(pts.data(), int(pts.size()), 15, known, 1e-12, 10000));
                EXPECT_TRUE(std::isnan(known.x) && std::isnan(known.y));
            }
        }
    }
    std::mt19937 rng(5107);
    for (const Placement& at : placements()) {
        SCOPED_TRACE(testing::Message() << "extent " << at.extent << ", offset " << at.offset);
        for (int round = 0; round < 10; ++round) {
            std::vector<V> pts;
            for (const KVPointXY& p : scatteredPoints(rng, at, 6 + round))
                pts.emplace_back(p.x, p.y);
            V centre;
            double radius = 0;
            // As above, only finite outputs are required for scattered points.
            circleFitting(pts.data(), int(pts.size()), centre, radius, 1e-14, 1000);
            EXPECT_TRUE(std::isfinite(centre.x) && std::isfinite(centre.y) && std::isfinite(radius)) << round;
        }
    }
}

TEST(KVFitting, CircleFitOutOfIterationsStillWritesItsEstimate)
{
    std::vector<V> pts = circlePoints(3, 4, 2, 8, 0, 6);
    V centre;
    double radius = 0;
    // A zero iteration limit stops the refinement before it starts. The call reports failure, yet
    // the outputs hold the starting estimate.
    EXPECT_FALSE(circleFitting(pts.data(), 8, centre, radius, 1e-15, 0));
    // The algebraic start, computed in single precision.
    EXPECT_NEAR(centre.x, 3, 1e-4);
    EXPECT_NEAR(centre.y, 4, 1e-4);
    EXPECT_NEAR(radius, 2, 1e-4);
}

TEST(KVFitting, LinesAndParabolas)
{
    {
        // y = 2x + 1 on three points; the coefficients come slope first, then intercept.
        double x[] = {0, 1, 2}, y[] = {1, 3, 5}, line[2];
        EXPECT_TRUE(lineFitting(x, y, 3, line));
        EXPECT_NEAR(line[0], 2, 1e-12);
        EXPECT_NEAR(line[1], 1, 1e-12);
    }
    {
        // Three points of y = x^2 + 1 fix the parabola exactly.
        double x[] = {-1, 0, 1}, y[] = {2, 1, 2}, p[3];
        EXPECT_TRUE(parabolaFitting(x, y, 3, p));
        EXPECT_NEAR(p[0], 1, 1e-12);
        EXPECT_NEAR(p[1], 0, 1e-12);
        EXPECT_NEAR(p[2], 1, 1e-12);
    }
    {
        // Least squares over noisy-looking points: y = 0.5 x - 1 plus residuals that sum to 0.
        double x[] = {1, 2, 3, 4, 5}, y[] = {-0.4, 0.1, 0.5, 1.0, 1.6}, line[2];
        // The slope is Sxy/Sxx = 4.9/10 = 0.49 about the mean x of 3. The intercept is the mean y
        // of 0.56 minus 3 times 0.49, giving -0.91.
        EXPECT_TRUE(lineFitting(x, y, 5, line));
        EXPECT_NEAR(line[0], 0.49, 1e-12);
        EXPECT_NEAR(line[1], -0.91, 1e-12);
    }
}

TEST(KVFitting, TooFewDistinctXIsReportedWithCoefficientsWritten)
{
    struct Case
    {
        std::vector<double> x;
        bool line, parabola;
    };
    const double nan = std::nan("");
    // A line needs two distinct x values and a parabola three. {1,2,2,1} has only two, and a NaN x
    // fails both fits.
    const Case cases[] = {
        {{}, false, false},
        {{2}, false, false},
        {{2, 2, 2, 2}, false, false},
        {{1, 2, 2, 1}, true, false},
        {{1, 2, 3}, true, true},
        {{1, nan, 3}, false, false},
    };
    for (const Case& c : cases) {
        std::vector<double> x = c.x, y(c.x.size(), 1.0);
        // Coefficients start at 7 so the checks show they are written even when the fit fails.
        double line[2] = {7, 7}, p[3] = {7, 7, 7};
        EXPECT_EQ(lineFitting(x.data(), y.data(), int(x.size()), line), c.line) << x.size();
        EXPECT_EQ(parabolaFitting(x.data(), y.data(), int(x.size()), p), c.parabola) << x.size();
        EXPECT_NE(line[0], 7);
        EXPECT_NE(p[0], 7);
    }
}

TEST(KVFitting, Planes)
{
    const double r = std::sqrt(0.5);
    struct Case
    {
        std::vector<double> pts;
        double plane[4];
    };
    // Planes are written a x + b y + c z + d = 0 with unit normal (a, b, c). z = 5 gives (0, 0, 1,
    // -5), and z = -x gives (r, 0, r, 0).
    const Case cases[] = {
        {{0, 0, 5, 1, 0, 5, 0, 1, 5, 1, 1, 5}, {0, 0, 1, -5}},
        {{0, 0, 0, 1, 0, -1, 0, 1, 0, 1, 1, -1, 2, 3, -2}, {r, 0, r, 0}},
        {{1, 0, 0, 0, 1, 0, 0, 0, 1, 1, 1, -1}, {0.5, 0.5, 0.5, -0.5}}, // x + y + z = 1
    };
    for (const Case& c : cases) {
        std::vector<double> pts = c.pts;
        double plane[4];
        ASSERT_TRUE(planeFitting(pts.data(), int(pts.size() / 3), plane));
        // The third case is listed in halves; scaling by 2/sqrt 3 turns it into the unit normal
        // with 1/sqrt 3 in each coordinate.
        const double scale = c.plane[2] == 0.5 ? 2.0 / std::sqrt(3.0) : 1.0;
        // The decomposition's rotations are rounded to single precision.
        for (int k = 0; k < 4; ++k)
            EXPECT_NEAR(plane[k], c.plane[k] * scale, 1e-7) << k;
    }

    double plane[4] = {1, 1, 1, 1};
    // With no points the fit fails and zeroes all four coefficients.
    EXPECT_FALSE(planeFitting(nullptr, 0, plane));
    for (double v : plane)
        EXPECT_EQ(v, 0);

    // Fewer points than coordinates: any unit normal with z >= 0 through them.
    double two[] = {0, 0, 1, 1, 2, 3};
    // The call may fail here, so the checks run only when it succeeds.
    if (planeFitting(two, 2, plane)) {
        EXPECT_NEAR(plane[0] * plane[0] + plane[1] * plane[1] + plane[2] * plane[2], 1, 1e-7);
        EXPECT_GE(plane[2], 0);
        EXPECT_NEAR(plane[0] * 1 + plane[1] * 2 + plane[2] * 3 + plane[3], 0, 1e-7);
    }
    double bad[] = {0, 0, std::nan(""), 1, 2, 3, 4, 5, 6};
    // A NaN coordinate makes the fit fail.
    EXPECT_FALSE(planeFitting(bad, 3, plane));
}

TEST(KVFitting, PlaneNormalIsTheFirstOfEqualSmallestSingularValues)
{
    // Points on a line: two singular values tie at 0. The normal is V's column of the
    // lower index among them, turned to z >= 0.
    double pts[] = {0, 0, 0, 1, 0, 0, 2, 0, 0, 3, 0, 0, 4, 0, 0};
    double plane[4];
    ASSERT_TRUE(planeFitting(pts, 5, plane));

    KVOneBasedMatrix a(5, 3);
    for (int i = 1; i <= 5; ++i) {
        // Each row is a point minus the points' mean (2, 0, 0), so the plane must equal the column
        // this decomposition yields, bit for bit.
        a[i][1] = pts[(i - 1) * 3] - 2.0;
        a[i][2] = 0.0;
        a[i][3] = 0.0;
    }
    double w[4];
    KVOneBasedMatrix v(3, 3);
    // svdcmp uses one-based rows and columns, so w and v leave index 0 unused and fill indices 1
    // to 3.
    ASSERT_TRUE(svdcmp(a.rows(), 5, 3, w, v.rows()));
    // Picks the smallest singular value; the strict comparison keeps the lower index on a tie.
    int k = 1;
    for (int i = 2; i <= 3; ++i)
        if (w[i] < w[k])
            k = i;
    // The column is negated when its z component is negative, which gives z >= 0.
    const double sign = v[3][k] < 0 ? -1.0 : 1.0;
    EXPECT_EQ(plane[0], sign * v[1][k]);
    EXPECT_EQ(plane[1], sign * v[2][k]);
    EXPECT_EQ(plane[2], sign * v[3][k]);
    EXPECT_GE(plane[2], 0.0);
    EXPECT_NEAR(plane[0], 0.0, 1e-12);
}

namespace {
// Eleven points of y = t^2 at integer t from 0 to 10.
KVProfile parabolaProfile()
{
    KVProfile p;
    for (int t = 0; t <= 10; ++t)
        p.append(KVPointXY(float(t), float(t * t)), true);
    return p;
}
} // namespace

TEST(KVFitting, VelocityAndAcceleration)
{
    KVProfile p = parabolaProfile();
    double mn, mx, mean, v, a;
    // The first range feeds min, max and mean, the second feeds the fit. Over 0..10: min 0, max
    // 100, mean 385/11 = 35, and the least-squares slope of t^2 about the centre 5 is 2*5 = 10.
    // The acceleration 2 matches the second derivative of t^2.
    ASSERT_TRUE(calculateVelocityAndAcceleration(p, 0, 10, 0, 10, mn, mx, mean, v, a));
    EXPECT_EQ(mn, 0);
    EXPECT_EQ(mx, 100);
    EXPECT_DOUBLE_EQ(mean, 35);
    EXPECT_NEAR(v, 10, 1e-9);
    EXPECT_NEAR(a, 2, 1e-9);

    // Over 2..4 the values are 4, 9 and 16. Over 5..9, centred at 7, the least-squares slope is
    // 2*7 = 14.
    ASSERT_TRUE(calculateVelocityAndAcceleration(p, 2, 4, 5, 9, mn, mx, mean, v, a));
    EXPECT_EQ(mn, 4);
    EXPECT_EQ(mx, 16);
    EXPECT_DOUBLE_EQ(mean, 29.0 / 3.0);
    EXPECT_NEAR(v, 14, 1e-9); // slope of the least-squares line of t^2 over 5..9
    EXPECT_NEAR(a, 2, 1e-9);
}

TEST(KVFitting, MeanDividesByTheSinglePrecisionSpan)
{
    KVProfile p;
    for (float x : {0.0f, 0.1f, 0.2f, 0.3f})
        p.append(KVPointXY(x, 1.0f + x), true);
    double mn, mx, mean, v, a;
    calculateVelocityAndAcceleration(p, 0, 3, 0, 3, mn, mx, mean, v, a);
    // The divisor is the x span plus one, formed in float, here 1.3f rather than the point count
    // 4. The exact equality pins that float arithmetic.
    const double sum = double(1.0f) + double(1.1f) + double(1.2f) + double(1.3f);
    EXPECT_EQ(mean, sum / double((0.3f - 0.0f) + 1.0f));
}

TEST(KVFitting, VelocityRefusesBadRanges)
{
    KVProfile p = parabolaProfile();
    struct Case
    {
        int first, last, fitFirst, fitLast;
    };
    // Reversed ranges, and indices before 0 or past the last index 10, in either range.
    for (const Case& c : {Case{5, 4, 0, 10}, Case{0, 10, 6, 5}, Case{-1, 3, 0, 10}, Case{0, 11, 0, 10},
                          Case{0, 10, -1, 3}, Case{0, 10, 0, 11}}) {
        // Outputs start at 7 to show that a refused range writes none of them.
        double mn = 7, mx = 7, mean = 7, v = 7, a = 7;
        EXPECT_FALSE(calculateVelocityAndAcceleration(p, c.first, c.last, c.fitFirst, c.fitLast, mn, mx, mean, v, a));
        EXPECT_TRUE(mn == 7 && mx == 7 && mean == 7 && v == 7 && a == 7);
    }
    KVProfile empty;
    double mn = 7, mx = 7, mean = 7, v = 7, a = 7;
    // An empty profile has no valid index, so even 0..0 is refused.
    EXPECT_FALSE(calculateVelocityAndAcceleration(empty, 0, 0, 0, 0, mn, mx, mean, v, a));

    // A fit over one or two points cannot give both coefficients: false, outputs written.
    EXPECT_FALSE(calculateVelocityAndAcceleration(p, 0, 10, 3, 4, mn, mx, mean, v, a));
    // Max 100 from the first range, and slope 7 from 9 to 16 over t = 3..4, show the outputs were
    // still written.
    EXPECT_EQ(mx, 100);
    EXPECT_NEAR(v, 7, 1e-9);
}
