/*
 * Tests region growing over the record cells of a KVMatrixWithHistos. extractSeeds sweeps levels
 * from top down to bottom and starts a region at unvisited cells whose mean lies within the
 * tolerance of the level. gatherSeed grows a region across neighbouring cells and moves the matrix
 * points of its cells into a point cloud. Grid builds a small matrix with one record per cell and
 * lets a test set record means directly. LiteralSeeds repeats the growth with plain recursion and
 * a depth limit, and a randomized test demands identical seeds, flags and leftover matrix values.
 */
#include "core/KVMatrixWithHistos.h"

#include <gtest/gtest.h>

#include <cmath>
#include <cstring>
#include <random>

using namespace KVMath;

namespace {

using SeedList = QList<KVPointCloud<KVPointXYZ>*>;

// A grid of nx x ny matrix cells holding `value`, with window-1 records whose means
// are then set by the test: the block of record (i, j) is matrix cell (i-1, j-1).
struct Grid
{
    KVMatrixCloud matrix;
    KVMatrixWithHistos histos;

    Grid(int nx, int ny, float value = 1.0f)
    {
        EXPECT_TRUE(matrix.initMatrix(nx, ny, 1, 0, 0, 0, 0, 0, 0));
        for (int r = 0; r < ny; ++r)
            for (int c = 0; c < nx; ++c)
                matrix.rows[r][c] = value;
        // Window 1 gives one record per matrix cell; the computed means are then overwritten with
        // 0 so each test sets them as it needs.
        histos.calcFromMatrixCloud(matrix, 1, 0, nullptr, nullptr);
        setAll(0.0f);
    }
    void setAll(float mean)
    {
        for (auto& row : histos.cells)
            for (HistoCell& c : row)
                c.mean = mean;
    }
    void setRect(int row0, int col0, int rows, int cols, float mean)
    {
        for (int r = row0; r < row0 + rows; ++r)
            for (int c = col0; c < col0 + cols; ++c)
                histos.cells[r][c].mean = mean;
    }
};

// The region growing as written plainly: recursion to the depth limit and a linear
// search of pending before each insert.
struct LiteralSeeds
{
    // A private copy of the cells, so its visited and extracted flags can be compared with the
    // real ones afterwards.
    QVector<QVector<HistoCell>> cells;
    // Cells deferred at the depth limit, held without duplicates and drained from the back.
    QList<QPoint> pending;
    KVMatrixCloud& matrix;

    LiteralSeeds(const KVMatrixWithHistos& h, KVMatrixCloud& m) : cells(h.cells), matrix(m) {}

    void grow(QList<QPoint>& region, int r, int c, float ref, float tol, float plateau, int depth)
    {
        // depth counts this call, so the first call from gather is at depth 1 and cells reached
        // beyond depth 201 are parked unvisited in pending.
        depth = depth + 1;
        if (cells[r][c].visited)
            return;
        if (depth > 201) {
            if (!pending.contains(QPoint(r, c)))
                pending.append(QPoint(r, c));
            return;
        }
        region.append(QPoint(r, c));
        cells[r][c].visited = true;
        const float mean = cells[r][c].mean;
        // A cell is flat unless it lies at least plateau below the start mean; a NaN plateau makes
        // every cell flat. From a flat cell a neighbour joins when it differs by less than tol
        // either way, otherwise only when it is lower by less than tol. With plateau 0 even the
        // start cell is not flat, since 3 - 3 < 0 is false.
        const bool flat = std::isnan(plateau) || ref - mean < plateau;
        const int nR = cells.size();
        const int nC = cells[0].size();
        // Neighbour order (left, right, up, down) fixes the order of region and so of the
        // extracted points, which samePoints compares exactly.
        const QPoint next[] = { QPoint(r, c - 1), QPoint(r, c + 1), QPoint(r - 1, c), QPoint(r + 1, c) };
        const bool inside[] = { c > 0, c < nC - 1, r > 0, r < nR - 1 };
        for (int k = 0; k < 4; ++k) {
            if (!inside[k])
                continue;
            // QPoint holds (row, column) here, so x() is the row index.
            const HistoCell& n = cells[next[k].x()][next[k].y()];
            const float d = mean - n.mean;
            // Every comparison with a NaN mean is false, so a NaN cell never joins.
            if (!n.visited && (flat ? std::fabs(d) < tol : (0 < d && d < tol)))
                grow(region, next[k].x(), next[k].y(), ref, tol, plateau, depth);
        }
    }

