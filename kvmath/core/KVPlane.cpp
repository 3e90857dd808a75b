#include "KVPlane.h"

#include "KVProfileZ.h"
#include "KVVersion.h"

#include "PointCloud.h"
#include "Profile3D.h"
#include "Vector3D.h"

#include <QSet>

#include <algorithm>
#include <cmath>

namespace KVMath {

namespace {

QString g6(double v)
{
    return QString::number(v, 'g', 6);
}

// Sums of the normal equations of z = a·x + b·y + c. The products are taken in
// single precision, as the coordinates are, and summed in double.
struct PlaneSums
{
    void add(float x, float y, float z)
    {
        sx += x;
        sy += y;
        sz += z;
        sxx += x * x;
        syy += y * y;
        sxy += x * y;
        sxz += x * z;
        syz += y * z;
        n += 1.0;
    }

    // The normal matrix is [[Sxx, Sxy, Sx], [Sxy, Syy, Sy], [Sx, Sy, n]].
    // Cramer's rule with the right-hand side (Sxz, Syz, Sz). False, outputs
    // untouched, when the determinant is 0 or a coefficient is not a number (a NaN
    // coordinate was summed in).
    bool solve(double& a, double& b, double& c) const
    {
        const double det = n * sxx * syy + 2.0 * sx * sy * sxy - sxx * (sy * sy) - syy * (sx * sx) - n * (sxy * sxy);
        if (det == 0.0)
            return false;
        const double ra
            = (n * syy * sxz - (sy * sy) * sxz + sx * sy * syz - n * sxy * syz - syy * sx * sz + sy * sxy * sz) / det;
        const double rb
            = (n * sxx * syz - sxx * sy * sz - n * sxy * sxz + sx * sy * sxz + sx * sxy * sz - (sx * sx) * syz) / det;
        const double rc
            = (sxx * syy * sz - sxx * sy * syz - (sxy * sxy) * sz + sxy * sx * syz + sxy * sy * sxz - syy * sx * sxz)
              / det;
        if (std::isnan(ra) || std::isnan(rb) || std::isnan(rc))
            return false;
        a = ra;
        b = rb;
        c = rc;
        return true;
    }

