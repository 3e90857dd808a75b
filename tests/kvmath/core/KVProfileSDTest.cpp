/*
 * Tests KVProfileSD, a KVProfile with two scan-data groups, scanData1 and scanData2, each holding
 * a leading integer value and a words array. It covers the constructors, an assignment that
 * appends points and takes only the value fields, clear, and the binary records written by
 * writeToFile and read by readFromFile. The file tests use the RecordFiles helpers (readBytes,
 * writeBytes, hex, readOnce, sweep) on files in a QTemporaryDir. They check exact bytes, appended
 * records, foreign, cut and forged input, an oversized profile, and paths that cannot be opened.
 */
#include "core/KVProfileSD.h"

#include "RecordFiles.h"

#include <gtest/gtest.h>

#include <QFile>
#include <QTemporaryDir>

#include <cmath>

using namespace KVMath;
using namespace RecordFiles;

namespace {

// Builds a profile with scan-data values a and b and appends each pair as a point.
KVProfileSD sdOf(int a, int b, std::initializer_list<std::pair<float, float>> pts)
{
    KVProfileSD p(a, b);
    for (const auto& xy : pts)
        p += KVPointXY(xy.first, xy.second);
    return p;
}

// Writes p to sd.bin in dir with append false, so each call replaces the file, then returns the
// bytes on disk; the write result is checked, but the bytes are read either way.
QByteArray recordBytes(const QTemporaryDir& dir, const KVProfileSD& p)
{
    const QString path = dir.filePath("sd.bin");
    EXPECT_TRUE(p.writeToFile(path, false));
    return readBytes(path);
}

} // namespace

TEST(KVProfileSD, Construction)
{
    KVProfileSD empty;
    EXPECT_TRUE(empty.isEmpty());
    EXPECT_EQ(empty.scanData1.value, 0);
    EXPECT_EQ(empty.scanData2.words[1], 0u);

    float buffer[] = { 1, 2, 3, 4 };
    // The buffer holds x, y pairs, so a count of 2 takes (1, 2) and (3, 4).
    KVProfileSD withPoints(7, -9, buffer, 2);
    EXPECT_EQ(withPoints.scanData1.value, 7);
    EXPECT_EQ(withPoints.scanData2.value, -9);
    ASSERT_EQ(withPoints.size(), 2);
    EXPECT_EQ(withPoints.points[1].y, 4.0f);
    EXPECT_TRUE(std::isnan(withPoints.minX)); // nothing widens

    KVProfile plain;
    plain += KVPointXY(5, 6);
    // Built from a plain KVProfile, the points are taken over while the scan-data values stay
    // zero.
    KVProfileSD fromProfile(plain);
    EXPECT_EQ(fromProfile.size(), 1);
    EXPECT_EQ(fromProfile.scanData1.value, 0);

    // A word is set on the source so the copy below can show it is not carried over.
    withPoints.scanData1.words[0] = 0xABCDu;
    KVProfileSD copy(withPoints);
    EXPECT_EQ(copy.size(), 2);
    EXPECT_EQ(copy.scanData1.value, 7);
    EXPECT_EQ(copy.scanData1.words[0], 0u); // only the leading integer is taken
}

TEST(KVProfileSD, AssignmentAppends)
{
    KVProfileSD target = sdOf(1, 2, { { 1, 0 }, { 2, 0 } });
    target.scanData2.words[1] = 77;
    const KVProfileSD source = sdOf(3, 4, { { 10, 0 }, { 11, 0 }, { 12, 0 } });
    // Assignment appends the source's three points after the two already present and takes both
    // values, while the word set on the target survives.
    target = source;
    ASSERT_EQ(target.size(), 5);
    EXPECT_EQ(target.points[0].x, 1.0f);
    EXPECT_EQ(target.points[2].x, 10.0f);
    EXPECT_EQ(target.scanData1.value, 3);
    EXPECT_EQ(target.scanData2.value, 4);
    EXPECT_EQ(target.scanData2.words[1], 77u);

    KVProfile plain;
    plain += KVPointXY(20, 0);
    // Assigning a plain profile appends its one point and resets scanData1.value to zero; the
    // target's word still survives.
    target = plain;
    EXPECT_EQ(target.size(), 6);
    EXPECT_EQ(target.scanData1.value, 0);
    EXPECT_EQ(target.scanData2.words[1], 77u);

    // Self-assignment is a no-op, through either overload.
    target = target;
    target = static_cast<const KVProfile&>(target);
    EXPECT_EQ(target.size(), 6);
}

