/*
 * Tests the segment-based detectors on polyline profiles that all share segmentParams. The four
 * numbers of _FindWheelParamsByCenterScanner_ are, as the cases show, slope, slope tolerance,
 * maximum length and minimum length, and all limits are strict. detectWheelByCenterScanner judges
 * only the longest segment, while detectWheelByCScanOnlyAngle takes the first segment that
 * qualifies. Failing calls either fill the output or leave it untouched, and each case below pins
 * down which.
 */
#include "TemplateProfiles.h"

#include "wheelset/KVCenterScanner.h"

#include <gtest/gtest.h>

#include <cmath>

using namespace KVMath;
using templfix::polylineProfile;
using templfix::segmentParams;

namespace {

// Compares exactly and in order, so a segment reported end-first fails.
void expectSegment(const LinePP& s, double x1, double y1, double x2, double y2)
{
    EXPECT_DOUBLE_EQ(s.x1, x1);
    EXPECT_DOUBLE_EQ(s.y1, y1);
    EXPECT_DOUBLE_EQ(s.x2, x2);
    EXPECT_DOUBLE_EQ(s.y2, y2);
}

} // namespace

TEST(CenterScanner, VerticalSegmentIsHandedOutButNeverAWheel)
{
    KVProfile p = polylineProfile({{0, 0}, {0, 10}});
    TSFindTemplateParams params = segmentParams();
    // Slope 0 with huge tolerance and length limits and a zero minimum lets any non-vertical
    // segment through. The vertical one is still refused.
    const _FindWheelParamsByCenterScanner_ any{0, 1e9, 1e9, 0};
    LinePP line;
    // detectWheelByCenterScanner fails but still hands out the segment it judged. The other two
    // calls leave their outputs unchanged.
    EXPECT_FALSE(detectWheelByCenterScanner(p, params, any, &line));
    expectSegment(line, 0, 0, 0, 10);
    LinePP untouched{9, 9, 9, 9};
    EXPECT_FALSE(detectWheelByCScanOnlyAngle(p, params, any, &untouched));
    EXPECT_EQ(untouched.x1, 9.0);
    float k = 7, b = 7;
    EXPECT_FALSE(maxLineDetect(p, params, k, b));
    EXPECT_EQ(k, 7.0f);
    EXPECT_EQ(b, 7.0f);
}

TEST(CenterScanner, AllThreeLimitsAreStrict)
{
    KVProfile p = polylineProfile({{0, 0}, {10, 0}}); // slope 0, length 10
    TSFindTemplateParams params = segmentParams();
    struct Case {
        _FindWheelParamsByCenterScanner_ limits;
        bool expected;
    };
    const Case cases[] = {
        {{0, 1, 11, 5}, true},
        {{0, 1, 10, 5}, false},  // length equals the maximum
        {{0, 1, 11, 10}, false}, // length equals the minimum
        {{1, 1, 11, 5}, false},  // slope difference equals the tolerance
        {{-0.5, 1, 11, 5}, true},
    };
    for (const Case& c : cases) {
        // A null output pointer is accepted by both detectors.
        EXPECT_EQ(detectWheelByCenterScanner(p, params, c.limits, nullptr), c.expected) << c.limits.slope;
        EXPECT_EQ(detectWheelByCScanOnlyAngle(p, params, c.limits, nullptr), c.expected) << c.limits.slope;
    }
}

TEST(CenterScanner, LongestIsTheFirstOfEqualSegments)
{
    // The vertical and the horizontal segment are both 10 mm long. The longest is the vertical one
    // because it comes first.
    KVProfile p = polylineProfile({{0, 10}, {0, 0}, {10, 0}});
    TSFindTemplateParams params = segmentParams();
    LinePP line;
    ASSERT_TRUE(findLongestTemplateLine(p, params, &line));
    expectSegment(line, 0, 10, 0, 0);
    const _FindWheelParamsByCenterScanner_ level{0, 0.1, 100, 1};
    // Judging only that longest, vertical segment, the full detector fails, although the
    // horizontal one would pass the limits.
    EXPECT_FALSE(detectWheelByCenterScanner(p, params, level, &line));
    EXPECT_TRUE(detectWheelByCScanOnlyAngle(p, params, level, &line));
    expectSegment(line, 0, 0, 10, 0);
}

TEST(CenterScanner, OnlyAngleTakesTheFirstQualifyingSegmentNotTheLongest)
{
    // The segments are 6 mm level, about 8.49 mm at slope 1 (outside the 0.1 tolerance), and 18 mm
    // level.
    KVProfile p = polylineProfile({{0, 0}, {6, 0}, {12, 6}, {30, 6}});
    TSFindTemplateParams params = segmentParams();
    const _FindWheelParamsByCenterScanner_ level{0, 0.1, 100, 1};
    LinePP line;
    ASSERT_TRUE(detectWheelByCScanOnlyAngle(p, params, level, &line));
    expectSegment(line, 0, 0, 6, 0);
    ASSERT_TRUE(detectWheelByCenterScanner(p, params, level, &line));
    expectSegment(line, 12, 6, 30, 6);
}

TEST(CenterScanner, MaxLineThroughTheFirstEnd)
{
    // The slope is (5 − 1) / 2 = 2, and the intercept is the first end's y at x = 0, which is 1.
    KVProfile p = polylineProfile({{0, 1}, {2, 5}});
    TSFindTemplateParams params = segmentParams();
    float k = 0, b = 0;
    ASSERT_TRUE(maxLineDetect(p, params, k, b));
    EXPECT_EQ(k, 2.0f);
    EXPECT_EQ(b, 1.0f);
}

TEST(CenterScanner, RimLineFromTheMatchOfLargestLength)
{
    // One line without constraints: every segment is a match, the longest wins, the
    // first of equal ones.
    KVProfile p = polylineProfile({{0, 0}, {10, 0}, {15, 5}, {25, 5}});
    TSFindTemplateParams params = segmentParams();
    // A single template line with no constraints, asked for by index 0. Indices 1 and −1 are out
    // of range.
    TSTemplate one(1);
    LinePP line;
    ASSERT_TRUE(detectRimForB2B(p, params, one, 0, line));
    // The segments are 10 mm, about 7.07 mm and 10 mm long, so the first 10 mm one wins.
    expectSegment(line, 0, 0, 10, 0);

    LinePP untouched{9, 9, 9, 9};
    EXPECT_FALSE(detectRimForB2B(p, params, one, 1, untouched));
    EXPECT_FALSE(detectRimForB2B(p, params, one, -1, untouched));
    EXPECT_EQ(untouched.x1, 9.0);
}

TEST(CenterScanner, DegenerateProfilesReturnFalse)
{
    TSFindTemplateParams params = segmentParams();
    // A minimum length of −1 excludes no length.
    const _FindWheelParamsByCenterScanner_ any{0, 1e9, 1e9, -1};
    KVProfile empty, one, nans;
    one.points.append(KVPointXY(1, 1));
    for (int i = 0; i < 5; ++i)
        nans.points.append(KVPointXY());
    TSTemplate tmpl(1);
    // Only absence of a crash is required here. The empty case alone has its result checked below.
    for (KVProfile* p : {&empty, &one, &nans}) {
        LinePP line;
        float k = 0, b = 0;
        detectWheelByCenterScanner(*p, params, any, &line);
        detectWheelByCScanOnlyAngle(*p, params, any, &line);
        maxLineDetect(*p, params, k, b);
        detectRimForB2B(*p, params, tmpl, 0, line);
    }
    EXPECT_FALSE(detectWheelByCenterScanner(empty, params, any, nullptr));
}
