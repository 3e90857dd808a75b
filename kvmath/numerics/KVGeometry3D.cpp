/*
 * Geometry on caller-owned double arrays, built on the KVAlgebra3D helpers. Normals come from
 * cross products, plane and line intersections and 2-D rules come from inverting small matrices,
 * and the line point of two planes comes from a 2×3 pseudo-inverse. Two helpers serve the rest:
 * normalize scales in place, and addProjectionsOfNearerTwo projects a triple onto a line for
 * middlePointOf6Points.
 */
#include "KVGeometry3D.h"

#include "KVAlgebra3D.h"

#include <cmath>

namespace KVMath {

namespace {

void normalize(double* v)
{
    // A zero vector divides by zero and gives NaN.
    const double n = v3Norm(v);
    for (int i = 0; i < 3; ++i)
        v[i] /= n;
}

double distance(const double* a, const double* b)
{
    double d[3] = {a[0], a[1], a[2]};
    subMinus31(d, b);
    return v3Norm(d);
}

// Projects a triple onto the line and adds the projections of all but the point
// farthest from the line to sum; a later point takes the mark only when strictly
// farther.
void addProjectionsOfNearerTwo(const double* direction, const double* linePoint, const double* triple, double* sum)
{
    double projections[3][3];
    int farthest = 0;
    double farthestDistance = 0.0;
    for (int i = 0; i < 3; ++i) {
        nearestPointToLine(direction, linePoint, triple + 3 * i, projections[i]);
        const double d = distance(triple + 3 * i, projections[i]);
        // The first point seeds the mark, so even when all distances are 0 one point is chosen.
        if (i == 0 || d > farthestDistance) {
            farthest = i;
            farthestDistance = d;
        }
    }
    for (int i = 0; i < 3; ++i)
        if (i != farthest)
            sumPlus31(sum, projections[i]);
}

} // namespace

void points2plane(const double* points, double* plane)
{
    // The normal is (p2 - p1) × (p3 - p1), so its sign follows the point order; (0,0,0), (1,0,0),
    // (0,1,0) give (0, 0, 1) and d = 0.
    double a[3] = {points[3], points[4], points[5]};
    double b[3] = {points[6], points[7], points[8]};
    subMinus31(a, points);
    subMinus31(b, points);
    double n[3];
    crossProduct(a, b, n);
    normalize(n);
    plane[0] = n[0];
    plane[1] = n[1];
    plane[2] = n[2];
    plane[3] = -mul13with31(n, points);
}

void projectPoint2plane(const double* point, const double* plane, double* out)
{
    // s is the signed distance only for a unit normal; plane z = 0 and point (1, 2, 5) give s = 5
    // and (1, 2, 0).
    const double s = plane[0] * point[0] + plane[1] * point[1] + plane[2] * point[2] + plane[3];
    for (int i = 0; i < 3; ++i)
        out[i] = point[i] - s * plane[i];
}

void intersectPlanes(const double* plane1, const double* plane2, const double* plane3, double* out)
{
    // The rows are the three normals; solving N·p = -d gives the common point.
    double m[9] = {plane1[0], plane1[1], plane1[2], plane2[0], plane2[1], plane2[2],
                   plane3[0], plane3[1], plane3[2]};
    inverseMatrix33(m);
    const double d[3] = {-plane1[3], -plane2[3], -plane3[3]};
    mul33with31(m, d, out);
}

void anyLinePoint(const double* plane1, const double* plane2, double* out)
{
    const double a[6] = {plane1[0], plane1[1], plane1[2], plane2[0], plane2[1], plane2[2]};
    double p[6];
    // The pseudo-inverse gives the least-norm solution of both plane equations.
    pseudoInverseMatrix23(a, p);
    const double d[2] = {-plane1[3], -plane2[3]};
    mul32with21(p, d, out);
}

void planes2line(const double* plane1, const double* plane2, double* direction, double* point)
{
    crossProduct(plane1, plane2, direction);
    normalize(direction);
    anyLinePoint(plane1, plane2, point);
}

void linePlaneIntersection(const double* direction, const double* linePoint, const double* plane, double* out)
{
    // Follows from n·(L - t D) + d = 0; the point moves by minus t, hence the sign below.
    const double t = (mul13with31(plane, linePoint) + plane[3]) / mul13with31(plane, direction);
    for (int i = 0; i < 3; ++i)
        out[i] = linePoint[i] - t * direction[i];
}

void nearestPointToLine(const double* direction, const double* linePoint, const double* point, double* out)
{
    double d[3] = {point[0], point[1], point[2]};
    subMinus31(d, linePoint);
    // Divides by |direction|^2, so the direction need not be of unit length.
    const double t = mul13with31(d, direction) / mul13with31(direction, direction);
    for (int i = 0; i < 3; ++i)
        out[i] = linePoint[i] + direction[i] * t;
}

void lines3dIntersection(double* direction1, const double* point1, double* direction2, const double* point2,
                         double* out)
{
    normalize(direction1);
    normalize(direction2);
    double n[3];
    crossProduct(direction2, direction1, n);
    // Columns d2, −d1, d2 × d1; solves s·d2 − t·d1 + w·n = point1 − point2.
    double m[9];
    for (int r = 0; r < 3; ++r) {
        m[r * 3 + 0] = direction2[r];
        m[r * 3 + 1] = -direction1[r];
        m[r * 3 + 2] = n[r];
    }
    inverseMatrix33(m);
    double rhs[3] = {point1[0], point1[1], point1[2]};
    subMinus31(rhs, point2);
    double stw[3];
    mul33with31(m, rhs, stw);
    const double s = stw[0];
    const double t = stw[1];
    // From the solved system, p2 + s·d2 and p1 + t·d1 differ by w·n, so they are the segment's
    // ends; the result is its middle.
    for (int i = 0; i < 3; ++i)
        out[i] = 0.5 * ((point1[i] + t * direction1[i]) + (point2[i] + s * direction2[i]));
}

void middlePointOf6Points(const double* direction, const double* linePoint, const double* firstTriple,
                          const double* secondTriple, double* out)
{
    double sum[3] = {0.0, 0.0, 0.0};
    addProjectionsOfNearerTwo(direction, linePoint, firstTriple, sum);
    addProjectionsOfNearerTwo(direction, linePoint, secondTriple, sum);
    // Two points come from each triple, four in all, hence 0.25.
    for (int i = 0; i < 3; ++i)
        out[i] = sum[i] * 0.25;
}

void determineSpaceConvertionA2B(const double* originA, const double* axesA, const double* originB,
                                 const double* axesB, double* R, double* T)
{
    double inv[9];
    // Copied because inverseMatrix33 works in place on its argument.
    copyMatrix33(axesB, inv);
    inverseMatrix33(inv);
    mul33with33(inv, axesA, R);
    double d[3] = {originA[0], originA[1], originA[2]};
    subMinus31(d, originB);
    mul33with31(inv, d, T);
}

void pointA2B(const double* R, const double* T, const double* p, double* out)
{
    mul33with31(R, p, out);
    sumPlus31(out, T);
}

void determineLinear2dRule(const double* p1, const double* p2, const double* p3, double z1, double z2, double z3,
                           double* rule)
{
    // The rows are (x, y, 1), so the solution is (r0, r1, r2); (0,0), (1,0), (0,1) with z = 1, 3,
    // 4 give (2, 3, 1).
    double m[9] = {p1[0], p1[1], 1.0, p2[0], p2[1], 1.0, p3[0], p3[1], 1.0};
    inverseMatrix33(m);
    const double z[3] = {z1, z2, z3};
    mul33with31(m, z, rule);
}

double applyLinear2dRule(const double* p, const double* rule)
{
    return rule[0] * p[0] + rule[1] * p[1] + rule[2];
}

} // namespace KVMath
