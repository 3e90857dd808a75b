/*
 * Tests the sensor-coordinate routines. They map 2-D profile points into 3-D through either a
 * matrix-and-translation rule or an angle pose, solve that rule from three point pairs, derive a
 * pose from the apexes of a zig-zag target, and detect those apexes in a sampled profile. Small
 * helpers build profiles, an identity rule and ideal corner lists. Each test feeds these to the
 * routines and checks worked values, including what stays untouched when a call fails. Degenerate
 * input is pinned down too: collinear points, out-of-range asin arguments, too few apexes and a
 * debug record that must not be overrun.
 */
#include "wheelset/KVSensorAngles.h"
#include "wheelset/KVSensorPose.h"

#include <gtest/gtest.h>

#include <cmath>
#include <cstring>

using namespace KVMath;

namespace {

// Points are appended in the given order, so a test controls which point lands at which index.
KVProfile profileOf(std::initializer_list<std::pair<float, float>> pts)
{
    KVProfile p;
    for (const auto& xy : pts)
        p.points.append(KVPointXY(xy.first, xy.second));
    return p;
}

// Value-initialisation zeroes every entry, and only the two diagonal terms are set, so (u, v) maps
// to (u, v, 0) with no translation.
_KVKESTA_SensorCoordROT_ identityRule()
{
    _KVKESTA_SensorCoordROT_ r{};
    r.m[0][0] = 1.0;
    r.m[1][1] = 1.0;
    return r;
}

// Corners of a zig-zag target: x = 0, 10, 20, ... alternating between heights 0 and 10.
QList<QPointF> zigZag(int corners)
{
    QList<QPointF> c;
    // For example, zigZag(4) gives (0, 0), (10, 10), (20, 0), (30, 10); even indices sit low and
    // odd ones high.
    for (int i = 0; i < corners; ++i)
        c.append(QPointF(10.0 * i, i % 2 == 0 ? 0.0 : 10.0));
    return c;
}

} // namespace

TEST(SensorRule, IdentityAndSinglePointForms)
{
    _KVKESTA_SensorCoordROT_ rule = identityRule();
    KVProfile p = profileOf({{1.5f, -2.0f}, {3.0f, 4.0f}});
    KVPointCloud<KVPointXYZ> cloud;
    cloud.points.append(KVPointXYZ(9.0f, 9.0f, 9.0f));
    // The cloud already holds one point, so the mapped points land at indices 1 and 2 and the
    // sentinel stays at 0.
    KESTA_XYtoXYZ(p, cloud, rule);
    ASSERT_EQ(cloud.size(), 3); // appended, not cleared
    EXPECT_EQ(cloud.points.at(1).x, 1.5f);
    EXPECT_EQ(cloud.points.at(1).y, -2.0f);
    EXPECT_EQ(cloud.points.at(1).z, 0.0f);
    EXPECT_TRUE(std::isnan(cloud.minX)); // bounds untouched

    // With t[0] = 100 and m[2][0] = 0.5, the point (2, 3) maps to x = 2 + 100, y = 3 and z = 0.5 ·
    // 2 = 1. This shows that m is indexed [output][input] and that t adds per output axis.
    rule.t[0] = 100.0;
    rule.m[2][0] = 0.5;
    KVPointXYZ q;
    KESTA_XYtoXYZ(KVVector2D<double>(2.0, 3.0), q, rule);
    EXPECT_EQ(q.x, 102.0f);
    EXPECT_EQ(q.y, 3.0f);
    EXPECT_EQ(q.z, 1.0f);
}

