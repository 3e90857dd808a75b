/*
 * Tests the selection and transform operations of KVPointCloud: box and sphere index queries,
 * trimming in place, extraction with and without the z index, z-band sections and rotations in the
 * three planes. Each test builds small clouds with the PointLists.h helpers and checks the
 * returned counts, the order of the output points, and what happens to the stored bounds and the
 * zIndexValid flag. NaN is handled differently from query to query: getRangeIndeces drops a NaN
 * coordinate against a limit that is set, while trim keeps it. A NaN limit leaves that side of a
 * box open.
 */
#include "core/KVPointCloud.h"

#include "PointLists.h"
#include "Points3D.h"

#include <gtest/gtest.h>

#include <cmath>

using namespace KVMath;

namespace {

// Builds a QList from a brace list, so expected index lists can be written inline inside
// EXPECT_EQ.
QList<int> listOf(std::initializer_list<int> v)
{
    QList<int> l;
    for (int i : v)
        l.append(i);
    return l;
}

} // namespace

TEST(KVPointCloudSelect, BoxIndexesForEveryPointType)
{
    // 2-D: NaN limits are open, a NaN coordinate fails a limit that is set.
    KVPointCloud<KVPointXY> xy = cloudOf({ { 0, 0 }, { 1, 5 }, { 2, 1 }, { NAN, 1 }, { 3, 1 } });
    // The stale 42 is not in the expected result below, which shows getRangeIndeces clears the
    // list before filling it.
    QList<int> idx = listOf({ 42 });
    // With x in [1, 3], y at most 2 and no lower y limit: (0,0) fails x, (1,5) fails y, the NaN-x
    // point fails the x limit, and (2,1) and (3,1) pass, giving 2.
    EXPECT_EQ(xy.getRangeIndeces(idx, 1, 3, NAN, 2), 2);
    EXPECT_EQ(idx, listOf({ 2, 4 }));
    EXPECT_EQ(xy.getRangeIndeces(idx, NAN, NAN, NAN, NAN), 5); // open box: every point
    // Only points 2, 3 and 4 have y equal to 1; points 0 and 1 have y 0 and 5.
    EXPECT_EQ(xy.getRangeIndeces(idx, NAN, NAN, 1, 1), 3);     // x open, so the NaN-x point counts
    EXPECT_EQ(idx, listOf({ 2, 3, 4 }));
    EXPECT_EQ(xy.getRangeIndeces(idx, 3, 1, NAN, NAN), 0); // min above max

    KVPointCloud<KVPointXYZ> c = cloudOfXyz({ { 0, 0, 0 }, { 1, 1, 1 }, { 1, 1, NAN }, { 2, 2, 2 } });
    // The point with NaN z fails the z limit of [1, 2], and (0,0,0) fails every axis, which leaves
    // indexes 1 and 3.
    EXPECT_EQ(c.getRangeIndeces(idx, 1, 2, 1, 2, 1, 2), 2);
    EXPECT_EQ(idx, listOf({ 1, 3 }));
    // With z open, the NaN-z point at index 2 is counted as well, giving 1, 2 and 3.
    EXPECT_EQ(c.getRangeIndeces(idx, 1, 2, 1, 2, NAN, NAN), 3);

    KVPointCloud<KVPointXYZRGB> rgb;
    rgb += KVPointXYZRGB(0, 0, 0, 1);
    rgb += KVPointXYZRGB(5, 0, 0, 2);
    // The fourth constructor argument is the colour, not a coordinate, so only (5,0,0) lies in x
    // [4, 6].
    EXPECT_EQ(rgb.getRangeIndeces(idx, 4, 6, NAN, NAN, -1, 1), 1);
    EXPECT_EQ(idx, listOf({ 1 }));

    KVPointCloud<KVPointXYZ> empty;
    // An empty cloud gives 0 and an empty list, so the indexes from the previous call are gone.
    EXPECT_EQ(empty.getRangeIndeces(idx, NAN, NAN, NAN, NAN, NAN, NAN), 0);
    EXPECT_TRUE(idx.isEmpty());
}

TEST(KVPointCloudSelect, SphereIndexes)
{
    KVPointCloud<KVPointXYZ> c
        = cloudOfXyz({ { 1, 0, 0 }, { 1.01f, 0, 0 }, { 0, 0, -1 }, { NAN, 0, 0 }, { 0.5f, 0.5f, 0.5f } });
    QList<int> idx;
    // The NaN-x point is not selected.
    EXPECT_EQ(c.getRangeIndeces(idx, KVPointXYZ(0, 0, 0), 2), 3);
    EXPECT_EQ(idx, listOf({ 0, 2, 4 }));
    // Unlike a NaN box limit, a NaN radius selects nothing.
    EXPECT_EQ(c.getRangeIndeces(idx, KVPointXYZ(0, 0, 0), NAN), 0);
}

