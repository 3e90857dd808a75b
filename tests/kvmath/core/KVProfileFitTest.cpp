/*
 * Tests for KVProfile's fitting and geometry methods: calcY interpolation with its tolerance and
 * index output, polynomial coefficients and fits, line, circle and correlation fits, the
 * derivative, the centre of the bounds and the enclosing rectangle. Each test builds a profile
 * with profileOf or a local helper, calls one method and checks the result. Refused or failing
 * input is checked to leave outputs and arrays as they were, using sentinel values set before the
 * call.
 */
#include "core/KVCircle.h"
#include "core/KVLine.h"
#include "core/KVLinePrimitives.h"
#include "core/KVProfile.h"

#include "PointLists.h"

#include <gtest/gtest.h>

#include <cmath>
#include <cstring>
#include <vector>

using namespace KVMath;

namespace {

// Not -1, because calcY writes -1 for an x before the first point.
constexpr int kNoIndex = -7; // marks an index output that must stay unwritten

// One calcY table row. A NaN tolerance means no distance limit, as the "no limit" rows show.
struct CalcYCase
{
    const char* name;
    std::vector<std::pair<float, float>> points;
    float x;
    float tolerance;
    float y;     // NaN: NaN expected
    int index;   // kNoIndex: not written
};

// Keeps the listed order and any duplicate x; nothing is sorted, so the equal-x and unordered
// cases reach calcY as written.
KVProfile profileFromVector(const std::vector<std::pair<float, float>>& pts)
{
    KVProfile p;
    for (const auto& xy : pts)
        p += KVPointXY(xy.first, xy.second);
    return p;
}

} // namespace

TEST(KVProfileFit, CalcYTable)
{
    const float nan = kNaN;
    const std::vector<std::pair<float, float>> rising = { { 0, 0 }, { 2, 2 } };
    const std::vector<std::pair<float, float>> steep = { { 0, 0 }, { 1, 5 } };
    // Worked rows: in "pair wider than tolerance", x = 1 lies between points 2 apart, so tolerance
    // 1.5 gives NaN while index 0 is still written. In "beyond end, slope 1", the last pair is
    // extended to x = 3, giving y = 3 and index 1. The slope-5 pair gives 2.5 inside its span but
    // NaN outside it. A single point yields its y only within a finite tolerance and never writes
    // the index.
    const CalcYCase cases[] = {
        { "between, no limit", rising, 1, nan, 1, 0 },
        { "pair wider than tolerance", rising, 1, 1.5f, nan, 0 },
        { "pair within tolerance", rising, 1, 2, 1, 0 },
        { "beyond end, slope 1", rising, 3, nan, 3, 1 },
        { "before start, slope 1", rising, -1, nan, -1, -1 },
        { "exact last point", rising, 2, nan, 2, 1 },
        { "exact first point, tolerance ignored", rising, 0, 0, 0, 0 },
        { "beyond end, too far", rising, 5, 2.5f, nan, 1 },
        { "before start, steep", steep, -1, nan, nan, -1 },
        { "beyond end, steep", steep, 2, nan, nan, 1 },
        { "inside, steep", steep, 0.5f, nan, 2.5f, 0 },
        { "three points, middle pair", { { 0, 0 }, { 1, 1 }, { 3, 5 } }, 2, nan, 3, 1 },
        { "equal x pair gives mean", { { 1, 2 }, { 1, 4 } }, 1.5f, nan, 3, 1 },
        { "equal x pair too far", { { 1, 2 }, { 1, 4 } }, 3, 1, nan, 1 },
        { "one point within tolerance", { { 1, 7 } }, 1.5f, 1, 7, kNoIndex },
        { "one point, NaN tolerance", { { 1, 7 } }, 1, nan, nan, kNoIndex },
        { "one point too far", { { 1, 7 } }, 3, 1, nan, kNoIndex },
        { "empty", {}, 0, nan, nan, kNoIndex },
        { "NaN x", rising, nan, nan, nan, 1 },
    };
    for (const CalcYCase& c : cases) {
        SCOPED_TRACE(c.name);
        KVProfile p = profileFromVector(c.points);
        // Reset before each call so an index that calcY leaves unwritten can be told apart from
        // one it writes.
        int index = kNoIndex;
        const float y = p.calcY(c.x, c.tolerance, &index);
        if (std::isnan(c.y))
            EXPECT_TRUE(std::isnan(y)) << y;
        else
            EXPECT_FLOAT_EQ(y, c.y);
        EXPECT_EQ(index, c.index);
        // The same query with a null index must give the same value. NaN is compared through isnan
        // because NaN != NaN.
        const float again = p.calcY(c.x, c.tolerance, nullptr);
        EXPECT_TRUE(again == y || (std::isnan(again) && std::isnan(y))) << "null index changed the value";
    }
}

