// Selecting points of a cloud by box, sphere or z band, cutting it to a box, and
// turning 3-D clouds about the coordinate axes.

#include "KVPointCloud.h"

#include "KVPointCloudConditions.h"
#include "KVPointRemoval.h"

#include <cmath>
#include <vector>

namespace KVMath {

using detail::Only3D;
using detail::OnlyXY;
using detail::OnlyXYZ;

namespace {

// One side of a selection box: a NaN limit is open; a NaN coordinate fails a set one.
inline bool within(float c, float lo, float hi)
{
    // Example: within(5, NaN, 3) is false through 5 > 3, while within(5, 2, NaN) is true.
    return (std::isnan(lo) || c >= lo) && (std::isnan(hi) || c <= hi);
}

template<typename P>
inline bool insideBox(const P& p, float minX, float maxX, float minY, float maxY, float minZ, float maxZ)
{
    // Serves both the 3-D box selection and extract. Each axis gets its own open or set limits.
    return within(p.x, minX, maxX) && within(p.y, minY, maxY) && within(p.z, minZ, maxZ);
}

// Trimming keeps points with a NaN coordinate: only a number can fail a limit.
inline bool outsideLimit(float c, float lo, float hi)
{
    // Unlike within, a NaN limit is open here as well, since c < NaN and c > NaN are both false.
    // outsideLimit(5, NaN, 3) is true only through 5 > 3.
    return c < lo || c > hi;
}

// A box bound narrowed by trim: a NaN limit makes it NaN, a NaN bound stays NaN.
inline void narrowMin(float& bound, float limit)
{
    // Only a tighter limit replaces the bound: with bound 0, limit 2 gives 2 and limit -1 leaves
    // 0.
    if (std::isnan(limit) || limit > bound)
        bound = limit;
}

inline void narrowMax(float& bound, float limit)
{
    // Mirror of narrowMin: with bound 10, limit 8 gives 8 and limit 12 leaves 10.
    if (std::isnan(limit) || limit < bound)
        bound = limit;
}

// The polar angle of (u, v) in degrees, in [0, 360); 0 for a NaN u.
inline float polarAngleDegrees(float u, float v)
{
    const float pi = 3.1415927f;
    if (std::isnan(u))
        return 0.0f;
    // On the v axis, atan(v / u) would divide by zero, so the angle is set directly there, and the
    // origin gets 0.
    if (u == 0.0f) {
        if (v > 0.0f)
            return 90.0f;
        if (v < 0.0f)
            return 270.0f;
        return 0.0f;
    }
    // atan gives (-90, 90) and the branches below move it into its quadrant. For (-1, 1), -45 +
    // 180 gives 135. For (1, -1), -45 + 360 gives 315.
    const float a = std::atan(v / u) * 180.0f / pi;
    if (u < 0.0f)
        return a + 180.0f;
    return v >= 0.0f ? a : a + 360.0f;
}

// Turns (u, v) by angle degrees through polar form, in single precision: the
// results are those of the radius and angle stored as floats between the steps.
inline void turnPolar(float& u, float& v, float angle)
{
    const float pi = 3.1415927f;
    // Example: (3, 4) turned by 90 gives r 5 and angle 53.13 + 90 = 143.13, so the point becomes
    // about (-4, 3).
    const float r = std::sqrt(u * u + v * v);
    // phi is not reduced to [0, 360); cos and sin take any angle.
    const float phi = polarAngleDegrees(u, v) + angle;
    const float psi = phi * pi / 180.0f;
    u = std::cos(psi) * r;
    v = std::sin(psi) * r;
}

} // namespace

template<typename T>
template<typename U, OnlyXY<U>>
int KVPointCloud<T>::getRangeIndeces(QList<int>& indexes, float minX, float maxX, float minY, float maxY) const
{
    // The list is cleared first, so it holds only this call's matches. The return value is its
    // final size.
    indexes.clear();
    // Only x and y are tested. Indices are positions in points, in ascending order.
    for (int i = 0; i < points.size(); ++i) {
        const T& p = points.at(i);
        if (within(p.x, minX, maxX) && within(p.y, minY, maxY))
            indexes.append(i);
    }
    return indexes.size();
}

template<typename T>
template<typename U, Only3D<U>>
int KVPointCloud<T>::getRangeIndeces(QList<int>& indexes, float minX, float maxX, float minY, float maxY,
                                     float minZ, float maxZ) const
{
    indexes.clear();
    for (int i = 0; i < points.size(); ++i) {
        // Each axis goes through insideBox, so a NaN limit leaves that side open and a NaN
        // coordinate fails a set one.
        if (insideBox(points.at(i), minX, maxX, minY, maxY, minZ, maxZ))
            indexes.append(i);
    }
    return indexes.size();
}

template<typename T>
template<typename U, OnlyXYZ<U>>
int KVPointCloud<T>::getRangeIndeces(QList<int>& indexes, KVPointXYZ centre, float diameter) const
{
    indexes.clear();
    // The comparison is <=, so a point whose calcDistance to centre equals the radius is kept:
    // diameter 4 keeps points at distance 2.
    const float radius = diameter * 0.5f;
    for (int i = 0; i < points.size(); ++i) {
        if (KVPointXYZ::calcDistance(points.at(i), centre) <= radius)
            indexes.append(i);
    }
    return indexes.size();
}

template<typename T>
template<typename U, OnlyXYZ<U>>
void KVPointCloud<T>::trim(float minX_, float maxX_, float minY_, float maxY_, float minZ_, float maxZ_)
{
    // One flag per point lets removeFlagged drop them all in a single pass after the loop.
    std::vector<char> outside(size_t(points.size()), 0);
    bool any = false;
    for (int i = 0; i < points.size(); ++i) {
        const T& p = points.at(i);
        // outsideLimit is used, not insideBox, so here NaN coordinates and NaN limits never
        // exclude a point.
        if (outsideLimit(p.x, minX_, maxX_) || outsideLimit(p.y, minY_, maxY_) || outsideLimit(p.z, minZ_, maxZ_)) {
            outside[size_t(i)] = 1;
            any = true;
        }
    }
    if (any)
        detail::removeFlagged(points, outside);
    // The stored bounds are tightened to the trim box even when no point was removed. A NaN
    // argument makes the matching bound NaN.
    narrowMin(minX, minX_);
    narrowMax(maxX, maxX_);
    narrowMin(minY, minY_);
    narrowMax(maxY, maxY_);
    narrowMin(minZ, minZ_);
    narrowMax(maxZ, maxZ_);
    // The point list may have changed, so zIndexValid is cleared on every call.
    zIndexValid = false;
}

template<typename T>
template<typename U, OnlyXYZ<U>>
void KVPointCloud<T>::extract(KVPointCloud<KVPointXYZ>& out, float minX_, float maxX_, float minY_, float maxY_,
                              float minZ_, float maxZ_, bool cut)
{
    // Gathered before out is touched, so that out may be this cloud.
    QList<T> selected;
    // taken is only sized and indexed when cut is set.
    std::vector<char> taken;
    if (cut)
        taken.assign(size_t(points.size()), 0);
    // The loop runs from the last point down, so selected holds the chosen points in reverse of
    // their order in the cloud.
    for (int i = points.size() - 1; i >= 0; --i) {
        const T& p = points.at(i);
        if (!insideBox(p, minX_, maxX_, minY_, maxY_, minZ_, maxZ_))
            continue;
        selected.append(p);
        if (cut)
            taken[size_t(i)] = 1;
    }
    // With cut, zIndexValid is cleared even when no point was taken.
    if (cut) {
        if (!selected.isEmpty())
            detail::removeFlagged(points, taken);
        zIndexValid = false;
    }
    // Only the prior content of out is dropped. selected was gathered beforehand, so it is
    // appended intact even when out is this cloud.
    if (!out.points.isEmpty())
        out.clear();
    out.points.append(selected);
}

template<typename T>
template<typename U, OnlyXYZ<U>>
int KVPointCloud<T>::calcSection(KVPointCloud<KVPointXYZ>& section, float z, float halfWidth) const
{
    QList<T> selected;
    for (const T& p : points) {
        // Example: z 10 and halfWidth 0.5 keep points with z from 9.5 to 10.5, edges included. A
        // NaN z fails the test.
        if (std::fabs(p.z - z) <= halfWidth)
            selected.append(p);
    }
    // section is always cleared, so its old points never mix with the result.
    section.clear();
    section.points.append(selected);
    return section.points.size();
}

template<typename T>
template<typename U, OnlyXYZ<U>>
void KVPointCloud<T>::rotateXY(float angle)
{
    // Turns every point in the x-y plane about the origin; z is left as it is.
    for (T& p : points)
        turnPolar(p.x, p.y, angle);
    zIndexValid = false;
}

template<typename T>
template<typename U, OnlyXYZ<U>>
void KVPointCloud<T>::rotateXZ(float angle)
{
    for (T& p : points)
        turnPolar(p.x, p.z, angle);
    zIndexValid = false;
}

template<typename T>
template<typename U, OnlyXYZ<U>>
void KVPointCloud<T>::rotateYZ(float angle)
{
    for (T& p : points)
        turnPolar(p.y, p.z, angle);
    zIndexValid = false;
}

template<typename T>
template<typename U, OnlyXYZ<U>>
void KVPointCloud<T>::rotate(float angleXY, float angleXZ, float angleYZ)
{
    // Zero and NaN angles skip their turn entirely. Through turnPolar, a NaN would spoil every
    // point and a 0 could still shift points by rounding. The turns run in the order XY, XZ, YZ,
    // and a different order gives a different result.
    auto applies = [](float angle) { return angle != 0.0f && !std::isnan(angle); };
    if (applies(angleXY))
        rotateXY(angleXY);
    if (applies(angleXZ))
        rotateXZ(angleXZ);
    if (applies(angleYZ))
        rotateYZ(angleYZ);
}

// These explicit instantiations emit the member templates for other code to link against: box
// selection for XY, XYZ and XYZRGB clouds, and everything else for XYZ only.
template int KVPointCloud<KVPointXY>::getRangeIndeces<KVPointXY, 0>(QList<int>&, float, float, float, float) const;
template int KVPointCloud<KVPointXYZ>::getRangeIndeces<KVPointXYZ, 0>(QList<int>&, float, float, float, float, float,
                                                                     float) const;
template int KVPointCloud<KVPointXYZRGB>::getRangeIndeces<KVPointXYZRGB, 0>(QList<int>&, float, float, float, float,
                                                                           float, float) const;
template int KVPointCloud<KVPointXYZ>::getRangeIndeces<KVPointXYZ, 0>(QList<int>&, KVPointXYZ, float) const;
template void KVPointCloud<KVPointXYZ>::trim<KVPointXYZ, 0>(float, float, float, float, float, float);
template void KVPointCloud<KVPointXYZ>::extract<KVPointXYZ, 0>(KVPointCloud<KVPointXYZ>&, float, float, float, float,
                                                              float, float, bool);
template int KVPointCloud<KVPointXYZ>::calcSection<KVPointXYZ, 0>(KVPointCloud<KVPointXYZ>&, float, float) const;
template void KVPointCloud<KVPointXYZ>::rotateXY<KVPointXYZ, 0>(float);
template void KVPointCloud<KVPointXYZ>::rotateXZ<KVPointXYZ, 0>(float);
template void KVPointCloud<KVPointXYZ>::rotateYZ<KVPointXYZ, 0>(float);
template void KVPointCloud<KVPointXYZ>::rotate<KVPointXYZ, 0>(float, float, float);

} // namespace KVMath
