/*
 * Checks the cloud's noise filters (cubicFilter, cubicFilter2, sphericalFilter2), clearEdgeEffect
 * and extractInsulatingTape. Most tests run a library method and a slow reference walk on two
 * copies of one cloud, then compare the removed count and the surviving points in order. The walks
 * ask the cloud for each cell's indices through getRangeIndeces or a full distance scan, and
 * remove points with removeIndeces. Seeded mt19937 generators make every random cloud repeatable.
 * Other tests pin side effects: removal clears zIndexValid, and bounds are refreshed only when
 * NaN.
 */
#include "core/KVCellGrid.h"
#include "core/KVPointCloud.h"

#include "Points3D.h"

#include <gtest/gtest.h>

#include <cmath>
#include <random>

using namespace KVMath;

namespace {

using Cloud = KVPointCloud<KVPointXYZ>;

// The filters as plain cell-by-cell walks that ask the cloud for every cell's
// points: slow, but their results are the ones to match.
void refreshNaNBounds(Cloud& c)
{
    // calcRange runs only when some bound is NaN. Bounds that are set but stale are used as they
    // are, which StaleBoundsAreUsedAsTheyAre relies on.
    if (std::isnan(c.minX) || std::isnan(c.maxX) || std::isnan(c.minY) || std::isnan(c.maxY) || std::isnan(c.minZ)
        || std::isnan(c.maxZ))
        c.calcRange();
}

// Reference for cubicFilter. It visits cubes of side cellSize, starting at each axis minimum and
// advancing while the start is below the maximum. Every cube holding fewer than minPoints points
// loses all of them, and the count removed is returned.
int walkCubic(Cloud& c, float cellSize, int minPoints)
{
    // A cloud smaller than minPoints is left alone before any bound is read. The NothingToWalk
    // case with 3 points and minPoints 4 depends on this.
    if (c.size() < minPoints)
        return 0;
    refreshNaNBounds(c);
    // This is also true when minX or maxX is still NaN, or when every x is equal, so no cube is
    // visited.
    if (!(c.maxX > c.minX))
        return 0;
    int total = 0;
    QList<int> idx;
    for (float x0 = c.minX; x0 < c.maxX; x0 += cellSize)
        for (float y0 = c.minY; y0 < c.maxY; y0 += cellSize)
            for (float z0 = c.minZ; z0 < c.maxZ; z0 += cellSize) {
                // The indices are fetched after the removals of earlier cubes, so they match the
                // cloud's current order.
                c.getRangeIndeces(idx, x0, x0 + cellSize, y0, y0 + cellSize, z0, z0 + cellSize);
                // Example: with minPoints 3, a cube holding 2 points loses both, and 2 is added to
                // the total.
                if (idx.size() < minPoints)
                    total += c.removeIndeces(idx);
            }
    return total;
}

// Reference for cubicFilter2 and sphericalFilter2. A cell with too few points loses them all.
// Otherwise a point is far when its nearest other point in the cell is more than maxDist away. If
// removing only the far points would leave fewer than minPoints, the whole cell goes instead.
int walkNeighbours(Cloud& c, float cellSize, float maxDist, int minPoints, bool spherical)
{
    // Unlike walkCubic, this compares only with 2 and not with minPoints, as the cubeCountOnly
    // note in NothingToWalk says.
    if (c.size() < 2)
        return 0;
    refreshNaNBounds(c);
    // Spheres have diameter cellSize, but their centres are stepped by cellSize / 1.41421, so
    // neighbouring spheres overlap.
    const float step = spherical ? cellSize / 1.41421f : cellSize;
    int total = 0;
    QList<int> idx;
    for (float x0 = c.minX; x0 < c.maxX; x0 += step)
        for (float y0 = c.minY; y0 < c.maxY; y0 += step)
            for (float z0 = c.minZ; z0 < c.maxZ; z0 += step) {
                // A sphere takes every point at distance at most cellSize / 2 from its centre, so
                // the radius is inclusive. A NaN distance fails the test, so points with NaN
                // coordinates never join a sphere.
                if (spherical) {
                    idx.clear();
                    const KVPointXYZ centre(x0 + cellSize / 2, y0 + cellSize / 2, z0 + cellSize / 2);
                    for (int i = 0; i < c.size(); ++i)
                        if (KVPointXYZ::calcDistance(c.points.at(i), centre) <= cellSize / 2)
                            idx.append(i);
                } else {
                    c.getRangeIndeces(idx, x0, x0 + cellSize, y0, y0 + cellSize, z0, z0 + cellSize);
                }
                // The count test comes before any distance work. An empty cell removes nothing and
                // adds 0.
                if (idx.size() < minPoints) {
                    total += c.removeIndeces(idx);
                    continue;
                }
                QList<int> far;
                for (int a : idx) {
                    // nearest starts as NaN. With a single point in the cell it stays NaN, and NaN
                    // > maxDist is false, so a lone point is never far. The same holds when
                    // maxDist is NaN, as the NeighbourFilterOnOneCell test checks.
                    double nearest = NAN;
                    for (int b : idx) {
                        if (b == a)
                            continue;
                        const double d = KVPointXYZ::calcDistance(c.points.at(a), c.points.at(b));
                        if (std::isnan(nearest) || d < nearest)
                            nearest = d;
                    }
                    // The comparison is strict, so a neighbour exactly maxDist away keeps the
                    // point.
                    if (nearest > maxDist)
                        far.append(a);
                }
                if (far.isEmpty())
                    continue;
                // Example from NeighbourFilterOnOneCell: 3 points with 1 far and minPoints 3 gives
                // 3 - 1 = 2 < 3, so all 3 points are removed.
                total += c.removeIndeces(idx.size() - far.size() < minPoints ? idx : far);
            }
    return total;
}

// Reference for clearEdgeEffect. It cuts z slices of width zStep upward from minZ. In each slice
// it finds the highest y, then the lowest y before it and the lowest y after it in slice order.
// Every slice point outside that valley-to-valley span is removed from the cloud.
void walkEdges(Cloud& c, float zStep)
{
    // calcRange always runs, so the bounds are refreshed even when the guards below stop the walk.
    c.calcRange();
    // A zStep of zero, below zero or NaN does nothing. So does a cloud whose z values are all NaN.
    if (!(zStep > 0) || std::isnan(c.minZ) || std::isnan(c.maxZ))
        return;
    const float q = (c.maxZ - c.minZ) / zStep;
    // A quotient of 2^31 or more would not fit in an int, for example zStep 1e-45 over a z range
    // of 1. An infinite zStep gives a quotient of 0 and so no slices.
    if (!(q < 2147483648.0f))
        return;
    // The quotient is truncated. A z range of 2 with zStep 1 gives slices at 0 and 1 only, so the
    // profile at maxZ is never visited.
    const int n = int(q);
    Cloud slice;
    for (int i = 0; i < n; ++i) {
        // Each slice is only 0.0001 thick above zi. The upper edge is summed in double and then
        // narrowed to float.
        const float zi = float(i) * zStep + c.minZ;
        c.extract(slice, c.minX, c.maxX, c.minY, c.maxY, zi, float(double(zi) + 0.0001), false);
        const int m = slice.size();
        if (m == 0)
            continue;
        // top starts at 0 and ties go to the later point. If every y is negative or NaN, t stays
        // 0, and NaN heights are never chosen.
        float top = 0;
        int t = 0;
        for (int k = 0; k < m; ++k)
            if (slice.points.at(k).y >= top) {
                top = slice.points.at(k).y;
                t = k;
            }
        // left and right default to the slice ends. When no point at or below the running low lies
        // on one side of the peak, that side is kept whole.
        int left = 0, right = m - 1;
        float low = top;
        // Because of <=, the last minimum before the peak wins, and on the right the minimum
        // nearest the peak wins.
        for (int k = 0; k < t; ++k)
            if (slice.points.at(k).y <= low) {
                low = slice.points.at(k).y;
                left = k;
            }
        low = top;
        for (int k = m - 1; k > t; --k)
            if (slice.points.at(k).y <= low) {
                low = slice.points.at(k).y;
                right = k;
            }
        // Example: slice heights 5, 1, 3, 9, 4, 0, 2 give t = 3, left = 1 and right = 5, so the 5
        // and the 2 are dropped.
        for (int k = 0; k < m; ++k) {
            if (k >= left && k <= right)
                continue;
            const KVPointXYZ s = slice.points.at(k);
            // Points are matched by value, so every equal cloud point goes, duplicates included. A
            // slice point with a NaN coordinate matches nothing and stays. The loop runs backwards
            // so removeAt does not skip an index.
            for (int j = c.size() - 1; j >= 0; --j) {
                const KVPointXYZ& p = c.points.at(j);
                if (p.x == s.x && p.y == s.y && p.z == s.z)
                    c.points.removeAt(j);
            }
        }
        // The slice is reused for the next z, so it must be emptied here.
        slice.clear();
    }
}

// Order matters, and two NaN coordinates count as equal. ASSERT_* only returns from this helper,
// not from the calling test.
void expectSamePoints(const Cloud& a, const Cloud& b)
{
    ASSERT_EQ(a.size(), b.size());
    for (int i = 0; i < a.size(); ++i) {
        const KVPointXYZ& p = a.points.at(i);
        const KVPointXYZ& q = b.points.at(i);
        const bool same = (p.x == q.x || (std::isnan(p.x) && std::isnan(q.x)))
                          && (p.y == q.y || (std::isnan(p.y) && std::isnan(q.y)))
                          && (p.z == q.z || (std::isnan(p.z) && std::isnan(q.z)));
        ASSERT_TRUE(same) << "point " << i;
    }
}

// Points on a coarse lattice (so many lie on cell faces), a few loose ones and
// NaN coordinates.
Cloud latticeCloud(unsigned seed, int count)
{
    // Lattice coordinates are multiples of 0.25 from 0 to 4, so they often lie on cell faces.
    // About 1 point in 20 has a NaN x, 5 in 20 are loose, and the rest are on the lattice.
    std::mt19937 rng(seed);
    std::uniform_int_distribution<int> lattice(0, 16);
    std::uniform_real_distribution<float> loose(0.01f, 3.99f); // the lattice sets the bounds
    std::uniform_int_distribution<int> kind(0, 19);
    Cloud c;
    for (int i = 0; i < count; ++i) {
        const int k = kind(rng);
        if (k == 0)
            c += KVPointXYZ(NAN, loose(rng), loose(rng));
        else if (k < 6)
            c += KVPointXYZ(loose(rng), loose(rng), loose(rng));
        else
            c += KVPointXYZ(lattice(rng) * 0.25f, lattice(rng) * 0.25f, lattice(rng) * 0.25f);
    }
    return c;
}

} // namespace

