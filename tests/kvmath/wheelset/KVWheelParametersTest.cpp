#include "wheelset/KVWheelParameters.h"
#include "wheelset/KVWheelProfileSearch.h"

#include "WheelFixtures.h"

#include <gtest/gtest.h>

#include <cmath>
#include <cstring>

using namespace KVMath;
using wheelfix::Depths;

namespace {

// The record is packed: its doubles are compared as copies, never bound by reference.
double copied(double v)
{
    return v;
}

_WheelProfileValues filledValues()
{
    _WheelProfileValues v;
    std::memset(&v, 0, sizeof v);
    v.leading = 0xA5;
    v.field5 = 5.0;
    v.field6 = 6.0;
    v.field12 = 12.0;
    return v;
}

void expectUntouchedByThisMeasurement(const _WheelProfileValues& v)
{
    EXPECT_EQ(v.leading, 0xA5);
    EXPECT_EQ(copied(v.field5), 5.0);
    EXPECT_EQ(copied(v.field6), 6.0);
    EXPECT_EQ(copied(v.field12), 12.0);
    EXPECT_TRUE(std::isnan(v.field3));
    EXPECT_TRUE(std::isnan(v.field4));
    EXPECT_TRUE(std::isnan(v.field7));
    EXPECT_TRUE(std::isnan(v.field8));
    EXPECT_TRUE(std::isnan(v.field11));
}

// Back of the flange at depth 20, tip at x = 10, a face of slope 2 down to the
// tread at depth `tread` from x = 10 + tread / 2 to `end`.
Depths wheelDepths(float tread = 29.0f, float end = 120.0f)
{
    return wheelfix::depthsOnGrid({{0.0f, 20.0f}, {10.0f, 0.0f}, {10.0f + tread / 2.0f, tread}, {end, tread}});
}

struct Measured
{
    _WheelProfileValues values;
    KVProfile profile;
    KVProfile markers;
};

Measured measure(const Depths& d, KVCircle circle = KVCircle(0.0f, 0.0f, 500.0f))
{
    KVPointCloud<KVPointXYZ> cloud = wheelfix::cloudOfDepths(d);
    Measured m;
    m.values = filledValues();
    KESTA_calcWheelParameters(cloud, circle, &m.values, &m.profile, &m.markers);
    return m;
}

std::vector<std::pair<float, float>> pointsOf(const KVProfile& p)
{
    std::vector<std::pair<float, float>> out;
    for (const KVPointXY& q : p.points)
        out.emplace_back(q.x, q.y);
    return out;
}

} // namespace

TEST(WheelRecord, IsPackedWithTheDoublesAfterOneByte)
{
    EXPECT_EQ(sizeof(_WheelProfileValues), 97u);
    EXPECT_EQ(offsetof(_WheelProfileValues, field1), 1u);
    EXPECT_EQ(offsetof(_WheelProfileValues, field12), 89u);
    EXPECT_EQ(sizeof(debugWheelPosCalc), 12u);
}

TEST(WheelCircle, ThreeEnCloudsGiveTheWheelCircle)
{
    const float R = 460.0f, cx = 1200.0f, cz = 520.0f;
    // Three sensors look at arcs below the axle: left of, at and right of the bottom.
    KVPointCloud<KVPointXYZ> c1 = wheelfix::enWheelCloud("A", R, cx, cz, -130.0, -100.0, 7, 5);
    KVPointCloud<KVPointXYZ> c2 = wheelfix::enWheelCloud("A", R, cx, cz, -95.0, -85.0, 5, 5);
    KVPointCloud<KVPointXYZ> c3 = wheelfix::enWheelCloud("A", R, cx, cz, -80.0, -50.0, 7, 5);
    KVCircle circle;
    debugWheelPosCalc dbg{-7, -7, -7};
    ASSERT_TRUE(KESTA_calcWheel(c1, c2, c3, circle, 123.0, &dbg));
    EXPECT_NEAR(circle.x, cx, 0.01f);
    EXPECT_NEAR(circle.y, cz, 0.01f);
    // The lowest points are the flange tips, 28 mm beyond the tread radius.
    EXPECT_NEAR(circle.r, R + 28.0f, 0.01f);
    // Each cloud's lowest point lies on its angle nearest the bottom.
    const int perArc = c1.size() / 7;
    EXPECT_EQ(dbg.index1 / perArc, 6);
    EXPECT_EQ(dbg.index2 / perArc, 2);
    EXPECT_EQ(dbg.index3 / perArc, 0);
    EXPECT_EQ(c1.points.at(dbg.index1).y, c2.points.at(dbg.index2).y);
}

