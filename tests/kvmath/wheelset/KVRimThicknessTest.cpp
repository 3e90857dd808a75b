/*
 * Tests rim thickness measured from a profile corner to a reference level, either the flange top
 * (calcRimThFlng) or the tread (calcRimThSurf), and the rim reference corner found on a cloud. The
 * thickness is corner y minus reference y. The direction of the corner's turn decides which
 * measurement accepts it. Failure gives −1 with the corner and the reference zeroed, and corner
 * heights outside the expected band fail the same way.
 */
#include "TemplateProfiles.h"

#include "wheelset/KVRimThickness.h"

#include <gtest/gtest.h>

#include <cmath>

using namespace KVMath;
using templfix::appendProfile;
using templfix::polylineProfile;
using templfix::segmentParams;

namespace {

// A corner at (0, cornerY): a 5 mm ledge running in +x into it, then a 20 mm rise.
KVProfile surfaceCorner(float cornerY)
{
    // The ledge enters the corner from −x and then the profile rises 20 mm.
    return polylineProfile({{-5, cornerY}, {0, cornerY}, {0, cornerY + 20}});
}

// The same corner entered from +x: the ledge runs in -x into it when read backwards.
KVProfile flangeCorner(float cornerY)
{
    return polylineProfile({{0, cornerY + 20}, {0, cornerY}, {5, cornerY}});
}

// A flat flange top at -300 from x = 40 to 42 between vertical flanks.
KVProfile flangeTip()
{
    // The flat top runs from x = 40 to 42 at −300, two samples wide of flank on each side within 1
    // mm.
    return polylineProfile({{40, -260}, {40, -300}, {42, -300}, {42, -260}});
}

} // namespace

TEST(RimThickness, AgainstTheFlangeTip)
{
    KVProfile p = flangeCorner(-245);
    appendProfile(p, flangeTip());
    KVVector2D<double> corner, reference;
    const double t = calcRimThFlng(p, segmentParams(), corner, reference);
    EXPECT_NEAR(corner.x, 0.0, 1e-9);
    EXPECT_NEAR(corner.y, -245.0, 1e-9);
    // The flat top and the flank points within 1 mm: five at -300 and two at -299.5.
    const float level = (5 * -300.0f + 2 * -299.5f) / 7.0f;
    EXPECT_FLOAT_EQ(float(reference.x), 40.0f);
    EXPECT_NEAR(reference.y, level, 1e-3);
    EXPECT_NEAR(t, -245.0 - level, 1e-3);
}

TEST(RimThickness, AgainstTheTread62MillimetresAway)
{
    KVProfile p = surfaceCorner(-245);
    // The samples from x = 59 to 64 are the eleven averaged, with mean x 61.5. The thickness is
    // −245 − (−250) = 5.
    appendProfile(p, polylineProfile({{55, -250}, {70, -250}})); // eleven tread points about x = 61.5
    KVVector2D<double> corner, reference;
    EXPECT_NEAR(calcRimThSurf(p, segmentParams(), corner, reference), 5.0, 1e-9);
    EXPECT_NEAR(corner.y, -245.0, 1e-9);
    EXPECT_FLOAT_EQ(float(reference.x), 61.5f);
    EXPECT_FLOAT_EQ(float(reference.y), -250.0f);

    KVProfile shortOne = surfaceCorner(-245);
    // With no tread found the reference stays (0, 0), so the result is the corner height minus
    // zero.
    EXPECT_NEAR(calcRimThSurf(shortOne, segmentParams(), corner, reference), -245.0, 1e-9);
    EXPECT_EQ(reference.x, 0.0);
    EXPECT_EQ(reference.y, 0.0);
}

