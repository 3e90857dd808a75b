/*
 * Covers the core of KVProfile: construction from an x, y float buffer, copying, range scans,
 * removeDuplicates, rotations and polar conversion, trims, sorting by y, findNearestToX,
 * findZeros, transform2dProfile, and reading and writing CSV files. Profiles come from the
 * PointLists helpers and files from RecordFiles in a QTemporaryDir. Several tests check that the
 * stored bounds, minX and the rest, stay NaN or unchanged unless calcRange is called, and that
 * failed calls leave the profile as it was. The CSV tests pin down the format: ';' between fields,
 * a comma as decimal mark, a blank line ending the read, and write errors reported as false.
 */
#include "core/KVProfile.h"

#include "PointLists.h"
#include "RecordFiles.h"

#include <gtest/gtest.h>

#include <QFile>
#include <QTemporaryDir>

#include <cmath>

using namespace KVMath;

TEST(KVProfile, ConstructionAndCopy)
{
    float buffer[] = { 1, 2, 3, 4 };
    // The buffer holds x, y pairs, so a count of 2 reads (1, 2) and (3, 4).
    KVProfile p(buffer, 2);
    ASSERT_EQ(p.size(), 2);
    EXPECT_EQ(p.points[1].x, 3.0f);
    EXPECT_TRUE(std::isnan(p.minX));
    p.copyFromXYPointsBuffer(buffer, 1); // appends
    EXPECT_EQ(p.size(), 3);

    p.calcRange();
    // The copy and the assignment carry the bounds that calcRange just stored.
    KVProfile copy(p);
    EXPECT_EQ(copy.size(), 3);
    EXPECT_EQ(copy.maxY, 4.0f);
    KVProfile assigned;
    assigned = p;
    EXPECT_EQ(assigned.minX, 1.0f);
}

TEST(KVProfile, CalcRangeScans)
{
    KVProfile p = profileOfX({ 2, 1, 1, 3 });
    float xMin, yMin, xMax, yMax;
    int idx[4];
    // The out-parameters receive the extremes without storing them; idx receives indexes of
    // extreme points, of which the first two are checked.
    ASSERT_TRUE(p.calcRange(&xMin, &yMin, &xMax, &yMax, idx));
    EXPECT_EQ(xMin, 1.0f);
    EXPECT_EQ(idx[0], 1); // the first of the equal smallest
    EXPECT_EQ(idx[1], 3);
    EXPECT_EQ(yMax, 3.0f);
    EXPECT_TRUE(std::isnan(p.minX)); // stored bounds untouched

    QRectF rect;
    ASSERT_TRUE(p.calcRange(rect, nullptr));
    EXPECT_EQ(rect.left(), 1.0);
    EXPECT_EQ(rect.right(), 3.0);
    EXPECT_EQ(rect.top(), 3.0); // top holds the larger y
    EXPECT_EQ(rect.bottom(), 0.0);

    KVProfile empty;
    empty.minX = 7;
    // An empty profile returns false and keeps whatever bounds it had.
    EXPECT_FALSE(empty.calcRange());
    EXPECT_EQ(empty.minX, 7.0f);
    QRectF untouched(1, 2, 3, 4);
    EXPECT_FALSE(empty.calcRange(untouched, nullptr));
    EXPECT_EQ(untouched, QRectF(1, 2, 3, 4));
}

TEST(KVProfile, RemoveDuplicatesKeepsFirstOfEachX)
{
    KVProfile p = profileOfX({ 1, 2, 1, 1, 2 });
    // Three of the five points repeat an earlier x, so 3 are removed and the first y of each x
    // stays.
    EXPECT_EQ(p.removeDuplicates(), 3);
    ASSERT_EQ(p.size(), 2);
    EXPECT_EQ(p.points[0].y, 0.0f);
    EXPECT_EQ(p.points[1].y, 1.0f);

    // +0 and -0 are one x; NaN x is never a duplicate.
    KVProfile q = profileOfX({ 0.0f, NAN, -0.0f, NAN, 5 });
    EXPECT_EQ(q.removeDuplicates(), 1);
    EXPECT_EQ(q.size(), 4);
}

