/*
 * Runs KVLevelHistogram over clouds of three point types, where only y differs between points.
 * Bins are keyed by minY + i·width and count the points whose y truncates into them. Typed tests
 * cover the counts, the mass centre, the CSV output, copies and rebuilds, and refused widths and
 * bounds. A randomised test compares whole bin maps with a plain per-point map lookup, including
 * stale or reversed bounds and large offsets where keys collide.
 */
#include "core/KVLevelHistogram.h"

#include "RecordFiles.h"

#include <gtest/gtest.h>

#include <QTemporaryDir>

#include <cmath>
#include <random>

using namespace KVMath;

namespace {

// Fixes every coordinate but y, so each point type lands in the same bins.
template<typename T> T pointAtY(float y);
template<> KVPointXY pointAtY<KVPointXY>(float y) { return KVPointXY(1, y); }
template<> KVPointXYZ pointAtY<KVPointXYZ>(float y) { return KVPointXYZ(1, y, 2); }
template<> KVPointXYZRGB pointAtY<KVPointXYZRGB>(float y) { return KVPointXYZRGB(1, y, 2, 3); }

template<typename T>
KVPointCloud<T> cloudAtY(std::initializer_list<float> ys)
{
    // No calcRange here, so the bounds stay unset until a test sets them or the build computes
    // them.
    KVPointCloud<T> c;
    for (float y : ys)
        c += pointAtY<T>(y);
    return c;
}

// The build as written plainly: a map lookup per point with an int index.
template<typename T>
QMap<float, int> literalBins(const KVPointCloud<T>& cloud, float binWidth)
{
    QMap<float, int> bins;
    // Bins made up front: for example min 0, max 2.5, width 1 gives ceil(2.5) + 1 = 4 keys, 0 to
    // 3.
    const int n = int(std::ceil((cloud.maxY - cloud.minY) / binWidth)) + 1;
    for (int i = 0; i < n; ++i)
        bins[float(i) * binWidth + cloud.minY] = 0;
    for (const T& p : cloud.points) {
        // int() truncates toward zero, so y = -7.5 above min 0 gives index -7, not -8.
        const int idx = int((p.y - cloud.minY) / binWidth);
        // The key is rebuilt in float, so at large offsets neighbouring indices can round to one
        // key and add into one bin. A key past the prepared bins is created on first use.
        bins[float(idx) * binWidth + cloud.minY] += 1;
    }
    return bins;
}

template<typename T>
class KVLevelHistogramTyped : public ::testing::Test
{
};
using PointTypes = ::testing::Types<KVPointXY, KVPointXYZ, KVPointXYZRGB>;
// Each TYPED_TEST below runs once for every point type in the list.
TYPED_TEST_SUITE(KVLevelHistogramTyped, PointTypes);

} // namespace

TYPED_TEST(KVLevelHistogramTyped, BinsCountsCentreAndFile)
{
    KVPointCloud<TypeParam> cloud = cloudAtY<TypeParam>({ 0.0f, 0.4f, 1.0f, 2.5f });
    cloud.calcRange();
    KVLevelHistogram<TypeParam> h;
    EXPECT_EQ(h.calcFromPointCloud(cloud, 1.0f), 4);
    EXPECT_EQ(h.count(), 4);
    EXPECT_EQ(h.bins.keys(), (QList<float>{ 0, 1, 2, 3 }));
    // y 0 and 0.4 both truncate into bin 0, 1.0 goes to bin 1, 2.5 to bin 2, and bin 3 stays
    // empty.
    EXPECT_EQ(h.bins.values(), (QList<int>{ 2, 1, 1, 0 }));
    EXPECT_FLOAT_EQ(h.calcMassCenter(), 1.75f);

    QTemporaryDir dir;
    const QString path = dir.filePath("levels.csv");
    ASSERT_TRUE(h.writeToCSV(path));
    // Each bin is written as its key with six decimals, a semicolon and the count, ends in CRLF,
    // and rows come in ascending key order.
    EXPECT_EQ(RecordFiles::readBytes(path), QByteArray("0.000000;2\r\n1.000000;1\r\n2.000000;1\r\n3.000000;0\r\n"));

    // The copy keeps its four bins after the original is cleared.
    const KVLevelHistogram<TypeParam> copy(h);
    h.clear();
    EXPECT_EQ(copy.count(), 4);
    EXPECT_EQ(h.count(), 0);
}

TYPED_TEST(KVLevelHistogramTyped, RebuildComputesMissingBoundsAndReplacesBins)
{
    KVPointCloud<TypeParam> first = cloudAtY<TypeParam>({ 0.0f, 3.0f });
    KVLevelHistogram<TypeParam> h;
    // With the bounds unset the build computes them and writes them back into the cloud: 0 to 3 at
    // width 1 makes 4 bins.
    EXPECT_EQ(h.calcFromPointCloud(first, 1.0f), 4);
    EXPECT_EQ(first.maxY, 3.0f); // computed and stored
    EXPECT_EQ(h.bins.value(3.0f), 1); // a point at maxY of a whole number of widths: the last bin

    KVPointCloud<TypeParam> second = cloudAtY<TypeParam>({ 10.0f, 10.5f });
    // A rebuild replaces the old bins: y 10 and 10.5 give ceil(0.5) + 1 = 2 bins starting at 10.
    EXPECT_EQ(h.calcFromPointCloud(second, 1.0f), 2);
    EXPECT_EQ(h.bins.firstKey(), 10.0f);
}

