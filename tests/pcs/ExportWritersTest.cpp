/*
 * Checks PointCloud's four export writers (text, ascii PCD, binary PCD and PLY) byte for byte
 * against expected output. Each test fills a cloud, writes it into a temporary folder through
 * writeAndRead, and compares the bytes read back with headers built by pcdHeader and plyHeader.
 * Points with a NaN coordinate are left out of the data and of the header counts, while the cloud
 * itself keeps them. Failure cases expect write to return 0 and to leave no file behind.
 */
#include "HeightColor.h"
#include "PcsTestSupport.h"
#include "PointCloud.h"

#include <gtest/gtest.h>

#include <QFileInfo>
#include <QMap>
#include <QVariant>

#include <cmath>
#include <limits>

using namespace pcstest;

namespace {

const float floatNaN = std::numeric_limits<float>::quiet_NaN();

const QByteArray pcdHead = "# .PCD v.7 - Point Cloud Data file format\n"
                           "VERSION .7\n"
                           "FIELDS x y z\n"
                           "SIZE 4 4 4\n"
                           "TYPE F F F\n"
                           "COUNT 1 1 1\n";

QByteArray pcdHeader(int n, const char* data)
{
    // After the fixed lines, WIDTH and POINTS both carry n, HEIGHT 1 marks an unorganised cloud,
    // the viewpoint is the identity, and DATA names the encoding.
    return pcdHead + QByteArray("WIDTH ") + QByteArray::number(n) + "\nHEIGHT 1\nVIEWPOINT 0 0 0 1 0 0 0\nPOINTS "
        + QByteArray::number(n) + "\nDATA " + data + "\n";
}

QByteArray plyHeader(const char* countField)
{
    // The count is passed as raw text so tests pin its exact padding, for example "2" followed by
    // nine spaces.
    return QByteArray("ply\nformat ascii 1.0\nelement vertex ") + countField
        + "\nproperty float x\nproperty float y\nproperty float z\n"
          "property uchar alpha\nproperty uchar red\nproperty uchar green\nproperty uchar blue\nend_header\n";
}

class ExportWriters : public ::testing::Test
{
protected:
    QString path(const QString& name) const { return dir.filePath(name); }
    QByteArray writeAndRead(PointCloud& c, PointCloud::FileFormat format, void* options = nullptr)
    {
        const QString p = path(QStringLiteral("out"));
        // EXPECT rather than ASSERT because this helper returns a value, so a failed write still
        // lets the test compare whatever file exists.
        EXPECT_EQ(c.write(p, format, options), 1);
        return readFile(p);
    }
    TempDir dir;
    DebugCapture debug;
};

// Three points, the second with a NaN x; the third needs exponent notation.
void fillThree(PointCloud& c)
{
    c.append(1.0f, 2.0f, 3.0f);
    c.append(floatNaN, 0.0f, 0.0f);
    c.append(0.5f, -1.0e6f, 1234567.0f);
}

} // namespace

TEST_F(ExportWriters, TextLeavesOutNaNPoints)
{
    PointCloud c;
    fillThree(c);
    // The NaN-x point is gone; -1e6 prints as -1e+06 and 1234567 as 1.23457e+06, with fields
    // separated by tabs.
    EXPECT_EQ(writeAndRead(c, PointCloud::FormatText), QByteArray("1\t2\t3\n0.5\t-1e+06\t1.23457e+06\n"));
    // Exporting leaves the NaN point in the cloud; only the output skips it.
    EXPECT_EQ(c.points()->size(), 3);
}

TEST_F(ExportWriters, PcdAsciiCountsOnlyWrittenPoints)
{
    PointCloud c;
    fillThree(c);
    EXPECT_EQ(writeAndRead(c, PointCloud::FormatPcdAscii),
              pcdHeader(2, "ascii") + "1\t2\t3\n0.5\t-1e+06\t1.23457e+06\n");
}

