/*
 * Checks the binary records of writeToFile and readFromFile for XY, XYZ and XYZRGB clouds. A
 * record is a type byte (2, 3 or 4), a point count (2 bytes for XY, 4 for the others), then
 * little-endian floats, and for XYZRGB a 32-bit colour. Reading replaces the cloud's points,
 * recomputes its bounds and clears zIndexValid. A record of another type gives -1 and leaves the
 * file position unchanged. Cut or forged records keep only the complete points read.
 * compat_writeToXYZFile writes raw points with no header.
 */
#include "core/KVPointCloud.h"

#include "RecordFiles.h"

#include <gtest/gtest.h>

#include <QFile>
#include <QTemporaryDir>

#include <cmath>

using namespace KVMath;
using namespace RecordFiles;

namespace {

// Every call overwrites record.bin in the same directory.
template<typename T>
QByteArray recordBytes(const QTemporaryDir& dir, const KVPointCloud<T>& cloud)
{
    const QString path = dir.filePath("record.bin");
    EXPECT_TRUE(cloud.writeToFile(path));
    return readBytes(path);
}

// Point i is (i, -i, 0.5·i), so xyzCloud(3) ends at z 1.
KVPointCloud<KVPointXYZ> xyzCloud(int n)
{
    KVPointCloud<KVPointXYZ> c;
    for (int i = 0; i < n; ++i)
        c += KVPointXYZ(float(i), float(-i), 0.5f * float(i));
    return c;
}

} // namespace

TEST(KVPointCloudRecords, BytesOfEachType)
{
    QTemporaryDir dir;
    ASSERT_TRUE(dir.isValid());
    KVPointCloud<KVPointXY> xy;
    EXPECT_EQ(recordBytes(dir, xy), hex("02 00 00"));
    xy += KVPointXY(1, 2);
    // The header is 02 and then count 1 as 01 00. 1.0f is 00 00 80 3F and 2.0f is 00 00 00 40.
    EXPECT_EQ(recordBytes(dir, xy), hex("02 01 00 00 00 80 3F 00 00 00 40"));

    KVPointCloud<KVPointXYZ> xyz;
    EXPECT_EQ(recordBytes(dir, xyz), hex("03 00 00 00 00"));
    xyz += KVPointXYZ(1, 2, -2);
    EXPECT_EQ(recordBytes(dir, xyz), hex("03 01 00 00 00 00 00 80 3F 00 00 00 40 00 00 00 C0"));

    KVPointCloud<KVPointXYZRGB> rgb;
    rgb += KVPointXYZRGB(1, 2, -2, 0x11223344u);
    // The colour 0x11223344 is written low byte first, as 44 33 22 11.
    EXPECT_EQ(recordBytes(dir, rgb), hex("04 01 00 00 00 00 00 80 3F 00 00 00 40 00 00 00 C0 44 33 22 11"));
}

TEST(KVPointCloudRecords, RoundTripSetsBoundsAndKeepsColour)
{
    QTemporaryDir dir;
    const QString path = dir.filePath("rgb.bin");
    KVPointCloud<KVPointXYZRGB> out;
    out += KVPointXYZRGB(3, -1, 7, 0xFF00FF00u);
    out += KVPointXYZRGB(-2, 4, 5, 0x00000001u);
    ASSERT_TRUE(out.writeToFile(path));

    KVPointCloud<KVPointXYZRGB> in;
    in += KVPointXYZRGB(100, 100, 100, 9); // replaced by the read
    in.buildZIndex();
    ASSERT_EQ(in.readFromFile(path), 2);
    ASSERT_EQ(in.size(), 2);
    EXPECT_EQ(in.points[0].rgb, 0xFF00FF00u);
    EXPECT_EQ(in.points[1].rgb, 0x00000001u);
    EXPECT_EQ(in.points[1].x, -2.0f);
    EXPECT_EQ(in.minX, -2.0f);
    EXPECT_EQ(in.maxX, 3.0f);
    EXPECT_EQ(in.minY, -1.0f);
    EXPECT_EQ(in.maxY, 4.0f);
    EXPECT_EQ(in.minZ, 5.0f);
    EXPECT_EQ(in.maxZ, 7.0f);
    EXPECT_FALSE(in.zIndexValid);

    KVPointCloud<KVPointXY> empty;
    ASSERT_TRUE(empty.writeToFile(path));
    KVPointCloud<KVPointXY> back;
    back += KVPointXY(1, 1);
    // Reading an empty record empties the cloud and leaves the bounds NaN.
    EXPECT_EQ(back.readFromFile(path), 0);
    EXPECT_TRUE(back.isEmpty());
    EXPECT_TRUE(std::isnan(back.minX));
}

