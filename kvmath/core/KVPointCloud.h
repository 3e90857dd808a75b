#pragma once

#include "KVMathGlobal.h"
#include "KVPoint.h"

#include <QList>
#include <QMap>
#include <QString>

#include <type_traits>

class QFile;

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

    // Binary record: type byte (2, 3 or 4 for XY, XYZ, XYZRGB), point count (16 bits
    // for XY, else 32), then the raw points. The QFile forms work at the current
    // position, so records can follow one another in one file.
    // Writers: false on a short write, with the part written left in the file. A 2-D
    // cloud of more than 65535 points is refused before anything is written, since its
    // count would not fit and every record after it would be misread.
    bool writeToFile(QFile& file) const;
    bool writeToFile(QString path) const;
    // Readers: the point count, or -1 with the file position restored. A record cut
    // inside its points keeps the complete points read, with their bounds.
    int readFromFile(QFile& file);
    int readFromFile(QString path);

    // Headerless file of x, y, z and a zero word per point (XYZ clouds only).
    template<typename U = T, std::enable_if_t<std::is_same<U, KVPointXYZ>::value, int> = 0>
    bool compat_writeToXYZFile(QString path) const;

    QList<T> points;
    float minX, maxX;
    float minY, maxY;
    float minZ, maxZ;
    // z value -> index of the last point before that z's run (0 for the first run).
    QMap<float, int> zIndex;
    bool zIndexValid;

protected:
    void updateRange(T& point);
    static bool readMarker(QFile& file, unsigned char type);
    static bool writeMarker(QFile& file, unsigned char type);
};

extern template class KVMATH_EXPORT KVPointCloud<KVPointXY>;
extern template class KVMATH_EXPORT KVPointCloud<KVPointXYZ>;
extern template class KVMATH_EXPORT KVPointCloud<KVPointXYZRGB>;

} // namespace KVMath
