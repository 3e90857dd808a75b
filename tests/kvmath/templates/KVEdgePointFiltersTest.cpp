// Edge-point read filters, alone and as point-cloud reader callbacks.

#include "templates/KVEdgePointFilters.h"

#include "PointCloud.h"
#include "Profile3D.h"
#include "Vector3D.h"

#include <gtest/gtest.h>

#include <QTemporaryDir>

#include <functional>
#include <memory>

using namespace KVMath;

namespace {

// A scanner profile across a groove 10 wide and 5 deep, z being the height.
std::unique_ptr<Profile3D> grooveProfile(float y, float x0 = 0)
{
    // The points run left to right: a top at z 10 over x 0..10, a wall of 49 points at x 10
    // falling to z 5, the bottom over 10..20, a wall rising at x 20, and the top again over
    // 20..30. x0 shifts every x, and there are 401 points in all.
    auto p = std::make_unique<Profile3D>();
    auto add = [&](float x, float z) { p->append(new Vector3D(x0 + x, y, z)); };
    for (int i = 0; i <= 100; ++i)
        add(0.1f * i, 10);
    for (int i = 1; i < 50; ++i)
        add(10, 10 - 0.1f * i);
    for (int i = 0; i <= 100; ++i)
        add(10 + 0.1f * i, 5);
    for (int i = 1; i < 50; ++i)
        add(20, 5 + 0.1f * i);
    for (int i = 0; i <= 100; ++i)
        add(20 + 0.1f * i, 10);
    return p;
}

std::unique_ptr<Profile3D> flatProfile()
{
    auto p = std::make_unique<Profile3D>();
    // 301 points at z 7, with no change in height.
    for (int i = 0; i <= 300; ++i)
        p->append(new Vector3D(0.1f * i, 2, 7));
    return p;
}

void expectPoint(const Vector3D* p, float x, float y, float z)
{
    // x and z are compared within 0.05, but y exactly, because the filters keep each point's y as
    // the scan gave it.
    EXPECT_NEAR(p->x, x, 0.05);
    EXPECT_EQ(p->y, y);
    EXPECT_NEAR(p->z, z, 0.05);
}

QList<QVariant> edgeArgs()
{
    // The four values that fltEdgePoints takes; with fewer values it leaves the profile as it was,
    // as the test below shows.
    return QList<QVariant>{2.0, 1.0, 0.05, 2.0};
}

} // namespace

TEST(EdgePointFilters, GrooveGivesItsTwoBottomEdges)
{
    auto p = grooveProfile(3.5f);
    QList<QVariant> args = edgeArgs();
    fltEdgePoints(p.get(), &args);
    ASSERT_EQ(p->size(), 2);
    // The two kept points sit at the feet of the walls, where the bottom starts and ends.
    expectPoint(p->at(0), 10, 3.5f, 5);
    expectPoint(p->at(1), 20, 3.5f, 5);
}

TEST(EdgePointFilters, FlatProfileGivesNothing)
{
    auto p = flatProfile();
    QList<QVariant> args = edgeArgs();
    fltEdgePoints(p.get(), &args);
    EXPECT_EQ(p->size(), 0);
}

TEST(EdgePointFilters, WithoutTableKeepsEndsAndTheLowestLevel)
{
    auto p = grooveProfile(1.0f);
    QList<QVariant> args{0.0, 1.0, 0.05};
    fltEdgePointsWithoutTable(p.get(), &args);
    // The two ends of the profile come first, then the ends of the lowest level run, the bottom
    // from 10 to 20.
    ASSERT_EQ(p->size(), 4);
    expectPoint(p->at(0), 0, 1.0f, 10);
    expectPoint(p->at(1), 30, 1.0f, 10);
    expectPoint(p->at(2), 10, 1.0f, 5);
    expectPoint(p->at(3), 20, 1.0f, 5);

    auto flat = flatProfile();
    fltEdgePointsWithoutTable(flat.get(), &args);
    ASSERT_EQ(flat->size(), 4); // the ends, then the one level segment
    // On a flat profile the level run is the whole profile, so the same x, 0 and 30, come back a
    // second time.
    expectPoint(flat->at(2), 0, 2, 7);
    expectPoint(flat->at(3), 30, 2, 7);
}

TEST(EdgePointFilters, MissingArgumentsLeaveTheProfile)
{
    using Filter = void (*)(Profile3D*, QList<QVariant>*);
    struct Case
    {
        Filter filter;
        int needed;
    };
    for (const Case& c : {Case{fltEdgePoints, 4}, Case{fltEdgePointsWithoutTable, 3}}) {
        auto p = grooveProfile(0);
        const int n = p->size();
        // Each filter is fed no list, then a list one value short, then no profile, then an empty
        // profile; the sizes must stay as they were.
        c.filter(p.get(), nullptr);
        EXPECT_EQ(p->size(), n);
        QList<QVariant> shortList;
        for (int i = 0; i + 1 < c.needed; ++i)
            shortList.append(1.0);
        c.filter(p.get(), &shortList);
        EXPECT_EQ(p->size(), n);
        c.filter(nullptr, &shortList);
        Profile3D empty;
        QList<QVariant> args = edgeArgs();
        c.filter(&empty, &args);
        EXPECT_EQ(empty.size(), 0);
    }
}

TEST(EdgePointFilters, AsReaderCallbacksTheyFilterEveryProfile)
{
    QTemporaryDir dir;
    ASSERT_TRUE(dir.isValid());
    // Three grooves at y 0, 1 and 2, with x shifted by 0.01 per line so that their first x differ;
    // they are written, then read back unfiltered as the reference.
    const QString path = dir.filePath("groove.pcs");
    {
        PointCloud c;
        for (int line = 0; line < 3; ++line) {
            auto p = grooveProfile(float(line), 0.01f * line);
            p->position[0] = line;
            c.append(static_cast<const Profile3D*>(p.release()));
        }
        ASSERT_EQ(c.write(path, PointCloud::FormatPcs), 3);
    }
    PointCloud plain;
    ASSERT_EQ(plain.read(path, PointCloud::FormatPcs), 3);

    using Filter = void (*)(Profile3D*, QList<QVariant>*);
    const std::pair<Filter, QList<QVariant>> filters[] = {{fltEdgePoints, edgeArgs()},
                                                          {fltEdgePointsWithoutTable, {0.0, 1.0, 0.05}}};
    for (const auto& f : filters) {
        QList<QVariant> args = f.second;
        PointCloud filtered;
        // The filter runs as a read callback on each profile; the result must match, point for
        // point and exactly, the same filter run afterwards on a copy of the unfiltered profile.
        ASSERT_EQ(filtered.read(path, PointCloud::FormatPcs, false, f.first, &args), 3);
        ASSERT_EQ(filtered.profiles()->size(), plain.profiles()->size());
        for (int k = 0; k < plain.profiles()->size(); ++k) {
            Profile3D expected(plain.profiles()->at(k));
            f.first(&expected, &args);
            const Profile3D* got = filtered.profiles()->at(k);
            ASSERT_EQ(got->size(), expected.size()) << k;
            // Rules out both sides being empty, which would match trivially.
            ASSERT_GT(got->size(), 0);
            for (int i = 0; i < got->size(); ++i) {
                EXPECT_EQ(got->at(i)->x, expected.at(i)->x);
                EXPECT_EQ(got->at(i)->y, expected.at(i)->y);
                EXPECT_EQ(got->at(i)->z, expected.at(i)->z);
            }
        }
    }
}
