// Single-profile features reported as uniform results, on small hand-made profiles.

#include "templates/KVProfileFeatures.h"

#include "../core/StraightAndArcPoints.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <functional>
#include <random>

using namespace KVMath;

namespace {

const double kPi = 3.14159265358979323846;

// Builds a profile from (x, y) pairs in order; each coordinate is stored as float, so values carry
// single-precision rounding.
KVProfile profileOf(std::initializer_list<std::pair<double, double>> pts)
{
    KVProfile p;
    for (const auto& xy : pts)
        p.points.append(KVPointXY(float(xy.first), float(xy.second)));
    return p;
}

// y(x) sampled at x = from, from + step, ... up to `to`.
KVProfile sampled(double from, double to, double step, const std::function<double(double)>& y)
{
    KVProfile p;
    // The 1e-9 slack keeps `to` as the last sample when repeated additions of step land a little
    // above it; with from = -10 and step 0.5 every sum is exact, giving the 37 samples -10, -9.5,
    // ..., 8.
    for (double x = from; x <= to + 1e-9; x += step)
        p.points.append(KVPointXY(float(x), float(y(x))));
    return p;
}

// A flat base at y = 0 from x = -10 to 8, a valley of depth 3 at x = 0 (towards
// lower y) and a hill of height 1 at x = 4.
double valleyAndHill(double x)
{
    // Valley: at x = 0 the depth is -1.5 * 2 = -3, at x = ±1.5 it is -0.75, and it reaches 0 at x
    // = ±2.
    if (std::fabs(x) < 2)
        return -1.5 * (2 - std::fabs(x));
    // Hill: height 1 at x = 4, falling to 0 at x = 3 and 5.
    if (std::fabs(x - 4) < 1)
        return 1 - std::fabs(x - 4);
    return 0;
}

TSFindTemplateParams searchParams()
{
    // Shared by the base-finding tests; the gap of 1.0 is twice the sample spacing of 0.5 used
    // with them.
    TSFindTemplateParams params;
    params.contourGap = 1.0;
    params.lineMaxDeviation = 0.05;
    return params;
}

void expectPoint(const KVVector2D<double>& p, double x, double y, double tol = 1e-6)
{
    EXPECT_NEAR(p.x, x, tol);
    EXPECT_NEAR(p.y, y, tol);
}

// Only p1.x, p2.y and the value are checked against TSUM_UNSET.
void expectUnsetLine(const TSUniformResultLine& l)
{
    EXPECT_EQ(l.p1.x, TSUM_UNSET);
    EXPECT_EQ(l.p2.y, TSUM_UNSET);
    EXPECT_EQ(l.value, TSUM_UNSET);
}

// Every reported entry of each kind must leave its name null.
void expectNoNames(const TSUniformResults& r)
{
    for (const auto& x : r.resultPoints)
        EXPECT_EQ(x.name, nullptr);
    for (const auto& x : r.resultLines)
        EXPECT_EQ(x.name, nullptr);
    for (const auto& x : r.resultAngles)
        EXPECT_EQ(x.name, nullptr);
}

// One entry of each kind, so a test can see that a call replaces or clears each list instead of
// appending to what was there.
TSUniformResults stale()
{
    TSUniformResults r;
    r.resultPoints.append(TSUniformResultPoint());
    r.resultLines.append(TSUniformResultLine());
    r.resultAngles.append(TSUniformResultAngle());
    return r;
}

} // namespace