TEST(WheelCircle, TooFewPointsLeaveCircleAndDebugRecordAlone)
{
    KVPointCloud<KVPointXYZ> full = wheelfix::enWheelCloud("A", 460.0f, 0.0f, 0.0f, -100.0, -80.0, 3, 20);
    ASSERT_GE(full.size(), 50);
    KVPointCloud<KVPointXYZ> small;
    for (int i = 0; i < 49; ++i)
        small.points.append(full.points.at(i));
    KVCircle circle(1.0f, 2.0f, 3.0f);
    debugWheelPosCalc dbg{-7, -8, -9};
    for (int which = 0; which < 3; ++which) {
        KVPointCloud<KVPointXYZ>& a = which == 0 ? small : full;
        KVPointCloud<KVPointXYZ>& b = which == 1 ? small : full;
        KVPointCloud<KVPointXYZ>& c = which == 2 ? small : full;
        EXPECT_FALSE(KESTA_calcWheel(a, b, c, circle, 0.0, &dbg));
        EXPECT_EQ(circle.x, 1.0f);
        EXPECT_EQ(circle.r, 3.0f);
        EXPECT_EQ(dbg.index1, -7);
        EXPECT_EQ(dbg.index3, -9);
    }
}

TEST(WheelCircle, FirstOfEqualLowestPointsIsUsed)
{
    auto cloudWithLowest = [](float x, float lowestZ, int firstLowest) {
        KVPointCloud<KVPointXYZ> c;
        for (int i = 0; i < 60; ++i)
            c.points.append(KVPointXYZ(x + float(i), 0.0f, i >= firstLowest && i % 3 == 0 ? lowestZ : 50.0f));
        return c;
    };
    // Lowest points on the circle of radius 5 about (0, 0): (-3, -4), (0, -5), (3, -4).
    KVPointCloud<KVPointXYZ> c1 = cloudWithLowest(-3.0f - 9.0f, -4.0f, 9);
    KVPointCloud<KVPointXYZ> c2 = cloudWithLowest(-12.0f, -5.0f, 12);
    KVPointCloud<KVPointXYZ> c3 = cloudWithLowest(3.0f - 30.0f, -4.0f, 30);
    KVCircle circle;
    debugWheelPosCalc dbg{};
    ASSERT_TRUE(KESTA_calcWheel(c1, c2, c3, circle, 0.0, &dbg));
    EXPECT_EQ(dbg.index1, 9);
    EXPECT_EQ(dbg.index2, 12);
    EXPECT_EQ(dbg.index3, 30);
    EXPECT_NEAR(circle.x, 0.0f, 1e-4f);
    EXPECT_NEAR(circle.y, 0.0f, 1e-4f);
    EXPECT_NEAR(circle.r, 5.0f, 1e-4f);
    // Without a debug record, and with a cloud of NaN heights: false, circle kept.
    EXPECT_TRUE(KESTA_calcWheel(c1, c2, c3, circle, 0.0, nullptr));
    KVPointCloud<KVPointXYZ> nan;
    for (int i = 0; i < 60; ++i)
        nan.points.append(KVPointXYZ(0.0f, 0.0f, kNaN));
    KVCircle kept(1.0f, 2.0f, 3.0f);
    EXPECT_FALSE(KESTA_calcWheel(c1, nan, c3, kept, 0.0, &dbg));
    EXPECT_EQ(kept.r, 3.0f);
    // Three lowest points on one line give no circle.
    KVPointCloud<KVPointXYZ> d3 = cloudWithLowest(3.0f - 30.0f, -6.0f, 30);
    KVPointCloud<KVPointXYZ> d1 = cloudWithLowest(-3.0f - 9.0f, -4.0f, 9);
    KVPointCloud<KVPointXYZ> d2 = cloudWithLowest(-12.0f, -5.0f, 12);
    EXPECT_FALSE(KESTA_calcWheel(d1, d2, d3, kept, 0.0, nullptr));
    EXPECT_EQ(kept.x, 1.0f);
}

