// PCL's command-line tools load the PCD and PLY files we write: the right point
// count, the coordinates and the vertex colours. Skipped when the tools (Debian
// package pcl-tools) are not installed.

#include "HeightColor.h"
#include "PointCloud.h"

#include <gtest/gtest.h>

#include <QFile>
#include <QLoggingCategory>
#include <QProcess>
#include <QStandardPaths>
#include <QStringList>
#include <QTemporaryDir>

#include <cmath>
#include <cstdio>
#include <limits>
#include <vector>

namespace {

// One data line as read back: three coordinates and the packed colour, which is 0 when the line
// has no fourth field.
struct PclPoint
{
    float x, y, z;
    unsigned int rgb;
};

struct PclFile
{
    // Stays -1 unless a POINTS line with exactly one value appears, so a header without it fails
    // the count assertions.
    int points = -1;
    QStringList fields;
    std::vector<PclPoint> data;
};

// The ascii PCD that PCL writes: its POINTS count, FIELDS and data lines.
PclFile readPclAscii(const QString& path)
{
    PclFile out;
    QFile f(path);
    if (!f.open(QIODevice::ReadOnly))
        return out;
    // Lines before DATA are read as header keys, and every nonblank line after it is read as a
    // point.
    bool inData = false;
    while (!f.atEnd()) {
        const QString line = QString::fromLatin1(f.readLine()).trimmed();
        const QStringList parts = line.split(QLatin1Char(' '), Qt::SkipEmptyParts);
        if (parts.isEmpty())
            continue;
        if (!inData) {
            if (parts.first() == QLatin1String("POINTS") && parts.size() == 2)
                out.points = parts.at(1).toInt();
            else if (parts.first() == QLatin1String("FIELDS"))
                out.fields = parts.mid(1);
            else if (parts.first() == QLatin1String("DATA"))
                inData = true;
            continue;
        }
        // QStringList::value gives an empty string past the end and toFloat/toUInt give 0 for it,
        // so short or non-numeric lines yield zeros rather than a crash.
        PclPoint p { parts.value(0).toFloat(), parts.value(1).toFloat(), parts.value(2).toFloat(),
                     parts.value(3).toUInt() };
        out.data.push_back(p);
    }
    return out;
}

// What a reader of our text gets: the float nearest the "%.6g" text.
float viaText(float v)
{
    // Rounds to six significant digits the way ascii output does: y = 1e6 + 3.7 (float 1000003.75)
    // prints as "1e+06" and reads back as 1000000.
    char text[32];
    std::snprintf(text, sizeof text, "%.6g", double(v));
    return std::strtof(text, nullptr);
}

bool near(float got, float want)
{
    // Relative tolerance of one part in a million; the tiny absolute term still demands an almost
    // exact match when the wanted value is zero.
    return std::fabs(double(got) - double(want)) <= 1e-6 * std::fabs(double(want)) + 1e-30;
}

class PclInterop : public ::testing::Test
{
protected:
    void SetUp() override
    {
        QLoggingCategory::setFilterRules(QStringLiteral("pcs.debug=false"));
        convert = QStandardPaths::findExecutable(QStringLiteral("pcl_convert_pcd_ascii_binary"));
        ply2pcd = QStandardPaths::findExecutable(QStringLiteral("pcl_ply2pcd"));
        // GTEST_SKIP in SetUp stops here, so the test body never runs and the cloud stays empty.
        if (convert.isEmpty() || ply2pcd.isEmpty())
            GTEST_SKIP() << "PCL command-line tools not found (pcl_convert_pcd_ascii_binary, pcl_ply2pcd; "
                            "Debian package pcl-tools): the PCL interoperability check does not run";
        ASSERT_TRUE(dir.isValid());
        const float nan = std::numeric_limits<float>::quiet_NaN();
        for (int i = 0; i < 300; ++i) {
            // Points 5, 22, 39 and so on (18 of 300) get a NaN x. They go into the cloud but not
            // into written, so written holds the 282 points the writers are expected to emit.
            if (i % 17 == 5) {
                cloud.append(nan, float(i), 1.0f);
                continue;
            }
            // y near one million loses its fraction in six-digit text, which is why the ascii
            // checks compare against viaText and only the binary check compares exactly.
            const Vector3D p(float(i) * 0.125f - 7.3f, 1.0e6f + float(i) * 3.7f, 10.0f * std::sin(float(i) * 0.05f));
            cloud.append(p);
            written.push_back(p);
        }
    }