TEST(KVProfileFit, CalcYOnUnorderedProfileUsesFirstLargerPoint)
{
    // The pair is the first point beyond x and its predecessor, ordered by x.
    KVProfile p = profileOf({ { 4, 4 }, { 2, 2 }, { 0, 0 } });
    // Set to 0 so that the -1 checked below must come from calcY.
    int index = 0;
    EXPECT_FLOAT_EQ(p.calcY(3, kNaN, &index), 3);
    EXPECT_EQ(index, -1);
}

TEST(KVProfileFit, PolynomCoeffs)
{
    KVProfile line = profileOf({ { 0, 1 }, { 1, 3 }, { 2, 5 } });
    // All 52 slots hold -99. A refused degree (0, 51 or a null array) must touch none of them, and
    // degree 1 must write only c[0] and c[1].
    double c[52];
    for (double& v : c)
        v = -99;
    EXPECT_FALSE(line.calcPolynomCoeffs(0, c));
    EXPECT_FALSE(line.calcPolynomCoeffs(51, c));
    EXPECT_FALSE(line.calcPolynomCoeffs(1, nullptr));
    for (double v : c)
        EXPECT_EQ(v, -99) << "a refused degree leaves the array";
    ASSERT_TRUE(line.calcPolynomCoeffs(1, c));
    EXPECT_NEAR(c[0], 1, 1e-9);
    EXPECT_NEAR(c[1], 2, 1e-9);
    EXPECT_EQ(c[2], -99);

    KVProfile empty;
    EXPECT_FALSE(empty.calcPolynomCoeffs(1, c));

    // Degree 50 is accepted (the small x keeps the powers from vanishing).
    KVProfile many;
    for (int i = 0; i < 60; ++i)
        many += KVPointXY(1.0f + i / 60.0f, float(i));
    // Degree 50 needs 51 coefficients. Only acceptance of the degree matters here, so the return
    // value is ignored.
    double big[51];
    many.calcPolynomCoeffs(50, big); // solvable or not, the degree itself is accepted
    EXPECT_FALSE(many.calcPolynomCoeffs(51, big));
}

TEST(KVProfileFit, PolynomFit)
{
    KVProfile parabola;
    for (int i = -5; i <= 5; ++i)
        parabola += KVPointXY(i * 0.5f, i * 0.5f * i * 0.5f);
    // The points lie exactly on y = x squared. polynomFit replaces each y with the fitted value
    // and keeps x bit-for-bit.
    KVProfile fitted(parabola);
    ASSERT_TRUE(fitted.polynomFit(2));
    for (int i = 0; i < parabola.size(); ++i) {
        EXPECT_EQ(fitted.points[i].x, parabola.points[i].x);
        EXPECT_NEAR(fitted.points[i].y, parabola.points[i].y, 1e-5f);
    }

    // A failed fit (a non-finite coordinate, or too few distinct x) leaves the profile.
    const std::vector<KVProfile> bad = { profileOf({ { 0, 1 }, { kNaN, 2 }, { 2, 3 } }),
                                         profileOf({ { 0, 1 }, { INFINITY, 2 }, { 2, 3 } }),
                                         profileOf({ { 1, 1 }, { 1, 2 }, { 1, 3 } }), KVProfile() };
    // memcmp compares raw bits, so a NaN coordinate must also be kept exactly; EXPECT_EQ on floats
    // would fail on NaN.
    for (const KVProfile& original : bad) {
        KVProfile p(original);
        EXPECT_FALSE(p.polynomFit(2));
        ASSERT_EQ(p.size(), original.size());
        for (int i = 0; i < p.size(); ++i)
            EXPECT_EQ(std::memcmp(&p.points[i], &original.points[i], sizeof(KVPointXY)), 0);
    }
}

