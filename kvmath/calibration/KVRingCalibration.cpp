/*
 * Derives the offsets of a turning distance head from its readings around rings. fitTwoHarmonics
 * reduces one ring's samples to five coefficients, which calcCalibrationParameters or its
 * fixed-rho variant turn into parameters in closed form. calcCalibrationParametersWithTwoRings
 * instead fits the exact model of getDistanceAlongRayToRing by Nelder-Mead, handing both rings'
 * samples to twoRingsCalibrationObjective through TwoRingsData.
 */
#include "KVRingCalibration.h"

#include "numerics/KVMinimize.h"

#include <cmath>

namespace KVMath {

namespace {

struct TwoRingsData
{
    const double* angles1;
    const double* readings1;
    const int* n1;
    const double* angles2;
    const double* readings2;
    const int* n2;
    const double* R1;
    const double* R2;
};

} // namespace

bool fitTwoHarmonics(const double* angles, const double* readings, int n, double* coeffs)
{
    // With no samples the averaged sums would be 0/0.
    if (n < 1)
        return false;
    double M[5][5] = {};
    double r[5] = {};
    for (int i = 0; i < n; ++i) {
        const double c = std::cos(angles[i]);
        const double s = std::sin(angles[i]);
        const double basis[5] = {1.0, c, s, c * c - s * s, 2.0 * s * c};
        for (int j = 0; j < 5; ++j) {
            for (int k = 0; k < 5; ++k)
                M[j][k] += basis[j] * basis[k];
            r[j] += readings[i] * basis[j];
        }
    }
    for (int j = 0; j < 5; ++j) {
        for (int k = 0; k < 5; ++k)
            M[j][k] /= n;
        r[j] /= n;
    }
    M[0][0] = 1.0;
    // Elimination runs without row exchanges, and each pivot row is scaled to 1. Example: samples
    // at 0°, 90°, 180° and 270° make sin 2φ zero throughout, so its pivot is 0 and false is
    // returned.
    for (int k = 0; k < 5; ++k) {
        const double pivot = M[k][k];
        if (std::fabs(pivot) < 1e-100)
            return false;
        for (int j = k; j < 5; ++j)
            M[k][j] /= pivot;
        r[k] /= pivot;
        for (int i = k + 1; i < 5; ++i) {
            const double f = M[i][k];
            for (int j = k; j < 5; ++j)
                M[i][j] -= f * M[k][j];
            r[i] -= f * r[k];
        }
    }
    double x[5];
    for (int k = 4; k >= 0; --k) {
        double v = r[k];
        for (int j = k + 1; j < 5; ++j)
            v -= M[k][j] * x[j];
        x[k] = v;
    }
    for (int k = 0; k < 5; ++k)
        coeffs[k] = x[k];
    return true;
}

bool calcCalibrationParameters(const double* coeffs, double R, double& a, double& b, double& p, double& q)
{
    const double c0 = coeffs[0], c1 = coeffs[1], c2 = coeffs[2], c3 = coeffs[3], c4 = coeffs[4];
    // With A = √(c3² + c4²), G = 4·R·A, so k reduces to (A − c3)/c4, the tangent of half the
    // second harmonic's phase. Example: R = 100, c3 = 0, c4 = 0.01 give g = 2, k = 1, θ = 45° and
    // p = q = √2.
    const double g = 2.0 * std::sqrt(R * std::sqrt(c3 * c3 + c4 * c4));
    if (g == 0.0)
        return false;
    const double G = g * g;
    const double k = (1.0 - 4.0 * c3 * R / G) / (4.0 * c4 * R / G);
    b = (c2 - k * c1) * R / (k * c2 + c1);
    a = R - c0 - (b * b + G * 0.5) / (2.0 * R);
    const double theta = std::atan(k);
    p = g * std::cos(theta);
    q = g * std::sin(theta);
    return true;
}

bool calcCalibrationParametersWithFixedRho(const double* coeffs, double R, double& a, double rho, double& b,
                                           double& q)
{
    const double c0 = coeffs[0], c1 = coeffs[1], c2 = coeffs[2];
    // Only c0..c2 are read, and true is returned for any input.
    const double k = rho / R;
    q = (c2 - k * c1) / (k * k + 1.0);
    b = q * k + c1;
    a = (R - c0) - ((q * q + b * b) * 0.5 + rho * rho) / (2.0 * R);
    return true;
}

double getDistanceAlongRayToRing(double phi, double b1, double b2, double d, double e, double R)
{
    const double c = std::cos(phi), s = std::sin(phi);
    // The head sits at d·(sin φ, −cos φ), across the ray u = (cos φ, sin φ). Solving |head + t·u −
    // b| = R, the larger root t (the far crossing) less e is returned; it is NaN when the ray
    // misses the ring. Example: b = 0 and d = 0 give R − e.
    const double sp = b1 * c + b2 * s;
    return sp + std::sqrt(2.0 * d * b1 * s + (sp * sp - d * d - b1 * b1 - b2 * b2 + R * R) - 2.0 * d * b2 * c) - e;
}

double twoRingsCalibrationObjective(double* x, void* data)
{
    const TwoRingsData* t = static_cast<const TwoRingsData*>(data);
    double sum = 0.0;
    // x holds d, e, ring 1's centre and then ring 2's centre; d and e are shared by both rings.
    for (int i = 0; i < *t->n1; ++i) {
        const double r = getDistanceAlongRayToRing(t->angles1[i], x[2], x[3], x[0], x[1], *t->R1) - t->readings1[i];
        sum += r * r;
    }
    for (int i = 0; i < *t->n2; ++i) {
        const double r = getDistanceAlongRayToRing(t->angles2[i], x[4], x[5], x[0], x[1], *t->R2) - t->readings2[i];
        sum += r * r;
    }
    return sum;
}

bool calcCalibrationParametersWithTwoRings(const double* angles1, const double* readings1, int n1,
                                           const double* angles2, const double* readings2, int n2, double R1,
                                           double R2, double tolerance, int& iterations, double& d, double& e)
{
    TwoRingsData data{angles1, readings1, &n1, angles2, readings2, &n2, &R1, &R2};
    // The centres start at the origin and every step at 0.1; d and e are overwritten whatever the
    // result.
    double x[6] = {d, e, 0.0, 0.0, 0.0, 0.0};
    double step[6] = {0.1, 0.1, 0.1, 0.1, 0.1, 0.1};
    const int limit = iterations;
    const bool ok = fminsearch(twoRingsCalibrationObjective, &data, 6, x, step, tolerance, limit, iterations);
    d = x[0];
    e = x[1];
    return ok;
}

void mapTPhi2XY(double phi, double m, double e, double d, double& x, double& y)
{
    // Example: m = 3, e = 1 and d = 3 give radius 5.
    const double r = std::sqrt((m + e) * (m + e) + d * d);
    x = r * std::cos(phi);
    y = r * std::sin(phi);
}

} // namespace KVMath
