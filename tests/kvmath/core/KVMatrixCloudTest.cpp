#include "core/KVMatrixCloud.h"

#include <gtest/gtest.h>

#include <cmath>

using namespace KVMath;

namespace {

// A grid of the given size whose cell (r, c) holds r * 10 + c.
void fillNumbered(KVMatrixCloud& m, int nx, int ny, float step = 1.0f)
{
    ASSERT_TRUE(m.initMatrix(nx, ny, step, 1, 2, 3, 4, 5, 6));
    for (int r = 0; r < ny; ++r)
        for (int c = 0; c < nx; ++c)
            m.rows[r][c] = float(r * 10 + c);
}

// One column of heights, as a grid of one column.
void fillColumn(KVMatrixCloud& m, std::initializer_list<float> heights)
{
    ASSERT_TRUE(m.initMatrix(1, int(heights.size()), 1, 0, 0, 0, 0, 0, 0));
    int r = 0;
    for (float h : heights)
        m.rows[r++][0] = h;
}

// Rows of the single column still set.
std::vector<int> keptRows(const KVMatrixCloud& m)
{
    std::vector<int> kept;
    for (int r = 0; r < m.ny; ++r)
        if (!std::isnan(m.rows[r][0]))
            kept.push_back(r);
    return kept;
}

} // namespace

TEST(KVMatrixCloud, ConstructionInitAndClear)
{
    KVMatrixCloud m;
    EXPECT_EQ(m.nx, -1);
    EXPECT_EQ(m.ny, -1);
    EXPECT_EQ(m.rows, nullptr);
    EXPECT_TRUE(std::isnan(m.step));
    EXPECT_TRUE(std::isnan(m.maxZ));
    EXPECT_EQ(m.size(), 0);

    ASSERT_TRUE(m.initMatrix(3, 2, 0.5f, 1, 2, 3, 4, 5, 6));
    EXPECT_EQ(m.size(), 0); // new cells are empty
    m.rows[1][2] = 7;
    EXPECT_EQ(m.size(), 1);
    // A second grid of the same size starts empty as well, with its own step and bounds.
    ASSERT_TRUE(m.initMatrix(3, 2, 2.0f, 1, 2, 3, 4, 5, 6));
    EXPECT_EQ(m.size(), 0);
    EXPECT_EQ(m.step, 2.0f);
    m.rows[1][2] = 7;
    m.clear();
    EXPECT_EQ(m.rows, nullptr);
    EXPECT_TRUE(std::isnan(m.step));
    EXPECT_EQ(m.minX, 1.0f);
    EXPECT_EQ(m.maxZ, 6.0f);

    EXPECT_FALSE(m.initMatrix(-1, 2, 1, 0, 0, 0, 0, 0, 0));
    EXPECT_EQ(m.nx, -1);
    EXPECT_TRUE(m.initMatrix(4, 0, 1, 0, 0, 0, 0, 0, 0));
    EXPECT_EQ(m.size(), 0);
}

TEST(KVMatrixCloud, AssignmentIsADeepCopy)
{
    KVMatrixCloud a;
    fillNumbered(a, 3, 2);
    KVMatrixCloud b;
    fillNumbered(b, 1, 1);
    b = a;
    ASSERT_EQ(b.nx, 3);
    ASSERT_EQ(b.ny, 2);
    EXPECT_NE(b.rows, a.rows);
    b.rows[1][1] = -1;
    EXPECT_EQ(a.rows[1][1], 11.0f);
    b = b;
    EXPECT_EQ(b.rows[0][2], 2.0f);
    KVMatrixCloud empty;
    b = empty;
    EXPECT_EQ(b.rows, nullptr);
    EXPECT_EQ(b.nx, -1);
}

TEST(KVMatrixCloud, PointsOfCells)
{
    KVMatrixCloud m;
    ASSERT_TRUE(m.initMatrix(5, 4, 0.5f, 0, 0, 0, 0, 0, 0));
    m.rows[2][3] = 7;
    KVPointCloud<KVPointXYZ> cloud;
    cloud += KVPointXYZ(9, 9, 9);
    EXPECT_EQ(m.toPointCloud(cloud), 1);
    EXPECT_EQ(cloud.points[0].x, 1.5f);
    EXPECT_EQ(cloud.points[0].y, 7.0f);
    EXPECT_EQ(cloud.points[0].z, 1.0f);
    EXPECT_TRUE(std::isnan(cloud.minX));

    KVMatrixCloud empty;
    EXPECT_EQ(empty.toPointCloud(cloud), 0);
}

