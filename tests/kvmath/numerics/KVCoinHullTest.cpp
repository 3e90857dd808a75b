#include "numerics/KVCoinHull.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <limits>

using namespace KVMath;

namespace {

using V = KVVector2D<double>;

double cross(const V& o, const V& a, const V& b) { return (a.x - o.x) * (b.y - o.y) - (a.y - o.y) * (b.x - o.x); }

// Convex hull indices, counter-clockwise, starting at the lowest point (least x
// among equal y), by the monotone chain.
QList<int> convexHull(const QList<V>& pts)
{
    QList<int> idx;
    for (int i = 0; i < pts.size(); ++i)
        idx.append(i);
    std::sort(idx.begin(), idx.end(), [&](int a, int b) {
        return pts[a].x < pts[b].x || (pts[a].x == pts[b].x && pts[a].y < pts[b].y);
    });
    QList<int> h;
    for (int pass = 0; pass < 2; ++pass) {
        const int base = h.size();
        for (int k = 0; k < idx.size(); ++k) {
            const int i = pass == 0 ? idx[k] : idx[idx.size() - 1 - k];
            while (h.size() >= base + 2 && cross(pts[h[h.size() - 2]], pts[h.last()], pts[i]) <= 0)
                h.removeLast();
            h.append(i);
        }
        h.removeLast();
    }
    int start = 0;
    for (int k = 1; k < h.size(); ++k) {
        const V& p = pts[h[k]];
        const V& s = pts[h[start]];
        if (p.y < s.y || (p.y == s.y && p.x < s.x))
            start = k;
    }
    QList<int> out;
    for (int k = 0; k < h.size(); ++k)
        out.append(h[(start + k) % h.size()]);
    return out;
}

} // namespace

TEST(KVCoinHull, UnitSquare)
{
    QList<V> pts = {V(0, 1), V(1, 1), V(1, 0), V(0, 0)};
    QList<int> hull = {7, 7};
    ASSERT_TRUE(getCoinHull(pts, 1.0, hull));
    EXPECT_EQ(hull, (QList<int>{3, 2, 1, 0, 3}));
}

TEST(KVCoinHull, LargeRadiusTracesTheConvexHull)
{
    // Fixed pseudo-random points; general position, so no three hull points align.
    QList<V> pts;
    unsigned state = 12345u;
    auto next = [&]() {
        state = state * 1103515245u + 12345u;
        return double((state >> 8) & 0xFFFF) / 65536.0;
    };
    for (int i = 0; i < 60; ++i)
        pts.append(V(next() * 10.0 - 5.0, next() * 6.0 - 1.0));
    QList<int> hull;
    ASSERT_TRUE(getCoinHull(pts, 1e5, hull));
    QList<int> expect = convexHull(pts);
    expect.append(expect.first());
    EXPECT_EQ(hull, expect);
}

TEST(KVCoinHull, SmallRadiusFollowsAConcaveOutline)
{
    // An L of grid points at spacing 1; a disc of radius 0.6 cannot bridge the
    // diagonal (1.41) and so walks into the inner corner at (1, 1).
    QList<V> pts;
    for (int x = 0; x <= 3; ++x)
        for (int y = 0; y <= 3; ++y)
            if (x <= 1 || y <= 1)
                pts.append(V(x, y));
    QList<int> hull;
    ASSERT_TRUE(getCoinHull(pts, 0.6, hull));
    ASSERT_GE(hull.size(), 2);
    EXPECT_EQ(hull.first(), 0);
    EXPECT_EQ(hull.last(), 0);
    bool throughInnerCorner = false;
    for (int i : hull)
        throughInnerCorner = throughInnerCorner || (pts[i].x == 1 && pts[i].y == 1);
    EXPECT_TRUE(throughInnerCorner);
    // The boundary of the L: 12 points, walked once, plus the return to the start.
    EXPECT_EQ(hull.size(), 13);
}

TEST(KVCoinHull, StartPointAndDegenerateInput)
{
    QList<int> hull = {5};
    QList<V> none;
    EXPECT_TRUE(getCoinHull(none, 1.0, hull));
    EXPECT_TRUE(hull.isEmpty());

    QList<V> one = {V(3, 3)};
    EXPECT_TRUE(getCoinHull(one, 1.0, hull));
    EXPECT_EQ(hull, QList<int>{0});

    // Two points at the least y: the one of smaller x starts.
    QList<V> pts = {V(2, 0), V(5, 3), V(1, 0), V(3, 2)};
    for (double radius : {0.0, -1.0, std::numeric_limits<double>::quiet_NaN(), 0.1}) {
        EXPECT_TRUE(getCoinHull(pts, radius, hull));
        EXPECT_EQ(hull, (QList<int>{2, 2})) << radius;
    }
    ASSERT_TRUE(getCoinHull(pts, 100.0, hull));
    EXPECT_EQ(hull.first(), 2);

    // Duplicates and a NaN point are never candidates; the walk still closes.
    QList<V> dup = {V(0, 0), V(0, 0), V(1, 0), V(std::numeric_limits<double>::quiet_NaN(), 0.5), V(0.5, 1)};
    ASSERT_TRUE(getCoinHull(dup, 5.0, hull));
    EXPECT_EQ(hull.first(), hull.last());
    EXPECT_FALSE(hull.contains(3));
}
