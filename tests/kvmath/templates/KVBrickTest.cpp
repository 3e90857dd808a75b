// Corner polylines and the brick finder on generated outlines.

#include "templates/KVBrick.h"
#include "templates/KVCornerPolylines.h"

#include <gtest/gtest.h>

#include <cmath>
#include <cstdlib>
#include <limits>

using namespace KVMath;

namespace {

// A polyline through the corners, sampled every `step`.
KVProfile polylineProfile(std::initializer_list<std::pair<double, double>> corners, double step)
{
    // The first corner is added once; each segment then adds n evenly spaced samples ending
    // exactly on its far corner, so every corner appears once.
    KVProfile p;
    auto it = corners.begin();
    std::pair<double, double> a = *it;
    p.points.append(KVPointXY(float(a.first), float(a.second)));
    for (++it; it != corners.end(); ++it) {
        const std::pair<double, double> b = *it;
        const double length = std::hypot(b.first - a.first, b.second - a.second);
        // Example: (0,0) to (8,0) with step 0.1 gives n = 80 and samples at x = 0.1 up to 8.0. A
        // segment shorter than half a step gives n = 0 and adds no point.
        const int n = int(std::lround(length / step));
        for (int i = 1; i <= n; ++i) {
            const double t = double(i) / n;
            p.points.append(KVPointXY(float(a.first + t * (b.first - a.first)),
                                      float(a.second + t * (b.second - a.second))));
        }
        a = b;
    }
    return p;
}

KVProfile reversed(const KVProfile& p)
{
    KVProfile r;
    // The loop starts at size() - 1, so an empty profile yields an empty result.
    for (int i = p.size() - 1; i >= 0; --i)
        r.points.append(p.points[i]);
    return r;
}

std::vector<KVVector2D<double>> pointsOf(std::initializer_list<std::pair<double, double>> pts)
{
    std::vector<KVVector2D<double>> v;
    for (const auto& p : pts)
        v.emplace_back(p.first, p.second);
    return v;
}

} // namespace

TEST(CornerPolylines, GapsOpenContoursAndTheNewestNearOneContinues)
{
    // (6, 0) is far from its predecessor (30, 0); of the contours ending within 5 of
    // it, the newer one, ending at (10, 0), continues.
    const auto contours =
        cornerPolylines::extract(pointsOf({{0, 0}, {1, 0}, {2, 0}, {10, 0}, {30, 0}, {6, 0}, {5, 0.5}}), 5, 1);
    // The expected split is {(0,0),(1,0),(2,0)}, {(10,0),(6,0),(5,0.5)} and {(30,0)}: (2,0) and
    // (10,0) are both 4 from (6,0), so the tie goes to the newer contour.
    ASSERT_EQ(contours.size(), 3u);
    EXPECT_EQ(contours[0].points.size(), 3u);
    ASSERT_EQ(contours[1].points.size(), 3u);
    EXPECT_DOUBLE_EQ(contours[1].points[1].x, 6);
    EXPECT_DOUBLE_EQ(contours[1].points[2].x, 5);
    EXPECT_EQ(contours[2].points.size(), 1u);
}

TEST(CornerPolylines, OnePointContourHasOneVertexAndNoSegment)
{
    // (50,50) is beyond gap 2 from (2,0), so it forms a contour alone, with one break at index 0.
    const auto contours = cornerPolylines::extract(pointsOf({{0, 0}, {1, 0}, {2, 0}, {50, 50}}), 2, 0.1);
    ASSERT_EQ(contours.size(), 2u);
    EXPECT_EQ(contours[1].breaks, std::vector<int>{0});
    ASSERT_EQ(contours[1].vertices.size(), 1u);
    EXPECT_DOUBLE_EQ(contours[1].vertices[0].x, 50);
}

TEST(CornerPolylines, CornerIsRefinedOntoTheLinesMeeting)
{
    // At step 0.1 the corner (8,0) is sample 80, followed by 50 samples up the second leg.
    const KVProfile p = polylineProfile({{0, 0}, {8, 0}, {8, 5}}, 0.1);
    std::vector<KVVector2D<double>> pts;
    for (const KVPointXY& q : p.points)
        pts.emplace_back(q.x, q.y);
    const auto contours = cornerPolylines::extract(pts, 1, 0.05);
    ASSERT_EQ(contours.size(), 1u);
    ASSERT_EQ(contours[0].vertices.size(), 3u);
    EXPECT_NEAR(contours[0].vertices[1].x, 8, 1e-5);
    EXPECT_NEAR(contours[0].vertices[1].y, 0, 1e-5);
    // The second break must land on the sampled corner itself, whose x is exactly 8 in float.
    EXPECT_EQ(contours[0].points[size_t(contours[0].breaks[1])].x, 8.0f);
}

TEST(CornerPolylines, LargeToleranceKeepsOneSpan)
{
    // The zig-zag deviates by at most 1 from the chord, below tolerance 10, so only the endpoints
    // 0 and 4 become breaks.
    const auto contours = cornerPolylines::extract(pointsOf({{0, 0}, {1, 1}, {2, 0}, {3, 1}, {4, 0}}), 5, 10);
    ASSERT_EQ(contours.size(), 1u);
    EXPECT_EQ(contours[0].breaks, (std::vector<int>{0, 4}));
}

