/*
 * Exercises KVInterpolant, an Akima spline built from an XY point cloud and read with calcY,
 * through building, evaluation, failed builds, copying and resampling. A build sorts its own copy
 * of the knots and returns how many it used, and 0 for a refused build. calcY gives NaN outside
 * the knot range, for a NaN x and when no spline is held. generatePointCloud steps from a start x
 * by a fixed step and stops before the last knot. Its refusals leave the output cloud alone, but a
 * start past the knots empties it.
 */
#include "core/KVInterpolant.h"

#include "PointLists.h"

#include <gtest/gtest.h>

#include <cmath>

using namespace KVMath;

namespace {

// Collects the x of each point in order, so a resampled cloud can be compared as one list.
QList<float> xsOf(const KVPointCloud<KVPointXY>& cloud)
{
    QList<float> xs;
    for (const KVPointXY& p : cloud.points)
        xs.append(p.x);
    return xs;
}

} // namespace

TEST(KVInterpolant, ThreePointsGiveTheirParabola)
{
    // Unsorted on purpose: the build sorts a copy and leaves the caller's points alone.
    const KVPointCloud<KVPointXY> points = cloudOf({{2, 4}, {0, 0}, {1, 1}});
    KVInterpolant spline;
    // The build reports the number of knots it used, here 3.
    EXPECT_EQ(spline.buildFromPointCloud(points, KVInterpolantAkima), 3);
    EXPECT_EQ(points.points.at(0).x, 2.0f);

    // The knots lie on y = x², and halfway points match it: 0.5² = 0.25 and 1.5² = 2.25.
    EXPECT_FLOAT_EQ(spline.calcY(0.5f), 0.25f);
    EXPECT_FLOAT_EQ(spline.calcY(1.5f), 2.25f);
    EXPECT_EQ(spline.calcY(0.0f), 0.0f);      // first knot: its own y
    EXPECT_FLOAT_EQ(spline.calcY(2.0f), 4.0f); // last knot: end of the last segment
}

TEST(KVInterpolant, OutsideTheKnotsOrWithoutSplineIsNaN)
{
    const KVInterpolant spline(cloudOf({{0, 0}, {1, 1}, {2, 4}}), KVInterpolantAkima);
    // Each value sits just outside the range [0, 2], on either side, and a NaN x is rejected too.
    for (float x : {-1e-6f, 2.000001f, std::nanf("")})
        EXPECT_TRUE(std::isnan(spline.calcY(x))) << x;
    // A default-constructed interpolant holds no spline.
    EXPECT_TRUE(std::isnan(KVInterpolant().calcY(0.0f)));
}

TEST(KVInterpolant, AkimaWeightsKeepAFlatStretchFlat)
{
    // A step: the spline must not overshoot into the flat parts around it.
    const KVInterpolant spline(cloudOf({{0, 0}, {1, 0}, {2, 0}, {3, 1}, {4, 1}, {5, 1}}), KVInterpolantAkima);
    // Exact equality: the segments between equal knots stay exactly at 0 and 1 and take on no
    // ripple from the step next to them.
    EXPECT_EQ(spline.calcY(1.5f), 0.0f);
    EXPECT_EQ(spline.calcY(3.5f), 1.0f);
    // Only the segment that holds the step, from (2,0) to (3,1), may leave the flat levels, and it
    // stays strictly between them.
    const float middle = spline.calcY(2.5f);
    EXPECT_GT(middle, 0.0f);
    EXPECT_LT(middle, 1.0f);
}

TEST(KVInterpolant, CollinearKnotsGiveTheLine)
{
    KVPointCloud<KVPointXY> points;
    // Eight knots on y = 2x - 1, from (0,-1) to (7,13).
    for (int i = 0; i < 8; ++i)
        points += KVPointXY(float(i), 2.0f * float(i) - 1.0f);
    const KVInterpolant spline(points, KVInterpolantAkima);
    // Samples in the first, a middle and the last segment; the 1e-5 tolerance absorbs float
    // rounding.
    for (float x : {0.25f, 2.5f, 4.75f, 6.9f})
        EXPECT_NEAR(spline.calcY(x), 2.0f * x - 1.0f, 1e-5f) << x;
}

