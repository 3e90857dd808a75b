// Outlines of scanned surfaces on generated scans, with their traces.

#include "templates/KVContours.h"

#include "core/KVVersion.h"

#include "PointCloud.h"
#include "Profile3D.h"
#include "Vector3D.h"

#include "TraceFile.h"

#include <gtest/gtest.h>

#include <QDir>
#include <QFile>
#include <QTemporaryDir>

#include <cmath>
#include <cstdlib>
#include <functional>

using namespace KVMath;

namespace {

using V = KVVector2D<double>;

// Gives the values x = 0, 1, 2, ... in order, so only their y differ; ys({3, 2}) holds (0, 3) and
// (1, 2).
KVProfile ys(std::initializer_list<float> values)
{
    KVProfile p;
    float x = 0;
    for (float y : values)
        p.points.append(KVPointXY(x++, y));
    return p;
}

// The block: raised over scan positions 10..30 and across 20..40, with a notch
// across 20..25 at scan positions 16..24.
bool inBlock(double scan, double across)
{
    const bool block = scan >= 10 && scan <= 30 && across >= 20 && across <= 40;
    const bool notch = scan >= 16 && scan <= 24 && across < 25;
    return block && !notch;
}

// A scan in which the block stands out towards the scanner (smaller z).
void fillScan(PointCloud& cloud, const std::function<bool(double, double)>& raised)
{
    // Sets the spacing between profiles to 0.5, the same step as scan = 0.5 * k below.
    cloud.insertXmlParam("y_step", 0.5);
    for (int k = 0; k <= 80; ++k) {
        const double scan = 0.5 * k;
        auto* p = new Profile3D;
        p->position[0] = k;
        // Distinct first x, so that the cloud keeps every profile on its own.
        const float shift = 0.001f * float(k);
        for (int i = 0; i <= 120; ++i) {
            const double across = 0.5 * i;
            // The block gets z 5 and the floor z 20, on either side of the level 10 that outlineOf
            // passes.
            p->append(new Vector3D(float(across) + shift, float(scan), raised(scan, across) ? 5.0f : 20.0f));
        }
        cloud.append(static_cast<const Profile3D*>(p));
    }
}

// Collects what one call of convertProfilesZ2Lines gives: the returned segments, and the set,
// points and hull that it fills through pointers.
struct Outline
{
    QList<LinePP> lines;
    KVProfileZSet set;
    KVProfile points;
    KVProfile hull;
};

Outline outlineOf(const PointCloud& cloud, int simplification = 0)
{
    Outline o;
    // By position: zStep 0.5, minimumLevel 10, Rmax 1, maxWidth 0.3, Lmax 1, Lmin 1,
    // maxPointsNumber 100000, maxDistanceBetweenPoints 3 and minimumLineLength 2, then the
    // simplification, the three outputs and useEdgePoints on.
    o.lines = convertProfilesZ2Lines(cloud, 0.5, 10, 1, 0.3, 1, 1, 100000, 3, 2, simplification, &o.set, &o.points,
                                     &o.hull, true);
    return o;
}

bool alongAnAxis(const LinePP& s)
{
    // True when x or y changes by less than 0.3 along the segment; (0, 0) to (0.2, 5) passes, but
    // (0, 0) to (1, 1) does not.
    return std::fabs(s.x2 - s.x1) < 0.3 || std::fabs(s.y2 - s.y1) < 0.3;
}

// Empties the profile at scan position 40.
void emptyLastProfile(Profile3D* profile, QList<QVariant>*)
{
    // Profiles carry the scan position as y, and 40 is 0.5 * 80, the last profile that fillScan
    // writes.
    if (profile->size() > 0 && profile->at(0)->y == 40.0f)
        profile->clear(true);
}

} // namespace