// 1000 points at spacing 0.5 fill 0 to 4.5 on each axis, and one lone point sits at x 24.5. The
// index is built first so the test can show that removal invalidates it.
TEST(KVPointCloudFilters, CubicFilterDropsTheLonePoint)
{
    Cloud c;
    for (int i = 0; i < 10; ++i)
        for (int j = 0; j < 10; ++j)
            for (int k = 0; k < 10; ++k)
                c += KVPointXYZ(i * 0.5f, j * 0.5f, k * 0.5f);
    c += KVPointXYZ(24.5f, 0, 0);
    c.buildZIndex();
    EXPECT_EQ(c.cubicFilter(1, 3), 1);
    EXPECT_EQ(c.size(), 1000);
    EXPECT_EQ(c.points.last().x, 4.5f);
    EXPECT_FALSE(c.zIndexValid);
    EXPECT_EQ(c.maxX, 24.5f); // bounds are refreshed only when NaN, never narrowed
}

// Every case must remove nothing, and no filter may loop forever.
TEST(KVPointCloudFilters, NothingToWalk)
{
    struct Case
    {
        const char* what;
        float cellSize;
        int minPoints;
        std::vector<Xyz> pts;
        bool cubeCountOnly; // the neighbour filters do not compare the count first
    };
    const std::vector<Xyz> block = { { 0, 0, 0 }, { 1, 1, 1 }, { 50, 50, 50 } };
    // 1e6 + 1e-3 rounds back to 1e6 in float, since the float spacing near 1e6 is 0.0625, so the
    // cell start never moves. In the flat case minZ equals maxZ, so no z cell exists.
    const Case cases[] = {
        { "more minPoints than points", 1, 4, block, true },
        { "cell size 0", 0, 2, block, false },
        { "negative cell size", -1, 2, block, false },
        { "NaN cell size", NAN, 2, block, false },
        { "cell size too small to move the start", 1e-3f, 2, { { 1e6f, 0, 0 }, { 1e6f + 64, 1, 1 } }, false },
        { "cell size that stalls later", 3e-8f, 2, { { 0.5f, 0, 0 }, { 2.5f, 1e-6f, 1e-6f } }, false },
        { "flat in z", 1, 2, { { 0, 0, 0 }, { 1, 1, 0 }, { 50, 50, 0 } }, false },
    };
    for (const Case& k : cases) {
        SCOPED_TRACE(k.what);
        // When cubeCountOnly is set, only cubicFilter (filter 0) is run.
        for (int filter = 0; filter < (k.cubeCountOnly ? 1 : 3); ++filter) {
            Cloud c = cloudOfXyz(k.pts);
            const int removed = filter == 0   ? c.cubicFilter(k.cellSize, k.minPoints)
                                : filter == 1 ? c.cubicFilter2(k.cellSize, 0.5f, k.minPoints, false)
                                              : c.sphericalFilter2(k.cellSize, 0.5f, k.minPoints);
            EXPECT_EQ(removed, 0) << filter;
            EXPECT_EQ(c.size(), int(k.pts.size())) << filter;
        }
    }
}