TEST(KVMatrixCloud, ExtractWindowsClippedToTheGrid)
{
    KVMatrixCloud m;
    fillNumbered(m, 4, 3);
    m.rows[1][1] = kNaN;
    KVPointCloud<KVPointXYZ> cloud;
    cloud += KVPointXYZ(0, 0, 0);
    EXPECT_EQ(m.extractToPointCloud(cloud, 0, 0, 2, 2, true), 1 + 3);
    EXPECT_EQ(cloud.points[3].y, 10.0f); // rows ascending, columns within a row
    EXPECT_EQ(m.extractToPointCloud(cloud, 0, 0, 2, 2, true), 4); // nothing left there
    EXPECT_EQ(m.extractToPointCloud(cloud, 3, 2, 1, 1, false), 5);
    EXPECT_EQ(m.rows[2][3], 23.0f);
    // Windows reaching out of the grid take only the cells inside it.
    EXPECT_EQ(m.extractToPointCloud(cloud, -2, 2, 100, 100, true), 5 + 4);
    EXPECT_EQ(m.extractToPointCloud(cloud, 10, -10, 5, 5, true), 9);
    EXPECT_EQ(m.extractToPointCloud(cloud, 0, 0, -3, 2, true), 9);
    EXPECT_EQ(m.size(), 12 - 1 - 3 - 4);
}

TEST(KVMatrixCloud, RectangleTrim)
{
    KVMatrixCloud m;
    fillNumbered(m, 6, 4);
    m.rows[1][3] = kNaN;
    EXPECT_EQ(m.trim(2, 4, 1, 1), 3); // empty cells count too
    EXPECT_EQ(m.trim(0, 5, 3, 2), 0);
    EXPECT_EQ(m.trim(4, 2, 0, 3), 0);
    EXPECT_EQ(m.size(), 24 - 3);
    // Clipped: only cells inside the grid are written and counted.
    EXPECT_EQ(m.trim(-3, 0, -1, 100), 4);
    EXPECT_EQ(m.trim(100, 200, 0, 3), 0);
    EXPECT_EQ(m.size(), 24 - 3 - 4);
}

TEST(KVMatrixCloud, ValueRangeTrim)
{
    KVMatrixCloud m;
    fillNumbered(m, 3, 3); // values 0..2, 10..12, 20..22
    EXPECT_EQ(m.trim(0, 0, kNaN, 10.0f, 0, 0), 5); // above 10; 10 itself stays
    EXPECT_EQ(m.size(), 4);
    EXPECT_EQ(m.rows[1][0], 10.0f);
    EXPECT_EQ(m.trim(0, 0, kNaN, kNaN, 0, 0), 0);

    fillNumbered(m, 3, 3);
    EXPECT_EQ(m.trim(1, 1, 1.0f, kNaN, 0, 1), 3 + 3 + 1); // column 0, column 2, the rest of row 2
    EXPECT_EQ(m.rows[1][1], 11.0f);
    EXPECT_EQ(m.rows[0][1], 1.0f);
    KVMatrixCloud empty;
    EXPECT_EQ(empty.trim(1, 1, 0, 0, 1, 1), 0);
}

TEST(KVMatrixCloud, Reflect)
{
    KVMatrixCloud m;
    fillNumbered(m, 2, 2);
    m.rows[0][1] = kNaN;
    m.reflect();
    EXPECT_EQ(m.rows[1][1], -11.0f);
    EXPECT_TRUE(std::isnan(m.rows[0][1]));
    m.reflect();
    EXPECT_EQ(m.rows[1][1], 11.0f);
    KVMatrixCloud empty;
    empty.reflect();
    empty.clearEdgeEffect();
}

TEST(KVMatrixCloud, ClearEdgeEffectPerColumn)
{
    const struct
    {
        std::initializer_list<float> heights;
        std::vector<int> kept;
    } cases[] = {
        // Rise to one maximum and fall: from the lowest before it to the lowest after it.
        { { 3, 1, 2, 5, 9, 4, 0, 2, 6, 8 }, { 1, 2, 3, 4, 5, 6 } },
        // Nothing after the peak: every row from the left limit to the end.
        { { 2, 1, 4, 6, kNaN, kNaN }, { 1, 2, 3 } },
        // Two equal highest values: the later is the peak.
        { { 0, 1, 7, 3, 7, 5, 6 }, { 0, 1, 2, 3, 4, 5 } },
        // A maximum in the first fifth is not the peak (10 rows: rows 0 and 1 skipped).
        { { 1, 50, 3, 4, 5, 4, 3, 2, 1, 2 }, { 0, 1, 2, 3, 4, 5, 6, 7, 8 } },
        // Fewer than 5 rows: all rows take part.
        { { 9, 1, 2, 0 }, { 0, 1, 2, 3 } },
    };
    for (const auto& c : cases) {
        KVMatrixCloud m;
        fillColumn(m, c.heights);
        m.clearEdgeEffect();
        EXPECT_EQ(keptRows(m), c.kept) << "first height " << *c.heights.begin();
    }
}