TEST(Contours, GetSegmentsRuns)
{
    struct Case
    {
        const char* name;
        KVProfile profile;
        double Lmax, Lmin;
        QList<int> runs;
    };
    // Each list holds the first and last index of every kept run. A step below Lmax joins a run,
    // so the step from 1.5 to 5 splits 0..3 from 4..7. A run spanning less than Lmin is dropped (0
    // to 0.5 spans only 0.5). Steps of exactly Lmax join nothing, and falling values count by
    // their size, so 3 down to 0 spans 3.
    const Case cases[] = {
        {"one run", ys({0, 0.5f, 1, 1.5f}), 1, 1, {0, 3}},
        {"split at a jump", ys({0, 0.5f, 1, 1.5f, 5, 5.5f, 6, 6.5f}), 1, 1, {0, 3, 4, 7}},
        {"short run dropped", ys({0, 0.5f, 5, 5.5f, 6, 6.5f}), 1, 1, {2, 5}},
        {"every step reaches Lmax", ys({0, 1, 2, 3}), 1, 0, {}},
        {"one point", ys({4}), 1, 0, {}},
        {"falling runs count", ys({3, 2, 1, 0}), 1, 1, {0, 3}},
    };
    for (const Case& c : cases) {
        KVProfile p = c.profile;
        EXPECT_EQ(getSegments(p, c.Lmax, c.Lmin), c.runs) << c.name;
    }
}

TEST(Contours, EdgePointsDropOnlyInnerPointsCoveredOnBothSides)
{
    KVProfileZSet set;
    // Three members at z 0, 1 and 2, each with five points 0.5 apart whose x equals the member
    // index; the last member is shifted up by 0.5.
    for (int m = 0; m < 3; ++m) {
        KVProfileZ member;
        member.z = float(m);
        for (int i = 0; i < 5; ++i)
            member.points.append(KVPointXY(float(m), float(i) * 0.5f + (m == 2 ? 0.5f : 0.0f)));
        set.profiles.append(member);
    }
    QList<V> points{V(-1, -1)};
    EXPECT_TRUE(getEdgePoints(set, 1, 1, points));
    // Members 0 and 2 keep all their points. Of member 1 (y 0 .. 2), the inner points
    // 0.5 and 1 lie strictly inside both neighbours' runs (0 .. 2 and 0.5 .. 2.5)
    // only for y = 1 and 1.5.
    QList<double> middle;
    for (const V& p : points)
        if (p.x == 1)
            middle.append(p.y);
    // 0.5 stays because it only meets the start of the last member's run; 1 and 1.5 are dropped,
    // so the members add 5 + 3 + 5 points.
    EXPECT_EQ(middle, (QList<double>{0, 0.5, 2}));
    EXPECT_EQ(points.size(), 1 + 5 + 3 + 5);
    EXPECT_EQ(points[0].x, -1); // appended to, not replaced
}

TEST(Contours, PseudoConvexHullOfFewPointsIsACopy)
{
    // With n = 0, 1 and 2 this checks that under three points the hull is the input, unchanged and
    // in order.
    for (int n = 0; n < 3; ++n) {
        QList<V> pts;
        for (int i = 0; i < n; ++i)
            pts.append(V(i, 2 * i));
        const QList<V> hull = getPseudoConvexHull(pts, 1.5, 10);
        ASSERT_EQ(hull.size(), n);
        for (int i = 0; i < n; ++i)
            EXPECT_EQ(hull[i].y, 2 * i);
    }
}

TEST(Contours, PseudoConvexHullWrapsASquareGrid)
{
    QList<V> pts;
    for (int y = 0; y <= 4; ++y)
        for (int x = 0; x <= 4; ++x)
            pts.append(V(x, y));
    // Rmax 1.5 reaches diagonal neighbours (1.41 away), so the walk can follow the border; the 16
    // border points plus the start repeated at the end make at least 17.
    const QList<V> hull = getPseudoConvexHull(pts, 1.5, 1000);
    ASSERT_GE(hull.size(), 17);
    EXPECT_EQ(hull.first().x, 0);
    EXPECT_EQ(hull.first().y, 0);
    EXPECT_EQ(hull.last().x, 0);
    EXPECT_EQ(hull.last().y, 0);
    for (const V& p : hull)
        EXPECT_TRUE(p.x == 0 || p.x == 4 || p.y == 0 || p.y == 4) << p.x << "," << p.y;

    // maxPointsNumber caps the result, here at 5.
    EXPECT_EQ(getPseudoConvexHull(pts, 1.5, 5).size(), 5);
}

