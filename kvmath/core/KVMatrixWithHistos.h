#pragma once

#include "KVMathGlobal.h"
#include "KVMatrixCloud.h"
#include "KVPointCloud.h"

#include <QList>
#include <QPoint>
#include <QVector>

#include <vector>

namespace KVMath {

// The record of one grid cell: the mean height of the block of matrix cells that
// ends just before it (rows rowFrom .. rowEnd-1, columns colFrom .. colEnd-1), and
// the marks of the seed extraction.
struct HistoCell
{
    float mean;    // 0 for a block without values, NaN once cut
    int colFrom;
    int colEnd;    // the cell's own column
    int rowFrom;
    int rowEnd;    // the cell's own row
    bool visited;  // taken into a region
    bool extracted; // its block moved into a seed
};

// Windowed means over a KVMatrixCloud, the cutting of edge effects at its borders,
// and the growing of seed regions on it. Every operation that takes a matrix expects
// the one the means were computed from: the blocks index into it.
class KVMATH_EXPORT KVMatrixWithHistos
{
public:
    KVMatrixWithHistos();
    // Copies the cells and the mean range; each object keeps a pending list of its own.
    KVMatrixWithHistos(const KVMatrixWithHistos& other);
    KVMatrixWithHistos& operator=(const KVMatrixWithHistos& other);
    ~KVMatrixWithHistos();

    // One record per matrix cell with the mean of its window × window block (rows
    // then columns, summed in float). The int after `window` has no effect. The
    // outputs may be null. Returns the number of rows.
    int calcFromMatrixCloud(KVMatrixCloud& matrix, int window, int unused, float* minOut, float* maxOut);
    // In the outer third at each border, cuts neighbouring pairs whose inner mean
    // rises less than minRise over the outer one: both means become NaN and both
    // cells' blocks (widened by their own row and column) are blanked in the matrix.
    // A pair with a mean already NaN is passed over. Returns the trimmed cells plus
    // one per cut outside the first scan.
    int cutEdgeEffects(KVMatrixCloud& matrix, float minRise);
    // One point (j·step, mean, i·step) per cell whose mean is a number other than 0.
    int toPointCloud(KVPointCloud<KVPointXYZ>& cloud, float step) const;

    // Sweeps a level from topLevel down to bottomLevel by levelStep; every unvisited
    // cell within tolerance of the level starts a region, and each region yielding at
    // least minSize points is appended to *seeds as a new cloud the caller owns. A step
    // that is not a positive number, or no longer lowers the level, ends the sweep
    // after the pass at the level reached. Returns the list's length; 0 for null.
    int extractSeeds(KVMatrixCloud& matrix, QList<KVPointCloud<KVPointXYZ>*>* seeds, float topLevel,
                     float bottomLevel, float levelStep, float tolerance, int minSize, float plateauDepth);
    // Grows the region of the start cell; a region of at least minSize cells has its
    // blocks moved from the matrix into target. Returns target's point count, or 0
    // for a smaller region or a start cell outside the cells.
    int gatherSeed(KVMatrixCloud& matrix, KVPointCloud<KVPointXYZ>& target, int row, int column, float tolerance,
                   int minSize, float plateauDepth);
    // Frees the clouds of the list (null entries skipped); returns how many. The
    // caller's list keeps the now invalid pointers.
    static int freePointCloudList(QList<KVPointCloud<KVPointXYZ>*> list);

    QVector<QVector<HistoCell>> cells;
    float minMean;
    float maxMean;
    QList<QPoint>* pending; // owned; x = row, y = column

protected:
    // Nested visits deeper than this wait on pending, so the stack stays bounded.
    static constexpr int kDepthLimit = 201;

    void recFindNeighbours(QList<QPoint>& region, int row, int column, float reference, float tolerance,
                           float plateauDepth, int depth);

private:
    // Rows are read up to row 0's length, the grid's width.
    bool isCell(int row, int column) const
    {
        return row >= 0 && row < cells.size() && column >= 0 && column < cells.at(row).size()
               && column < cells.at(0).size();
    }
    bool isPending(int row, int column) const;
    void addPending(int row, int column);
    QPoint takePending();
    void clearPending();

    // While gatherSeed runs, one mark per cell of the grid that says whether the cell
    // waits on pending, so the membership test before each insert costs no search.
    std::vector<quint8> pendingMarks;
    int marksColumns = 0;
    bool marksActive = false;
};

} // namespace KVMath
