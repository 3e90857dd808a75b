// Circle fits and the circle finder on generated arcs.

#include "templates/KVCirclePrimitive.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <cstdint>
#include <cstdlib>
#include <cstring>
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

TEST(CirclePrimitives, WithdrawnChordVotesLeaveTheOthersAsVotedAlone)
{
    // The bisectors of chords 1 and 2 cross; withdrawing chord 1 leaves exactly the
    // counts of chords 0 and 2 voted on a fresh grid.
    const KVVector2D<double> origin(-20, -20);
    const KVVector2D<double> chords[3][2] = {{{-5, 0}, {5, 0}}, {{0, -5}, {0, 5}}, {{3, 3}, {7, 4}}};
    circleVotes::VoteGrid grid, fresh;
    grid.nx = fresh.nx = 80;
    grid.ny = fresh.ny = 80;
    circleVotes::ChordVotes votes;
    for (const auto& c : chords)
        votes.cast(grid, c[0], c[1], 1, 15, origin, 0.5);
    EXPECT_EQ(grid.count(40, 40), 0); // the bisectors start 1 away from the chords
    const int64_t crossing = grid.busiest();
    ASSERT_GE(crossing, 0);
    EXPECT_EQ(grid.count(int(crossing % 80), int(crossing / 80)), 2);
    votes.withdraw(grid, 1);
    for (int k : {0, 2})
        circleVotes::voteChordBisector(fresh, chords[k][0], chords[k][1], 1, 15, origin, 0.5, 1);
    for (int row = 0; row < 80; ++row)
        for (int col = 0; col < 80; ++col)
            ASSERT_EQ(grid.count(col, row), fresh.count(col, row)) << col << " " << row;
    EXPECT_EQ(grid.busiest(), fresh.busiest());
}

