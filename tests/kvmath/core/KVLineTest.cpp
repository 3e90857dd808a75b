/*
 * Covers KVLine, the float line y = k·x + b. Tests build it from a slope and intercept, from two
 * points and from a least-squares fit, and evaluate it both ways. They also check signed angles,
 * point distance and intersection. Failed fits leave k and b as they were, while calcFromTwoPoints
 * overwrites them. The last test repeats the fit's arithmetic to pin down its exact float result.
 */
#include "core/KVLine.h"

#include "PointLists.h"

#include <gtest/gtest.h>

#include <cmath>

using namespace KVMath;

TEST(KVLine, ConstructionAndEvaluation)
{
    // A default line has NaN k and b.
    const KVLine none;
    EXPECT_TRUE(std::isnan(none.k) && std::isnan(none.b));

    const KVLine l(2, 1);
    EXPECT_EQ(l.y(3), 7.0f);
    EXPECT_EQ(l.x(7), 3.0f);
    // A horizontal line has k = 0, so x(2) = (2 - 1) / 0 is infinite.
    EXPECT_TRUE(std::isinf(KVLine(0, 1).x(2)));

    // k = (7 - 3) / (3 - 1) = 2 and b = 3 - 2·1 = 1.
    const KVLine through(KVPointXY(1, 3), KVPointXY(3, 7));
    EXPECT_EQ(through.k, 2.0f);
    EXPECT_EQ(through.b, 1.0f);
    // Too close in x: k = b = 0, and the constructor does not say so.
    const KVLine tooClose(KVPointXY(1, 1), KVPointXY(1 + 1e-6f, 5));
    EXPECT_EQ(tooClose.k, 0.0f);
    EXPECT_EQ(tooClose.b, 0.0f);
}

TEST(KVLine, FromTwoPoints)
{
    KVLine l;
    // k = (0 - 1) / 2 = -0.5, and b is the y at x = 0.
    EXPECT_TRUE(l.calcFromTwoPoints(KVPointXY(0, 1), KVPointXY(2, 0)));
    EXPECT_EQ(l.k, -0.5f);
    EXPECT_EQ(l.b, 1.0f);
    // Equal x returns false, and k is overwritten with 0 rather than kept.
    EXPECT_FALSE(l.calcFromTwoPoints(KVPointXY(2, 1), KVPointXY(2, 5)));
    EXPECT_EQ(l.k, 0.0f);
    // A NaN coordinate passes the closeness test: true with NaN fields.
    EXPECT_TRUE(l.calcFromTwoPoints(KVPointXY(NAN, 1), KVPointXY(2, 5)));
    EXPECT_TRUE(std::isnan(l.k) && std::isnan(l.b));
}

TEST(KVLine, AngleDistanceIntersection)
{
    KVLine l1(1, 0), l2(0, 0);
    // Slope 1 is 45° and slope 0 is 0°, so the angle is signed by order; static and member forms
    // agree.
    EXPECT_NEAR(l1.calcAngle(l2), 45.0f, 1e-5f);
    EXPECT_NEAR(KVLine::calcAngle(l2, l1), -45.0f, 1e-5f);

    KVPointXY p(0, 2);
    // The distance from (0,2) to y = x is |0 - 2| / √2 = √2.
    EXPECT_NEAR(l1.calcDistanceToPoint(p), std::sqrt(2.0f), 1e-6f);
    // The line y = 1 is 3 above (5,-2).
    EXPECT_EQ(KVLine::calcDistanceToPoint(KVLine(0, 1), KVPointXY(5, -2)), 3.0f);

    KVPointXY out(9, 9);
    // y = x and y = -x + 2 meet at (1,1).
    EXPECT_TRUE(l1.calcIntersection(KVLine(-1, 2), out));
    EXPECT_EQ(out.x, 1.0f);
    EXPECT_EQ(out.y, 1.0f);
    out = KVPointXY(9, 9);
    // Equal slopes return false, and out is left untouched.
    EXPECT_FALSE(KVLine::calcIntersection(KVLine(1, 0), KVLine(1, 3), out));
    EXPECT_EQ(out.x, 9.0f);
}

TEST(KVLine, LeastSquaresFit)
{
    const struct
    {
        KVPointCloud<KVPointXY> cloud;
        float k, b;
    } fits[] = {
        { cloudOf({ { 0, 1 }, { 1, 3 }, { 2, 5 } }), 2.0f, 1.0f },
        { cloudOf({ { 1, 1 }, { 2, 2 }, { 3, 2 }, { 4, 3 } }), 0.6f, 0.5f },
        // The sum of x is 0: still the least-squares line.
        { cloudOf({ { -1, 0 }, { 1, 2 }, { 0, 5 } }), 1.0f, 7.0f / 3.0f },
        { cloudOf({ { -2, 1 }, { 2, 1 } }), 0.0f, 1.0f },
    };
    // Second fit as a worked case: x = 1..4 and y = 1, 2, 2, 3 give k = 0.6 and b = 2 - 0.6·2.5 =
    // 0.5.
    for (const auto& f : fits) {
        KVLine l;
        ASSERT_TRUE(l.calcFromPointCloud(f.cloud));
        EXPECT_NEAR(l.k, f.k, 1e-6f);
        EXPECT_NEAR(l.b, f.b, 1e-6f);
    }

    const KVPointCloud<KVPointXY> failures[] = {
        cloudOf({}),
        cloudOf({ { 1, 1 } }),
        cloudOf({ { 0, 1 }, { 0, 4 } }),         // every x is 0
        cloudOf({ { 2, 0 }, { 2, 1 }, { 2, 5 } }), // one vertical line
    };
    // Each failure returns false and keeps the earlier k = 3 and b = 4.
    for (const auto& cloud : failures) {
        KVLine l(3, 4);
        EXPECT_FALSE(l.calcFromPointCloud(cloud));
        EXPECT_EQ(l.k, 3.0f);
        EXPECT_EQ(l.b, 4.0f);
    }
}

TEST(KVLine, FitKeepsItsSinglePrecisionArithmetic)
{
    // b from the double-precision elimination, k through the single-precision n·b.
    const KVPointCloud<KVPointXY> c = cloudOf({ { 0.1f, 0.7f }, { 1.3f, 2.9f }, { 2.2f, 4.1f }, { 3.7f, 7.3f } });
    double sxy = 0, sxx = 0, sx = 0, sy = 0;
    for (const KVPointXY& p : c.points) {
        sxy += double(p.x * p.y);
        sxx += double(p.x * p.x);
        sx += p.x;
        sy += p.y;
    }
    // b by elimination, with the sums of x used as divisors and n = 4.
    const float b = float((sxy - sy * sxx / sx) / (sx - 4 * sxx / sx));
    // 4.0f·b is rounded to float before it widens, so exact equality below holds only if the fit
    // uses the same order.
    const float k = float((sy - double(4.0f * b)) / sx);
    KVLine l;
    ASSERT_TRUE(l.calcFromPointCloud(c));
    EXPECT_EQ(l.b, b);
    EXPECT_EQ(l.k, k);
}
