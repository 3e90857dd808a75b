/*
 * Tests the feature detectors of KVProfile: cut points at apexes, butt-joint edges and wall
 * bottoms, weld caps, circle fitting, growing a line segment, and a top view built from a 3-D
 * cloud. Profiles come from height lists or point lists through the PointLists.h helpers, or from
 * buttJoint. Each test checks the return value, the points written to the output containers, and
 * what happens on failure, including which outputs are cleared and which are only appended to.
 */
#include "core/KVCircle.h"
#include "core/KVLine.h"
#include "core/KVProfile.h"

#include "PointLists.h"

#include <gtest/gtest.h>

#include <cmath>
#include <vector>

using namespace KVMath;

namespace {

// Two plates at height 0 (x step 0.5) with a gap from g0 to g1 between them: walls
// falling 2 per unit x to a floor at -3, in steps of 0.25.
KVProfile buttJoint(float g0, float g1)
{
    KVProfile p;
    for (float x = 0; x <= g0; x += 0.5f)
        p += KVPointXY(x, 0);
    // The depth is twice the distance to the nearer wall, capped at 3. For the gap 20 to 26, x
    // 21.5 gives min(1.5, 4.5)·2 = 3, the first point on the floor.
    for (float x = g0 + 0.25f; x < g1; x += 0.25f) {
        const float down = std::min(std::min(x - g0, g1 - x) * 2.0f, 3.0f);
        p += KVPointXY(x, -down);
    }
    // The right plate starts exactly at g1 and runs on for 20 units.
    for (float x = g1; x <= g1 + 20; x += 0.5f)
        p += KVPointXY(x, 0);
    return p;
}

} // namespace

TEST(KVProfileDetect, CutPointTable)
{
    struct Case
    {
        const char* name;
        std::vector<float> heights;
        int halfWindow;
        float threshold;
        int expected;
    };
    // A peak and a valley are both found at index 4 with half window 2. The other cases return -1:
    // a threshold of 4, a steady rise, too few points for the window, and half windows of 0, -1 or
    // one far larger than the profile.
    const Case cases[] = {
        { "top", { 0, 1, 2, 3, 4, 3, 2, 1, 0 }, 2, 0, 4 },
        { "bottom", { 4, 3, 2, 1, 0, 1, 2, 3, 4 }, 2, 0, 4 },
        { "threshold too high", { 0, 1, 2, 3, 4, 3, 2, 1, 0 }, 2, 4, -1 },
        { "straight rise", { 0, 1, 2, 3, 4, 5, 6, 7, 8 }, 2, 0, -1 },
        { "fewer than 2n points", { 0, 1, 0 }, 2, 0, -1 },
        { "no c to examine", { 0, 1, 2, 1, 0 }, 2, 0, -1 },
        { "half window 0", { 0, 1, 2, 3, 4, 3, 2, 1, 0 }, 0, 0, -1 },
        { "half window -1", { 0, 1, 2, 3, 4, 3, 2, 1, 0 }, -1, 0, -1 },
        { "huge half window", { 0, 1, 2, 3, 4, 3, 2, 1, 0 }, 2000000000, 0, -1 },
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        KVProfile p = profileOfHeights(c.heights);
        EXPECT_EQ(p.calcCutPoint(c.halfWindow, c.threshold), c.expected);
    }
}

TEST(KVProfileDetect, CutPointsFindsBothApexes)
{
    // Up to 10 at 10, down to 0 at 20, flat, up to 10 at 50, down to 0 at 60, flat.
    std::vector<float> ys;
    // Two triangles with apexes at 10 and 50, flat ground between and after them.
    for (int i = 0; i <= 70; ++i) {
        float y = 0;
        if (i <= 20)
            y = float(10 - std::abs(i - 10));
        else if (i >= 40 && i <= 60)
            y = float(10 - std::abs(i - 50));
        ys.push_back(y);
    }
    KVProfile p = profileOfHeights(ys);
    // cuts starts with a point that is replaced, while indices keeps its -5 and has the apexes
    // appended.
    KVProfile cuts = profileOf({ { 99, 99 } });
    QList<int> indices{ -5 };
    EXPECT_EQ(p.detectCutPoints(cuts, indices, 3, 0), 2);
    EXPECT_EQ(indices, (QList<int>{ -5, 10, 50 }));
    ASSERT_EQ(cuts.size(), 2);
    EXPECT_EQ(cuts.points[0].x, 10.0f);
    EXPECT_EQ(cuts.points[1].x, 50.0f);

    KVProfile rising = profileOfHeights({ 0, 1, 2, 3, 4, 5, 6, 7, 8, 9, 10 });
    QList<int> untouched{ 1, 2 };
    // With no apex, indices is left as it was but cuts is cleared.
    EXPECT_EQ(rising.detectCutPoints(cuts, untouched, 2, 0), 0);
    EXPECT_EQ(untouched, (QList<int>{ 1, 2 }));
    EXPECT_EQ(cuts.size(), 0);
    EXPECT_EQ(rising.detectCutPoints(cuts, untouched, 0, 0), 0);
}