TEST(CirclePrimitives, BusiestCellIsTheLowestOfTheFullest)
{
    circleVotes::VoteGrid grid;
    grid.nx = 100;
    grid.ny = 100;
    EXPECT_EQ(grid.busiest(), -1);
    grid.add(7000, 1);
    EXPECT_EQ(grid.busiest(), 7000);
    // Cells voted later but lower in the grid win a tie; a fuller cell wins anyway.
    grid.add(9000, 3);
    grid.add(5000, 3);
    grid.add(6000, 3);
    EXPECT_EQ(grid.busiest(), 5000);
    grid.add(9999, 4);
    EXPECT_EQ(grid.busiest(), 9999);
    grid.add(9999, -4);
    grid.add(5000, -3);
    EXPECT_EQ(grid.busiest(), 6000);
    grid.add(6000, -3);
    grid.add(9000, -3);
    grid.add(7000, -1);
    EXPECT_EQ(grid.busiest(), -1); // only zero counts left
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

namespace {

// Arc of `n` points from angle a0 to a1 (degrees) with a ripple of amplitude
// `noise` at a period that does not divide the spacing, as a long scan would
// give.
void appendRippledArc(KVProfile& p, double cx, double cy, double r, double a0, double a1, int n, double noise)
{
    for (int i = 0; i < n; ++i) {
        const double a = (a0 + (a1 - a0) * i / (n - 1)) * kPi / 180;
        const double rr = r + noise * std::sin(i * 2.3999);
        p.points.append(KVPointXY(float(cx + rr * std::cos(a)), float(cy + rr * std::sin(a))));
    }
}

// One contour: the upper half of a regular octagon (circumradius 50, centre at
// the origin) sampled between its corners, a straight run along y = 0, then the
// same half octagon shifted right by `shift`. Coordinates are multiples of
// 1/256, so the copy is exact and both centres collect the same greatest count:
// the cell order decides which is taken first, and with equal point counts the
// first stays.
void appendTwinHalfOctagons(KVProfile& p, double shift)
{
    auto quantised = [](double v) { return float(std::round(v * 256) / 256); };
    QList<KVPointXY> half;
    for (int e = 0; e < 4; ++e) {
        const double a0 = kPi - e * kPi / 4, a1 = a0 - kPi / 4;
        const double x0 = 50 * std::cos(a0), y0 = 50 * std::sin(a0);
        const double x1 = 50 * std::cos(a1), y1 = 50 * std::sin(a1);
        const int n = int(std::hypot(x1 - x0, y1 - y0) / 0.2);
        for (int i = 0; i < n; ++i) {
            const double t = (i + 0.5) / n;
            half.append(KVPointXY(quantised(x0 + t * (x1 - x0)), quantised(y0 + t * (y1 - y0))));
        }
    }
    p.points.append(half);
    for (double x = 50.25; x < shift - 50; x += 0.25)
        p.points.append(KVPointXY(quantised(x), 0));
    for (const KVPointXY& q : half)
        p.points.append(KVPointXY(q.x + float(shift), q.y));
}

struct PinnedCase
{
    const char* name;
    void (*build)(KVProfile&);
    double maxGap, maxDeviation, resolution, minRadius, maxRadius;
    bool ok;
    double x, y, r, e;
};

uint64_t bitsOf(double v)
{
    uint64_t b = 0;
    std::memcpy(&b, &v, sizeof b);
    return b;
}

} // namespace

// The finder's results, pinned bit for bit. The expected values are what the finder
// computed before its vote counting was reworked for speed: any faster counting must
// make the same choices (the busiest cell, the lowest index among equals; the lowest
// of the fullest radius bins; the first of equal point counts) and gather the arc's
// points in the same order for the fits. The generators and the fits go through the
// C library's sin, cos and atan2, so the pins assume the platform's own libm.
TEST(FindCircle, ResultsArePinnedBitForBit)
{
    static const PinnedCase cases[] = {
        { "noisy arc r50 over 100 degrees", [](KVProfile& p) { appendArc(p, 3, -4, 50, 40, 140, 0.2, 0.02); }, 2, 0.05,
            0.5, 30, 70, true, 0x1.7fff7858715bcp+1, -0x1.0002747f99388p+2, 0x1.900051bcce27dp+5,
            0x1.4b8a044a70caap-9 },
        { "short noisy arc r120 over 25 degrees", [](KVProfile& p) { appendArc(p, -20, 35, 120, 200, 225, 0.1, 0.05); },
            2, 0.05, 1, 80, 160, true, -0x1.7bda98598f2fcp+6, -0x1.05935de63a6eap+4, 0x1.d2a073813002fp+4,
            0x1.61a0ddf23a2dbp-1 },
        { "long scan arc r460 over 60 degrees",
            [](KVProfile& p) { appendRippledArc(p, 0, 0, 460, 60, 120, 2400, 0.02); }, 2, 0.05, 0.5, 400, 500, true,
            0x1.da7cda9557c72p-16, 0x1.6ae30bc784677p-12, 0x1.cbffea403281bp+8, 0x1.96729cbc8ac1ap-11 },
        { "two arcs, the longer second",
            [](KVProfile& p) {
                appendArc(p, 0, 0, 40, 60, 120, 0.2, 0.0);
                appendArc(p, 200, 0, 55, 30, 150, 0.2, 0.0);
            },
            2, 0.05, 0.5, 30, 70, true, 0x1.8fffffff78219p+7, 0x1.0290435bf5de2p-23, 0x1.b7ffffdfea813p+5,
            0x1.861ae380fbefep-16 },
        { "two equal arcs side by side",
            [](KVProfile& p) {
                appendArc(p, 0, 0, 50, 40, 140, 0.25, 0.0);
                appendArc(p, 150, 0, 50, 40, 140, 0.25, 0.0);
            },
            2, 0.05, 0.5, 30, 70, true, 0x1.8dd431cb9abb3p-27, -0x1.bf34920fd3037p-21, 0x1.9000006946e16p+5,
            0x1.28bee87d6fdbp-15 },
        { "twin half octagons in one contour (tied centres)", [](KVProfile& p) { appendTwinHalfOctagons(p, 150); }, 2,
            0.05, 0.5, 30, 70, true, -0x1.cb1413030552ap-8, -0x1.dc5867cd548c9p-7, 0x1.7be9a37e6a028p+5,
            0x1.6e00146d36dc9p-6 },
        { "exact arc on a coarse grid (tied cells)", [](KVProfile& p) { appendArc(p, 0, 0, 25, 0, 180, 0.1, 0.0); }, 2,
            0.02, 2, 10, 40, true, 0x1.2d4f677cdf46ep-33, 0x1.91f0c8d4deff8p-25, 0x1.8ffffff19038cp+4,
            0x1.6a933b2a13cd6p-15 },
        { "bisectors through the chord (negative smallest radius)",
            [](KVProfile& p) { appendArc(p, 5, 5, 20, 10, 170, 0.1, 0.01); }, 2, 0.02, 0.5, -5, 40, true,
            0x1.3ffff88b36405p+2, 0x1.3fff66dfa1e95p+2, 0x1.4000245b97119p+4, 0x1.0df9caf9d2d58p-10 },
        { "rough arc, many iterations", [](KVProfile& p) { appendArc(p, 0, 0, 60, 0, 150, 0.2, 0.3); }, 2, 0.2, 0.5, 20,
            100, true, 0x1.0879e565c785bp+3, 0x1.739da09ed5a9ap+4, 0x1.36b5242c9e09fp+5, 0x1.1d070762ba85cp-1 },
        { "full circle", [](KVProfile& p) { appendArc(p, 10, 10, 30, 0, 360, 0.2, 0.01); }, 2, 0.05, 0.5, 20, 40, true,
            0x1.40001b08da19bp+3, 0x1.3fffffe8cd9c6p+3, 0x1.e000079d85167p+4, 0x1.56cfd751fe9dp-10 },
        { "staircase, no circle",
            [](KVProfile& p) {
                for (int i = 0; i <= 100; ++i)
                    p.points.append(KVPointXY(i * 0.1f, 0));
                for (int i = 1; i <= 100; ++i)
                    p.points.append(KVPointXY(10, i * 0.1f));
                for (int i = 1; i <= 100; ++i)
                    p.points.append(KVPointXY(10 + i * 0.1f, 10));
            },
            2, 0.05, 0.5, 30, 70, false, 0x0p+0, 0x0p+0, 0x0p+0, 0x0p+0 },
        { "wavy line, radii out of reach",
            [](KVProfile& p) {
                for (int i = 0; i <= 400; ++i)
                    p.points.append(KVPointXY(i * 0.25f, float(3 * std::sin(i * 0.05))));
            },
            2, 0.05, 0.5, 200, 300, false, 0x0p+0, 0x0p+0, 0x0p+0, 0x0p+0 },
    };
    for (const PinnedCase& c : cases) {
        KVProfile p;
        c.build(p);
        const Found f = find(p, c.maxGap, c.maxDeviation, c.resolution, c.minRadius, c.maxRadius);
        EXPECT_EQ(f.ok, c.ok) << c.name;
        EXPECT_EQ(bitsOf(f.x), bitsOf(c.x)) << c.name << ": " << f.x << " vs " << c.x;
        EXPECT_EQ(bitsOf(f.y), bitsOf(c.y)) << c.name << ": " << f.y << " vs " << c.y;
        EXPECT_EQ(bitsOf(f.r), bitsOf(c.r)) << c.name << ": " << f.r << " vs " << c.r;
        EXPECT_EQ(bitsOf(f.e), bitsOf(c.e)) << c.name << ": " << f.e << " vs " << c.e;
    }
}
