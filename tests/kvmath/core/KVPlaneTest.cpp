#include "core/KVLinePrimitives.h"
#include "core/KVPlane.h"
#include "core/KVProfileZ.h"
#include "core/KVVersion.h"

#include "Points3D.h"

#include "PointCloud.h"
#include "Profile3D.h"
#include "Vector3D.h"

#include <gtest/gtest.h>

#include <QDir>
#include <QFile>
#include <QTemporaryDir>

#include <cmath>
#include <memory>
#include <vector>

using namespace KVMath;

namespace {

// The trace file of one test, in a folder of its own.
class TraceCapture
{
public:
    TraceCapture() : m_old(QDir::currentPath())
    {
        EXPECT_TRUE(QDir::setCurrent(m_dir.path()));
        SetTrace(1);
    }
    ~TraceCapture()
    {
        SetTrace(0);
        QDir::setCurrent(m_old);
    }
    QStringList lines() const
    {
        QFile f(m_dir.filePath(QStringLiteral("kvmath_trace.txt")));
        if (!f.open(QIODevice::ReadOnly))
            return {};
        QStringList out = QString::fromLatin1(f.readAll()).split(QStringLiteral("\r\n"));
        if (!out.isEmpty() && out.last().isEmpty())
            out.removeLast();
        return out;
    }

private:
    QTemporaryDir m_dir;
    QString m_old;
};

struct OwnedPoints
{
    explicit OwnedPoints(const std::vector<Xyz>& pts)
    {
        for (const Xyz& p : pts) {
            storage.emplace_back(new Vector3D(p[0], p[1], p[2]));
            list.append(storage.back().get());
        }
    }
    std::vector<std::unique_ptr<Vector3D>> storage;
    QList<const Vector3D*> list;
};

// A profile of copies of the points, shared with the cloud's list.
void appendProfile(PointCloud& cloud, const std::vector<Xyz>& pts)
{
    std::vector<Vector3D> made;
    for (const Xyz& p : pts)
        made.emplace_back(p[0], p[1], p[2]);
    QList<const Vector3D*> list;
    for (const Vector3D& v : made)
        list.append(&v);
    cloud.append(list);
}

const std::vector<Xyz> onPlane231 = { { 0, 0, 1 }, { 1, 0, 3 }, { 0, 1, 4 }, { 1, 1, 6 } };

} // namespace

TEST(KVPlane, ThroughThreePointsAndDistance)
{
    KVPlane plane;
    KVPointXYZ probe(5, 5, -2);
    EXPECT_TRUE(std::isnan(plane.a) && std::isnan(plane.d));
    EXPECT_TRUE(std::isnan(plane.calcDistance(probe)));

    KVPointXYZ p1(0, 0, 0), p2(1, 0, 0), p3(0, 1, 0);
    plane.calcFromPoints(p1, p2, p3);
    EXPECT_EQ(plane.a, 0.0);
    EXPECT_EQ(plane.b, 0.0);
    EXPECT_EQ(plane.c, 1.0);
    EXPECT_EQ(plane.d, 0.0);
    EXPECT_EQ(plane.calcDistance(probe), 2.0f);
    EXPECT_EQ(KVPlane::calcDistance(plane, probe), 2.0f);

    // Tilted: x + y + z = 1, not normalised; distance of the origin is 1/sqrt(3).
    KVPointXYZ q1(1, 0, 0), q2(0, 1, 0), q3(0, 0, 1), origin(0, 0, 0);
    plane.calcFromPoints(q1, q2, q3);
    EXPECT_EQ(plane.a, plane.b);
    EXPECT_EQ(plane.a, plane.c);
    EXPECT_EQ(plane.d, -plane.a);
    EXPECT_NEAR(plane.calcDistance(origin), 1.0 / std::sqrt(3.0), 1e-6);

    KVPlane copy;
    copy = plane;
    EXPECT_EQ(copy.d, plane.d);

    // Collinear points: a plane of zeros, whose distances are NaN.
    KVPointXYZ c1(0, 0, 0), c2(1, 1, 1), c3(2, 2, 2);
    plane.calcFromPoints(c1, c2, c3);
    EXPECT_EQ(plane.a, 0.0);
    EXPECT_EQ(plane.b, 0.0);
    EXPECT_EQ(plane.c, 0.0);
    EXPECT_TRUE(std::isnan(plane.calcDistance(probe)));
}

