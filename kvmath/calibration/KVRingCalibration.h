#pragma once
// Calibration of a turning distance head on rings of known radius: the head reads
// at turning angle φ its distance to the ring; it sits the sideways offset d off the
// turning axis and its readings carry the offset e.

#include "core/KVMathGlobal.h"

namespace KVMath {

// Least-squares c0..c4 of m ≈ c0 + c1·cos φ + c2·sin φ + c3·cos 2φ + c4·sin 2φ.
// False (coefficients untouched) for n < 1 or a vanishing pivot.
KVMATH_EXPORT bool fitTwoHarmonics(const double* angles, const double* readings, int n, double* coeffs);
// False (nothing written) when both second-harmonic coefficients or R are 0.
// c4 = 0 with c3 != 0 follows IEEE arithmetic and returns true.
KVMATH_EXPORT bool calcCalibrationParameters(const double* coeffs, double R, double& a, double& b, double& p,
                                             double& q);
KVMATH_EXPORT bool calcCalibrationParametersWithFixedRho(const double* coeffs, double R, double& a, double rho,
                                                         double& b, double& q);
// Nelder-Mead fit of d and e (entry values are the start) and the two free ring
// centres to the exact model. iterations: the limit on entry, the count on return.
// The result is the minimiser's. A reading depends on d only through
// (d - n·b)² (n across the ray, b the ring centre), so for rings centred near the
// axis -d fits almost as well: start d with the right sign, or the fit settles in
// the mirrored minimum near (-d, e).
KVMATH_EXPORT bool calcCalibrationParametersWithTwoRings(const double* angles1, const double* readings1, int n1,
                                                         const double* angles2, const double* readings2, int n2,
                                                         double R1, double R2, double tolerance, int& iterations,
                                                         double& d, double& e);
KVMATH_EXPORT void mapTPhi2XY(double phi, double m, double e, double d, double& x, double& y);

// The reading expected at φ for the ring of centre (b1, b2) and radius R.
KVMATH_AUTOTEST_EXPORT double getDistanceAlongRayToRing(double phi, double b1, double b2, double d, double e,
                                                        double R);
KVMATH_AUTOTEST_EXPORT double twoRingsCalibrationObjective(double* x, void* data);

} // namespace KVMath