    bool run(const QString& program, const QStringList& args)
    {
        QProcess process;
        process.setProcessChannelMode(QProcess::MergedChannels);
        process.start(program, args);
        // A timeout after 60 s, a crash or a non-zero exit all count as failure, and the merged
        // output is attached to the failure message.
        const bool ok = process.waitForFinished(60000) && process.exitStatus() == QProcess::NormalExit
            && process.exitCode() == 0;
        if (!ok)
            ADD_FAILURE() << program.toStdString() << " failed: " << process.readAll().toStdString();
        return ok;
    }

    QString path(const char* name) const { return dir.filePath(QString::fromLatin1(name)); }

    QString convert;
    QString ply2pcd;
    QTemporaryDir dir;
    PointCloud cloud;
    std::vector<Vector3D> written;
};

} // namespace

TEST_F(PclInterop, PcdAsciiLoads)
{
    ASSERT_EQ(cloud.write(path("ascii.pcd"), PointCloud::FormatPcdAscii), 1);
    // Passes our ascii PCD through PCL's converter and reads back the file PCL wrote, so the check
    // covers what PCL understood rather than our own bytes.
    ASSERT_TRUE(run(convert, { path("ascii.pcd"), path("ascii-out.pcd"), QStringLiteral("0"), QStringLiteral("9") }));
    const PclFile got = readPclAscii(path("ascii-out.pcd"));
    EXPECT_EQ(got.fields, QStringList({ "x", "y", "z" }));
    ASSERT_EQ(got.points, int(written.size()));
    ASSERT_EQ(got.data.size(), written.size());
    for (std::size_t i = 0; i < written.size(); ++i) {
        EXPECT_TRUE(near(got.data[i].x, viaText(written[i].x))) << i;
        EXPECT_TRUE(near(got.data[i].y, viaText(written[i].y))) << i;
        EXPECT_TRUE(near(got.data[i].z, viaText(written[i].z))) << i;
    }
}

TEST_F(PclInterop, PcdBinaryLoadsExactly)
{
    ASSERT_EQ(cloud.write(path("binary.pcd"), PointCloud::FormatPcdBinary), 1);
    ASSERT_TRUE(
        run(convert, { path("binary.pcd"), path("binary-out.pcd"), QStringLiteral("0"), QStringLiteral("9") }));
    const PclFile got = readPclAscii(path("binary-out.pcd"));
    EXPECT_EQ(got.fields, QStringList({ "x", "y", "z" }));
    ASSERT_EQ(got.points, int(written.size()));
    ASSERT_EQ(got.data.size(), written.size());
    for (std::size_t i = 0; i < written.size(); ++i) {
        // Nine significant digits give every float back exactly.
        EXPECT_EQ(got.data[i].x, written[i].x) << i;
        EXPECT_EQ(got.data[i].y, written[i].y) << i;
        EXPECT_EQ(got.data[i].z, written[i].z) << i;
    }
}

TEST_F(PclInterop, PlyLoadsWithColours)
{
    ASSERT_EQ(cloud.write(path("cloud.ply"), PointCloud::FormatPly), 1);
    ASSERT_TRUE(run(ply2pcd, { QStringLiteral("-format"), QStringLiteral("0"), path("cloud.ply"), path("ply.pcd") }));
    const PclFile got = readPclAscii(path("ply.pcd"));
    ASSERT_EQ(got.fields, QStringList({ "x", "y", "z", "rgb" }));
    ASSERT_EQ(got.points, int(written.size()));
    ASSERT_EQ(got.data.size(), written.size());
    // The expected colours use the z range the cloud itself reports, so they match however that
    // range is computed.
    const float zLow = cloud.limits().minZ;
    const float zHigh = cloud.limits().maxZ;
    int coloured = 0;
    for (std::size_t i = 0; i < written.size(); ++i) {
        EXPECT_TRUE(near(got.data[i].x, viaText(written[i].x))) << i;
        EXPECT_TRUE(near(got.data[i].y, viaText(written[i].y))) << i;
        EXPECT_TRUE(near(got.data[i].z, viaText(written[i].z))) << i;
        // PCL keeps red, green and blue; the alpha that comes first is dropped.
        const unsigned int want = PCS::heightColor(written[i].z, zLow, zHigh) & 0xFFFFFFu;
        EXPECT_EQ(got.data[i].rgb, want) << i;
        coloured += want != 0 ? 1 : 0;
    }
    // At least 201 of the 282 points must have a non-zero colour, so output with all-zero colours
    // fails even when every entry matches.
    EXPECT_GT(coloured, 200);
}
