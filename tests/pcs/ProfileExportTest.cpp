/*
 * Writes small profiles into a per-test temporary folder and compares the bytes read back: CSV
 * rows of x and z, and an SVG holding one polyline of x,z pairs between a fixed opening and
 * closing text. The fixture's TempDir lives as long as each test, and path() builds names inside
 * it. The last test expects both exports to return false when the folder is missing or when
 * writing fails.
 */
#include "PcsTestSupport.h"
#include "Profile3D.h"

#include <gtest/gtest.h>

#include <QFileInfo>

#include <limits>

using namespace pcstest;

namespace {

// The exact text expected around the point list; only the list changes from case to case.
const QByteArray svgOpen = "<svg xmlns=\"http://www.w3.org/2000/svg\" version=\"1.1\">\n<polyline points=\"";
const QByteArray svgClose = "\" fill=\"rgb(249,249,249)\" stroke-width=\"1\" stroke=\"rgb(0,0,0)\"/>\n</svg>";

class ProfileExport : public ::testing::Test
{
protected:
    QString path(const QString& name) const { return dir.filePath(name); }
    TempDir dir;
};

} // namespace

TEST_F(ProfileExport, CsvHoldsXAndZWithSixDecimals)
{
    Profile3D p;
    p.append(new Vector3D(1.0f, 2.0f, 3.0f));
    p.append(new Vector3D(4.0f, 5.0f, -6.5f));
    ASSERT_TRUE(p.exportCSV(path("p.csv")));
    EXPECT_EQ(readFile(path("p.csv")), QByteArray("1.000000;3.000000\n4.000000;-6.500000\n"));
    Profile3D empty;
    ASSERT_TRUE(empty.exportCSV(path("e.csv")));
    EXPECT_EQ(readFile(path("e.csv")), QByteArray());
}

TEST_F(ProfileExport, SvgPolylineInTruncatedHundredths)
{
    const float nan = std::numeric_limits<float>::quiet_NaN();
    const struct
    {
        std::vector<Vector3D> points;
        QByteArray list;
    } cases[] = {
        { { { 1.234f, 9.0f, 5.678f }, { -0.019f, 9.0f, 2.0f } }, "123,567 -1,200" },
        { {}, "" },
        { { { -0.001f, 0.0f, 0.0f } }, "0,0" },
        // Beyond the int range the whole number is written; NaN points are left out.
        { { { 8589934592.0f, 0.0f, 1.0f }, { nan, 0.0f, 1.0f }, { 1.0f, 0.0f, nan } }, "858993459200,100" },
        { { { nan, 0.0f, 1.0f }, { 0.5f, 0.0f, 1.0f } }, "50,100" },
    };
    for (const auto& k : cases) {
        Profile3D p;
        for (const Vector3D& v : k.points)
            p.append(new Vector3D(v));
        ASSERT_TRUE(p.exportSVG(path("p.svg")));
        EXPECT_EQ(readFile(path("p.svg")), svgOpen + k.list + svgClose) << k.list.constData();
    }
}

TEST_F(ProfileExport, FailuresGiveFalse)
{
    Profile3D p;
    p.append(new Vector3D(1.0f, 2.0f, 3.0f));
    EXPECT_FALSE(p.exportCSV(path("no/folder/p.csv")));
    EXPECT_FALSE(p.exportSVG(path("no/folder/p.svg")));
    if (QFileInfo(QStringLiteral("/dev/full")).exists()) {
        // Opening /dev/full succeeds but writes to it fail, so these calls cover write errors
        // rather than open errors.
        EXPECT_FALSE(p.exportCSV(QStringLiteral("/dev/full")));
        EXPECT_FALSE(p.exportSVG(QStringLiteral("/dev/full")));
    }
}
