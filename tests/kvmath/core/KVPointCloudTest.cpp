/*
 * Tests the basic point types and KVPointCloud: default NaN points and distances, an empty cloud,
 * upkeep of the stored bounds on append, assignment and calcRange, centres and means, index and
 * y-level removal, shift and resize, lookups, sorting and the z index. The six stored bounds act
 * as a cache that only some calls refresh, so several tests set them by hand and check them after
 * the call. The sort is compared with a reference bubble sort on random keys that include NaN,
 * signed zeros and ties, so its exact order is fixed and not only its sortedness.
 */
#include "core/KVPointCloud.h"

#include "PointLists.h"

#include <gtest/gtest.h>

#include <array>
#include <cmath>
#include <random>
#include <vector>

using namespace KVMath;

namespace {

// Checks that all six stored bounds are NaN, the state in which none is known.
template<typename T>
void expectAllBoundsNaN(const KVPointCloud<T>& c)
{
    EXPECT_TRUE(std::isnan(c.minX) && std::isnan(c.maxX) && std::isnan(c.minY) && std::isnan(c.maxY)
                && std::isnan(c.minZ) && std::isnan(c.maxZ));
}

} // namespace

TEST(KVPoint, DefaultsAndDistances)
{
    EXPECT_TRUE(KVPointXY().isNull());
    EXPECT_FALSE(KVPointXY(1, 2).isNull());
    // A single NaN coordinate is enough to make a point null.
    EXPECT_TRUE(KVPointXY(1, NAN).isNull());
    KVPointXYZRGB rgb;
    EXPECT_TRUE(std::isnan(rgb.x) && std::isnan(rgb.z));
    // A default colour point has NaN coordinates but colour 0.
    EXPECT_EQ(rgb.rgb, 0u);

    // 3-4-5 triangle; the static and member forms agree.
    EXPECT_FLOAT_EQ(KVPointXY::calcDistance(KVPointXY(0, 0), KVPointXY(3, 4)), 5.0f);
    EXPECT_FLOAT_EQ(KVPointXY(0, 0).calcDistance(KVPointXY(3, 4)), 5.0f);
    // √(4 + 9 + 36) = 7.
    EXPECT_FLOAT_EQ(KVPointXYZ::calcDistance(KVPointXYZ(0, 0, 0), KVPointXYZ(2, 3, 6)), 7.0f);
    EXPECT_TRUE(std::isnan(KVPointXYZ::calcDistance(KVPointXYZ(0, 0, NAN), KVPointXYZ(2, 3, 6))));
}

TEST(KVPointCloud, EmptyCloud)
{
    KVPointCloud<KVPointXYZ> c;
    // On an empty cloud calcRange finds no value, so every bound stays NaN, and size_x, derived
    // from them, is NaN too.
    c.calcRange();
    expectAllBoundsNaN(c);
    EXPECT_TRUE(std::isnan(c.size_x()));
    KVPointXYZ out;
    EXPECT_FALSE(c.calcCenterPoint(out));
    EXPECT_FALSE(c.caclCenterMassPoint(out));
    // The mean y of no points is reported as 0, not NaN, and every lookup reports -1 for not
    // found.
    EXPECT_EQ(c.calcAverageY(), 0.0f);
    EXPECT_EQ(c.getIndexX(0), -1);
    EXPECT_EQ(c.getIndexY(0), -1);
    EXPECT_EQ(c.getIndexZ(0), -1);
    // Sorting and removing on an empty cloud must do nothing and return 0.
    c.sort(Ascending, Ascending);
    EXPECT_EQ(c.removePointsByYLevel(0, true), 0);
    QList<int> none;
    EXPECT_EQ(c.removeIndeces(none), 0);
    EXPECT_TRUE(c.isEmpty());
}

