/*
 * Core members of the point cloud template: copying and appending, upkeep of the cached bounds,
 * simple statistics, lookups and removals by index, sorting with the z-run index, and binary
 * record I/O. Copying carries the bounds over, while appending only widens them when asked.
 * Copying, appending a cloud, removing by index and reading mark the z index invalid, and sorting
 * by z rebuilds it. Records go through the detail codec helpers, and the path writers go through
 * replaceFile.
 */
#include "KVPointCloud.h"

#include "KVRecordIO.h"
#include "KVSortRuns.h"

#include "Bounds.h"
#include "ReplaceFile.h"

#include <QFile>

#include <algorithm>
#include <cmath>
#include <limits>
#include <type_traits>

namespace KVMath {

namespace {

// True for KVPointXYZ and KVPointXYZRGB; the if constexpr branches it guards let the XY
// instantiation compile without a z member.
template<typename T>
constexpr bool hasZ = !std::is_same<T, KVPointXY>::value;

using kvcommon::widenMax;
using kvcommon::widenMin;

// An entry of the compatibility XYZ file: the 3-D point and a zero word.
struct XYZFileEntryCodec
{
    // The point's own encoding fills the first 12 bytes, and the zero word takes the last 4.
    static constexpr int size = 16;
    static void encode(const KVPointXYZ& p, uchar* dst)
    {
        detail::PointCodec<KVPointXYZ>::encode(p, dst);
        detail::putU32(dst + 12, 0);
    }
};

// One record of the cloud's type; false when it cannot hold the count or a write
// is short.
template<typename T>
bool writeCloudRecord(QIODevice& file, const QList<T>& points)
{
    using Codec = detail::PointCodec<T>;
    // A count too wide for the record's count field is refused before anything is written, so no
    // partial header reaches the file.
    if (quint64(points.size()) > detail::maxRecordCount(Codec::countBytes))
        return false;
    return detail::writeMarker(file, Codec::recordType)
           && detail::writeCount(file, Codec::countBytes, quint32(points.size())) && detail::writePoints(file, points);
}

} // namespace

template<typename T>
KVPointCloud<T>::KVPointCloud()
    : minX(kNaN), maxX(kNaN), minY(kNaN), maxY(kNaN), minZ(kNaN), maxZ(kNaN), zIndexValid(false)
{
}

// Delegating to the default constructor gives every field a value before copyFromPointCloud runs.
template<typename T>
KVPointCloud<T>::KVPointCloud(KVPointCloud<T>& other) : KVPointCloud()
{
    copyFromPointCloud(other);
}

template<typename T>
KVPointCloud<T>::~KVPointCloud() = default;

template<typename T>
void KVPointCloud<T>::operator=(const KVPointCloud<T>& other)
{
    copyFromPointCloud(other);
}

template<typename T>
void KVPointCloud<T>::copyFromPointCloud(const KVPointCloud<T>& other)
{
    // Copying a cloud onto itself keeps its points and bounds but still distrusts the z index.
    if (this == &other) {
        zIndexValid = false;
        return;
    }
    points = other.points;
    minX = other.minX;
    maxX = other.maxX;
    minY = other.minY;
    maxY = other.maxY;
    minZ = other.minZ;
    maxZ = other.maxZ;
    // The old index is kept but no longer trusted.
    zIndexValid = false;
}

template<typename T>
void KVPointCloud<T>::operator+=(const KVPointCloud<T>& other)
{
    appendFromPointCloud(other);
}

template<typename T>
void KVPointCloud<T>::appendFromPointCloud(const KVPointCloud<T>& other)
{
    // Copying first keeps this correct when other is this cloud. The bounds are not widened, so
    // they go stale until calcRange is called.
    const QList<T> copy = other.points; // other may be this cloud
    points.append(copy);
    zIndexValid = false;
}

template<typename T>
void KVPointCloud<T>::operator+=(const T& point)
{
    // Leaves both the bounds and zIndexValid as they are.
    points.append(point);
}

template<typename T>
void KVPointCloud<T>::append(const T& point, bool widen)
{
    points.append(point);
    if (widen) {
        // updateRange takes a non-const reference, so it is given a copy of the point.
        T copy = point;
        updateRange(copy);
    }
}

template<typename T>
void KVPointCloud<T>::clear()
{
    points.clear();
    // zIndex and zIndexValid are left untouched.
    minX = maxX = minY = maxY = minZ = maxZ = kNaN;
}

template<typename T>
void KVPointCloud<T>::updateRange(T& point)
{
    widenMin(minX, point.x);
    widenMax(maxX, point.x);
    widenMin(minY, point.y);
    widenMax(maxY, point.y);
    if constexpr (hasZ<T>) {
        widenMin(minZ, point.z);
        widenMax(maxZ, point.z);
    }
}

template<typename T>
void KVPointCloud<T>::calcRange()
{
    // The bounds are reset first so that old values cannot survive; an empty cloud ends with NaN
    // bounds. For XY clouds minZ and maxZ keep whatever they held.
    minX = maxX = minY = maxY = kNaN;
    if constexpr (hasZ<T>)
        minZ = maxZ = kNaN;
    for (T& p : points)
        updateRange(p);
}

template<typename T>
float KVPointCloud<T>::calcAverageY() const
{
    // An empty cloud gives 0, not NaN. The sum is kept in double: y values 1, 2 and 4 give 7/3 ≈
    // 2.333.
    if (points.isEmpty())
        return 0.0f;
    double sum = 0.0;
    for (const T& p : points)
        sum += p.y;
    return float(sum / points.size());
}

template<typename T>
bool KVPointCloud<T>::caclCenterMassPoint(T& out) const
{
    if (points.isEmpty())
        return false;
    // These sums are kept in float, unlike the one in calcAverageY.
    float sx = 0.0f, sy = 0.0f, sz = 0.0f;
    for (const T& p : points) {
        sx += p.x;
        sy += p.y;
        if constexpr (hasZ<T>)
            sz += p.z;
    }
    const float n = float(points.size());
    out.x = sx / n;
    out.y = sy / n;
    if constexpr (hasZ<T>)
        out.z = sz / n;
    (void)sz;
    return true;
}

template<typename T>
bool KVPointCloud<T>::calcCenterPoint(T& out)
{
    if (points.isEmpty())
        return false;
    // A size is NaN when either of its bounds is NaN, and then the bounds are rebuilt. Bounds that
    // are set but stale are used as they are, so minX 2 and maxX 6 give x = 4.
    bool known = !std::isnan(size_x()) && !std::isnan(size_y());
    if constexpr (hasZ<T>)
        known = known && !std::isnan(size_z());
    if (!known)
        calcRange();
    out.x = (maxX + minX) * 0.5f;
    out.y = (maxY + minY) * 0.5f;
    if constexpr (hasZ<T>)
        out.z = (maxZ + minZ) * 0.5f;
    return true;
}

template<typename T>
int KVPointCloud<T>::getIndexX(float x) const
{
    // Exact float equality, first match wins, and a NaN argument never matches anything; the
    // result is -1 when no point matches.
    for (int i = 0; i < points.size(); ++i)
        if (points.at(i).x == x)
            return i;
    return -1;
}

template<typename T>
int KVPointCloud<T>::getIndexY(float y) const
{
    for (int i = 0; i < points.size(); ++i)
        if (points.at(i).y == y)
            return i;
    return -1;
}

template<typename T>
int KVPointCloud<T>::getIndexZ(float z) const
{
    if constexpr (hasZ<T>) {
        for (int i = 0; i < points.size(); ++i)
            if (points.at(i).z == z)
                return i;
    }
    (void)z;
    return -1;
}

template<typename T>
int KVPointCloud<T>::removeIndeces(QList<int>& indexes)
{
    if (indexes.isEmpty())
        return 0;
    std::sort(indexes.begin(), indexes.end());
    int count = 0;
    // From the largest index down, so the smaller ones still to come stay valid.
    for (int k = indexes.size() - 1; k >= 0; --k) {
        const int index = indexes.at(k);
        if (k + 1 < indexes.size() && indexes.at(k + 1) == index)
            continue; // a repeated index must not take the point that moved into its place
        // Indexes at or past the end are skipped and not counted; negative ones are counted but
        // remove nothing. With 5 points, [9, 2, -1, 2] sorts to [-1, 2, 2, 9]: 9 is skipped, the
        // first 2 removes a point, the repeated 2 is skipped, and -1 counts, so the result is 2
        // with only one point removed.
        if (index < points.size()) {
            ++count;
            if (index >= 0)
                points.removeAt(index);
        }
    }
    if constexpr (hasZ<T>) {
        if (count > 0)
            zIndexValid = false;
    }
    return count;
}

template<typename T>
int KVPointCloud<T>::removePointsByYLevel(float level, bool above)
{
    const int before = points.size();
    // Both tests are inclusive, so a point exactly at level is removed either way, while a NaN y
    // is never removed. The bounds and the z index are not touched.
    auto doomed = [level, above](const T& p) { return above ? p.y >= level : p.y <= level; };
    points.erase(std::remove_if(points.begin(), points.end(), doomed), points.end());
    return before - points.size();
}

template<typename T>
void KVPointCloud<T>::resize(float sx, float sy, float sz)
{
    (void)sz;
    for (T& p : points) {
        if (sx != 1.0f)
            p.x *= sx;
        if (sy != 1.0f)
            p.y *= sy;
    }
}

template<typename T>
void KVPointCloud<T>::shift(float dx, float dy, float dz)
{
    (void)dz;
    // Zero offsets are skipped. Neither the bounds nor zIndexValid change, even when z moves.
    for (T& p : points) {
        if (dx != 0.0f)
            p.x += dx;
        if (dy != 0.0f)
            p.y += dy;
        if constexpr (hasZ<T>) {
            if (dz != 0.0f)
                p.z += dz;
        }
    }
}

template<typename T>
void KVPointCloud<T>::sort(KVSortOrder first, KVSortOrder second)
{
    // With fewer than 2 points nothing changes and the z index is not rebuilt.
    if (points.size() < 2)
        return;
    auto byX = [](const T& p) { return p.x; };
    if constexpr (!hasZ<T>) {
        (void)second;
        detail::stableSortBetweenNaNs(points, 0, points.size(), byX, first == Ascending);
    } else {
        // With second set to 0 only an x sort is done, and the z index is neither rebuilt nor
        // invalidated.
        if (int(second) == 0) {
            detail::stableSortBetweenNaNs(points, 0, points.size(), byX, first == Ascending);
            return;
        }
        auto byZ = [](const T& p) { return p.z; };
        detail::stableSortBetweenNaNs(points, 0, points.size(), byZ, second == Ascending);
        buildZIndex();
        if (int(first) == 0)
            return;
        // x within each run of equal z; no point leaves its run, so the index stays valid.
        int runStart = 0;
        // Runs are consecutive equal z values; a NaN z never equals itself, so each such point
        // forms its own run.
        while (runStart < points.size()) {
            int runEnd = runStart + 1;
            while (runEnd < points.size() && points.at(runEnd).z == points.at(runStart).z)
                ++runEnd;
            if (runEnd - runStart > 1)
                detail::stableSortBetweenNaNs(points, runStart, runEnd, byX, first == Ascending);
            runStart = runEnd;
        }
    }
}

template<typename T>
void KVPointCloud<T>::buildZIndex()
{
    // Each z maps to the index just before its run. For z values [5, 5, 7, 7, 9] the map is {5:0,
    // 7:1, 9:3}. A z that comes back later in the list overwrites its earlier entry. XY clouds get
    // an empty map that is still marked valid.
    zIndex.clear();
    if constexpr (hasZ<T>) {
        if (!points.isEmpty()) {
            // An ordered map cannot hold NaN keys: points without z are not indexed.
            float key = points.at(0).z;
            if (!std::isnan(key))
                zIndex.insert(key, 0);
            for (int i = 1; i < points.size(); ++i) {
                const float z = points.at(i).z;
                if (z == key)
                    continue;
                key = z;
                if (!std::isnan(z))
                    zIndex.insert(z, i - 1);
            }
        }
    }
    zIndexValid = true;
}

template<typename T>
bool KVPointCloud<T>::readMarker(QFile& file, unsigned char type)
{
    return detail::readMarker(file, type);
}

template<typename T>
bool KVPointCloud<T>::writeMarker(QFile& file, unsigned char type)
{
    return detail::writeMarker(file, type);
}

template<typename T>
bool KVPointCloud<T>::writeToFile(QFile& file) const
{
    // Writes at the file's current position.
    return writeCloudRecord(file, points);
}

template<typename T>
bool KVPointCloud<T>::writeToFile(QString path) const
{
    // Refused before opening, so an oversized cloud does not wipe the file.
    if (quint64(points.size()) > detail::maxRecordCount(detail::PointCodec<T>::countBytes))
        return false;
    return kvcommon::replaceFile(path, [this](QIODevice& file) { return writeCloudRecord(file, points); });
}

template<typename T>
int KVPointCloud<T>::readFromFile(QFile& file)
{
    using Codec = detail::PointCodec<T>;
    // The start position is remembered so that a failed header read can seek back to it.
    const qint64 start = file.pos();
    // The cloud is emptied even when the read then fails.
    clear();
    if constexpr (hasZ<T>)
        zIndexValid = false;
    quint32 count = 0;
    // A count beyond the int result could never be returned (nor held).
    if (!readMarker(file, Codec::recordType) || !detail::readCount(file, Codec::countBytes, count)
        || count > quint32(std::numeric_limits<int>::max())) {
        file.seek(start);
        return -1;
    }
    // Each point is appended with widening, so the bounds cover exactly the points that were read.
    const quint32 read = detail::readPoints<T>(file, count, [this](const T& p) { append(p, true); });
    return detail::pointReadResult(file, start, read, count, false);
}

template<typename T>
int KVPointCloud<T>::readFromFile(QString path)
{
    QFile file(path);
    // When the file cannot be opened the cloud is left unchanged, since clearing only happens
    // inside the QFile form.
    if (!file.open(QIODevice::ReadOnly))
        return -1;
    return readFromFile(file);
}

template<typename T>
template<typename U, std::enable_if_t<std::is_same<U, KVPointXYZ>::value, int>>
bool KVPointCloud<T>::compat_writeToXYZFile(QString path) const
{
    // This file has no marker and no count, just the entries one after another.
    return kvcommon::replaceFile(
        path, [this](QIODevice& file) { return detail::writePoints<KVPointXYZ, XYZFileEntryCodec>(file, points); });
}

// Exported through the extern declarations in the header.
template class KVPointCloud<KVPointXY>;
template class KVPointCloud<KVPointXYZ>;
template class KVPointCloud<KVPointXYZRGB>;
// Explicitly instantiating the class does not instantiate its member templates, so this XYZ-only
// writer is instantiated on its own here.
template bool KVPointCloud<KVPointXYZ>::compat_writeToXYZFile<KVPointXYZ, 0>(QString path) const;

} // namespace KVMath