TEST(ProfileFeatures, AmplitudeOfTwoPointsIsZero)
{
    KVProfile p = profileOf({ { 0, 0 }, { 3, 4 } });
    TSUniformResults r = stale();
    // r starts stale; afterwards the points list is empty and each other list holds one entry, so
    // nothing was appended.
    ASSERT_TRUE(getAmplitude(p, r));
    ASSERT_EQ(r.resultLines.size(), 1);
    ASSERT_EQ(r.resultAngles.size(), 1);
    EXPECT_TRUE(r.resultPoints.isEmpty());
    EXPECT_NEAR(r.resultLines[0].value, 0.0, 1e-9);
    // With two points the amplitude is 0 and the angle is that of the step (3, 4), atan2(4, 3).
    EXPECT_NEAR(r.resultAngles[0].value, std::atan2(4.0, 3.0), 1e-9);
    expectNoNames(r);

    KVProfile one = profileOf({ { 1, 1 } });
    // A single point fails, and the lists the previous call had filled are emptied.
    EXPECT_FALSE(getAmplitude(one, r));
    EXPECT_TRUE(r.resultLines.isEmpty() && r.resultAngles.isEmpty());
}

TEST(ProfileFeatures, AmplitudeAcrossTheFittedLine)
{
    // Fitted line y = 0.5, listed right to left: the angle still points towards +x.
    KVProfile p = profileOf({ { 10, 0 }, { 10, 1 }, { 0, 0 }, { 0, 1 }, { 5, 0 }, { 5, 1 } });
    TSUniformResults r;
    // The six points lie 0.5 either side of y = 0.5, so the amplitude line spans y from 0 to 1 at
    // one x and has length 1; the angle's p1 sits on the fitted line at the smallest x, 0.
    ASSERT_TRUE(getAmplitude(p, r));
    // The fitted direction carries single-precision rounding.
    EXPECT_NEAR(r.resultLines[0].value, 1.0, 1e-6);
    EXPECT_NEAR(std::min(r.resultLines[0].p1.y, r.resultLines[0].p2.y), 0.0, 1e-6);
    EXPECT_NEAR(std::max(r.resultLines[0].p1.y, r.resultLines[0].p2.y), 1.0, 1e-6);
    EXPECT_NEAR(r.resultLines[0].p1.x, r.resultLines[0].p2.x, 1e-6);
    EXPECT_NEAR(r.resultAngles[0].value, 0.0, 1e-6);
    expectPoint(r.resultAngles[0].p1, 0, 0.5, 1e-6);
}

TEST(ProfileFeatures, CircleOfTheLongContours)
{
    KVProfile arc;
    // Forty-one points 3.5 degrees apart from 200 to 340 degrees on the circle of radius 5 about
    // (1, 2); neighbours lie about 5 * 0.061 = 0.31 apart, under the gap of 1, so they form one
    // contour.
    for (int k = 0; k <= 40; ++k) {
        const double a = (200.0 + 140.0 * k / 40) * kPi / 180;
        arc.points.append(KVPointXY(float(1 + 5 * std::cos(a)), float(2 + 5 * std::sin(a))));
    }
    TSFindTemplateParams params;
    params.contourGap = 1.0;
    TSUniformResults r = stale();
    ASSERT_TRUE(getCircle(arc, params, r, 1e-3f));
    ASSERT_EQ(r.resultPoints.size(), 1);
    ASSERT_EQ(r.resultLines.size(), 1);
    EXPECT_TRUE(r.resultAngles.isEmpty());
    expectPoint(r.resultPoints[0].point, 1, 2, 1e-4);
    EXPECT_NEAR(r.resultLines[0].value, 5, 1e-4);
    // The radius line runs from the centre straight down to (1, -3), the circle's point at 270
    // degrees, which lies on the arc.
    expectPoint(r.resultLines[0].p1, 1, 2, 1e-4);
    expectPoint(r.resultLines[0].p2, 1, -3, 1e-3);
    expectNoNames(r);

    // A negative last argument makes the call fail, and the lists filled just before are emptied.
    EXPECT_FALSE(getCircle(arc, params, r, -1.0f));
    EXPECT_TRUE(r.resultPoints.isEmpty() && r.resultLines.isEmpty());
}