TEST(KVProfileFit, LineCircleAndCorrelation)
{
    // The points lie on y = 2x + 1, so k = 2, b = 1 and the correlation is +1. The falling set
    // gives -1. Two points with equal x have no spread in x, so the correlation is not finite.
    KVProfile rising = profileOf({ { 0, 1 }, { 1, 3 }, { 2, 5 }, { 3, 7 } });
    KVLine line;
    ASSERT_TRUE(rising.calcLine(line));
    EXPECT_FLOAT_EQ(line.k, 2);
    EXPECT_FLOAT_EQ(line.b, 1);
    EXPECT_NEAR(rising.calcCorrelation(), 1.0f, 1e-6f);
    KVProfile falling = profileOf({ { 0, 3 }, { 1, 2 }, { 2, 1 }, { 3, 0 } });
    EXPECT_NEAR(falling.calcCorrelation(), -1.0f, 1e-6f);
    EXPECT_FALSE(std::isfinite(profileOf({ { 1, 0 }, { 1, 2 } }).calcCorrelation()));

    // fitByLine yields the implicit form A x + B y + C = 0, checked as a near-zero residual at
    // every point.
    LineABC abc;
    rising.fitByLine(abc);
    for (const KVPointXY& p : rising.points)
        EXPECT_NEAR(abc.A * p.x + abc.B * p.y + abc.C, 0.0, 1e-5);

    KVProfile arc;
    // A half circle of 19 points about (3, -1) with radius 5. err receives the fit error, and two
    // points are too few for a circle.
    for (int deg = 0; deg <= 180; deg += 10) {
        const float a = deg * 3.1415927f / 180.0f;
        arc += KVPointXY(3.0f + 5.0f * std::cos(a), -1.0f + 5.0f * std::sin(a));
    }
    KVCircle circle;
    float err = -1;
    ASSERT_TRUE(arc.calcCircle(circle, &err));
    EXPECT_NEAR(circle.x, 3, 1e-3);
    EXPECT_NEAR(circle.y, -1, 1e-3);
    EXPECT_NEAR(circle.r, 5, 1e-3);
    EXPECT_NEAR(err, 0, 1e-4);
    EXPECT_FALSE(profileOf({ { 0, 0 }, { 1, 1 } }).calcCircle(circle, nullptr));
}

TEST(KVProfileFit, Derivative)
{
    EXPECT_EQ(profileOf({ { 1, 1 } }).derivative().size(), 0);
    // The y values are neighbour difference quotients: (2 - 0) / (1 - 0) = 2 and (3 - 2) / (3 - 1)
    // = 0.5. The result has one point fewer than the input.
    KVProfile d = profileOf({ { 0, 0 }, { 1, 2 }, { 3, 3 } }).derivative();
    ASSERT_EQ(d.size(), 2);
    EXPECT_EQ(d.points[0].x, 0.0f);
    EXPECT_EQ(d.points[0].y, 2.0f);
    EXPECT_EQ(d.points[1].x, 1.0f);
    EXPECT_EQ(d.points[1].y, 0.5f);
    EXPECT_TRUE(std::isnan(d.minX));
}

TEST(KVProfileFit, CenterOfBounds)
{
    KVProfile empty;
    EXPECT_TRUE(std::isnan(empty.calcCenterX()));
    EXPECT_TRUE(std::isnan(empty.calcCenterY()));
    // The centre is the midpoint of the extremes: (0 + 4) / 2 = 2 and (-3 + 5) / 2 = 1.
    KVProfile p = profileOf({ { 0, 1 }, { 4, 5 }, { 2, -3 } });
    EXPECT_EQ(p.calcCenterX(), 2.0f);
    EXPECT_EQ(p.calcCenterY(), 1.0f);
}

namespace {

// Points on the outline and inside of a w x h box centred at (cx, cy), turned by
// `tilt` degrees about its centre.
KVProfile tiltedBox(float w, float h, float tilt, float cx, float cy)
{
    const float a = tilt * 3.1415927f / 180.0f;
    KVProfile p;
    // A 21 by 11 grid covering the whole box, rotated by the standard rotation matrix, so edges
    // and interior are both sampled.
    for (int i = 0; i <= 20; ++i)
        for (int j = 0; j <= 10; ++j) {
            const float u = -w / 2 + w * i / 20.0f;
            const float v = -h / 2 + h * j / 10.0f;
            p += KVPointXY(cx + u * std::cos(a) - v * std::sin(a), cy + u * std::sin(a) + v * std::cos(a));
        }
    return p;
}

float sideLength(const KVPointXY& a, const KVPointXY& b)
{
    return std::hypot(a.x - b.x, a.y - b.y);
}

} // namespace