TEST(Contours, PseudoConvexHullWithNothingNearTheStart)
{
    QList<V> pts{V(5, 5), V(0, 0), V(20, 20)};
    // The nearest other point, (5, 5), is over 7 from (0, 0), beyond Rmax 1, so the start is
    // followed by itself.
    const QList<V> hull = getPseudoConvexHull(pts, 1, 100);
    ASSERT_GE(hull.size(), 2);
    EXPECT_EQ(hull[0].x, 0);
    EXPECT_EQ(hull[1].x, 0); // the start itself
}

TEST(Contours, PseudoConvexHullOfRandomPointsEnds)
{
    // A fixed seed keeps the 100 rounds the same from run to run.
    std::srand(3);
    for (int round = 0; round < 100; ++round) {
        QList<V> pts;
        const int n = std::rand() % 40;
        for (int i = 0; i < n; ++i) {
            if (std::rand() % 10 == 0 && !pts.isEmpty())
                pts.append(pts.last());
            else if (std::rand() % 15 == 0)
                pts.append(V(std::nan(""), 1));
            else
                pts.append(V(std::rand() % 8, std::rand() % 8));
        }
        const double radii[] = {0, 1.5, 3, 1e300};
        // The rounds mix duplicates, NaN x, radii from 0 to 1e300, and caps of 50 or 2147483647.
        // The walk must still stop, with at most 2n + 1 points, which is 79 for n = 39.
        const QList<V> hull = getPseudoConvexHull(pts, radii[round % 4], round % 3 == 0 ? 2147483647 : 50);
        EXPECT_LE(hull.size(), 2 * n + 1);
    }
}

TEST(Contours, BlockWithNotchFromAScan)
{
    PointCloud cloud;
    fillScan(cloud, inBlock);
    Outline o = outlineOf(cloud);
    // The notch cuts an inward step into one side of the rectangle, so the outline has 4 + 4
    // corners and 8 sides, and its end meets its start.
    ASSERT_EQ(o.lines.size(), 8);
    EXPECT_EQ(o.lines.first().x1, o.lines.last().x2);
    EXPECT_EQ(o.lines.first().y1, o.lines.last().y2);
    for (const LinePP& s : o.lines)
        EXPECT_TRUE(alongAnAxis(s)) << s.x1 << "," << s.y1 << " " << s.x2 << "," << s.y2;

    ASSERT_EQ(o.set.size(), 81);
    // Member 40 comes from scan 0.5 * 40 = 20, so its z is that position, and the scan position
    // also becomes each point's x.
    EXPECT_EQ(o.set.profiles[40].z, 20.0f);
    for (const KVPointXY& p : o.set.profiles[40].points)
        EXPECT_EQ(p.x, 20.0f); // converted to (scan position, across)
    EXPECT_GT(o.points.size(), 0);
    EXPECT_GT(o.hull.size(), 0);
    // The hull comes back to its start, at least in x.
    EXPECT_EQ(o.hull.points.first().x, o.hull.points.last().x);
}

TEST(Contours, SetFormGivesTheSameSides)
{
    // Here the block stands 15 over a floor of 0, the reverse of the scan's 5 under 20, and z
    // steps by 1 per member; the sides still come out as 8.
    KVProfileZSet set;
    for (int k = 0; k <= 80; ++k) {
        KVProfileZ member;
        member.z = float(k);
        for (int i = 0; i <= 120; ++i)
            member.points.append(KVPointXY(0.5f * i, inBlock(0.5 * k, 0.5 * i) ? 15.0f : 0.0f));
        set.profiles.append(member);
    }
    const QList<LinePP> lines = convertProfilesZ2Lines(set, 0.5, 10, 1, 0.3, 1, 1, 0, 3, 2, true);
    EXPECT_EQ(lines.size(), 8);
    EXPECT_EQ(set.profiles[0].points[0].y, 0.0f); // the set itself is unchanged
    EXPECT_EQ(set.profiles[0].size(), 121);
}

