/*
 * Tests the reference-point finders. calcRefPoint locates a vertical face in the right half of the
 * profile, steps a given distance back from it and fits the profile near there; its cloud form
 * also maps the result through a sensor rule into station coordinates. calcRefPointWithConstR
 * picks a corner whose height from a centre lies strictly inside a band. On failure the first two
 * give NaN points, while the band search gives (0, 0).
 */
#include "TemplateProfiles.h"

#include "wheelset/KVReferencePoints.h"

#include <gtest/gtest.h>

#include <cmath>

using namespace KVMath;
using templfix::polylineProfile;
using templfix::segmentParams;

namespace {

// Tread at -10 up to x = 10, a 4 mm riser, a ledge at -6 and the 16 mm face at x = 28.
KVProfile facedProfile()
{
    // The face is the vertical run at x = 28 from −6 to 10.
    return polylineProfile({{0, -10}, {10, -10}, {10, -6}, {28, -6}, {28, 10}, {40, 10}});
}

// (y, z) = (1 + 2u, 2 + 4v), X = 100 + u + v.
_KVKESTA_SensorCoordROT_ testRule()
{
    // The test reads (u, v) back from a point's y and z. For y = 8, z = −10: u = 3.5, v = −3, X =
    // 100.5.
    _KVKESTA_SensorCoordROT_ r{};
    r.t[0] = 100;
    r.t[1] = 1;
    r.t[2] = 2;
    r.m[0][0] = 1;
    r.m[0][1] = 1;
    r.m[1][0] = 2;
    r.m[1][1] = 0;
    r.m[2][0] = 0;
    r.m[2][1] = 4;
    return r;
}

} // namespace

TEST(ReferencePoints, HeightOfTheFittedLineBesideTheFace)
{
    KVProfile p = facedProfile();
    TSFindTemplateParams params = segmentParams();
    KVVector2D<double> point;
    LinePP face;
    // Stepping 20 back from the face at 28 gives x = 8, which lies on the tread at −10.
    ASSERT_TRUE(calcRefPoint(p, params, 20.0, 1.5, point, face));
    EXPECT_FALSE(params.bothDirections); // the caller's record stays as it was
    EXPECT_DOUBLE_EQ(face.x1, 28.0);
    EXPECT_DOUBLE_EQ(face.x2, 28.0);
    EXPECT_DOUBLE_EQ(std::fmin(face.y1, face.y2), -6.0);
    EXPECT_DOUBLE_EQ(point.x, 8.0);
    EXPECT_NEAR(point.y, -10.0, 1e-9);
}

TEST(ReferencePoints, NearestPointUpToExactlyOneMillimetre)
{
    KVProfile p = facedProfile();
    KVVector2D<double> point;
    LinePP face;
    // The reference x is 28 − 17 = 11, and the nearest sample at x = 10 is exactly 1 mm away,
    // which still passes. Just below 17 that distance exceeds 1 mm.
    EXPECT_TRUE(calcRefPoint(p, segmentParams(), 17.0, 3.0, point, face)); // xRef 11, nearest x 10
    EXPECT_FALSE(calcRefPoint(p, segmentParams(), std::nextafter(17.0, 0.0), 3.0, point, face));
    EXPECT_TRUE(std::isnan(point.x) && std::isnan(point.y));
}

TEST(ReferencePoints, LoneWindowPointGivesNoReferencePoint)
{
    KVProfile p = facedProfile();
    KVVector2D<double> point;
    LinePP face;
    // On the 0.5 mm grid a 0.3 window about x = 8 holds only that one sample, too few for a fit.
    EXPECT_FALSE(calcRefPoint(p, segmentParams(), 20.0, 0.3, point, face));
    EXPECT_TRUE(std::isnan(point.x) && std::isnan(point.y));
}

TEST(ReferencePoints, FaceMustStartBeyondHalfTheExtent)
{
    // The same shape mirrored: the face at x = 12 lies below half of 40.
    KVProfile p = polylineProfile({{0, 10}, {12, 10}, {12, -6}, {30, -6}, {30, -10}, {40, -10}});
    KVVector2D<double> point;
    LinePP face{9, 9, 9, 9};
    EXPECT_FALSE(calcRefPoint(p, segmentParams(), -10.0, 1.5, point, face));
    // The face is rejected before it is written out, so the preset 9s survive.
    EXPECT_EQ(face.x1, 9.0);
    EXPECT_TRUE(std::isnan(point.x));
}

