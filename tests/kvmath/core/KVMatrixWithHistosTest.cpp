#include "core/KVMatrixWithHistos.h"

#include <gtest/gtest.h>

#include <cmath>
#include <cstring>
#include <random>

using namespace KVMath;

namespace {

void fillConstant(KVMatrixCloud& m, int nx, int ny, float value)
{
    ASSERT_TRUE(m.initMatrix(nx, ny, 1, 0, 0, 0, 0, 0, 0));
    for (int r = 0; r < ny; ++r)
        for (int c = 0; c < nx; ++c)
            m.rows[r][c] = value;
}

// Block means as written plainly.
float literalMean(const KVMatrixCloud& m, int i, int j, int w)
{
    float sum = 0.0f;
    int count = 0;
    for (int r = std::max(0, i - w); r < i; ++r)
        for (int c = std::max(0, j - w); c < j; ++c)
            if (!std::isnan(m.rows[r][c])) {
                sum += m.rows[r][c];
                ++count;
            }
    return count > 0 ? sum / count : 0.0f;
}

} // namespace

TEST(KVMatrixWithHistos, WindowedMeans)
{
    KVMatrixCloud m;
    fillConstant(m, 3, 3, 1.0f);
    KVMatrixWithHistos h;
    EXPECT_TRUE(std::isnan(h.minMean));
    ASSERT_NE(h.pending, nullptr);
    float lo = 5, hi = 5;
    EXPECT_EQ(h.calcFromMatrixCloud(m, 2, 0, &lo, &hi), 3);
    EXPECT_EQ(lo, 0.0f);
    EXPECT_EQ(hi, 1.0f);
    for (int i = 0; i < 3; ++i)
        for (int j = 0; j < 3; ++j)
            EXPECT_EQ(h.cells[i][j].mean, (i == 0 || j == 0) ? 0.0f : 1.0f);
    const HistoCell& c = h.cells[2][2];
    EXPECT_EQ(c.colFrom, 0);
    EXPECT_EQ(c.colEnd, 2);
    EXPECT_EQ(c.rowFrom, 0);
    EXPECT_EQ(c.rowEnd, 2);
    EXPECT_FALSE(c.visited);

    // A block of NaN cells has mean 0; a second computation replaces the first.
    KVMatrixCloud blank;
    ASSERT_TRUE(blank.initMatrix(4, 2, 1, 0, 0, 0, 0, 0, 0));
    EXPECT_EQ(h.calcFromMatrixCloud(blank, 1, 0, nullptr, nullptr), 2);
    EXPECT_EQ(h.cells.size(), 2);
    EXPECT_EQ(h.cells[1].size(), 4);
    EXPECT_EQ(h.cells[1][3].mean, 0.0f);

    KVMatrixCloud empty;
    EXPECT_EQ(h.calcFromMatrixCloud(empty, 1, 0, &lo, &hi), 0);
    EXPECT_TRUE(std::isnan(lo));
    EXPECT_TRUE(std::isnan(h.maxMean));
}

TEST(KVMatrixWithHistos, MeansMatchPlainBlockSums)
{
    std::mt19937 rng(5u);
    std::uniform_real_distribution<float> height(-3, 7);
    KVMatrixCloud m;
    ASSERT_TRUE(m.initMatrix(23, 17, 1, 0, 0, 0, 0, 0, 0));
    for (int r = 0; r < 17; ++r)
        for (int c = 0; c < 23; ++c)
            m.rows[r][c] = (rng() % 5 == 0) ? kNaN : height(rng);
    for (int w : { -2, 0, 1, 4, 30 }) {
        KVMatrixWithHistos h;
        h.calcFromMatrixCloud(m, w, 99, nullptr, nullptr);
        for (int i = 0; i < 17; ++i)
            for (int j = 0; j < 23; ++j) {
                const float expected = literalMean(m, i, j, w);
                ASSERT_EQ(std::memcmp(&h.cells[i][j].mean, &expected, sizeof expected), 0)
                    << "window " << w << " cell " << i << "," << j;
            }
    }
}

