#pragma once

#include "KVMathGlobal.h"
#include "KVProfile.h"

#include <QList>
#include <QString>

class QFile;

namespace KVMath {

class KVMatrixCloud;

// A profile measured at one position z along the direction of travel. Its record
// (type 5): type byte, 16-bit point count, z, then x, y per point. No operation
// widens the bounds.
class KVMATH_EXPORT KVProfileZ : public KVProfile
{
public:
    KVProfileZ();
    explicit KVProfileZ(float z);
    KVProfileZ(float z, float* xy, unsigned short count);
    KVProfileZ(const KVProfileZ& other);
    KVProfileZ(const KVProfile& profile);
    ~KVProfileZ();

    // The points and z are copied; this profile's bounds and z index stay as they were.
    void operator=(const KVProfileZ& other);
    // The points are copied and z becomes NaN; bounds and z index stay.
    void operator=(const KVProfile& profile);

    // Removes the points and sets z to NaN; the bounds stay as they were.
    void clear();

    // False on a short write, with the part written left in the file. A profile of
    // more than 65535 points does not fit the count and is refused before anything
    // is written.
    bool writeToFile(QFile& file) const;
    bool writeToFile(QString path) const;
    // The point count, or -1 with the file position restored. A record cut inside its
    // points gives, with `partial`, the number of complete points instead, the file
    // standing where the data ran out.
    int readFromFile(QFile& file, bool partial);
    int readFromFile(QString path);

    float z;
};

// An ordered set of profiles with z (a scan), holding its own copies of them. The
// seven floats are a cache: only the operations that say so change them.
class KVMATH_EXPORT KVProfileZSet
{
public:
    KVProfileZSet();
    KVProfileZSet(const KVProfileZSet& other);
    KVProfileZSet& operator=(const KVProfileZSet& other);
    ~KVProfileZSet();

    int size() const { return profiles.size(); }
    bool isEmpty() const { return profiles.size() < 1; }
    // Removes the members; the seven floats stay as they were.
    void clear();

    // The x and y bounds over all members, and zFirst, zLast from the end members.
    void calcRange();
    float calcAverageY() const;

    // Rebuilds the set from the cloud cut into z levels `step` apart, starting at the
    // cloud's minZ; a point joins the nearer of the two levels around it. No members
    // and 0 for an empty cloud, a step that is not a positive number, or more levels
    // than float z can tell apart. Returns the member count.
    int calcFromPointCloud(KVPointCloud<KVPointXYZ>& cloud, float step);
    int toPointCloud(KVPointCloud<KVPointXYZ>& cloud) const;
    // Members first to last, clamped to the set; first > last gives an empty cloud.
    int toPointCloud(KVPointCloud<KVPointXYZ>& cloud, int first, int last) const;
    // Resamples the members (sorted by x on the way) onto a grid whose x step is the
    // set's z step; `step` NaN means that step. 0 when it cannot be built.
    int toMatrixCloud(KVMatrixCloud& matrix, float tolerance, float step);
    int getRange(float zFrom, float zTo, KVProfileZSet& out) const;
    void setZ(float z0, float step);
    // Replaces every z by the 16-bit counter held in its two lowest stored bytes,
    // when the first members carry such counters.
    bool removePCfromZ();

    // The members' type-5 records one after the other. Refused before the file is
    // opened when a member does not fit a record, so an existing file survives.
    bool writeToFile(QString path) const;
    // Reads type-5 records until one does not read completely; returns the count.
    int readFromFile(QString path);
    // Reads 2-D point-cloud records as members with z = z0, z0 + step, ...; an
    // empty record takes a z but gives no member.
    int readFromFile(QString path, float z0, float step);

    // Cuts the edge artefacts off every member: each keeps its points from the
    // lowest point at or below 0 before its high point through that high point.
    void clearEdgeEffect();

    QList<KVProfileZ> profiles;
    float minX, maxX;
    float minY, maxY;
    float zFirst;
    float zLast;
    float zStep;
};

} // namespace KVMath
