#pragma once
// The library's singular value decomposition (Golub–Reinsch) and the
// least-squares solver built on it.

#include "core/KVMathGlobal.h"

namespace KVMath {

// A = U·diag(w)·Vᵀ for the m×n matrix a, given 1-based (rows a[1..m], elements
// [1..n]; index 0 of every array is never touched). a is overwritten with U (m×n),
// w (1-based, n values) receives the singular values, not negative and NOT sorted,
// v (1-based n×n) receives V itself, not its transpose. Column signs and order are
// those the algorithm leaves.
// False when a singular value has not converged within 30 sweeps: a, w and v then
// hold the partly transformed values. False, writing nothing, when m or n is
// negative. Non-finite input ends in false as well, never in a hang.
KVMATH_EXPORT bool svdcmp(double** a, int m, int n, double* const w, double** v);

// Least-squares solution of A·x ≈ b for the flat row-major m×n matrix A, dropping
// the singular values strictly below tol times the largest (the minimum-norm
// solution when columns depend on each other). A and b are not changed; x
// receives n values, and is not written when the result is false (the
// decomposition's, or m or n negative).
KVMATH_EXPORT bool svdLeastSquares(const double* A, const double* b, int m, int n, double tol, double* x);

// sqrt(a² + b²) without overflow. The ratio of the smaller to the larger magnitude
// and its square are rounded to single precision, so the result carries relative
// errors of a few parts in 10⁸; the decomposition's rotations depend on exactly
// these values.
KVMATH_AUTOTEST_EXPORT double safeHypotenuse(double a, double b);

// x = V·diag(1/w)·Uᵀ·b on the 1-based outputs of svdcmp (b: m values, x: n
// values, both 1-based); a singular value of 0 contributes nothing.
KVMATH_AUTOTEST_EXPORT void svdBackSubstitution(double** u, const double* w, double** v, int m, int n,
                                                const double* b, double* x);

} // namespace KVMath
