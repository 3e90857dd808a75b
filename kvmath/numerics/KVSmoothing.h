#pragma once
// Profile fragment filter and Savitzky-Golay smoothing.

#include "core/KVMathGlobal.h"
#include "core/KVProfile.h"

namespace KVMath {

// The profile without its fragments of fewer than minPoints points, fragments being
// the contours that profile2contours forms at the gap maxGap. The surviving points
// come contour by contour, which differs from the input order where a later point
// joined an earlier contour.
KVMATH_EXPORT KVProfile filterProfile(const KVProfile& profile, double maxGap, int minPoints);

// The 2 * halfWidth + 1 coefficients (element j for offset j - halfWidth) that give,
// applied to a window, the coefficient of degree `derivative` of its least-squares
// polynomial of degree `order` at the centre, in units of the sample spacing (for
// derivative 2 that is half the second derivative). False, coeffs untouched, for
// halfWidth < 0, derivative < 0, derivative > order or order > 2 * halfWidth.
KVMATH_EXPORT bool SavitzkyGolay1dCoefficients(double* coeffs, int order, int halfWidth, int derivative);

// Replaces data in place by its cyclic correlation with the 2 * halfWidth + 1
// kernel values: data_i = sum_j kernel_j * data_((i + j - halfWidth) mod n).
// halfWidth < 0 makes every value 0; n < 1 does nothing.
KVMATH_EXPORT void convoluteCyclicaly(double* data, int n, double* kernel, int halfWidth);

// The general form with nl samples left and nr right of the centre, np >= nl + nr + 1
// coefficients written from the first in the order of offsets -nl .. nr, the rest 0.
KVMATH_AUTOTEST_EXPORT bool savitzkyGolayCoefficients(double* c, int np, int nl, int nr, int derivative, int order);

// Crout's LU decomposition with partial pivoting on implicitly scaled rows, in place
// on the row-major n x n matrix a. False, a unchanged, when a row is entirely 0; a
// zero pivot becomes 1e-20.
KVMATH_AUTOTEST_EXPORT bool luDecomposition(double* a, int n, int* permutation, double& parity);
// Solves a * x = b with the decomposition above; x overwrites b.
KVMATH_AUTOTEST_EXPORT void luBackSubstitution(const double* a, int n, const int* permutation, double* b);

} // namespace KVMath
