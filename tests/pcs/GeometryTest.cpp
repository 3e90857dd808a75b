/*
 * Tests the geometry of Profile3D and PointCloud: moving, sorting, cropping, thinning, turning in
 * the x–z plane, filling profiles from raw buffers, plane transforms and merging profiles of one
 * scan line. The helpers build profiles whose points carry their input index in x or z. column
 * pulls out one coordinate so a whole profile can be compared with an expected list. lineProfile
 * adds a profile to a cloud and tags its scan line in position[0], which the merge tests rely on.
 */
#include "PcsTestSupport.h"
#include "PointCloud.h"
#include "Profile3D.h"

#include <gtest/gtest.h>

#include <cmath>
#include <limits>
#include <vector>

using namespace pcstest;

namespace {

const float floatNaN = std::numeric_limits<float>::quiet_NaN();
const float halfPi = 1.57079637f;

// A profile of its own points with the given y, z = index.
void fillY(Profile3D& p, const std::vector<float>& y)
{
    for (std::size_t i = 0; i < y.size(); ++i)
        p.append(new Vector3D(float(i), y[i], float(i)));
}

void fillZ(Profile3D& p, const std::vector<float>& z)
{
    for (std::size_t i = 0; i < z.size(); ++i)
        p.append(new Vector3D(float(i), 0.0f, z[i]));
}

// Reads one coordinate of every point, in profile order, through a pointer to member such as
// &Vector3D::z.
std::vector<float> column(const Profile3D& p, float Vector3D::*axis)
{
    std::vector<float> out;
    for (int i = 0; i < p.size(); ++i)
        out.push_back(p.at(i)->*axis);
    return out;
}

bool isPoint(const Vector3D* p, float x, float y, float z)
{
    const Vector3D q(x, y, z);
    return samePoint(p, &q);
}

bool sameFloats(const std::vector<float>& a, const std::vector<float>& b)
{
    if (a.size() != b.size())
        return false;
    for (std::size_t i = 0; i < a.size(); ++i) {
        if (!sameFloat(a[i], b[i]))
            return false;
    }
    return true;
}

// Adds n points at x = firstX + i, y = line + 0.1 i, z = line to the cloud as one profile. It then
// tags that profile with line in position[0] and 5 in position[1].
Profile3D* lineProfile(PointCloud& c, qint32 line, float firstX, int n)
{
    QList<const Vector3D*> pts;
    std::vector<Vector3D> made;
    // The reserve keeps emplace_back from reallocating, which would leave the addresses already
    // put in pts pointing at freed storage.
    made.reserve(std::size_t(n));
    for (int i = 0; i < n; ++i) {
        made.emplace_back(firstX + float(i), float(line) + 0.1f * float(i), float(line));
        pts.append(&made.back());
    }
    c.append(pts);
    Profile3D* p = const_cast<Profile3D*>(c.profiles()->last());
    p->position[0] = line;
    p->position[1] = 5;
    return p;
}

} // namespace

TEST(ProfileGeometry, MoveSkipsZeroAndAddsNaN)
{
    Profile3D p;
    fillZ(p, { 1.0f, 2.0f });
    // A zero x offset leaves x as it is, while a NaN z offset is still added and turns every z
    // into NaN.
    p.move(0.0f, floatNaN);
    EXPECT_TRUE(sameFloats(column(p, &Vector3D::x), { 0.0f, 1.0f }));
    EXPECT_TRUE(std::isnan(p.at(0)->z) && std::isnan(p.at(1)->z));
    p.move(1.5f, 0.0f);
    EXPECT_TRUE(sameFloats(column(p, &Vector3D::x), { 1.5f, 2.5f }));
}

TEST(ProfileGeometry, SortByYPutsNaNLastAndKeepsEqualYInOrder)
{
    for (bool flag : { true, false }) {
        Profile3D p;
        // Appended at the end, in the order given.
        const std::vector<float> y = { 3.0f, floatNaN, 1.0f, 2.0f, floatNaN, 1.0f, 0.0f };
        for (std::size_t i = 0; i < y.size(); ++i)
            p.append(new Vector3D(float(i), y[i], 0.0f));
        p.sort(flag);
        EXPECT_TRUE(sameFloats(column(p, &Vector3D::y), { 0.0f, 1.0f, 1.0f, 2.0f, 3.0f, floatNaN, floatNaN }));
        // The sorted y values 0, 1, 1, 2, 3 come from inputs 6, 2, 5, 3, 0. The two y = 1 points
        // keep input 2 before input 5, and the NaN inputs 1 and 4 follow in their own order.
        EXPECT_TRUE(sameFloats(column(p, &Vector3D::x), { 6.0f, 2.0f, 5.0f, 3.0f, 0.0f, 1.0f, 4.0f }));
    }
}