TEST(ProfileFeatures, CircleLeavesANonFinitePointOut)
{
    // No distance to a NaN or infinite point is below the gap: it makes a contour of
    // its own, too short to count, and the arc's circle is measured without it.
    KVProfile arc;
    for (int k = 0; k <= 40; ++k) {
        const double a = (200.0 + 140.0 * k / 40) * kPi / 180;
        arc.points.append(KVPointXY(float(1 + 5 * std::cos(a)), float(2 + 5 * std::sin(a))));
    }
    TSFindTemplateParams params;
    // The huge gap keeps every finite neighbour in one contour, so only the non-finite value can
    // cut the arc.
    params.contourGap = 1e9;
    // The bad value goes on the first, the middle and the last point, in x or in y.
    for (int index : { 0, 20, 40 }) {
        for (bool onX : { true, false }) {
            for (float bad : nonFiniteValues()) {
                SCOPED_TRACE(testing::Message() << "point " << index << (onX ? " x " : " y ") << bad);
                // Each case spoils a fresh copy, so arc stays intact for the next one.
                KVProfile spoiled(arc);
                (onX ? spoiled.points[index].x : spoiled.points[index].y) = bad;
                TSUniformResults r = stale();
                ASSERT_TRUE(getCircle(spoiled, params, r, 1e-3f));
                ASSERT_EQ(r.resultPoints.size(), 1);
                ASSERT_EQ(r.resultLines.size(), 1);
                expectPoint(r.resultPoints[0].point, 1, 2, 1e-4);
                EXPECT_NEAR(r.resultLines[0].value, 5, 1e-4);
            }
        }
    }
}

TEST(ProfileFeatures, CircleOfAStraightProfileFails)
{
    // A fixed seed makes the rounds repeat from run to run.
    std::mt19937 rng(6108);
    for (const Placement& at : placements()) {
        SCOPED_TRACE(testing::Message() << "extent " << at.extent << ", offset " << at.offset);
        TSFindTemplateParams params;
        params.contourGap = 2 * at.extent; // one contour
        for (int round = 0; round < 40; ++round) {
            KVProfile p;
            p.points = straightPoints(rng, at, round);
            TSUniformResults r = stale();
            // Points from straightPoints must never yield a circle, and a refusal leaves both
            // lists empty.
            EXPECT_FALSE(getCircle(p, params, r, 1e-3f)) << p.size() << " points in round " << round;
            EXPECT_TRUE(r.resultPoints.isEmpty() && r.resultLines.isEmpty());
        }
    }
}

TEST(ProfileFeatures, CircleOfAShortArcIsRightOrRefused)
{
    // From a poor start on a short arc the search may run off towards the arc's
    // chord; the huge circle it ends at has a tiny relative error, yet it is no
    // measurement of the arc.
    std::mt19937 rng(3);
    std::uniform_real_distribution<double> unit(0.0, 1.0);
    int measured = 0;
    for (int round = 0; round < 300; ++round) {
        // The radius ranges from 1 to 1000 on a log scale and the centre lies within r of the
        // origin in each coordinate; odd rounds use 3-degree arcs, even rounds 5-degree ones.
        const double r = std::pow(10.0, 3 * unit(rng));
        const double cx = r * (2 * unit(rng) - 1);
        const double cy = r * (2 * unit(rng) - 1);
        const double a0 = 2 * kPi * unit(rng);
        const double degrees = round % 2 ? 3.0 : 5.0;
        KVProfile arc;
        arc.points = arcPoints(cx, cy, r, a0, degrees, 41);
        TSFindTemplateParams params;
        // The 41 samples along at most a 5-degree arc lie far closer together than r, so the gap
        // does not cut them.
        params.contourGap = r; // one contour
        TSUniformResults results;
        // A refusal is allowed; only a reported circle must have a radius within 1% of r.
        if (!getCircle(arc, params, results, 1e-3f))
            continue;
        ++measured;
        ASSERT_EQ(results.resultLines.size(), 1);
        EXPECT_NEAR(results.resultLines[0].value / r, 1.0, 0.01)
            << "round " << round << ": r " << r << " centre (" << cx << ", " << cy << ") from " << a0;
    }
    // Most arcs are still measured.
    EXPECT_GT(measured, 250);
}

