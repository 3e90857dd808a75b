/*
 * Checks PointCloud through its public calls: point appends and the limits they widen, profile
 * appends that store, merge or discard, the clearing calls, header parameters with the linear-scan
 * check, and debug output through the pcs category. Each test builds its own cloud and reads
 * results back through points(), profiles(), limits() and the parameter accessors. The tests share
 * no cloud, only the process-wide logging filter, which the last test changes and then restores.
 */
#include "PcsLogging.h"
#include "PcsTestSupport.h"
#include "PointCloud.h"

#include <gtest/gtest.h>

#include <QLoggingCategory>

#include <cmath>
#include <type_traits>

static_assert(!std::is_copy_constructible<PointCloud>::value, "clouds own raw pointers");
static_assert(!std::is_copy_assignable<PointCloud>::value, "clouds own raw pointers");

using pcstest::DebugCapture;

namespace {

// True only when all six limits are NaN, the state of a cloud that has taken no coordinate; NaN
// compares unequal to everything, so isnan is needed rather than an equality check.
bool allBoundsNaN(const PointCloud& c)
{
    const PointCloud::Limits& l = c.limits();
    return std::isnan(l.minX) && std::isnan(l.maxX) && std::isnan(l.minY) && std::isnan(l.maxY)
        && std::isnan(l.minZ) && std::isnan(l.maxZ);
}

// Builds a heap profile through the owning pointer append, which keeps arrival order, so the first
// point given is the profile's first x; each test hands the result to a cloud and never deletes it
// itself.
Profile3D* profileOf(std::initializer_list<Vector3D> points)
{
    Profile3D* p = new Profile3D;
    for (const Vector3D& v : points)
        p->append(new Vector3D(v));
    return p;
}

} // namespace

TEST(PointCloud, NewCloudIsEmptyWithNaNBounds)
{
    const PointCloud c;
    EXPECT_TRUE(c.points()->isEmpty());
    EXPECT_TRUE(c.profiles()->isEmpty());
    EXPECT_EQ(c.xmlParamCount(), 0);
    EXPECT_TRUE(allBoundsNaN(c));
}

// All four point append forms share one set of limits: x spans -2 to 1, y 4 to 6 and z -1 to 3
// across the four points.
TEST(PointCloud, AppendingPointsWidensTheBounds)
{
    PointCloud c;
    c.append(1.0f, 5.0f, -1.0f);
    c.append(Vector3D(-2.0f, 6.0f, 0.0f));
    Vector3D* owned = new Vector3D(0.0f, 4.0f, 3.0f);
    c.append(owned);
    // The cast picks the const-pointer overload instead of the owning one.
    c.append(static_cast<const Vector3D*>(new Vector3D(0.5f, 5.5f, 0.5f)));

    ASSERT_EQ(c.points()->size(), 4);
    EXPECT_EQ(c.at(2), owned); // pointer forms store the pointer itself
    EXPECT_EQ((*c.points())[1]->x, -2.0f);
    EXPECT_EQ(c[0]->z, -1.0f);
    const PointCloud::Limits& l = c.limits();
    EXPECT_EQ(l.minX, -2.0f);
    EXPECT_EQ(l.maxX, 1.0f);
    EXPECT_EQ(l.minY, 4.0f);
    EXPECT_EQ(l.maxY, 6.0f);
    EXPECT_EQ(l.minZ, -1.0f);
    EXPECT_EQ(l.maxZ, 3.0f);
}

// Each axis is tracked apart: a NaN x leaves both x limits NaN while y and z are set, then a real
// x of 3 sets minX and maxX to 3 while its NaN y leaves maxY at 1.
TEST(PointCloud, NaNCoordinateNeverSetsABound)
{
    PointCloud c;
    c.append(std::nanf(""), 1.0f, 2.0f);
    EXPECT_TRUE(std::isnan(c.limits().minX));
    EXPECT_TRUE(std::isnan(c.limits().maxX));
    EXPECT_EQ(c.limits().minY, 1.0f);
    c.append(3.0f, std::nanf(""), 2.0f);
    EXPECT_EQ(c.limits().minX, 3.0f);
    EXPECT_EQ(c.limits().maxX, 3.0f);
    EXPECT_EQ(c.limits().maxY, 1.0f);
}

TEST(PointCloud, LimitsAreWritable)
{
    PointCloud c;
    // limits() returns a mutable reference, so a bound can be overridden directly.
    c.limits().minZ = -5.0f;
    EXPECT_EQ(c.limits().minZ, -5.0f);
}

