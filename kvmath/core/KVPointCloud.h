#pragma once

#include "KVMathGlobal.h"
#include "KVPoint.h"

#include <QList>
#include <QMap>

namespace KVMath {

// An ordered list of points with cached bounds and, for 3-D points, an index of z runs.
//
// The six bounds are a cache, not a derived value: only calcRange, the widening
// paths (append with widen, calcCenterPoint when it finds them incomplete), copying
// and clear change them. Everything else leaves them stale; call calcRange first
// when they matter. NaN means "not set".
//
// Instantiated for KVPointXY, KVPointXYZ and KVPointXYZRGB only.
template<typename T>
class KVPointCloud
{
public:
    KVPointCloud();
    KVPointCloud(KVPointCloud<T>& other);
    ~KVPointCloud();

    void operator=(const KVPointCloud<T>& other);
    void copyFromPointCloud(const KVPointCloud<T>& other);
    void operator+=(const KVPointCloud<T>& other);
    void appendFromPointCloud(const KVPointCloud<T>& other);
    void operator+=(const T& point);
    void append(const T& point, bool widen);
    void clear();

    void calcRange();
    int size() const { return points.size(); }
    bool isEmpty() const { return points.size() < 1; }
    float size_x() const { return maxX - minX; }
    float size_y() const { return maxY - minY; }
    float size_z() const { return maxZ - minZ; }

    float calcAverageY() const;
    bool caclCenterMassPoint(T& out) const;
    bool calcCenterPoint(T& out);

    int getIndexX(float x) const;
    int getIndexY(float y) const;
    int getIndexZ(float z) const;

    // Removes the points at the given indexes; sorts the caller's list ascending.
    // Returns how many entries were below the point count. A repeated index removes
    // one point only.
    int removeIndeces(QList<int>& indexes);
    int removePointsByYLevel(float level, bool above);
    void resize(float sx, float sy, float sz);
    void shift(float dx, float dy, float dz);

    // XY: by x in the direction of first. 3-D: second == 0 sorts by x in the
    // direction of first; otherwise by z (direction of second), rebuilds the z
    // index, then, unless first == 0, by x within each run of equal z.
    // Stable; a NaN key never moves and nothing crosses it.
    void sort(KVSortOrder first, KVSortOrder second);
    void buildZIndex();

    QList<T> points;
    float minX, maxX;
    float minY, maxY;
    float minZ, maxZ;
    // z value -> index of the last point before that z's run (0 for the first run).
    QMap<float, int> zIndex;
    bool zIndexValid;

protected:
    void updateRange(T& point);
};

extern template class KVMATH_EXPORT KVPointCloud<KVPointXY>;
extern template class KVMATH_EXPORT KVPointCloud<KVPointXYZ>;
extern template class KVMATH_EXPORT KVPointCloud<KVPointXYZRGB>;

} // namespace KVMath