TEST(KVProfile, Rotations)
{
    KVProfile p = profileOf({ { 1, 0 }, { 0, 1 } });
    // A 90-degree turn takes (1, 0) to (0, 1) and (0, 1) to (-1, 0).
    p.rotateEvklid(90);
    EXPECT_NEAR(p.points[0].x, 0.0f, 1e-6f);
    EXPECT_NEAR(p.points[0].y, 1.0f, 1e-6f);
    EXPECT_NEAR(p.points[1].x, -1.0f, 1e-6f);
    EXPECT_NEAR(p.points[1].y, 0.0f, 1e-6f);

    // A rail head tilted by the usual 1:40 inclination: both terms of each
    // turned coordinate matter, the y term by several tenths of a millimetre.
    const PointList rail = { { 0, 0 }, { 10, 0.5f }, { 20, 2 }, { 35, 6 }, { 40, 12 } };
    KVProfile r = profileOf(rail);
    // The 1:40 angle converted to degrees for rotateEvklid, while the expected values below use
    // the radian form.
    const double deg = std::atan(1.0 / 40.0) * 180.0 / M_PI;
    r.rotateEvklid(float(deg));
    const double a = std::atan(1.0 / 40.0);
    int i = 0;
    for (const auto& xy : rail) {
        // The expected point is the standard counter-clockwise rotation of (x, y) by a.
        const double x = std::cos(a) * xy.first - std::sin(a) * xy.second;
        const double y = std::sin(a) * xy.first + std::cos(a) * xy.second;
        EXPECT_NEAR(r.points[i].x, x, 1e-4) << "point " << i;
        EXPECT_NEAR(r.points[i].y, y, 1e-4) << "point " << i;
        ++i;
    }

    KVProfile z = profileOf({ { -0.0f, 1 } });
    // A zero-degree turn must keep the sign bit of -0.
    z.rotateEvklid(0);
    EXPECT_TRUE(std::signbit(z.points[0].x));

    KVProfile f = profileOf({ { 2, 1 } });
    KVPointXY centre(1, 1);
    // Turning (2, 1) by 180 degrees about (1, 1) gives (0, 1).
    f.rotateFixed(180, centre);
    EXPECT_NEAR(f.points[0].x, 0.0f, 1e-6f);
    EXPECT_NEAR(f.points[0].y, 1.0f, 1e-6f);

    KVProfile polar = profileOf({ { 0, -2 }, { -1, 0 }, { 3, 4 }, { 1, -1 }, { 3, 0 } });
    const KVProfile original = polar;
    // toPolar writes the radius into x and the angle in degrees into y: (0, -2) becomes radius 2
    // at 270, and (1, -1) lies at 315.
    polar.toPolar();
    EXPECT_FLOAT_EQ(polar.points[0].x, 2.0f);
    EXPECT_FLOAT_EQ(polar.points[0].y, 270.0f);
    EXPECT_FLOAT_EQ(polar.points[1].x, 1.0f);
    EXPECT_FLOAT_EQ(polar.points[1].y, 180.0f);
    EXPECT_FLOAT_EQ(polar.points[3].y, 315.0f);
    // On the positive x axis the angle is 0, never 360: angles lie in [0, 360).
    EXPECT_EQ(polar.points[4].x, 3.0f);
    EXPECT_EQ(polar.points[4].y, 0.0f);
    // A zero polar turn followed by toEvklid must bring back every original point within 1e-5.
    polar.rotatePolar(0);
    polar.toEvklid();
    for (int i = 0; i < original.size(); ++i) {
        EXPECT_NEAR(polar.points[i].x, original.points[i].x, 1e-5f);
        EXPECT_NEAR(polar.points[i].y, original.points[i].y, 1e-5f);
    }
}

TEST(KVProfile, Trims)
{
    KVProfile p = profileOf({ { 0, -1 }, { 1, 0 }, { 2, 1 }, { 3, NAN } });
    // All-NaN limits remove nothing.
    EXPECT_EQ(p.trim(NAN, NAN, NAN, NAN), 0);
    KVProfile lower = p;
    EXPECT_EQ(lower.trimLower(0), 1); // y == 0 stays, NaN y stays
    EXPECT_EQ(lower.size(), 3);
    KVProfile x = p;
    // Keeping x in [1, 2] removes two of the four points.
    EXPECT_EQ(x.trimX(1, 2), 2);
    EXPECT_EQ(x.points[0].x, 1.0f);
    KVProfile rect = p;
    // The rectangle spans x 0..2 and y 0..1; (0, -1) falls below it and (3, NaN) lies right of it,
    // so two go.
    EXPECT_EQ(rect.trim(QRectF(0, 0, 2, 1)), 2);
}

