/*
 * Geometry for a plate of seven plane faces. reconstructTriangles intersects the faces with helper
 * planes through their vertex V into twelve triangles. The triangle distance combines a projected
 * barycentric inside test with point-to-segment distances, and getDistanceToTriangles takes its
 * minimum over a set. The 2-D helpers measure distance to segments and arcs and keep profile
 * points near a segment but away from every segment end.
 */
#include "KVTrianglePlate.h"

#include "numerics/KVAlgebra3D.h"
#include "numerics/KVGeometry3D.h"

#include <algorithm>
#include <cmath>
#include <limits>

namespace KVMath {

namespace {

double dot3(const double* a, const double* b)
{
    return a[0] * b[0] + a[1] * b[1] + a[2] * b[2];
}

// Plane with normal n through q.
void planeThrough(const double* n, const double* q, double* plane)
{
    plane[0] = n[0];
    plane[1] = n[1];
    plane[2] = n[2];
    plane[3] = -dot3(n, q);
}

void unitCross(const double* a, const double* b, double* out)
{
    double c[3];
    crossProduct(a, b, c);
    const double len = v3Norm(c);
    out[0] = c[0] / len;
    out[1] = c[1] / len;
    out[2] = c[2] / len;
}

void setTriangle(Triangle& t, const double* a, const double* b, const double* c)
{
    for (int i = 0; i < 3; ++i) {
        t.v[i] = a[i];
        t.v[3 + i] = b[i];
        t.v[6 + i] = c[i];
    }
}

} // namespace

// V is where faces 2, 3 and 4 meet, W where faces 0, 1 and 4 meet. nA follows the 2–3 edge and nB
// the 3–4 edge, each flipped if needed so that W does not lie ahead of V along it.
void reconstructTriangles(const PlaneInfo* faces, double depthOffset, double heightOffset, Triangle* triangles)
{
    double F[7][4];
    convertVarnelPlanes2planes(faces, 7, F[0]);
    double V[3], W[3];
    intersectPlanes(F[2], F[3], F[4], V);
    intersectPlanes(F[0], F[1], F[4], W);

    double nA[3], nB[3], nC[3], nD[3];
    unitCross(F[2], F[3], nA);
    if (dot3(nA, W) - dot3(nA, V) > 0.0)
        mulV3byScalar(nA, -1.0);
    unitCross(F[3], F[4], nB);
    if (dot3(nB, W) - dot3(nB, V) > 0.0)
        mulV3byScalar(nB, -1.0);
    // nD = nC × nA lies in the plane of both edge directions, at right angles to nA, and is unit
    // since nC and nA are orthogonal unit vectors.
    unitCross(nA, nB, nC);
    crossProduct(nC, nA, nD);

    double A[4], B[4], D[4];
    planeThrough(nA, V, A);
    planeThrough(nB, V, B);
    planeThrough(nD, V, D);
    // Points of A1 satisfy nA·(x − V) = heightOffset and points of D1 nD·(x − V) = −depthOffset;
    // heightOffset 2 moves plane A 2 units along nA.
    double A1[4] = {A[0], A[1], A[2], A[3] - heightOffset};
    double D1[4] = {D[0], D[1], D[2], D[3] + depthOffset};

    double X1[3], X2[3], X3[3], B1[4], D2[4], A2[4];
    // X1 lies on the 3–4 edge in A1; B1, perpendicular to that edge through X1, meets faces 5 and
    // 6 at X2, and B through V meets them at X3.
    intersectPlanes(F[3], F[4], A1, X1);
    planeThrough(nB, X1, B1);
    intersectPlanes(F[5], F[6], B1, X2);
    planeThrough(nD, X2, D2);
    intersectPlanes(F[5], F[6], B, X3);
    planeThrough(nA, X3, A2);

    double Q[12][3];
    intersectPlanes(F[0], A1, D1, Q[0]);
    intersectPlanes(F[0], A2, D1, Q[1]);
    intersectPlanes(F[0], F[1], A1, Q[2]);
    intersectPlanes(F[0], F[1], A2, Q[3]);
    intersectPlanes(F[1], F[2], A1, Q[4]);
    intersectPlanes(F[1], F[2], A2, Q[5]);
    intersectPlanes(F[2], F[3], A1, Q[6]);
    intersectPlanes(F[2], F[3], A2, Q[7]);
    intersectPlanes(F[3], F[4], B1, Q[8]);
    intersectPlanes(F[4], F[5], B1, Q[9]);
    intersectPlanes(F[4], F[5], B, Q[10]);
    intersectPlanes(F[6], A2, D2, Q[11]);

    // Triangles 0–5 form a strip between Q points in A1 (even) and A2 (odd) over faces 0 to 2, 6–8
    // share V, and 9–11 use X2 and X3.
    setTriangle(triangles[0], Q[0], Q[1], Q[2]);
    setTriangle(triangles[1], Q[1], Q[3], Q[2]);
    setTriangle(triangles[2], Q[2], Q[3], Q[4]);
    setTriangle(triangles[3], Q[3], Q[5], Q[4]);
    setTriangle(triangles[4], Q[4], Q[5], Q[6]);
    setTriangle(triangles[5], Q[5], Q[7], Q[6]);
    setTriangle(triangles[6], Q[6], V, Q[8]);
    setTriangle(triangles[7], Q[8], V, Q[9]);
    setTriangle(triangles[8], V, Q[10], Q[9]);
    setTriangle(triangles[9], Q[9], Q[10], X2);
    setTriangle(triangles[10], Q[10], X3, X2);
    setTriangle(triangles[11], X2, X3, Q[11]);
}

// s projects point − a onto b − a and L is that segment's squared length: past b or before a the
// nearer end counts, else the perpendicular. a = (0,0), b = (2,0): (1,1) gives 1, (3,1) gives √2;
// a = b gives NaN.
double getDistanceToInterval2d(const KVVector2D<double>& a, const KVVector2D<double>& b,
                               const KVVector2D<double>& point)
{
    const double bx = b.x - a.x, by = b.y - a.y;
    const double px = point.x - a.x, py = point.y - a.y;
    const double s = px * bx + py * by;
    const double L = bx * bx + by * by;
    if (s > L)
        return std::sqrt((point.x - b.x) * (point.x - b.x) + (point.y - b.y) * (point.y - b.y));
    if (s < 0.0)
        return std::sqrt(px * px + py * py);
    const double f = s / L;
    const double dx = px - f * bx, dy = py - f * by;
    return std::sqrt(dx * dx + dy * dy);
}

double getDistanceToLines2d(const QList<LinePP>& lines, const KVVector2D<double>& point)
{
    double best = std::numeric_limits<double>::infinity();
    // A NaN distance never replaces best.
    for (const LinePP& l : lines) {
        const double d = getDistanceToInterval2d(KVVector2D<double>(l.x1, l.y1), KVVector2D<double>(l.x2, l.y2),
                                                 point);
        if (d < best)
            best = d;
    }
    return best;
}

// a and b are end points relative to centre, and d is resolved as s·a + t·b. With k > 0 the arc
// spans the cone s, t ≥ 0, with k < 0 all but the open cone, and with collinear a, b the
// half-plane left of a; there the radial gap counts, elsewhere the nearer end.
double getDistanceToArc2d(const KVVector2D<double>& centre, const KVVector2D<double>& a,
                          const KVVector2D<double>& b, double radius, const KVVector2D<double>& point)
{
    const double dx = point.x - centre.x, dy = point.y - centre.y;
    const double radial = std::fabs(std::sqrt(dx * dx + dy * dy) - radius);
    const double ea = std::sqrt((dx - a.x) * (dx - a.x) + (dy - a.y) * (dy - a.y));
    const double eb = std::sqrt((dx - b.x) * (dx - b.x) + (dy - b.y) * (dy - b.y));
    const double endDistance = std::min(ea, eb);
    const double k = a.x * b.y - b.x * a.y;
    if (k == 0.0)
        return a.x * dy - a.y * dx >= 0.0 ? radial : endDistance;
    const double aa = a.x * a.x + a.y * a.y, bb = b.x * b.x + b.y * b.y, ab = a.x * b.x + a.y * b.y;
    const double da = dx * a.x + dy * a.y, db = dx * b.x + dy * b.y;
    const double G = aa * bb - ab * ab;
    const double t = (db * aa - da * ab) / G;
    const double s = (da * bb - db * ab) / G;
    if (k > 0.0)
        return (s >= 0.0 && t >= 0.0) ? radial : endDistance;
    return (s > 0.0 && t > 0.0) ? endDistance : radial;
}

double getDistanceToInterval3d(const double* a, const double* b, const double* point)
{
    double ba[3], pa[3];
    for (int i = 0; i < 3; ++i) {
        ba[i] = b[i] - a[i];
        pa[i] = point[i] - a[i];
    }
    const double s = dot3(pa, ba);
    const double L = dot3(ba, ba);
    double d[3];
    if (s > L) {
        for (int i = 0; i < 3; ++i)
            d[i] = point[i] - b[i];
    } else if (s < 0.0) {
        for (int i = 0; i < 3; ++i)
            d[i] = pa[i];
    } else {
        const double f = s / L;
        for (int i = 0; i < 3; ++i)
            d[i] = pa[i] - f * ba[i];
    }
    return std::sqrt(dot3(d, d));
}

// u and v are edge coordinates of the point's projection onto the plane, so height above it is
// ignored and edges count as inside: triangle (0,0,0), (1,0,0), (0,1,0) with point (0.25, 0.25, 5)
// gives u = v = 0.25, inside.
bool isPointInsideTriangle(const double* point, const double* triangle)
{
    double e1[3], e2[3], w[3];
    for (int i = 0; i < 3; ++i) {
        e1[i] = triangle[3 + i] - triangle[i];
        e2[i] = triangle[6 + i] - triangle[i];
        w[i] = point[i] - triangle[i];
    }
    const double e11 = dot3(e1, e1), e22 = dot3(e2, e2), e12 = dot3(e1, e2);
    const double w1 = dot3(w, e1), w2 = dot3(w, e2);
    const double D = e22 * e11 - e12 * e12;
    const double u = (e22 * w1 - w2 * e12) / D;
    const double v = (w2 * e11 - e12 * w1) / D;
    return u >= 0.0 && v >= 0.0 && u + v <= 1.0;
}

// When the projection lies inside, the plane distance is used, the plane being normalised by
// v3Norm; otherwise the nearest edge.
double getDistanceToTriangle(const double* triangle, const double* point)
{
    if (isPointInsideTriangle(point, triangle)) {
        double plane[4];
        points2plane(triangle, plane);
        const double len = v3Norm(plane);
        for (int i = 0; i < 4; ++i)
            plane[i] /= len;
        return std::fabs(dot3(plane, point) + plane[3]);
    }
    const double* A = triangle;
    const double* B = triangle + 3;
    const double* C = triangle + 6;
    return std::min(getDistanceToInterval3d(A, B, point),
                    std::min(getDistanceToInterval3d(B, C, point), getDistanceToInterval3d(C, A, point)));
}

double getDistanceToTriangles(const Triangle* triangles, int count, const double* point)
{
    if (count == 0)
        return std::numeric_limits<double>::quiet_NaN();
    double best = getDistanceToTriangle(triangles[0].v, point);
    for (int i = 1; i < count; ++i) {
        const double d = getDistanceToTriangle(triangles[i].v, point);
        if (d < best)
            best = d;
    }
    return best;
}

// Negative or NaN t returns false before the inside test; a ray parallel to the plane divides by
// zero.
bool intersectTriangleAndRay(const Triangle& triangle, const double* direction, const double* origin, double& t)
{
    double plane[4];
    points2plane(triangle.v, plane);
    t = -(dot3(plane, origin) + plane[3]) / dot3(plane, direction);
    if (!(t >= 0.0))
        return false;
    double hit[3];
    for (int i = 0; i < 3; ++i)
        hit[i] = origin[i] + t * direction[i];
    return isPointInsideTriangle(hit, triangle.v);
}

KVProfile filterProfilePointsOutsideLines(const KVProfile& profile, const QList<LinePP>& lines,
                                          double maxDistance, double minEndDistance)
{
    KVProfile result;
    result.points.reserve(profile.size());
    for (int i = 0; i < profile.size(); ++i) {
        const KVPointXY& q = profile.points.at(i);
        const KVVector2D<double> p(q.x, q.y);
        const double d = getDistanceToLines2d(lines, p);
        // e, the distance to the nearest segment end, stays NaN with no segments and then fails
        // the test, so an empty list keeps no point.
        double e = std::numeric_limits<double>::quiet_NaN();
        for (const LinePP& l : lines) {
            const double e1 = std::sqrt((p.x - l.x1) * (p.x - l.x1) + (p.y - l.y1) * (p.y - l.y1));
            const double e2 = std::sqrt((p.x - l.x2) * (p.x - l.x2) + (p.y - l.y2) * (p.y - l.y2));
            const double m = std::min(e1, e2);
            if (std::isnan(e) || m < e)
                e = m;
        }
        if (maxDistance >= d && e >= minEndDistance)
            result.append(q, false);
    }
    return result;
}

} // namespace KVMath
