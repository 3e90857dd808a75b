#include "TemplateProfiles.h"
#include "TramProfiles.h"
#include "WheelFixtures.h"

#include "wheelset/KVLokoTramParameters.h"

#include <gtest/gtest.h>

#include <cmath>

using namespace KVMath;
using templfix::rimParams;
using templfix::tramProfile;
using wheelfix::cloudOfDepths;
using wheelfix::depthsOnGrid;

namespace {

// Back face from depth 36 at x = 0 to the tip at x = 12, front face down to the tread
// at depth 30 from x = 22; the second cloud carries the tread on to the outer side.
struct LokoWheel {
    KVPointCloud<KVPointXYZ> first = cloudOfDepths(depthsOnGrid({{0, 36}, {12, 0}, {22, 30}, {40, 30}}));
    KVPointCloud<KVPointXYZ> second = cloudOfDepths(depthsOnGrid({{30, 30}, {60, 30}, {70, 45}}));
    KVCircle circle;
    LokoWheel()
    {
        circle.x = 0;
        circle.y = 0;
        circle.r = 500;
    }
};

_CalcProfileParameters_ lokoParams()
{
    _CalcProfileParameters_ p{};
    p.level1 = 10.0f;
    p.rollingX = 40.0f;
    p.level2 = 15.0f; // h - 15 = 15
    p.level3 = 12.0f; // h - 12 = 18
    p.level2IsDepth = 0;
    p.flankMode = 0;
    p.faceMode = 1;
    p.flankAsAngle = 0;
    p.firstCloudMaxX = 35.0f;
    p.keepBelowY = 1000.0f;
    p.keepAboveX = -1.0f;
    p.keepInsideRight = -1.0f;
    p.medianWindow = 0;
    return p;
}

// Hand values on the 0.5 mm grid: tip at x = 11.5 (the point at depth 0 never is),
// crossings of 10, 15 and 18 on the front face at the midpoints 15.25, 16.75 and
// 17.75, the back face at 15 exactly at x = 7, the tread at 30.
constexpr double kX1 = 15.25, kX2 = 16.75, kX3 = 17.75, kX4 = 7.0;

} // namespace

TEST(LokoWheel, ValuesMatchTheHandComputation)
{
    LokoWheel w;
    _WheelProfileValues v{};
    KVProfile cleaned, markers, combined;
    ASSERT_TRUE(KESTA_calcWheelParameters_Loko(w.first, w.second, w.circle, &v, lokoParams(), &cleaned, &markers,
                                               &combined));
    EXPECT_DOUBLE_EQ(double(v.field1), 30.0);
    EXPECT_DOUBLE_EQ(double(v.field2), kX2 - kX4);
    EXPECT_DOUBLE_EQ(double(v.field3), 6.0);  // deepest first-cloud point 36
    EXPECT_DOUBLE_EQ(double(v.field4), 15.0); // second cloud from the first cloud's radius: 45
    EXPECT_DOUBLE_EQ(double(v.field7), 70.0 - 0.25);
    EXPECT_DOUBLE_EQ(double(v.field8), kX2 - kX1);
    EXPECT_TRUE(std::isnan(v.field9) && std::isnan(v.field10) && std::isnan(v.field11));
    ASSERT_EQ(markers.size(), 6);
    EXPECT_FLOAT_EQ(markers.points[0].x, 11.5f);
    EXPECT_FLOAT_EQ(markers.points[5].x, float(kX4));
    EXPECT_EQ(combined.size(), 70 + 81); // x < 35 of the first cloud, all of the second
    EXPECT_EQ(cleaned.size(), combined.size());
}

TEST(LokoWheel, ParameterSwitches)
{
    struct Case {
        int flankMode, flankAsAngle, faceMode, level2IsDepth;
        float level2;
        double field8, field2;
    };
    const double nan = std::nan("");
    const Case cases[] = {
        {1, 0, 0, 0, 15.0f, kX3 - kX1, kX2},
        {0, 1, 1, 0, 15.0f, double(std::atan((15.0f - 10.0f) / (16.75f - 15.25f))), kX2 - kX4},
        {2, 0, 2, 0, 15.0f, nan, nan},
        {0, 0, 0, 1, 15.0f, kX2 - kX1, kX2}, // level 15 itself, the same as h - 15 here
        {0, 0, 0, 1, 18.0f, kX3 - kX1, kX3},
    };
    for (const Case& c : cases) {
        LokoWheel w;
        _CalcProfileParameters_ p = lokoParams();
        p.flankMode = c.flankMode;
        p.flankAsAngle = c.flankAsAngle;
        p.faceMode = c.faceMode;
        p.level2IsDepth = c.level2IsDepth;
        p.level2 = c.level2;
        _WheelProfileValues v{};
        ASSERT_TRUE(KESTA_calcWheelParameters_Loko(w.first, w.second, w.circle, &v, p, nullptr, nullptr, nullptr));
        if (std::isnan(c.field8))
            EXPECT_TRUE(std::isnan(v.field8));
        else
            EXPECT_DOUBLE_EQ(double(v.field8), c.field8) << c.flankMode;
        if (std::isnan(c.field2))
            EXPECT_TRUE(std::isnan(v.field2));
        else
            EXPECT_DOUBLE_EQ(double(v.field2), c.field2) << c.faceMode;
    }
}