TEST_F(ExportWriters, PcdBinaryIsHeaderAndTwelveBytesPerPoint)
{
    PointCloud c;
    fillThree(c);
    // Twelve bytes per kept point, in x, y, z order, straight after the header.
    const QByteArray expected = pcdHeader(2, "binary")
        + Bytes().f32(1.0f).f32(2.0f).f32(3.0f).f32(0.5f).f32(-1.0e6f).f32(1234567.0f).data;
    EXPECT_EQ(writeAndRead(c, PointCloud::FormatPcdBinary), expected);
}

TEST_F(ExportWriters, PcdBinaryOfManyPointsSpansBlocks)
{
    // More points than one output block holds, with NaN points among them.
    PointCloud c;
    Bytes body;
    // n counts only the kept points, so 200000 inputs minus every i with i % 7 == 3 give the
    // header count and the body length.
    int n = 0;
    for (int i = 0; i < 200000; ++i) {
        if (i % 7 == 3) {
            c.append(float(i), floatNaN, 1.0f);
            continue;
        }
        const Vector3D p(float(i) * 0.25f, -float(i), std::sin(float(i)));
        c.append(p);
        body.f32(p.x).f32(p.y).f32(p.z);
        ++n;
    }
    const QByteArray file = writeAndRead(c, PointCloud::FormatPcdBinary);
    const QByteArray header = pcdHeader(n, "binary");
    // Checking the size first makes a mismatch report two lengths instead of a diff of megabytes.
    ASSERT_EQ(file.size(), header.size() + 12 * n);
    EXPECT_EQ(file.left(header.size()), header);
    EXPECT_TRUE(file.mid(header.size()) == body.data);
}

TEST_F(ExportWriters, PlyPadsTheVertexCountAndColoursByHeight)
{
    PointCloud c;
    fillThree(c);
    // Bounds: z 0 (from the NaN point) to 1234567. The point at the top end
    // gets colour 0; z 3 lies just above the low end: entry 0, opaque black.
    const QByteArray file = writeAndRead(c, PointCloud::FormatPly);
    EXPECT_EQ(file, plyHeader("2         ") + "1\t2\t3\t255\t0\t0\t0\n0.5\t-1e+06\t1.23457e+06\t0\t0\t0\t0\n");
    // "ply\n" (4 bytes), "format ascii 1.0\n" (17) and "element vertex " (15) put the count at
    // byte 36 as a fixed ten characters plus newline.
    EXPECT_EQ(file.mid(36, 11), QByteArray("2         \n"));
}

TEST_F(ExportWriters, PlyOptionsReplaceEitherEndOfTheColourRange)
{
    PointCloud c;
    c.append(0.0f, 0.0f, 2.0f);
    c.append(0.0f, 0.0f, 3.0f);
    c.append(0.0f, 0.0f, 6.0f);
    // Both ends, (0, 8): z 2 is entry 384 (blue to cyan), z 3 entry 576 (cyan
    // to green), z 6 entry 1152 (yellow to red).
    QMap<QString, QVariant> both { { "z_min", 0.0 }, { "z_max", 8.0 } };
    EXPECT_EQ(writeAndRead(c, PointCloud::FormatPly, &both),
              plyHeader("3         ") + "0\t0\t2\t255\t0\t128\t255\n0\t0\t3\t255\t0\t255\t191\n"
                                       "0\t0\t6\t255\t255\t127\t0\n");
    // Only "z_max": the low end stays the cloud's minZ, 2, so z 2 gets 0;
    // z 3 over (2, 8) is entry 256: blue.
    QMap<QString, QVariant> top { { "z_max", 8.0 } };
    EXPECT_EQ(writeAndRead(c, PointCloud::FormatPly, &top),
              plyHeader("3         ") + "0\t0\t2\t0\t0\t0\t0\n0\t0\t3\t255\t0\t0\t255\n"
                                       "0\t0\t6\t255\t255\t255\t0\n");
}