TEST(KVMatrixWithHistos, CopiesAreIndependent)
{
    KVMatrixCloud m;
    fillConstant(m, 3, 3, 2.0f);
    KVMatrixWithHistos a;
    a.calcFromMatrixCloud(m, 1, 0, nullptr, nullptr);
    a.pending->append(QPoint(1, 1));
    KVMatrixWithHistos b(a);
    EXPECT_NE(b.pending, a.pending);
    EXPECT_TRUE(b.pending->isEmpty());
    b.cells[1][1].mean = 42;
    EXPECT_EQ(a.cells[1][1].mean, 2.0f);
    KVMatrixWithHistos c;
    c = a;
    c = c;
    c.cells[2][2].visited = true;
    EXPECT_FALSE(a.cells[2][2].visited);
    EXPECT_NE(c.pending, a.pending);
}

TEST(KVMatrixWithHistos, CutEdgeEffects)
{
    // Window 1 over a 6 x 6 grid; the means rise by 10 from every border towards the
    // middle, so with minRise 5 no pair is cut until one is made flat.
    KVMatrixCloud m;
    fillConstant(m, 6, 6, 1.0f);
    KVMatrixWithHistos h;
    h.calcFromMatrixCloud(m, 1, 0, nullptr, nullptr);
    auto pyramid = [&h]() {
        for (int i = 0; i < 6; ++i)
            for (int j = 0; j < 6; ++j)
                h.cells[i][j].mean = 100.0f - 10.0f * (std::fabs(float(i) - 2.5f) + std::fabs(float(j) - 2.5f));
    };
    pyramid();
    EXPECT_EQ(h.cutEdgeEffects(m, 5.0f), 0);
    EXPECT_EQ(h.cutEdgeEffects(m, kNaN), 0);
    EXPECT_EQ(m.size(), 36);

    // Scan 1 (rows 0 and 1): a cut adds the two trims only. The outer cell (0,2)
    // blanks rows 0..0, columns 1..2; the inner (1,2) rows 0..1, columns 1..2.
    h.cells[1][2].mean = h.cells[0][2].mean;
    // Scan 2 (rows 5 and 4): one more. (5,3) blanks rows 4..5, columns 2..3; (4,3) rows 3..4.
    h.cells[4][3].mean = h.cells[5][3].mean;
    EXPECT_EQ(h.cutEdgeEffects(m, 5.0f), (2 + 4) + (1 + 4 + 4));
    EXPECT_TRUE(std::isnan(h.cells[0][2].mean));
    EXPECT_TRUE(std::isnan(h.cells[1][2].mean));
    EXPECT_TRUE(std::isnan(h.cells[4][3].mean));
    EXPECT_EQ(h.cells[2][2].mean, 100.0f - 10.0f); // the cut does not spread
    EXPECT_TRUE(std::isnan(m.rows[3][2]));
    EXPECT_EQ(m.size(), 36 - 4 - 6);
    // Pairs with a NaN mean are passed over.
    EXPECT_EQ(h.cutEdgeEffects(m, 5.0f), 0);

    // Scans 3 and 4 (columns 0..1 and 5..4) add one per cut as well.
    h.calcFromMatrixCloud(m, 1, 0, nullptr, nullptr);
    pyramid();
    h.cells[3][1].mean = h.cells[3][0].mean;
    EXPECT_EQ(h.cutEdgeEffects(m, 5.0f), 1 + 2 + 4); // (3,0): rows 2..3, column 0; (3,1): columns 0..1

    KVMatrixWithHistos none;
    EXPECT_EQ(none.cutEdgeEffects(m, 1.0f), 0);

    // Against a smaller grid the blanking stays inside it, counting only its cells.
    h.calcFromMatrixCloud(m, 1, 0, nullptr, nullptr);
    KVMatrixCloud small;
    fillConstant(small, 2, 2, 1.0f);
    // Scan 1 cuts rows 0 and 1 of every column: 3 + 6 + 3 cells inside the grid. Scan 2
    // cuts rows 4 and 5 outside it: 1 each. Scans 3 and 4 then find rows 2 and 3 only:
    // (2,0) and (2,1) blank 1 + 2 cells of row 1, the other three cuts count 1 each.
    EXPECT_EQ(h.cutEdgeEffects(small, 1000.0f), 12 + 6 + (1 + 1 + 2) + 3);
    EXPECT_EQ(small.size(), 0);
}