TEST(ProfileFeatures, CircleIgnoresContoursUnderFivePoints)
{
    // Groups of four points on one circle, each group far from the next.
    KVProfile p;
    // Six groups 60 degrees apart on a circle of radius 50, each of four points 2 degrees apart:
    // neighbours in a group lie about 50 * 0.035 = 1.75 apart, under the gap of 5, while groups
    // lie over 45 apart, so each group is a contour of four.
    for (int g = 0; g < 6; ++g) {
        for (int k = 0; k < 4; ++k) {
            const double a = (g * 60 + k * 2) * kPi / 180;
            p.points.append(KVPointXY(float(50 * std::cos(a)), float(50 * std::sin(a))));
        }
    }
    TSFindTemplateParams params;
    params.contourGap = 5.0;
    TSUniformResults r;
    // Though all 24 points lie on one circle, no contour is long enough, and the call fails with
    // no point.
    EXPECT_FALSE(getCircle(p, params, r, 1.0f));
    EXPECT_TRUE(r.resultPoints.isEmpty());
}

TEST(ProfileFeatures, CircleWithTheCentroidAtTheFirstEstimatePointsDown)
{
    // Twelve points on the circle of radius 5 about the origin, placed symmetrically, so their
    // centroid is the centre itself; neighbours lie at most sqrt(10), about 3.16, apart, under the
    // gap of 4.
    KVProfile p = profileOf({ { 5, 0 }, { 4, 3 }, { 3, 4 }, { 0, 5 }, { -3, 4 }, { -4, 3 }, { -5, 0 }, { -4, -3 },
                              { -3, -4 }, { 0, -5 }, { 3, -4 }, { 4, -3 } });
    TSFindTemplateParams params;
    params.contourGap = 4.0;
    TSUniformResults r;
    ASSERT_TRUE(getCircle(p, params, r, 1e-3f));
    // QList::value gives a default line instead of indexing past an empty list.
    const TSUniformResultLine& radius = r.resultLines.value(0);
    EXPECT_NEAR(radius.value, 5, 1e-6);
    EXPECT_NEAR(radius.p2.x - radius.p1.x, 0.0, 1e-9);
    // The radius line points straight down: same x, and p2 lies one radius below p1.
    EXPECT_NEAR(radius.p2.y - radius.p1.y, -radius.value, 1e-9);
}

TEST(ProfileFeatures, HalfAmplitudeOfAValleyAndAHill)
{
    KVProfile p = sampled(-10, 8, 0.5, valleyAndHill);
    TSFindTemplateParams params = searchParams();
    TSUniformResults r = stale();
    ASSERT_TRUE(getHalfAmplitudeAndZ0(p, params, r));
    ASSERT_EQ(r.resultPoints.size(), 1);
    ASSERT_EQ(r.resultLines.size(), 1);
    ASSERT_EQ(r.resultAngles.size(), 1);
    // The deepest point (0, -3) is reported with a line of length 3 from the base at (0, 0) down
    // to it; the angle's p1 is the base's start at the first sample, x = -10.
    expectPoint(r.resultPoints[0].point, 0, -3);
    expectPoint(r.resultLines[0].p1, 0, 0);
    expectPoint(r.resultLines[0].p2, 0, -3);
    EXPECT_NEAR(r.resultLines[0].value, 3, 1e-6);
    EXPECT_NEAR(r.resultAngles[0].value, 0, 1e-9);
    expectPoint(r.resultAngles[0].p1, -10, 0);
    expectNoNames(r);

    // Listed right to left, the base is found the other way; the angle still points to +x.
    KVProfile reversed;
    for (int i = p.size() - 1; i >= 0; --i)
        reversed.points.append(p.points[i]);
    // Reversed, the base angle stays 0 here, while getHighestPoint gives about pi for the same
    // reversed list.
    ASSERT_TRUE(getHalfAmplitudeAndZ0(reversed, params, r));
    EXPECT_NEAR(r.resultAngles[0].value, 0, 1e-9);
    EXPECT_NEAR(r.resultLines[0].value, 3, 1e-6);
}