TEST(KVPointCloudFilters, NeighbourFilterOnOneCell)
{
    // One cell of size 10 over all points: a tight pair and a point 5 or more away.
    const std::vector<Xyz> triple = { { 0, 0, 0 }, { 0.1f, 0, 0 }, { 5, 3, 4 } };
    Cloud c = cloudOfXyz(triple);
    EXPECT_EQ(c.cubicFilter2(10, 1, 3, false), 3); // 3 - 1 far < 3: the whole cell goes
    EXPECT_TRUE(c.isEmpty());

    // The extra point makes three near points. Only the point at (5, 3, 4) is far, and 4 - 1 = 3
    // is not below 3, so only it goes.
    std::vector<Xyz> four = triple;
    four.push_back({ 0.05f, 0.05f, 0 });
    c = cloudOfXyz(four);
    EXPECT_EQ(c.cubicFilter2(10, 1, 3, false), 1); // only the far point
    EXPECT_EQ(c.size(), 3);
    EXPECT_EQ(c.getIndexX(5), -1);

    c = cloudOfXyz(triple);
    EXPECT_EQ(c.cubicFilter2(10, 1, 2, false), 1); // the pair is kept
    EXPECT_EQ(xyzOf(c), (std::vector<Xyz>{ { 0, 0, 0 }, { 0.1f, 0, 0 } }));

    c = cloudOfXyz(triple);
    EXPECT_EQ(c.cubicFilter2(10, NAN, 2, false), 0); // no distance is above NaN

    c = cloudOfXyz(triple);
    EXPECT_EQ(c.cubicFilter2(10, 1, 4, false), 3); // too few points in the cell
}