TEST(KVProfileDetect, JointEdgesAndWallBottoms)
{
    for (float width : { 6.0f, 5.0f }) { // neighbours exactly 5.0 apart count as a gap
        SCOPED_TRACE(width);
        KVProfile p = buttJoint(20, 20 + width);
        KVPointCloud<KVPointXY> joint;
        // joint gets the two edge points and then the first and last points on the floor of the
        // gap.
        ASSERT_TRUE(p.detectJoint(joint));
        ASSERT_EQ(joint.size(), 4);
        EXPECT_EQ(joint.points[0].x, 20.0f);
        EXPECT_EQ(joint.points[1].x, 20.0f + width);
        EXPECT_NEAR(joint.points[2].x, 21.5f, 1e-3);
        EXPECT_NEAR(joint.points[2].y, -3.0f, 1e-6);
        EXPECT_NEAR(joint.points[3].x, 20.0f + width - 1.5f, 1e-3);
        EXPECT_NEAR(joint.points[3].y, -3.0f, 1e-6);
        EXPECT_FALSE(std::isnan(p.minX)); // the stored bounds were brought up to date
    }
}

TEST(KVProfileDetect, JointFailures)
{
    // No gap of 5 between surface points.
    KVProfile narrow = buttJoint(20, 24);
    KVPointCloud<KVPointXY> joint;
    EXPECT_FALSE(narrow.detectJoint(joint));
    EXPECT_EQ(joint.size(), 0);
    // Fewer than 20 points on the surface.
    KVProfile few;
    for (int i = 0; i < 19; ++i)
        few += KVPointXY(float(i) + (i >= 10 ? 6.0f : 0.0f), 0); // a gap, but too few points
    EXPECT_FALSE(few.detectJoint(joint));
    EXPECT_EQ(joint.size(), 0);
    KVProfile empty;
    EXPECT_FALSE(empty.detectJoint(joint));

    // joint is not cleared: its first two points stay the edges.
    KVProfile p = buttJoint(20, 26);
    KVPointCloud<KVPointXY> kept = cloudOf({ { 20, 0 }, { 26, 0 } });
    // The two points already in kept stay first, and the four found points are appended after
    // them.
    ASSERT_TRUE(p.detectJoint(kept));
    ASSERT_EQ(kept.size(), 6);
    EXPECT_NEAR(kept.points[4].x, 21.5f, 1e-3);
    EXPECT_NEAR(kept.points[5].x, 24.5f, 1e-3);
}

TEST(KVProfileDetect, WeldCap)
{
    std::vector<float> ys(30, 0.0f);
    // Cap heights for i from 12 to 17 are 1.8, 1.9, 2.0, 1.9, 1.8 and 1.7.
    for (int i = 12; i <= 17; ++i)
        ys[std::size_t(i)] = 2.0f - 0.1f * float(std::abs(i - 14));
    KVProfile p = profileOfHeights(ys);
    // Only b is written: k stays 7, b becomes 1.7, and the centre is 14.5, the midpoint of 12 and
    // 17.
    KVLine level(7, -1);
    float centre = -1;
    ASSERT_TRUE(p.detectWeld(level, &centre));
    EXPECT_EQ(level.k, 7.0f);
    EXPECT_FLOAT_EQ(level.b, 1.7f);
    EXPECT_FLOAT_EQ(centre, 14.5f);
    // The centre pointer may be null.
    EXPECT_TRUE(p.detectWeld(level, nullptr));

    std::vector<float> narrow(30, 0.0f);
    for (int i = 12; i <= 15; ++i)
        narrow[std::size_t(i)] = 2.0f;
    KVLine untouched(3, 4);
    // The four-point cap is not taken, and the level is left unchanged.
    EXPECT_FALSE(profileOfHeights(narrow).detectWeld(untouched, &centre));
    EXPECT_EQ(untouched.b, 4.0f);
    EXPECT_FALSE(KVProfile().detectWeld(untouched, &centre));
}

TEST(KVProfileDetect, CircleAboveTheBottom)
{
    KVProfile arc;
    // An arc from 200 to 340 degrees around (2, 5) with radius 10, the part that lies below the
    // centre.
    for (int deg = 200; deg <= 340; deg += 4) {
        const float a = float(deg) * 3.1415927f / 180.0f;
        arc += KVPointXY(2 + 10 * std::cos(a), 5 + 10 * std::sin(a));
    }
    KVCircle c;
    ASSERT_TRUE(arc.detectCircle(c));
    EXPECT_NEAR(c.x, 2, 1e-2);
    EXPECT_NEAR(c.y, 5, 1e-2);
    EXPECT_NEAR(c.r, 10, 1e-2);
    EXPECT_FALSE(profileOf({ { 0, 0 }, { 1, 5 } }).detectCircle(c));
}