TEST(KVProfileSD, ClearZeroesGroupsAndKeepsBounds)
{
    QTemporaryDir dir;
    KVProfileSD p = sdOf(7, 9, { { 1, 2 } });
    p.scanData1.words[0] = 5;
    // calcRange fills the bounds so the test can show that clear leaves them alone.
    p.calcRange();
    p.clear();
    EXPECT_TRUE(p.isEmpty());
    EXPECT_EQ(p.maxY, 2.0f);
    // The cleared profile writes a 27-byte record whose 24 group bytes are all zero, so clear also
    // zeroes the value and the word set above.
    EXPECT_EQ(recordBytes(dir, p), hex("85 00 00") + QByteArray(24, '\0'));
}

TEST(KVProfileSD, RecordBytesAndRoundTrip)
{
    QTemporaryDir dir;
    KVProfileSD p = sdOf(7, 9, { { 1, 2 } });
    const QByteArray bytes = recordBytes(dir, p);
    // One point gives the 27-byte record head plus 8 bytes for the point, 35 in all.
    EXPECT_EQ(bytes, hex("85 01 00 07 00 00 00 00 00 00 00 00 00 00 00 09 00 00 00 00 00 00 00 00 00 00 00"
                         "00 00 80 3F 00 00 00 40"));
    EXPECT_EQ(bytes.size(), 35);

    // The other words of a group travel as they are.
    p.scanData1.words[0] = 0xDEADBEEFu;
    p.scanData2.words[1] = 1u;
    p.scanData2.value = -2;
    ASSERT_TRUE(p.writeToFile(dir.filePath("words.bin"), false));
    // The target starts with other values and one point, so a successful read must replace both.
    KVProfileSD back(1, 1);
    back += KVPointXY(0, 0);
    // readFromFile returns the number of points read, here 1.
    ASSERT_EQ(back.readFromFile(dir.filePath("words.bin")), 1);
    EXPECT_EQ(back.scanData1.words[0], 0xDEADBEEFu);
    EXPECT_EQ(back.scanData2.words[1], 1u);
    EXPECT_EQ(back.scanData2.value, -2);
    EXPECT_EQ(back.points[0].y, 2.0f);
    EXPECT_TRUE(std::isnan(back.minX));
}

TEST(KVProfileSD, AppendedRecordsReadBackInOrder)
{
    QTemporaryDir dir;
    const QString path = dir.filePath("appended.bin");
    // Starts from an empty file so that each append adds exactly one record.
    writeBytes(path, QByteArray());
    for (int i = 0; i < 3; ++i)
        ASSERT_TRUE(sdOf(i, 10 + i, { { float(i), 0 } }).writeToFile(path, true));

    QFile f(path);
    ASSERT_TRUE(f.open(QIODevice::ReadOnly));
    KVProfileSD p;
    for (int i = 0; i < 3; ++i) {
        // Reading from an already open QFile leaves the position at the next record, so three
        // calls return the three records in write order.
        ASSERT_EQ(p.readFromFile(f, false), 1);
        EXPECT_EQ(p.scanData1.value, i);
        EXPECT_EQ(p.scanData2.value, 10 + i);
        EXPECT_EQ(p.points[0].x, float(i));
    }
    // A read at the end of the file returns -1.
    EXPECT_EQ(p.readFromFile(f, false), -1);
    f.close();

    // A write with append false replaces the three records with one empty 27-byte record.
    ASSERT_TRUE(sdOf(5, 5, {}).writeToFile(path, false));
    EXPECT_EQ(readBytes(path).size(), 27);
}