// Only a neighbour farther than maxNeighbourDist makes a point lonely: four points
// each exactly 1 from its nearest neighbour stay, in cubes and in spheres alike.
// (The sphere of the one cell has its centre at (1, 1, 1) and radius 1.)
TEST(KVPointCloudFilters, NeighbourExactlyAtTheLimitIsKept)
{
    // (1, 1, 1) is exactly 1 from each other point, and the other points are √2 apart, so each
    // point's nearest distance is 1. One cell of size 2 holds all four points.
    const std::vector<Xyz> corner = { { 0, 1, 1 }, { 1, 0, 1 }, { 1, 1, 0 }, { 1, 1, 1 } };
    const float justBelow = std::nextafter(1.0f, 0.0f);
    struct Row {
        int shape; // 0 cubes, 1 spheres through cubicFilter2, 2 sphericalFilter2
        float maxDist;
        int deleted;
    };
    // Just below 1, all four points are far, and 4 - 4 = 0 < 2, so the whole cell goes.
    const Row rows[] = {
        { 0, 1.0f, 0 }, { 1, 1.0f, 0 }, { 2, 1.0f, 0 },
        { 0, justBelow, 4 }, { 1, justBelow, 4 }, { 2, justBelow, 4 },
    };
    for (const Row& row : rows) {
        Cloud c = cloudOfXyz(corner);
        const int deleted = row.shape == 2 ? c.sphericalFilter2(2, row.maxDist, 2)
                                           : c.cubicFilter2(2, row.maxDist, 2, row.shape == 1);
        EXPECT_EQ(deleted, row.deleted) << "shape " << row.shape << " maxDist " << row.maxDist;
        EXPECT_EQ(c.size(), 4 - row.deleted);
    }
}