TEST(KVPointCloudRecords, RecordsFollowOneAnotherInOneFile)
{
    QTemporaryDir dir;
    QFile f(dir.filePath("two.bin"));
    ASSERT_TRUE(f.open(QIODevice::ReadWrite));
    KVPointCloud<KVPointXY> a, b;
    a += KVPointXY(1, 2);
    b += KVPointXY(3, 4);
    b += KVPointXY(5, 6);
    ASSERT_TRUE(a.writeToFile(f));
    ASSERT_TRUE(xyzCloud(3).writeToFile(f));
    ASSERT_TRUE(b.writeToFile(f));
    ASSERT_TRUE(f.seek(0));

    KVPointCloud<KVPointXY> xy;
    KVPointCloud<KVPointXYZ> xyz;
    EXPECT_EQ(xy.readFromFile(f), 1);
    EXPECT_EQ(xy.points[0].y, 2.0f);
    // A type-3 record offered to the 2-D reader: refused, position kept for the right reader.
    const qint64 at = f.pos();
    // After the refused read, the position is back at the type byte, and xy has been emptied.
    EXPECT_EQ(xy.readFromFile(f), -1);
    EXPECT_EQ(f.pos(), at);
    EXPECT_TRUE(xy.isEmpty());
    EXPECT_EQ(xyz.readFromFile(f), 3);
    EXPECT_EQ(xyz.points[2].z, 1.0f);
    EXPECT_EQ(xy.readFromFile(f), 2);
    EXPECT_EQ(xy.points[1].x, 5.0f);
    EXPECT_TRUE(f.atEnd());
    // At the end of the file there is no type byte to read, so the result is -1.
    EXPECT_EQ(xy.readFromFile(f), -1); // end of file at the type byte
    EXPECT_EQ(f.pos(), f.size());
}

TEST(KVPointCloudRecords, CutRecordsKeepCompletePoints)
{
    QTemporaryDir dir;
    // The full record is 41 bytes. A cut at 17 keeps 1 point (5 + 12), a cut at 40 keeps 2, and
    // anything shorter than 17 keeps none.
    const QByteArray full = recordBytes(dir, xyzCloud(3)); // 5 + 3 * 12 bytes
    const QString path = dir.filePath("cut.bin");
    const struct
    {
        int length;
        int pointsKept;
    } cases[] = { { 0, 0 }, { 1, 0 }, { 4, 0 }, { 5, 0 }, { 16, 0 }, { 17, 1 }, { 40, 2 } };
    for (const auto& c : cases) {
        KVPointCloud<KVPointXYZ> cloud;
        qint64 pos = -1;
        EXPECT_EQ(readOnce(path, full.left(c.length), [&](QFile& f) { return cloud.readFromFile(f); }, &pos), -1);
        EXPECT_EQ(pos, 0);
        ASSERT_EQ(cloud.size(), c.pointsKept) << "length " << c.length;
        if (c.pointsKept > 0) {
            EXPECT_EQ(cloud.minX, 0.0f);
            EXPECT_EQ(cloud.maxX, float(c.pointsKept - 1));
        } else {
            EXPECT_TRUE(std::isnan(cloud.minX));
        }
    }
}

TEST(KVPointCloudRecords, ForgedCountsEndAtTheEndOfTheFile)
{
    QTemporaryDir dir;
    const QString path = dir.filePath("forged.bin");
    KVPointCloud<KVPointXYZRGB> rgb;
    // The count claims 0xFFFFFFFF points but only 4 bytes follow, less than one 16-byte point, so
    // nothing is kept. The XY record below has one full 8-byte point, which is kept.
    EXPECT_EQ(readOnce(path, hex("04 FF FF FF FF 00 00 80 3F"), [&](QFile& f) { return rgb.readFromFile(f); }), -1);
    EXPECT_TRUE(rgb.isEmpty());
    KVPointCloud<KVPointXY> xy;
    EXPECT_EQ(readOnce(path, hex("02 FF FF 00 00 80 3F 00 00 00 40"), [&](QFile& f) { return xy.readFromFile(f); }), -1);
    EXPECT_EQ(xy.size(), 1);
    KVPointCloud<KVPointXYZ> xyz;
    EXPECT_EQ(readOnce(path, hex("03 FF FF FF 7F"), [&](QFile& f) { return xyz.readFromFile(f); }), -1);
}