TEST(KVProfileDetect, LineSegmentTable)
{
    // Flat at 0 with a single outlier at 5 and two in a row at 14 and 15.
    std::vector<float> ys(21, 0.0f);
    // Outliers sit at x 5, 14 and 15 on an otherwise flat profile.
    ys[5] = 5;
    ys[14] = 5;
    ys[15] = 5;
    const KVProfile flat = profileOfHeights(ys);
    const KVProfile steepEnd = profileOf({ { 0, 0 }, { 1, 0 }, { 2, 5 } });
    const float nan = kNaN;
    struct Case
    {
        const char* name;
        const KVProfile* profile;
        float startX;
        int maxMisses;
        float minStartY, maxStartY, minSpan, maxSpan;
        bool result;
        int points;
        float firstX, lastX;
    };
    // From x 10 with one miss allowed, the segment grows left to 6 and right to 13: 8 points over
    // a span of 7. With two misses the single outlier at 5 is passed, reaching 0; with three
    // misses both sides run to the ends, 21 points minus 3 outliers. The span cases fail yet still
    // leave those 8 points, while a start y outside its limits, no misses allowed, or a start past
    // a steep end leaves the segment empty.
    const Case cases[] = {
        { "one miss stops each side", &flat, 10, 1, nan, nan, nan, nan, true, 8, 6, 13 },
        { "two misses bridge one outlier", &flat, 10, 2, nan, nan, nan, nan, true, 13, 0, 13 },
        { "three misses bridge two outliers", &flat, 10, 3, nan, nan, nan, nan, true, 18, 0, 20 },
        { "between points", &flat, 9.5f, 1, nan, nan, nan, nan, true, 8, 6, 13 },
        { "span too short", &flat, 10, 1, nan, nan, 8, nan, false, 8, 6, 13 },
        { "span too long", &flat, 10, 1, nan, nan, nan, 5, false, 8, 6, 13 },
        { "span within bounds", &flat, 10, 1, nan, nan, 7, 7, true, 8, 6, 13 },
        { "start too high", &flat, 10, 3, nan, -1, nan, nan, false, 0, 0, 0 },
        { "start too low", &flat, 10, 3, 1, nan, nan, nan, false, 0, 0, 0 },
        { "no misses allowed", &flat, 10, 0, nan, nan, nan, nan, false, 0, 0, 0 },
        { "beyond a steep end", &steepEnd, 5, 3, nan, nan, nan, nan, false, 0, 0, 0 },
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        // segment starts with a point, to show that it is replaced.
        KVProfile segment = profileOf({ { 50, 50 } });
        KVProfile p(*c.profile);
        EXPECT_EQ(p.calcLineSegment(c.startX, 0.5f, c.maxMisses, segment, c.minStartY, c.maxStartY, c.minSpan,
                                    c.maxSpan),
                  c.result);
        ASSERT_EQ(segment.size(), c.points);
        if (c.points > 0) {
            EXPECT_EQ(segment.points.first().x, c.firstX);
            EXPECT_EQ(segment.points.last().x, c.lastX);
        }
    }
    KVProfile segment;
    EXPECT_FALSE(profileOf({ { 1, 1 } }).calcLineSegment(1, 1, 3, segment, kNaN, kNaN, kNaN, kNaN));
}

TEST(KVProfileDetect, TopView)
{
    KVPointCloud<KVPointXYZ> cloud;
    cloud += KVPointXYZ(1, 2, 3);
    cloud += KVPointXYZ(4, -5, 6);
    cloud += KVPointXYZ(7, 8, 9);
    KVProfile p = profileOf({ { 0, 0 } });
    p.calcRange();
    // The profile is refilled, x from the cloud and y from z, so points[1] is (4, 6). The bounds
    // are left as they were.
    EXPECT_EQ(p.makeCloudTopView(cloud, kNaN), 3);
    EXPECT_EQ(p.points[1].x, 4.0f);
    EXPECT_EQ(p.points[1].y, 6.0f);
    EXPECT_EQ(p.maxX, 0.0f); // bounds as they were
    // A limit of 2 drops the point with y -5, so the second profile point is (7, 9).
    EXPECT_EQ(p.makeCloudTopView(cloud, 2), 2);
    EXPECT_EQ(p.points[1].y, 9.0f);
    EXPECT_EQ(cloud.size(), 3);
}
