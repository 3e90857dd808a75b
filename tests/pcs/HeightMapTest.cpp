#include "HeightColor.h"
#include "PcsTestSupport.h"
#include "PointCloud.h"

#include <gtest/gtest.h>

#include <QColor>
#include <QFileInfo>
#include <QFontDatabase>
#include <QGuiApplication>
#include <QImage>

#include <limits>

using namespace pcstest;

namespace {

class HeightMap : public ::testing::Test
{
protected:
    QString path(const QString& name) const { return dir.filePath(name); }
    QImage render(PointCloud& c, float zTop = 0.0f, bool scale = false, bool labels = false)
    {
        const QString p = path(QStringLiteral("map.png"));
        QFile::remove(p);
        EXPECT_TRUE(c.generateHeightMap(p, zTop, scale, labels));
        return QImage(p);
    }
    TempDir dir;
    DebugCapture debug;
};

unsigned int rgb(const QImage& image, int x, int y)
{
    return image.pixel(x, y) & 0xFFFFFFu;
}

unsigned int entry(int i)
{
    return PCS::detail::heatmap()[i] & 0xFFFFFFu;
}

} // namespace

TEST_F(HeightMap, SizeFollowsBoundsAndYStep)
{
    PointCloud c;
    c.append(0.0f, 0.0f, 0.0f);
    c.append(9.0f, 4.0f, 1.0f);
    QImage image = render(c);
    EXPECT_EQ(image.size(), QSize(10, 5));
    c.insertXmlParam("y_step", 0.5);
    image = render(c);
    EXPECT_EQ(image.size(), QSize(20, 10));
}

TEST_F(HeightMap, PixelsOfAKnownCloud)
{
    PointCloud c;
    c.append(0.0f, 0.0f, 0.0f);  // value 0: stays an empty, black cell
    c.append(3.0f, 1.0f, 5.0f);  // the middle: entry 768
    c.append(9.0f, 4.0f, 10.0f); // the top: 1536, the last entry
    c.append(2.4f, 2.6f, 2.5f);  // rounded to the cell (2, 3): entry 384
    const QImage image = render(c);
    ASSERT_EQ(image.size(), QSize(10, 5));
    EXPECT_EQ(rgb(image, 0, 0), 0u);
    EXPECT_EQ(rgb(image, 3, 1), entry(768));
    EXPECT_EQ(rgb(image, 9, 4), entry(1535));
    EXPECT_EQ(rgb(image, 2, 3), entry(384));
    // Row 0 is the smallest y: nothing at (3, 3).
    EXPECT_EQ(rgb(image, 3, 3), 0u);
    int lit = 0;
    for (int y = 0; y < image.height(); ++y) {
        for (int x = 0; x < image.width(); ++x)
            lit += rgb(image, x, y) != 0 ? 1 : 0;
    }
    EXPECT_EQ(lit, 3);
}

TEST_F(HeightMap, PointsInOneCellAverage)
{
    // zTop 1536 over minZ 0 makes a point's value its z.
    PointCloud c;
    c.append(0.0f, 0.0f, 0.0f);
    c.append(4.0f, 2.0f, 100.0f);
    c.append(4.0f, 2.0f, 300.0f);
    c.append(6.0f, 3.0f, 1000.0f);
    QImage image = render(c, 1536.0f);
    EXPECT_EQ(rgb(image, 4, 2), entry(200));
    // Above zTop: values past the table take its last entry.
    c.append(1.0f, 1.0f, 2000.0f);
    c.append(4.0f, 2.0f, 0.0f); // (0 + 200) / 2
    image = render(c, 1536.0f);
    EXPECT_EQ(rgb(image, 4, 2), entry(100));
    EXPECT_EQ(rgb(image, 1, 1), entry(1535));
}

TEST_F(HeightMap, OnlyAZeroTopMeansTheHighestPoint)
{
    // A cloud wholly below 0: minZ -20, maxZ 0. A top of -10 is a height like any
    // other, not a request for the highest point.
    PointCloud c;
    c.append(0.0f, 0.0f, -20.0f);
    c.append(9.0f, 4.0f, 0.0f);
    c.append(3.0f, 1.0f, -15.0f);
    c.append(5.0f, 2.0f, -12.5f);
    const struct
    {
        float zTop;
        int at15;  // entry of the point at z -15
        int at125; // entry of the point at z -12.5
    } cases[] = {
        { 0.0f, 384, 576 },    // top 0, the highest point: (5 / 20) * 1536, (7.5 / 20) * 1536
        { -10.0f, 768, 1152 }, // top -10 as given: (5 / 10) * 1536, (7.5 / 10) * 1536
        { 10.0f, 256, 384 },   // top 10, above the cloud: (5 / 30) * 1536, (7.5 / 30) * 1536
    };
    for (const auto& k : cases) {
        const QImage image = render(c, k.zTop);
        ASSERT_EQ(image.size(), QSize(10, 5)) << k.zTop;
        EXPECT_EQ(rgb(image, 3, 1), entry(k.at15)) << k.zTop;
        EXPECT_EQ(rgb(image, 5, 2), entry(k.at125)) << k.zTop;
    }
    // Above a top of -10 the highest point lies past the table: its last entry.
    EXPECT_EQ(rgb(render(c, -10.0f), 9, 4), entry(1535));
}

