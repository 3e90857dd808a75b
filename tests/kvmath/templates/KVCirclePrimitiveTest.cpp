// Circle fits and the circle finder on generated arcs.

#include "templates/KVCirclePrimitive.h"

#include <gtest/gtest.h>

#include <cmath>
#include <cstdlib>
#include <limits>

using namespace KVMath;

namespace {

const double kPi = 3.14159265358979323846;

// Points of an arc from angle a0 to a1 (degrees), `step` apart along it, with a
// deterministic radial ripple of amplitude `noise`.
void appendArc(KVProfile& p, double cx, double cy, double r, double a0, double a1, double step, double noise)
{
    const int n = int(std::lround((a1 - a0) * kPi / 180 * r / step));
    for (int i = 0; i <= n; ++i) {
        const double a = (a0 + (a1 - a0) * i / n) * kPi / 180;
        const double rr = r + noise * std::sin(i * 2.3999);
        p.points.append(KVPointXY(float(cx + rr * std::cos(a)), float(cy + rr * std::sin(a))));
    }
}

struct Found
{
    bool ok;
    double x, y, r, e;
};

Found find(KVProfile& p, double maxGap = 2, double maxDeviation = 0.05, double resolution = 0.5,
           double minRadius = 30, double maxRadius = 70)
{
    Found f{false, -1, -1, -1, -1};
    f.ok = findCircle(p, f.x, f.y, f.r, f.e, maxGap, maxDeviation, resolution, minRadius, maxRadius);
    return f;
}

} // namespace

TEST(CirclePrimitives, LscIsExactOnCirclePoints)
{
    QList<KVVector2D<double>> pts;
    for (int i = 0; i < 7; ++i) {
        const double a = 0.3 + i * 0.4;
        pts.append(KVVector2D<double>(3 + 12.5 * std::cos(a), -4 + 12.5 * std::sin(a)));
    }
    KVVector2D<double> c;
    double r = 0;
    specialFunctionsForPrimitives::lsc(pts, c, r);
    EXPECT_NEAR(c.x, 3, 1e-9);
    EXPECT_NEAR(c.y, -4, 1e-9);
    EXPECT_NEAR(r, 12.5, 1e-9);
    double e = -1;
    specialFunctionsForPrimitives::ellipseEccentricity(pts, c, e);
    EXPECT_NEAR(e, 0, 1e-6);
}

TEST(CirclePrimitives, EllipseEccentricityOfAnEllipse)
{
    // Axes 10 and 8: eccentricity 0.6; the polar fit is close to it.
    QList<KVVector2D<double>> pts;
    for (int i = 0; i < 360; ++i) {
        const double a = i * kPi / 180;
        pts.append(KVVector2D<double>(10 * std::cos(a), 8 * std::sin(a)));
    }
    KVVector2D<double> c(0, 0);
    double e = 0;
    specialFunctionsForPrimitives::ellipseEccentricity(pts, c, e);
    EXPECT_NEAR(e, 0.6, 0.03);
}

TEST(CirclePrimitives, VoteLineVisitsEveryRowOfASteepLine)
{
    circleVotes::VoteGrid grid;
    grid.nx = 10;
    grid.ny = 10;
    circleVotes::drawVoteLine(grid, KVVector2D<double>(2, 8.2), KVVector2D<double>(3, 1), 2);
    int cells = 0;
    for (int row = 0; row < 10; ++row)
        for (int col = 0; col < 10; ++col)
            if (grid.count(col, row) != 0) {
                EXPECT_EQ(grid.count(col, row), 2);
                ++cells;
            }
    EXPECT_EQ(cells, 8); // rows 1 to 8
    // A line leaving the grid only touches the cells inside it.
    circleVotes::drawVoteLine(grid, KVVector2D<double>(-1e9, 5), KVVector2D<double>(1e9, 5), 1);
    EXPECT_EQ(grid.count(0, 5), 1);
    EXPECT_EQ(grid.count(9, 5), 1);
    EXPECT_EQ(grid.cellsVoted(), 17u); // the lines share one cell
}

TEST(FindCircle, RecoversANoisyArc)
{
    KVProfile p;
    appendArc(p, 3, -4, 50, 40, 140, 0.2, 0.02);
    const Found f = find(p);
    ASSERT_TRUE(f.ok);
    EXPECT_NEAR(f.x, 3, 0.05);
    EXPECT_NEAR(f.y, -4, 0.05);
    EXPECT_NEAR(f.r, 50, 0.05);
    EXPECT_LT(f.e, 0.1);
}

