#include "TemplateProfiles.h"
#include "TramProfiles.h"

#include "wheelset/KVTramRim.h"

#include <gtest/gtest.h>

#include <cmath>
#include <random>
#include <vector>

using namespace KVMath;
using templfix::polylineProfile;
using templfix::rimParams;
using templfix::tramProfile;

namespace {

_WheelProfileValues nanValues()
{
    _WheelProfileValues v;
    v.field3 = v.field7 = v.field12 = std::nan("");
    return v;
}

} // namespace

TEST(TramRim, FacesStepAndLipOfAGeneratedRim)
{
    struct Case {
        float jog;
        double stepDepth; // the step point comes from the upper inner line only past 5 mm
    };
    for (const Case c : {Case{3.0f, 60.0}, Case{5.0f, 60.0}, Case{6.0f, 40.0}}) {
        KVProfile p = tramProfile(c.jog);
        const int n = p.size();
        _WheelProfileValues v = nanValues();
        KVProfile markers, inner, outer;
        calcRimParams_Tram(p, &v, rimParams(), &markers, &inner, &outer);
        EXPECT_DOUBLE_EQ(double(v.field3), c.stepDepth) << c.jog;
        // From the inner face at x = 8 to the outer face's foot at x = 80.
        EXPECT_DOUBLE_EQ(double(v.field7), 72.0) << c.jog;
        EXPECT_FLOAT_EQ(float(v.field12), 1.0f) << c.jog;
        ASSERT_EQ(p.size(), n);
        EXPECT_FLOAT_EQ(p.points[0].x, 2.0f); // moved so that the inner face lies at x = 0
        EXPECT_FLOAT_EQ(p.points[0].y, 60.0f);
        ASSERT_EQ(markers.size(), 7);
        EXPECT_FLOAT_EQ(markers.points[0].x, 0.0f); // the inner face's ends, moved with the rest
        EXPECT_FLOAT_EQ(markers.points[1].y, 20.0f);
        EXPECT_FLOAT_EQ(markers.points[6].x, 80.0f - c.jog + 1.0f - 8.0f); // the lip
        EXPECT_FLOAT_EQ(markers.points[6].y, 10.0f);
        EXPECT_GT(inner.size(), 0);
        EXPECT_FLOAT_EQ(outer.points[0].x, 72.0f); // the outer part runs backwards
        EXPECT_FLOAT_EQ(outer.points[0].y, 45.0f);
    }
}

TEST(TramRim, WidthDoesNotDependOnWhereTheRimLies)
{
    const KVProfile original = tramProfile(3.0f);
    KVProfile reference = original;
    _WheelProfileValues expected = nanValues();
    KVProfile expectedMarkers;
    calcRimParams_Tram(reference, &expected, rimParams(), &expectedMarkers, nullptr, nullptr);
    ASSERT_DOUBLE_EQ(double(expected.field7), 72.0);

    // Lateral shifts up to +5 keep the flange tip inside the tip region.
    struct Shift {
        float dx, dy;
    };
    std::vector<Shift> shifts = {{-8.0f, 0.0f}, {5.0f, 0.0f}, {-24.0f, 0.0f}, {3.3f, -7.1f}};
    std::mt19937 gen(20261215);
    for (float scale : {1.0f, 10.0f, 100.0f, 1000.0f}) {
        std::uniform_real_distribution<float> dx(-scale, std::fmin(scale, 5.0f)), dy(-scale, scale);
        for (int k = 0; k < 5; ++k)
            shifts.push_back({dx(gen), dy(gen)});
    }
    for (const Shift& s : shifts) {
        KVProfile p = original;
        p.shift(s.dx, s.dy, 0.0f);
        _WheelProfileValues v = nanValues();
        KVProfile markers;
        calcRimParams_Tram(p, &v, rimParams(), &markers, nullptr, nullptr);
        const double tol = 1e-3;
        EXPECT_NEAR(double(v.field7), 72.0, tol) << s.dx << " " << s.dy;
        EXPECT_NEAR(double(v.field3), double(expected.field3), tol) << s.dx << " " << s.dy;
        EXPECT_NEAR(double(v.field12), double(expected.field12), tol) << s.dx << " " << s.dy;
        // The markers come out in the moved frame, wherever the rim lay.
        ASSERT_EQ(markers.size(), expectedMarkers.size());
        for (int i = 0; i < markers.size(); ++i) {
            EXPECT_NEAR(markers.points[i].x, expectedMarkers.points[i].x, tol) << i << ": " << s.dx << " " << s.dy;
            EXPECT_NEAR(markers.points[i].y, expectedMarkers.points[i].y, tol) << i << ": " << s.dx << " " << s.dy;
        }
        EXPECT_NEAR(p.points[0].x, 2.0f, tol);
    }
}

TEST(TramRim, ProfileStartingAtTheTipFindsNoInnerPart)
{
    KVProfile p = polylineProfile({{0, 3}, {20, 3}, {40, 13}});
    _WheelProfileValues v = nanValues();
    KVProfile inner;
    calcRimParams_Tram(p, &v, rimParams(), nullptr, &inner, nullptr);
    EXPECT_EQ(inner.size(), 0);
    EXPECT_EQ(double(v.field3), 0.0);
    EXPECT_TRUE(std::isnan(v.field7));
    EXPECT_EQ(double(v.field12), 0.0);
    EXPECT_FLOAT_EQ(p.points[0].x, 0.0f); // not moved in x
    EXPECT_FLOAT_EQ(p.points[0].y, 0.0f); // levelled on the tip at depth 3
}

TEST(TramRim, FirstPointBeyondTheTipRegionSetsTheLevelAlone)
{
    KVProfile p = polylineProfile({{40, 5}, {45, 0}});
    calcRimParams_Tram(p, nullptr, rimParams(), nullptr, nullptr, nullptr);
    EXPECT_FLOAT_EQ(p.points[0].y, 0.0f);
    EXPECT_FLOAT_EQ(p.points.last().y, -5.0f);
}

TEST(TramRim, DegenerateProfilesDoNotCrash)
{
    KVProfile empty, one, two, nans;
    one.points.append(KVPointXY(1, 1));
    two = polylineProfile({{0, 5}, {0.5f, 5}});
    for (int i = 0; i < 5; ++i)
        nans.points.append(KVPointXY());
    for (KVProfile* p : {&empty, &one, &two, &nans}) {
        _WheelProfileValues v = nanValues();
        KVProfile markers, inner, outer;
        calcRimParams_Tram(*p, &v, rimParams(), &markers, &inner, &outer);
        EXPECT_EQ(markers.size(), 7);
    }
}

TEST(TramRim, EqualInnerFaceCandidatesFirstMatchWins)
{
    // Two faces reaching up to the same depth; the second only when read backwards.
    KVProfile p = polylineProfile({{10, 60}, {10, 20}, {12, 20}, {12, 50}, {14, 50}, {14, 1}, {40, 1}});
    _CalcRimParameters_ rim = rimParams();
    rim.params.bothDirections = true;
    KVProfile markers;
    calcRimParams_Tram(p, nullptr, rim, &markers, nullptr, nullptr);
    ASSERT_EQ(markers.size(), 7);
    EXPECT_FLOAT_EQ(markers.points[0].x, p.points[0].x); // the face at x = 10, moved with the profile
    EXPECT_FLOAT_EQ(markers.points[0].y, 59.0f); // levelled on the run at depth 1
    EXPECT_FLOAT_EQ(markers.points[1].y, 19.0f);
}