    int gather(KVPointCloud<KVPointXYZ>& target, int row, int col, float tol, int minSize, float plateau)
    {
        pending.clear();
        pending.append(QPoint(row, col));
        const float ref = cells[row][col].mean;
        QList<QPoint> region;
        while (!pending.isEmpty()) {
            // Each round takes the cells that were pending at its start, from the back; cells
            // parked during the round wait for the next round.
            const int n = pending.size();
            for (int k = 0; k < n; ++k) {
                const QPoint p = pending.takeLast();
                grow(region, p.x(), p.y(), ref, tol, plateau, 0);
            }
        }
        // A small region is dropped, but its cells stay visited and are never offered again.
        if (region.size() < minSize)
            return 0;
        for (const QPoint& p : region) {
            HistoCell& cell = cells[p.x()][p.y()];
            // The extracted flag keeps a cell's block from being moved twice.
            if (!cell.extracted) {
                matrix.extractToPointCloud(target, cell.colFrom, cell.rowFrom, cell.colEnd - cell.colFrom,
                                           cell.rowEnd - cell.rowFrom, true);
                cell.extracted = true;
            }
        }
        // Returns the points in target rather than the cells in the region, so a large region with
        // few points can still fall short of minSize in extract.
        return target.size();
    }

    int extract(SeedList& seeds, float top, float bottom, float step, float tol, int minSize, float plateau)
    {
        float level = top;
        // The do-while makes at least one pass at top, even when top is below bottom.
        do {
            for (int r = 0; r < cells.size(); ++r)
                for (int c = 0; c < cells[r].size(); ++c)
                    if (std::fabs(cells[r][c].mean - level) < tol && !cells[r][c].visited) {
                        auto* cloud = new KVPointCloud<KVPointXYZ>();
                        if (gather(*cloud, r, c, tol, minSize, plateau) >= minSize)
                            seeds.append(cloud);
                        else
                            delete cloud;
                    }
            level = level - step;
        } while (level >= bottom);
        return seeds.size();
    }
};

// Points must match bitwise and in the same order.
bool samePoints(const KVPointCloud<KVPointXYZ>& a, const KVPointCloud<KVPointXYZ>& b)
{
    if (a.size() != b.size())
        return false;
    for (int i = 0; i < a.size(); ++i)
        if (std::memcmp(&a.points.at(i), &b.points.at(i), sizeof(KVPointXYZ)) != 0)
            return false;
    return true;
}

} // namespace

TEST(KVSeedExtraction, NullListAndStartOutsideTheCells)
{
    Grid g(4, 4);
    // A null list yields 0.
    EXPECT_EQ(g.histos.extractSeeds(g.matrix, nullptr, 0, 0, 1, 0.1f, 1, kNaN), 0);
    KVPointCloud<KVPointXYZ> target;
    // Start cells off the grid in any direction return 0 and leave nothing pending.
    for (const QPoint& p : { QPoint(-1, 0), QPoint(0, 4), QPoint(4, 0), QPoint(0, -3) })
        EXPECT_EQ(g.histos.gatherSeed(g.matrix, target, p.x(), p.y(), 0.1f, 0, kNaN), 0);
    EXPECT_TRUE(g.histos.pending->isEmpty());
    KVMatrixWithHistos none;
    SeedList seeds;
    // A default KVMatrixWithHistos has no cells, so nothing is found.
    EXPECT_EQ(none.extractSeeds(g.matrix, &seeds, 1, 0, 0.5f, 0.1f, 1, kNaN), 0);
}

