/*
 * Checks the double-precision 2D helpers: LinePP segments given by two end points, LineABC lines
 * A·x + B·y + C = 0, and the conversion between them. It also covers point distance with a side
 * sign, line intersection, the foot of a perpendicular and the orthogonal least-squares fit lsd.
 * Finally it covers profile2contours, which groups a point sequence into contours by a gap and
 * hands back arrays the caller must free.
 */
#include "core/KVLinePrimitives.h"

#include <gtest/gtest.h>

#include <cmath>
#include <vector>

namespace {

using V = KVVector2D<double>;

// Points on y = 0, so contours can be compared by x alone.
std::vector<V> onXAxis(std::initializer_list<double> xs)
{
    std::vector<V> v;
    for (double x : xs)
        v.emplace_back(x, 0.0);
    return v;
}

// The contours as lists of x, releasing the arrays as the caller must.
std::vector<std::vector<double>> contoursOf(const std::vector<V>& pts, double gap)
{
    // The outputs start as non-null junk and -1, so the checks below see what the call actually
    // wrote.
    V** contours = reinterpret_cast<V**>(1);
    int count = -1;
    int* sizes = reinterpret_cast<int*>(1);
    // Each contour array and both outer arrays belong to the caller and are released with
    // delete[].
    profile2contours(pts.data(), int(pts.size()), gap, contours, count, sizes);
    std::vector<std::vector<double>> out;
    for (int k = 0; k < count; ++k) {
        out.emplace_back();
        for (int i = 0; i < sizes[k]; ++i)
            out.back().push_back(contours[k][i].x);
        delete[] contours[k];
    }
    // With no contours, both arrays come back as null.
    if (count == 0) {
        EXPECT_EQ(contours, nullptr);
        EXPECT_EQ(sizes, nullptr);
    }
    delete[] contours;
    delete[] sizes;
    return out;
}

} // namespace

TEST(KVLinePrimitives, Defaults)
{
    const V v;
    EXPECT_EQ(v.x, 0.0);
    EXPECT_EQ(v.y, 0.0);
    const LinePP s;
    EXPECT_EQ(s.x1 + s.y1 + s.x2 + s.y2, 0.0);
}

TEST(KVLinePrimitives, SegmentLineDistanceAndSide)
{
    const LinePP s{ 0, 0, 1, 0 };
    LineABC l;
    LinePP2LineABC(s, l);
    EXPECT_EQ(l.A, 0.0);
    EXPECT_EQ(l.B, 1.0);
    EXPECT_EQ(l.C, 0.0);
    EXPECT_EQ(l.A * 0 + l.B * 2 + l.C, 2.0); // left of the direction: positive

    const struct
    {
        V p;
        double distance;
        int side;
    } cases[] = { { V(0, 2), 2, -1 }, { V(5, -3), 3, 1 }, { V(7, 0), 0, 0 } };
    for (const auto& c : cases) {
        EXPECT_EQ(dist(s, c.p), c.distance);
        int side = 99;
        EXPECT_EQ(distWithDir(s, c.p, &side), c.distance);
        EXPECT_EQ(side, c.side);
        // A null side pointer is accepted.
        EXPECT_EQ(distWithDir(s, c.p, nullptr), c.distance);
    }

    // A zero-length segment gives NaN, and side 0.
    int side = 99;
    EXPECT_TRUE(std::isnan(distWithDir(LinePP{ 1, 1, 1, 1 }, V(0, 0), &side)));
    EXPECT_EQ(side, 0);

    const LinePP diagonal{ 1, 1, 4, 5 };
    LinePP2LineABC(diagonal, l);
    // The direction (3,4) has length 5. (-3,4) is (1,1) moved by (-4,3), which is perpendicular to
    // that direction, so its distance is 5.
    EXPECT_NEAR(l.A * l.A + l.B * l.B, 1.0, 1e-15);
    EXPECT_NEAR(dist(diagonal, V(1, 1)), 0.0, 1e-15);
    EXPECT_NEAR(dist(diagonal, V(-3, 4)), 5.0, 1e-12);
}