TEST(KVPointCloudSelect, TrimKeepsTheBoxAndNarrowsTheBounds)
{
    KVPointCloud<KVPointXYZ> c = cloudOfXyz({ { -2, 0, 0 }, { 0, 1, 1 }, { 3, -1, 2 }, { NAN, 5, 5 }, { -1, 0, 0 } });
    // Bounds and the z index are set up first, so the test can show how trim narrows the one and
    // invalidates the other.
    c.calcRange();
    c.buildZIndex();
    const KVPointCloud<KVPointXYZ> copy = c; // shares the list until one side changes
    c.trim(0, NAN, NAN, NAN, NAN, NAN);
    // Points with x < 0 go; the NaN-x point never fails a limit.
    ASSERT_EQ(c.size(), 3);
    // The copy still holds all five points, so the trim changed only c.
    ASSERT_EQ(copy.size(), 5);
    EXPECT_EQ(xyzOf(copy)[0], (Xyz{ -2, 0, 0 }));
    EXPECT_EQ(xyzOf(copy)[4], (Xyz{ -1, 0, 0 }));
    EXPECT_EQ(xyzOf(c)[0], (Xyz{ 0, 1, 1 }));
    EXPECT_EQ(xyzOf(c)[1], (Xyz{ 3, -1, 2 }));
    EXPECT_TRUE(std::isnan(c.points.at(2).x));
    EXPECT_EQ(c.minX, 0.0f);
    // Every side given a NaN limit ends as NaN even though calcRange had filled it, so an open
    // side does not keep the computed bound.
    EXPECT_TRUE(std::isnan(c.maxX) && std::isnan(c.minY) && std::isnan(c.maxY) && std::isnan(c.minZ)
                && std::isnan(c.maxZ));
    EXPECT_FALSE(c.zIndexValid);

    // A limit looser than the bound leaves the bound; a NaN bound stays NaN.
    KVPointCloud<KVPointXYZ> d = cloudOfXyz({ { 0, 0, 0 }, { 4, 4, 4 } });
    d.calcRange();
    // A NaN bound set by hand shows that the limit 10 does not replace it.
    d.maxY = NAN;
    d.trim(-10, 2, -1, 10, 1, 3);
    EXPECT_EQ(d.size(), 0); // (0,0,0) fails z >= 1, (4,4,4) fails x <= 2 and z <= 3
    EXPECT_EQ(d.minX, 0.0f);
    // The limit 2 is tighter than the bound 4, so it replaces it; the limit -10 is looser than 0,
    // so minX stays 0.
    EXPECT_EQ(d.maxX, 2.0f);
    EXPECT_EQ(d.minY, 0.0f);
    EXPECT_TRUE(std::isnan(d.maxY));
    EXPECT_EQ(d.minZ, 1.0f);
    EXPECT_EQ(d.maxZ, 3.0f);

    // A box with min above max removes every point whose coordinate is a number.
    KVPointCloud<KVPointXYZ> e = cloudOfXyz({ { 0, 0, 0 }, { NAN, 1, 1 }, { 5, 5, 5 } });
    // Both (0,0,0) and (5,5,5) fail x >= 3 or x <= 1; only the NaN-x point survives.
    e.trim(3, 1, NAN, NAN, NAN, NAN);
    ASSERT_EQ(e.size(), 1);
    EXPECT_TRUE(std::isnan(e.points.at(0).x));
}