TEST(RimThickness, CornerOnTheBandEdgeGivesNoThickness)
{
    // Heights at −255 and −235 sit on the band edges and −200 lies outside it. Every one fails and
    // zeroes the outputs.
    for (float y : {-255.0f, -235.0f, -200.0f}) {
        KVProfile s = surfaceCorner(y);
        appendProfile(s, polylineProfile({{60, -250}, {70, -250}}));
        KVVector2D<double> corner(7, 7), reference(7, 7);
        EXPECT_EQ(calcRimThSurf(s, segmentParams(), corner, reference), -1.0) << y;
        EXPECT_EQ(corner.x, 0.0);
        EXPECT_EQ(corner.y, 0.0);
        EXPECT_EQ(reference.x, 0.0);
        KVProfile f = flangeCorner(y);
        appendProfile(f, flangeTip());
        EXPECT_EQ(calcRimThFlng(f, segmentParams(), corner, reference), -1.0) << y;
        EXPECT_EQ(reference.y, 0.0);
    }
}

TEST(RimThickness, TurnDirectionSeparatesTheTwoMeasurements)
{
    KVProfile p = surfaceCorner(-245);
    KVVector2D<double> corner, reference;
    // A surface-type corner turns the wrong way for the flange measurement.
    EXPECT_EQ(calcRimThFlng(p, segmentParams(), corner, reference), -1.0);
}

TEST(RimRefPoint, RadialProfileAndTheLastQualifyingCorner)
{
    KVProfile radial = surfaceCorner(-245);
    // A second corner lies at y = −250. cornerY takes the last qualifying one, and both angles
    // come out −π/2.
    appendProfile(radial, polylineProfile({{15, -250}, {20, -250}, {20, -230}}));
    KVPointCloud<KVPointXYZ> cloud;
    for (const KVPointXY& q : radial.points)
        cloud.points.append(KVPointXYZ(10.0f, q.x, 7.0f + q.y)); // axis at (10, 7)
    KVProfile out = polylineProfile({{0, 0}, {100, 0}});
    double cornerY = 1.0, smallest = 0, largest = 0;
    ASSERT_TRUE(calcRimRefPoint(cloud, KVCircle(10.0f, 7.0f, 0.0f), segmentParams(), out, cornerY, smallest,
                                largest));
    ASSERT_EQ(out.size(), radial.size());
    EXPECT_FLOAT_EQ(out.points[0].y, -245.0f);
    EXPECT_EQ(cornerY, -250.0);
    EXPECT_DOUBLE_EQ(smallest, std::atan2(-1.0, 0.0));
    EXPECT_DOUBLE_EQ(largest, std::atan2(-1.0, 0.0));

    KVPointCloud<KVPointXYZ> flat;
    for (int i = 0; i < 20; ++i)
        flat.points.append(KVPointXYZ(10.0f, float(i), -300.0f));
    cornerY = 1.0;
    EXPECT_TRUE(calcRimRefPoint(flat, KVCircle(10.0f, 7.0f, 0.0f), segmentParams(), out, cornerY, smallest, largest));
    // A flat cloud has no corner: the call still succeeds and cornerY keeps its input.
    EXPECT_EQ(cornerY, 1.0);
}

TEST(RimThickness, DegenerateProfilesDoNotCrash)
{
    KVProfile empty, one, nans;
    one.points.append(KVPointXY(1, -245));
    for (int i = 0; i < 5; ++i)
        nans.points.append(KVPointXY());
    for (KVProfile* p : {&empty, &one, &nans}) {
        KVVector2D<double> corner, reference;
        EXPECT_EQ(calcRimThFlng(*p, segmentParams(), corner, reference), -1.0);
        EXPECT_EQ(calcRimThSurf(*p, segmentParams(), corner, reference), -1.0);
    }
    KVPointCloud<KVPointXYZ> cloud;
    KVProfile out;
    double y = 0, a = 0, b = 0;
    // An empty cloud is reported as success with nothing written to out.
    EXPECT_TRUE(calcRimRefPoint(cloud, KVCircle(0, 0, 0), segmentParams(), out, y, a, b));
    EXPECT_EQ(out.size(), 0);
}