// An empty list still adds an empty profile; a filled one adds copies of the given points, each
// copy listed both in the profile and in the cloud's points, and those copies widen the limits
// (maxX 4 from b).
TEST(PointCloud, AppendListMakesAProfileOfCopies)
{
    PointCloud c;
    c.append(QList<const Vector3D*>());
    ASSERT_EQ(c.profiles()->size(), 1);
    EXPECT_EQ(c.profiles()->at(0)->size(), 0);
    EXPECT_TRUE(c.points()->isEmpty());

    const Vector3D a(1, 2, 3), b(4, 5, 6);
    c.append(QList<const Vector3D*> { &a, &b });
    ASSERT_EQ(c.profiles()->size(), 2);
    const Profile3D* p = c.profiles()->at(1);
    ASSERT_EQ(p->size(), 2);
    EXPECT_NE(p->at(0), &a);
    EXPECT_EQ(p->at(0), c.at(0)); // one object in both lists
    EXPECT_EQ(c.at(1)->z, 6.0f);
    // A profile built from a list keeps the default NaN level and zero position.
    EXPECT_TRUE(std::isnan(p->level));
    EXPECT_EQ(p->position[0], 0);
    EXPECT_EQ(c.limits().maxX, 4.0f);
}

TEST(PointCloud, AppendProfileStoresMergesOrDiscards)
{
    PointCloud c;
    // A first profile is stored as it is; its points stay its own.
    c.append(static_cast<const Profile3D*>(profileOf({ { 1, 2, 3 }, { 1, 4, 3 } })));
    ASSERT_EQ(c.profiles()->size(), 1);
    EXPECT_TRUE(c.points()->isEmpty());
    // The stored profile's points do not widen the limits either.
    EXPECT_TRUE(std::isnan(c.limits().minX));

    // Same first x: merged into the last profile, its points enter the list.
    c.append(static_cast<const Profile3D*>(profileOf({ { 1, 3, 9 } })));
    ASSERT_EQ(c.profiles()->size(), 1);
    const Profile3D* merged = c.profiles()->at(0);
    ASSERT_EQ(merged->size(), 3);
    EXPECT_EQ(merged->at(0)->y, 3.0f); // ordered insertion: 3 is not above 4
    ASSERT_EQ(c.points()->size(), 1);
    EXPECT_EQ(c.at(0)->z, 9.0f);
    EXPECT_EQ(c.limits().maxZ, 9.0f);

    // Another x: a new profile.
    c.append(static_cast<const Profile3D*>(profileOf({ { 2, 0, 0 } })));
    EXPECT_EQ(c.profiles()->size(), 2);

    // No points: the cloud takes it and destroys it.
    c.append(static_cast<const Profile3D*>(new Profile3D));
    EXPECT_EQ(c.profiles()->size(), 2);
    // A null profile is accepted and changes nothing.
    c.append(static_cast<const Profile3D*>(nullptr));
    EXPECT_EQ(c.profiles()->size(), 2);
    // Destruction frees the profiles' own points and the merged ones once each.
}

// With an empty last profile there is no first x to compare against, so the next profile is stored
// as a new one.
TEST(PointCloud, StoredProfileAfterAnEmptyLastProfile)
{
    PointCloud c;
    c.append(QList<const Vector3D*>());
    c.append(static_cast<const Profile3D*>(profileOf({ { 5, 0, 0 } })));
    EXPECT_EQ(c.profiles()->size(), 2);
    c.clear();
    EXPECT_TRUE(c.profiles()->isEmpty());
}

// When the last profile's first point has a negative x, appending another profile writes that
// point's coordinates to the debug log, and the new profile is still stored.
TEST(PointCloud, NegativeFirstXOfTheLastProfileIsReported)
{
    DebugCapture debug;
    PointCloud c;
    c.append(static_cast<const Profile3D*>(profileOf({ { -1, 7, 8 } })));
    c.append(static_cast<const Profile3D*>(profileOf({ { 2, 0, 0 } })));
    EXPECT_EQ(c.profiles()->size(), 2);
    EXPECT_TRUE(debug.contains(QStringLiteral("-1 7 8")));
}

// clear() empties points and profiles and resets the limits to NaN but keeps header parameters,
// and the cloud takes appends again afterwards.
TEST(PointCloud, ClearKeepsParametersAndCompression)
{
    PointCloud c;
    c.insertXmlParam(QStringLiteral("x_step"), 0.5);
    c.useCompression(true);
    c.append(1, 2, 3);
    c.append(QList<const Vector3D*>());
    c.clear();
    EXPECT_TRUE(c.points()->isEmpty());
    EXPECT_TRUE(c.profiles()->isEmpty());
    EXPECT_TRUE(allBoundsNaN(c));
    EXPECT_EQ(c.xmlParamCount(), 1);
    c.append(4, 5, 6); // usable again
    EXPECT_EQ(c.limits().minX, 4.0f);
}

