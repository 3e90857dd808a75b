#pragma once
// Read filters for point clouds: each replaces a scanner profile's points by a few
// edge points found with the template search. Pass them with their argument list to
// PointCloud::read; a null list, or one shorter than the filter reads, leaves the
// profile unchanged.

#include "core/KVMathGlobal.h"

#include <QList>
#include <QVariant>

class Profile3D;

namespace KVMath {

// Arguments: largest shift along the first line between a step's two lines,
// contour gap, line deviation, smallest step. Keeps the bottom edges of steps up and
// down, as points (x, y of the first point, z); nothing when no step is found.
KVMATH_EXPORT void fltEdgePoints(Profile3D* profile, QList<QVariant>* args);

// Arguments: unused, contour gap, line deviation. Keeps the first and last point,
// then the ends of every level segment (within 3°, longer than 0.5) lying within
// 0.5 of the lowest one.
KVMATH_EXPORT void fltEdgePointsWithoutTable(Profile3D* profile, QList<QVariant>* args);

} // namespace KVMath