TEST(WheelParameters, EnWheelAHasA28MillimetreFlange)
{
    const float R = 460.0f;
    KVPointCloud<KVPointXYZ> cloud = wheelfix::enWheelCloud("A", R, 300.0f, 700.0f, -90.0, -90.0, 1);
    _WheelProfileValues v = filledValues();
    KVProfile profile, markers;
    KESTA_calcWheelParameters(cloud, KVCircle(300.0f, 700.0f, R), &v, &profile, &markers);
    EXPECT_NEAR(copied(v.field1), 28.0, 0.01);
    EXPECT_NEAR(copied(v.field9), v.field1 - 28.0, 1e-5); // below 29 mm: nominal 28
    EXPECT_FALSE(std::isnan(v.field2));
    EXPECT_FALSE(std::isnan(v.field10));
    EXPECT_GT(copied(v.field10), 0.0);
    expectUntouchedByThisMeasurement(v);
    ASSERT_EQ(profile.size(), cloud.size());
    EXPECT_EQ(profile.points.front().x, 0.0f);
    EXPECT_EQ(profile.minY, 0.0f);
    ASSERT_EQ(markers.size(), 5);
    EXPECT_EQ(markers.points.at(2).x, 70.0f);
    EXPECT_FLOAT_EQ(markers.points.at(4).y, 18.0f);
}

TEST(WheelParameters, GridWheelGivesItsKnownValues)
{
    const Measured m = measure(wheelDepths());
    // Tip: x = 9.5 (depth 1, ties with 10.5 and wins as the earlier).
    // 2 mm: between 10.5 and 11; 16 mm: between 17.5 and 18; 18 mm at 19 exactly.
    const std::vector<std::pair<float, float>> expected = {
        {9.5f, 1.0f}, {10.75f, 2.0f}, {70.0f, 29.0f}, {17.75f, 16.0f}, {19.0f, 18.0f}};
    EXPECT_EQ(pointsOf(m.markers), expected);
    EXPECT_EQ(copied(m.values.field1), 29.0);
    EXPECT_EQ(copied(m.values.field9), -1.0); // exactly 29: nominal 30
    EXPECT_EQ(copied(m.values.field10), 7.0);
    EXPECT_EQ(copied(m.values.field2), 19.0);
    expectUntouchedByThisMeasurement(m.values);
}

TEST(WheelParameters, PointsExactlyOnTheLevelsAreTheCrossings)
{
    // The face reaches 2 mm and 18 mm exactly at a point (x = 11 and x = 20) and
    // stays there for a millimetre: the first point on the level makes the crossing,
    // not the last one before the face goes deeper.
    const Measured m = measure(wheelfix::depthsOnGrid(
        {{0.0f, 20.0f}, {10.0f, 0.0f}, {11.0f, 2.0f}, {12.0f, 2.0f}, {20.0f, 18.0f}, {21.0f, 18.0f},
         {26.5f, 29.0f}, {120.0f, 29.0f}}));
    const std::vector<std::pair<float, float>> expected = {
        {9.5f, 1.0f}, {10.75f, 2.0f}, {70.0f, 29.0f}, {18.75f, 16.0f}, {20.0f, 18.0f}};
    EXPECT_EQ(pointsOf(m.markers), expected);
    EXPECT_EQ(copied(m.values.field2), 20.0);
    EXPECT_EQ(copied(m.values.field10), 18.75 - 10.75);
    EXPECT_EQ(copied(m.values.field1), 29.0);
}