TYPED_TEST(KVLevelHistogramTyped, DegenerateInputs)
{
    KVLevelHistogram<TypeParam> h;
    KVPointCloud<TypeParam> empty;
    // An empty cloud makes no bins, and the mass centre is then NaN.
    EXPECT_EQ(h.calcFromPointCloud(empty, 1.0f), 0);
    EXPECT_TRUE(std::isnan(h.calcMassCenter()));

    KVPointCloud<TypeParam> cloud = cloudAtY<TypeParam>({ 0.0f, 1.0f });
    // Zero, negative, NaN and infinite widths are refused, and so is 1e-30, which over a span of 1
    // would need about 1e30 bins; each leaves the histogram empty.
    for (float width : { 0.0f, -1.0f, kNaN, 1e-30f, INFINITY }) {
        EXPECT_EQ(h.calcFromPointCloud(cloud, width), 0) << width;
        EXPECT_EQ(h.count(), 0);
    }
    // An infinite maxY makes the span infinite, which is refused as well.
    cloud.maxY = INFINITY;
    EXPECT_EQ(h.calcFromPointCloud(cloud, 1.0f), 0);

    // A NaN y is not counted; stale bounds put far points into bins of their own.
    KVPointCloud<TypeParam> stale = cloudAtY<TypeParam>({ 0.5f, kNaN, 1e30f, -7.5f });
    stale.minY = 0.0f;
    stale.maxY = 1.0f;
    // Four keys: 0 and 1 come from the stale bounds, and 1e30 and -7 from points outside them.
    EXPECT_EQ(h.calcFromPointCloud(stale, 1.0f), 4);
    EXPECT_EQ(h.bins.value(0.0f), 1);
    EXPECT_EQ(h.bins.value(1.0f), 0);
    EXPECT_EQ(h.bins.value(1e30f), 1);
    EXPECT_EQ(h.bins.value(-7.0f), 1); // truncated towards zero
}

TEST(KVLevelHistogram, MatchesALookupPerPoint)
{
    // A fixed seed makes every round repeat the same way.
    std::mt19937 rng(99u);
    for (int round = 0; round < 30; ++round) {
        KVPointCloud<KVPointXYZ> cloud;
        // A large offset makes neighbouring keys collide.
        const float base = std::uniform_real_distribution<float>(-1000, 1000)(rng) + (round % 5 == 0 ? 1e6f : 0.0f);
        const float width = std::uniform_real_distribution<float>(0.001f, 3.0f)(rng);
        for (int i = 0; i < 500; ++i)
            cloud += KVPointXYZ(0, base + std::uniform_real_distribution<float>(0, 200 * width)(rng), 0);
        cloud.calcRange();
        // Every third round lowers maxY by 20 widths, so points fall past the last prepared bin.
        if (round % 3 == 0)
            cloud.maxY -= 20 * width; // stale bounds: points beyond the last bin
        // Every seventh round puts minY above maxY, so the bin count is not positive and only the
        // points create keys.
        if (round % 7 == 0)
            cloud.minY = cloud.maxY + 5 * width; // stale and reversed: no bins made up front
        KVLevelHistogram<KVPointXYZ> h;
        h.calcFromPointCloud(cloud, width);
        // Keys and counts must match exactly.
        EXPECT_EQ(h.bins, literalBins(cloud, width)) << "round " << round;
    }
}

TEST(KVLevelHistogram, CsvFormatAndFailures)
{
    QTemporaryDir dir;
    KVLevelHistogram<KVPointXY> h;
    const QString path = dir.filePath("empty.csv");
    RecordFiles::writeBytes(path, "old");
    // An empty histogram still succeeds and truncates the old file to nothing.
    EXPECT_TRUE(h.writeToCSV(path));
    EXPECT_EQ(RecordFiles::readBytes(path), QByteArray());

    h.bins[-1.5f] = 3;
    h.bins[12345.5f] = 1;
    EXPECT_TRUE(h.writeToCSV(path));
    EXPECT_EQ(RecordFiles::readBytes(path), QByteArray("-1.500000;3\r\n12345.500000;1\r\n"));
    // Opening fails in a directory that does not exist.
    EXPECT_FALSE(h.writeToCSV(dir.filePath("no/such/dir/h.csv")));
    // Opening /dev/full works but writing fails; the check runs only where the device exists.
    if (QFile::exists("/dev/full")) {
        EXPECT_FALSE(h.writeToCSV("/dev/full"));
    }
}