TEST(ProfileGeometry, Reverse)
{
    Profile3D p;
    fillZ(p, { 1.0f, 2.0f, 3.0f });
    p.reversePointsOrder();
    EXPECT_TRUE(sameFloats(column(p, &Vector3D::z), { 3.0f, 2.0f, 1.0f }));
}

TEST(ProfileGeometry, CropByZ)
{
    const struct
    {
        float lo, hi;
        std::vector<float> z, left;
    } cases[] = {
        { 0.0f, 10.0f, { 20, 5, 15, -1, 7 }, { 20, 5, 7 } },
        { 0.0f, 10.0f, { 20, floatNaN, 15, 11, -1 }, { 20, floatNaN } },
        { 10.0f, 10.0f, { 20, 5, 15 }, { 20, 5, 15 } },
        { 10.0f, 0.0f, { 20, 5, 15 }, { 20, 5, 15 } },
        { floatNaN, floatNaN, { 20, 5, 15 }, { 20, 5, 15 } },
        { 0.0f, floatNaN, { 20, -5, 15 }, { 20, 15 } },
        { 0.0f, 10.0f, {}, {} },
    };
    // With the range 0..10, the first case loses 15 and -1. An empty range, a reversed range or
    // NaN bounds remove nothing. A NaN upper bound leaves only the lower test, so -5 goes while 15
    // stays.
    for (const auto& k : cases) {
        Profile3D p;
        fillZ(p, k.z);
        p.cropByZ(k.lo, k.hi); // removed points are freed here, the rest by p (ASan)
        EXPECT_TRUE(sameFloats(column(p, &Vector3D::z), k.left)) << k.lo << " " << k.hi;
    }
}

TEST(ProfileGeometry, SimplifyByMinDist)
{
    const struct
    {
        float d;
        std::vector<float> left;
    } cases[] = {
        { 1.0f, { 0.0f, 1.2f, 3.0f } },
        { 0.0f, { 0.0f, 0.5f, 0.9f, 1.2f, 3.0f } },
        { -1.0f, { 0.0f, 0.5f, 0.9f, 1.2f, 3.0f } },
        { floatNaN, { 0.0f, 0.5f, 0.9f, 1.2f, 3.0f } },
        { 10.0f, { 0.0f } },
    };
    // With d = 1 the walk keeps 0, drops 0.5 and 0.9 as closer than 1 to it, keeps 1.2, then keeps
    // 3, which is 1.8 away. A d of 0, below 0 or NaN keeps every point, and d = 10 leaves only the
    // first.
    for (const auto& k : cases) {
        Profile3D p;
        fillY(p, { 0.0f, 0.5f, 0.9f, 1.2f, 3.0f });
        p.simplifyByMinDist(k.d);
        EXPECT_TRUE(sameFloats(column(p, &Vector3D::y), k.left)) << k.d;
    }
}

TEST(ProfileGeometry, RotateInTheXZPlane)
{
    Profile3D p;
    p.append(new Vector3D(1.0f, 7.0f, 0.0f));
    p.append(new Vector3D(0.0f, 8.0f, 1.0f));
    // A quarter turn maps (x, z) = (1, 0) to (0, 1) and (0, 1) to (-1, 0), that is x' = x cos a −
    // z sin a and z' = x sin a + z cos a. y is left alone.
    p.rotateEvklid(halfPi);
    EXPECT_NEAR(p.at(0)->x, 0.0f, 1e-6f);
    EXPECT_NEAR(p.at(0)->z, 1.0f, 1e-6f);
    EXPECT_NEAR(p.at(1)->x, -1.0f, 1e-6f);
    EXPECT_NEAR(p.at(1)->z, 0.0f, 1e-6f);
    EXPECT_EQ(p.at(0)->y, 7.0f);
    EXPECT_EQ(p.at(1)->y, 8.0f);

    Profile3D q;
    q.append(new Vector3D(1.0f, 2.0f, 3.0f));
    q.rotateEvklid(0.0f);
    EXPECT_TRUE(isPoint(q.at(0), 1.0f, 2.0f, 3.0f));
    q.rotateEvklid(floatNaN);
    EXPECT_TRUE(std::isnan(q.at(0)->x) && std::isnan(q.at(0)->z));
    EXPECT_EQ(q.at(0)->y, 2.0f);
}

