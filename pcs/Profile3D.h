#pragma once

#include "PCSGlobal.h"
#include "Vector3D.h"

#include <QList>
#include <QString>

// One scan line of a scanner: its points in order and the scanner's counters.
//
// The profile owns the points of its list: the destructor and clear(true) free
// them. A profile inside a PointCloud may share its points with the cloud's
// point list; the cloud then frees them (see PointCloud).
class PCS_EXPORT Profile3D
{
public:
    static constexpr int NumAxis = 3;

    Profile3D();
    // Deep copy of the profile shown: a new copy of every point, the counters and
    // the level.
    explicit Profile3D(const Profile3D* other);
    virtual ~Profile3D();

    // Owning raw pointers: copying would free every point twice.
    Profile3D(const Profile3D&) = delete;
    Profile3D& operator=(const Profile3D&) = delete;

    // Appends the pointer at the end; the profile takes the point.
    void append(Vector3D* point);
    // Ordered insertion by y: at the end when y is greater than the last point's
    // y, otherwise (empty profile, equal or NaN y) at the front. Points arriving
    // in ascending or in descending y thus end up ascending.
    void append(const Vector3D* point);
    // Each point pointer of other, in order, by the ordered insertion above;
    // other keeps its list.
    void append(const Profile3D* other);

    // i must be a valid index.
    const Vector3D* at(int i) const { return points.at(i); }
    const Vector3D* operator[](int i) const { return points.at(i); }
    int size() const { return points.size(); }

    // With freePoints the points are freed, from the last to the first;
    // otherwise the list is only emptied.
    void clear(bool freePoints);
    // Unlinks the i-th point without freeing it; an invalid index does nothing.
    void removeAt(int i);

    // Writes "x;z" per point, fixed-point with six decimals; y is not written.
    // False when the file cannot be opened, written or closed.
    bool exportCSV(const QString& path);
    // An SVG polyline of (x, z) in hundredths, each truncated toward zero;
    // points with a coordinate that is not a finite number are left out.
    // False when the file cannot be opened, written or closed.
    bool exportSVG(const QString& path);

    // The geometry below changes the points themselves, which the cloud's point
    // list may share. The operations that free points (cropByZ,
    // simplifyByMinDist and the buffer copies, which empty the profile first)
    // are for profiles that own their points.

    // Adds dx to every x and dz to every z; an offset of exactly 0 is skipped,
    // a NaN offset is added.
    void move(float dx, float dz);
    // Ascending y, NaN y last; points of equal y keep their order. The flag has
    // no effect.
    void sort(bool ascending = true);
    void reversePointsOrder();
    // Removes and frees the points after the first whose z lies outside
    // [zMin, zMax]; the first point and points with NaN z stay. Nothing happens
    // when zMin >= zMax; NaN bounds remove nothing.
    void cropByZ(float zMin, float zMax);
    // Removes and frees each point closer than d in y to the point kept before
    // it. d of 0, negative or NaN removes nothing.
    void simplifyByMinDist(float d);
    // Turns every point about the origin in the x-z plane by angle (radians);
    // an angle of exactly 0 changes nothing.
    void rotateEvklid(float angle);

    // Replaces the points by count (x, z) pairs of a sensor buffer at the given
    // y: with minXStep > 0 a pair is skipped while its x is NaN or below the
    // last taken x plus minXStep; a non-zero angle turns the pair and adds
    // zOffset; xOffset is added unless it is NaN.
    void _copyFromXYPointsBuffer(const float* buffer, unsigned long long count, float y, float xOffset,
                                 float angle, float zOffset, float minXStep);
    // Replaces the points by (x, k * yStep, zBase - v) for the count heights v of
    // a sensor buffer that are numbers: k is start + i, or start - 1 - i when
    // reversed is not 0. The third and eighth arguments have no effect.
    void _copyFromYPointsBuffer(const float* buffer, int start, unsigned long long bufferSize,
                                unsigned long long count, float x, float yStep, int reversed,
                                unsigned short channel, unsigned short zBase);

    QList<const Vector3D*> points;
    // Entry 0: scan-line number along y; entry 1: the line's offset along x in x
    // steps; entry 2: carried through files unchanged.
    qint32 position[NumAxis] = { 0, 0, 0 };
    // Entry 1: x index of the line's first point for the sensor that reports it;
    // entries 0 and 2: carried through files unchanged.
    qint32 start[NumAxis] = { 0, 0, 0 };
    // Height level of the whole line; set only when read from a level record.
    float level;

private:
    // Frees and drops each point after the first for which drop(point, last
    // point kept) holds.
    template<typename Drop>
    void removeAndFree(Drop drop);
};