TEST(KVPointCloudSelect, ExtractWithAndWithoutTheZIndex)
{
    // Six points on z levels 0, 1 and 2, each level holding x 0 and then x 1.
    auto zCloud = [] {
        return cloudOfXyz({ { 0, 0, 0 }, { 1, 0, 0 }, { 0, 0, 1 }, { 1, 0, 1 }, { 0, 0, 2 }, { 1, 0, 2 } });
    };
    for (bool indexed : { true, false }) {
        SCOPED_TRACE(indexed);
        KVPointCloud<KVPointXYZ> c = zCloud();
        // Sorting validates the z index, so the loop runs extract both with the index and without
        // it, and both must give the same result.
        if (indexed)
            c.sort(Ascending, Ascending);
        EXPECT_EQ(c.zIndexValid, indexed);
        KVPointCloud<KVPointXYZ> out;
        // Only z in [1, 2] is taken, without cutting: the output lists the source points last
        // first.
        c.extract(out, NAN, NAN, NAN, NAN, 1, 2, false);
        EXPECT_EQ(xyzOf(out), (std::vector<Xyz>{ { 1, 0, 2 }, { 0, 0, 2 }, { 1, 0, 1 }, { 0, 0, 1 } }));
        EXPECT_EQ(c.size(), 6);
        EXPECT_EQ(c.zIndexValid, indexed); // nothing cut
        // The second call replaces the previous four points rather than adding to them; the lower
        // limit 0.5 falls between levels 0 and 1.
        c.extract(out, NAN, NAN, NAN, NAN, 0.5f, 1, false);
        EXPECT_EQ(xyzOf(out), (std::vector<Xyz>{ { 1, 0, 1 }, { 0, 0, 1 } }));
    }

    // An open box copies the whole cloud, last point first; cut empties it.
    KVPointCloud<KVPointXYZ> c = zCloud();
    c.calcRange();
    c.buildZIndex();
    // out starts with a point and computed bounds, to show that a non-empty output is cleared
    // before it is filled.
    KVPointCloud<KVPointXYZ> out = cloudOfXyz({ { 9, 9, 9 } });
    out.calcRange();
    c.extract(out, NAN, NAN, NAN, NAN, NAN, NAN, true);
    ASSERT_EQ(out.size(), 6);
    EXPECT_EQ(xyzOf(out).front(), (Xyz{ 1, 0, 2 }));
    EXPECT_EQ(xyzOf(out).back(), (Xyz{ 0, 0, 0 }));
    EXPECT_TRUE(std::isnan(out.minX)); // cleared first, then filled without widening
    EXPECT_TRUE(c.isEmpty());
    EXPECT_FALSE(c.zIndexValid);
    EXPECT_EQ(c.maxZ, 2.0f); // the cloud's own bounds stay

    // An empty out is not touched: its bounds stay, stale as they may be.
    KVPointCloud<KVPointXYZ> source = zCloud();
    KVPointCloud<KVPointXYZ> fresh;
    fresh.minX = 42;
    // x in [1, 1] and z in [0, 0] pick only (1,0,0), and cut removes it from the source, which
    // leaves 5.
    source.extract(fresh, 1, 1, NAN, NAN, 0, 0, true);
    EXPECT_EQ(xyzOf(fresh), (std::vector<Xyz>{ { 1, 0, 0 } }));
    EXPECT_EQ(fresh.minX, 42.0f);
    EXPECT_EQ(source.size(), 5);
}

TEST(KVPointCloudSelect, SelectingIntoTheCloudItself)
{
    // The selection is gathered before the output is cleared: the cloud becomes it.
    KVPointCloud<KVPointXYZ> c = cloudOfXyz({ { 0, 0, 0 }, { 1, 0, 1 }, { 2, 0, 2 } });
    // Extracting into the same cloud keeps z in [1, 2], reversed, as with a separate output.
    c.extract(c, NAN, NAN, NAN, NAN, 1, 2, false);
    EXPECT_EQ(xyzOf(c), (std::vector<Xyz>{ { 2, 0, 2 }, { 1, 0, 1 } }));
    KVPointCloud<KVPointXYZ> d = cloudOfXyz({ { 0, 0, 0 }, { 1, 0, 1 }, { 2, 0, 2 } });
    // A band of half-width 0 around z = 1 keeps the single point at that level.
    EXPECT_EQ(d.calcSection(d, 1, 0), 1);
    EXPECT_EQ(xyzOf(d), (std::vector<Xyz>{ { 1, 0, 1 } }));
}

TEST(KVPointCloudSelect, SectionTakesTheZBandInOrder)
{
    KVPointCloud<KVPointXYZ> c
        = cloudOfXyz({ { 0, 0, 1 }, { 1, 0, 2 }, { 2, 0, 1 }, { 3, 0, 1.5f }, { 4, 0, NAN }, { 5, 0, 0.5f } });
    KVPointCloud<KVPointXYZ> section = cloudOfXyz({ { 7, 7, 7 } });
    section.calcRange();
    // Half-width 0 keeps the points with z exactly 1, in source order and not reversed; the NaN-z
    // point is not taken.
    EXPECT_EQ(c.calcSection(section, 1, 0), 2);
    EXPECT_EQ(xyzOf(section), (std::vector<Xyz>{ { 0, 0, 1 }, { 2, 0, 1 } }));
    // The output's bounds are NaN after the call, although calcRange had set them.
    EXPECT_TRUE(std::isnan(section.minX) && std::isnan(section.maxZ));
    // A half-width of 0.5 takes z in [0.5, 1.5]: the points with z 1, 1, 1.5 and 0.5, again in
    // source order.
    EXPECT_EQ(c.calcSection(section, 1, 0.5f), 4);
    EXPECT_EQ(xyzOf(section).back(), (Xyz{ 5, 0, 0.5f }));
    EXPECT_EQ(c.size(), 6);
}

