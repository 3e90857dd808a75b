/*
 * Tests getCoinHull, which walks around a point set the way a disc of the given radius rolls along
 * its outside. It returns point indices that start at the lowest point (least x on ties) and end
 * back at it. Small cases pin exact outputs, a huge radius is compared with a local monotone-chain
 * convex hull, and a small radius must enter a concave corner. A plain reference walk that scans
 * every point at each step runs alongside the library over awkward sets and radii. A hash of all
 * results is also pinned.
 */
#include "numerics/KVCoinHull.h"

#include "numerics/KVAngles.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <cstdint>
#include <limits>

using namespace KVMath;

namespace {

using V = KVVector2D<double>;

// Twice the signed area of the triangle o, a, b: positive when o to a to b turns
// counter-clockwise, zero when the three are collinear.
double cross(const V& o, const V& a, const V& b) { return (a.x - o.x) * (b.y - o.y) - (a.y - o.y) * (b.x - o.x); }

// Convex hull indices, counter-clockwise, starting at the lowest point (least x
// among equal y), by the monotone chain.
QList<int> convexHull(const QList<V>& pts)
{
    QList<int> idx;
    for (int i = 0; i < pts.size(); ++i)
        idx.append(i);
    // Sorting by x, then by y, lets the forward pass build the lower chain and the reversed pass
    // the upper one.
    std::sort(idx.begin(), idx.end(), [&](int a, int b) {
        return pts[a].x < pts[b].x || (pts[a].x == pts[b].x && pts[a].y < pts[b].y);
    });
    QList<int> h;
    for (int pass = 0; pass < 2; ++pass) {
        const int base = h.size();
        for (int k = 0; k < idx.size(); ++k) {
            const int i = pass == 0 ? idx[k] : idx[idx.size() - 1 - k];
            // A turn that is not strictly to the left pops the middle point, so collinear points
            // along an edge are dropped. The base bound keeps the upper pass from popping points
            // of the lower chain.
            while (h.size() >= base + 2 && cross(pts[h[h.size() - 2]], pts[h.last()], pts[i]) <= 0)
                h.removeLast();
            h.append(i);
        }
        // Each chain's last point is the first point of the other chain, so it is removed to avoid
        // a duplicate.
        h.removeLast();
    }
    // The chains start at the leftmost point; rotating to the lowest point (least x on ties)
    // matches where getCoinHull starts.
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
    // The list is pre-filled so the test also shows that stale entries are cleared. The expected
    // walk goes counter-clockwise from (0,0), index 3, and repeats 3 to close.
    QList<int> hull = {7, 7};
    ASSERT_TRUE(getCoinHull(pts, 1.0, hull));
    EXPECT_EQ(hull, (QList<int>{3, 2, 1, 0, 3}));
}

TEST(KVCoinHull, LargeRadiusTracesTheConvexHull)
{
    // Fixed pseudo-random points; general position, so no three hull points align.
    QList<V> pts;
    // A fixed linear congruential sequence keeps the set identical on every run. Bits 8 to 23 of
    // the state, divided by 65536, give a value in [0, 1).
    unsigned state = 12345u;
    auto next = [&]() {
        state = state * 1103515245u + 12345u;
        return double((state >> 8) & 0xFFFF) / 65536.0;
    };
    for (int i = 0; i < 60; ++i)
        pts.append(V(next() * 10.0 - 5.0, next() * 6.0 - 1.0));
    QList<int> hull;
    // A radius of 1e5 is so much wider than the spread of the points that the disc can rest only
    // on convex-hull vertices.
    ASSERT_TRUE(getCoinHull(pts, 1e5, hull));
    QList<int> expect = convexHull(pts);
    // The walk ends by repeating its first index, but the reference hull does not, so the
    // reference is closed here before comparing.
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
    // Index 0 is (0,0), the lowest and leftmost point of the L.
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
    // Empty input still succeeds and clears the stale entry. One point gives just that index, with
    // no closing repeat.
    QList<int> hull = {5};
    QList<V> none;
    EXPECT_TRUE(getCoinHull(none, 1.0, hull));
    EXPECT_TRUE(hull.isEmpty());

    QList<V> one = {V(3, 3)};
    EXPECT_TRUE(getCoinHull(one, 1.0, hull));
    EXPECT_EQ(hull, QList<int>{0});

    // Two points at the least y: the one of smaller x starts.
    QList<V> pts = {V(2, 0), V(5, 3), V(1, 0), V(3, 2)};
    // A zero, negative or NaN radius reaches no other point, and neither does 0.1, whose reach of
    // 0.2 is shorter than any gap here. The walk stops at once at index 2, (1,0), and closes on
    // it.
    for (double radius : {0.0, -1.0, std::numeric_limits<double>::quiet_NaN(), 0.1}) {
        EXPECT_TRUE(getCoinHull(pts, radius, hull));
        EXPECT_EQ(hull, (QList<int>{2, 2})) << radius;
    }
    ASSERT_TRUE(getCoinHull(pts, 100.0, hull));
    EXPECT_EQ(hull.first(), 2);

    // Duplicates and a NaN point are never candidates; the walk still closes.
    QList<V> dup = {V(0, 0), V(0, 0), V(1, 0), V(std::numeric_limits<double>::quiet_NaN(), 0.5), V(0.5, 1)};
    // Index 3 holds the NaN point, so its absence from the hull is the check.
    ASSERT_TRUE(getCoinHull(dup, 5.0, hull));
    EXPECT_EQ(hull.first(), hull.last());
    EXPECT_FALSE(hull.contains(3));
}

// Identity with the plain walk, which scans every point at every step. The walk
// below is that implementation, kept as the reference; the pinned fingerprints were
// taken from the library before its candidate search was indexed, so both hold the
// library to exactly the old choices, ties included.
namespace {

// Finds the next contact as the disc, touching current, turns on from the direction toCentre. For
// each point within 2*radius, w points from current toward the centre of a disc of that radius
// through both points. The smallest angle from toCentre to w wins, with the nearer point winning
// an exact angle tie. Returns -1 when no point is in reach.
int plainNextContact(const QList<V>& points, int current, V toCentre, double radius)
{
    const V& pc = points[current];
    int best = -1;
    double bestSine = 0.0, bestCosine = 1.0, bestDist = 0.0;
    for (int j = 0; j < points.size(); ++j) {
        if (j == current)
            continue;
        const V v(points[j].x - pc.x, points[j].y - pc.y);
        const double dist = std::sqrt(v.x * v.x + v.y * v.y);
        // The negated test also rejects NaN distances, and the zero test rejects exact copies of
        // current. A zero, negative or NaN radius therefore reaches nothing.
        if (!(dist <= 2.0 * radius) || dist == 0.0)
            continue;
        const double s = dist / (2.0 * radius);
        const double q = std::sqrt(1.0 - s * s);
        const V w(v.x * s + q * v.y, v.y * s - q * v.x);
        double sine, cosine;
        getSineCosineBetweenTwoVectors(toCentre, w, sine, cosine);
        // The first candidate is always taken; a result of 1 from the ordering means the new angle
        // is the smaller one.
        bool take = best < 0;
        if (!take) {
            const int cmp = isFirstAngleSmallerThanSecond(sine, cosine, bestSine, bestCosine);
            take = cmp == 1 || (cmp == 0 && dist < bestDist);
        }
        if (take) {
            best = j;
            bestSine = sine;
            bestCosine = cosine;
            bestDist = dist;
        }
    }
    return best;
}

// Reference walk: starts at the lowest point (least x on ties) with the disc below it, then keeps
// moving to the next contact. Returns true once the walk closes and false if it grows past twice
// the point count.
bool plainCoinHull(const QList<V>& points, double radius, QList<int>& hull)
{
    hull.clear();
    if (points.isEmpty())
        return true;
    if (points.size() == 1) {
        hull.append(0);
        return true;
    }
    int start = 0;
    for (int i = 1; i < points.size(); ++i)
        if (points[i].y < points[start].y || (points[i].y == points[start].y && points[i].x < points[start].x))
            start = i;
    hull.append(start);
    int current = start;
    // Pointing straight down puts the disc under the lowest point, outside the set.
    V toCentre(0.0, -1.0);
    for (;;) {
        const int next = plainNextContact(points, current, toCentre, radius);
        if (next < 0) {
            hull.append(start);
            return true;
        }
        hull.append(next);
        // v points from the new contact back to the previous one, and toCentre becomes the
        // direction from the new contact to the same disc centre. The next search therefore turns
        // on from where this one stopped.
        const V v(points[current].x - points[next].x, points[current].y - points[next].y);
        const double s = std::sqrt(v.x * v.x + v.y * v.y) / (2.0 * radius);
        const double q = std::sqrt(1.0 - s * s);
        toCentre = V(v.x * s - q * v.y, v.y * s + q * v.x);
        current = next;
        const int k = hull.size();
        auto same = [&](int a, int b) { return points[a].x == points[b].x && points[a].y == points[b].y; };
        // Closes when the last two entries repeat the first two by coordinates. The k != 2 guard
        // skips the first step, where those entries are trivially themselves, and removeLast drops
        // the repeated second point.
        if (k != 2 && same(hull[k - 1], hull[1]) && same(hull[k - 2], hull[0])) {
            hull.removeLast();
            return true;
        }
        // If the walk runs past twice the point count, the partial hull is left in place and the
        // call returns false.
        if (k > 2 * points.size())
            return false;
    }
}

struct HullSet
{
    const char* name;
    QList<V> points;
};

// Lattices (ties of angle and distance, collinear runs), duplicates, a jittered
// cloud, a ring with a hole, a long thin strip, tiny and huge scales.
QList<HullSet> hullSets()
{
    QList<HullSet> sets;
    unsigned state = 99u;
    auto rnd = [&]() {
        state = state * 1103515245u + 12345u;
        return double((state >> 8) & 0xFFFF) / 65536.0;
    };
    // A 25 by 20 unit lattice with a 7 by 10 hole, full of equal distances and equal angles.
    HullSet lattice{"lattice", {}};
    for (int y = 0; y < 20; ++y)
        for (int x = 0; x < 25; ++x)
            if (!(x > 6 && x < 14 && y > 4 && y < 15)) // a square hole
                lattice.points.append(V(x, y));
    sets.append(lattice);

    HullSet dups{"lattice with duplicates, shuffled", {}};
    for (int i = 0; i < 400; ++i) {
        const int x = int(rnd() * 18), y = int(rnd() * 12);
        dups.points.append(V(0.5 * x, 0.5 * y));
        // Every ninth point is appended twice, giving adjacent exact duplicates. Others repeat by
        // chance on the half-unit grid.
        if (i % 9 == 0)
            dups.points.append(V(0.5 * x, 0.5 * y));
    }
    sets.append(dups);

    HullSet jitter{"jittered cloud", {}};
    for (int i = 0; i < 600; ++i)
        jitter.points.append(V(rnd() * 30 - 10, rnd() * 8 + 100));
    sets.append(jitter);

    HullSet ring{"ring", {}};
    for (int i = 0; i < 500; ++i) {
        const double a = 2 * 3.14159265358979 * rnd();
        const double r = 6 + 2 * rnd();
        ring.points.append(V(r * std::cos(a), r * std::sin(a)));
    }
    sets.append(ring);

    HullSet strip{"collinear strip", {}};
    for (int i = 0; i < 300; ++i)
        strip.points.append(V(0.25 * (i % 150), i < 150 ? 0.0 : 0.25));
    sets.append(strip);

    HullSet tiny{"tiny scale", {}};
    // Squared distances here are around 1e-320, which falls in the subnormal range of double.
    for (int i = 0; i < 200; ++i)
        tiny.points.append(V(1e-160 * (i % 20), 1e-160 * (i / 20)));
    sets.append(tiny);

    HullSet huge{"huge scale", {}};
    // Spacing of 1e150 on an x offset of 1e160.
    for (int i = 0; i < 200; ++i)
        huge.points.append(V(1e150 * (i % 20) + 1e160, 1e150 * (i / 20)));
    sets.append(huge);

    HullSet odd{"NaN and infinite points", {}};
    for (int i = 0; i < 150; ++i)
        odd.points.append(V(i % 15, i / 15));
    // Index 17 gets a NaN x, index 40 an infinite x and index 41 a negatively infinite y. The last
    // lies below every other point, so the reference walk starts there.
    odd.points[17] = V(std::numeric_limits<double>::quiet_NaN(), 1);
    odd.points[40] = V(std::numeric_limits<double>::infinity(), 2);
    odd.points[41] = V(3, -std::numeric_limits<double>::infinity());
    sets.append(odd);
    return sets;
}

// Hashes the success flag, the hull length and each index. Each value's four low bytes are mixed
// in by xor then multiply, so a change in order or content almost surely changes the result.
uint64_t hullFingerprint(bool ok, const QList<int>& hull)
{
    uint64_t h = 14695981039346656037ull;
    auto mix = [&h](int v) {
        for (int b = 0; b < 4; ++b) {
            h ^= (unsigned(v) >> (8 * b)) & 0xFFu;
            h *= 1099511628211ull;
        }
    };
    mix(ok ? 1 : 0);
    mix(hull.size());
    for (int i : hull)
        mix(i);
    return h;
}

} // namespace

TEST(KVCoinHull, SameWalkAsThePlainScan)
{
    const double inf = std::numeric_limits<double>::infinity();
    // Radii run from subnormal-scale to huge, plus infinity and zero, against every set.
    const double radii[] = {0.5, 0.7071067811865476, 1.0, 1.2, 3.0, 50.0, 1e-300, 2e-160, 1e150, 1e300, inf, 0.0};
    const QList<HullSet> sets = hullSets();
    QList<uint64_t> prints;
    for (const HullSet& set : sets) {
        for (double radius : radii) {
            QList<int> expected, hull;
            const bool expectedOk = plainCoinHull(set.points, radius, expected);
            // Each library call gets its own copy of the set's points.
            QList<V> pts = set.points;
            const bool ok = getCoinHull(pts, radius, hull);
            EXPECT_EQ(ok, expectedOk) << set.name << " r=" << radius;
            EXPECT_EQ(hull, expected) << set.name << " r=" << radius;
            prints.append(hullFingerprint(ok, hull));
        }
    }
    // Folds each per-call hash, in order, into one value, so the pinned constant covers every set
    // and radius together.
    uint64_t all = 14695981039346656037ull;
    for (uint64_t p : prints) {
        all ^= p;
        all *= 1099511628211ull;
    }
    EXPECT_EQ(all, 18004281371558182807ull);
}