TEST(KVPlane, HeightPlaneFitInBothForms)
{
    struct Case
    {
        const char* what;
        std::vector<Xyz> pts;
        bool found;
    };
    const Case cases[] = {
        { "four points of z = 2x + 3y + 1", onPlane231, true },
        { "too few points", { { 0, 0, 1 }, { 1, 0, 3 } }, false },
        { "all x equal", { { 0, 0, 1 }, { 0, 1, 3 }, { 0, 2, 4 } }, false },
        { "collinear", { { 0, 0, 0 }, { 1, 1, 1 }, { 2, 2, 2 } }, false },
    };
    for (const Case& k : cases) {
        SCOPED_TRACE(k.what);
        double a = 7, b = 7, c = 7;
        OwnedPoints pcs(k.pts);
        EXPECT_EQ(KVPlane::calcFromPointCloud(pcs.list, a, b, c), k.found);
        if (k.found) {
            EXPECT_NEAR(a, 2, 1e-12);
            EXPECT_NEAR(b, 3, 1e-12);
            EXPECT_NEAR(c, 1, 1e-12);
        } else {
            EXPECT_EQ(a, 7);
            EXPECT_EQ(b, 7);
            EXPECT_EQ(c, 7);
        }
        a = b = c = 7;
        KVPointCloud<KVPointXYZ> cloud = cloudOfXyz(k.pts);
        EXPECT_EQ(KVPlane::calcFromPointCloud(cloud, a, b, c), k.found);
        if (k.found) {
            EXPECT_NEAR(a, 2, 1e-12);
            EXPECT_NEAR(b, 3, 1e-12);
            EXPECT_NEAR(c, 1, 1e-12);
        } else {
            EXPECT_EQ(a, 7);
        }
    }
}

TEST(KVPlane, FitSkipsOrRefusesNaNPoints)
{
    TraceCapture trace;
    double a = 7, b = 7, c = 7;

    // One of four PCS points NaN: the other three make the plane.
    OwnedPoints oneNaN({ { 0, 0, 1 }, { 5, NAN, 0 }, { 1, 0, 3 }, { 0, 1, 4 } });
    oneNaN.list.append(nullptr); // a null entry is skipped too
    EXPECT_TRUE(KVPlane::calcFromPointCloud(oneNaN.list, a, b, c));
    EXPECT_NEAR(a, 2, 1e-12);
    EXPECT_NEAR(b, 3, 1e-12);
    EXPECT_NEAR(c, 1, 1e-12);

    // Only two usable points: refused, outputs untouched.
    a = b = c = 7;
    OwnedPoints twoNaN({ { 0, 0, 1 }, { NAN, 0, 0 }, { 1, 0, 3 }, { 0, 0, NAN } });
    EXPECT_FALSE(KVPlane::calcFromPointCloud(twoNaN.list, a, b, c));
    EXPECT_EQ(a, 7);

    OwnedPoints line({ { 0, 0, 1 }, { 0, 1, 3 }, { 0, 2, 4 } });
    EXPECT_FALSE(KVPlane::calcFromPointCloud(line.list, a, b, c));

    // The own cloud sums every point: a NaN point leaves no plane.
    KVPointCloud<KVPointXYZ> cloud = cloudOfXyz({ { 0, 0, 1 }, { 1, 0, 3 }, { 0, 1, 4 }, { 1, 1, NAN } });
    EXPECT_FALSE(KVPlane::calcFromPointCloud(cloud, a, b, c));
    EXPECT_EQ(a, 7);

    EXPECT_EQ(trace.lines(),
              (QStringList{ "KVPlane::calcFromPointCloud(pointCloud(count=5))",
                            "KVPlane::calcFromPointCloud returning true <a=2, b=3, c=1>",
                            "KVPlane::calcFromPointCloud(pointCloud(count=4))",
                            "KVPlane::calcFromPointCloud returning false <pointCloud.size < 3>",
                            "KVPlane::calcFromPointCloud(pointCloud(count=3))",
                            "KVPlane::calcFromPointCloud returning false <D=0>" }));
}

