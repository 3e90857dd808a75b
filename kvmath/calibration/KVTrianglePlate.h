#pragma once
// Geometry of the seven-face triangle plate: its faces rebuilt as twelve triangles,
// distances to 2-D segments and arcs and to 3-D triangles, rays against triangles,
// and the filtering of profile points near a set of segments. Nothing is reported:
// degenerate geometry gives infinities or NaN, and a NaN comparison fails.

#include "calibration/KVPlaneTargets.h"
#include "core/KVLinePrimitives.h"
#include "core/KVMathGlobal.h"
#include "core/KVProfile.h"
#include "core/KVVector2D.h"

#include <QList>

// Three vertices, x0 y0 z0 x1 y1 z1 x2 y2 z2; a plain value callers fill directly.
struct Triangle
{
    double v[9];
};

namespace KVMath {

// The seven faces, the depth offset and the height offset; writes twelve triangles.
KVMATH_EXPORT void reconstructTriangles(const PlaneInfo* faces, double depthOffset, double heightOffset,
                                        Triangle* triangles);
// Distance from point to the segment a–b.
KVMATH_EXPORT double getDistanceToInterval2d(const KVVector2D<double>& a, const KVVector2D<double>& b,
                                             const KVVector2D<double>& point);
// Smallest segment distance; +infinity for an empty list.
KVMATH_EXPORT double getDistanceToLines2d(const QList<LinePP>& lines, const KVVector2D<double>& point);
// The arc about centre from direction a counter-clockwise to direction b.
KVMATH_EXPORT double getDistanceToArc2d(const KVVector2D<double>& centre, const KVVector2D<double>& a,
                                        const KVVector2D<double>& b, double radius,
                                        const KVVector2D<double>& point);
// Smallest distance from the 3-D point to the triangles; NaN for count 0, only the
// first triangle for a negative count.
KVMATH_EXPORT double getDistanceToTriangles(const Triangle* triangles, int count, const double* point);
// t is written in every case; true when t >= 0 and the hit point is inside.
KVMATH_EXPORT bool intersectTriangleAndRay(const Triangle& triangle, const double* direction,
                                           const double* origin, double& t);
// The points within maxDistance of a segment and at least minEndDistance from
// every segment end point, in order (limits inclusive).
KVMATH_EXPORT KVProfile filterProfilePointsOutsideLines(const KVProfile& profile, const QList<LinePP>& lines,
                                                        double maxDistance, double minEndDistance);

KVMATH_AUTOTEST_EXPORT double getDistanceToInterval3d(const double* a, const double* b, const double* point);
KVMATH_AUTOTEST_EXPORT bool isPointInsideTriangle(const double* point, const double* triangle);
KVMATH_AUTOTEST_EXPORT double getDistanceToTriangle(const double* triangle, const double* point);

} // namespace KVMath
