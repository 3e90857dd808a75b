/*
 * Checks three angle helpers: turning a sine and cosine pair into an angle, finding the sine and
 * cosine of the turn from one vector to another, and ordering two angles given only as sine and
 * cosine pairs. Each test is a table of exact cases. The ordering result is 1 when the first angle
 * is smaller, -1 when it is larger and 0 when they are equal, with angles measured from 0 up to
 * 2pi.
 */
#include "numerics/KVAngles.h"

#include <gtest/gtest.h>

#include <cmath>

using namespace KVMath;

TEST(KVAngles, SineCosineToAngle)
{
    const double pi = std::acos(-1.0);
    EXPECT_EQ(SineCosine2Angle(-1, 0), 6.2831854820251465 - std::acos(0.0));
    EXPECT_EQ(SineCosine2Angle(0, -1), pi);
    EXPECT_EQ(SineCosine2Angle(1, 0), pi / 2);
    EXPECT_EQ(SineCosine2Angle(0, 1), 0.0);
    // The diagonal with negative sine and positive cosine lies in the fourth quadrant, so the
    // angle comes back inside [0, 2pi) as 7pi/4 rather than as -pi/4.
    EXPECT_NEAR(SineCosine2Angle(-std::sqrt(0.5), std::sqrt(0.5)), 7 * pi / 4, 1e-6);
}

TEST(KVAngles, BetweenTwoVectors)
{
    struct Case
    {
        KVVector2D<double> a, b;
        double sine, cosine;
    };
    // A counter-clockwise turn from a to b gives a positive sine, whatever the lengths: (1,0) to
    // (0,2) is +90 degrees. A zero-length vector on either side gives sine 0 and cosine 1.
    const Case cases[] = {
        {{1, 0}, {0, 2}, 1, 0},
        {{0, 2}, {1, 0}, -1, 0},
        {{3, 0}, {-1, 0}, 0, -1},
        {{1, 1}, {2, 2}, 0, 1},
        {{0, 0}, {1, 1}, 0, 1},
        {{1, 1}, {0, 0}, 0, 1},
    };
    for (const Case& c : cases) {
        // Outputs start at 9, which no sine or cosine can equal, so a case that leaves them
        // unwritten fails.
        double s = 9, co = 9;
        getSineCosineBetweenTwoVectors(c.a, c.b, s, co);
        EXPECT_NEAR(s, c.sine, 1e-15);
        EXPECT_NEAR(co, c.cosine, 1e-15);
    }
}

TEST(KVAngles, Ordering)
{
    const double r = std::sqrt(0.5);
    struct Case
    {
        double s1, c1, s2, c2;
        int expect;
    };
    const Case cases[] = {
        {0, 1, 0, -1, 1},    // 0 < pi
        {0, -1, 0, 1, -1},   // pi > 0
        {0, -1, -1, 0, 1},   // pi < 3pi/2
        {1, 0, 1, 0, 0},     // equal
        {r, r, 1, 0, 1},     // pi/4 < pi/2
        {1, 0, r, r, -1},
        {r, r, -r, r, 1},    // upper before lower
        {-r, r, r, r, -1},
        {-r, -r, -r, r, 1},  // 5pi/4 < 7pi/4
        {-r, r, -r, -r, -1},
        {-1, 0, -1, 0, 0},
        {1, 0, 0, 1, -1},    // pi/2 > 0
        {1, 0, 0, -1, 1},    // pi/2 < pi
        {0, 1, 1, 0, 1},     // 0 < pi/2
        {0, -1, 1, 0, -1},   // pi > pi/2
        {0, 1, -1, 0, 1},
    };
    for (const Case& c : cases)
        EXPECT_EQ(isFirstAngleSmallerThanSecond(c.s1, c.c1, c.s2, c.c2), c.expect)
            << c.s1 << "," << c.c1 << " vs " << c.s2 << "," << c.c2;
}
