/*
 * Keeps a height grid in ny separately allocated rows of nx floats, with NaN for empty cells, and
 * edits or exports it in place. initMatrix must run before cells are written: it sizes the grid,
 * fills it with NaN and sets step and bounds. clear, or a failed allocation, returns the object to
 * the rowless state that the other methods check for first. The window methods pass their ranges
 * through clip, so requests reaching outside the grid shrink to the part inside.
 */
#include "KVMatrixCloud.h"

#include <algorithm>
#include <cmath>
#include <new>

namespace KVMath {

namespace {

// The part [from, from + count) of [0, size), as a begin and an end.
void clip(qint64 from, qint64 count, int size, int& begin, int& end)
{
    // The sums run in 64 bits, so from + count cannot overflow. Examples with size 10: from -2,
    // count 5 gives [0, 3); from 8, count 5 gives [8, 10); from 12 gives begin = end = 10. A
    // negative count leaves end at begin, an empty range.
    const qint64 b = std::max<qint64>(from, 0);
    const qint64 e = std::min<qint64>(from + count, size);
    begin = int(std::min<qint64>(b, size));
    end = int(std::max<qint64>(e, begin));
}

} // namespace

KVMatrixCloud::KVMatrixCloud()
    : rows(nullptr), nx(-1), ny(-1), step(kNaN), minX(kNaN), maxX(kNaN), minY(kNaN), maxY(kNaN), minZ(kNaN),
      maxZ(kNaN)
{
}

KVMatrixCloud::~KVMatrixCloud()
{
    clear();
}

KVMatrixCloud& KVMatrixCloud::operator=(const KVMatrixCloud& other)
{
    // Without this, self-assignment would reuse the rows and refill them with NaN before copying
    // from them.
    if (this == &other)
        return *this;
    // A rowless source leaves a rowless target that still takes the source's bounds; its step
    // stays NaN, as clear sets it.
    if (!other.rows) {
        clear();
        minX = other.minX;
        maxX = other.maxX;
        minY = other.minY;
        maxY = other.maxY;
        minZ = other.minZ;
        maxZ = other.maxZ;
        return *this;
    }
    // initMatrix reuses the rows when the sizes match and fills every cell with NaN; if it fails,
    // the target stays rowless and nothing is copied.
    if (initMatrix(other.nx, other.ny, other.step, other.minX, other.maxX, other.minY, other.maxY, other.minZ,
                   other.maxZ)) {
        for (int r = 0; r < ny; ++r)
            std::copy(other.rows[r], other.rows[r] + nx, rows[r]);
    }
    return *this;
}

bool KVMatrixCloud::initMatrix(int nx_, int ny_, float step_, float minX_, float maxX_, float minY_, float maxY_,
                               float minZ_, float maxZ_)
{
    // A grid of the same size keeps its storage: refilling it is all a new one needs.
    const bool reuse = rows && nx == nx_ && ny == ny_;
    if (!reuse) {
        clear();
        if (nx_ < 0 || ny_ < 0)
            return false;
        float** newRows = new (std::nothrow) float*[ny_];
        if (!newRows)
            return false;
        for (int r = 0; r < ny_; ++r) {
            newRows[r] = new (std::nothrow) float[nx_];
            // A failed row frees the rows allocated so far and the table, so the object stays
            // rowless, as clear left it.
            if (!newRows[r]) {
                for (int k = 0; k < r; ++k)
                    delete[] newRows[k];
                delete[] newRows;
                return false;
            }
        }
        rows = newRows;
    }
    for (int r = 0; r < ny_; ++r)
        std::fill(rows[r], rows[r] + nx_, kNaN);
    nx = nx_;
    ny = ny_;
    step = step_;
    minX = minX_;
    maxX = maxX_;
    minY = minY_;
    maxY = maxY_;
    minZ = minZ_;
    maxZ = maxZ_;
    return true;
}

void KVMatrixCloud::clear()
{
    if (rows) {
        for (int r = 0; r < ny; ++r)
            delete[] rows[r];
        delete[] rows;
    }
    rows = nullptr;
    // nx and ny of -1 make the size check in initMatrix fail, so the next call allocates anew.
    nx = ny = -1;
    step = kNaN;
}

int KVMatrixCloud::size() const
{
    if (!rows || ny < 1)
        return 0;
    int count = 0;
    for (int r = 0; r < ny; ++r)
        for (int c = 0; c < nx; ++c)
            count += std::isnan(rows[r][c]) ? 0 : 1;
    return count;
}

void KVMatrixCloud::reflect()
{
    if (!rows)
        return;
    // Negates each height, mirroring the grid about value 0; empty cells stay NaN.
    for (int r = 0; r < ny; ++r)
        for (int c = 0; c < nx; ++c)
            if (!std::isnan(rows[r][c]))
                rows[r][c] *= -1.0f;
}

int KVMatrixCloud::toPointCloud(KVPointCloud<KVPointXYZ>& cloud) const
{
    if (!cloud.isEmpty())
        cloud.clear();
    if (!rows)
        return cloud.size();
    for (int r = 0; r < ny; ++r) {
        const float z = float(r) * step;
        for (int c = 0; c < nx; ++c)
            if (!std::isnan(rows[r][c]))
                cloud += KVPointXYZ(float(c) * step, rows[r][c], z);
    }
    return cloud.size();
}

int KVMatrixCloud::extractToPointCloud(KVPointCloud<KVPointXYZ>& cloud, int colFrom, int rowFrom, int colCount,
                                       int rowCount, bool remove)
{
    // Points are added to whatever the cloud already holds; with remove, a second extraction of
    // the same window adds nothing.
    if (!rows)
        return cloud.size();
    int r0, r1, c0, c1;
    clip(rowFrom, rowCount, ny, r0, r1);
    clip(colFrom, colCount, nx, c0, c1);
    for (int r = r0; r < r1; ++r) {
        const float z = float(r) * step;
        float* row = rows[r];
        for (int c = c0; c < c1; ++c) {
            if (std::isnan(row[c]))
                continue;
            cloud += KVPointXYZ(float(c) * step, row[c], z);
            if (remove)
                row[c] = kNaN;
        }
    }
    return cloud.size();
}

int KVMatrixCloud::trim(int colFrom, int colTo, int rowFrom, int rowTo)
{
    if (!rows)
        return 0;
    int r0, r1, c0, c1;
    // The counts are built in 64 bits, so To − From + 1 cannot overflow. colFrom 3 with colTo 5
    // gives count 3, columns 3 to 5; a To below From gives an empty range and a return of 0.
    clip(rowFrom, qint64(rowTo) - rowFrom + 1, ny, r0, r1);
    clip(colFrom, qint64(colTo) - colFrom + 1, nx, c0, c1);
    for (int r = r0; r < r1; ++r)
        std::fill(rows[r] + c0, rows[r] + c1, kNaN);
    return (r1 - r0) * (c1 - c0);
}

int KVMatrixCloud::trim(int minCol, int maxCol, float minValue, float maxValue, int minRow, int maxRow)
{
    if (!rows)
        return 0;
    int blanked = 0;
    for (int r = 0; r < ny; ++r) {
        const bool rowOut = (minRow > 0 && r < minRow) || (maxRow > 0 && r > maxRow);
        for (int c = 0; c < nx; ++c) {
            const float v = rows[r][c];
            if (std::isnan(v))
                continue;
            // NaN limits fail their comparison and so are off.
            if (rowOut || (minCol > 0 && c < minCol) || (maxCol > 0 && c > maxCol) || v < minValue || v > maxValue) {
                rows[r][c] = kNaN;
                ++blanked;
            }
        }
    }
    return blanked;
}

void KVMatrixCloud::clearEdgeEffect()
{
    if (!rows || ny < 1)
        return;
    // Per column, the highest cell is found from row ny/5 on, ties going to the later row; a
    // column with no value of 0 or more there keeps p = 0. Then the lowest cell before the peak
    // and the lowest after it are found, ties going toward the peak, and everything outside the
    // two is blanked. NaN cells fail every comparison and are never chosen. Example, ny = 5,
    // column [1, 0, 3, 5, 2]: peak 5 at row 3, low 0 at row 1, low 2 at row 4, leaving [NaN, 0, 3,
    // 5, 2].
    for (int c = 0; c < nx; ++c) {
        float peak = 0.0f;
        int p = 0;
        // The first fifth takes no part in the peak search.
        for (int r = ny / 5; r < ny; ++r) {
            const float v = rows[r][c];
            if (v >= peak) {
                peak = v;
                p = r;
            }
        }
        float low = peak;
        int left = 0;
        for (int r = 0; r < p; ++r) {
            const float v = rows[r][c];
            if (v <= low) {
                low = v;
                left = r;
            }
        }
        low = peak;
        int right = ny - 1;
        for (int r = ny - 1; r > p; --r) {
            const float v = rows[r][c];
            if (v <= low) {
                low = v;
                right = r;
            }
        }
        for (int r = 0; r < left; ++r)
            rows[r][c] = kNaN;
        for (int r = right + 1; r < ny; ++r)
            rows[r][c] = kNaN;
    }
}

} // namespace KVMath