TEST(KVProfileSD, ForeignAndCutRecords)
{
    QTemporaryDir dir;
    const QString path = dir.filePath("in.bin");
    KVProfileSD p(3, 3);
    // readOnce reports the file position after the call through pos.
    qint64 pos = -1;
    // A profile-with-z record (type 5: count 1, z 2.5, the point (1, 2)).
    EXPECT_EQ(readOnce(path, hex("05 01 00 00 00 20 40 00 00 80 3F 00 00 00 40"),
                       [&](QFile& f) { return p.readFromFile(f, true); }, &pos),
              -1);
    // The foreign record is rejected, the position goes back to 0, and scanData1.value still falls
    // from 3 to 0.
    EXPECT_EQ(pos, 0);
    EXPECT_EQ(p.scanData1.value, 0);

    // Three points give a full record of 27 + 3 * 8 = 51 bytes; the cases below cut it at chosen
    // lengths.
    const QByteArray full = recordBytes(dir, sdOf(7, 9, { { 1, 2 }, { 3, 4 }, { 5, 6 } })); // 27 + 24 bytes
    const struct
    {
        int length;
        bool partial;
        int result;
        qint64 position;
        int pointsKept;
        int value1;
    } cases[] = {
        { 26, true, -1, 0, 0, 0 },  // cut inside the groups: never partial
        { 27, true, 0, 27, 0, 7 },  // cut before the first point
        { 45, true, 2, 45, 2, 7 },  // cut inside the third point
        { 45, false, -1, 0, 2, 7 }, // the same without partial: position restored, points kept
        { 51, false, 3, 51, 3, 7 },
    };
    // Each case reads a fresh profile from the first length bytes; with partial true, a cut inside
    // a point keeps the whole points before it and leaves the position at the cut.
    for (const auto& c : cases) {
        KVProfileSD in;
        EXPECT_EQ(readOnce(path, full.left(c.length), [&](QFile& f) { return in.readFromFile(f, c.partial); }, &pos),
                  c.result)
            << "length " << c.length;
        EXPECT_EQ(pos, c.position) << "length " << c.length;
        EXPECT_EQ(in.size(), c.pointsKept) << "length " << c.length;
        EXPECT_EQ(in.scanData1.value, c.value1) << "length " << c.length;
    }
}

TEST(KVProfileSD, ForgedCountAndOversizedProfile)
{
    QTemporaryDir dir;
    const QString path = dir.filePath("forged.bin");
    KVProfileSD p;
    // The count field claims far more points than the single point that follows, and the read
    // fails with -1.
    EXPECT_EQ(readOnce(path, hex("85 FF FF") + QByteArray(24, '\0') + hex("00 00 80 3F"),
                       [&](QFile& f) { return p.readFromFile(f, false); }),
              -1);

    KVProfileSD big;
    // 65536 points is one past the largest 16-bit value; both write modes refuse the profile.
    for (int i = 0; i < 65536; ++i)
        big += KVPointXY(float(i), 0);
    writeBytes(path, "keep");
    EXPECT_FALSE(big.writeToFile(path, false));
    EXPECT_FALSE(big.writeToFile(path, true));
    // The refused writes must leave the existing file content "keep" in place.
    EXPECT_EQ(readBytes(path), QByteArray("keep"));
}

TEST(KVProfileSD, UnopenableFiles)
{
    QTemporaryDir dir;
    const QString missing = dir.filePath("no/such/dir/sd.bin");
    KVProfileSD p = sdOf(1, 2, { { 1, 2 } });
    EXPECT_FALSE(p.writeToFile(missing, false));
    EXPECT_FALSE(p.writeToFile(missing, true));
    // Reading by path also fails with -1 on a missing file and leaves the profile's point intact.
    EXPECT_EQ(p.readFromFile(missing), -1);
    EXPECT_EQ(p.size(), 1);
}

TEST(KVProfileSD, ReaderSurvivesTruncationAndRandomBytes)
{
    QTemporaryDir dir;
    const QByteArray valid = recordBytes(dir, sdOf(7, 9, { { 1, 2 }, { 3, 4 } }));
    KVProfileSD in;
    // The same valid two-point record is swept once with partial off and once with partial on;
    // only the second call passes the extra true to sweep.
    sweep(dir, valid, char(0x85), [&](QFile& f) { return in.readFromFile(f, false); });
    sweep(dir, valid, char(0x85), [&](QFile& f) { return in.readFromFile(f, true); }, true);
}
