#include "KVPlaneTargets.h"

#include "numerics/KVAlgebra3D.h"
#include "numerics/KVGeometry3D.h"

#include <cmath>
#include <cstdlib>
#include <limits>

namespace KVMath {

namespace {

const double kDegree = 0.01745329238474369; // float π/180, as the measured angles were made with it

bool validAxes(int mainAxis, int axis1, int axis2)
{
    const int m = std::abs(mainAxis);
    return m >= 1 && m <= 3 && axis1 >= 1 && axis1 <= 3 && axis2 >= 1 && axis2 <= 3;
}

void rotationFromAxes(const double* e1, const double* e2, double* rotation)
{
    double v[3];
    // v is e2 less k times e1, so once normalised c1 carries the part of e2 that k leaves aside.
    // e1 itself is used as given.
    const double k = mul13with31(e1, e2) / mul13with31(e1, e1);
    for (int i = 0; i < 3; ++i)
        v[i] = e2[i] - k * e1[i];
    const double len = v3Norm(v);
    double c1[3] = {v[0] / len, v[1] / len, v[2] / len};
    double c2[3];
    crossProduct(e1, c1, c2);
    // Each row is written three doubles at a time, so e1, c1 and c2 become the columns.
    for (int r = 0; r < 3; ++r) {
        rotation[3 * r] = e1[r];
        rotation[3 * r + 1] = c1[r];
        rotation[3 * r + 2] = c2[r];
    }
}

void unit(const double* v, double* out)
{
    const double len = v3Norm(v);
    for (int i = 0; i < 3; ++i)
        out[i] = v[i] / len;
}

void sub(const double* a, const double* b, double* out)
{
    for (int i = 0; i < 3; ++i)
        out[i] = a[i] - b[i];
}

} // namespace

void convertVarnelAngles2NormVector(double angle1, double angle2, int mainAxis, int axis1, int axis2,
                                    double* normal)
{
    // With invalid axes, normal is left unchanged.
    if (!validAxes(mainAxis, axis1, axis2))
        return;
    const double t1 = std::tan(-angle1 * kDegree);
    const double t2 = std::tan(-angle2 * kDegree);
    // c scales the vector (1, −t1, −t2) to unit length: its squared length is c²(1 + t1² + t2²) =
    // 1. Example: angles 0 and 0 with mainAxis −3 give (0, 0, −1).
    const double c = 1.0 / std::sqrt(t1 * t1 + 1.0 + t2 * t2);
    normal[std::abs(mainAxis) - 1] = mainAxis < 0 ? -c : c;
    normal[axis1 - 1] = -c * t1;
    normal[axis2 - 1] = -c * t2;
}

void convertVarnelPlanes2planes(const PlaneInfo* faces, int count, double* planes)
{
    for (int i = 0; i < count; ++i) {
        const PlaneInfo& f = faces[i];
        double* plane = planes + 4 * i;
        // A face with invalid axes yields an all-NaN plane rather than leaving old values in
        // place.
        if (!validAxes(f.mainAxis, f.axis1, f.axis2)) {
            const double nan = std::numeric_limits<double>::quiet_NaN();
            plane[0] = plane[1] = plane[2] = plane[3] = nan;
            continue;
        }
        double n[3] = {0.0, 0.0, 0.0};
        convertVarnelAngles2NormVector(f.angle1, f.angle2, f.mainAxis, f.axis1, f.axis2, n);
        plane[0] = n[0];
        plane[1] = n[1];
        plane[2] = n[2];
        // The offset makes n·x + d zero at the face's point.
        plane[3] = -(n[0] * f.point[0] + n[1] * f.point[1] + n[2] * f.point[2]);
    }
}

void getAdjustmentData(const double* points, double* origin, double* inverseAxes, double* secondOffsets,
                       double* firstOffsets, double* heights, double* rotation)
{
    // points holds 12 faces of 9 doubles each. Faces 2k and 2k + 1 are intersected into line k,
    // with direction D[k] and point S[k].
    double planes[12][4];
    for (int f = 0; f < 12; ++f)
        points2plane(points + 9 * f, planes[f]);
    double D[6][3], S[6][3];
    for (int k = 0; k < 6; ++k)
        planes2line(planes[2 * k], planes[2 * k + 1], D[k], S[k]);

    double e1[3], e2[3], e3[3], c[3], u[3], w[3];
    unit(D[1], e1);
    unit(D[4], e2);
    crossProduct(D[1], D[4], c);
    unit(c, e3);
    crossProduct(e1, e3, u);
    crossProduct(e2, e3, w);

    // A has rows w, u and e3. After inverseMatrix33 it maps rhs to the origin, so the origin
    // matches S[4] along w, S[1] along u, and 0 along e3.
    double A[9] = {w[0], w[1], w[2], u[0], u[1], u[2], e3[0], e3[1], e3[2]};
    inverseMatrix33(A);
    const double rhs[3] = {mul13with31(w, S[4]), mul13with31(u, S[1]), 0.0};
    mul33with31(A, rhs, origin);
    copyMatrix33(A, inverseAxes);

    for (int j = 0; j < 3; ++j) {
        double M[3], d[3];
        middlePointOf6Points(D[3 + j], S[3 + j], points + 9 * (6 + 2 * j), points + 9 * (7 + 2 * j), M);
        sub(M, S[4], d);
        secondOffsets[j] = mul13with31(w, d);
        heights[3 + j] = mul13with31(e3, M);
        middlePointOf6Points(D[j], S[j], points + 9 * (2 * j), points + 9 * (2 * j + 1), M);
        sub(M, S[1], d);
        firstOffsets[j] = mul13with31(u, d);
        heights[j] = mul13with31(e3, M);
    }
    rotationFromAxes(e1, e2, rotation);
}

void getAdjustmentDataPlanesMethod(const PlaneInfo* faces, int /*count*/, double* origin, double* inverseAxes,
                                   double* secondOffsets, double* firstOffsets, double* heights,
                                   double* rotation)
{
    double planes[7][4];
    // Exactly 7 faces are read, whatever count says. Neighbouring faces k and k + 1 give line k.
    convertVarnelPlanes2planes(faces, 7, planes[0]);
    double D[6][3], S[6][3];
    for (int k = 0; k < 6; ++k) {
        planes2line(planes[k], planes[k + 1], D[k], S[k]);
        // Each direction is turned so its z is not positive, then so its x is not negative. The
        // second rule wins when the two conflict.
        if (D[k][2] > 0.0)
            mulV3byScalar(D[k], -1.0);
        if (D[k][0] < 0.0)
            mulV3byScalar(D[k], -1.0);
    }
    double e1[3], e2[3];
    unit(D[1], e1);
    unit(D[4], e2);

    double Q[3], O[3];
    intersectPlanes(planes[2], planes[3], planes[4], Q);
    {
        // lines3dIntersection scales its directions in place: hand it copies.
        double a[3] = {e1[0], e1[1], e1[2]};
        double b[3] = {e2[0], e2[1], e2[2]};
        lines3dIntersection(a, S[1], b, S[4], O);
    }
    double QO[3];
    sub(Q, O, QO);
    if (mul13with31(e1, QO) < 0.0)
        mulV3byScalar(e1, -1.0);
    if (mul13with31(e2, QO) < 0.0)
        mulV3byScalar(e2, -1.0);
    double c[3], n[3], p[3], q[3];
    crossProduct(e1, e2, c);
    unit(c, n);
    crossProduct(e1, n, p);
    crossProduct(e2, n, q);

    double A[9] = {q[0], q[1], q[2], p[0], p[1], p[2], n[0], n[1], n[2]};
    inverseMatrix33(A);
    // Unlike the point method, the third equation ties the origin's n component to that of O
    // instead of to 0.
    const double rhs[3] = {mul13with31(q, S[4]), mul13with31(p, S[1]), mul13with31(n, O)};
    mul33with31(A, rhs, origin);
    copyMatrix33(A, inverseAxes);

    double P[6][3];
    const double e1O = mul13with31(e1, O);
    for (int k = 0; k < 6; ++k) {
        // t places P[k] on line k where its e1 product exceeds that of O by 60: e1·P = e1·S −
        // t·e1·D = e1·O + 60.
        const double t = (mul13with31(e1, S[k]) - e1O - 60.0) / mul13with31(e1, D[k]);
        for (int i = 0; i < 3; ++i)
            P[k][i] = S[k][i] - t * D[k][i];
        double d[3];
        sub(P[k], O, d);
        // Heights are measured from O along n. The offsets below are measured from S[1] along p
        // and from S[4] along q.
        heights[k] = mul13with31(n, d);
    }
    for (int j = 0; j < 3; ++j) {
        double d[3];
        sub(P[j], S[1], d);
        firstOffsets[j] = mul13with31(p, d);
        sub(P[3 + j], S[4], d);
        secondOffsets[j] = mul13with31(q, d);
    }
    rotationFromAxes(e1, e2, rotation);
}

void getBogieReferenceFrame(const PlaneInfo (*const rows)[7], const double* const points, bool reverse,
                            double* origin, double* rotation)
{
    double V[5][3];
    // Each of the 5 rows of 7 faces yields a vertex V[r], the corner of its faces 2, 3 and 4.
    for (int r = 0; r < 5; ++r) {
        double planes[7][4];
        for (int f = 0; f < 7; ++f)
            convertVarnelPlanes2planes(&rows[r][f], 1, planes[f]);
        intersectPlanes(planes[2], planes[3], planes[4], V[r]);
    }
    double tripleA[9], tripleB[9];
    // points supplies two triples, points 0, 1, 5 and points 2, 3, 6, and each triple defines a
    // plane.
    const int ia[3] = {0, 1, 5}, ib[3] = {2, 3, 6};
    for (int k = 0; k < 3; ++k)
        for (int i = 0; i < 3; ++i) {
            tripleA[3 * k + i] = points[3 * ia[k] + i];
            tripleB[3 * k + i] = points[3 * ib[k] + i];
        }
    double planeA[4], planeB[4];
    points2plane(tripleA, planeA);
    points2plane(tripleB, planeB);

    double c[3], L[3];
    // L follows the line where the two planes meet. P0 lies on both planes and comes from the
    // pseudo-inverse of their stacked normals.
    crossProduct(planeA, planeB, c);
    unit(c, L);
    const double N2[6] = {planeA[0], planeA[1], planeA[2], planeB[0], planeB[1], planeB[2]};
    double pinv[6];
    pseudoInverseMatrix23(N2, pinv);
    const double rhs[2] = {-planeA[3], -planeB[3]};
    double P0[3];
    mul32with21(pinv, rhs, P0);

    double d[3];
    sub(V[0], V[4], d);
    // L is turned to point from V[4] towards V[0]. K = N × L is then turned towards V[1] from
    // V[0], and N flips together with it.
    if (mul13with31(d, L) < 0.0)
        mulV3byScalar(L, -1.0);
    double K[3], N[3] = {planeA[0], planeA[1], planeA[2]};
    crossProduct(N, L, K);
    sub(V[1], V[0], d);
    if (mul13with31(K, d) < 0.0) {
        mulV3byScalar(K, -1.0);
        mulV3byScalar(N, -1.0);
    }
    sub(V[2], P0, d);
    // The origin is V[2] projected onto the line where the two planes meet.
    const double s = mul13with31(L, d) / mul13with31(L, L);
    for (int i = 0; i < 3; ++i)
        origin[i] = P0[i] + s * L[i];
    // reverse flips L and K together, which keeps the frame's handedness.
    if (reverse) {
        mulV3byScalar(L, -1.0);
        mulV3byScalar(K, -1.0);
    }
    // The rotation's columns are L, K and N.
    for (int r = 0; r < 3; ++r) {
        rotation[3 * r] = L[r];
        rotation[3 * r + 1] = K[r];
        rotation[3 * r + 2] = N[r];
    }
}

} // namespace KVMath