TEST(ProfileGeometry, CopyFromXZPairs)
{
    const float pairs[] = { 0.0f, 10.0f, 0.5f, 11.0f, 1.0f, 12.0f, 2.5f, 13.0f };
    Profile3D p;
    p.append(new Vector3D(9.0f, 9.0f, 9.0f)); // replaced and freed
    // Of the x values 0, 0.5, 1 and 2.5 with a minimum step of 1, only 0.5 is dropped. The NaN x
    // offset is skipped, and every point gets y = 3.
    p._copyFromXYPointsBuffer(pairs, 4, 3.0f, floatNaN, 0.0f, 100.0f, 1.0f);
    EXPECT_TRUE(sameFloats(column(p, &Vector3D::x), { 0.0f, 1.0f, 2.5f }));
    // The angle 0 leaves the z offset out.
    EXPECT_TRUE(sameFloats(column(p, &Vector3D::z), { 10.0f, 12.0f, 13.0f }));
    EXPECT_TRUE(sameFloats(column(p, &Vector3D::y), { 3.0f, 3.0f, 3.0f }));

    // NaN x: skipped once a number was taken; taken (and not a start) before.
    const float withNaN[] = { floatNaN, 1.0f, 0.0f, 2.0f, floatNaN, 3.0f, 1.0f, 4.0f };
    p._copyFromXYPointsBuffer(withNaN, 4, 0.0f, 0.5f, 0.0f, 0.0f, 1.0f);
    EXPECT_TRUE(sameFloats(column(p, &Vector3D::x), { floatNaN, 0.5f, 1.5f }));

    // A turn adds the z offset; all pairs kept without a minimum step.
    const float one[] = { 1.0f, 0.0f };
    // The pair (1, 0) turned by a quarter gives (0, 1). Adding the x offset 2 and the z offset 5
    // then gives (2, 6).
    p._copyFromXYPointsBuffer(one, 1, 0.0f, 2.0f, halfPi, 5.0f, 0.0f);
    ASSERT_EQ(p.size(), 1);
    EXPECT_NEAR(p.at(0)->x, 2.0f, 1e-6f);
    EXPECT_NEAR(p.at(0)->z, 6.0f, 1e-6f);

    // A null buffer empties the profile whatever the count.
    p._copyFromXYPointsBuffer(nullptr, 3, 0.0f, 0.0f, 0.0f, 0.0f, 0.0f);
    EXPECT_EQ(p.size(), 0);
}

TEST(ProfileGeometry, CopyFromHeights)
{
    const float heights[] = { 1.0f, floatNaN, 3.0f };
    const float yStep = 0.5f;
    Profile3D p;
    p.append(new Vector3D(9.0f, 9.0f, 9.0f));
    // The NaN height at index 1 is dropped. The others land at y = (10 + index) × yStep, with
    // heights 1 and 3 giving z 99 and 97.
    p._copyFromYPointsBuffer(heights, 10, 99, 3, 4.0f, yStep, 0, 7, 100);
    EXPECT_TRUE(sameFloats(column(p, &Vector3D::y), { 10 * yStep, 12 * yStep }));
    EXPECT_TRUE(sameFloats(column(p, &Vector3D::z), { 99.0f, 97.0f }));
    EXPECT_TRUE(sameFloats(column(p, &Vector3D::x), { 4.0f, 4.0f }));
    // With 1 in that argument the y indices run down instead, giving 9 and 7.
    p._copyFromYPointsBuffer(heights, 10, 99, 3, 4.0f, yStep, 1, 7, 100);
    EXPECT_TRUE(sameFloats(column(p, &Vector3D::y), { 9 * yStep, 7 * yStep }));
}

TEST(CloudGeometry, MoveSkipsNaNOffsetsAndKeepsBounds)
{
    PointCloud c;
    c.append(1.0f, 2.0f, 3.0f);
    c.append(4.0f, 5.0f, 6.0f);
    // A NaN x offset is skipped and a zero z offset changes nothing. The bounds are not refreshed,
    // so maxY stays 5 although the points now reach y = 6.
    c.move(floatNaN, 1.0f, 0.0f);
    EXPECT_TRUE(isPoint(c.at(0), 1.0f, 3.0f, 3.0f));
    EXPECT_TRUE(isPoint(c.at(1), 4.0f, 6.0f, 6.0f));
    EXPECT_EQ(c.limits().maxY, 5.0f);
}

TEST(CloudGeometry, TransformAddsAPlaneAndRecomputesTheBounds)
{
    PointCloud c;
    c.append(1.0f, 1.0f, 1.0f);
    c.append(2.0f, 0.0f, -1.0f);
    c.limits().maxZ = 100.0f; // a stale cache
    // An all-zero plane and angle change nothing, not even the stale maxZ. The non-zero plane
    // below does recompute the bounds.
    c.transform(0.0f, 0.0f, 0.0f, 0.0f);
    EXPECT_EQ(c.limits().maxZ, 100.0f);
    EXPECT_EQ(c.at(0)->z, 1.0f);

    c.transform(0.0f, 0.0f, 5.0f, 0.0f);
    EXPECT_EQ(c.at(0)->z, 6.0f);
    EXPECT_EQ(c.at(1)->z, 4.0f);
    EXPECT_EQ(c.limits().minZ, 4.0f);
    EXPECT_EQ(c.limits().maxZ, 6.0f);

    c.transform(1.0f, 2.0f, 3.0f, 0.0f);
    EXPECT_EQ(c.at(0)->z, 12.0f); // ((1 + 6) + 2) + 3
    EXPECT_EQ(c.at(1)->z, 9.0f);  // ((2 + 4) + 0) + 3
}