TEST(KVPointCloudRecords, OversizedTwoDimensionalCloudIsRefused)
{
    QTemporaryDir dir;
    KVPointCloud<KVPointXY> big;
    // 65536 points do not fit in the 2-byte count of an XY record.
    for (int i = 0; i < 65536; ++i)
        big += KVPointXY(float(i), 0);

    const QString path = dir.filePath("kept.bin");
    writeBytes(path, hex("02 00 00"));
    EXPECT_FALSE(big.writeToFile(path));
    // The refusal leaves both the existing file and the open file untouched.
    EXPECT_EQ(readBytes(path), hex("02 00 00")); // the old file is not wiped

    QFile f(dir.filePath("open.bin"));
    ASSERT_TRUE(f.open(QIODevice::ReadWrite));
    EXPECT_FALSE(big.writeToFile(f));
    EXPECT_EQ(f.size(), 0);

    big.points.removeLast(); // 65535 still fits
    ASSERT_TRUE(big.writeToFile(f));
    ASSERT_TRUE(f.seek(0));
    KVPointCloud<KVPointXY> back;
    EXPECT_EQ(back.readFromFile(f), 65535);
    EXPECT_EQ(back.maxX, 65534.0f);
}

TEST(KVPointCloudRecords, UnopenableFiles)
{
    QTemporaryDir dir;
    const QString missing = dir.filePath("no/such/dir/file.bin");
    KVPointCloud<KVPointXY> xy;
    xy += KVPointXY(1, 2);
    // A failed open returns -1 and keeps the cloud's points.
    EXPECT_EQ(xy.readFromFile(missing), -1);
    EXPECT_EQ(xy.size(), 1); // untouched
    EXPECT_FALSE(xy.writeToFile(missing));
    EXPECT_FALSE(xyzCloud(1).compat_writeToXYZFile(missing));
}

TEST(KVPointCloudRecords, FullDeviceIsAFailure)
{
    if (!QFile::exists("/dev/full"))
        GTEST_SKIP() << "no /dev/full";
    // More than QFile's write buffer, so the failure shows in a write, not only at the close.
    KVPointCloud<KVPointXY> xy;
    // 5000 points are more than QFile's write buffer holds.
    for (int i = 0; i < 5000; ++i)
        xy += KVPointXY(float(i), 1.0f);
    EXPECT_FALSE(xy.writeToFile(QStringLiteral("/dev/full")));
    const KVPointCloud<KVPointXYZ> xyz = xyzCloud(5000);
    EXPECT_FALSE(xyz.writeToFile(QStringLiteral("/dev/full")));
    EXPECT_FALSE(xyz.compat_writeToXYZFile(QStringLiteral("/dev/full")));
}

TEST(KVPointCloudRecords, CompatibilityXYZFile)
{
    QTemporaryDir dir;
    const QString path = dir.filePath("compat.xyz");
    writeBytes(path, "old content");
    // An empty cloud still truncates the file to zero bytes.
    EXPECT_TRUE(KVPointCloud<KVPointXYZ>().compat_writeToXYZFile(path));
    EXPECT_TRUE(readBytes(path).isEmpty());

    KVPointCloud<KVPointXYZ> c;
    c += KVPointXYZ(1, 2, -2);
    c += KVPointXYZ(0, 0, 1);
    ASSERT_TRUE(c.compat_writeToXYZFile(path));
    // Each point takes 16 bytes: x, y and z as floats, then 4 zero bytes.
    EXPECT_EQ(readBytes(path), hex("00 00 80 3F 00 00 00 40 00 00 00 C0 00 00 00 00"
                                   "00 00 00 00 00 00 00 00 00 00 80 3F 00 00 00 00"));
}

TEST(KVPointCloudRecords, ReadersSurviveTruncationAndRandomBytes)
{
    QTemporaryDir dir;
    KVPointCloud<KVPointXY> xy;
    xy += KVPointXY(1, 2);
    xy += KVPointXY(3, 4);
    KVPointCloud<KVPointXYZRGB> rgb;
    rgb += KVPointXYZRGB(1, 2, 3, 4);
    rgb += KVPointXYZRGB(5, 6, 7, 8);

    KVPointCloud<KVPointXY> xyIn;
    // Each reader is given, through sweep, a valid record of its own type together with that type
    // byte.
    sweep(dir, recordBytes(dir, xy), 2, [&](QFile& f) { return xyIn.readFromFile(f); });
    KVPointCloud<KVPointXYZ> xyzIn;
    sweep(dir, recordBytes(dir, xyzCloud(2)), 3, [&](QFile& f) { return xyzIn.readFromFile(f); });
    KVPointCloud<KVPointXYZRGB> rgbIn;
    sweep(dir, recordBytes(dir, rgb), 4, [&](QFile& f) { return rgbIn.readFromFile(f); });
}