TEST(Contours, EdgeCasesKeepTheOutline)
{
    PointCloud plain;
    fillScan(plain, inBlock);
    const Outline reference = outlineOf(plain);

    // A negative simplification counts as 0 instead of stepping by 0 for ever.
    const Outline negative = outlineOf(plain, -4);
    ASSERT_EQ(negative.lines.size(), reference.lines.size());
    for (int i = 0; i < reference.lines.size(); ++i)
        EXPECT_EQ(negative.lines[i].x1, reference.lines[i].x1);

    // An empty profile (as a reader filter may leave it) gives an empty column with z
    // NaN, appended after the others.
    QTemporaryDir dir;
    ASSERT_TRUE(dir.isValid());
    const QString path = dir.filePath("scan.pcs");
    // The write and the read both report 81 profiles; the emptied profile is still counted.
    ASSERT_EQ(plain.write(path, PointCloud::FormatPcs), 81);
    PointCloud withEmpty;
    ASSERT_EQ(withEmpty.read(path, PointCloud::FormatPcs, false, emptyLastProfile, nullptr), 81);
    const Outline o = outlineOf(withEmpty);
    ASSERT_EQ(o.set.size(), 81);
    EXPECT_TRUE(std::isnan(o.set.profiles.last().z));
    EXPECT_EQ(o.set.profiles.last().size(), 0);
    EXPECT_EQ(o.set.profiles.first().z, 0.0f);
    // The emptied profile at scan 40 lies past the block (10..30), so the side count matches the
    // plain scan.
    EXPECT_EQ(o.lines.size(), reference.lines.size());
}

TEST(Contours, ColumnsOutOfOrderAndHeldMembers)
{
    // Columns at scan positions 1, 3, 2, 0 after a held member at 9: each lands just
    // before the last member that exceeds it, so only a column one place out of order
    // lands sorted.
    PointCloud cloud;
    const float positions[] = {1, 3, 2, 0};
    for (int k = 0; k < 4; ++k) {
        auto* p = new Profile3D;
        for (int i = 0; i < 5; ++i)
            p->append(new Vector3D(float(i) + 0.01f * k, positions[k], 1));
        cloud.append(static_cast<const Profile3D*>(p));
    }
    KVProfileZSet set;
    KVProfileZ held;
    held.z = 9;
    held.points.append(KVPointXY(7, 8));
    set.profiles.append(held);
    convertProfilesZ2Lines(cloud, 1, 10, 2, 0.3, 1, 0.5, 100, 3, 2, 0, &set, nullptr, nullptr, false);
    QList<float> zs;
    for (const KVProfileZ& m : set.profiles)
        zs.append(m.z);
    // Traced: 9; then 1 goes before 9; 3 goes before 9; 2 goes before 9; 0 goes before 9. This
    // gives 1, 3, 2, 0, 9.
    EXPECT_EQ(zs, (QList<float>{1, 3, 2, 0, 9}));
    KVProfileZSet fresh;
    convertProfilesZ2Lines(cloud, 1, 10, 2, 0.3, 1, 0.5, 100, 3, 2, 0, &fresh, nullptr, nullptr, false);
    zs.clear();
    for (const KVProfileZ& m : fresh.profiles)
        zs.append(m.z);
    // Without the held member: 1; 3 is appended; 2 goes before 3; 0 goes before 3, the last member
    // above it. This gives 1, 2, 0, 3.
    EXPECT_EQ(zs, (QList<float>{1, 2, 0, 3}));
    // The member held before the call is converted as well.
    EXPECT_EQ(set.profiles.last().points[0].x, 9.0f);
    // The point (7, 8) held at z 9 now reads (9, 7): the z became x and the old x became y.
    EXPECT_EQ(set.profiles.last().points[0].y, 7.0f);
}

