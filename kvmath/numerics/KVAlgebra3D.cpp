/*
 * Implements the fixed-size vector, matrix and rotation helpers as plain loops over caller-owned
 * row-major arrays. Higher operations are built from lower ones: normalVector and
 * orthonormalizeMatrix use crossProduct, mul13with31 and v3Norm, and pseudoInverseMatrix23 forms a
 * 2×2 Gram matrix and inverts it with inverseMatrix22. getRotationMatrixByAxisAndAngle and
 * getAxisAndAngleByRotationMatrix pass between a matrix and an axis-angle pair, and clampUnit
 * keeps the arguments of acos and asin inside [-1, 1]. No function holds state, so calls may come
 * in any order.
 */
#include "KVAlgebra3D.h"

#include <cmath>

namespace KVMath {

namespace {

// 2π as the single-precision value the stored azimuths were always measured
// against (6.2831854820251465 once widened), not the double nearest to 2π.
constexpr float kTwoPiF = 6.28318530717958647692f;

// acos and asin of a value pushed a rounding step past ±1 would be NaN; NaN
// itself passes through so that an undefined axis stays undefined.
double clampUnit(double v)
{
    // A trace formula result such as 1.0000000000000002 becomes exactly 1, so acos gives 0 rather
    // than NaN.
    if (v > 1.0)
        return 1.0;
    if (v < -1.0)
        return -1.0;
    return v;
}

} // namespace

void crossProduct(const double* a, const double* b, double* out)
{
    // out[0] is written while a and b are still read, so out must not alias either input;
    // x=(1,0,0) with y=(0,1,0) gives (0,0,1).
    out[0] = a[1] * b[2] - a[2] * b[1];
    out[1] = a[2] * b[0] - a[0] * b[2];
    out[2] = a[0] * b[1] - a[1] * b[0];
}

double mul13with31(const double* a, const double* b)
{
    double s = 0.0;
    for (int i = 0; i < 3; ++i)
        s += a[i] * b[i];
    return s;
}

double v3Norm(const double* v)
{
    return std::sqrt(v[0] * v[0] + v[1] * v[1] + v[2] * v[2]);
}

void mulV3byScalar(double* v, double s)
{
    for (int i = 0; i < 3; ++i)
        v[i] *= s;
}

void sumPlus31(double* a, const double* b)
{
    for (int i = 0; i < 3; ++i)
        a[i] += b[i];
}

void subMinus31(double* a, const double* b)
{
    for (int i = 0; i < 3; ++i)
        a[i] -= b[i];
}

void normalVector(const double* v, double* out)
{
    // k becomes the index of the smallest absolute component, moving only on strictly smaller
    // values; for v=(3,1,2) k=1, e=(0,1,0) and out=(-2,0,3), whose dot with v is 0, and crossing
    // with the weakest axis keeps out away from zero length for any nonzero v.
    int k = std::fabs(v[1]) < std::fabs(v[0]) ? 1 : 0;
    if (std::fabs(v[2]) < std::fabs(v[k]))
        k = 2;
    double e[3] = {0.0, 0.0, 0.0};
    e[k] = 1.0;
    crossProduct(v, e, out);
}

void spherical2cartesian(double azimuth, double elevation, double radius, double* out)
{
    out[0] = radius * (std::cos(azimuth) * std::cos(elevation));
    out[1] = radius * (std::sin(azimuth) * std::cos(elevation));
    out[2] = radius * std::sin(elevation);
}

void copyMatrix33(const double* source, double* destination)
{
    for (int i = 0; i < 9; ++i)
        destination[i] = source[i];
}

void transposeMatrix33(double* m)
{
    // Starting c at r+1 swaps each off-diagonal pair exactly once and leaves the diagonal alone; a
    // full double loop would swap every pair back.
    for (int r = 0; r < 3; ++r) {
        for (int c = r + 1; c < 3; ++c) {
            const double t = m[r * 3 + c];
            m[r * 3 + c] = m[c * 3 + r];
            m[c * 3 + r] = t;
        }
    }
}

void setMatrix33ToIdentity(double* m)
{
    // In 0..8 only 0, 4 and 8 satisfy i % 4 == 0, and they are the diagonal of a row-major 3×3.
    for (int i = 0; i < 9; ++i)
        m[i] = (i % 4 == 0) ? 1.0 : 0.0;
}

void setMatrixToZero(double* m, int rows, int cols)
{
    // Non-positive sizes write nothing; the count is taken in 64 bits so that rows·cols cannot
    // overflow int.
    if (rows <= 0 || cols <= 0)
        return;
    const long long count = static_cast<long long>(rows) * cols;
    for (long long i = 0; i < count; ++i)
        m[i] = 0.0;
}

void inverseMatrix22(double* m)
{
    // For [[1,2],[3,4]] det is -2 and the result is [[-2,1],[1.5,-0.5]].
    const double det = m[0] * m[3] - m[1] * m[2];
    // m[0] is kept because it is overwritten before m[3] is computed from it.
    const double a = m[0];
    m[0] = m[3] / det;
    m[1] = -m[1] / det;
    m[2] = -m[2] / det;
    m[3] = a / det;
}

void inverseMatrix33(double* m)
{
    // Cofactors C(r, c); the inverse is their transpose over the determinant,
    // which is expanded along the first row.
    const double c00 = m[4] * m[8] - m[5] * m[7];
    const double c01 = -(m[3] * m[8] - m[5] * m[6]);
    const double c02 = m[3] * m[7] - m[4] * m[6];
    const double c10 = -(m[1] * m[8] - m[2] * m[7]);
    const double c11 = m[0] * m[8] - m[2] * m[6];
    const double c12 = -(m[0] * m[7] - m[1] * m[6]);
    const double c20 = m[1] * m[5] - m[2] * m[4];
    const double c21 = -(m[0] * m[5] - m[2] * m[3]);
    const double c22 = m[0] * m[4] - m[1] * m[3];
    const double det = m[0] * c00 + m[1] * c01 + m[2] * c02;
    // All cofactors and the determinant are computed before the first write because the inverse
    // overwrites m in place; the transpose shows as m[1] = c10 and m[3] = c01.
    m[0] = c00 / det;
    m[1] = c10 / det;
    m[2] = c20 / det;
    m[3] = c01 / det;
    m[4] = c11 / det;
    m[5] = c21 / det;
    m[6] = c02 / det;
    m[7] = c12 / det;
    m[8] = c22 / det;
}

void pseudoInverseMatrix23(const double* a, double* out)
{
    // g = a·aᵀ, the Gram matrix of a's two rows; parallel rows make it singular, and then out is
    // infinite or NaN.
    double g[4];
    for (int r = 0; r < 2; ++r) {
        for (int c = 0; c < 2; ++c) {
            double s = 0.0;
            for (int k = 0; k < 3; ++k)
                s += a[r * 3 + k] * a[c * 3 + k];
            g[r * 2 + c] = s;
        }
    }
    inverseMatrix22(g);
    // out = aᵀ·G⁻¹: element (r, c) = Σ_k a(k, r)·G⁻¹(k, c).
    for (int r = 0; r < 3; ++r) {
        for (int c = 0; c < 2; ++c) {
            double s = 0.0;
            for (int k = 0; k < 2; ++k)
                s += a[k * 3 + r] * g[k * 2 + c];
            out[r * 2 + c] = s;
        }
    }
}

void mul22with21(const double* m, const double* v, double* out)
{
    for (int r = 0; r < 2; ++r) {
        double s = 0.0;
        for (int k = 0; k < 2; ++k)
            s += m[r * 2 + k] * v[k];
        out[r] = s;
    }
}

void mul32with21(const double* m, const double* v, double* out)
{
    for (int r = 0; r < 3; ++r) {
        double s = 0.0;
        for (int k = 0; k < 2; ++k)
            s += m[r * 2 + k] * v[k];
        out[r] = s;
    }
}

void mul33with31(const double* m, const double* v, double* out)
{
    for (int r = 0; r < 3; ++r) {
        double s = 0.0;
        for (int k = 0; k < 3; ++k)
            s += m[r * 3 + k] * v[k];
        out[r] = s;
    }
}

void vectorA2B(const double* m, const double* v, double* out)
{
    mul33with31(m, v, out);
}

void mul33with32(const double* a, const double* b, double* out)
{
    for (int r = 0; r < 3; ++r) {
        for (int c = 0; c < 2; ++c) {
            double s = 0.0;
            for (int k = 0; k < 3; ++k)
                s += a[r * 3 + k] * b[k * 2 + c];
            out[r * 2 + c] = s;
        }
    }
}

void mul33with33(const double* a, const double* b, double* out)
{
    for (int r = 0; r < 3; ++r) {
        for (int c = 0; c < 3; ++c) {
            double s = 0.0;
            for (int k = 0; k < 3; ++k)
                s += a[r * 3 + k] * b[k * 3 + c];
            out[r * 3 + c] = s;
        }
    }
}

void orthonormalizeMatrix(double* m)
{
    // Columns are read from the row-major array with stride 3.
    double c0[3] = {m[0], m[3], m[6]};
    double c1[3] = {m[1], m[4], m[7]};
    const double n0 = v3Norm(c0);
    for (double& e : c0)
        e /= n0;
    // Subtracting c1's projection on the unit c0 leaves c1 perpendicular to c0 before it is
    // normalised.
    const double p = mul13with31(c0, c1);
    for (int i = 0; i < 3; ++i)
        c1[i] -= c0[i] * p;
    const double n1 = v3Norm(c1);
    for (double& e : c1)
        e /= n1;
    double c2[3];
    // The cross product of two orthonormal vectors is the unit third axis.
    crossProduct(c0, c1, c2);
    place31into33(c0, m, 0);
    place31into33(c1, m, 1);
    place31into33(c2, m, 2);
}

void place31into33(const double* v, double* m, int column)
{
    for (int r = 0; r < 3; ++r)
        m[r * 3 + column] = v[r];
}

void placeMatrixInMatrix(double* destination, int /*destinationRows*/, int destinationCols,
                         const double* source, int sourceRows, int sourceCols, int row, int column)
{
    // destinationCols is the row stride; block element (r, c) lands at (row + r, column + c).
    for (int r = 0; r < sourceRows; ++r)
        for (int c = 0; c < sourceCols; ++c)
            destination[(row + r) * destinationCols + column + c] = source[r * sourceCols + c];
}

void setMatrixToRotationX(double* m, double angle)
{
    const double c = std::cos(angle);
    const double s = std::sin(angle);
    // Second row (0, c, -s): a positive angle turns y towards z.
    const double r[9] = {1.0, 0.0, 0.0, 0.0, c, -s, 0.0, s, c};
    copyMatrix33(r, m);
}

void setMatrixToRotationY(double* m, double angle)
{
    const double c = std::cos(angle);
    const double s = std::sin(angle);
    // First row (c, 0, s): a positive angle turns z towards x.
    const double r[9] = {c, 0.0, s, 0.0, 1.0, 0.0, -s, 0.0, c};
    copyMatrix33(r, m);
}

void setMatrixToRotationZ(double* m, double angle)
{
    const double c = std::cos(angle);
    const double s = std::sin(angle);
    // x maps to (c, s, 0), so a positive angle turns x towards y.
    const double r[9] = {c, -s, 0.0, s, c, 0.0, 0.0, 0.0, 1.0};
    copyMatrix33(r, m);
}

void getRotationMatrixByAxisAndAngle(const double* axis, double angle, double* out)
{
    const double c = std::cos(angle);
    const double s = std::sin(angle);
    // k is the cross-product matrix of axis, so out = c·I + (1−c)·axis·axisᵀ + s·k; axis (0,0,1)
    // with angle π/2 gives [[0,-1,0],[1,0,0],[0,0,1]], the same as setMatrixToRotationZ.
    const double k[9] = {0.0, -axis[2], axis[1], axis[2], 0.0, -axis[0], -axis[1], axis[0], 0.0};
    for (int r = 0; r < 3; ++r) {
        for (int col = 0; col < 3; ++col) {
            const double identity = (r == col) ? c : 0.0;
            out[r * 3 + col] = identity + (1.0 - c) * axis[r] * axis[col] + s * k[r * 3 + col];
        }
    }
}

void getAxisAndAngleByRotationMatrix(const double* m, double& angle, double& azimuth, double& elevation)
{
    // The trace of a rotation is 1 + 2cos(angle), so angle lies in [0, π].
    angle = std::acos(clampUnit((m[0] + m[4] + m[8] - 1.0) * 0.5));
    const double q = 2.0 * std::sin(angle);
    // m − mᵀ equals 2·sin(angle) times the cross-product matrix of the axis, so dividing its
    // off-diagonal entries by q recovers the axis.
    double axis[3] = {(m[7] - m[5]) / q, (m[2] - m[6]) / q, (m[3] - m[1]) / q};
    const double norm = v3Norm(axis);
    for (double& e : axis)
        e /= norm;
    // asin gives elevation in [−π/2, π/2]; dividing by cos(elevation) leaves the xy direction, and
    // the sign of y picks acos(x) or its complement, e.g. axis (0,−1,0) gives elevation 0, x 0, y
    // −1 and azimuth 2π − π/2.
    elevation = std::asin(clampUnit(axis[2]));
    const double ce = std::cos(elevation);
    const double x = clampUnit(axis[0] / ce);
    const double y = axis[1] / ce;
    azimuth = (y >= 0.0) ? std::acos(x) : static_cast<double>(kTwoPiF) - std::acos(x);
}

} // namespace KVMath
