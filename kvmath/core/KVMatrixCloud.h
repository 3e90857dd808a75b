#pragma once

#include "KVMathGlobal.h"
#include "KVPointCloud.h"

namespace KVMath {

// A grid of heights: ny rows (along z) of nx float cells (along x), one step in both
// directions; NaN marks an empty cell. Cell (r, c) stands for the point
// (c·step, value, r·step), relative to the grid's first cell.
class KVMATH_EXPORT KVMatrixCloud
{
public:
    KVMatrixCloud();
    KVMatrixCloud(const KVMatrixCloud&) = delete;
    ~KVMatrixCloud();

    // A deep copy: the two grids never share rows, since each frees its own.
    KVMatrixCloud& operator=(const KVMatrixCloud& other);

    // Frees the old grid, then allocates ny rows of nx cells, all empty (NaN). False,
    // with the grid left empty, for negative sizes or when memory runs out.
    bool initMatrix(int nx, int ny, float step, float minX, float maxX, float minY, float maxY, float minZ,
                    float maxZ);
    // Frees the grid; the six bounds keep their values.
    void clear();

    // Number of cells that are not NaN.
    int size() const;
    void reflect();

    // Clears a target that holds points, then adds one point per non-empty cell,
    // rows ascending, columns ascending within a row (bounds not updated).
    int toPointCloud(KVPointCloud<KVPointXYZ>& cloud) const;
    // Appends the non-empty cells of the window (clipped to the grid), blanking them
    // when `remove`; returns the cloud's total point count.
    int extractToPointCloud(KVPointCloud<KVPointXYZ>& cloud, int colFrom, int rowFrom, int colCount, int rowCount,
                            bool remove);
    // Blanks the inclusive rectangle, clipped to the grid; returns the number of
    // cells inside the grid so written, empty ones included.
    int trim(int colFrom, int colTo, int rowFrom, int rowTo);
    // Blanks the non-empty cells outside an active limit (column and row limits
    // of 0 or less, and NaN value limits, are off); returns the number blanked.
    int trim(int minCol, int maxCol, float minValue, float maxValue, int minRow, int maxRow);
    // Per column, clears the cells beyond the lowest points on both sides of its peak.
    void clearEdgeEffect();

    float** rows; // owned: ny rows of nx cells
    int nx;
    int ny;
    float step;
    float minX, maxX, minY, maxY, minZ, maxZ;
};

} // namespace KVMath