TEST(KVSeedExtraction, PatchAtTheTopLevelIsOneSeed)
{
    Grid g(12, 12);
    g.setRect(3, 3, 5, 5, 5.0f);
    SeedList seeds;
    // The count returned is the list's size, so the nullptr already held makes the answer 2 for
    // one new seed.
    seeds.append(nullptr); // entries the list held before stay
    EXPECT_EQ(g.histos.extractSeeds(g.matrix, &seeds, 5, 5, 1, 0.1f, 10, kNaN), 2);
    ASSERT_NE(seeds[1], nullptr);
    EXPECT_EQ(seeds[1]->size(), 25);
    // The seed's 25 points leave the 12 × 12 matrix.
    EXPECT_EQ(g.matrix.size(), 144 - 25);
    EXPECT_TRUE(std::isnan(g.matrix.rows[2][2])); // the block of record (3, 3)
    EXPECT_TRUE(g.histos.pending->isEmpty());
    // A second run finds every patch cell visited and adds nothing.
    EXPECT_EQ(g.histos.extractSeeds(g.matrix, &seeds, 5, 5, 1, 0.1f, 10, kNaN), 2);
    // The result counts the non-null entries: one here, two in FreeList.
    EXPECT_EQ(KVMatrixWithHistos::freePointCloudList(seeds), 1);
}

TEST(KVSeedExtraction, SweepPassesAndDegenerateSteps)
{
    const struct
    {
        float top, bottom, step;
        int seeds;
    } cases[] = {
        { 1, 3, 1, 1 },          // top below bottom: one pass, at the top
        { 3, 1, 1, 3 },          // 3, 2, 1
        { 3, 1, 0, 1 },          // a step of 0: one pass
        { 3, 1, -1, 1 },
        { 3, 1, kNaN, 1 },
        { 3e8f, -3e8f, 1e-3f, 0 }, // too small to lower the level: one pass, nothing at 3e8
    };
    // In the last case floats near 3e8 are 32 apart, so subtracting 1e-3 leaves the level at 3e8.
    for (const auto& c : cases) {
        // Three 3 × 3 blocks with means 1, 2 and 3 side by side, so each pass at a level matching
        // a block yields one seed.
        Grid g(9, 3);
        g.setRect(0, 0, 3, 3, 1);
        g.setRect(0, 3, 3, 3, 2);
        g.setRect(0, 6, 3, 3, 3);
        SeedList seeds;
        EXPECT_EQ(g.histos.extractSeeds(g.matrix, &seeds, c.top, c.bottom, c.step, 0.1f, 1, kNaN), c.seeds)
            << c.top << " " << c.bottom << " " << c.step;
        KVMatrixWithHistos::freePointCloudList(seeds);
    }
}

TEST(KVSeedExtraction, SmallRegionsAndPointlessRegions)
{
    Grid g(10, 10);
    g.setAll(-50.0f);
    g.setRect(2, 2, 1, 3, 4.0f); // 3 cells
    SeedList seeds;
    // Three cells fall short of minSize 4, so there is no seed, yet the cells are marked visited.
    EXPECT_EQ(g.histos.extractSeeds(g.matrix, &seeds, 4, 4, 1, 0.1f, 4, kNaN), 0);
    EXPECT_TRUE(g.histos.cells[2][3].visited);
    EXPECT_EQ(g.matrix.size(), 100); // nothing extracted
    g.histos.cells[2][3].mean = 3.0f; // not offered again at a lower level
    EXPECT_EQ(g.histos.extractSeeds(g.matrix, &seeds, 3, 3, 1, 0.1f, 1, kNaN), 0);

    // Enough cells, too few points: the points leave the matrix, the cloud is dropped.
    Grid h(10, 10, kNaN);
    h.setAll(-50.0f);
    // A 2 × 3 region of six cells passes minSize 5, but only one matrix cell holds a number. The
    // cloud therefore has one point and is dropped after that point has left the matrix.
    h.setRect(5, 5, 2, 3, 4.0f);
    h.matrix.rows[4][4] = 1.0f; // the block of (5, 5)
    EXPECT_EQ(h.histos.extractSeeds(h.matrix, &seeds, 4, 4, 1, 0.1f, 5, kNaN), 0);
    EXPECT_EQ(h.matrix.size(), 0);
    EXPECT_TRUE(h.histos.cells[6][7].extracted);
}