TEST(CornerPolylines, FitLineRangeIsTheOrthogonalFit)
{
    // All four points lie on y = x + 1, so the fitted unit normal is along (1, -1).
    const auto pts = pointsOf({{0, 1}, {1, 2}, {2, 3}, {3, 4}});
    const LineABC l = cornerPolylines::fitLineRange(pts, 0, 3);
    // The normal's angle carries a float quarter turn, so the fit is exact only to
    // about 1e-8 times the coordinates.
    for (const auto& p : pts)
        EXPECT_NEAR(l.A * p.x + l.B * p.y + l.C, 0, 1e-6);
    EXPECT_NEAR(l.A * l.A + l.B * l.B, 1, 1e-12);
}

TEST(CornerPolylines, FarthestPointFromChordNeedsAnInnerPoint)
{
    const auto pts = pointsOf({{0, 0}, {1, 2}, {2, 2}, {3, 0}});
    // Sentinel values show that a chord with no inner point leaves both outputs untouched.
    int index = 7;
    double d = -5;
    cornerPolylines::farthestPointFromChord(pts, 0, 1, index, d);
    EXPECT_EQ(index, -1);
    EXPECT_EQ(d, -5);
    cornerPolylines::farthestPointFromChord(pts, 0, 3, index, d);
    // Against the chord from (0,0) to (3,0), points 1 and 2 are both 2 away.
    EXPECT_EQ(index, 1); // first of equal distances
    EXPECT_DOUBLE_EQ(d, 2);
}

TEST(FindBrick, LeftTurningCornerGivesFacesInProfileOrder)
{
    KVProfile p = polylineProfile({{0, 0}, {8, 0}, {8, 5}}, 0.1);
    double first = -1, second = -1;
    // The faces meeting at (8,0) are 8 and 5 long.
    ASSERT_TRUE(findBrick(p, first, second, 1, 0.05));
    EXPECT_NEAR(first, 8, 1e-4);
    EXPECT_NEAR(second, 5, 1e-4);
}

TEST(FindBrick, RightTurningCornerIsFoundReversed)
{
    KVProfile p = reversed(polylineProfile({{0, 0}, {8, 0}, {8, 5}}, 0.1));
    double first = -1, second = -1;
    ASSERT_TRUE(findBrick(p, first, second, 1, 0.05));
    // The same face lengths are expected as for the profile in its original direction.
    EXPECT_NEAR(first, 8, 1e-4);
    EXPECT_NEAR(second, 5, 1e-4);
}

TEST(FindBrick, NoPairGivesFalseAndZeros)
{
    struct Case
    {
        const char* name;
        KVProfile profile;
    };
    // Entries 2 and 3 start empty and are filled in below.
    Case cases[] = {
        {"empty", KVProfile()},
        {"straight", polylineProfile({{0, 0}, {10, 2}}, 0.1)},
        {"collinear pieces", KVProfile()},
        {"far apart", polylineProfile({{0, 0}, {8, 0}}, 0.1)},
        {"obtuse", polylineProfile({{0, 0}, {8, 0}, {12, 2}}, 0.1)},
    };
    KVProfile apart = polylineProfile({{0, 0}, {8, 0}}, 0.1);
    apart.points.append(KVPointXY(20, 0));
    apart.points.append(KVPointXY(20, 5));
    cases[3].profile = apart; // the second face starts 12 past the first one's end
    // Two collinear pieces across a gap: their directions' dot product may round just
    // above 1, which must not turn into an admissible NaN angle.
    KVProfile pieces = polylineProfile({{0, 0}, {7, 2.1}}, 0.1);
    KVProfile rest = polylineProfile({{8, 2.4}, {15, 4.5}}, 0.1);
    for (const KVPointXY& q : rest.points)
        pieces.points.append(q);
    cases[2].profile = pieces;
    for (Case& c : cases) {
        double first = -1, second = -1;
        EXPECT_FALSE(findBrick(c.profile, first, second, 1, 0.05)) << c.name;
        // A false result also resets both outputs to 0, although they were set to -1 before the
        // call.
        EXPECT_EQ(first, 0) << c.name;
        EXPECT_EQ(second, 0) << c.name;
    }
}

TEST(FindBrick, BestPairIsTheLongest)
{
    // A step: two left-turning corners; the pair of larger summed length wins.
    KVProfile p = polylineProfile({{0, 0}, {3, 0}, {3, 2}, {-7, 2}}, 0.1);
    double first = 0, second = 0;
    ASSERT_TRUE(findBrick(p, first, second, 1, 0.05));
    EXPECT_NEAR(first, 2, 1e-4);
    EXPECT_NEAR(second, 10, 1e-4);
}

TEST(FindBrick, RandomProfilesDoNotCrash)
{
    // A fixed seed makes the random profiles repeatable.
    std::srand(7);
    const float nan = std::numeric_limits<float>::quiet_NaN();
    for (int round = 0; round < 60; ++round) {
        KVProfile p;
        // n runs from 0 to 59, so empty profiles occur.
        const int n = std::rand() % 60;
        for (int i = 0; i < n; ++i) {
            // Roughly one point in ten has a NaN x, one in ten repeats the previous point, and the
            // rest fall on an integer grid from 0 to 19.
            const int kind = std::rand() % 10;
            if (kind == 0)
                p.points.append(KVPointXY(nan, float(i)));
            else if (kind == 1 && p.size() > 0)
                p.points.append(p.points.last());
            else
                p.points.append(KVPointXY(float(std::rand() % 20), float(std::rand() % 20)));
        }
        const double gaps[] = {0, 1, 5, 1e300, std::nan("")};
        double first = 0, second = 0;
        // round % 5 and (round / 5) % 5 together visit every gap and tolerance pair within rounds
        // 0 to 24.
        findBrick(p, first, second, gaps[round % 5], gaps[(round / 5) % 5]);
        EXPECT_FALSE(std::isnan(first));
    }
}