TEST_F(ExportWriters, EmptyCloud)
{
    PointCloud c;
    // An empty cloud gives no text output at all, while the other formats still write a full
    // header with a count of 0.
    EXPECT_EQ(writeAndRead(c, PointCloud::FormatText), QByteArray());
    EXPECT_EQ(writeAndRead(c, PointCloud::FormatPcdAscii), pcdHeader(0, "ascii"));
    EXPECT_EQ(writeAndRead(c, PointCloud::FormatPcdBinary), pcdHeader(0, "binary"));
    EXPECT_EQ(writeAndRead(c, PointCloud::FormatPly), plyHeader("0         "));
}

TEST_F(ExportWriters, ExportsLeaveTheParametersAlone)
{
    PointCloud c;
    fillThree(c);
    for (auto format : { PointCloud::FormatText, PointCloud::FormatPcdAscii, PointCloud::FormatPcdBinary,
                         PointCloud::FormatPly })
        writeAndRead(c, format);
    // No format may add XML parameters to the cloud as a side effect of writing.
    EXPECT_EQ(c.xmlParamCount(), 0);
}

TEST_F(ExportWriters, FailuresGiveZero)
{
    PointCloud c;
    fillThree(c);
    const QString missingFolder = path(QStringLiteral("no/such/folder/out"));
    // On systems with /dev/full, opening succeeds but every write fails for lack of space, which
    // tests the error path after the open.
    const bool haveDevFull = QFileInfo(QStringLiteral("/dev/full")).exists();
    for (auto format : { PointCloud::FormatText, PointCloud::FormatPcdAscii, PointCloud::FormatPcdBinary,
                         PointCloud::FormatPly }) {
        EXPECT_EQ(c.write(missingFolder, format), 0) << format;
        // The file opens, but every write fails: never reported as success.
        if (haveDevFull) {
            EXPECT_EQ(c.write(QStringLiteral("/dev/full"), format), 0) << format;
        }
    }
    // A failed write into a missing folder must not create the folder.
    EXPECT_FALSE(QFileInfo::exists(missingFolder));
    EXPECT_EQ(c.write(path(QStringLiteral("unknown")), PointCloud::FormatUnknown), 0);
    // 7 is cast to FileFormat without being one of the named formats; it must return 0 like
    // FormatUnknown.
    EXPECT_EQ(c.write(path(QStringLiteral("seven")), PointCloud::FileFormat(7)), 0);
    EXPECT_FALSE(QFileInfo::exists(path(QStringLiteral("unknown"))));
    EXPECT_FALSE(QFileInfo::exists(path(QStringLiteral("seven"))));
}

TEST_F(ExportWriters, PathsOutsideLatin1OpenTheNamedFile)
{
    PointCloud c;
    fillThree(c);
    const QString name = QStringLiteral("\u043e\u0431\u043b\u0430\u043a\u043e_\u70b9.pcd");
    EXPECT_EQ(c.write(path(name), PointCloud::FormatPcdAscii), 1);
    EXPECT_TRUE(QFileInfo::exists(path(name)));
    // A Latin-1 conversion of the name would turn each non-Latin-1 character into '?', producing
    // this file instead of the named one.
    EXPECT_FALSE(QFileInfo::exists(path(QStringLiteral("??????_?.pcd"))));
}

TEST_F(ExportWriters, RecognisedByTheirFirstBytes)
{
    PointCloud c;
    for (int i = 0; i < 40; ++i)
        c.append(float(i), float(i) * 0.5f, 1.0f + float(i % 5));
    for (auto format : { PointCloud::FormatText, PointCloud::FormatPcdAscii, PointCloud::FormatPcdBinary,
                         PointCloud::FormatPly }) {
        // File names carry no extension, so detectFileFormat can only decide from the file's first
        // bytes.
        const QString p = path(QStringLiteral("f%1").arg(int(format)));
        ASSERT_EQ(c.write(p, format), 1);
        EXPECT_EQ(PointCloud::detectFileFormat(p), format);
    }
}
