#pragma once
// Interpolating cubic splines of y(x) with clamped or periodic ends.
//
// Coefficient table: n - 1 rows of four doubles, passed as n - 1 row pointers; row i
// covers x_i to x_(i+1) and holds the spline's value, first, second and third
// derivative at its right end x_(i+1), so that on that interval
// S(t) = c0 + c1*d + c2*d^2/2 + c3*d^3/6 with d = t - x_(i+1).
// Knots must increase strictly. Nothing is reported: repeated knots leave
// non-finite rows, and rows that are not computed stay NaN.

#include "core/KVMathGlobal.h"

namespace KVMath {

// The spline through the n points with S'(x_0) = startSlope, S'(x_(n-1)) = endSlope.
KVMATH_EXPORT void cubicInterpolation(int n, double* x, double* y, double startSlope, double endSlope,
                                      double** coeffs);

// The periodic spline through the n points, the last closing the curve (y_(n-1)
// equal to y_0): S, S' and S'' agree at both ends. Needs n >= 4 (three intervals);
// with fewer the table stays NaN.
KVMATH_EXPORT void periodicCubicInterpolation(int n, double* x, double* y, double** coeffs);

// The spline's value at t; outside the knots the end cubics extrapolate. NaN for n < 2.
KVMATH_EXPORT double getCubicInterpolatedValue(double t, int n, double* x, double** coeffs);

// The tridiagonal system (sub, diag, super) * m = rhs of size n, 0-based, sub[0] and
// super[n - 1] unused; no pivoting. The solution overwrites diag; sub-elimination
// overwrites diag and rhs.
KVMATH_AUTOTEST_EXPORT void solveTridiagonal(int n, const double* sub, double* diag, const double* super,
                                             double* rhs);

// As solveTridiagonal with the corner elements upper (row 0, column n - 1) and lower
// (row n - 1, column 0) of a cyclic system; n >= 3.
KVMATH_AUTOTEST_EXPORT void solveCyclicTridiagonal(int n, const double* sub, double* diag, const double* super,
                                                   double upper, double lower, double* rhs);

} // namespace KVMath