TEST(KVProfile, SortByY)
{
    KVProfile p = profileOf({ { 0, 3 }, { 1, 1 }, { 2, 2 }, { 3, 1 } });
    // Ties keep their input order in both directions: the two y = 1 points stay x 1 before x 3
    // whether sorting ascends or descends.
    p.sortByY(Ascending);
    EXPECT_EQ(p.points[0].x, 1.0f);
    EXPECT_EQ(p.points[1].x, 3.0f);
    p.sortByY(Descending);
    EXPECT_EQ(p.points[0].x, 0.0f);
    EXPECT_EQ(p.points[3].x, 3.0f);
}

TEST(KVProfile, FindNearestToX)
{
    KVProfile p = profileOfX({ 0, 10, 4, 6 });
    struct Case
    {
        float x;
        bool fromEnd;
        int index;
    };
    // The expected indexes fit taking, from the start, the first point with x at or above the
    // target and, from the end, the last point with x at or below it. For 5 that gives x 10 at
    // index 1 and x 4 at index 2.
    const Case cases[] = {
        { 5, false, 1 },  { 5, true, 2 },  { 11, false, -1 }, { -1, true, -1 },
        // A point whose x equals the target exactly is found, from either side,
        // the smallest and the largest x included.
        { 4, true, 2 },   { 0, true, 0 },  { 10, true, 3 },   { 6, true, 3 },
        { 4, false, 1 },  { 0, false, 0 }, { 10, false, 1 },  { 6, false, 1 },
    };
    for (const Case& c : cases)
        EXPECT_EQ(p.findNearestToX(c.x, c.fromEnd), c.index) << c.x << (c.fromEnd ? " from the end" : " from the start");
    KVPointXY found;
    // The point overload fills found with the point at that index, here x 4.
    EXPECT_TRUE(p.findNearestToX(5, found, true));
    EXPECT_EQ(found.x, 4.0f);
    EXPECT_EQ(p.points[1].x, 10.0f); // not reordered
    EXPECT_EQ(KVProfile().findNearestToX(0, false), -1);
}

TEST(KVProfile, FindZeros)
{
    float xs[4];
    // A y of exactly 0 counts as no zero; each sign change reports the x of the point after it, 1
    // and 2 here.
    EXPECT_EQ(profileOf({ { 0, -1 }, { 1, 0 }, { 2, 1 } }).findZeros(xs), 0);
    ASSERT_EQ(profileOf({ { 0, -1 }, { 1, 1 }, { 2, -1 } }).findZeros(xs), 2);
    EXPECT_EQ(xs[0], 1.0f);
    EXPECT_EQ(xs[1], 2.0f);
}

TEST(KVProfile, Transform2dScalesAboutTheSmallest)
{
    KVProfile p = profileOf({ { 3, 2 }, { 1, 1 }, { 2, 4 } });
    // Heights scale by 2 about the smallest height 1, so 2 becomes 3 and 4 becomes 7, while x
    // stays and minY is updated to 1.
    _ProfileTransform2dParams_ params{ 0, 0, 1, 2, 0 };
    transform2dProfile(p, params);
    EXPECT_EQ(p.points[0].x, 3.0f);
    EXPECT_EQ(p.points[0].y, 3.0f);
    EXPECT_EQ(p.points[1].y, 1.0f);
    EXPECT_EQ(p.points[2].y, 7.0f);
    EXPECT_EQ(p.minY, 1.0f);
}