TEST(Contours, ThinningTakesTheLastPointOfShortProfiles)
{
    PointCloud cloud;
    for (int k = 0; k < 2; ++k) {
        auto* p = new Profile3D;
        for (int i = 0; i < 3; ++i)
            p->append(new Vector3D(float(i) + 0.01f * k, float(k), 1));
        cloud.append(static_cast<const Profile3D*>(p));
    }
    KVProfileZSet set;
    convertProfilesZ2Lines(cloud, 1, 10, 2, 0.3, 1, 0.5, 100, 3, 2, 3, &set, nullptr, nullptr, false);
    ASSERT_EQ(set.size(), 1); // istepy 2
    ASSERT_EQ(set.profiles[0].size(), 1); // istep 4 > 3 points
    // The single kept point is the last one of the first profile, x 2, now held as y.
    EXPECT_EQ(set.profiles[0].points[0].y, 2.0f);
}

TEST(Contours, TracesOfAnEmptyCloud)
{
    PointCloud cloud;
    const QByteArray first =
        "Contours::convertProfilesZ2Lines (pc(profiles.count=0), zStep=0.5, minimumLevel=10, Rmax=2, maxWidth=0.3, "
        "Lmax=1, Lmin=1, maxPointsNumber=1000, maxDistanceBetweenPoints=3, minimumLineLength=2, simplification=-3)\r\n";
    const QByteArray last = "Contours::convertProfilesZ2Lines retuning lines(count=0) <profiles.isEmpty=true>\r\n";
    for (int level : {1, 2}) {
        TraceFile trace(level);
        EXPECT_TRUE(convertProfilesZ2Lines(cloud, 0.5, 10, 2, 0.3, 1, 1, 1000, 3, 2, -3, nullptr, nullptr, nullptr,
                                           true)
                        .isEmpty());
        // Only level 2 writes the step line; simplification -3 gives steps of 1, because a
        // negative count acts as 0. Every line ends in \r\n.
        const QByteArray middle = level == 2 ? "Contours::convertProfilesZ2Lines istep=1; istepy=1\r\n" : "";
        EXPECT_EQ(trace.text(), first + middle + last) << level;
    }
}

TEST(Contours, TracesOfTheHelpers)
{
    TraceFile trace(1);
    KVProfile p = ys({0, 0.5f, 1, 1.5f});
    getSegments(p, 1.25, 0.5);
    QList<V> two{V(0, 0), V(1, 1)};
    getPseudoConvexHull(two, 1.5, 10);
    QList<V> three{V(0, 0), V(1, 0), V(0, 1)};
    // Three points go through the full walk and come back with four, one more than given, as in
    // the grid test where the start repeats at the end.
    getPseudoConvexHull(three, 1.5, 10);
    KVProfileZSet set;
    QList<V> points;
    // An empty set still returns true, and no points are added.
    getEdgePoints(set, 2, 0.125, points);
    EXPECT_EQ(trace.text(), QByteArray("Contours::getSegments(prof(size=4), Lmax=1.25, Lmin=0.5)\r\n"
                                       "Contours::getSegments returning res(count=2) <ok>\r\n"
                                       "Contours::getPseudoConvexHull(points(count=2), Rmax=1.5, maxPointsNumber=10)\r\n"
                                       "Contours::getPseudoConvexHull returning points(count=2) <points.size <= 2>\r\n"
                                       "Contours::getPseudoConvexHull(points(count=3), Rmax=1.5, maxPointsNumber=10)\r\n"
                                       "Contours::getPseudoConvexHull retuning res(count=4) <ok>\r\n"
                                       "Contours::getEdgePoints(profSet(size=0), Lmax=2, Lmin=0.125)\r\n"
                                       "Contours::getEdgePoints: returning true <points.count=0>\r\n"));
}
