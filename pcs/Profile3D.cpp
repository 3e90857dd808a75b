/*
 * Implements the scan line: a deep copy, insertion ordered by y, freeing of owned points, in-place
 * geometry, and filling the list from sensor buffers. The sensor-buffer copies first free the old
 * points with clear(true) and then create new ones. The destructor frees the points the same way.
 * cropByZ and simplifyByMinDist share one filtering pass that always keeps the first point. CSV
 * and SVG output is left to the ProfileExport helpers.
 */
#include "Profile3D.h"

#include "formats/ProfileExport.h"

#include <algorithm>
#include <cmath>
#include <limits>

Profile3D::Profile3D()
    : level(std::numeric_limits<float>::quiet_NaN())
{
}

Profile3D::Profile3D(const Profile3D* other)
    : level(other->level)
{
    points.reserve(other->points.size());
    for (const Vector3D* p : other->points)
        points.append(new Vector3D(p));
    for (int i = 0; i < NumAxis; ++i) {
        position[i] = other->position[i];
        start[i] = other->start[i];
    }
}

Profile3D::~Profile3D()
{
    // Frees every point still in the list, so a profile whose points another list also holds must
    // be emptied with clear(false) first.
    clear(true);
}

void Profile3D::append(Vector3D* point)
{
    points.append(point);
}

void Profile3D::append(const Vector3D* point)
{
    // Points arriving in y order 3, 2, 1 give [3], then [2, 3], then [1, 2, 3]; arriving 1, 2, 3,
    // each goes to the end.
    if (!points.isEmpty() && point->y > points.last()->y)
        points.append(point);
    else
        points.prepend(point);
}

void Profile3D::append(const Profile3D* other)
{
    // A copy of the list, so that appending a profile to itself ends.
    const QList<const Vector3D*> others = other->points;
    for (const Vector3D* p : others)
        append(p);
}

void Profile3D::clear(bool freePoints)
{
    if (freePoints) {
        for (int i = points.size() - 1; i >= 0; --i)
            delete points.at(i);
    }
    points.clear();
}

void Profile3D::removeAt(int i)
{
    if (i >= 0 && i < points.size())
        points.removeAt(i);
}

void Profile3D::move(float dx, float dz)
{
    // Only an offset of exactly 0 is skipped: NaN goes in, as callers expect.
    if (dx != 0.0f) {
        for (const Vector3D* p : points)
            const_cast<Vector3D*>(p)->x += dx;
    }
    if (dz != 0.0f) {
        for (const Vector3D* p : points)
            const_cast<Vector3D*>(p)->z += dz;
    }
}

void Profile3D::sort(bool /*ascending*/)
{
    // A strict weak order even with NaN y: NaN after every number.
    std::stable_sort(points.begin(), points.end(), [](const Vector3D* a, const Vector3D* b) {
        if (std::isnan(a->y))
            return false;
        return std::isnan(b->y) || a->y < b->y;
    });
}

void Profile3D::reversePointsOrder()
{
    std::reverse(points.begin(), points.end());
}

template<typename Drop>
void Profile3D::removeAndFree(Drop drop)
{
    // One pass instead of a removal per point; the first point always stays.
    const int n = points.size();
    if (n < 2)
        return;
    QList<const Vector3D*> kept;
    kept.reserve(n);
    kept.append(points.at(0));
    for (int i = 1; i < n; ++i) {
        const Vector3D* p = points.at(i);
        // The test is against the last point kept, not the last point seen: with d = 1 and y
        // values 0, 0.5, 1.2, the 0.5 is dropped and 1.2 is kept, since 1.2 is 1.2 from 0.
        if (drop(p, kept.last()))
            delete p;
        else
            kept.append(p);
    }
    points.swap(kept);
}

void Profile3D::cropByZ(float zMin, float zMax)
{
    // A NaN bound makes both comparisons false, so no point is dropped.
    if (zMin >= zMax)
        return;
    removeAndFree([zMin, zMax](const Vector3D* p, const Vector3D*) { return p->z > zMax || p->z < zMin; });
}

void Profile3D::simplifyByMinDist(float d)
{
    // A negative or NaN d makes the comparison false for every point.
    if (d == 0.0f)
        return;
    removeAndFree([d](const Vector3D* p, const Vector3D* kept) { return d > std::fabs(kept->y - p->y); });
}

void Profile3D::rotateEvklid(float angle)
{
    if (angle == 0.0f)
        return;
    const float c = std::cos(angle);
    const float s = std::sin(angle);
    for (const Vector3D* p : points) {
        Vector3D* q = const_cast<Vector3D*>(p);
        const float x = q->x;
        const float z = q->z;
        q->x = x * c - z * s;
        q->z = x * s + z * c;
    }
}

void Profile3D::_copyFromXYPointsBuffer(const float* buffer, unsigned long long count, float y, float xOffset,
                                        float angle, float zOffset, float minXStep)
{
    clear(true);
    if (!buffer)
        return;
    const bool turn = angle != 0.0f;
    const float c = turn ? std::cos(angle) : 1.0f;
    const float s = turn ? std::sin(angle) : 0.0f;
    float last = std::numeric_limits<float>::quiet_NaN();
    for (unsigned long long i = 0; i < count; ++i) {
        const float px = buffer[2 * i];
        const float pz = buffer[2 * i + 1];
        if (minXStep > 0.0f) {
            // The first pair is always taken. A taken pair whose x is NaN leaves last NaN, so the
            // next pair is taken too. With minXStep 0.5 and x values 0, 0.3, 0.6, the 0.3 is
            // skipped.
            if (!std::isnan(last) && (std::isnan(px) || px < last + minXStep))
                continue;
            last = px;
        }
        float x = px;
        float z = pz;
        if (turn) {
            x = px * c - pz * s;
            // zOffset is added only when the pair is turned; with angle 0 the raw z stays.
            z = px * s + pz * c + zOffset;
        }
        if (!std::isnan(xOffset))
            x += xOffset;
        points.append(new Vector3D(x, y, z));
    }
}

void Profile3D::_copyFromYPointsBuffer(const float* buffer, int start, unsigned long long /*bufferSize*/,
                                       unsigned long long count, float x, float yStep, int reversed,
                                       unsigned short /*channel*/, unsigned short zBase)
{
    clear(true);
    if (!buffer)
        return;
    const float base = float(zBase);
    for (unsigned long long i = 0; i < count; ++i) {
        const float v = buffer[i];
        if (std::isnan(v))
            continue;
        // 32-bit wrap-around, as the sensor's indexes are kept.
        const quint32 step = quint32(i);
        // With start 10, forward gives k = 10, 11, …; reversed gives 9, 8, …. Skipped NaN heights
        // still advance i, so the y spacing stays even.
        const qint32 k = reversed == 0 ? qint32(quint32(start) + step) : qint32(quint32(start) - 1u - step);
        points.append(new Vector3D(x, float(k) * yStep, base - v));
    }
}

bool Profile3D::exportCSV(const QString& path)
{
    return PCS::detail::exportProfileCsv(path, points);
}

bool Profile3D::exportSVG(const QString& path)
{
    return PCS::detail::exportProfileSvg(path, points);
}