TEST(SensorRule, ThreePairsGiveTheRule)
{
    KVPointCloud<KVPointXY> plane;
    for (auto xy : {std::make_pair(0.0f, 0.0f), {1.0f, 0.0f}, {0.0f, 1.0f}})
        plane.points.append(KVPointXY(xy.first, xy.second));
    KVPointCloud<KVPointXYZ> space;
    space.points.append(KVPointXYZ(10.0f, 20.0f, 30.0f));
    space.points.append(KVPointXYZ(12.0f, 21.0f, 27.0f));
    space.points.append(KVPointXYZ(10.5f, 24.0f, 31.0f));
    _KVKESTA_SensorCoordROT_ rule{};
    ASSERT_TRUE(KESTA_calcCoord(plane, space, rule));
    // The plane points (0,0), (1,0), (0,1) make the answer readable: t is the image of the origin,
    // (10,20,30); column 0 is (12,21,27) − t = (2,1,−3); column 1 is (10.5,24,31) − t = (0.5,4,1).
    const double t[3] = {10, 20, 30}, m0[3] = {2, 1, -3}, m1[3] = {0.5, 4, 1};
    double nine[9];
    // The nine-value form stores t in slots 0–2, then m row by row: m[k][0] at 3 + 2k and m[k][1]
    // at 4 + 2k.
    ASSERT_TRUE(KESTA_calcCoordinatesFrom3p(plane, space, nine));
    for (int k = 0; k < 3; ++k) {
        EXPECT_DOUBLE_EQ(rule.t[k], t[k]);
        EXPECT_DOUBLE_EQ(rule.m[k][0], m0[k]);
        EXPECT_DOUBLE_EQ(rule.m[k][1], m1[k]);
        EXPECT_DOUBLE_EQ(nine[k], t[k]);
        EXPECT_DOUBLE_EQ(nine[3 + 2 * k], m0[k]);
        EXPECT_DOUBLE_EQ(nine[4 + 2 * k], m1[k]);
    }
    // Any three non-collinear pairs: the rule maps them back.
    KVPointCloud<KVPointXY> skew;
    for (auto xy : {std::make_pair(3.0f, -1.0f), {7.5f, 2.0f}, {-4.0f, 6.0f}})
        skew.points.append(KVPointXY(xy.first, xy.second));
    // The same 3-D points are reused with skewed plane points; any non-collinear triple must be
    // reproduced to within 1e-4.
    ASSERT_TRUE(KESTA_calcCoord(skew, space, rule));
    for (int i = 0; i < 3; ++i) {
        KVPointXYZ q;
        KESTA_XYtoXYZ(KVVector2D<double>(skew.points.at(i).x, skew.points.at(i).y), q, rule);
        EXPECT_NEAR(q.x, space.points.at(i).x, 1e-4f);
        EXPECT_NEAR(q.y, space.points.at(i).y, 1e-4f);
        EXPECT_NEAR(q.z, space.points.at(i).z, 1e-4f);
    }
    // Collinear plane points: non-finite entries, still true.
    KVPointCloud<KVPointXY> line;
    for (float x : {0.0f, 1.0f, 2.0f})
        line.points.append(KVPointXY(x, x));
    // The points (0,0), (1,1), (2,2) leave the 2×2 system singular, yet the call still reports
    // success.
    ASSERT_TRUE(KESTA_calcCoordinatesFrom3p(line, space, nine));
    EXPECT_FALSE(std::isfinite(nine[3]));
    // Fewer than three points in either cloud: false, outputs untouched.
    KVPointCloud<KVPointXY> two;
    two.points.append(KVPointXY(0.0f, 0.0f));
    two.points.append(KVPointXY(1.0f, 0.0f));
    // Starting from identity makes any write show up in m[0][0] or t[0].
    _KVKESTA_SensorCoordROT_ kept = identityRule();
    EXPECT_FALSE(KESTA_calcCoord(two, space, kept));
    EXPECT_EQ(kept.m[0][0], 1.0);
    EXPECT_EQ(kept.t[0], 0.0);
    KVPointCloud<KVPointXYZ> spaceTwo;
    spaceTwo.points.append(KVPointXYZ(1.0f, 1.0f, 1.0f));
    // The sentinel 7s expose any write to the output array.
    double marks[9] = {7, 7, 7, 7, 7, 7, 7, 7, 7};
    EXPECT_FALSE(KESTA_calcCoordinatesFrom3p(plane, spaceTwo, marks));
    EXPECT_EQ(marks[0], 7.0);
}

