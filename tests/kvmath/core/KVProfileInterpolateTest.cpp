/*
 * Exercises KVProfile::interpolate and KVProfile::integral on small point lists built with the
 * profileOf helper. The interpolate tests check the returned point count and the resampled points,
 * including the cases where too few distinct x values or an unknown interpolant kind leave the
 * profile unresampled. The integral tests cover plain trapezoid sums, index order, the fallback
 * for short profiles, refinement on a sampled parabola, NaN for indexes outside the profile, and a
 * call that must end even when refinement cannot settle.
 */
#include "core/KVProfile.h"

#include "PointLists.h"

#include <gtest/gtest.h>

#include <cmath>

using namespace KVMath;

TEST(KVProfileInterpolate, DeduplicatesSortsAndResamples)
{
    // After the repeated x = 2 is dropped, the four points (0, 0), (1, 1), (2, 4), (3, 9) lie on y
    // = x^2.
    KVProfile profile = profileOf({{2, 4}, {0, 0}, {1, 1}, {2, 99}, {3, 9}});
    // With step 0.25 the grid runs 0, 0.25, ..., 2.75, which is twelve points; the last source x
    // of 3 is not itself a grid point.
    EXPECT_EQ(profile.interpolate(0.25f, NAN, NAN, KVInterpolantAkima), 12);
    EXPECT_EQ(profile.points.first().x, 0.0f);
    EXPECT_EQ(profile.points.last().x, 2.75f);
    EXPECT_FLOAT_EQ(profile.points.at(2).y, 0.25f); // x = 0.5 on y = x^2; the repeated x = 2 dropped
}

TEST(KVProfileInterpolate, WithoutThreeDistinctXNothingIsBuilt)
{
    KVProfile two = profileOf({{1, 1}, {0, 0}});
    // Two distinct x values are too few to build anything: the call returns the point count, yet
    // the points still end up sorted by x.
    EXPECT_EQ(two.interpolate(0.1f, NAN, NAN, KVInterpolantAkima), 2);
    EXPECT_EQ(two.points.first().x, 0.0f) << "left sorted";

    KVProfile sameX = profileOf({{5, 1}, {5, 2}, {5, 3}, {5, 4}, {5, 5}});
    // Five copies of x = 5 reduce to one point, and the first y, 1, is the one kept.
    EXPECT_EQ(sameX.interpolate(0.1f, NAN, NAN, KVInterpolantAkima), 1);
    EXPECT_EQ(sameX.points.first().y, 1.0f);

    KVProfile unknownKind = profileOf({{2, 4}, {0, 0}, {1, 1}});
    // A kind value outside the known interpolants builds nothing and returns the three sorted
    // points.
    EXPECT_EQ(unknownKind.interpolate(0.1f, NAN, NAN, _KVInterpolantType_(1)), 3);
}

TEST(KVProfileIntegral, PlainTrapezoidSums)
{
    const KVProfile ascending = profileOf({{0, 1}, {1, 1}, {2, 1}});
    const KVProfile descending = profileOf({{2, 1}, {1, 1}, {0, 1}});
    struct Case { const KVProfile* profile; int i0, i1; float area; };
    // Each case gives the index range and the expected area; with y = 1 throughout, the area
    // equals the x span covered.
    const Case cases[] = {
        {&ascending, 0, 2, 2.0f},
        {&descending, 2, 0, 2.0f}, // |dx|: the listing order does not matter
        {&ascending, 1, 1, 0.0f},
        {&ascending, 1, 2, 1.0f},
    };
    for (const Case& c : cases)
        EXPECT_FLOAT_EQ(c.profile->integral(c.i0, c.i1, true), c.area) << c.i0 << " " << c.i1;
}

TEST(KVProfileIntegral, FewerThanFivePointsAreSummedPlainly)
{
    const KVProfile parabola = profileOf({{0, 0}, {1, 1}, {2, 4}, {3, 9}});
    // Four points use the plain trapezoid rule: 0.5 + 2.5 + 6.5 = 9.5, above the exact 9 for x^2
    // over 0..3.
    EXPECT_FLOAT_EQ(parabola.integral(0, 3, false), 9.5f);
}

TEST(KVProfileIntegral, RefinementFollowsTheSpline)
{
    KVProfile parabola;
    // Seven samples of y = x^2 at x = 0, 0.5, ..., 3, whose exact area is 9.
    for (int i = 0; i <= 6; ++i)
        parabola += KVPointXY(0.5f * float(i), 0.25f * float(i * i));
    // The chord sum is 0.5 * (22.75 - 4.5) = 9.125, so the threshold 9.05 separates it from a
    // spline result near 9.
    EXPECT_GT(parabola.integral(0, 6, true), 9.05f) << "the chords lie above the curve";
    EXPECT_NEAR(parabola.integral(0, 6, false), 9.0f, 0.01f);
    EXPECT_EQ(parabola.size(), 7) << "the profile itself is not touched";
}

TEST(KVProfileIntegral, IndexesOutsideTheProfileGiveNaN)
{
    const KVProfile profile = profileOf({{0, 1}, {1, 1}, {2, 1}});
    // Index -1 and index 3, one past the last of three points, both lie outside.
    for (int bad : {-1, 3})
        EXPECT_TRUE(std::isnan(profile.integral(bad, 1, true))) << bad;
    EXPECT_TRUE(std::isnan(profile.integral(0, 3, false)));
    // An empty profile has no valid index, not even 0.
    EXPECT_TRUE(std::isnan(KVProfile().integral(0, 0, true)));
}

TEST(KVProfileIntegral, RefinementThatNeverSettlesStillEnds)
{
    // Values this large leave single-precision noise far above the tolerance.
    KVProfile wild;
    // Five points alternating between -1e30 and 1e30 at x spacing 0.1.
    for (int i = 0; i < 5; ++i)
        wild += KVPointXY(0.1f * float(i), (i % 2) ? 1e30f : -1e30f);
    const float area = wild.integral(0, 4, false);
    EXPECT_FALSE(std::isnan(area));
}