TEST(KVPointCloud, AppendWidensOnlyWhenAsked)
{
    KVPointCloud<KVPointXY> xy;
    // Appending with true widens the bounds; a 2-D point leaves the z bounds NaN.
    xy.append(KVPointXY(1, 2), true);
    EXPECT_EQ(xy.minX, 1.0f);
    EXPECT_EQ(xy.maxY, 2.0f);
    EXPECT_TRUE(std::isnan(xy.minZ));

    KVPointCloud<KVPointXYZRGB> rgb;
    rgb.append(KVPointXYZRGB(1, 2, 3, 7), true);
    EXPECT_EQ(rgb.minZ, 3.0f);
    EXPECT_EQ(rgb.maxZ, 3.0f);

    KVPointCloud<KVPointXYZ> lazy;
    lazy.append(KVPointXYZ(1, 2, 3), false);
    // Both append with false and += leave the bounds untouched.
    lazy += KVPointXYZ(4, 5, 6);
    expectAllBoundsNaN(lazy);

    // A NaN coordinate never replaces a known bound.
    xy.append(KVPointXY(NAN, 5), true);
    EXPECT_EQ(xy.minX, 1.0f);
    EXPECT_EQ(xy.maxX, 1.0f);
    EXPECT_EQ(xy.maxY, 5.0f);
}

TEST(KVPointCloud, AssignmentCopiesStaleBoundsAndClearsFlag)
{
    KVPointCloud<KVPointXYZ> src;
    src.append(KVPointXYZ(1, 1, 1), true);
    src += KVPointXYZ(9, 9, 9); // bounds now stale
    KVPointCloud<KVPointXYZ> dst;
    dst += KVPointXYZ(0, 0, 5);
    dst.buildZIndex();
    ASSERT_TRUE(dst.zIndexValid);
    // Assignment copies the points and the bounds as stored (maxX 1, although x 9 is present) and
    // marks the z index invalid.
    dst = src;
    EXPECT_EQ(dst.size(), 2);
    EXPECT_EQ(dst.maxX, 1.0f);
    EXPECT_FALSE(dst.zIndexValid);
    EXPECT_TRUE(dst.zIndex.contains(5.0f)); // the old index stays, untrusted

    // XY calcRange keeps z bounds, 3-D recomputes them.
    KVPointCloud<KVPointXY> xy;
    // minZ is set by hand to show that the 2-D calcRange does not touch the z bounds, while the
    // 3-D one below recomputes them.
    xy.minZ = 42;
    xy += KVPointXY(1, 2);
    xy.calcRange();
    EXPECT_EQ(xy.minZ, 42.0f);
    dst.minZ = 42;
    dst.calcRange();
    EXPECT_EQ(dst.minZ, 1.0f);
    EXPECT_EQ(dst.maxZ, 9.0f);
}

TEST(KVPointCloud, CentresAndMeans)
{
    KVPointCloud<KVPointXYZRGB> c;
    c += KVPointXYZRGB(0, 0, 0, 1);
    c += KVPointXYZRGB(2, 4, 6, 2);
    // The colour 77 must survive: only the coordinates of out are written.
    KVPointXYZRGB out(0, 0, 0, 77);
    ASSERT_TRUE(c.calcCenterPoint(out)); // recomputes the missing bounds
    EXPECT_EQ(out.x, 1.0f);
    EXPECT_EQ(out.y, 2.0f);
    EXPECT_EQ(out.z, 3.0f);
    EXPECT_EQ(out.rgb, 77u);
    EXPECT_EQ(c.maxZ, 6.0f);
    // The centre of mass of (0,0,0) and (2,4,6) has y (0 + 4) / 2 = 2, the same as calcAverageY.
    ASSERT_TRUE(c.caclCenterMassPoint(out));
    EXPECT_EQ(out.y, 2.0f);
    EXPECT_EQ(out.rgb, 77u);
    EXPECT_EQ(c.calcAverageY(), 2.0f);
}