TEST(KVSeedExtraction, PlateauDepthLimitsGrowthToDownhill)
{
    // Row 1, columns 1..5; every other record lies far below. Each has one point.
    Grid g(6, 2);
    g.setAll(-9.0f);
    const float means[] = { 3.0f, 2.9f, 2.95f, 2.85f, 2.9f };
    for (int c = 0; c < 5; ++c)
        g.histos.cells[1][c + 1].mean = means[c];
    // These copies are taken before the first gather, so they keep fresh visited flags for the
    // second run.
    KVMatrixWithHistos copy(g.histos);
    KVMatrixCloud other;
    other = g.matrix;
    KVPointCloud<KVPointXYZ> flat, downhill;
    // Neighbours in the row differ by less than 0.2, so with a NaN plateau all five cells join,
    // one point each.
    EXPECT_EQ(g.histos.gatherSeed(g.matrix, flat, 1, 1, 0.2f, 1, kNaN), 5);
    // With depth 0 every cell at or below the start goes only down: 3 -> 2.9, then stop.
    EXPECT_EQ(copy.gatherSeed(other, downhill, 1, 1, 0.2f, 1, 0.0f), 2);
    EXPECT_TRUE(copy.cells[1][2].visited);
    EXPECT_FALSE(copy.cells[1][3].visited);
    // A difference equal to the tolerance does not join.
    KVMatrixWithHistos edge(g.histos);
    // This copy carries the flags set by the first gather, so they are cleared first.
    for (auto& row : edge.cells)
        for (HistoCell& c : row)
            c.visited = false;
    edge.cells[1][2].mean = 2.5f;
    KVPointCloud<KVPointXYZ> none;
    // 3 - 2.5 is exactly 0.5, which is not below tol 0.5, so the region is one cell, short of
    // minSize 2.
    EXPECT_EQ(edge.gatherSeed(g.matrix, none, 1, 1, 0.5f, 2, kNaN), 0);
}

TEST(KVSeedExtraction, LongChainAndLargeFlatRegion)
{
    // A chain of 501 cells along row 1: one region, well beyond the depth limit.
    Grid chain(501, 2);
    chain.setAll(-9.0f);
    chain.setRect(1, 0, 1, 501, 1.0f);
    KVMatrixWithHistos copy(chain.histos);
    KVPointCloud<KVPointXYZ> target;
    // 501 cells give 500 points because record column 0 maps to matrix column -1, which has no
    // block. minSize 501 passes and 502 fails, so the region holds exactly 501 cells despite the
    // depth limit of 201.
    EXPECT_EQ(chain.histos.gatherSeed(chain.matrix, target, 1, 0, 0.1f, 501, kNaN), 500);
    EXPECT_EQ(copy.gatherSeed(chain.matrix, target, 1, 0, 0.1f, 502, kNaN), 0);

    // A chain snaking through a grid: 20 full rows and 20 single connecting cells.
    Grid snake(40, 40);
    snake.setAll(-9.0f);
    for (int r = 0; r < 40; r += 2) {
        snake.setRect(r, 0, 1, 40, 1.0f);
        // Every even row is full, and one cell in the odd row below joins it to the next at
        // alternating right and left ends: 20 × 40 + 20 = 820 cells.
        snake.histos.cells[r + 1][(r / 2) % 2 == 0 ? 39 : 0].mean = 1.0f;
    }
    KVMatrixWithHistos snakeCopy(snake.histos);
    KVPointCloud<KVPointXYZ> snakePoints;
    // minSize 820 passes and 821 fails, so the snake is gathered whole as one region.
    EXPECT_GT(snake.histos.gatherSeed(snake.matrix, snakePoints, 0, 0, 0.1f, 820, kNaN), 0);
    EXPECT_EQ(snakeCopy.gatherSeed(snake.matrix, snakePoints, 0, 0, 0.1f, 821, kNaN), 0);

    SeedList seeds;
    Grid flat(1000, 1000);
    flat.setAll(2.0f);
    // All million cells form one region; the first record row and column have no matrix block,
    // which leaves 999 × 999 points.
    EXPECT_EQ(flat.histos.extractSeeds(flat.matrix, &seeds, 2, 2, 1, 0.1f, 1000, kNaN), 1);
    EXPECT_EQ(seeds[0]->size(), 999 * 999);
    EXPECT_EQ(flat.matrix.size(), 1000 * 1000 - 999 * 999);
    KVMatrixWithHistos::freePointCloudList(seeds);
}