TEST(WheelParameters, FlangeJustBelow29UsesTheSmallerNominal)
{
    const Measured m = measure(wheelDepths(28.9f));
    ASSERT_NEAR(copied(m.values.field1), 28.9, 1e-4);
    EXPECT_EQ(copied(m.values.field9), double(float(m.values.field1) - 28.0f));
    EXPECT_NEAR(copied(m.values.field9), 0.9, 1e-4);
}

TEST(WheelParameters, FailedStepsLeaveTheirFieldsNaN)
{
    // Never 2 mm deep after the tip: only the tip is marked.
    Measured shallow = measure(wheelfix::depthsOnGrid({{0.0f, 1.5f}, {10.0f, 0.0f}, {120.0f, 1.5f}}));
    EXPECT_EQ(shallow.markers.size(), 1);
    for (double f : {shallow.values.field1, shallow.values.field2, shallow.values.field9, shallow.values.field10})
        EXPECT_TRUE(std::isnan(f));
    expectUntouchedByThisMeasurement(shallow.values);

    // Ends before x = 70: the 2 mm mark only, no field.
    Measured shortOne = measure(wheelDepths(29.0f, 60.0f));
    EXPECT_EQ(shortOne.markers.size(), 2);
    for (double f : {shortOne.values.field1, shortOne.values.field2, shortOne.values.field9,
                     shortOne.values.field10})
        EXPECT_TRUE(std::isnan(f));

    // An empty cloud: empty profile, every field NaN, markers emptied.
    KVPointCloud<KVPointXYZ> empty;
    _WheelProfileValues v = filledValues();
    KVProfile profile, markers;
    markers.points.append(KVPointXY(1.0f, 1.0f));
    KESTA_calcWheelParameters(empty, KVCircle(0.0f, 0.0f, 1.0f), &v, &profile, &markers);
    EXPECT_EQ(profile.size(), 0);
    EXPECT_EQ(markers.size(), 0);
    EXPECT_TRUE(std::isnan(v.field1));
    expectUntouchedByThisMeasurement(v);
    // Without the optional outputs.
    KVPointCloud<KVPointXYZ> cloud = wheelfix::cloudOfDepths(wheelDepths());
    KESTA_calcWheelParameters(cloud, KVCircle(0.0f, 0.0f, 500.0f), &v, nullptr, nullptr);
    EXPECT_EQ(copied(v.field1), 29.0);
}

TEST(WheelParameters, WithoutAValuesRecordProfileAndMarkersAreStillGiven)
{
    // A full measurement, one that ends at the rolling position, and an empty cloud.
    for (const Depths& d : {wheelDepths(), wheelDepths(29.0f, 60.0f), Depths()}) {
        const Measured withValues = measure(d);
        KVPointCloud<KVPointXYZ> cloud = wheelfix::cloudOfDepths(d);
        KVProfile profile, markers;
        markers.points.append(KVPointXY(1.0f, 1.0f));
        KESTA_calcWheelParameters(cloud, KVCircle(0.0f, 0.0f, 500.0f), nullptr, &profile, &markers);
        EXPECT_EQ(pointsOf(profile), pointsOf(withValues.profile)) << d.size();
        EXPECT_EQ(pointsOf(markers), pointsOf(withValues.markers)) << d.size();
        KESTA_calcWheelParameters(cloud, KVCircle(0.0f, 0.0f, 500.0f), nullptr, nullptr, nullptr);
    }
}