namespace {

// x spans 8, y 4 and z 12, none of them starting at 0: the true box's centre is (1, 12, -14).
template<typename T>
KVPointCloud<T> unevenCloud()
{
    const float coordinates[][3] = { { -3, 14, -8 }, { 5, 10, -20 }, { 1, 12.5f, -11 }, { 0, 11, -9 } };
    KVPointCloud<T> cloud;
    for (const auto& c : coordinates) {
        // Only x, y and z are set, so for the colour type the colour stays at its default.
        T p;
        p.x = c[0];
        p.y = c[1];
        p.z = c[2];
        cloud += p;
    }
    return cloud;
}

template<typename T>
void expectCentreOnEveryAxis()
{
    constexpr float N = NAN;
    struct Case
    {
        const char* what;
        std::array<float, 6> before; // minX, maxX, minY, maxY, minZ, maxZ as stored before the call
        std::array<float, 3> centre;
        std::array<float, 6> after;
    };
    // The true bounds of the four points: x from -3 to 5, y from 10 to 14, z from -20 to -8.
    const std::array<float, 6> box = { -3, 5, 10, 14, -20, -8 };
    // For the stale case the centre is (0+4)/2 = 2, (-2+6)/2 = 2 and (100+300)/2 = 200.
    const std::vector<Case> cases = {
        { "no bounds yet", { N, N, N, N, N, N }, { 1, 12, -14 }, box },
        { "bounds of the points", box, { 1, 12, -14 }, box },
        // An unknown z extent makes every bound be taken afresh, x and y included.
        { "z bounds missing", { 0, 2, 0, 2, N, N }, { 1, 12, -14 }, box },
        { "maxZ missing", { 0, 2, 0, 2, -1, N }, { 1, 12, -14 }, box },
        // A complete box is the cache: its centre is given even though the points lie elsewhere.
        { "stale complete bounds", { 0, 4, -2, 6, 100, 300 }, { 2, 2, 200 }, { 0, 4, -2, 6, 100, 300 } },
    };
    for (const Case& tc : cases) {
        SCOPED_TRACE(tc.what);
        KVPointCloud<T> cloud = unevenCloud<T>();
        // The bounds are written directly to put the cloud into the state under test before the
        // call.
        cloud.minX = tc.before[0];
        cloud.maxX = tc.before[1];
        cloud.minY = tc.before[2];
        cloud.maxY = tc.before[3];
        cloud.minZ = tc.before[4];
        cloud.maxZ = tc.before[5];
        T out;
        ASSERT_TRUE(cloud.calcCenterPoint(out));
        EXPECT_EQ(out.x, tc.centre[0]);
        EXPECT_EQ(out.y, tc.centre[1]);
        EXPECT_EQ(out.z, tc.centre[2]);
        // Comparing all six bounds afterwards shows whether the call recomputed the box or used
        // the stored one.
        const std::array<float, 6> after = { cloud.minX, cloud.maxX, cloud.minY, cloud.maxY, cloud.minZ, cloud.maxZ };
        EXPECT_EQ(after, tc.after);
    }
}

} // namespace

TEST(KVPointCloud, CentreIsTheMidpointOnEveryAxis)
{
    {
        SCOPED_TRACE("KVPointXYZ");
        expectCentreOnEveryAxis<KVPointXYZ>();
    }
    {
        SCOPED_TRACE("KVPointXYZRGB");
        expectCentreOnEveryAxis<KVPointXYZRGB>();
    }
}

TEST(KVPointCloud, RemoveIndeces)
{
    struct Case
    {
        QList<int> indexes;
        int expectedCount;
        QList<float> remainingX;
        QList<int> listAfter;
    };
    // The list comes back sorted ascending with its duplicates kept, as listAfter shows. An index
    // past the end, such as 12, removes no point.
    const std::vector<Case> cases = {
        { { 5, 1, 9 }, 3, { 0, 2, 3, 4, 6, 7, 8 }, { 1, 5, 9 } },
        { { 12 }, 0, { 0, 1, 2, 3, 4, 5, 6, 7, 8, 9 }, { 12 } },
        { { -1 }, 1, { 0, 1, 2, 3, 4, 5, 6, 7, 8, 9 }, { -1 } },
        // A repeated index removes its point once, not the neighbour that moves in.
        { { 3, 3 }, 1, { 0, 1, 2, 4, 5, 6, 7, 8, 9 }, { 3, 3 } },
        { { 9, 0, 9, 0 }, 2, { 1, 2, 3, 4, 5, 6, 7, 8 }, { 0, 0, 9, 9 } },
    };
    for (const Case& tc : cases) {
        KVPointCloud<KVPointXY> c = cloudOfX({ 0, 1, 2, 3, 4, 5, 6, 7, 8, 9 });
        // removeIndeces reorders the list it is given, so each case works on its own copy.
        QList<int> indexes = tc.indexes;
        EXPECT_EQ(c.removeIndeces(indexes), tc.expectedCount);
        QList<float> xs;
        for (const KVPointXY& p : c.points)
            xs << p.x;
        EXPECT_EQ(xs, tc.remainingX);
        EXPECT_EQ(indexes, tc.listAfter);
    }

    KVPointCloud<KVPointXYZ> c3;
    c3 += KVPointXYZ(0, 0, 0);
    c3.buildZIndex();
    QList<int> first{ 0 };
    c3.removeIndeces(first);
    // Removing points marks the z index invalid.
    EXPECT_FALSE(c3.zIndexValid);
}