TEST(KVPointCloudFilters, MatchTheCellByCellWalk)
{
    struct Case
    {
        float cellSize, maxDist;
        int minPoints;
    };
    // minPoints 1 means no cell is ever too small, so only the distance rule removes points.
    const Case cases[] = { { 1, 0.3f, 3 }, { 0.5f, 0.26f, 2 }, { 0.75f, 0.4f, 4 }, { 2, 0.2f, 5 }, { 0.25f, 0.3f, 1 } };
    for (unsigned seed = 1; seed <= 6; ++seed) {
        for (const Case& k : cases) {
            SCOPED_TRACE(testing::Message() << "seed " << seed << " cell " << k.cellSize);
            Cloud base = latticeCloud(seed, 400);
            {
                Cloud fast = base, slow = base;
                EXPECT_EQ(fast.cubicFilter(k.cellSize, k.minPoints), walkCubic(slow, k.cellSize, k.minPoints));
                expectSamePoints(fast, slow);
            }
            for (bool spherical : { false, true }) {
                SCOPED_TRACE(spherical);
                Cloud fast = base, slow = base;
                EXPECT_EQ(fast.cubicFilter2(k.cellSize, k.maxDist, k.minPoints, spherical),
                          walkNeighbours(slow, k.cellSize, k.maxDist, k.minPoints, spherical));
                expectSamePoints(fast, slow);
            }
            // sphericalFilter2 must give the same result as cubicFilter2 with spherical set.
            Cloud sphere = base, cube = base;
            EXPECT_EQ(sphere.sphericalFilter2(k.cellSize, k.maxDist, k.minPoints),
                      cube.cubicFilter2(k.cellSize, k.maxDist, k.minPoints, true));
            expectSamePoints(sphere, cube);
        }
    }
}

TEST(KVPointCloudFilters, FineGridOverFewPoints)
{
    // Far more x cells than points: the cells are found from the points alone.
    for (unsigned seed = 20; seed < 24; ++seed) {
        std::mt19937 rng(seed);
        std::uniform_real_distribution<float> along(0, 100);
        std::uniform_int_distribution<int> step(0, 3);
        Cloud base;
        for (int i = 0; i < 30; ++i) {
            // Every third x falls in 0 to 0.03, so some fine cells hold pairs, while the other
            // points spread over 0 to 100.
            const float x = i % 3 == 0 ? float(step(rng)) * 0.01f : along(rng);
            base += KVPointXYZ(x, float(step(rng)) * 0.005f, float(step(rng)) * 0.005f);
        }
        Cloud fast = base, slow = base;
        EXPECT_EQ(fast.cubicFilter(0.01f, 2), walkCubic(slow, 0.01f, 2));
        expectSamePoints(fast, slow);
        Cloud fast2 = base, slow2 = base;
        EXPECT_EQ(fast2.cubicFilter2(0.012f, 0.004f, 2, true), walkNeighbours(slow2, 0.012f, 0.004f, 2, true));
        expectSamePoints(fast2, slow2);
    }
}