TEST_F(HeightMap, ScaleBoxIsClippedToTheImage)
{
    PointCloud c;
    c.append(0.0f, 0.0f, 0.0f);
    c.append(9.0f, 4.0f, 1.0f);
    const QImage image = render(c, 0.0f, true);
    ASSERT_EQ(image.size(), QSize(10, 5));
    const unsigned int frame = QColor(QStringLiteral("lightGrey")).rgb() & 0xFFFFFFu;
    EXPECT_EQ(rgb(image, 9, 4), frame); // c = 0, r = 0
    EXPECT_EQ(rgb(image, 7, 4), frame); // r = 0
    EXPECT_EQ(rgb(image, 9, 2), frame); // c = 0
    EXPECT_EQ(rgb(image, 7, 2), 2u);    // c = 2, r = 2: the fill
    EXPECT_EQ(rgb(image, 4, 0), entry(24)); // c = 5, r = 4: the strip, entry 6 r
    EXPECT_EQ(rgb(image, 0, 0), entry(24)); // c = 9, r = 4
}

TEST_F(HeightMap, ScaleOnALargeImageAndLabelsWithoutAGuiApplication)
{
    PointCloud c;
    c.append(0.0f, 0.0f, 0.0f);
    c.append(99.0f, 299.0f, 1.0f);
    const QImage image = render(c, 0.0f, true, true);
    ASSERT_EQ(image.size(), QSize(100, 300));
    const unsigned int frame = QColor(QStringLiteral("lightGrey")).rgb() & 0xFFFFFFu;
    EXPECT_EQ(rgb(image, 99 - 63, 299), frame);      // the box is 64 wide with labels
    EXPECT_EQ(rgb(image, 99, 299 - 263), frame);     // and 264 high
    EXPECT_EQ(rgb(image, 99 - 10, 299 - 260), entry(1535)); // 6 * 260 = 1560, past the table
    EXPECT_EQ(rgb(image, 99 - 10, 299 - 100), entry(600));
    EXPECT_NE(rgb(image, 99 - 64, 299), frame);
}

TEST_F(HeightMap, RefusedWithoutWritingAnything)
{
    const float inf = std::numeric_limits<float>::infinity();
    const struct
    {
        const char* what;
        std::vector<Vector3D> points;
        QVariant yStep; // invalid: no parameter
    } cases[] = {
        { "empty cloud", {}, {} },
        { "NaN bound", { { 0.0f, 0.0f, std::numeric_limits<float>::quiet_NaN() } }, {} },
        { "zero step", { { 0, 0, 0 }, { 5, 5, 1 } }, 0.0 },
        { "negative step", { { 0, 0, 0 }, { 5, 5, 1 } }, -1.0 },
        { "huge image", { { 0, 0, 0 }, { 1e6f, 1e6f, 1 } }, {} },
        { "tiny step", { { 0, 0, 0 }, { 5, 5, 1 } }, 1e-30 },
        { "infinite bound", { { 0, 0, 0 }, { inf, 5, 1 } }, {} },
    };
    for (const auto& k : cases) {
        PointCloud c;
        for (const Vector3D& v : k.points)
            c.append(v);
        if (k.yStep.isValid())
            c.insertXmlParam("y_step", k.yStep);
        const QString p = path(QStringLiteral("refused.png"));
        EXPECT_FALSE(c.generateHeightMap(p)) << k.what;
        EXPECT_FALSE(QFileInfo::exists(p)) << k.what;
    }
}

TEST_F(HeightMap, UnwritablePathGivesFalse)
{
    PointCloud c;
    c.append(0.0f, 0.0f, 0.0f);
    c.append(3.0f, 3.0f, 1.0f);
    EXPECT_FALSE(c.generateHeightMap(path(QStringLiteral("no/folder/map.png"))));
}

// Qt's offscreen platform plugin does not free its screen and cursor when the
// GUI application ends; only those allocations are kept out of the leak check.
extern "C" const char* __lsan_default_suppressions()
{
    return "leak:libqoffscreen.so\n";
}

TEST_F(HeightMap, LabelsDrawnUnderAGuiApplication)
{
    qputenv("QT_QPA_PLATFORM", "offscreen");
    int argc = 1;
    char name[] = "pcs_tests";
    char* argv[] = { name, nullptr };
    QGuiApplication app(argc, argv);
    PointCloud c;
    c.append(0.0f, 0.0f, 0.0f);
    c.append(199.0f, 299.0f, 10.0f);
    const QImage plain = render(c, 0.0f, true, false);
    const QImage labelled = render(c, 0.0f, true, true);
    ASSERT_EQ(labelled.size(), QSize(200, 300));
    if (QFontDatabase().families().isEmpty())
        GTEST_SKIP() << "no fonts installed: the labels cannot be drawn";
    // The numbers stand left of the strip, from x = 140 on, in light grey.
    const unsigned int grey = QColor(Qt::lightGray).rgb() & 0xFFFFFFu;
    int changed = 0;
    for (int y = 0; y < 300; ++y) {
        for (int x = 136; x < 200 - 32; ++x)
            changed += (rgb(labelled, x, y) != rgb(plain, x, y)) ? 1 : 0;
    }
    EXPECT_GT(changed, 50);
    bool greySeen = false;
    for (int y = 0; y < 300 && !greySeen; ++y) {
        for (int x = 140; x < 168 && !greySeen; ++x)
            greySeen = rgb(labelled, x, y) == grey;
    }
    EXPECT_TRUE(greySeen);
}