TEST(KVPointCloud, RemoveByYLevelShiftResize)
{
    KVPointCloud<KVPointXY> c;
    // x equals y, so the remaining values are easy to read.
    for (float y : { -1.0f, 0.0f, 1.0f, NAN, 2.0f })
        c += KVPointXY(y, y);
    KVPointCloud<KVPointXY> below = c;
    // With true, the points at or above level 1 (y 1 and 2) go. The NaN point stays.
    EXPECT_EQ(c.removePointsByYLevel(1.0f, true), 2); // inclusive; NaN stays
    EXPECT_EQ(c.size(), 3);
    // With false, the points at or below level 0 (y -1 and 0) go.
    EXPECT_EQ(below.removePointsByYLevel(0.0f, false), 2);

    KVPointCloud<KVPointXYZ> s;
    // With -0 coordinates the test can see whether an axis was written: -0 + 0 gives +0, so the
    // sign survives only if the zero offset is skipped.
    s += KVPointXYZ(-0.0f, 1.0f, -0.0f);
    s.shift(0, 2, 0);
    EXPECT_TRUE(std::signbit(s.points[0].x)); // exact zero offsets are skipped
    EXPECT_TRUE(std::signbit(s.points[0].z));
    EXPECT_EQ(s.points[0].y, 3.0f);

    KVPointCloud<KVPointXY> r;
    r += KVPointXY(-0.0f, 3.0f);
    r.resize(1, 2, 0);
    EXPECT_TRUE(std::signbit(r.points[0].x));
    // The y value 3 scaled by 2 gives 6, and x keeps the sign of -0.
    EXPECT_EQ(r.points[0].y, 6.0f);
}

TEST(KVPointCloud, IndexLookups)
{
    KVPointCloud<KVPointXYZ> c;
    c += KVPointXYZ(1, NAN, 3);
    c += KVPointXYZ(2, 5, 3);
    EXPECT_EQ(c.getIndexX(2), 1);
    // NaN never compares equal, so a NaN y is never found; for z 3 the earlier of the two matches,
    // index 0, is returned.
    EXPECT_EQ(c.getIndexY(NAN), -1);
    EXPECT_EQ(c.getIndexZ(3), 0);
}

TEST(KVPointCloud, SortXYStable)
{
    KVPointCloud<KVPointXY> c;
    const float xs[] = { 3, 1, 2, 1 };
    for (int i = 0; i < 4; ++i)
        c += KVPointXY(xs[i], float(i));
    // The y values record the original positions: the two points with x 1 keep their order (y 1
    // before 3), so the sort is stable.
    c.sort(Ascending, Ascending);
    const float expectX[] = { 1, 1, 2, 3 };
    const float expectY[] = { 1, 3, 2, 0 };
    for (int i = 0; i < 4; ++i) {
        EXPECT_EQ(c.points[i].x, expectX[i]);
        EXPECT_EQ(c.points[i].y, expectY[i]);
    }
}

TEST(KVPointCloud, Sort3DByZThenX)
{
    KVPointCloud<KVPointXYZRGB> c;
    const float pts[][2] = { { 2, 1 }, { 1, 0 }, { 0, 1 }, { 3, 0 } };
    unsigned colour = 10;
    for (auto& p : pts)
        c += KVPointXYZRGB(p[0], 0, p[1], colour++);
    // Sorted by z and then by x: level 0 holds x 1 and 3, and level 1 holds x 0 and 2.
    c.sort(Ascending, Ascending);
    const float expect[][2] = { { 1, 0 }, { 3, 0 }, { 0, 1 }, { 2, 1 } };
    const unsigned expectColour[] = { 11, 13, 12, 10 };
    for (int i = 0; i < 4; ++i) {
        EXPECT_EQ(c.points[i].x, expect[i][0]);
        EXPECT_EQ(c.points[i].z, expect[i][1]);
        EXPECT_EQ(c.points[i].rgb, expectColour[i]);
    }
    EXPECT_TRUE(c.zIndexValid);
    EXPECT_EQ(c.zIndex.value(0.0f), 0);
    EXPECT_EQ(c.zIndex.value(1.0f), 1);

    // second == 0: by x only, in the direction of first; index untouched.
    KVPointCloud<KVPointXYZ> d;
    for (float x : { 1.0f, 3.0f, 2.0f })
        d += KVPointXYZ(x, 0, 0);
    // Order 0 sorts by x descending, giving 3, 2, 1, and leaves the z index invalid.
    d.sort(KVSortOrder(0), KVSortOrder(0));
    EXPECT_EQ(d.points[0].x, 3.0f);
    EXPECT_EQ(d.points[2].x, 1.0f);
    EXPECT_FALSE(d.zIndexValid);
}

