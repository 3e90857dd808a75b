/*
 * Tests contour2lines, which cuts a sequence of points into straight pieces and reports the
 * indices where pieces meet (breaks) and one corner point per break. The approximate helper turns
 * the raw output arrays into vectors and releases them, so each test compares plain values. The
 * tests start with the first split: empty input, the deviation threshold, closed contours and
 * ties. They go on to refit passes, which intersect neighbouring fitted lines, merge pieces, move
 * inner breaks by the side rule that movedBreaks reproduces, and split a far corner in two when a
 * factor allows.
 */
#include "templates/KVPolyline.h"

#include "core/KVLinePrimitives.h"

#include <gtest/gtest.h>

#include <cmath>
#include <vector>

namespace {

using V = KVVector2D<double>;

// Result of one call: the break indices, the corner at each break, and whether the corners array
// came back null.
struct Polyline
{
    std::vector<int> breaks;
    std::vector<V> corners;
    bool cornersNull = false;
};

// Runs contour2lines on pts and copies out count breaks and, when present, as many corners; the
// factor defaults to 1e300, which the far-corner test uses as its off setting.
Polyline approximate(const std::vector<V>& pts, double deviation, int passes, double factor = 1e300)
{
    // Both arrays start non-null and the count starts at -1, so an empty or null result can only
    // come from contour2lines setting them.
    int* breaks = reinterpret_cast<int*>(1);
    int count = -1;
    V* corners = reinterpret_cast<V*>(1);
    contour2lines(pts.data(), int(pts.size()), deviation, passes, factor, breaks, count, corners);
    Polyline out;
    // Recorded before the loop, since for a single point the breaks are filled while corners stay
    // null.
    out.cornersNull = corners == nullptr;
    for (int i = 0; i < count; ++i) {
        out.breaks.push_back(breaks[i]);
        if (corners)
            out.corners.push_back(corners[i]);
    }
    // The arrays become the caller's and are released here with delete[], whether or not corners
    // is null.
    delete[] breaks;
    delete[] corners;
    return out;
}

// Horizontal arm from (0, 0) to (8, 0), a rounded corner, vertical arm up to (10, 10).
std::vector<V> roundedCorner()
{
    // The horizontal arm takes indices 0 to 8, the two rounding points 9 and 10, and the vertical
    // arm 11 to 19.
    std::vector<V> pts;
    for (int x = 0; x <= 8; ++x)
        pts.emplace_back(x, 0);
    pts.emplace_back(9, 0.2);
    pts.emplace_back(9.8, 1);
    for (int y = 2; y <= 10; ++y)
        pts.emplace_back(10, y);
    return pts;
}

// The side rule that moves inner breaks between refit passes, applied to the
// result of one pass.
std::vector<int> movedBreaks(const std::vector<V>& p, std::vector<int> breaks, const std::vector<V>& corners)
{
    // Normalised line through a and b as A x + B y + C = 0 with (A, B) a unit normal, so the left
    // side gives a point's signed distance.
    auto line = [](const V& a, const V& b, double& A, double& B, double& C) {
        const double dx = b.x - a.x, dy = b.y - a.y, L = std::sqrt(dx * dx + dy * dy);
        A = -dy / L;
        B = dx / L;
        C = -(A * a.x + B * a.y);
    };
    for (size_t m = 0; m + 2 < breaks.size(); ++m) {
        double A1, B1, C1, A2, B2, C2;
        line(corners[m], corners[m + 1], A1, B1, C1);
        line(corners[m + 1], corners[m + 2], A2, B2, C2);
        // Sign of the difference between the signed distances to the two neighbouring lines; a
        // point with the same sign as the start break breaks[m] is on the earlier piece's side.
        auto side = [&](int k) { return (A1 - A2) * p[k].x + (B1 - B2) * p[k].y + (C1 - C2) > 0; };
        const bool s0 = side(breaks[m]);
        int k = breaks[m + 1];
        // On the start's side the break moves forward over following points on that side, at most
        // to one before the next break; otherwise it moves back while the previous point is on the
        // other side, at least to one after the previous break, so it stays strictly between its
        // neighbours.
        if (side(k) == s0) {
            while (k < breaks[m + 2] - 1 && side(k + 1) == s0)
                ++k;
        } else {
            while (k > breaks[m] + 1 && side(k - 1) != s0)
                --k;
        }
        // Written back in place, so the next inner break is measured against this moved break as
        // its start.
        breaks[m + 1] = k;
    }
    return breaks;
}

TEST(Contour2Lines, NoPointsGivesNothingAndOnePointOneBreakWithoutCorners)
{
    // No points and no refit passes give no breaks and a null corners array.
    const Polyline none = approximate({}, 1.0, 0);
    EXPECT_TRUE(none.breaks.empty());
    EXPECT_TRUE(none.cornersNull);

    // A single point gives the one break 0, and corners stay null even with two passes requested.
    const Polyline one = approximate({ V(3, 4) }, 1.0, 2);
    EXPECT_EQ(one.breaks, std::vector<int>({ 0 }));
    EXPECT_TRUE(one.cornersNull);
}

TEST(Contour2Lines, StraightRunKeepsItsEndsAsCorners)
{
    const std::vector<V> pts{ V(0, 0), V(1, 0.01), V(2, -0.01), V(3, 0), V(4, 0) };
    // The wobble of 0.01 stays under the deviation of 0.5, so only the ends break, and with no
    // refit pass the corners are the end points exactly.
    const Polyline p = approximate(pts, 0.5, 0);
    EXPECT_EQ(p.breaks, std::vector<int>({ 0, 4 }));
    ASSERT_EQ(p.corners.size(), 2u);
    EXPECT_EQ(p.corners[0].x, 0);
    EXPECT_EQ(p.corners[1].x, 4);
    EXPECT_EQ(p.corners[1].y, 0);
}

TEST(Contour2Lines, DeviationOfZeroOrLessBreaksAtEveryPoint)
{
    const std::vector<V> pts{ V(0, 0), V(1, 0), V(2, 0), V(3, 0), V(4, 0) };
    // The points lie exactly on their chord, yet each becomes a break: a distance of zero is not
    // within a deviation of zero or below.
    for (double d : { 0.0, -1.0 })
        EXPECT_EQ(approximate(pts, d, 0).breaks, std::vector<int>({ 0, 1, 2, 3, 4 })) << d;
}

TEST(Contour2Lines, ClosedContourSplitsFirstAtItsSecondPoint)
{
    const std::vector<V> square{ V(0, 0), V(1, 0), V(1, 1), V(0, 1), V(0, 0) };
    // The chord of a closed contour has no direction: the second point is taken;
    // then (1,1) and (0,1) tie and the lower index wins, below the deviation.
    EXPECT_EQ(approximate(square, 10.0, 0).breaks, std::vector<int>({ 0, 1, 4 }));
}

TEST(Contour2Lines, TiesGoToTheLowerIndex)
{
    // Traced: (1,1) and (2,1) are both 1 from the chord y = 0, above 0.5, and index 1 is taken; on
    // the piece from (1,1) to (3,0), (2,1) lies 1/sqrt(5), about 0.447, away, under 0.5, so
    // nothing more breaks. The mirrored list breaks at its index 1 too, now the point (2,1).
    const std::vector<V> pts{ V(0, 0), V(1, 1), V(2, 1), V(3, 0) };
    EXPECT_EQ(approximate(pts, 0.5, 0).breaks, std::vector<int>({ 0, 1, 3 }));
    const std::vector<V> mirrored{ V(3, 0), V(2, 1), V(1, 1), V(0, 0) };
    EXPECT_EQ(approximate(mirrored, 0.5, 0).breaks, std::vector<int>({ 0, 1, 3 }));
}

TEST(Contour2Lines, OneRefitPassIntersectsTheFittedLines)
{
    // Eleven points along y = 0 and ten up x = 10, indices 0 to 20 with the corner at 10.
    std::vector<V> pts;
    for (int x = 0; x <= 10; ++x)
        pts.emplace_back(x, 0);
    for (int y = 1; y <= 10; ++y)
        pts.emplace_back(10, y);
    // After one refit pass the middle corner is where the fits y = 0 and x = 10 meet, (10, 0), and
    // the end corners lie on their fits at (0, 0) and (10, 10).
    const Polyline p = approximate(pts, 0.5, 1);
    EXPECT_EQ(p.breaks, std::vector<int>({ 0, 10, 20 }));
    ASSERT_EQ(p.corners.size(), 3u);
    const double expected[3][2] = { { 0, 0 }, { 10, 0 }, { 10, 10 } };
    for (int i = 0; i < 3; ++i) {
        EXPECT_NEAR(p.corners[i].x, expected[i][0], 1e-6) << i;
        EXPECT_NEAR(p.corners[i].y, expected[i][1], 1e-6) << i;
    }
}

TEST(Contour2Lines, NegativeRefitPassesCountAsNone)
{
    const std::vector<V> pts = roundedCorner();
    const Polyline none = approximate(pts, 0.5, 0);
    // Passes of -3 act like 0: same breaks, and every corner is still the input point at its
    // break, compared exactly.
    const Polyline negative = approximate(pts, 0.5, -3);
    EXPECT_EQ(negative.breaks, none.breaks);
    ASSERT_EQ(negative.corners.size(), none.breaks.size());
    for (size_t i = 0; i < none.breaks.size(); ++i) {
        EXPECT_EQ(negative.corners[i].x, pts[size_t(none.breaks[i])].x);
        EXPECT_EQ(negative.corners[i].y, pts[size_t(none.breaks[i])].y);
    }
}

TEST(Contour2Lines, BreaksMoveByTheSideRuleOnlyBetweenPasses)
{
    const std::vector<V> pts{ V(0, -0.1), V(1, 0),   V(2, 0),   V(3, 0),   V(4, 0),
                              V(5, 0.2),  V(6, 0.2), V(7, 0.1), V(8, 0.1), V(9, 0) };
    const Polyline split = approximate(pts, 0.15, 0);
    const Polyline once = approximate(pts, 0.15, 1);
    const Polyline twice = approximate(pts, 0.15, 2);
    EXPECT_EQ(split.breaks, std::vector<int>({ 0, 5, 9 }));
    // One pass leaves the breaks of the first split as they are; only a second pass sees them
    // moved.
    EXPECT_EQ(once.breaks, split.breaks);
    // movedBreaks applies the rule to the one-pass breaks and corners and moves break 5 to 6; the
    // two-pass result must equal it.
    const std::vector<int> moved = movedBreaks(pts, once.breaks, once.corners);
    EXPECT_EQ(moved, std::vector<int>({ 0, 6, 9 }));
    EXPECT_EQ(twice.breaks, moved);
}

TEST(Contour2Lines, RefitMergesAPieceWhoseCornerFallsOutsideAndFitsTheMergedPieceAgain)
{
    const std::vector<V> pts{ V(4, 7), V(1, 0), V(3, 0), V(4, 6), V(1, 0), V(2, 4) };
    // Without a refit pass the sequence breaks at 2, 3 and 4; one pass drops break 2 and fits
    // points 0 to 3 as one piece.
    EXPECT_EQ(approximate(pts, 2.0, 0).breaks, std::vector<int>({ 0, 2, 3, 4, 5 }));
    const Polyline p = approximate(pts, 2.0, 1);
    EXPECT_EQ(p.breaks, std::vector<int>({ 0, 3, 4, 5 }));
    // The first corner lies on the line fitted through the merged points 0..3.
    LineABC merged;
    // lsd is given the first four points, those of the merged piece 0..3.
    lsd(pts.data(), 4, merged);
    V expected;
    nearestLinePointToPoint(merged, pts[0], expected);
    ASSERT_EQ(p.corners.size(), 4u);
    EXPECT_DOUBLE_EQ(p.corners[0].x, expected.x);
    EXPECT_DOUBLE_EQ(p.corners[0].y, expected.y);
}

TEST(Contour2Lines, CornerOfParallelFitsStaysAtItsBreak)
{
    // Collinear points with no deviation allowed: every point is a break and
    // neighbouring fits are exactly parallel, so their intersection is not finite.
    std::vector<V> pts;
    for (int i = 0; i < 6; ++i)
        pts.emplace_back(i, 0);
    // With deviation 0 every point breaks, and each pair of neighbouring pieces is fitted along
    // the same line y = 0.
    const Polyline p = approximate(pts, 0.0, 1);
    EXPECT_EQ(p.breaks, std::vector<int>({ 0, 1, 2, 3, 4, 5 }));
    ASSERT_EQ(p.corners.size(), 6u);
    for (int i = 0; i < 6; ++i) {
        EXPECT_TRUE(std::isfinite(p.corners[i].x) && std::isfinite(p.corners[i].y)) << i;
        EXPECT_NEAR(p.corners[i].x, i, 1e-6) << i;
        EXPECT_NEAR(p.corners[i].y, 0, 1e-6) << i;
    }
}

TEST(Contour2Lines, FarCornersSplitOnlyWithASmallFactor)
{
    struct Case
    {
        const char* name;
        std::vector<V> pts;
        double factor;
    };
    // The point of a spike at the end of the horizontal arm, (20, -1), lies on the vertical arm:
    // its corner lies far from the horizontal fit only.
    const auto spike = [](int verticalArm) {
        std::vector<V> pts;
        // Twenty points along y = 0, the spike point at index 20, then the vertical arm from index
        // 21 on.
        for (int x = 0; x <= 19; ++x)
            pts.emplace_back(x, 0);
        pts.emplace_back(20, -1);
        for (int y = 1; y <= verticalArm; ++y)
            pts.emplace_back(20, y);
        return pts;
    };
    // With arms of 20 and 5, the shorter arm measures the corner: a factor that splits it
    // against that arm would not against the longer one.
    const Case cases[] = {
        {"rounded corner, off both arms", roundedCorner(), 0.01},
        {"spike off one arm", spike(20), 0.01},
        {"spike, arms of unequal length", spike(5), 0.1},
    };
    // The spike with arms of 20 and 5 stays at three breaks under a factor of 0.2, while its case
    // below splits under 0.1.
    EXPECT_EQ(approximate(spike(5), 1.0, 1, 0.2).breaks.size(), 3u);
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        const std::vector<V>& pts = c.pts;
        // A factor of 1e300 keeps the single corner as the reference split.
        const Polyline off = approximate(pts, 1.0, 1, 1e300);
        const Polyline on = approximate(pts, 1.0, 1, c.factor);
        ASSERT_EQ(off.breaks.size(), 3u);
        ASSERT_EQ(on.breaks.size(), 4u);
        // The added break repeats the old index: both new vertices belong to the same input point.
        EXPECT_EQ(on.breaks[1], on.breaks[2]);
        EXPECT_EQ(on.breaks[1], off.breaks[1]);
        // The two new vertices are the feet of the break point on the two lines.
        const V q = pts[size_t(off.breaks[1])];
        // Foot of q on the line through a and b, from t = (q - a)·(b - a) / |b - a|²; the one-pass
        // corners of the unsplit run stand for the two fitted lines.
        auto foot = [&](const V& a, const V& b) {
            const double dx = b.x - a.x, dy = b.y - a.y, t = ((q.x - a.x) * dx + (q.y - a.y) * dy) / (dx * dx + dy * dy);
            return V(a.x + t * dx, a.y + t * dy);
        };
        const V a = foot(off.corners[0], off.corners[1]);
        const V b = foot(off.corners[1], off.corners[2]);
        EXPECT_NEAR(on.corners[1].x, a.x, 1e-9);
        EXPECT_NEAR(on.corners[1].y, a.y, 1e-9);
        EXPECT_NEAR(on.corners[2].x, b.x, 1e-9);
        EXPECT_NEAR(on.corners[2].y, b.y, 1e-9);
    }
}

} // namespace
