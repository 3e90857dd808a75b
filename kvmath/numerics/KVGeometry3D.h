#pragma once
// Points, lines and planes in space, frame conversions and linear 2-D rules, on
// caller-owned doubles (see KVAlgebra3D.h for the storage of vectors and matrices).
// A plane is (a, b, c, d) of a·x + b·y + c·z + d = 0; the planes made here have a
// unit normal, the functions taking one use its coefficients as they are. A 3-D
// line is a direction and one of its points, passed as two arrays, direction first.
// A frame conversion (R, T) takes p to R·p + T. A linear 2-D rule (r0, r1, r2) is
// z = r0·x + r1·y + r2. Nothing is checked: parallel or coincident planes, parallel
// lines, collinear points or zero vectors give infinities or NaN.

#include "core/KVMathGlobal.h"

namespace KVMath {

// Plane through three points given as nine doubles, point after point.
KVMATH_EXPORT void points2plane(const double* points, double* plane);
KVMATH_EXPORT void projectPoint2plane(const double* point, const double* plane, double* out);
KVMATH_EXPORT void intersectPlanes(const double* plane1, const double* plane2, const double* plane3,
                                   double* out);
// The point of the two planes' common line nearest to the origin.
KVMATH_EXPORT void anyLinePoint(const double* plane1, const double* plane2, double* out);
// Unit direction plane1-normal × plane2-normal, and the point of anyLinePoint.
KVMATH_EXPORT void planes2line(const double* plane1, const double* plane2, double* direction, double* point);
KVMATH_EXPORT void linePlaneIntersection(const double* direction, const double* linePoint, const double* plane,
                                         double* out);
KVMATH_EXPORT void nearestPointToLine(const double* direction, const double* linePoint, const double* point,
                                      double* out);
// The middle of the shortest segment between the two lines. Both direction arrays
// are scaled to unit length in place, and the caller sees them so afterwards.
KVMATH_EXPORT void lines3dIntersection(double* direction1, const double* point1, double* direction2,
                                       const double* point2, double* out);
// The mean of the projections onto the line of the six points (two triples), less
// the point of each triple farthest from the line (the first of equally far ones).
KVMATH_EXPORT void middlePointOf6Points(const double* direction, const double* linePoint,
                                        const double* firstTriple, const double* secondTriple, double* out);

// R = axesB⁻¹·axesA, T = axesB⁻¹·(originA − originB); axes are 3×3 with the axis
// vectors as columns. The caller's arrays are only read.
KVMATH_EXPORT void determineSpaceConvertionA2B(const double* originA, const double* axesA, const double* originB,
                                               const double* axesB, double* R, double* T);
KVMATH_EXPORT void pointA2B(const double* R, const double* T, const double* p, double* out);
// The rule through three 2-D points with the values z1, z2, z3.
KVMATH_EXPORT void determineLinear2dRule(const double* p1, const double* p2, const double* p3, double z1,
                                         double z2, double z3, double* rule);
KVMATH_EXPORT double applyLinear2dRule(const double* p, const double* rule);

} // namespace KVMath