TEST(KVPointCloudFilters, StaleBoundsAreUsedAsTheyAre)
{
    // Bounds narrower than the points: points beyond the last cell stay.
    for (unsigned seed = 10; seed < 13; ++seed) {
        Cloud base = latticeCloud(seed, 300);
        // These bounds are all set, so neither the filters nor refreshNaNBounds replace them.
        base.minX = 1;
        base.maxX = 3;
        base.minY = 0.5f;
        base.maxY = 3.5f;
        base.minZ = 0;
        base.maxZ = 2;
        Cloud fast = base, slow = base;
        EXPECT_EQ(fast.cubicFilter(0.5f, 3), walkCubic(slow, 0.5f, 3));
        expectSamePoints(fast, slow);
        Cloud fast2 = base, slow2 = base;
        EXPECT_EQ(fast2.sphericalFilter2(0.7f, 0.3f, 2), walkNeighbours(slow2, 0.7f, 0.3f, 2, true));
        expectSamePoints(fast2, slow2);
    }
}

TEST(KVPointCloudFilters, LongAxesAreWalkedWithoutStoringThem)
{
    std::mt19937 rng(7);
    std::uniform_real_distribution<float> coord(-3, 40);
    std::vector<float> coords;
    for (int i = 0; i < 500; ++i)
        coords.push_back(i % 50 == 0 ? NAN : i % 3 == 0 ? float(int(coord(rng))) * 0.1f : coord(rng));
    for (float margin : { 0.0f, 1e-4f }) {
        detail::GridAxis stored, walked;
        // The two axes differ only in their last argument, and stored() is true only for the
        // larger one. cellsOf must give the same answer, first and last cell, and float for every
        // coordinate.
        ASSERT_TRUE(stored.build(-2.5f, 37, 0.1f, 0.1f + margin * 7, margin, 1 << 20));
        ASSERT_TRUE(walked.build(-2.5f, 37, 0.1f, 0.1f + margin * 7, margin, 10));
        ASSERT_TRUE(stored.stored());
        ASSERT_FALSE(walked.stored());
        EXPECT_EQ(stored.cellCount(), walked.cellCount());
        walked.prepare(coords);
        for (size_t i = 0; i < coords.size(); ++i) {
            int64_t f1 = -7, l1 = -7, f2 = -7, l2 = -7;
            float s1 = 0, s2 = 0;
            const bool a = stored.cellsOf(i, coords[i], f1, l1, s1);
            const bool b = walked.cellsOf(i, coords[i], f2, l2, s2);
            ASSERT_EQ(a, b) << i;
            if (a) {
                EXPECT_EQ(f1, f2) << i;
                EXPECT_EQ(l1, l2) << i;
                EXPECT_EQ(s1, s2) << i;
            }
        }
    }
}

TEST(KVPointCloudFilters, ClearEdgeEffectCutsValleyToValley)
{
    // Slice order is the reverse of cloud order: heights 5, 1, 3, 9, 4, 0, 2 in the
    // slice are 2, 0, 4, 9, 3, 1, 5 in the cloud.
    const float heights[] = { 2, 0, 4, 9, 3, 1, 5 };
    Cloud c;
    // Three profiles sit at z 0, 1 and 2. zStep 1 gives two slices, so the profile at z 2 keeps
    // all 7 points.
    for (int z = 0; z < 3; ++z)
        for (int i = 0; i < 7; ++i)
            c += KVPointXYZ(float(i), heights[i], float(z));
    c.buildZIndex();
    c.clearEdgeEffect(1);
    // The profiles at 0 and 1 lose the 2 and the 5; the one at z = maxZ is not visited.
    ASSERT_EQ(c.size(), 5 + 5 + 7);
    for (int z = 0; z < 2; ++z)
        for (int i = 0; i < 5; ++i) {
            EXPECT_EQ(c.points.at(z * 5 + i).y, heights[i + 1]);
            EXPECT_EQ(c.points.at(z * 5 + i).z, float(z));
        }
    EXPECT_FALSE(c.zIndexValid);
    EXPECT_EQ(c.minY, 0.0f);
    EXPECT_EQ(c.maxY, 9.0f);
}