TEST(FindCircle, PrefersTheBetterSupportedArc)
{
    KVProfile p;
    appendArc(p, 0, 0, 40, 60, 120, 0.2, 0.0);   // about 42 long
    appendArc(p, 200, 0, 55, 30, 150, 0.2, 0.0); // about 115 long
    Found f = find(p);
    ASSERT_TRUE(f.ok);
    EXPECT_NEAR(f.x, 200, 0.05);
    EXPECT_NEAR(f.r, 55, 0.05);

    KVProfile q;
    appendArc(q, 200, 0, 55, 30, 150, 0.2, 0.0);
    appendArc(q, 0, 0, 40, 60, 120, 0.2, 0.0);
    f = find(q);
    ASSERT_TRUE(f.ok);
    EXPECT_NEAR(f.x, 200, 0.05);
}

TEST(FindCircle, NoCircleGivesFalseAndZeros)
{
    KVProfile staircase;
    for (int i = 0; i <= 100; ++i)
        staircase.points.append(KVPointXY(i * 0.1f, 0));
    for (int i = 1; i <= 100; ++i)
        staircase.points.append(KVPointXY(10, i * 0.1f));
    for (int i = 1; i <= 100; ++i)
        staircase.points.append(KVPointXY(10 + i * 0.1f, 10));
    KVProfile line;
    for (int i = 0; i <= 100; ++i)
        line.points.append(KVPointXY(i * 0.1f, i * 0.05f));
    KVProfile empty;
    for (KVProfile* p : {&staircase, &line, &empty}) {
        const Found f = find(*p);
        EXPECT_FALSE(f.ok);
        EXPECT_EQ(f.x, 0);
        EXPECT_EQ(f.y, 0);
        EXPECT_EQ(f.r, 0);
        EXPECT_EQ(f.e, 0);
    }
}

TEST(FindCircle, BadParametersAreRefusedBeforeAnyWork)
{
    const double nan = std::nan("");
    const double inf = std::numeric_limits<double>::infinity();
    struct Case
    {
        double resolution, minRadius, maxRadius;
    };
    const Case cases[] = {{0, 30, 70},  {-0.5, 30, 70}, {nan, 30, 70}, {inf, 30, 70},
                          {0.5, nan, 70}, {0.5, 30, inf}, {0.5, -inf, 70}, {0.5, 70, 30}};
    KVProfile p;
    appendArc(p, 3, -4, 50, 40, 140, 0.2, 0.0);
    for (const Case& c : cases) {
        const Found f = find(p, 2, 0.05, c.resolution, c.minRadius, c.maxRadius);
        EXPECT_FALSE(f.ok) << c.resolution << " " << c.minRadius << " " << c.maxRadius;
        EXPECT_EQ(f.x, 0);
        EXPECT_EQ(f.r, 0);
        EXPECT_EQ(f.e, 0);
    }
}

TEST(FindCircle, OversizedGridIsSkipped)
{
    KVProfile p;
    appendArc(p, 3, -4, 50, 40, 140, 0.2, 0.0);
    EXPECT_FALSE(find(p, 2, 0.05, 1e-6, 30, 1e6).ok);
}

TEST(FindCircle, DegenerateSegmentsDoNotVote)
{
    // Coincident runs and NaN points in front of an arc.
    KVProfile p;
    for (int i = 0; i < 5; ++i)
        p.points.append(KVPointXY(-100, -100));
    p.points.append(KVPointXY(std::numeric_limits<float>::quiet_NaN(), 1));
    appendArc(p, 3, -4, 50, 40, 140, 0.2, 0.0);
    const Found f = find(p);
    ASSERT_TRUE(f.ok);
    EXPECT_NEAR(f.r, 50, 0.05);
}

TEST(FindCircle, RandomProfilesDoNotCrash)
{
    std::srand(11);
    const float nan = std::numeric_limits<float>::quiet_NaN();
    const double params[][5] = {{2, 0.05, 0.5, 1, 20},   {1e300, 0, 1, 0, 5},     {0, 1e300, 1e-3, -5, 5},
                                {3, 0.1, 1e6, 0, 1e7}, {std::nan(""), 0.1, 1, 1, 2}};
    for (int round = 0; round < 50; ++round) {
        KVProfile p;
        const int n = std::rand() % 80;
        for (int i = 0; i < n; ++i) {
            const int kind = std::rand() % 12;
            if (kind == 0)
                p.points.append(KVPointXY(nan, float(i)));
            else if (kind == 1 && p.size() > 0)
                p.points.append(p.points.last());
            else
                p.points.append(KVPointXY(float(std::rand() % 10), float(std::rand() % 10)));
        }
        const double* q = params[round % 5];
        find(p, q[0], q[1], q[2], q[3], q[4]);
    }
}
