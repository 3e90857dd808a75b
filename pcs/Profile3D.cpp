#include "Profile3D.h"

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
    clear(true);
}

void Profile3D::append(Vector3D* point)
{
    points.append(point);
}

void Profile3D::append(const Vector3D* point)
{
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