TEST(LokoWheel, MedianWindowNotSmallerThanTheProfileFiltersNothing)
{
    LokoWheel w;
    _CalcProfileParameters_ p = lokoParams();
    p.medianWindow = 100000;
    _WheelProfileValues v{};
    ASSERT_TRUE(KESTA_calcWheelParameters_Loko(w.first, w.second, w.circle, &v, p, nullptr, nullptr, nullptr));
    EXPECT_DOUBLE_EQ(double(v.field2), kX2 - kX4);
}

TEST(LokoWheel, EmptyAndOddCloudsFailWithoutCrash)
{
    LokoWheel w;
    KVPointCloud<KVPointXYZ> empty, one, nans;
    one.points.append(KVPointXYZ(0, 1, -500));
    for (int i = 0; i < 5; ++i)
        nans.points.append(KVPointXYZ());
    for (KVPointCloud<KVPointXYZ>* c : {&empty, &one, &nans}) {
        _WheelProfileValues v{};
        KVProfile cleaned, markers, combined;
        EXPECT_FALSE(KESTA_calcWheelParameters_Loko(*c, *c, w.circle, &v, lokoParams(), &cleaned, &markers,
                                                    &combined));
        EXPECT_FALSE(KESTA_calcWheelParameters_Loko(*c, w.second, w.circle, nullptr, lokoParams(), nullptr, nullptr,
                                                    nullptr));
        EXPECT_FALSE(KESTA_calcWheelParameters_Tram(*c, *c, w.circle, &v, lokoParams(), _CalcRimParameters_(),
                                                    &cleaned, &markers, &combined));
    }
}

namespace {

_CalcProfileParameters_ tramParams()
{
    _CalcProfileParameters_ p = lokoParams();
    p.level1 = 5.0f;
    p.rollingX = 50.0f;
    p.firstCloudMaxX = 1000.0f;
    p.firstCloudMaxDepth = 1000.0f;
    p.secondCloudMaxDepth = 1000.0f;
    return p;
}

} // namespace

TEST(TramWheel, FlangeThicknessAndHeightAfterTheRimSearch)
{
    _WheelProfileValues v{};
    v.field4 = 123.0;
    KVProfile cleaned, markers, inner, outer;
    // The tram rim of the rim-search tests with a 3 mm jog in the outer face.
    ASSERT_TRUE(KESTA_calcWheelParams_FromProf_Tram(tramProfile(3.0f), &v, tramParams(), rimParams(), &cleaned,
                                                    &markers, &inner, &outer));
    // Moved by -8: the front face crosses 5 between x = 24.5 and 25, the back face
    // between 15 and 15.5; the tread lies at 10.
    EXPECT_DOUBLE_EQ(double(v.field2), 24.75 - 15.25);
    EXPECT_DOUBLE_EQ(double(v.field1), 10.0);
    EXPECT_DOUBLE_EQ(double(v.field3), 60.0);
    EXPECT_DOUBLE_EQ(double(v.field7), 72.0);
    EXPECT_FLOAT_EQ(float(v.field12), 1.0f);
    EXPECT_EQ(double(v.field4), 123.0); // not reset
    EXPECT_EQ(markers.size(), 7 + 4);
    EXPECT_GT(inner.size(), 0);
    EXPECT_GT(outer.size(), 0);
    EXPECT_EQ(cleaned.size(), tramProfile(3.0f).size());
}

TEST(TramWheel, TwoCloudsGiveTheValuesOfTheirCombinedProfile)
{
    // Depth below a 500 mm radius; the first cloud up to x = 40, the second from there.
    const KVProfile p = tramProfile(3.0f);
    KVPointCloud<KVPointXYZ> first, second;
    for (const KVPointXY& q : p.points)
        (q.x < 40.0f ? first : second).points.append(KVPointXYZ(0.0f, q.x, -(500.0f - q.y)));
    _WheelProfileValues fromClouds{}, fromProfile{};
    KVProfile combined;
    const bool a = KESTA_calcWheelParameters_Tram(first, second, KVCircle(0, 0, 500), &fromClouds, tramParams(),
                                                  rimParams(), nullptr, nullptr, &combined);
    ASSERT_EQ(combined.size(), p.size());
    const bool b = KESTA_calcWheelParams_FromProf_Tram(combined, &fromProfile, tramParams(), rimParams(), nullptr,
                                                       nullptr, nullptr, nullptr);
    EXPECT_TRUE(a);
    EXPECT_EQ(a, b);
    EXPECT_DOUBLE_EQ(double(fromClouds.field1), double(fromProfile.field1));
    EXPECT_DOUBLE_EQ(double(fromClouds.field2), double(fromProfile.field2));
    EXPECT_DOUBLE_EQ(double(fromClouds.field3), double(fromProfile.field3));
    EXPECT_DOUBLE_EQ(double(fromClouds.field2), 9.5);
    EXPECT_TRUE(std::isnan(fromClouds.field4));
}