TEST(ProfileFeatures, HalfAmplitudeZeroPoint)
{
    TSFindTemplateParams params = searchParams();
    TSUniformResults r;
    // The point nearest x = 0 lies above the base there: (0, y0) is reported.
    KVProfile above = sampled(-10, 8, 0.5, [](double x) { return std::fabs(x) < 1 ? 1 - std::fabs(x) : 0.0; });
    ASSERT_TRUE(getHalfAmplitudeAndZ0(above, params, r));
    expectPoint(r.resultPoints.value(0).point, 0, 0);
    // Two points at equal |x|: the first is the zero point.
    KVProfile equal = sampled(-9.75, 8.25, 0.5, [](double x) {
        return x == -0.25 ? -0.01 : (x == 0.25 ? -0.02 : (std::fabs(x - 4) < 2 ? -1.0 + std::fabs(x - 4) / 2 : 0.0));
    });
    ASSERT_TRUE(getHalfAmplitudeAndZ0(equal, params, r));
    // Of the two samples at |x| = 0.25, the first, (-0.25, -0.01), wins over the deeper (0.25,
    // -0.02).
    expectPoint(r.resultPoints.value(0).point, -0.25, -0.01);
}

TEST(ProfileFeatures, HighestPointAndHillCentroid)
{
    KVProfile p = sampled(-10, 8, 0.5, valleyAndHill);
    TSFindTemplateParams params = searchParams();
    TSUniformResults r = stale();
    // A fifth argument of true measures heights towards lower y, so the valley is the run; the
    // sixth and seventh arguments are the onBase and atMiddle flags named in the flat-top test.
    ASSERT_TRUE(getHighestPoint(p, params, 5.0, 0.1, true, false, false, r));
    ASSERT_EQ(r.resultPoints.size(), 1);
    ASSERT_EQ(r.resultLines.size(), 2);
    ASSERT_EQ(r.resultAngles.size(), 1);
    expectPoint(r.resultPoints[0].point, 0, -3);
    expectPoint(r.resultLines[0].p1, 0, -3);
    expectPoint(r.resultLines[0].p2, 0, 0);
    EXPECT_NEAR(r.resultLines[0].value, 3, 1e-6);
    expectPoint(r.resultLines[1].p1, -1.5, 0);
    expectPoint(r.resultLines[1].p2, 1.5, 0);
    EXPECT_NEAR(r.resultLines[1].value, 3, 1e-6);
    EXPECT_NEAR(r.resultAngles[0].value, 0, 1e-9);
    expectNoNames(r);

    ASSERT_TRUE(getHighestPoint(p, params, 5.0, 0.1, true, true, false, r));
    // With onBase set, the foot (0, 0) is reported instead of the point.
    expectPoint(r.resultPoints[0].point, 0, 0);
    // A run from x = -1.5 to 1.5 whose highest point is at x = -1.
    KVProfile skewed = sampled(-10, 8, 0.5, [](double x) {
        return x > -2 && x <= -1 ? -3 * (x + 2) : (x > -1 && x < 2 ? -3 + (x + 1) : 0.0);
    });
    ASSERT_TRUE(getHighestPoint(skewed, params, 5.0, 0.1, true, false, true, r));
    // atMiddle alone gives the run middle on the base, (0, 0); with no flag the point (-1, -3);
    // with both, the point's foot (-1, 0).
    expectPoint(r.resultPoints[0].point, 0, 0);
    ASSERT_TRUE(getHighestPoint(skewed, params, 5.0, 0.1, true, false, false, r));
    expectPoint(r.resultPoints[0].point, -1, -3);
    ASSERT_TRUE(getHighestPoint(skewed, params, 5.0, 0.1, true, true, true, r));
    expectPoint(r.resultPoints[0].point, -1, 0);

    // Heights towards higher y find the hill at x = 4.
    ASSERT_TRUE(getHighestPoint(p, params, 5.0, 0.1, false, false, false, r));
    // The hill's run spans the samples at 3.5, 4 and 4.5, so its length is 1.
    expectPoint(r.resultPoints[0].point, 4, 1);
    EXPECT_NEAR(r.resultLines[1].value, 1, 1e-6);

    ASSERT_TRUE(getHillCentroid(p, params, 5.0, 0.1, true, r));
    ASSERT_EQ(r.resultPoints.size(), 1);
    ASSERT_EQ(r.resultLines.size(), 2);
    ASSERT_EQ(r.resultAngles.size(), 1);
    expectPoint(r.resultPoints[0].point, 0, -1.125);
    EXPECT_NEAR(r.resultLines[0].value, 3, 1e-6);
    expectPoint(r.resultLines[1].p1, -1, 0);
    expectPoint(r.resultLines[1].p2, 1, 0);
    EXPECT_NEAR(r.resultLines[1].value, 2, 1e-6);
    EXPECT_NEAR(r.resultAngles[0].value, 0, 1e-9);
    expectNoNames(r);
}