TEST(KVPointCloudSelect, PlaneRotations)
{
    struct Case
    {
        const char* plane;
        float angle;
        Xyz in, expected;
    };
    // Positive angles turn the first axis toward the second, in degrees. For yz at 30 degrees,
    // (y,z) = (0,2) gives y = 0·cos30 − 2·sin30 = −1 and z = 0·sin30 + 2·cos30 = √3.
    const Case cases[] = {
        { "xy", 90, { 1, 0, 7 }, { 0, 1, 7 } },       { "xy", 90, { 0, 0, 7 }, { 0, 0, 7 } },
        { "xy", -90, { -1, 0, 3 }, { 0, 1, 3 } },     { "xy", 45, { 0, -2, 0 }, { std::sqrt(2.0f), -std::sqrt(2.0f), 0 } },
        { "xy", 180, { 1, 1, 0 }, { -1, -1, 0 } },    { "xz", 90, { 1, 5, 0 }, { 0, 5, 1 } },
        { "xz", 90, { 0, 5, -1 }, { 1, 5, 0 } },      { "yz", 90, { 4, 1, 0 }, { 4, 0, 1 } },
        { "yz", 30, { 4, 0, 2 }, { 4, -1, std::sqrt(3.0f) } },
    };
    for (const Case& k : cases) {
        SCOPED_TRACE(std::string(k.plane) + " " + std::to_string(k.angle));
        KVPointCloud<KVPointXYZ> c = cloudOfXyz({ k.in });
        // The index is built first so that each rotation can be seen to invalidate it.
        c.buildZIndex();
        if (std::string(k.plane) == "xy")
            c.rotateXY(k.angle);
        else if (std::string(k.plane) == "xz")
            c.rotateXZ(k.angle);
        else
            c.rotateYZ(k.angle);
        const KVPointXYZ& p = c.points.at(0);
        // The tolerance allows for float sine and cosine, which are not exact even at 90 degrees.
        EXPECT_NEAR(p.x, k.expected[0], 1e-5);
        EXPECT_NEAR(p.y, k.expected[1], 1e-5);
        EXPECT_NEAR(p.z, k.expected[2], 1e-5);
        EXPECT_FALSE(c.zIndexValid);
    }

    // The origin stays exactly where it is; a NaN coordinate spreads.
    KVPointCloud<KVPointXYZ> c = cloudOfXyz({ { 0, 0, 5 }, { NAN, 1, 2 } });
    // At the origin both products are zero whatever the angle, so (0,0,5) stays exact. The NaN x
    // enters both new x and new y, while z is untouched.
    c.rotateXY(33);
    EXPECT_EQ(xyzOf(c).front(), (Xyz{ 0, 0, 5 }));
    EXPECT_TRUE(std::isnan(c.points.at(1).x) && std::isnan(c.points.at(1).y));
    EXPECT_EQ(c.points.at(1).z, 2.0f);
}

TEST(KVPointCloudSelect, CombinedRotationSkipsZeroAndNaN)
{
    KVPointCloud<KVPointXYZ> c = cloudOfXyz({ { 1, 2, 3 } });
    c.buildZIndex();
    // A zero or NaN angle skips that plane, so nothing moves and the z index stays valid.
    c.rotate(0, NAN, 0);
    EXPECT_EQ(xyzOf(c).front(), (Xyz{ 1, 2, 3 }));
    EXPECT_TRUE(c.zIndexValid);

    // xy, then xz, then yz.
    KVPointCloud<KVPointXYZ> d = cloudOfXyz({ { 1, 0, 0 } });
    d.rotate(90, NAN, 90); // (1,0,0) -> (0,1,0) -> (0,0,1)
    EXPECT_NEAR(d.points.at(0).x, 0, 1e-6);
    EXPECT_NEAR(d.points.at(0).y, 0, 1e-6);
    EXPECT_NEAR(d.points.at(0).z, 1, 1e-6);
    EXPECT_FALSE(d.zIndexValid);
    KVPointCloud<KVPointXYZ> e = cloudOfXyz({ { 1, 0, 0 } });
    // An xz angle alone turns x toward z.
    e.rotate(0, 90, 0); // (1,0,0) -> (0,0,1)
    EXPECT_NEAR(e.points.at(0).z, 1, 1e-6);
}