TEST(KVPlane, RemovalFromPcsProfilesUnlinksOnly)
{
    TraceCapture trace;
    PointCloud cloud;
    // Two profiles; the plane z = 0.5·x + 1 lowered by 0.25 cuts them.
    appendProfile(cloud, { { 0, 0, 0 }, { 1, 0, 1.3f }, { 2, 0, 1.8f }, { 3, 0, 5 }, { 4, 0, NAN } });
    appendProfile(cloud, { { 0, 1, 2 }, { 1, 1, 1.26f }, { 2, 1, -3 } });
    const int before = cloud.points()->size();
    ASSERT_EQ(before, 8);

    const int removed = KVPlane::removePointsRelativelyPlane(cloud, true, 0.25, 0.5, 0, 1);
    // Removed when z > h - 0.25: (1, 1.3) h 1.5; (2, 1.8) h 2; (3, 5); (0, 2) h 1; (1, 1.26) h 1.5.
    EXPECT_EQ(removed, 5);
    EXPECT_EQ(cloud.points()->size(), before);
    const Profile3D* first = cloud.profiles()->at(0);
    const Profile3D* second = cloud.profiles()->at(1);
    ASSERT_EQ(first->size(), 2);
    EXPECT_EQ(first->at(0)->z, 0.0f);
    EXPECT_TRUE(std::isnan(first->at(1)->z));
    ASSERT_EQ(second->size(), 1);
    EXPECT_EQ(second->at(0)->z, -3.0f);

    // The other side, with the level raised: z < 0.5·x + 1 + 0.25.
    EXPECT_EQ(KVPlane::removePointsRelativelyPlane(cloud, false, 0.25, 0.5, 0, 1), 2);
    EXPECT_EQ(first->size(), 1); // the NaN point is never removed
    EXPECT_EQ(second->size(), 0);

    const QStringList lines = trace.lines();
    ASSERT_EQ(lines.size(), 4);
    EXPECT_EQ(lines[0], "KVPlane::removePointsRelativelyPlane(cloud(points.count=8), removeUpLevel=1, "
                        "shiftFromPlane=0.25, a=0.5, b=0, c=1)");
    EXPECT_EQ(lines[1], "KVPlane::removePointsRelativelyPlane: returning 5");
    EXPECT_EQ(lines[2], "KVPlane::removePointsRelativelyPlane(cloud(points.count=8), removeUpLevel=0, "
                        "shiftFromPlane=0.25, a=0.5, b=0, c=1)");
}

TEST(KVPlane, RemovalFromAFlatPlane)
{
    PointCloud cloud;
    appendProfile(cloud, { { 1, 2, -2 }, { 1, 2, -1 }, { 1, 2, -0.5f }, { 1, 2, 0 }, { 1, 2, 3 } });
    EXPECT_EQ(KVPlane::removePointsRelativelyPlane(cloud, true, 1, 0, 0, 0), 3); // z > -1
    EXPECT_EQ(cloud.profiles()->at(0)->size(), 2);
    EXPECT_EQ(cloud.points()->size(), 5);
}

