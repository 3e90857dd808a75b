// Outline edits inside a rectangle, and the proper-crossing test they rely on.

#include "templates/KVContours.h"
#include "templates/KVRectanglePolygons.h"

#include "Segments.h"

#include <gtest/gtest.h>

#include <cmath>
#include <cstdlib>

using namespace KVMath;

namespace {

using V = KVVector2D<double>;

// A closed polygon through the points (the last joins back to the first).
QList<LinePP> closed(std::initializer_list<std::pair<double, double>> pts)
{
    // Segment i runs from point i to point i + 1 and the last from the final point back to the
    // first, so n points give n segments.
    QList<LinePP> polygon;
    std::vector<std::pair<double, double>> v(pts);
    for (size_t i = 0; i < v.size(); ++i) {
        const auto& a = v[i];
        const auto& b = v[(i + 1) % v.size()];
        polygon.append(seg(a.first, a.second, b.first, b.second));
    }
    return polygon;
}

bool same(const LinePP& a, const LinePP& b)
{
    // Exact coordinate comparison with endpoints in order, so a reversed segment does not match.
    return a.x1 == b.x1 && a.y1 == b.y1 && a.x2 == b.x2 && a.y2 == b.y2;
}

bool samePolygon(const QList<LinePP>& a, const QList<LinePP>& b)
{
    if (a.size() != b.size())
        return false;
    for (int i = 0; i < a.size(); ++i)
        if (!same(a[i], b[i]))
            return false;
    return true;
}

// A square with its lower right corner bevelled; the rectangle holds the bevel.
const V kCorner1(7, -1), kCorner2(11, 3);

} // namespace

TEST(SegmentsCross, OnlyProperCrossings)
{
    struct Case
    {
        V a, b, c, d;
        bool cross;
    };
    // Only a crossing through the inside of both segments counts; the last case is the first with
    // one segment reversed, and it still crosses.
    const Case cases[] = {
        {V(0, 0), V(2, 2), V(0, 2), V(2, 0), true},
        {V(0, 0), V(2, 2), V(1, 1), V(3, 0), false},  // end on the other segment
        {V(0, 0), V(2, 0), V(1, 0), V(3, 0), false},  // collinear overlap
        {V(0, 0), V(2, 0), V(2, 0), V(2, 5), false},  // touching ends
        {V(0, 0), V(1, 1), V(3, 0), V(0, 3), false},  // short of each other
        {V(0, 0), V(2, 2), V(2, 0), V(0, 2), true},
    };
    for (const Case& c : cases)
        EXPECT_EQ(segmentsCross(c.a, c.b, c.c, c.d), c.cross) << c.a.x << "," << c.a.y << " " << c.c.x;
}

TEST(RectanglePolygons, OneIntersectionReplacesTheInsidePartByACorner)
{
    // The rectangle spans (7, -1) to (11, 3): the bevel (8, 0)–(10, 2) lies inside, while (0,
    // 0)–(8, 0) crosses x = 7 and (10, 2)–(10, 10) crosses y = 3.
    QList<LinePP> polygon = closed({{0, 0}, {8, 0}, {10, 2}, {10, 10}, {0, 10}});
    // The rectangle corners are passed in swapped order here; the two crossing segments are
    // extended to meet at (10, 0), which replaces the bevel.
    ASSERT_TRUE(makeOneIntersectionInRectangle(polygon, kCorner2, kCorner1));
    const QList<LinePP> expected = closed({{0, 0}, {10, 0}, {10, 10}, {0, 10}});
    EXPECT_TRUE(samePolygon(polygon, expected));
}

TEST(RectanglePolygons, OneIntersectionAcrossTheStart)
{
    QList<LinePP> polygon = closed({{8, 0}, {10, 2}, {10, 10}, {0, 10}, {0, 0}});
    // The bevel is the first segment here: the result starts after it with (10, 0)–(10, 10) and
    // ends with the extended (0, 0)–(10, 0).
    ASSERT_TRUE(makeOneIntersectionInRectangle(polygon, kCorner1, kCorner2));
    ASSERT_EQ(polygon.size(), 4);
    EXPECT_TRUE(same(polygon[0], seg(10, 0, 10, 10)));
    EXPECT_TRUE(same(polygon[3], seg(0, 0, 10, 0)));
}

TEST(RectanglePolygons, PolynomJoinsTheCrossingSegmentsSmoothly)
{
    const QList<LinePP> original = closed({{0, 0}, {8, 0}, {10, 2}, {10, 10}, {0, 10}});
    QList<LinePP> polygon = original;
    ASSERT_TRUE(makePolynomInRectangle(polygon, kCorner1, kCorner2));
    // More than five segments: the bevel gives way to a curve of several short steps between the
    // kept first segment and the kept last three.
    ASSERT_GT(polygon.size(), 5);
    EXPECT_TRUE(same(polygon[0], original[0]));
    for (int k = 0; k < 3; ++k)
        EXPECT_TRUE(same(polygon[polygon.size() - 3 + k], original[2 + k]));
    // The curve starts at the first crossing segment's end and reaches the end of the
    // inside segment, in short steps.
    EXPECT_NEAR(polygon[1].x1, 8, 1e-5);
    EXPECT_NEAR(polygon[1].y1, 0, 1e-5);
    EXPECT_NEAR(polygon[polygon.size() - 4].x2, 10, 1e-5);
    EXPECT_NEAR(polygon[polygon.size() - 4].y2, 2, 1e-5);
    // Each curve step is under 0.2 long.
    for (int i = 1; i < polygon.size() - 3; ++i)
        EXPECT_LT(std::hypot(polygon[i].x2 - polygon[i].x1, polygon[i].y2 - polygon[i].y1), 0.2);
}