TEST(SensorAngles, DegreeAndRadianFormsAndTheRollingTerm)
{
    KVProfile p = profileOf({{2.0f, 3.0f}});
    _KVKESTA_SensorCoord_ pose{0, 0, 0, 0, 0, 0, 0};
    KVPointCloud<KVPointXYZ> c;
    // With an all-zero pose, (u, v) = (2, 3) comes out as (v, 0, u) = (3, 0, 2).
    KESTA_XYtoXYZ(p, c, pose);
    ASSERT_EQ(c.size(), 1);
    EXPECT_FLOAT_EQ(c.points.at(0).x, 3.0f); // (u, v) -> (v, 0, u)
    EXPECT_FLOAT_EQ(c.points.at(0).y, 0.0f);
    EXPECT_FLOAT_EQ(c.points.at(0).z, 2.0f);

    // a1 = 90: degrees without the rolling term, radians with it.
    pose.a1 = 90.0f;
    KVPointCloud<KVPointXYZ> deg, rad;
    KESTA_XYtoXYZ(p, deg, pose);
    // The extra arguments select the radian form with R = 1 and n = 0, so R is added to X, as the
    // expectations below show.
    KESTA_XYtoXYZ(p, rad, pose, 1.0f, 0.0f, 0);
    EXPECT_NEAR(deg.points.at(0).x, 2.0f, 1e-5f); // sin A·u
    EXPECT_NEAR(deg.points.at(0).z, -3.0f, 1e-5f);
    // This 90 is passed to std::sin as radians, matching the form that treats a1 as radians.
    const float A = 90.0f;
    EXPECT_FLOAT_EQ(rad.points.at(0).x, std::sin(A) * 2.0f + std::cos(A) * 3.0f + 1.0f);
    EXPECT_FLOAT_EQ(rad.points.at(0).z, std::cos(A) * 2.0f - std::sin(A) * 3.0f);

    // n = 0 adds R to X and nothing to Z; otherwise the wheel rolls on.
    pose = _KVKESTA_SensorCoord_{1, 2, 3, 0, 0, 0, 0};
    KVPointCloud<KVPointXYZ> r0, r3;
    KESTA_XYtoXYZ(p, r0, pose, 50.0f, 2.0f, 0);
    EXPECT_FLOAT_EQ(r0.points.at(0).x, 1.0f + 3.0f + 50.0f);
    EXPECT_FLOAT_EQ(r0.points.at(0).y, 2.0f);
    EXPECT_FLOAT_EQ(r0.points.at(0).z, 3.0f + 2.0f);
    KESTA_XYtoXYZ(p, r3, pose, 50.0f, 2.0f, 3);
    // Here phi = −(2/50) · 3 = −0.12. X is x0 + v = 4, plus R·cos(phi) less 2 · 3. Z is z0 + u =
    // 5, plus R·sin(phi).
    const float phi = -(2.0f / 50.0f) * 3.0f;
    EXPECT_FLOAT_EQ(r3.points.at(0).x, 4.0f + (50.0f * std::cos(phi) - 6.0f));
    EXPECT_FLOAT_EQ(r3.points.at(0).z, 5.0f + 50.0f * std::sin(phi));
}

TEST(SensorAngles, EightCornersGiveAPoseThatPutsApexThreeInPlace)
{
    KVProfile unused;
    const float f1 = 1.0f, f2 = 2.0f, f3 = 40.0f, f4 = 100.0f;
    _KVKESTA_SensorCoord_ pose{0, 0, 0, 0, 0, 0, 0};
    _KVKESTA_DbgData_ dbg;
    // Zeroing the record makes any field the call does not write read as zero.
    std::memset(&dbg, 0, sizeof dbg);
    // Eight corners give six apexes; apexX[3] = 40 places apex 3 at the fifth corner.
    ASSERT_TRUE(KESTA_calcAnglesCoord(unused, f1, f2, f3, f4, pose, zigZag(8), &dbg));
    EXPECT_EQ(dbg.count, 6);
    EXPECT_FLOAT_EQ(dbg.apexX[3], 40.0f);
    EXPECT_FLOAT_EQ(dbg.lineK[0], 1.0f);
    EXPECT_FLOAT_EQ(dbg.lineK[6], 1.0f);
    EXPECT_FLOAT_EQ(dbg.meanK, 1.0f / 3.0f);
    for (float v : {pose.x0, pose.y0, pose.z0, pose.a1, pose.a2, pose.a3})
        EXPECT_TRUE(std::isfinite(v));
    // With f1 = 1 the asin argument is 0.25; the later case with f1 = 10 gives 2.5, so for this
    // target the argument scales with f1.
    EXPECT_FLOAT_EQ(pose.a1, std::asin(0.25f));

    // Apex 3 is (40, 0): the pose puts it at Z = 0 and Y = f2 / 2.
    KVProfile apex3 = profileOf({{40.0f, 0.0f}});
    KVPointCloud<KVPointXYZ> c;
    // The radian form with R = 1 and n = 0 checks the pose against apex 3 directly.
    KESTA_XYtoXYZ(apex3, c, pose, 1.0f, 0.0f, 0);
    EXPECT_NEAR(c.points.at(0).z, 0.0f, 1e-4f);
    EXPECT_NEAR(c.points.at(0).y, f2 / 2.0f, 1e-4f);

    // Mirrored and turned variants, and a falling mean line.
    _KVKESTA_SensorCoord_ turned{0, 0, 0, 0, 0, 0, 2};
    ASSERT_TRUE(KESTA_calcAnglesCoord(unused, f1, f2, f3, f4, turned, zigZag(8), nullptr));
    EXPECT_FLOAT_EQ(turned.a2, pose.a2 + 3.1415927f);
    _KVKESTA_SensorCoord_ mirrored{0, 0, 0, 0, 0, 0, 3};
    ASSERT_TRUE(KESTA_calcAnglesCoord(unused, f1, f2, f3, f4, mirrored, zigZag(8), nullptr));
    EXPECT_FLOAT_EQ(mirrored.a1, 6.2831855f - pose.a1);
    QList<QPointF> falling;
    // Negating every height turns the mean line downward.
    for (const QPointF& q : zigZag(8))
        falling.append(QPointF(q.x(), -q.y()));
    _KVKESTA_SensorCoord_ down{0, 0, 0, 0, 0, 0, 0};
    ASSERT_TRUE(KESTA_calcAnglesCoord(unused, f1, f2, f3, f4, down, falling, nullptr));
    // The falling mean line negates the a1 the computation used, asin(-1/4).
    EXPECT_FLOAT_EQ(down.a1, -std::asin(-0.25f));
}