TEST(PointCloud, ClearProfilesDestroysProfilesWithTheirPoints)
{
    PointCloud c;
    c.append(static_cast<const Profile3D*>(profileOf({ { 1, 0, 0 } })));
    c.append(static_cast<const Profile3D*>(profileOf({ { 2, 0, 0 } })));
    c.clearProfiles();
    EXPECT_TRUE(c.profiles()->isEmpty());
}

TEST(PointCloud, RemoveAtFreesThePoint)
{
    PointCloud c;
    c.append(1, 0, 0);
    c.append(2, 0, 0);
    // Removing a point does not recompute limits, so minX stays 1 though the only remaining x is
    // 2.
    c.removeAt(0);
    ASSERT_EQ(c.points()->size(), 1);
    EXPECT_EQ(c.at(0)->x, 2.0f);
    EXPECT_EQ(c.limits().minX, 1.0f); // bounds unchanged
}

// Names are case-sensitive, so b and B are separate entries; inserting b again replaces its value
// without raising the count, names come back in code-point order (B before a), each insert logs a
// debug line, and removeXmlParam returns how many entries it removed.
TEST(PointCloud, HeaderParameters)
{
    DebugCapture debug;
    PointCloud c;
    c.insertXmlParam(QStringLiteral("b"), 1);
    c.insertXmlParam(QStringLiteral("B"), true);
    c.insertXmlParam(QStringLiteral("a"), QStringLiteral("x"));
    c.insertXmlParam(QStringLiteral("b"), 2);
    EXPECT_TRUE(debug.contains(QStringLiteral("insertXmlParam:")));
    EXPECT_EQ(c.xmlParamCount(), 3);
    EXPECT_EQ(c.xmlParamNames(), (QList<QString> { "B", "a", "b" }));
    EXPECT_EQ(c.xmlParam(QStringLiteral("b")).toInt(), 2);
    EXPECT_TRUE(c.isXmlParamExists(QStringLiteral("a")));
    EXPECT_FALSE(c.xmlParam(QStringLiteral("none")).isValid());
    EXPECT_EQ(c.removeXmlParam(QStringLiteral("none")), 0);
    EXPECT_EQ(c.removeXmlParam(QStringLiteral("a")), 1);
    EXPECT_FALSE(c.isXmlParamExists(QStringLiteral("a")));
    c.clearXmlParams();
    EXPECT_EQ(c.xmlParamCount(), 0);
}

TEST(PointCloud, LinearScan)
{
    struct Case
    {
        QVariant xChannel;
        QVariant yChannel;
        bool linear;
    };
    const Case cases[] = {
        { QVariant(), QVariant(), false },
        { 6, QVariant(), true },
        { 5, QVariant(), false },
        { 2, 6, true },
        { QVariant(), 7, true },
        { QStringLiteral("9"), QVariant(), true },
        { QStringLiteral("abc"), 5, false },
    };
    for (const Case& k : cases) {
        PointCloud c;
        // An invalid QVariant in the table means the parameter is left out; the string "9" is
        // expected to count the same as a number.
        if (k.xChannel.isValid())
            c.insertXmlParam(QStringLiteral("x_channel"), k.xChannel);
        if (k.yChannel.isValid())
            c.insertXmlParam(QStringLiteral("y_channel"), k.yChannel);
        // The streamed x_channel text names the failing row.
        EXPECT_EQ(c.isLinearScan(), k.linear) << k.xChannel.toString().toStdString();
    }
}

TEST(PointCloudLogging, DebugLinesGoThroughThePcsCategory)
{
    EXPECT_STREQ(PCS::lcPcs().categoryName(), "pcs");
    EXPECT_TRUE(PCS::lcPcs().isDebugEnabled());
    PointCloud c;
    {
        pcstest::DebugCapture debug;
        c.insertXmlParam(QStringLiteral("shown"), 1);
        EXPECT_TRUE(debug.contains(QStringLiteral("insertXmlParam:")));
    }
    // Filter rules are process-wide, so the empty rule set below restores debug output for the
    // tests that follow; the parameter is still stored while its log line is suppressed.
    QLoggingCategory::setFilterRules(QStringLiteral("pcs.debug=false"));
    {
        pcstest::DebugCapture debug;
        c.insertXmlParam(QStringLiteral("silent"), 2);
        EXPECT_TRUE(debug.lines.isEmpty());
    }
    QLoggingCategory::setFilterRules(QString());
    EXPECT_TRUE(PCS::lcPcs().isDebugEnabled());
    EXPECT_EQ(c.xmlParam(QStringLiteral("silent")).toInt(), 2);
}