TEST(RectanglePolygons, PolynomAcrossTheStartAppendsTheCurve)
{
    const QList<LinePP> original = closed({{8, 0}, {10, 2}, {10, 10}, {0, 10}, {0, 0}});
    QList<LinePP> polygon = original;
    // With the bevel first, the original segments 1 to 4 lead unchanged and the curve is appended
    // after them, from x = 8 to (10, 2).
    ASSERT_TRUE(makePolynomInRectangle(polygon, kCorner1, kCorner2));
    for (int k = 0; k < 4; ++k)
        EXPECT_TRUE(same(polygon[k], original[1 + k]));
    EXPECT_NEAR(polygon[4].x1, 8, 1e-5);
    EXPECT_NEAR(polygon.last().x2, 10, 1e-5);
    EXPECT_NEAR(polygon.last().y2, 2, 1e-5);
}

TEST(RectanglePolygons, RefusalsLeaveThePolygonAsItIs)
{
    struct Case
    {
        const char* name;
        QList<LinePP> polygon;
        bool oneIntersection; // what makeOneIntersectionInRectangle gives
        bool polynom;         // what makePolynomInRectangle gives
    };
    // In "touches a corner" the segment from (5, 5) to (9, 1) passes through the rectangle corner
    // (7, 3); in "runs along an edge" the segment at y = 3 lies on the top edge. The last two
    // cases split the edits: parallel crossing segments have no meeting point but allow a curve,
    // and adjacent ones the reverse.
    const Case cases[] = {
        {"two segments", QList<LinePP>{seg(0, 0, 9, 1), seg(9, 1, 0, 0)}, false, false},
        {"touches a corner", closed({{0, 0}, {5, 5}, {9, 1}, {7, 3}, {0, 8}}), false, false},
        {"runs along an edge", closed({{0, 0}, {5, 3}, {12, 3}, {12, 10}}), false, false},
        {"no crossing", closed({{0, 0}, {5, 0}, {5, 5}}), false, false},
        {"four crossings", closed({{0, 0}, {8, 0}, {8, 2}, {12, 2}, {12, 0.5}, {8, 0.5}, {8, -5}}), false, false},
        {"parallel crossing segments", closed({{0, 0}, {8, 0}, {9, -0.5}, {10, 0}, {20, 0}, {20, 10}}), false,
         true},
        {"adjacent crossing segments", closed({{0, 0}, {9, 0.5}, {12, 0}, {12, 10}}), true, false},
    };
    for (const Case& c : cases) {
        QList<LinePP> polygon = c.polygon;
        EXPECT_EQ(makePolynomInRectangle(polygon, kCorner1, kCorner2), c.polynom) << c.name;
        // Only a refusal must leave the polygon untouched; a success is not checked here.
        if (!c.polynom) {
            EXPECT_TRUE(samePolygon(polygon, c.polygon)) << c.name;
        }
        // Reset from the case so the second edit starts from the same polygon.
        polygon = c.polygon;
        EXPECT_EQ(makeOneIntersectionInRectangle(polygon, kCorner1, kCorner2), c.oneIntersection) << c.name;
        if (!c.oneIntersection) {
            EXPECT_TRUE(samePolygon(polygon, c.polygon)) << c.name;
        }
    }
}

TEST(RectanglePolygons, RandomPolygonsDoNotCrash)
{
    // Fixed seed for repeatable rounds: 0 to 8 segments on integer coordinates 0 to 11, about one
    // y in five NaN, and the last segment closing back to the start.
    std::srand(5);
    for (int round = 0; round < 300; ++round) {
        QList<LinePP> polygon;
        const int n = std::rand() % 9;
        double x = std::rand() % 12, y = std::rand() % 12;
        const double x0 = x, y0 = y;
        for (int i = 0; i < n; ++i) {
            const double nx = (i + 1 == n) ? x0 : std::rand() % 12;
            const double ny = (i + 1 == n) ? y0 : (std::rand() % 5 == 0 ? std::nan("") : std::rand() % 12);
            polygon.append(seg(x, y, nx, ny));
            x = nx;
            y = ny;
        }
        QList<LinePP> a = polygon, b = polygon;
        // Results are ignored; each edit only has to return on empty, degenerate and NaN polygons.
        makeOneIntersectionInRectangle(a, V(3, 3), V(8, 8));
        makePolynomInRectangle(b, V(3, 3), V(8, 8));
    }
}