TEST(SensorAngles, OutOfRangeArgumentsGiveNaNAndTrue)
{
    KVProfile unused;
    // f1 = 10 asks asin for 2.5.
    _KVKESTA_SensorCoord_ pose{0, 0, 0, 0, 0, 0, 0};
    // An asin argument above 1 yields NaN in a1, which spreads to x0, while the call still returns
    // true.
    EXPECT_TRUE(KESTA_calcAnglesCoord(unused, 10.0f, 2.0f, 40.0f, 100.0f, pose, zigZag(8), nullptr));
    EXPECT_TRUE(std::isnan(pose.a1));
    EXPECT_TRUE(std::isnan(pose.x0));
    // Only a2's argument is clamped: a huge f2 gives a2 = pi / 2, no NaN.
    _KVKESTA_SensorCoord_ wide{0, 0, 0, 0, 0, 0, 0};
    EXPECT_TRUE(KESTA_calcAnglesCoord(unused, 1.0f, 1e6f, 40.0f, 100.0f, wide, zigZag(8), nullptr));
    EXPECT_FLOAT_EQ(wide.a2, std::asin(1.0f));
}

TEST(SensorAngles, TooFewApexesAndABoundedDebugRecord)
{
    KVProfile unused;
    const _KVKESTA_SensorCoord_ before{1, 2, 3, 4, 5, 6, 0};
    _KVKESTA_SensorCoord_ pose = before;
    // The guard sits right after the debug record, so it detects any write past the record's end.
    struct Guarded
    {
        _KVKESTA_DbgData_ dbg;
        int guard;
    } g;
    // Filling every byte with 0x7f gives unwritten fields a known non-zero pattern to compare
    // against.
    std::memset(&g, 0x7f, sizeof g);
    EXPECT_FALSE(KESTA_calcAnglesCoord(unused, 1, 2, 3, 4, pose, zigZag(7), &g.dbg));
    EXPECT_EQ(std::memcmp(&pose, &before, sizeof pose), 0);
    EXPECT_EQ(g.dbg.count, 5);
    EXPECT_TRUE(std::isnan(g.dbg.meanK));
    EXPECT_FLOAT_EQ(g.dbg.lineK[5], -1.0f);
    std::memset(&g, 0x7f, sizeof g);
    const float untouched = g.dbg.lineK[6];
    EXPECT_FALSE(KESTA_calcAnglesCoord(unused, 1, 2, 3, 4, pose, zigZag(7), &g.dbg));
    EXPECT_EQ(g.dbg.lineK[6], untouched);

    std::memset(&g, 0x7f, sizeof g);
    const int guard = g.guard;
    // Sixteen corners would give fourteen apexes, but count stops at 10, and the intact guard
    // shows the writes stay inside the record.
    EXPECT_TRUE(KESTA_calcAnglesCoord(unused, 1, 2, 3, 4, pose, zigZag(16), &g.dbg));
    EXPECT_EQ(g.dbg.count, 10);
    EXPECT_FLOAT_EQ(g.dbg.apexX[9], 100.0f);
    EXPECT_FLOAT_EQ(g.dbg.lineB[10], -100.0f); // line 10 rises from (100, 0)
    EXPECT_EQ(g.guard, guard);

    // One or two corners give no apex; a profile with nothing to detect neither.
    pose = before;
    for (int n : {1, 2}) {
        EXPECT_FALSE(KESTA_calcAnglesCoord(unused, 1, 2, 3, 4, pose, zigZag(n), &g.dbg));
        EXPECT_EQ(g.dbg.count, 0);
    }
    EXPECT_EQ(std::memcmp(&pose, &before, sizeof pose), 0);
    // An empty corner list makes the routine detect apexes in the profile, and this profile is
    // empty too.
    EXPECT_FALSE(KESTA_calcAnglesCoord(unused, 1, 2, 3, 4, pose, {}, &g.dbg));
    EXPECT_EQ(g.dbg.count, 0);
}