TEST(KVLinePrimitives, IntersectionAndFoot)
{
    LineABC l1, l2;
    LinePP2LineABC(LinePP{ 0, 0, 1, 1 }, l1);
    LinePP2LineABC(LinePP{ 0, 2, 2, 0 }, l2);
    V p;
    // y = x and x + y = 2 meet at (1,1).
    linesIntersection(l1, l2, p);
    EXPECT_NEAR(p.x, 1.0, 1e-12);
    EXPECT_NEAR(p.y, 1.0, 1e-12);

    // A line meets itself everywhere, so x comes out not finite.
    linesIntersection(l1, l1, p);
    EXPECT_FALSE(std::isfinite(p.x));

    const LineABC unnormalised{ 2, 0, -4 };
    V foot;
    // 2x - 4 = 0 is the line x = 2 with (A, B) not of unit length; the foot of (7,9) is still
    // (2,9).
    nearestLinePointToPoint(unnormalised, V(7, 9), foot);
    EXPECT_EQ(foot.x, 2.0);
    EXPECT_EQ(foot.y, 9.0);
}

TEST(KVLinePrimitives, OrthogonalLeastSquaresLine)
{
    LineABC l;
    const V diagonal[] = { V(0, 0), V(1, 1), V(2, 2) };
    // Points on y = x give the normal (-√½, √½); C is expected near 6e-8, not exactly 0.
    lsd(diagonal, 3, l);
    EXPECT_NEAR(l.A, -std::sqrt(0.5), 1e-7);
    EXPECT_NEAR(l.B, std::sqrt(0.5), 1e-7);
    EXPECT_NEAR(l.C, 6e-8, 2e-8);

    const V vertical[] = { V(0, 0), V(0, 1), V(0, 2) };
    lsd(vertical, 3, l);
    EXPECT_EQ(l.A, 1.0);
    EXPECT_EQ(l.B, 0.0);
    EXPECT_EQ(l.C, 0.0);

    const V horizontal[] = { V(-1, 3), V(0, 3.5), V(1, 3) };
    // The fitted horizontal line sits at the mean y: (3 + 3.5 + 3) / 3 = 19/6.
    lsd(horizontal, 3, l);
    EXPECT_NEAR(l.A, 0.0, 1e-7);
    EXPECT_NEAR(l.B, 1.0, 1e-12);
    EXPECT_NEAR(-l.C, 19.0 / 6.0, 1e-7);

    // No points give NaN in all three coefficients, and two coincident points give NaN A.
    lsd(diagonal, 0, l);
    EXPECT_TRUE(std::isnan(l.A) && std::isnan(l.B) && std::isnan(l.C));
    const V same[] = { V(1, 1), V(1, 1) };
    lsd(same, 2, l);
    EXPECT_TRUE(std::isnan(l.A));
}

TEST(KVLinePrimitives, Contours)
{
    using C = std::vector<std::vector<double>>;
    const double nan = std::nan("");
    const struct
    {
        std::vector<V> points;
        double gap;
        C expected;
    } cases[] = {
        { onXAxis({ 0, 1, 2, 10, 11, 3 }), 1.5, C{ { 0, 1, 2, 3 }, { 10, 11 } } },
        // Steps equal to the gap are searched, and a last point at exactly the gap qualifies.
        { onXAxis({ 0, 1, 2, 10, 11, 3 }), 1, C{ { 0, 1, 2, 3 }, { 10, 11 } } },
        // The nearest last point wins; a tie goes to the later contour.
        { onXAxis({ 0, 10, 20, 4 }), 7, C{ { 0, 4 }, { 10 }, { 20 } } },
        { onXAxis({ 0, 10, 20, 5 }), 6, C{ { 0 }, { 10, 5 }, { 20 } } },
        { onXAxis({ 4 }), 1, C{ { 4 } } },
        { onXAxis({ 0, 0.5, 1 }), nan, C{ { 0 }, { 0.5 }, { 1 } } },
        { {}, 1, C{} },
    };
    // First case: with gap 1.5, 0, 1 and 2 chain together, 10 starts a second contour and 11 joins
    // it. 3 joins the first, since its last point 2 is within 1.5. A NaN gap leaves every point
    // alone, and no points give no contours.
    for (const auto& c : cases)
        EXPECT_EQ(contoursOf(c.points, c.gap), c.expected);
}