TEST(KVProfileFit, RectangleEnclosesTiltedBoxes)
{
    for (float tilt : { 0.0f, 17.0f, 30.0f, 45.0f, 90.0f, 133.0f, 160.0f }) {
        SCOPED_TRACE(tilt);
        KVProfile box = tiltedBox(10, 2, tilt, 7, -3);
        float w = 0, h = 0, angle = -1;
        // At a 1 degree step, w reports the narrow side (2) and h the long side (10), and the
        // angle stays in [0, 180).
        box.calcRect(&w, &h, &angle, 1.0f);
        EXPECT_NEAR(w, 2, 2e-3);
        EXPECT_NEAR(h, 10, 2e-3);
        EXPECT_GE(angle, 0);
        EXPECT_LT(angle, 180);

        KVPointCloud<KVPointXY> rect;
        float rectAngle = -1;
        // The corner form must report the same angle, and its sides must alternate 10, 2, 10, 2
        // going around.
        box.calcRect(rect, &rectAngle, 1.0f);
        EXPECT_EQ(rectAngle, angle);
        ASSERT_EQ(rect.size(), 4);
        EXPECT_NEAR(sideLength(rect.points[0], rect.points[1]), 10, 2e-3);
        EXPECT_NEAR(sideLength(rect.points[1], rect.points[2]), 2, 2e-3);
        EXPECT_NEAR(sideLength(rect.points[2], rect.points[3]), 10, 2e-3);
        EXPECT_NEAR(sideLength(rect.points[3], rect.points[0]), 2, 2e-3);
        // Inside: the projections on both sides lie within the side lengths.
        const KVPointXY o = rect.points[0];
        const float ux = rect.points[3].x - o.x, uy = rect.points[3].y - o.y; // width side
        const float vx = rect.points[1].x - o.x, vy = rect.points[1].y - o.y; // height side
        const float uu = ux * ux + uy * uy, vv = vx * vx + vy * vy;
        for (const KVPointXY& p : box.points) {
            // su and sv are the projections onto the two sides, scaled by each side's length.
            // Every box point must fall in [0, 1] within 1e-3.
            const float su = ((p.x - o.x) * ux + (p.y - o.y) * uy) / uu;
            const float sv = ((p.x - o.x) * vx + (p.y - o.y) * vy) / vv;
            EXPECT_GE(su, -1e-3f);
            EXPECT_LE(su, 1 + 1e-3f);
            EXPECT_GE(sv, -1e-3f);
            EXPECT_LE(sv, 1 + 1e-3f);
        }
    }
}

TEST(KVProfileFit, RectangleAnglesExamined)
{
    // A box whose narrowest direction lies at 90 degrees: step 90 finds it, step 100
    // examines angle 0 only.
    KVProfile box = tiltedBox(10, 2, 0, 0, 0);
    float w = 0, h = 0, angle = -1;
    box.calcRect(&w, &h, &angle, 90.0f);
    EXPECT_EQ(angle, 90.0f);
    EXPECT_NEAR(w, 2, 1e-4);
    box.calcRect(&w, &h, &angle, 100.0f);
    EXPECT_EQ(angle, 0.0f);
    // With step 180 only angle 0 is tried, so w is the box's extent along x, which is 10.
    box.calcRect(&w, &h, &angle, 180.0f);
    EXPECT_EQ(angle, 0.0f);
    EXPECT_NEAR(w, 10, 1e-4);
}

TEST(KVProfileFit, RectangleBadStepLeavesOutputs)
{
    KVProfile box = tiltedBox(10, 2, 30, 0, 0);
    // Zero, negative, NaN, above 180, infinite and vanishingly small steps are all refused,
    // leaving w, h, angle and rect unchanged.
    for (float step : { 0.0f, -1.0f, kNaN, 181.0f, INFINITY, 1e-30f }) {
        SCOPED_TRACE(step);
        float w = 11, h = 12, angle = 13;
        box.calcRect(&w, &h, &angle, step);
        EXPECT_EQ(w, 11);
        EXPECT_EQ(h, 12);
        EXPECT_EQ(angle, 13);
        KVPointCloud<KVPointXY> rect = cloudOf({ { 1, 2 } });
        box.calcRect(rect, &angle, step);
        ASSERT_EQ(rect.size(), 1);
        EXPECT_EQ(rect.points[0].x, 1);
        EXPECT_EQ(angle, 13);
    }
}
