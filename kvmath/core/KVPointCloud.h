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

    // Selection, rotation and clean-up of clouds; each exists for the point types its
    // condition names. Boxes are (minX, maxX, minY, maxY[, minZ, maxZ]), inclusive; a
    // NaN limit leaves that side open, and a point whose coordinate is NaN fails every
    // limit set on that coordinate. Angles are in degrees. None of these refresh the
    // bounds unless said so.
    template<typename U> using IfXY = std::enable_if_t<std::is_same<U, KVPointXY>::value, int>;
    template<typename U> using IfXYZ = std::enable_if_t<std::is_same<U, KVPointXYZ>::value, int>;
    template<typename U>
    using If3D = std::enable_if_t<std::is_same<U, KVPointXYZ>::value || std::is_same<U, KVPointXYZRGB>::value, int>;

    // Indices of the points inside the box (or within diameter/2 of centre), ascending;
    // the list is emptied first. Returns their number.
    template<typename U = T, IfXY<U> = 0>
    int getRangeIndeces(QList<int>& indexes, float minX, float maxX, float minY, float maxY) const;
    template<typename U = T, If3D<U> = 0>
    int getRangeIndeces(QList<int>& indexes, float minX, float maxX, float minY, float maxY, float minZ,
                        float maxZ) const;
    template<typename U = T, IfXYZ<U> = 0>
    int getRangeIndeces(QList<int>& indexes, KVPointXYZ centre, float diameter) const;

    // Keeps the points inside the box; here a NaN coordinate never fails a limit. The
    // bounds are narrowed to the box (a NaN limit makes its bound NaN).
    template<typename U = T, IfXYZ<U> = 0>
    void trim(float minX, float maxX, float minY, float maxY, float minZ, float maxZ);
    // out receives copies of the points inside the box, last point first, with its
    // bounds left alone (out is cleared first when it holds points). With cut the
    // points are also removed from this cloud.
    template<typename U = T, IfXYZ<U> = 0>
    void extract(KVPointCloud<KVPointXYZ>& out, float minX, float maxX, float minY, float maxY, float minZ,
                 float maxZ, bool cut);
    // section receives (in order, bounds NaN) copies of the points with |z - z0| <= halfWidth.
    template<typename U = T, IfXYZ<U> = 0>
    int calcSection(KVPointCloud<KVPointXYZ>& section, float z, float halfWidth) const;

    // Counter-clockwise turns about the origin in one coordinate plane.
    template<typename U = T, IfXYZ<U> = 0>
    void rotateXY(float angle);
    template<typename U = T, IfXYZ<U> = 0>
    void rotateXZ(float angle);
    template<typename U = T, IfXYZ<U> = 0>
    void rotateYZ(float angle);
    // The three plane turns in this order; an angle of 0 or NaN is skipped.
    template<typename U = T, IfXYZ<U> = 0>
    void rotate(float angleXY, float angleXZ, float angleYZ);

    // Density filters over a grid of cells laid from the bounds (refreshed when one
    // is NaN); cells are visited in x, y, z order, each on the points earlier cells
    // left. A cell size that is not positive, or too small to advance the grid,
    // deletes nothing. Results: the number of points deleted.
    // cubicFilter: deletes the points of every cube holding fewer than minPoints.
    template<typename U = T, IfXYZ<U> = 0>
    int cubicFilter(float cellSize, int minPoints);
    // cubicFilter2 also deletes the points whose nearest neighbour in the cell is
    // farther than maxNeighbourDist (the whole cell when too few would stay).
    // spherical: cells are spheres of diameter cellSize, laid every cellSize/1.41421.
    template<typename U = T, IfXYZ<U> = 0>
    int cubicFilter2(float cellSize, float maxNeighbourDist, int minPoints, bool spherical);
    template<typename U = T, IfXYZ<U> = 0>
    int sphericalFilter2(float cellSize, float maxNeighbourDist, int minPoints);
    // Refreshes the bounds, then cuts every profile (slice of z every zStep from minZ)
    // down to the stretch between the lowest points on either side of its highest one.
    template<typename U = T, IfXYZ<U> = 0>
    void clearEdgeEffect(float zStep);
    // Refreshes the bounds; returns the mean height of the two bands at the z ends
    // (NaN when one is empty) and then cuts 10 units of z off both ends.
    template<typename U = T, IfXYZ<U> = 0>
    float extractInsulatingTape(float unused1, float unused2, float startBandFrom, float startBandTo,
                                float endBandFrom, float endBandTo);

    // Binary record: type byte (2, 3 or 4 for XY, XYZ, XYZRGB), point count (16 bits
    // for XY, else 32), then the raw points. The QFile forms work at the current
    // position, so records can follow one another in one file.
    // Writers: false on a short write, with the part written left in the file (the
    // path form replaces the file and leaves the previous one as it was). A 2-D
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