TEST(KVProfileCsv, ReadRules)
{
    QTemporaryDir dir;
    ASSERT_TRUE(dir.isValid());
    struct Case
    {
        const char* name;
        QByteArray content;
        int xColumn, yColumn;
        QList<QPair<float, float>> expected;
    };
    // A blank line ends the read, and a line with too few fields is skipped. A field that does not
    // parse, such as text or a number mixing '.' and ',', reads as 0, and an empty field also
    // gives 0.
    const QList<Case> cases = {
        { "stops at empty line", "1;2\n3,5;4\n\n7;8\n", 0, 1, { { 1, 2 }, { 3.5f, 4 } } },
        { "crlf", "1;2\r\n-3.25;4e2\r\n", 0, 1, { { 1, 2 }, { -3.25f, 400 } } },
        { "short line skipped", "5\n1;2\n", 0, 1, { { 1, 2 } } },
        { "columns swapped", "5;6;7\n", 2, 0, { { 7, 5 } } },
        { "text header gives zeros", "x;y\n1;2\n", 0, 1, { { 0, 0 }, { 1, 2 } } },
        { "empty fields kept", ";2\n", 0, 1, { { 0, 2 } } },
        { "both separators give 0", "1.000,5;2\n", 0, 1, { { 0, 2 } } },
    };
    for (const Case& tc : cases) {
        const QString path = dir.filePath("in.csv");
        RecordFiles::writeBytes(path, tc.content);
        KVProfile p;
        // The read returns the number of points in the profile afterwards.
        EXPECT_EQ(p.readFromCSVFile(path, tc.xColumn, tc.yColumn), tc.expected.size()) << tc.name;
        ASSERT_EQ(p.size(), tc.expected.size()) << tc.name;
        for (int i = 0; i < p.size(); ++i) {
            EXPECT_EQ(p.points[i].x, tc.expected[i].first) << tc.name;
            EXPECT_EQ(p.points[i].y, tc.expected[i].second) << tc.name;
        }
        // Reading does not compute the bounds.
        EXPECT_TRUE(std::isnan(p.minX)) << tc.name;
    }
}

TEST(KVProfileCsv, UnreadableFileLeavesProfile)
{
    QTemporaryDir dir;
    KVProfile p = profileOf({ { 1, 1 }, { 2, 2 } });
    p.calcRange();
    // A file that cannot be read returns the points already held and leaves them and the bounds
    // alone.
    EXPECT_EQ(p.readFromCSVFile(dir.filePath("missing.csv"), 0, 1), 2);
    EXPECT_EQ(p.size(), 2);
    EXPECT_EQ(p.maxX, 2.0f);
    EXPECT_EQ(p.readFromCSVFile(dir.path(), 0, 1), 2); // a folder is not a profile
    EXPECT_EQ(KVProfile().readFromCSVFile(dir.filePath("missing.csv"), 0, 1), 0);
}

TEST(KVProfileCsv, WriteFormatAndRoundTrip)
{
    QTemporaryDir dir;
    const QString path = dir.filePath("out.csv");
    KVProfile p = profileOf({ { 1.5f, -0.25f }, { 1234567.0f, 1e-5f } });
    ASSERT_TRUE(p.writeToCSVFile(path));
    // Values are written with six significant digits and a comma as decimal mark, so 1234567
    // becomes 1,23457e+06.
    EXPECT_EQ(RecordFiles::readBytes(path), QByteArray("1,5;-0,25\n1,23457e+06;1e-05\n"));

    KVProfile back;
    ASSERT_EQ(back.readFromCSVFile(path, 0, 1), 2);
    for (int i = 0; i < 2; ++i) {
        // The tolerance is relative, to allow for the six-digit rounding.
        EXPECT_NEAR(back.points[i].x, p.points[i].x, std::fabs(p.points[i].x) * 1e-5);
        EXPECT_NEAR(back.points[i].y, p.points[i].y, std::fabs(p.points[i].y) * 1e-5);
    }

    // Overwrites, and an empty profile gives an empty file.
    ASSERT_TRUE(KVProfile().writeToCSVFile(path));
    EXPECT_TRUE(RecordFiles::readBytes(path).isEmpty());
}

TEST(KVProfileCsv, WriteFailuresAreReported)
{
    QTemporaryDir dir;
    KVProfile p = profileOf({ { 1, 2 } });
    EXPECT_FALSE(p.writeToCSVFile(dir.filePath("no/such/folder/out.csv")));
    // A folder path cannot be opened as a file.
    EXPECT_FALSE(p.writeToCSVFile(dir.path()));
    // A full device: the write or flush fails and must not be reported as written.
    if (QFile::exists("/dev/full")) {
        EXPECT_FALSE(p.writeToCSVFile("/dev/full"));
    }
}