// Each scan judges exactly the pairs of its third: a flat pair at the last place it
// visits is cut, a flat pair just past that place is not. 9 rows and 12 columns:
// rows 1..2 and 7..6, columns 1..3 and 10..8.
TEST(KVMatrixWithHistos, CutEdgeEffectsStopsAtTheThird)
{
    KVMatrixCloud m;
    KVMatrixWithHistos h;
    struct Row {
        const char* what;
        int outerRow, outerCol, innerRow, innerCol;
        int count; // 0: not visited
    };
    const Row rows[] = {
        { "rows from the start, last", 1, 5, 2, 5, 4 + 4 },
        { "rows from the start, past", 2, 5, 3, 5, 0 },
        { "rows from the end, last", 7, 5, 6, 5, 1 + 4 + 4 },
        { "rows from the end, past", 6, 5, 5, 5, 0 },
        { "columns from the start, last", 4, 2, 4, 3, 1 + 4 + 4 },
        { "columns from the start, past", 4, 3, 4, 4, 0 },
        { "columns from the end, last", 4, 9, 4, 8, 1 + 4 + 4 },
        { "columns from the end, past", 4, 8, 4, 7, 0 },
    };
    for (const Row& row : rows) {
        SCOPED_TRACE(row.what);
        fillConstant(m, 12, 9, 1.0f);
        h.calcFromMatrixCloud(m, 1, 0, nullptr, nullptr);
        // Means rising by 10 a step from every border: no pair is cut until one is flat.
        for (int i = 0; i < 9; ++i)
            for (int j = 0; j < 12; ++j)
                h.cells[i][j].mean = 100.0f - 10.0f * (std::fabs(float(i) - 4.0f) + std::fabs(float(j) - 5.5f));
        h.cells[row.innerRow][row.innerCol].mean = h.cells[row.outerRow][row.outerCol].mean;
        EXPECT_EQ(h.cutEdgeEffects(m, 5.0f), row.count);
        EXPECT_EQ(std::isnan(h.cells[row.outerRow][row.outerCol].mean), row.count > 0);
        EXPECT_EQ(std::isnan(h.cells[row.innerRow][row.innerCol].mean), row.count > 0);
    }
}

TEST(KVMatrixWithHistos, MeansAsPoints)
{
    KVMatrixCloud m;
    fillConstant(m, 3, 2, 4.0f);
    KVMatrixWithHistos h;
    h.calcFromMatrixCloud(m, 1, 0, nullptr, nullptr);
    h.cells[1][2].mean = kNaN;
    KVPointCloud<KVPointXYZ> cloud;
    cloud += KVPointXYZ(0, 0, 0);
    EXPECT_EQ(h.toPointCloud(cloud, 0.5f), 1); // (1,1) only: row 0 and column 0 are 0
    EXPECT_EQ(cloud.points[0].x, 0.5f);
    EXPECT_EQ(cloud.points[0].y, 4.0f);
    EXPECT_EQ(cloud.points[0].z, 0.5f);
    KVMatrixWithHistos none;
    EXPECT_EQ(none.toPointCloud(cloud, 1), 0);
    EXPECT_TRUE(cloud.isEmpty());
}