TEST(KVPointCloudFilters, ClearEdgeEffectWithoutSlicesOnlyRefreshesTheBounds)
{
    const std::vector<Xyz> pts = { { 0, 5, 0 }, { 1, 1, 0 }, { 2, 9, 0 }, { 3, 0, 0 }, { 4, 5, 0 }, { 0, 5, 1 } };
    // 0, -1 and NaN are refused. 2 exceeds the z range of 1, 1e-45 gives too large a quotient, and
    // INFINITY gives no slices. Each case cuts nothing but still refreshes the bounds.
    for (float zStep : { 0.0f, -1.0f, NAN, 2.0f, 1e-45f, INFINITY }) {
        SCOPED_TRACE(zStep);
        Cloud c = cloudOfXyz(pts);
        c.buildZIndex();
        c.clearEdgeEffect(zStep);
        EXPECT_EQ(c.size(), 6);
        EXPECT_TRUE(c.zIndexValid);
        EXPECT_EQ(c.maxX, 4.0f);
        EXPECT_EQ(c.maxZ, 1.0f);
    }
    Cloud noZ = cloudOfXyz({ { 0, 5, NAN }, { 1, 1, NAN } });
    noZ.clearEdgeEffect(1);
    EXPECT_EQ(noZ.size(), 2);
    EXPECT_EQ(noZ.maxX, 1.0f);
}

TEST(KVPointCloudFilters, ClearEdgeEffectMatchesTheSliceBySliceWalk)
{
    // Profiles with repeated points and NaN heights, at z spacings that give one
    // slice per profile, empty slices, and overlapping slices.
    struct Case
    {
        float zSpacing, zStep;
    };
    // Steps that equal the spacing give one slice per profile. Steps of half the spacing leave
    // empty slices. At a spacing of 0.00003, the 0.0001 slice thickness spans several profiles.
    const Case cases[] = { { 1, 1 }, { 1, 0.5f }, { 2, 1 }, { 0.00003f, 0.00004f }, { 0.5f, 0.3f } };
    for (unsigned seed = 1; seed <= 5; ++seed) {
        for (const Case& k : cases) {
            SCOPED_TRACE(testing::Message() << "seed " << seed << " spacing " << k.zSpacing << " step " << k.zStep);
            std::mt19937 rng(seed);
            std::uniform_int_distribution<int> small(0, 9);
            Cloud base;
            for (int profile = 0; profile < 8; ++profile) {
                const float z = 3.0f + float(profile) * k.zSpacing;
                for (int i = 0; i < 12; ++i) {
                    const int r = small(rng);
                    const float y = r == 0 ? NAN : float(small(rng)) - 2.0f;
                    // x is small / 3 in integer division, so it is 0 to 3, and points repeat.
                    base += KVPointXYZ(float(small(rng) / 3), y, z);
                }
            }
            Cloud fast = base, slow = base;
            fast.clearEdgeEffect(k.zStep);
            walkEdges(slow, k.zStep);
            expectSamePoints(fast, slow);
        }
    }
}

TEST(KVPointCloudFilters, InsulatingTapeBands)
{
    Cloud c;
    for (int z = 0; z <= 100; ++z)
        for (int x = 0; x < 3; ++x)
            c += KVPointXYZ(float(x), z <= 5 ? 2.0f : z >= 95 ? 4.0f : 7.0f, float(z));
    c.buildZIndex();
    // The call returns 3 and keeps only z strictly between 10 and 90, which is 79 profiles of 3
    // points.
    EXPECT_FLOAT_EQ(c.extractInsulatingTape(0, 0, 0, 5, 0, 5), 3.0f);
    ASSERT_EQ(c.size(), 79 * 3);
    for (const KVPointXYZ& p : c.points)
        EXPECT_TRUE(p.z > 10 && p.z < 90) << p.z;
    EXPECT_FALSE(c.zIndexValid);
    EXPECT_EQ(c.minZ, 0.0f); // the bounds of before the cut

    // An empty band gives NaN, and both ends are still cut.
    Cloud d;
    for (int z = 0; z <= 30; ++z)
        d += KVPointXYZ(0, 1, float(z));
    EXPECT_TRUE(std::isnan(d.extractInsulatingTape(0, 0, 100, 200, 0, 5)));
    EXPECT_EQ(d.size(), 9); // z 11 ... 19

    // Without any z there are no ends: nothing is cut.
    Cloud noZ = cloudOfXyz({ { 0, 1, NAN }, { 1, 2, NAN } });
    EXPECT_TRUE(std::isnan(noZ.extractInsulatingTape(0, 0, 0, 5, 0, 5)));
    EXPECT_EQ(noZ.size(), 2);
}