TEST(KVSeedExtraction, FreeList)
{
    SeedList list;
    list << new KVPointCloud<KVPointXYZ>() << nullptr << new KVPointCloud<KVPointXYZ>();
    *list[0] += KVPointXYZ(1, 2, 3);
    EXPECT_EQ(KVMatrixWithHistos::freePointCloudList(list), 2);
}

TEST(KVSeedExtraction, MatchesLiteralGrowthOnRandomGrids)
{
    // A fixed seed makes every round's grid reproducible.
    std::mt19937 rng(2026u);
    std::uniform_real_distribution<float> jitter(-0.04f, 0.04f);
    std::uniform_real_distribution<float> height(-2, 2);
    const float plateaus[] = { kNaN, 0.0f, 0.5f, 1.5f };
    for (int round = 0; round < 24; ++round) {
        const int nx = 20 + int(rng() % 60);
        const int ny = 20 + int(rng() % 60);
        KVMatrixCloud matrix;
        ASSERT_TRUE(matrix.initMatrix(nx, ny, 0.5f, 0, 0, 0, 0, 0, 0));
        for (int r = 0; r < ny; ++r)
            for (int c = 0; c < nx; ++c)
                matrix.rows[r][c] = (rng() % 7 == 0) ? kNaN : height(rng);
        KVMatrixWithHistos h;
        h.calcFromMatrixCloud(matrix, 1 + round % 3, 0, nullptr, nullptr);
        // Bands of levels make large regions (beyond the depth limit), holes cut them.
        const int bandR = 5 + int(rng() % 30), bandC = 5 + int(rng() % 30);
        for (int r = 0; r < ny; ++r)
            for (int c = 0; c < nx; ++c) {
                // Means follow rectangular bands at 0, 0.5, 1, 1.5 and 2, with jitter below tol,
                // so each band grows into a region beyond the depth limit while neighbouring
                // bands, 0.5 apart, stay separate.
                float m = 0.5f * float((r / bandR + c / bandC) % 5) + jitter(rng);
                if (round % 2 == 1)
                    m -= 0.01f * float(r % 9); // slopes for the downhill mode
                if (rng() % 40 == 0)
                    m = kNaN;
                h.cells[r][c].mean = m;
            }
        KVMatrixCloud literalMatrix;
        literalMatrix = matrix;
        LiteralSeeds literal(h, literalMatrix);
        // plateau cycles through NaN, 0, 0.5 and 1.5, covering the fully flat and the
        // downhill-only modes.
        const float plateau = plateaus[round % 4];
        const int minSize = 1 + int(rng() % 6);
        SeedList got, expected;
        h.extractSeeds(matrix, &got, 2.0f, 0.0f, 0.5f, 0.1f, minSize, plateau);
        literal.extract(expected, 2.0f, 0.0f, 0.5f, 0.1f, minSize, plateau);
        // Seeds, visited and extracted flags and every leftover matrix value must match the
        // literal version exactly.
        ASSERT_EQ(got.size(), expected.size()) << "round " << round;
        for (int k = 0; k < got.size(); ++k)
            ASSERT_TRUE(samePoints(*got[k], *expected[k])) << "round " << round << " seed " << k;
        for (int r = 0; r < ny; ++r)
            for (int c = 0; c < nx; ++c) {
                ASSERT_EQ(h.cells[r][c].visited, literal.cells[r][c].visited);
                ASSERT_EQ(h.cells[r][c].extracted, literal.cells[r][c].extracted);
                const float a = matrix.rows[r][c], b = literalMatrix.rows[r][c];
                ASSERT_TRUE(std::memcmp(&a, &b, sizeof a) == 0);
            }
        KVMatrixWithHistos::freePointCloudList(got);
        KVMatrixWithHistos::freePointCloudList(expected);
    }
}
