/*
 * Builds one HistoCell per cell of a KVMatrixCloud, holding the mean of the block above and to the
 * left of it, then works on the records and the matrix together. calcFromMatrixCloud must run
 * first, and it resets the visited and extracted marks. cutEdgeEffects blanks border blocks.
 * extractSeeds sweeps levels and calls gatherSeed, which grows regions through recFindNeighbours
 * and moves their blocks out of the matrix. Recursion deeper than kDepthLimit parks cells on the
 * pending list, which gatherSeed drains until the region is complete.
 */
#include "KVMatrixWithHistos.h"

#include <algorithm>
#include <climits>
#include <cmath>
#include <utility>

namespace KVMath {

namespace {

int blockStart(int index, int window)
{
    // 64-bit arithmetic keeps index − window from overflowing. Example: index 7, window 3 gives 4;
    // index 1 gives 0. A negative window gives a start past index, so the block is empty.
    const qint64 from = qint64(index) - window;
    return int(std::min<qint64>(std::max<qint64>(from, 0), INT_MAX));
}

} // namespace

KVMatrixWithHistos::KVMatrixWithHistos() : minMean(kNaN), maxMean(kNaN), pending(new QList<QPoint>()) {}

KVMatrixWithHistos::KVMatrixWithHistos(const KVMatrixWithHistos& other)
    : cells(other.cells), minMean(other.minMean), maxMean(other.maxMean), pending(new QList<QPoint>())
{
}

KVMatrixWithHistos& KVMatrixWithHistos::operator=(const KVMatrixWithHistos& other)
{
    if (this != &other) {
        cells = other.cells;
        minMean = other.minMean;
        maxMean = other.maxMean;
        clearPending();
    }
    return *this;
}

KVMatrixWithHistos::~KVMatrixWithHistos()
{
    delete pending;
}

int KVMatrixWithHistos::calcFromMatrixCloud(KVMatrixCloud& matrix, int window, int, float* minOut, float* maxOut)
{
    minMean = maxMean = kNaN;
    // The rows' storage is reused when the object computes again.
    QVector<QVector<HistoCell>> previous;
    // Swapping out the old rows lets each new row take over an old row's storage; old rows beyond
    // ny are dropped along with previous.
    previous.swap(cells);
    const int ny = matrix.rows ? matrix.ny : 0;
    const int nx = matrix.rows ? matrix.nx : 0;
    for (int i = 0; i < ny; ++i) {
        QVector<HistoCell> row;
        if (i < previous.size())
            row.swap(previous[i]);
        row.resize(nx);
        HistoCell* out = row.data();
        const int rowFrom = blockStart(i, window);
        for (int j = 0; j < nx; ++j) {
            const int colFrom = blockStart(j, window);
            // Rows, then columns, summed in float.
            float sum = 0.0f;
            int count = 0;
            // The block is rows rowFrom..i−1 and columns colFrom..j−1, without the cell's own row
            // and column, so row 0 and column 0 get empty blocks. Example, window 2, cell (3, 4):
            // rows 1–2 and columns 2–3, four cells.
            for (int r = rowFrom; r < i; ++r) {
                const float* cellsOfRow = matrix.rows[r];
                for (int c = colFrom; c < j; ++c) {
                    const float v = cellsOfRow[c];
                    if (!std::isnan(v)) {
                        sum += v;
                        ++count;
                    }
                }
            }
            // A block with no values gets mean 0, and these zeros enter minMean and maxMean like
            // any other mean.
            const float mean = count > 0 ? sum / count : 0.0f;
            out[j] = HistoCell{ mean, colFrom, j, rowFrom, i, false, false };
            if (std::isnan(maxMean) || mean > maxMean)
                maxMean = mean;
            if (std::isnan(minMean) || mean < minMean)
                minMean = mean;
        }
        cells.append(std::move(row));
    }
    if (maxOut)
        *maxOut = maxMean;
    if (minOut)
        *minOut = minMean;
    return cells.size();
}

int KVMatrixWithHistos::cutEdgeEffects(KVMatrixCloud& matrix, float minRise)
{
    const int nR = cells.size();
    if (nR == 0)
        return 0;
    const int nC = cells.at(0).size();
    int total = 0;
    // A pair is cut when the inner mean rises by less than minRise over the outer one, and also
    // when it falls. trim takes colEnd and rowEnd inclusively, so the blanked area adds the cell's
    // own row and column. Its count includes empty cells, and cells are counted again where blocks
    // overlap.
    auto judge = [&](int outerRow, int outerCol, int innerRow, int innerCol, bool extra) {
        if (!isCell(outerRow, outerCol) || !isCell(innerRow, innerCol))
            return;
        HistoCell& outer = cells[outerRow][outerCol];
        HistoCell& inner = cells[innerRow][innerCol];
        // A NaN mean (cut before) fails the test: the pair is passed over.
        if (!(inner.mean - outer.mean < minRise))
            return;
        outer.mean = kNaN;
        inner.mean = kNaN;
        total += matrix.trim(outer.colFrom, outer.colEnd, outer.rowFrom, outer.rowEnd);
        total += matrix.trim(inner.colFrom, inner.colEnd, inner.rowFrom, inner.rowEnd);
        if (extra)
            ++total;
    };
    // In each pair, outer is the border side. After a cut both means are NaN, so the next pair
    // sharing that cell is skipped. Example, nR = 9: the top pairs are (0,1) and (1,2), the bottom
    // pairs (8,7) and (7,6).
    for (int c = 0; c < nC; ++c) {
        for (int r = 1; r <= nR / 3 - 1; ++r)
            judge(r - 1, c, r, c, false);
        for (int r = nR - 2; r >= 2 * nR / 3; --r)
            judge(r + 1, c, r, c, true);
    }
    for (int r = 0; r < nR; ++r) {
        for (int c = 1; c <= nC / 3 - 1; ++c)
            judge(r, c - 1, r, c, true);
        for (int c = nC - 2; c >= 2 * nC / 3; --c)
            judge(r, c + 1, r, c, true);
    }
    return total;
}

int KVMatrixWithHistos::toPointCloud(KVPointCloud<KVPointXYZ>& cloud, float step) const
{
    if (!cloud.isEmpty())
        cloud.clear();
    for (int i = 0; i < cells.size(); ++i) {
        const QVector<HistoCell>& row = cells.at(i);
        for (int j = 0; j < row.size(); ++j) {
            const float mean = row.at(j).mean;
            if (!std::isnan(mean) && mean != 0.0f)
                cloud += KVPointXYZ(float(j) * step, mean, float(i) * step);
        }
    }
    return cloud.size();
}

int KVMatrixWithHistos::extractSeeds(KVMatrixCloud& matrix, QList<KVPointCloud<KVPointXYZ>*>* seeds, float topLevel,
                                     float bottomLevel, float levelStep, float tolerance, int minSize,
                                     float plateauDepth)
{
    if (!seeds)
        return 0;
    float level = topLevel;
    for (;;) {
        for (int r = 0; r < cells.size(); ++r) {
            for (int c = 0; c < cells.at(r).size(); ++c) {
                const HistoCell& cell = cells.at(r).at(c);
                // NaN means fail this test. Cells stay visited across levels, even when their
                // region was too small, so no cell starts or joins a second region until
                // calcFromMatrixCloud runs again.
                if (!(std::fabs(cell.mean - level) < tolerance) || cell.visited)
                    continue;
                auto* cloud = new KVPointCloud<KVPointXYZ>();
                // gatherSeed returns 0 for a region of fewer than minSize cells; otherwise its
                // point count must also reach minSize.
                if (gatherSeed(matrix, *cloud, r, c, tolerance, minSize, plateauDepth) >= minSize)
                    seeds->append(cloud);
                else
                    delete cloud;
            }
        }
        // A step that is not positive, or too small to lower the level in float,
        // would never end the sweep.
        const float next = level - levelStep;
        if (!(levelStep > 0.0f) || !(next < level))
            break;
        level = next;
        // Example: top 10, bottom 8, step 1 sweeps levels 10, 9 and 8. A NaN bottomLevel stops the
        // sweep after the first pass.
        if (!(level >= bottomLevel))
            break;
    }
    return seeds->size();
}

int KVMatrixWithHistos::gatherSeed(KVMatrixCloud& matrix, KVPointCloud<KVPointXYZ>& target, int row, int column,
                                   float tolerance, int minSize, float plateauDepth)
{
    clearPending();
    const int nR = cells.size();
    const int nC = nR > 0 ? cells.at(0).size() : 0;
    if (row < 0 || row >= nR || column < 0 || column >= nC || !isCell(row, column))
        return 0;
    // The marks are indexed row·marksColumns + column, so they are rebuilt when the shape changes,
    // even at an equal total such as 4×6 and 6×4.
    if (pendingMarks.size() != size_t(nR) * size_t(nC) || marksColumns != nC) {
        pendingMarks.assign(size_t(nR) * size_t(nC), 0);
        marksColumns = nC;
    }
    marksActive = true;

    const float reference = cells.at(row).at(column).mean;
    QList<QPoint> region;
    addPending(row, column);
    // Last in, first out throughout.
    while (!pending->isEmpty()) {
        const QPoint p = takePending();
        recFindNeighbours(region, p.x(), p.y(), reference, tolerance, plateauDepth, 0);
    }
    marksActive = false;

    if (region.size() < minSize)
        return 0;
    constexpr int kLookAhead = 16;
    for (int k = 0; k < region.size(); ++k) {
        // The region's order wanders over the grid: fetch the records a little ahead.
        if (k + kLookAhead < region.size()) {
            const QPoint& ahead = region.at(k + kLookAhead);
            __builtin_prefetch(cells.at(ahead.x()).constData() + ahead.y());
        }
        const QPoint& p = region.at(k);
        HistoCell& cell = cells[p.x()][p.y()];
        if (cell.extracted)
            continue;
        // Neighbouring blocks overlap. Because remove blanks the cells taken, each matrix cell
        // goes into a seed at most once. The counts are half-open, so the cell's own row and
        // column are not taken.
        matrix.extractToPointCloud(target, cell.colFrom, cell.rowFrom, cell.colEnd - cell.colFrom,
                                   cell.rowEnd - cell.rowFrom, true);
        cell.extracted = true;
    }
    return target.size();
}

void KVMatrixWithHistos::recFindNeighbours(QList<QPoint>& region, int row, int column, float reference,
                                           float tolerance, float plateauDepth, int depth)
{
    ++depth;
    // A cell parked on pending is not yet visited; isPending stops a second path from parking it
    // twice.
    if (!isCell(row, column) || cells.at(row).constData()[column].visited)
        return;
    if (depth > kDepthLimit) {
        if (!isPending(row, column))
            addPending(row, column);
        return;
    }
    region.append(QPoint(row, column));
    HistoCell& cell = cells[row][column];
    cell.visited = true;
    const float mean = cell.mean;

    // Near the reference level (less than plateauDepth below it, or with a NaN plateauDepth),
    // neighbours join up or down within tolerance; deeper down, only strictly lower ones join.
    // Example: reference 10, plateauDepth 2, tolerance 0.5. At mean 9, a neighbour of 9.3 joins;
    // at 7.5, a neighbour of 7.2 joins and one of 7.8 does not.
    const bool flat = std::isnan(plateauDepth) || reference - mean < plateauDepth;
    auto joins = [&](int r, int c) {
        if (!isCell(r, c))
            return false;
        const HistoCell& n = cells.at(r).constData()[c];
        if (n.visited)
            return false;
        // Neighbours are compared with the current cell's mean, not with the reference, so the
        // region can drift step by step.
        const float d = mean - n.mean;
        return flat ? std::fabs(d) < tolerance : (0.0f < d && d < tolerance);
    };
    const int nR = cells.size();
    const int nC = cells.at(0).size();
    if (column > 0 && joins(row, column - 1))
        recFindNeighbours(region, row, column - 1, reference, tolerance, plateauDepth, depth);
    if (column < nC - 1 && joins(row, column + 1))
        recFindNeighbours(region, row, column + 1, reference, tolerance, plateauDepth, depth);
    if (row > 0 && joins(row - 1, column))
        recFindNeighbours(region, row - 1, column, reference, tolerance, plateauDepth, depth);
    if (row < nR - 1 && joins(row + 1, column))
        recFindNeighbours(region, row + 1, column, reference, tolerance, plateauDepth, depth);
}

int KVMatrixWithHistos::freePointCloudList(QList<KVPointCloud<KVPointXYZ>*> list)
{
    int freed = 0;
    for (KVPointCloud<KVPointXYZ>* cloud : list) {
        if (!cloud)
            continue;
        if (!cloud->isEmpty())
            cloud->clear();
        delete cloud;
        ++freed;
    }
    return freed;
}

bool KVMatrixWithHistos::isPending(int row, int column) const
{
    if (marksActive)
        return pendingMarks[size_t(row) * size_t(marksColumns) + size_t(column)] != 0;
    return pending->contains(QPoint(row, column));
}

void KVMatrixWithHistos::addPending(int row, int column)
{
    pending->append(QPoint(row, column));
    if (marksActive)
        pendingMarks[size_t(row) * size_t(marksColumns) + size_t(column)] = 1;
}

QPoint KVMatrixWithHistos::takePending()
{
    const QPoint p = pending->takeLast();
    if (marksActive)
        pendingMarks[size_t(p.x()) * size_t(marksColumns) + size_t(p.y())] = 0;
    return p;
}

void KVMatrixWithHistos::clearPending()
{
    // Marks are all zero outside gatherSeed; entries added meanwhile carry none.
    for (const QPoint& p : *pending) {
        const size_t index = size_t(p.x()) * size_t(marksColumns) + size_t(p.y());
        if (p.x() >= 0 && p.y() >= 0 && p.y() < marksColumns && index < pendingMarks.size())
            pendingMarks[index] = 0;
    }
    pending->clear();
}

} // namespace KVMath