TEST(WheelParameters, CloseNeighboursAtTheRollingPositionAreAveraged)
{
    Depths d = wheelDepths(29.0f, 69.5f);
    d.emplace_back(69.994f, 29.0f);
    d.emplace_back(70.003f, 30.0f);
    for (float x = 70.5f; x <= 90.0f; x += 0.5f)
        d.emplace_back(x, 30.0f);
    const Measured m = measure(d);
    EXPECT_FLOAT_EQ(float(m.values.field1), 29.5f);

    // Neighbours farther apart are interpolated instead.
    // The pair around x = 70 must not have its midpoint beyond it, or the pair before it is taken.
    for (float right : {70.25f, 70.4f}) {
        Depths e = wheelDepths(29.0f, 69.5f);
        e.emplace_back(right, 30.0f);
        for (float x = 71.0f; x <= 90.0f; x += 0.5f)
            e.emplace_back(x, 30.0f);
        EXPECT_NEAR(copied(measure(e).values.field1), 29.0 + 0.5 / (right - 69.5), 1e-4) << right;
    }
}

TEST(WheelProfileSearch, TableOfCrossings)
{
    const KVProfile p = [] {
        KVProfile q;
        for (auto xy : std::vector<std::pair<float, float>>{{0, 5}, {1, 0}, {2, 1}, {3, 3}, {4, 4}, {5, 6}, {6, 8}})
            q.points.append(KVPointXY(xy.first, xy.second));
        return q;
    }();
    EXPECT_EQ(findFlangeTip(p), 2);
    struct Case
    {
        float level;
        int start;
        CrossingForm form;
        float x;
        int index;
    };
    const Case cases[] = {
        {2.0f, 3, CrossingForm::Midpoint, 2.5f, 3},
        {2.0f, 3, CrossingForm::Interpolated, 2.5f, 3},
        {3.5f, 3, CrossingForm::Interpolated, 3.5f, 4},
        {3.0f, 3, CrossingForm::Midpoint, 2.5f, 3},
        {6.0f, 3, CrossingForm::Midpoint, kNaN, -1}, // would need i = 5 = n - 2
        {2.0f, 0, CrossingForm::Midpoint, 2.5f, 3},  // a start before the second point
        // A point exactly on the level is the crossing, as the later point of the
        // pair (y 3 at index 3) and as the earlier one, where the pair before it
        // lies ahead of the start (y 1 at index 2, y 3 at index 3).
        {3.0f, 3, CrossingForm::Interpolated, 3.0f, 3},
        {1.0f, 2, CrossingForm::Midpoint, 1.5f, 2},
        {1.0f, 2, CrossingForm::Interpolated, 2.0f, 2},
        {1.0f, 3, CrossingForm::Midpoint, 2.5f, 3},
        {1.0f, 3, CrossingForm::Interpolated, 2.0f, 3},
        {3.0f, 4, CrossingForm::Midpoint, 3.5f, 4},
        {3.0f, 4, CrossingForm::Interpolated, 3.0f, 4},
    };
    for (const Case& c : cases) {
        int index = -1;
        const float x = findForwardCrossing(p, c.level, c.start, c.form, &index);
        if (std::isnan(c.x)) {
            EXPECT_TRUE(std::isnan(x)) << c.level;
        } else {
            EXPECT_FLOAT_EQ(x, c.x) << c.level;
        }
        EXPECT_EQ(index, c.index) << c.level;
    }
    // A point exactly at depth 0 is never the tip; two points have no interior.
    EXPECT_EQ(findFlangeTip(KVProfile()), -1);
    KVProfile flat;
    for (int i = 0; i < 5; ++i)
        flat.points.append(KVPointXY(float(i), 0.0f));
    EXPECT_EQ(findFlangeTip(flat), -1);
    EXPECT_TRUE(std::isnan(findRollingDepth(flat, 10.0f, 1)));
    EXPECT_FLOAT_EQ(findRollingDepth(p, 3.2f, 1), 3.4f);
}