TEST(SensorAngles, DetectedApexesOfAZigZagProfile)
{
    // Ten corners 10 mm apart, 10 mm high, sampled every 0.25 mm, given in reverse order.
    KVProfile p;
    // The phase x mod 20 traces a triangle wave: height 0 at x = 0, 20, 40 and so on, and height
    // 10 at x = 10, 30 and so on. It is sampled from 90 down to 0.
    for (float x = 90.0f; x >= 0.0f; x -= 0.25f) {
        const float phase = std::fmod(x, 20.0f);
        p.points.append(KVPointXY(x, phase <= 10.0f ? phase : 20.0f - phase));
    }
    KVProfile apexes;
    // The sentinel at index 0 shows that apexes are appended, so detected apexes start at index 1.
    apexes.points.append(KVPointXY(-1.0f, -1.0f)); // appended to, not cleared
    QList<KVLine> lines;
    lines.append(KVLine(5.0f, 5.0f));
    const int n = KESTA_detectApexes(p, apexes, lines, 2.0f);
    // The line list ends with exactly n entries, so its earlier entry does not survive.
    ASSERT_EQ(n, 7);
    ASSERT_EQ(lines.size(), 7);
    for (int k = 0; k < 6; ++k) {
        EXPECT_NEAR(apexes.points.at(k + 1).x, 20.0f + 10.0f * k, 0.3f) << k;
        EXPECT_NEAR(apexes.points.at(k + 1).y, k % 2 == 0 ? 0.0f : 10.0f, 0.3f) << k;
    }
    // Detection and the corner list agree on the pose.
    _KVKESTA_SensorCoord_ detected{0, 0, 0, 0, 0, 0, 0}, given{0, 0, 0, 0, 0, 0, 0};
    // An empty corner list makes this call detect the apexes in p itself.
    ASSERT_TRUE(KESTA_calcAnglesCoord(p, 1.0f, 2.0f, 40.0f, 100.0f, detected, {}, nullptr));
    QList<QPointF> corners = zigZag(10);
    // Dropping the first and last corners of zigZag(10) leaves x = 10 to 80.
    corners.removeFirst();
    corners.removeLast();
    ASSERT_TRUE(KESTA_calcAnglesCoord(p, 1.0f, 2.0f, 40.0f, 100.0f, given, corners, nullptr));
    EXPECT_NEAR(detected.a1, given.a1, 0.02f);
    EXPECT_NEAR(detected.a2, given.a2, 0.02f);
    EXPECT_NEAR(detected.a3, given.a3, 0.02f);

    // A small ripple on a flat stretch gives no apex of its own.
    KVProfile flat;
    for (float x = 0.0f; x <= 60.0f; x += 0.25f)
        flat.points.append(KVPointXY(x, std::fmod(x, 4.0f) < 2.0f ? 0.0f : 0.5f));
    KVProfile none;
    QList<KVLine> flatLines;
    KESTA_detectApexes(flat, none, flatLines, 2.0f);
    EXPECT_LE(none.size(), 0);
}
