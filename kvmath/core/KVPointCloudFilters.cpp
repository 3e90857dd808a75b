// Density filters, edge clearing and end bands of scanned 3-D clouds (z is the
// scanning direction, one profile per z; y is the height).

#include "KVPointCloud.h"

#include "KVCellGrid.h"
#include "KVPointCloudConditions.h"
#include "KVPointRemoval.h"

#include <algorithm>
#include <array>
#include <cmath>
#include <cstdint>
#include <cstring>
#include <memory>
#include <utility>
#include <vector>

namespace KVMath {

using detail::OnlyXYZ;

namespace {

// Axes longer than this many cells are walked again instead of stored.
constexpr int64_t kMaxStoredCells = int64_t(1) << 22;
// Above this a float's square does not underflow.
constexpr float kNoUnderflow = 1e-18f;

// The arithmetic of KVPointXYZ::calcDistance for points known to have no NaN
// coordinate, inline for the filters' inner loops; the results are the same.
inline float distance(float ax, float ay, float az, float bx, float by, float bz)
{
    const float dx = ax - bx;
    const float dy = ay - by;
    const float dz = az - bz;
    return std::sqrt(dx * dx + dy * dy + dz * dz);
}

// A point of a cell, with its coordinates at hand for the cell's rule.
struct CellPoint
{
    uint64_t key; // y and z cell
    int32_t index;
    float x, y, z;
};

// The points of one cell that earlier cells left, a stretch of the slab's list.
struct Members
{
    const CellPoint* first;
    int count;
    int size() const { return count; }
    const CellPoint& operator[](size_t i) const { return first[i]; }
    const CellPoint* begin() const { return first; }
    const CellPoint* end() const { return first + count; }
};

// The largest square whose float root is still within r: since the root is
// correctly rounded and never falls as its argument grows, sqrt(q) <= r exactly
// when q <= this, for every q (NaN included). r must be a number, not negative.
float largestSquareWithin(float r)
{
    uint32_t lo = 0, hi = 0x7f800000u; // the bit patterns of 0 and infinity, in order
    while (lo < hi) {
        const uint32_t mid = lo + (hi - lo + 1) / 2;
        float q;
        std::memcpy(&q, &mid, sizeof q);
        if (std::sqrt(q) <= r)
            lo = mid;
        else
            hi = mid - 1;
    }
    float q;
    std::memcpy(&q, &lo, sizeof q);
    return q;
}

bool anyBoundNaN(const KVPointCloud<KVPointXYZ>& c)
{
    return std::isnan(c.minX) || std::isnan(c.maxX) || std::isnan(c.minY) || std::isnan(c.maxY)
           || std::isnan(c.minZ) || std::isnan(c.maxZ);
}

// The grid walk of the density filters: the cells from the cloud's bounds every
// `step`, each a cube of side cellSize or a sphere of diameter cellSize (centred
// half a cell size from its start), visited in x, y, z order. `rule` gets the
// points of each non-empty cell that earlier cells left, in ascending index order,
// and flags those to delete. Returns the number deleted, or 0 when the grid cannot
// be walked (the float walk stalls on some axis).
//
// The points are bucketed once by x cell; each such slab is then sorted by its
// y and z cells, so the working memory stays near one index per point.
template<typename Rule>
int filterCells(KVPointCloud<KVPointXYZ>& cloud, float step, float cellSize, bool spherical, Rule rule)
{
    // The points are read in place: a copy of them would cost more in fresh memory
    // than it saves in reading.
    const QList<KVPointXYZ>& pts = cloud.points;
    const size_t n = size_t(pts.size());
    const float half = cellSize / 2.0f;
    const float halfSquared = largestSquareWithin(half);

    // A sphere's candidates are taken from its bounding cube widened by a margin far
    // beyond rounding; the exact distance test decides. Points farther out than the
    // grid are in no cell, so the grid's own magnitude sets the margin.
    auto marginFor = [&](float lo, float hi) {
        if (!spherical)
            return 0.0f;
        return (std::max(std::fabs(lo), std::fabs(hi)) + 2.0f * cellSize) * (1.0f / 1048576.0f);
    };
    detail::GridAxis ax, ay, az;
    if (!ax.build(cloud.minX, cloud.maxX, step, cellSize, marginFor(cloud.minX, cloud.maxX), kMaxStoredCells)
        || !ay.build(cloud.minY, cloud.maxY, step, cellSize, marginFor(cloud.minY, cloud.maxY), kMaxStoredCells)
        || !az.build(cloud.minZ, cloud.maxZ, step, cellSize, marginFor(cloud.minZ, cloud.maxZ), kMaxStoredCells))
        return 0;
    const int64_t nx = ax.cellCount(), ny = ay.cellCount(), nz = az.cellCount();
    if (nx == 0 || ny == 0 || nz == 0)
        return 0;
    auto prepare = [&pts, n](detail::GridAxis& axis, float KVPointXYZ::*coord) {
        if (axis.stored())
            return;
        std::vector<float> v(n);
        for (size_t i = 0; i < n; ++i)
            v[i] = pts.at(int(i)).*coord;
        axis.prepare(v);
    };
    prepare(ax, &KVPointXYZ::x);
    prepare(ay, &KVPointXYZ::y);
    prepare(az, &KVPointXYZ::z);

    // Slabs: the points of each x cell, ascending, cell after cell, with their
    // coordinates, so that a slab is read from one array. Left uninitialised: every
    // entry is written once, and fresh memory is costly to touch twice.
    struct SlabPoint
    {
        int32_t index;
        float x, y, z;
    };
    std::unique_ptr<SlabPoint[]> byX;
    std::vector<std::pair<int64_t, size_t>> slabs; // x cell, end in byX
    std::vector<uint32_t> counts;
    std::vector<detail::KeyedIndex> keyed, scratch;
    int64_t f = 0, l = -1;
    float s0 = 0.0f;
    // The x slabs of a point: its candidate x cells; for spheres only those whose
    // centre lies within half a cell size in x (the distance is at least |dx|, while
    // dx * dx does not underflow).
    auto forXCells = [&](size_t p, float x, auto&& visit) {
        if (!ax.cellsOf(p, x, f, l, s0))
            return;
        float sx = s0;
        for (int64_t i = f; i <= l; ++i, sx = sx + step) {
            if (spherical) {
                const float dx = x - (sx + half);
                if (std::fabs(dx) > half && half > kNoUnderflow)
                    continue;
            }
            visit(i);
        }
    };
    if (nx <= 4 * int64_t(n) + 1024) {
        // Counted, then placed.
        std::vector<uint32_t> begin(size_t(nx) + 1, 0);
        for (size_t p = 0; p < n; ++p)
            forXCells(p, pts.at(int(p)).x, [&](int64_t i) { ++begin[size_t(i) + 1]; });
        for (size_t i = 1; i < begin.size(); ++i)
            begin[i] += begin[i - 1];
        byX.reset(new SlabPoint[begin.back()]);
        std::vector<uint32_t> next(begin.begin(), begin.end() - 1);
        for (size_t p = 0; p < n; ++p) {
            const KVPointXYZ& pt = pts.at(int(p));
            forXCells(p, pt.x, [&](int64_t i) {
                SlabPoint& sp = byX[next[size_t(i)]++];
                sp.index = int32_t(p);
                sp.x = pt.x;
                sp.y = pt.y;
                sp.z = pt.z;
            });
        }
        for (int64_t i = 0; i < nx; ++i)
            if (begin[size_t(i) + 1] > begin[size_t(i)])
                slabs.emplace_back(i, size_t(begin[size_t(i) + 1]));
    } else {
        for (size_t p = 0; p < n; ++p)
            forXCells(p, pts.at(int(p)).x, [&](int64_t i) { keyed.push_back({ uint64_t(i), int32_t(p) }); });
        detail::stableSortByKey(keyed, uint64_t(nx), counts, scratch);
        byX.reset(new SlabPoint[keyed.size()]);
        for (size_t e = 0; e < keyed.size(); ++e) {
            const KVPointXYZ& pt = pts.at(keyed[e].index);
            byX[e] = { keyed[e].index, pt.x, pt.y, pt.z };
            if (e + 1 == keyed.size() || keyed[e + 1].key != keyed[e].key)
                slabs.emplace_back(int64_t(keyed[e].key), e + 1);
        }
    }

    std::vector<char> doomed(n, 0);
    std::vector<CellPoint> cellPoints, cellScratch;
    int deleted = 0;
    size_t slabBegin = 0;
    for (const std::pair<int64_t, size_t>& slab : slabs) {
        const int64_t i = slab.first;
        cellPoints.clear();
        float lastZ = kNaN;
        bool lastZHas = false;
        int64_t fz = 0, lz = -1;
        float sz0 = 0.0f;
        for (size_t e = slabBegin; e < slab.second; ++e) {
            const SlabPoint& pt = byX[e];
            const int32_t p = pt.index;
            if (doomed[size_t(p)])
                continue; // deleted by an earlier slab
            int64_t fy, ly;
            float sy0;
            // A slab meets each profile in a run of points of one z: their z cells are
            // those of the point before.
            if (!(pt.z == lastZ) || !az.stored()) {
                lastZ = pt.z;
                lastZHas = az.cellsOf(size_t(p), pt.z, fz, lz, sz0);
            }
            if (!lastZHas || !ay.cellsOf(size_t(p), pt.y, fy, ly, sy0))
                continue;
            float dxx = 0.0f;
            if (spherical) {
                float sx;
                if (ax.stored()) {
                    sx = ax.startOf(i);
                } else {
                    ax.cellsOf(size_t(p), pt.x, f, l, s0);
                    sx = s0;
                    for (int64_t k = f; k < i; ++k)
                        sx = sx + step;
                }
                const float dx = pt.x - (sx + half);
                // The distance is at least |dx| (while dx * dx does not underflow).
                if (std::fabs(dx) > half && half > kNoUnderflow)
                    continue;
                dxx = dx * dx;
            }
            float sy = sy0;
            for (int64_t j = fy; j <= ly; ++j, sy = sy + step) {
                float dyy = 0.0f;
                if (spherical) {
                    const float dy = pt.y - (sy + half);
                    if (std::fabs(dy) > half && half > kNoUnderflow)
                        continue;
                    dyy = dy * dy;
                }
                float sz = sz0;
                for (int64_t k = fz; k <= lz; ++k, sz = sz + step) {
                    if (spherical) {
                        const float dz = pt.z - (sz + half);
                        if (!(dxx + dyy + dz * dz <= halfSquared))
                            continue;
                    }
                    // Filled in place: building the entry aside and copying it in stalls.
                    cellPoints.emplace_back();
                    CellPoint& cp = cellPoints.back();
                    cp.key = uint64_t(j) * uint64_t(nz) + uint64_t(k);
                    cp.index = p;
                    cp.x = pt.x;
                    cp.y = pt.y;
                    cp.z = pt.z;
                }
            }
        }
        slabBegin = slab.second;
        detail::stableSortByKey(cellPoints, uint64_t(ny) * uint64_t(nz), counts, cellScratch);
        for (size_t e = 0; e < cellPoints.size();) {
            // The cell's survivors are packed to the front of its stretch in place.
            const uint64_t key = cellPoints[e].key;
            size_t cellEnd = e, kept = e;
            for (; cellEnd < cellPoints.size() && cellPoints[cellEnd].key == key; ++cellEnd)
                if (!doomed[size_t(cellPoints[cellEnd].index)]) {
                    if (kept != cellEnd)
                        cellPoints[kept] = cellPoints[cellEnd];
                    ++kept;
                }
            const Members members{ cellPoints.data() + e, int(kept - e) };
            e = cellEnd;
            deleted += rule(members, doomed);
        }
    }
    if (deleted > 0) {
        detail::removeFlagged(cloud.points, doomed);
        cloud.zIndexValid = false;
    }
    return deleted;
}

int flagAll(const Members& members, std::vector<char>& doomed)
{
    for (const CellPoint& p : members)
        doomed[size_t(p.index)] = 1;
    return int(members.size());
}

// A point is far when every other point of its cell lies farther than maxDist
// (a point alone in its cell has no nearest neighbour and is not far).
int flagFarOrAll(const Members& members, std::vector<char>& doomed, float maxDist, int minPoints,
                 std::vector<char>& near)
{
    const int m = int(members.size());
    if (m < minPoints)
        return flagAll(members, doomed);
    if (m < 2 || std::isnan(maxDist))
        return 0;
    // Scan neighbours nearest in index first: in a scan they are the nearest in space,
    // so a point with a close neighbour is usually cleared after a probe or two.
    near.assign(size_t(m), 0);
    for (int a = 0; a < m; ++a) {
        if (near[size_t(a)])
            continue;
        const CellPoint& pa = members[size_t(a)];
        for (int off = 1; off < m && !near[size_t(a)]; ++off) {
            for (int b : { a + off, a - off }) {
                if (b < 0 || b >= m)
                    continue;
                const CellPoint& pb = members[size_t(b)];
                const float d = distance(pa.x, pa.y, pa.z, pb.x, pb.y, pb.z);
                if (!(d > maxDist)) {
                    near[size_t(a)] = 1;
                    near[size_t(b)] = 1;
                    break;
                }
            }
        }
    }
    int far = 0;
    for (char isNear : near)
        far += isNear ? 0 : 1;
    if (far == 0)
        return 0;
    if (m - far < minPoints)
        return flagAll(members, doomed);
    for (int a = 0; a < m; ++a)
        if (!near[size_t(a)])
            doomed[size_t(members[size_t(a)].index)] = 1;
    return far;
}

// The valley-to-valley stretch of one profile, its points in slice order: returns
// [left, right], the slice positions to keep.
std::pair<int, int> valleyStretch(const std::vector<float>& heights)
{
    const int m = int(heights.size());
    float top = 0.0f;
    int topIndex = 0;
    for (int i = 0; i < m; ++i) {
        if (heights[size_t(i)] >= top) {
            top = heights[size_t(i)];
            topIndex = i;
        }
    }
    int left = 0;
    float low = top;
    for (int j = 0; j < topIndex; ++j) {
        if (heights[size_t(j)] <= low) {
            low = heights[size_t(j)];
            left = j;
        }
    }
    int right = m - 1;
    low = top;
    for (int j = m - 1; j > topIndex; --j) {
        if (heights[size_t(j)] <= low) {
            low = heights[size_t(j)];
            right = j;
        }
    }
    return { left, right };
}

inline bool within(float c, float lo, float hi)
{
    return (std::isnan(lo) || c >= lo) && (std::isnan(hi) || c <= hi);
}

} // namespace

template<typename T>
template<typename U, OnlyXYZ<U>>
int KVPointCloud<T>::cubicFilter(float cellSize, int minPoints)
{
    if (points.size() < minPoints)
        return 0;
    if (!(cellSize > 0.0f))
        return 0;
    if (anyBoundNaN(*this))
        calcRange();
    if (!(maxX > minX))
        return 0;
    return filterCells(*this, cellSize, cellSize, false,
                       [minPoints](const Members& members, std::vector<char>& doomed) {
                           return int(members.size()) < minPoints ? flagAll(members, doomed) : 0;
                       });
}

template<typename T>
template<typename U, OnlyXYZ<U>>
int KVPointCloud<T>::cubicFilter2(float cellSize, float maxNeighbourDist, int minPoints, bool spherical)
{
    if (points.size() < 2)
        return 0;
    if (!(cellSize > 0.0f))
        return 0;
    if (anyBoundNaN(*this))
        calcRange();
    const float step = spherical ? cellSize / 1.41421f : cellSize;
    std::vector<char> near;
    return filterCells(*this, step, cellSize, spherical,
                       [maxNeighbourDist, minPoints, &near](const Members& members,
                                                            std::vector<char>& doomed) {
                           return flagFarOrAll(members, doomed, maxNeighbourDist, minPoints, near);
                       });
}

template<typename T>
template<typename U, OnlyXYZ<U>>
int KVPointCloud<T>::sphericalFilter2(float cellSize, float maxNeighbourDist, int minPoints)
{
    return cubicFilter2(cellSize, maxNeighbourDist, minPoints, true);
}

template<typename T>
template<typename U, OnlyXYZ<U>>
void KVPointCloud<T>::clearEdgeEffect(float zStep)
{
    calcRange();
    if (!(zStep > 0.0f) || std::isnan(minZ) || std::isnan(maxZ))
        return;
    const float slices = (maxZ - minZ) / zStep;
    // Beyond int the slice count has no meaning (and converting it would be undefined).
    if (!(slices < 2147483648.0f))
        return;
    const int64_t sliceCount = int64_t(int(slices));
    if (sliceCount <= 0)
        return;

    // Slice i holds the points with z in [zLow(i), zHigh(i)] (and x, y within the
    // bounds). Both limits grow with i, so the slices are found by walking the points
    // sorted by z, and the empty ones in between are skipped.
    const float zFrom = minZ;
    auto zLow = [zStep, zFrom](int64_t i) { return float(i) * zStep + zFrom; };
    auto zHigh = [&zLow](int64_t i) { return float(double(zLow(i)) + 0.0001); };

    std::vector<std::pair<float, int32_t>> byZ;
    byZ.reserve(size_t(points.size()));
    for (int i = 0; i < points.size(); ++i) {
        const T& p = points.at(i);
        if (!std::isnan(p.z) && within(p.x, minX, maxX) && within(p.y, minY, maxY))
            byZ.emplace_back(p.z, int32_t(i));
    }
    std::sort(byZ.begin(), byZ.end());

    std::vector<char> doomed(size_t(points.size()), 0);
    std::vector<int32_t> slice;
    std::vector<float> heights;
    std::vector<std::array<float, 3>> cut;
    bool anyDeleted = false;
    size_t pos = 0;
    int64_t i = 0;
    while (i < sliceCount) {
        const float lo = zLow(i);
        const float hi = zHigh(i);
        while (pos < byZ.size() && byZ[pos].first < lo)
            ++pos;
        if (pos == byZ.size())
            break;
        if (byZ[pos].first > hi) {
            // No slice before the first whose upper limit reaches this z can hold a point.
            const float zNext = byZ[pos].first;
            const int64_t skip = detail::partitionPointFrom(sliceCount - (i + 1), 0, [&](int64_t k) {
                return zHigh(i + 1 + k) < zNext;
            });
            i = i + 1 + skip;
            continue;
        }
        // The slice as extract would give it: the remaining points, last one first.
        slice.clear();
        for (size_t e = pos; e < byZ.size() && byZ[e].first <= hi; ++e)
            if (!doomed[size_t(byZ[e].second)])
                slice.push_back(byZ[e].second);
        if (!slice.empty()) {
            std::sort(slice.begin(), slice.end(), [](int32_t a, int32_t b) { return a > b; });
            heights.clear();
            for (int32_t p : slice)
                heights.push_back(points.at(p).y);
            const std::pair<int, int> keep = valleyStretch(heights);
            // Every cloud point equal to a point cut off goes; such points share its z,
            // so they are in this slice.
            cut.clear();
            for (int s = 0; s < int(slice.size()); ++s) {
                if (s >= keep.first && s <= keep.second)
                    continue;
                const T& p = points.at(slice[size_t(s)]);
                if (!std::isnan(p.x) && !std::isnan(p.y))
                    cut.push_back({ p.x, p.y, p.z });
            }
            if (!cut.empty()) {
                std::sort(cut.begin(), cut.end());
                for (int32_t q : slice) {
                    const T& p = points.at(q);
                    // A NaN coordinate equals nothing (and would match anything in the search).
                    if (std::isnan(p.x) || std::isnan(p.y))
                        continue;
                    if (std::binary_search(cut.begin(), cut.end(), std::array<float, 3>{ p.x, p.y, p.z })) {
                        doomed[size_t(q)] = 1;
                        anyDeleted = true;
                    }
                }
            }
        }
        ++i;
    }
    if (anyDeleted) {
        detail::removeFlagged(points, doomed);
        zIndexValid = false;
    }
}

template<typename T>
template<typename U, OnlyXYZ<U>>
float KVPointCloud<T>::extractInsulatingTape(float unused1, float unused2, float startBandFrom, float startBandTo,
                                             float endBandFrom, float endBandTo)
{
    (void)unused1;
    (void)unused2;
    calcRange();
    // Without a z range there are no ends; a NaN limit would open the cuts to every point.
    if (std::isnan(minZ) || std::isnan(maxZ))
        return kNaN;
    auto meanHeight = [](const KVPointCloud<KVPointXYZ>& band) {
        float sum = 0.0f;
        for (const KVPointXYZ& p : band.points)
            sum += p.y;
        return sum / float(band.points.size());
    };
    const float zMin = minZ, zMax = maxZ;
    KVPointCloud<KVPointXYZ> band;
    extract(band, minX, maxX, minY, maxY, zMin + startBandFrom, zMin + startBandTo, false);
    const float startMean = meanHeight(band);
    extract(band, minX, maxX, minY, maxY, zMax - endBandTo, zMax - endBandFrom, false);
    const float endMean = meanHeight(band);
    extract(band, minX, maxX, minY, maxY, zMin, zMin + 10.0f, true);
    extract(band, minX, maxX, minY, maxY, zMax - 10.0f, zMax, true);
    return (startMean + endMean) * 0.5f;
}

template int KVPointCloud<KVPointXYZ>::cubicFilter<KVPointXYZ, 0>(float, int);
template int KVPointCloud<KVPointXYZ>::cubicFilter2<KVPointXYZ, 0>(float, float, int, bool);
template int KVPointCloud<KVPointXYZ>::sphericalFilter2<KVPointXYZ, 0>(float, float, int);
template void KVPointCloud<KVPointXYZ>::clearEdgeEffect<KVPointXYZ, 0>(float);
template float KVPointCloud<KVPointXYZ>::extractInsulatingTape<KVPointXYZ, 0>(float, float, float, float, float,
                                                                              float);

} // namespace KVMath