// A valley with a flat bottom at y = -3 from x = -1 to 1: five equally deep points.
// The highest point is the first of them; the other reported points do not move.
TEST(ProfileFeatures, FlatTopTakesTheFirstOfTheEquallyHighPoints)
{
    KVProfile p = sampled(-10, 8, 0.5, [](double x) {
        return std::fabs(x) <= 1 ? -3.0 : (std::fabs(x) < 2 ? -3 * (2 - std::fabs(x)) : 0.0);
    });
    TSFindTemplateParams params = searchParams();
    struct Row {
        bool onBase, atMiddle;
        double x, y;
    };
    const Row rows[] = {
        { false, false, -1, -3 }, // the point itself
        { true, false, -1, 0 },   // its foot on the base
        { false, true, 0, 0 },    // the run middle, whatever the top
    };
    for (const Row& row : rows) {
        SCOPED_TRACE(testing::Message() << "onBase " << row.onBase << " atMiddle " << row.atMiddle);
        TSUniformResults r;
        ASSERT_TRUE(getHighestPoint(p, params, 5.0, 0.1, true, row.onBase, row.atMiddle, r));
        ASSERT_EQ(r.resultLines.size(), 2);
        expectPoint(r.resultPoints.value(0).point, row.x, row.y);
        expectPoint(r.resultLines[0].p1, -1, -3);
        expectPoint(r.resultLines[0].p2, -1, 0);
        EXPECT_NEAR(r.resultLines[0].value, 3, 1e-6);
    }

    TSUniformResults r;
    // The hill centroid also measures its depth from the first of the flat samples.
    ASSERT_TRUE(getHillCentroid(p, params, 5.0, 0.1, true, r));
    ASSERT_EQ(r.resultLines.size(), 2);
    expectPoint(r.resultLines[0].p1, -1, -3);
    expectPoint(r.resultLines[0].p2, -1, 0);
}

TEST(ProfileFeatures, BaseFoundRightToLeftGivesAnAngleNearPi)
{
    KVProfile p = sampled(-10, 8, 0.5, valleyAndHill);
    KVProfile reversed;
    for (int i = p.size() - 1; i >= 0; --i)
        reversed.points.append(p.points[i]);
    TSFindTemplateParams params = searchParams();
    TSUniformResults r;
    // Listed right to left, the base angle comes out near pi, unlike getHalfAmplitudeAndZ0, while
    // the reported point stays the same.
    ASSERT_TRUE(getHighestPoint(reversed, params, 5.0, 0.1, true, false, false, r));
    EXPECT_NEAR(std::fabs(r.resultAngles.value(0).value), kPi, 1e-9);
    expectPoint(r.resultPoints.value(0).point, 0, -3);
    ASSERT_TRUE(getHillCentroid(reversed, params, 5.0, 0.1, true, r));
    EXPECT_NEAR(std::fabs(r.resultAngles.value(0).value), kPi, 1e-9);
    expectPoint(r.resultPoints.value(0).point, 0, -1.125);
}

