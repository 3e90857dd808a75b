#pragma once

#include "PCSGlobal.h"
#include "Vector3D.h"

#include <QList>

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

    QList<const Vector3D*> points;
    // Entry 0: scan-line number along y; entry 1: the line's offset along x in x
    // steps; entry 2: carried through files unchanged.
    qint32 position[NumAxis] = { 0, 0, 0 };
    // Entry 1: x index of the line's first point for the sensor that reports it;
    // entries 0 and 2: carried through files unchanged.
    qint32 start[NumAxis] = { 0, 0, 0 };
    // Height level of the whole line; set only when read from a level record.
    float level;
};