TEST(KVInterpolant, FailedBuildsAndTheEmptyKind)
{
    const KVPointCloud<KVPointXY> parabola = cloudOf({{0, 0}, {1, 1}, {2, 4}});

    KVInterpolant spline(parabola, KVInterpolantAkima);
    // The empty kind returns 0 and keeps the spline built before it.
    EXPECT_EQ(spline.buildFromPointCloud(cloudOf({{0, 0}, {1, 1}}), KVInterpolantEmpty), 0);
    EXPECT_FLOAT_EQ(spline.calcY(0.5f), 0.25f) << "the empty kind keeps what was held";

    // A kind value the build does not handle returns 0 and drops the held spline.
    EXPECT_EQ(spline.buildFromPointCloud(parabola, _KVInterpolantType_(1)), 0);
    EXPECT_TRUE(std::isnan(spline.calcY(0.5f))) << "an unknown kind clears";

    spline.buildFromPointCloud(parabola, KVInterpolantAkima);
    // Two knots are too few for a build: 0 is returned and the previous spline is gone.
    EXPECT_EQ(spline.buildFromPointCloud(cloudOf({{0, 0}, {1, 1}}), KVInterpolantAkima), 0);
    EXPECT_TRUE(std::isnan(spline.calcY(0.5f))) << "two points clear and build nothing";
}

TEST(KVInterpolant, CopiesAreIndependent)
{
    KVInterpolant original(cloudOf({{0, 0}, {1, 1}, {2, 4}}), KVInterpolantAkima);
    const KVInterpolant copied(original);
    KVInterpolant assigned;
    assigned = original;
    assigned = assigned;
    // Clearing the source after both copies shows that neither copy shares its data.
    original.clear();

    EXPECT_TRUE(std::isnan(original.calcY(0.5f)));
    EXPECT_FLOAT_EQ(copied.calcY(0.5f), 0.25f);
    EXPECT_FLOAT_EQ(assigned.calcY(1.5f), 2.25f);
}

TEST(KVInterpolant, ResamplingStopsShortOfTheEnd)
{
    const KVInterpolant spline(cloudOf({{0, 0}, {1, 1}, {2, 2}, {3, 3}}), KVInterpolantAkima);
    KVPointCloud<KVPointXY> out;
    // With NaN bounds the samples run from the first knot 0 in steps of 0.5: 0 to 2.5 makes 6, and
    // the last knot 3.0 is left out.
    EXPECT_EQ(spline.generatePointCloud(out, 0.5f, NAN, NAN), 6);
    EXPECT_EQ(xsOf(out), (QList<float>{0.0f, 0.5f, 1.0f, 1.5f, 2.0f, 2.5f}));

    // From 0.5 to 2.2 in steps of 1 gives 0.5 and 1.5, since 2.5 is past the end. The output
    // replaces the 6 points from before.
    EXPECT_EQ(spline.generatePointCloud(out, 1.0f, 0.5f, 2.2f), 2);
    EXPECT_EQ(xsOf(out), (QList<float>{0.5f, 1.5f}));
    EXPECT_TRUE(std::isnan(out.minX)) << "bounds are not maintained";
}

TEST(KVInterpolant, ResamplingRefusalsAndEmptyResults)
{
    const KVInterpolant spline(cloudOf({{0, 0}, {1, 1}, {2, 2}, {3, 3}}), KVInterpolantAkima);
    const KVPointCloud<KVPointXY> held = cloudOf({{7, 7}});

    // A zero or negative step is refused: 0 is returned and the held point stays.
    for (float step : {0.0f, -0.5f}) {
        KVPointCloud<KVPointXY> out;
        out = held;
        EXPECT_EQ(spline.generatePointCloud(out, step, NAN, NAN), 0);
        EXPECT_EQ(out.size(), 1);
    }
    KVPointCloud<KVPointXY> out;
    out = held;
    // Without a spline the request is refused in the same way, and out keeps its contents.
    EXPECT_EQ(KVInterpolant().generatePointCloud(out, 0.5f, NAN, NAN), 0);
    EXPECT_EQ(out.size(), 1);
    EXPECT_EQ(spline.generatePointCloudH(out, 1, 2, 3, 4), 0);
    EXPECT_EQ(out.size(), 1);

    // Unlike the refusals above, a start at 5, past the last knot 3, still clears the output.
    EXPECT_EQ(spline.generatePointCloud(out, 0.5f, 5.0f, NAN), 0) << "a start beyond the knots";
    EXPECT_TRUE(out.isEmpty());
}

TEST(KVInterpolant, ResamplingEndsWhenTheStepNoLongerMovesX)
{
    // At 1e7 the float spacing is 1: adding 0.1 leaves x where it is.
    const KVInterpolant spline(cloudOf({{1e7f, 0}, {1e7f + 1, 1}, {1e7f + 2, 4}}), KVInterpolantAkima);
    KVPointCloud<KVPointXY> out;
    // Only the start x = 1e7 is produced before x stops moving, so the count is 1.
    EXPECT_EQ(spline.generatePointCloud(out, 0.1f, NAN, NAN), 1);
}