TEST(KVPointCloud, BuildZIndex)
{
    KVPointCloud<KVPointXYZ> c;
    for (float z : { 5, 5, 7, 7, 7, 9 })
        c += KVPointXYZ(0, 0, z);
    // Each level maps to the position just before its first point, and to 0 for the level that
    // starts at 0: 7 starts at 2 and maps to 1, and 9 starts at 5 and maps to 4.
    c.buildZIndex();
    ASSERT_EQ(c.zIndex.size(), 3);
    EXPECT_EQ(c.zIndex.value(5), 0);
    EXPECT_EQ(c.zIndex.value(7), 1);
    EXPECT_EQ(c.zIndex.value(9), 4);

    // NaN z has no place in an ordered map: it is skipped, the rest indexed.
    KVPointCloud<KVPointXYZ> n;
    for (float z : { NAN, 1.0f, NAN, 2.0f })
        n += KVPointXYZ(0, 0, z);
    n.buildZIndex();
    EXPECT_TRUE(n.zIndexValid);
    ASSERT_EQ(n.zIndex.size(), 2);
    EXPECT_EQ(n.zIndex.value(1.0f), 0);
    EXPECT_EQ(n.zIndex.value(2.0f), 2);

    KVPointCloud<KVPointXYZ> empty;
    empty.buildZIndex();
    // An empty cloud gets a valid, empty index.
    EXPECT_TRUE(empty.zIndexValid);
    EXPECT_TRUE(empty.zIndex.isEmpty());
}

// The library sorts in O(n log n); its order must be the one of the plain
// neighbour-exchange sort it replaces, NaN keys and ties included.
namespace {

// id records the original position, so the two sorts can be compared by where each item ends up.
struct Item
{
    float key;
    int id;
};

// Makes passes from the end toward the start, swapping neighbours, until a pass makes no swap.
void bubbleSort(std::vector<Item>& v, bool ascending)
{
    if (v.size() < 2)
        return;
    bool exchanged = true;
    while (exchanged) {
        exchanged = false;
        // The size check above keeps size() - 1 from wrapping; the loop stops once j falls to 0.
        for (std::size_t j = v.size() - 1; j >= 1; --j) {
            // Strict comparison: equal keys, -0 against 0, and any pair with a NaN never swap, so
            // ties keep their order and a NaN stays put until a number moves past it.
            const bool swap = ascending ? v[j - 1].key > v[j].key : v[j].key > v[j - 1].key;
            if (swap) {
                std::swap(v[j - 1], v[j]);
                exchanged = true;
            }
        }
    }
}

} // namespace

TEST(KVPointCloud, FastSortMatchesBubbleSort)
{
    // A fixed seed makes all 300 rounds repeatable.
    std::mt19937 rng(12345);
    std::uniform_int_distribution<int> small(0, 6);
    std::uniform_int_distribution<int> length(0, 60);
    for (int round = 0; round < 300; ++round) {
        const int n = length(rng);
        std::vector<Item> items;
        KVPointCloud<KVPointXY> cloud;
        for (int i = 0; i < n; ++i) {
            const int r = small(rng);
            // A range of only seven values makes ties common; 0 stands for NaN and 1 for -0.
            const float key = (r == 0) ? NAN : (r == 1) ? -0.0f : float(r); // NaNs, signed zeros and ties
            items.push_back({ key, i });
            // y carries the original position, so the cloud's order can be checked against the ids
            // from the bubble sort.
            cloud += KVPointXY(key, float(i));
        }
        // Even rounds test ascending order and odd rounds descending.
        const bool ascending = round % 2 == 0;
        bubbleSort(items, ascending);
        cloud.sort(ascending ? Ascending : Descending, Ascending);
        ASSERT_EQ(cloud.size(), n);
        for (int i = 0; i < n; ++i)
            ASSERT_EQ(int(cloud.points[i].y), items[std::size_t(i)].id) << "round " << round << " index " << i;
    }
}