TEST(ProfileFeatures, NoRunAndShortBase)
{
    TSFindTemplateParams params = searchParams();
    // A dip of only 0.02 over |x| < 2, with a fourth argument of 1.0, leaves no run.
    KVProfile flat = sampled(-10, 8, 0.5, [](double x) { return std::fabs(x) < 2 ? -0.02 : 0.0; });
    TSUniformResults r;
    // getHighestPoint still succeeds with one unset point, two unset lines and an angle of 0,
    // while getHillCentroid fails.
    ASSERT_TRUE(getHighestPoint(flat, params, 5.0, 1.0, true, false, false, r));
    ASSERT_EQ(r.resultPoints.size(), 1);
    EXPECT_EQ(r.resultPoints[0].point.x, TSUM_UNSET);
    EXPECT_EQ(r.resultPoints[0].point.y, TSUM_UNSET);
    ASSERT_EQ(r.resultLines.size(), 2);
    expectUnsetLine(r.resultLines[0]);
    expectUnsetLine(r.resultLines[1]);
    ASSERT_EQ(r.resultAngles.size(), 1);
    EXPECT_NEAR(r.resultAngles[0].value, 0, 1e-9);
    EXPECT_FALSE(getHillCentroid(flat, params, 5.0, 1.0, true, r));

    KVProfile p = sampled(-10, 8, 0.5, valleyAndHill);
    // A third argument of 100, beyond the 18 units the profile spans, makes the call fail; it
    // still leaves one unset point but empties lines and angles.
    EXPECT_FALSE(getHighestPoint(p, params, 100.0, 0.1, true, false, false, r));
    ASSERT_EQ(r.resultPoints.size(), 1);
    EXPECT_EQ(r.resultPoints[0].point.x, TSUM_UNSET);
    EXPECT_TRUE(r.resultLines.isEmpty() && r.resultAngles.isEmpty());
    // Refilled so the next check sees getHillCentroid empty all three lists itself.
    r = stale();
    EXPECT_FALSE(getHillCentroid(p, params, 100.0, 0.1, true, r));
    EXPECT_TRUE(r.resultPoints.isEmpty() && r.resultLines.isEmpty() && r.resultAngles.isEmpty());

    KVProfile empty;
    // An empty profile fails in all three calls.
    EXPECT_FALSE(getHighestPoint(empty, params, 0.0, 0.0, true, false, false, r));
    EXPECT_FALSE(getHillCentroid(empty, params, 0.0, 0.0, true, r));
    EXPECT_FALSE(getHalfAmplitudeAndZ0(empty, params, r));
}

TEST(ProfileFeatures, MinMaxDiffAndZeroPoint)
{
    // The y values 5, 2, 3 and 7 give a minimum of 2, a maximum of 7 and a difference of 5, whose
    // line is drawn at x = 0.
    KVProfile p = profileOf({ { -1, 5 }, { 0.5, 2 }, { -0.5, 3 }, { 2, 7 } });
    TSUniformResults r = stale();
    ASSERT_TRUE(getMinMaxDiffAndZ0(p, r));
    ASSERT_EQ(r.resultLines.size(), 2);
    ASSERT_EQ(r.resultPoints.size(), 1);
    EXPECT_TRUE(r.resultAngles.isEmpty());
    expectPoint(r.resultLines[0].p1, 0, 2);
    expectPoint(r.resultLines[0].p2, 0, 7);
    EXPECT_EQ(r.resultLines[0].value, 5);
    expectPoint(r.resultLines[1].p1, 0.5, 0);
    expectPoint(r.resultLines[1].p2, 0.5, 2);
    EXPECT_EQ(r.resultLines[1].value, 2);
    expectPoint(r.resultPoints[0].point, 0.5, 2);
    expectNoNames(r);

    KVProfile one = profileOf({ { 0, 1 } });
    // A single point fails and empties the lists.
    EXPECT_FALSE(getMinMaxDiffAndZ0(one, r));
    EXPECT_TRUE(r.resultLines.isEmpty() && r.resultPoints.isEmpty());
}
