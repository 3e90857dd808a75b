/*
 * Tests of KVCircle::calcFromPointCloud: an exact fit of four points, a noisy arc with its
 * reported relative error, and arcs and scattered points over many scales and offsets that must
 * fit. Too few points, points on one line, non-finite coordinates and coordinates too large for
 * float sums must all be refused. On refusal the call returns false and writes neither the circle
 * nor the error output. That shows as NaN members on a default circle, the preset values on a
 * circle built as (1, 2, 3), and a relErr still at its sentinel -1.
 */
#include "core/KVCircle.h"

#include "PointLists.h"
#include "StraightAndArcPoints.h"

#include <gtest/gtest.h>

#include <cmath>
#include <random>

using namespace KVMath;

TEST(KVCircle, FitsFourPointsOfAUnitCircle)
{
    // A default-constructed circle has NaN centre and radius, which the refusal checks below rely
    // on.
    const KVCircle none;
    EXPECT_TRUE(std::isnan(none.x) && std::isnan(none.y) && std::isnan(none.r));

    KVCircle c;
    float relErr = -1.0f;
    // The four points are (3 ± 1, 4) and (3, 4 ± 1), exactly on the unit circle about (3, 4), so
    // exact equality and a zero error are expected.
    ASSERT_TRUE(c.calcFromPointCloud(cloudOf({ { 4, 4 }, { 2, 4 }, { 3, 5 }, { 3, 3 } }), &relErr));
    EXPECT_EQ(c.x, 3.0f);
    EXPECT_EQ(c.y, 4.0f);
    EXPECT_EQ(c.r, 1.0f);
    EXPECT_EQ(relErr, 0.0f);
}

TEST(KVCircle, FitsNoisyArcAndReportsItsError)
{
    KVPointCloud<KVPointXY> arc;
    for (int i = 0; i < 12; ++i) {
        const float a = 0.2f * float(i);
        // The radius alternates between 49.9 and 50.1, putting each of the twelve points 0.1 off
        // the true circle over an arc of 2.2 radians.
        const float radius = 50.0f + ((i % 2) ? 0.1f : -0.1f);
        arc += KVPointXY(10.0f + radius * std::cos(a), -5.0f + radius * std::sin(a));
    }
    KVCircle c;
    float relErr = -1.0f;
    ASSERT_TRUE(c.calcFromPointCloud(arc, &relErr));
    EXPECT_NEAR(c.x, 10.0f, 0.05f);
    EXPECT_NEAR(c.y, -5.0f, 0.05f);
    EXPECT_NEAR(c.r, 50.0f, 0.05f);
    EXPECT_GT(relErr, 0.0f);
    // A deviation of 0.1 on radius 50 is a relative error of 0.002, and the bound allows 1.5 times
    // that, 0.003.
    EXPECT_LT(relErr, 0.1f / 50.0f * 1.5f);
    // The error output is optional: nullptr is accepted.
    EXPECT_TRUE(c.calcFromPointCloud(arc, nullptr));
}

TEST(KVCircle, SingularInputLeavesTheCircle)
{
    // Empty, one point, two points, and three points on the line y = x: none of these fixes a
    // circle.
    const KVPointCloud<KVPointXY> failures[] = {
        cloudOf({}),
        cloudOf({ { 1, 1 } }),
        cloudOf({ { 0, 0 }, { 1, 1 } }),
        cloudOf({ { 0, 0 }, { 1, 1 }, { 2, 2 } }),
    };
    for (const auto& cloud : failures) {
        KVCircle c;
        float relErr = -1.0f;
        EXPECT_FALSE(c.calcFromPointCloud(cloud, &relErr));
        EXPECT_TRUE(std::isnan(c.x) && std::isnan(c.y) && std::isnan(c.r));
        // The sentinel surviving shows the error output is not written on failure.
        EXPECT_EQ(relErr, -1.0f);
    }
}

TEST(KVCircle, PointsOnOneLineHaveNoCircleAtAnyScale)
{
    // Two points, or more on one line: the float sums seldom give a determinant of
    // exactly 0 for them, and the circle they gave was huge and meaningless.
    std::mt19937 rng(125);
    for (const Placement& at : placements()) {
        SCOPED_TRACE(testing::Message() << "extent " << at.extent << ", offset " << at.offset);
        int accepted = 0;
        for (int round = 0; round < 400; ++round) {
            KVPointCloud<KVPointXY> cloud;
            cloud.points = straightPoints(rng, at, round);
            KVCircle c;
            float relErr = -1.0f;
            if (!c.calcFromPointCloud(cloud, &relErr)) {
                EXPECT_TRUE(std::isnan(c.x) && std::isnan(c.y) && std::isnan(c.r) && relErr == -1.0f) << round;
            } else if (accepted++ == 0) {
                ADD_FAILURE() << cloud.size() << " points in round " << round << " gave r = " << c.r;
            }
        }
        EXPECT_EQ(accepted, 0);
    }
}

