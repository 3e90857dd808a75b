#pragma once

#include "KVMathGlobal.h"
#include "KVPointCloud.h"

#include <QList>

class PointCloud;
class Vector3D;
struct LinePP;

namespace KVMath {

class KVProfileZSet;

// The plane a·x + b·y + c·z + d = 0 (coefficients not normalised; NaN until set),
// and the height-plane fits and removals used to level a scanned surface.
//
// The static members work on the height plane z = a·x + b·y + c, passed as three
// doubles rather than as a KVPlane.
class KVMATH_EXPORT KVPlane
{
public:
    KVPlane() : a(kNaN), b(kNaN), c(kNaN), d(kNaN) {}
    KVPlane(const KVPlane& other) = default;
    KVPlane& operator=(const KVPlane& other) = default;

    // Distance of the point from the plane, never negative; NaN when a = b = c = 0.
    float calcDistance(KVPointXYZ& point);
    static float calcDistance(KVPlane& plane, KVPointXYZ& point);

    // The plane through three points, in single precision; collinear or coincident
    // points give a plane of zeros (up to rounding).
    void calcFromPoints(KVPointXYZ& p1, KVPointXYZ& p2, KVPointXYZ& p3);

    // Least-squares height plane z = a·x + b·y + c. False, outputs untouched, for
    // fewer than 3 points, a singular normal matrix or a NaN coefficient (a NaN
    // coordinate summed in: the own cloud sums every point). The PCS form leaves
    // points with a NaN coordinate out and needs 3 others; it writes trace lines.
    static bool calcFromPointCloud(QList<const Vector3D*>& points, double& a, double& b, double& c);
    static bool calcFromPointCloud(KVPointCloud<KVPointXYZ>& cloud, double& a, double& b, double& c);

    // Unlinks from the cloud's profiles every point above (removeUpLevel) the height
    // plane lowered by shiftFromPlane, or below it raised by shiftFromPlane. The
    // cloud's own point list keeps them and frees them; a point it does not hold
    // (one of a profile that owns its points) is freed here. The bounds are left
    // alone. Returns the number removed.
    static int removePointsRelativelyPlane(PointCloud& cloud, bool removeUpLevel, double shiftFromPlane, double a,
                                           double b, double c);

    // The same for a profile set, where the height is a point's y and the second
    // coordinate its profile's z: deletes every point above (removeUpLevel) the
    // height plane raised by shiftFromPlane, or below it lowered by shiftFromPlane.
    // a, b and c are only read. Always true.
    static bool removePointsRelativelyPlane(KVProfileZSet& set, bool removeUpLevel, double shiftFromPlane, double& a,
                                            double& b, double& c);

    // Not built: traces its call and returns 0, changing nothing.
    static int getPointsFromArea(PointCloud& source, LinePP* area, PointCloud& destination);

    double a;
    double b;
    double c;
    double d;
};

} // namespace KVMath