TEST(ReferencePoints, CloudFormMapsThroughTheRuleAndAppendsToTheProfile)
{
    const KVProfile p = facedProfile();
    KVPointCloud<KVPointXYZ> cloud;
    for (const KVPointXY& q : p.points)
        cloud.points.append(KVPointXYZ(5.0f, q.x, q.y));
    _KVKESTA_SensorCoordROT_ rule = testRule();
    KVProfileZ out;
    out.z = 3.0f;
    KVPointXYZ point;
    LinePP face;
    ASSERT_TRUE(calcRefPoint(cloud, segmentParams(), 20.0, 1.5, rule, point, face, out));
    EXPECT_EQ(out.size(), p.size());
    EXPECT_EQ(out.z, 3.0f);
    EXPECT_FLOAT_EQ(point.y, 8.0f);
    EXPECT_FLOAT_EQ(point.z, -10.0f);
    EXPECT_FLOAT_EQ(point.x, 100.0f + 3.5f - 3.0f);
    // The second call appends again rather than replacing, so callers must clear out themselves to
    // get one profile per call.
    ASSERT_TRUE(calcRefPoint(cloud, segmentParams(), 20.0, 1.5, rule, point, face, out));
    EXPECT_EQ(out.size(), 2 * p.size());

    KVPointCloud<KVPointXYZ> empty;
    KVProfileZ fresh;
    EXPECT_FALSE(calcRefPoint(empty, segmentParams(), 20.0, 1.5, rule, point, face, fresh));
    EXPECT_TRUE(std::isnan(point.x) && std::isnan(point.y) && std::isnan(point.z));
}

namespace {

// Two short-then-up corners, at (5, 0) and, past the contour gap, at (25, 5).
KVProfile twoCorners()
{
    KVProfile p = polylineProfile({{0, 0}, {5, 0}, {5, 20}});
    // The gap between the two contours keeps them as separate corners.
    templfix::appendProfile(p, polylineProfile({{20, 5}, {25, 5}, {25, 25}}));
    return p;
}

} // namespace

TEST(ReferencePoints, CornerInsideTheBandFirstMatchWins)
{
    KVProfile p = twoCorners();
    const KVVector2D<double> centre(1000.0, -100.0); // only y counts
    KVVector2D<double> point;
    // With the centre at y = −100, the first corner (y 0) is 100 away and inside 90..110. A
    // minimum of 101 excludes it, and the second corner, 105 away, is taken.
    ASSERT_TRUE(calcRefPointWithConstR(p, segmentParams(), centre, 90.0, 110.0, point));
    EXPECT_NEAR(point.x, 5.0, 1e-9);
    EXPECT_NEAR(point.y, 0.0, 1e-9);
    ASSERT_TRUE(calcRefPointWithConstR(p, segmentParams(), centre, 101.0, 110.0, point));
    EXPECT_NEAR(point.x, 25.0, 1e-9);
    EXPECT_NEAR(point.y, 5.0, 1e-9);
}

TEST(ReferencePoints, CornerBandIsStrict)
{
    KVProfile p = polylineProfile({{0, 0}, {5, 0}, {5, 20}});
    const KVVector2D<double> centre(0.0, -100.0);
    KVVector2D<double> point(7, 7);
    // The corner is exactly 100 away: it fails as the lower bound here and as the upper bound
    // below, and the point is reset to (0, 0) instead of NaN.
    EXPECT_FALSE(calcRefPointWithConstR(p, segmentParams(), centre, 100.0, 110.0, point));
    EXPECT_EQ(point.x, 0.0);
    EXPECT_EQ(point.y, 0.0);
    EXPECT_FALSE(calcRefPointWithConstR(p, segmentParams(), centre, 90.0, 100.0, point));
}

TEST(ReferencePoints, CornerInStationCoordinates)
{
    KVProfile p = polylineProfile({{0, 0}, {5, 0}, {5, 20}});
    _KVKESTA_SensorCoordROT_ rule = testRule();
    KVPointXYZ point;
    // The corner (5, 0) reads back as u = 2, v = −0.5, so X = 100 + 2 − 0.5.
    ASSERT_TRUE(calcRefPointWithConstR3D(p, segmentParams(), rule, KVVector2D<double>(0, -100), 90, 110, point));
    EXPECT_FLOAT_EQ(point.y, 5.0f);
    EXPECT_NEAR(point.z, 0.0f, 1e-6);
    EXPECT_NEAR(point.x, 100.0f + 2.0f - 0.5f, 1e-5);
    // No corner lies 0..1 from the centre, so all three coordinates become NaN.
    EXPECT_FALSE(calcRefPointWithConstR3D(p, segmentParams(), rule, KVVector2D<double>(0, -100), 0, 1, point));
    EXPECT_TRUE(std::isnan(point.x) && std::isnan(point.y) && std::isnan(point.z));
}

TEST(ReferencePoints, DegenerateProfilesDoNotCrash)
{
    KVProfile empty, one, nans;
    one.points.append(KVPointXY(1, 1));
    for (int i = 0; i < 5; ++i)
        nans.points.append(KVPointXY());
    for (KVProfile* p : {&empty, &one, &nans}) {
        KVVector2D<double> point;
        LinePP face;
        EXPECT_FALSE(calcRefPoint(*p, segmentParams(), 1.0, 1.0, point, face));
        EXPECT_FALSE(calcRefPointWithConstR(*p, segmentParams(), KVVector2D<double>(0, 0), -1e9, 1e9, point));
    }
    KVVector2D<double> point;
    EXPECT_FALSE(fitLineNearPoint(empty, 0, 1.0, 0.0, point));
}