TEST(KVCircle, ShortArcsStillFit)
{
    struct Arc
    {
        double r, cx, cy;
    };
    // Radii from 0.5 to 3000, some with centres far from the origin, so that arcs as short as 2
    // degrees with only 6 points are tried at several scales.
    const Arc arcs[] = { { 0.5, 0, 0 }, { 12.5, 12.5, -12.5 }, { 450, 0, 0 }, { 450, -1350, 900 }, { 3000, 20, 2960 } };
    for (const Arc& arc : arcs) {
        for (double degrees : { 2.0, 3.0, 5.0, 10.0, 45.0, 180.0 }) {
            for (int n : { 6, 25 }) {
                for (double a0 : { 0.0, 1.1, 4.4 }) {
                    SCOPED_TRACE(testing::Message() << "r " << arc.r << " centre (" << arc.cx << ", " << arc.cy << "), "
                                                    << degrees << " degrees from " << a0 << ", " << n << " points");
                    KVPointCloud<KVPointXY> cloud;
                    cloud.points = arcPoints(arc.cx, arc.cy, arc.r, a0, degrees, n);
                    KVCircle c;
                    float relErr = -1.0f;
                    ASSERT_TRUE(c.calcFromPointCloud(cloud, &relErr));
                    EXPECT_TRUE(std::isfinite(c.x) && std::isfinite(c.y));
                    EXPECT_GT(c.r, 0.0f);
                    EXPECT_GE(relErr, 0.0f);
                }
            }
        }
    }
}

// One NaN or infinite coordinate in an otherwise perfect arc, wherever it lies: no
// circle, and neither the circle nor the error output is touched.
TEST(KVCircle, NonFinitePointsHaveNoCircle)
{
    for (const Placement& at : placements()) {
        SCOPED_TRACE(testing::Message() << "extent " << at.extent << ", offset " << at.offset);
        // Twelve points over 120 degrees, centred at (offset, -offset/2) with radius extent.
        const QList<KVPointXY> arc = arcPoints(at.offset, -at.offset / 2, at.extent, 0.3, 120, 12);
        {
            KVPointCloud<KVPointXY> whole;
            whole.points = arc;
            KVCircle c;
            // The unspoiled arc fits, so each refusal below comes from the single bad coordinate
            // alone.
            ASSERT_TRUE(c.calcFromPointCloud(whole, nullptr));
        }
        // The first, a middle and the last of the twelve points.
        for (int index : { 0, 5, 11 }) {
            for (bool onX : { true, false }) {
                for (float bad : nonFiniteValues()) {
                    SCOPED_TRACE(testing::Message() << "point " << index << (onX ? " x " : " y ") << bad);
                    KVProfile spoiled;
                    spoiled.points = arc;
                    (onX ? spoiled.points[index].x : spoiled.points[index].y) = bad;
                    // Starting from (1, 2, 3) tells "left alone" apart from a reset to NaN.
                    KVCircle c(1, 2, 3);
                    float relErr = -1.0f;
                    EXPECT_FALSE(c.calcFromPointCloud(spoiled, &relErr));
                    EXPECT_EQ(c.x, 1.0f);
                    EXPECT_EQ(c.y, 2.0f);
                    EXPECT_EQ(c.r, 3.0f);
                    EXPECT_EQ(relErr, -1.0f);
                    // The same refusal must hold through KVProfile::calcCircle.
                    KVCircle viaProfile(1, 2, 3);
                    EXPECT_FALSE(spoiled.calcCircle(viaProfile, nullptr));
                    EXPECT_EQ(viaProfile.r, 3.0f);
                }
            }
        }
    }
}

// Ordinary data is not refused: random points at every scale and offset have a
// circle, finite and with a finite error.
TEST(KVCircle, ScatteredPointsAtAnyScaleFit)
{
    std::mt19937 rng(1125);
    for (const Placement& at : placements()) {
        SCOPED_TRACE(testing::Message() << "extent " << at.extent << ", offset " << at.offset);
        for (int round = 0; round < 100; ++round) {
            KVPointCloud<KVPointXY> cloud;
            // Between 5 and 34 points per round.
            cloud.points = scatteredPoints(rng, at, 5 + round % 30);
            KVCircle c;
            float relErr = -1.0f;
            ASSERT_TRUE(c.calcFromPointCloud(cloud, &relErr)) << round;
            EXPECT_TRUE(std::isfinite(c.x) && std::isfinite(c.y) && std::isfinite(relErr)) << round;
            EXPECT_GT(c.r, 0.0f) << round;
        }
    }
}


// Finite points whose squares and sums leave the float range have no circle either.
TEST(KVCircle, PointsBeyondTheFloatSumsHaveNoCircle)
{
    // At 1e19 one square, 1e38, still fits in a float (maximum about 3.4e38). At 1e25 and 1e37 the
    // squares alone exceed it.
    for (double r : { 1e19, 1e25, 1e37 }) {
        KVPointCloud<KVPointXY> cloud;
        cloud.points = arcPoints(0, 0, r, 0.3, 120, 12);
        KVCircle c(1, 2, 3);
        float relErr = -1.0f;
        EXPECT_FALSE(c.calcFromPointCloud(cloud, &relErr)) << r;
        EXPECT_EQ(c.r, 3.0f) << r;
        EXPECT_EQ(relErr, -1.0f) << r;
    }
}