    double sx = 0, sy = 0, sz = 0, sxx = 0, syy = 0, sxy = 0, sxz = 0, syz = 0, n = 0;
};

bool hasNaN(const Vector3D* p)
{
    return std::isnan(p->x) || std::isnan(p->y) || std::isnan(p->z);
}

} // namespace

float KVPlane::calcDistance(KVPointXYZ& point)
{
    return calcDistance(*this, point);
}

float KVPlane::calcDistance(KVPlane& plane, KVPointXYZ& point)
{
    const float norm = float(std::sqrt(plane.a * plane.a + plane.b * plane.b + plane.c * plane.c));
    if (norm == 0.0f)
        return kNaN;
    return float(std::fabs(plane.a * point.x + plane.b * point.y + plane.c * point.z + plane.d) / norm);
}

void KVPlane::calcFromPoints(KVPointXYZ& p1, KVPointXYZ& p2, KVPointXYZ& p3)
{
    // Single precision on purpose: the coefficients are those of the float coordinates.
    const float fa = p1.y * (p2.z - p3.z) + p2.y * (p3.z - p1.z) + p3.y * (p1.z - p2.z);
    const float fb = p1.z * (p2.x - p3.x) + p2.z * (p3.x - p1.x) + p3.z * (p1.x - p2.x);
    const float fc = p1.x * (p2.y - p3.y) + p2.x * (p3.y - p1.y) + p3.x * (p1.y - p2.y);
    const float fd = -(p1.x * (p2.y * p3.z - p3.y * p2.z) + p2.x * (p3.y * p1.z - p1.y * p3.z)
                       + p3.x * (p1.y * p2.z - p2.y * p1.z));
    a = fa;
    b = fb;
    c = fc;
    d = fd;
}

bool KVPlane::calcFromPointCloud(QList<const Vector3D*>& points, double& a, double& b, double& c)
{
    writeTrace(1, QStringLiteral("KVPlane::calcFromPointCloud(pointCloud(count=%1))").arg(points.size()));
    const QString tooFew = QStringLiteral("KVPlane::calcFromPointCloud returning false <pointCloud.size < 3>");
    if (points.size() < 3) {
        writeTrace(1, tooFew);
        return false;
    }
    PlaneSums sums;
    for (const Vector3D* p : points) {
        if (p && !hasNaN(p))
            sums.add(p->x, p->y, p->z);
    }
    // Fewer than 3 usable points span no plane; the determinant would be rounding noise.
    if (sums.n < 3.0) {
        writeTrace(1, tooFew);
        return false;
    }
    if (!sums.solve(a, b, c)) {
        writeTrace(1, QStringLiteral("KVPlane::calcFromPointCloud returning false <D=0>"));
        return false;
    }
    writeTrace(1, QStringLiteral("KVPlane::calcFromPointCloud returning true <a=%1, b=%2, c=%3>")
                      .arg(g6(a), g6(b), g6(c)));
    return true;
}

bool KVPlane::calcFromPointCloud(KVPointCloud<KVPointXYZ>& cloud, double& a, double& b, double& c)
{
    if (cloud.points.size() < 3)
        return false;
    PlaneSums sums;
    for (const KVPointXYZ& p : cloud.points)
        sums.add(p.x, p.y, p.z);
    return sums.solve(a, b, c);
}

int KVPlane::removePointsRelativelyPlane(PointCloud& cloud, bool removeUpLevel, double shiftFromPlane, double a,
                                         double b, double c)
{
    const QList<const Vector3D*>& cloudPoints = *cloud.points();
    writeTrace(1, QStringLiteral("KVPlane::removePointsRelativelyPlane(cloud(points.count=%1), removeUpLevel=%2, "
                                 "shiftFromPlane=%3, a=%4, b=%5, c=%6)")
                      .arg(cloudPoints.size())
                      .arg(removeUpLevel ? 1 : 0)
                      .arg(g6(shiftFromPlane), g6(a), g6(b), g6(c)));
    // The points the cloud's list holds, gathered on the first removal: those it
    // frees itself; any other point belonged to its profile alone.
    QSet<const Vector3D*> heldByCloud;
    bool gathered = false;
    int removed = 0;
    for (const Profile3D* constProfile : *cloud.profiles()) {
        // The cloud owns its profiles; editing their point lists is what this is for.
        Profile3D* profile = const_cast<Profile3D*>(constProfile);
        QList<const Vector3D*> kept;
        kept.reserve(profile->points.size());
        int removedHere = 0;
        for (const Vector3D* p : profile->points) {
            bool remove = false;
            if (p) {
                const double h = a * p->x + b * p->y + c;
                remove = removeUpLevel ? p->z > h - shiftFromPlane : p->z < h + shiftFromPlane;
            }
            if (!remove) {
                kept.append(p);
                continue;
            }
            ++removedHere;
            if (!gathered) {
                heldByCloud.reserve(cloudPoints.size());
                for (const Vector3D* q : cloudPoints)
                    heldByCloud.insert(q);
                gathered = true;
            }
            if (!heldByCloud.contains(p))
                delete p;
        }
        if (removedHere > 0) {
            profile->points = kept;
            removed += removedHere;
        }
    }
    writeTrace(1, QStringLiteral("KVPlane::removePointsRelativelyPlane: returning %1").arg(removed));
    return removed;
}

bool KVPlane::removePointsRelativelyPlane(KVProfileZSet& set, bool removeUpLevel, double shiftFromPlane, double& a,
                                          double& b, double& c)
{
    for (KVProfileZ& profile : set.profiles) {
        const double zProfile = profile.z;
        auto removed = [&](const KVPointXY& p) {
            const double h = a * p.x + b * zProfile + c;
            return removeUpLevel ? p.y > h + shiftFromPlane : p.y < h - shiftFromPlane;
        };
        profile.points.erase(std::remove_if(profile.points.begin(), profile.points.end(), removed),
                             profile.points.end());
    }
    return true;
}

int KVPlane::getPointsFromArea(PointCloud& source, LinePP* area, PointCloud& destination)
{
    (void)source;
    (void)area;
    (void)destination;
    writeTrace(1, QStringLiteral("KVPlane::getPointsFromArea"));
    writeTrace(1, QStringLiteral("KVPlane::getPointsFromArea: returning %1").arg(0));
    return 0;
}

} // namespace KVMath