TEST(CloudGeometry, TransformTurnsEachProfileAboutItsXOrigin)
{
    PointCloud c;
    c.insertXmlParam("x_step", 0.5);
    // With x_step 0.5 and position[1] = 2 the expected turn centre is x = 1. The point at x = 1
    // stays put, and the one 1 unit to its right swings to x = 1, z = 1.
    Profile3D* p = lineProfile(c, 0, 1.0f, 2); // points (1, 0, 0) and (2, 0.1, 0)
    p->position[1] = 2;                        // turns about x = 1
    const PointCloud::Limits before = c.limits();
    c.transform(0.0f, 0.0f, 0.0f, halfPi);
    EXPECT_NEAR(c.at(0)->x, 1.0f, 1e-6f);
    EXPECT_NEAR(c.at(0)->z, 0.0f, 1e-6f);
    EXPECT_NEAR(c.at(1)->x, 1.0f, 1e-6f);
    EXPECT_NEAR(c.at(1)->z, 1.0f, 1e-6f);
    // A turn alone leaves the cached bounds as they were.
    EXPECT_EQ(c.limits().maxX, before.maxX);
    EXPECT_EQ(c.limits().maxZ, before.maxZ);
}

TEST(CloudGeometry, MergeProfilesOfOneScanLine)
{
    PointCloud c;
    const qint32 lines[] = { 1, 2, 1, 3, 2 };
    for (int k = 0; k < 5; ++k)
        lineProfile(c, lines[k], float(10 * k), 3);
    ASSERT_EQ(c.points()->size(), 15);
    EXPECT_EQ(c.mergeProfiles(), 2);
    ASSERT_EQ(c.profiles()->size(), 3);
    const qint32 left[] = { 1, 2, 3 };
    const int sizes[] = { 6, 6, 3 };
    for (int k = 0; k < 3; ++k) {
        const Profile3D* p = c.profiles()->at(k);
        EXPECT_EQ(p->position[0], left[k]);
        EXPECT_EQ(p->position[1], 0);
        EXPECT_EQ(p->size(), sizes[k]);
    }
    // The third profile's y (1.0, 1.1, 1.2) do not exceed the first's last (1.2):
    // each goes to the front.
    EXPECT_TRUE(sameFloats(column(*c.profiles()->at(0), &Vector3D::x), { 22, 21, 20, 0, 1, 2 }));
    EXPECT_EQ(c.points()->size(), 15);
    // The cloud is marked as merged, so a second call merges nothing.
    EXPECT_TRUE(c.xmlParam("IMerged").toBool());
    EXPECT_EQ(c.mergeProfiles(), 0);
    EXPECT_EQ(c.profiles()->size(), 3);
    c.clear(); // frees each point once (ASan)
}

TEST(CloudGeometry, MergeProfilesThatOwnTheirPoints)
{
    PointCloud c;
    const qint32 lines[] = { 4, 4, 5, 4 };
    for (int k = 0; k < 4; ++k) {
        Profile3D* p = new Profile3D;
        p->position[0] = lines[k];
        p->append(new Vector3D(float(k), float(k), 0.0f));
        c.append(static_cast<const Profile3D*>(p));
    }
    ASSERT_EQ(c.profiles()->size(), 4);
    EXPECT_EQ(c.mergeProfiles(), 2);
    ASSERT_EQ(c.profiles()->size(), 2);
    EXPECT_EQ(c.profiles()->at(0)->size(), 3);
    EXPECT_EQ(c.profiles()->at(1)->size(), 1);
}

TEST(CloudGeometry, LinearScansAndMergedCloudsAreNotMerged)
{
    for (const char* name : { "x_channel", "y_channel", "IMerged" }) {
        PointCloud c;
        // Each of these parameters on its own stops merging, and the first profile keeps its
        // position[1] of 3.
        c.insertXmlParam(QString::fromLatin1(name), QString::fromLatin1(name) == "IMerged" ? QVariant(true) : QVariant(6));
        lineProfile(c, 1, 0.0f, 2)->position[1] = 3;
        lineProfile(c, 1, 5.0f, 2);
        EXPECT_EQ(c.mergeProfiles(), 0) << name;
        EXPECT_EQ(c.profiles()->size(), 2);
        EXPECT_EQ(c.profiles()->at(0)->position[1], 3);
    }
}