TEST(KVPlane, RemovalFromProfilesThatOwnTheirPoints)
{
    // A profile passed to the cloud as a new profile keeps its points out of the
    // cloud's list; the points removed from it must still be freed once (ASan).
    PointCloud cloud;
    cloud.append(1.0f, 1.0f, 9.0f); // a loose point of the cloud's own list
    auto* owning = new Profile3D;
    for (float z : { 0.0f, 5.0f, 1.0f, 6.0f })
        owning->append(new Vector3D(0, z, z));
    cloud.append(static_cast<const Profile3D*>(owning));
    ASSERT_EQ(cloud.profiles()->size(), 1);
    EXPECT_EQ(KVPlane::removePointsRelativelyPlane(cloud, true, 0, 0, 0, 2), 2);
    EXPECT_EQ(cloud.profiles()->at(0)->size(), 2);
    EXPECT_EQ(cloud.points()->size(), 1);
}

TEST(KVPlane, RemovalFromAProfileSet)
{
    auto member = [](float z, std::initializer_list<float> ys) {
        KVProfileZ p(z);
        float x = 0;
        for (float y : ys)
            p += KVPointXY(x++, y);
        return p;
    };
    auto heights = [](const KVProfileZ& p) {
        std::vector<float> out;
        for (const KVPointXY& q : p.points)
            out.push_back(q.y);
        return out;
    };

    // The flat plane y = 0 raised by 1: everything above 1 goes, two in a row too.
    KVProfileZSet set;
    set.profiles.append(member(0, { 0, 2, 3, 1, 5 }));
    set.profiles.append(member(1, { 1.5f, -4 }));
    double a = 0, b = 0, c = 0;
    EXPECT_TRUE(KVPlane::removePointsRelativelyPlane(set, true, 1, a, b, c));
    EXPECT_EQ(heights(set.profiles[0]), (std::vector<float>{ 0, 1 }));
    EXPECT_EQ(heights(set.profiles[1]), (std::vector<float>{ -4 }));
    EXPECT_EQ(set.profiles[1].z, 1.0f);

    // The plane's second coordinate is the profile's z: y = 0.5·x + 2·z - 1, the points
    // below it lowered by 0.25 go.
    KVProfileZSet tilted;
    tilted.profiles.append(member(1, { 0, 0.75f, 1.4f, NAN }));
    tilted.profiles.append(member(2, { 2.7f, 3.5f }));
    a = 0.5;
    b = 2;
    c = -1;
    EXPECT_TRUE(KVPlane::removePointsRelativelyPlane(tilted, false, 0.25, a, b, c));
    // z 1: h = 1, 1.5, 2, 2.5: 0 < 0.75 goes, 0.75 < 1.25 goes, 1.4 < 1.75 goes, NaN stays.
    ASSERT_EQ(tilted.profiles[0].size(), 1);
    EXPECT_TRUE(std::isnan(tilted.profiles[0].points[0].y));
    // z 2: h = 3, 3.5: 2.7 < 2.75 goes, 3.5 stays.
    EXPECT_EQ(heights(tilted.profiles[1]), (std::vector<float>{ 3.5f }));
    EXPECT_EQ(a, 0.5);

    KVProfileZSet empty;
    EXPECT_TRUE(KVPlane::removePointsRelativelyPlane(empty, true, 0, a, b, c));
}

TEST(KVPlane, PointsFromAreaIsNotBuilt)
{
    TraceCapture trace;
    PointCloud source, destination;
    source.append(1.0f, 2.0f, 3.0f);
    LinePP area;
    EXPECT_EQ(KVPlane::getPointsFromArea(source, &area, destination), 0);
    EXPECT_EQ(KVPlane::getPointsFromArea(source, nullptr, destination), 0);
    EXPECT_TRUE(destination.points()->isEmpty());
    EXPECT_EQ(source.points()->size(), 1);
    EXPECT_EQ(trace.lines().mid(0, 2),
              (QStringList{ "KVPlane::getPointsFromArea", "KVPlane::getPointsFromArea: returning 0" }));
}
