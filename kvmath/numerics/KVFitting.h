#pragma once
// Least-squares fits of circles, lines, parabolas and planes, and a small motion
// analysis of a profile built on the line and parabola fits.

#include "core/KVMathGlobal.h"
#include "core/KVProfile.h"
#include "core/KVVector2D.h"

namespace KVMath {

// Geometric circle fit: minimises the sum of squared distances of the points from
// the circle with fminsearch (tol, maxIter as there), starting from the algebraic
// circle of the points rounded to float. Centre and radius are written whatever
// the search returns; the result is the search's. Fewer than three points, or
// points on one line, have no algebraic circle: false at once with NaN outputs.
KVMATH_EXPORT bool circleFitting(KVVector2D<double>* points, int n, KVVector2D<double>& centre, double& radius,
                                 double tol, int maxIter);

// The centre of the circle of the given radius that fits the points best; as
// circleFitting otherwise.
KVMATH_EXPORT bool circleFittingWithKnownR(KVVector2D<double>* points, int n, double radius,
                                           KVVector2D<double>& centre, double tol, int maxIter);

// y = k x + b through the n points: line = (k, b), solved from the normal
// equations of the means. The coefficients are always written; false when there
// are fewer than two distinct x or a coefficient is not finite.
KVMATH_EXPORT bool lineFitting(double* x, double* y, int n, double* line);

// y = a x^2 + b x + c: parabola = (a, b, c); false when there are fewer than three
// distinct x or a coefficient is not finite, the coefficients written all the same.
KVMATH_EXPORT bool parabolaFitting(double* x, double* y, int n, double* parabola);

// The plane a x + b y + c z + d = 0 through n points of (x, y, z): (a, b, c) is the
// unit direction of least spread with c >= 0, d places the plane through the mean
// point. False, plane (0, 0, 0, 0), when n < 1 or the decomposition fails.
KVMATH_EXPORT bool planeFitting(double* points, int n, double* plane);

// On the profile's points by index: minimum, maximum and mean of y over first..last,
// the mean dividing by the x span plus one (the point count when x are frame
// numbers); the velocity (line slope) and acceleration (twice the parabola's a) of
// fitFirst..fitLast. False, outputs untouched, when first > last, fitFirst > fitLast
// or an index lies outside the profile; false with the outputs written when a fit
// reports false.
KVMATH_EXPORT bool calculateVelocityAndAcceleration(KVProfile& profile, int first, int last, int fitFirst,
                                                    int fitLast, double& minimum, double& maximum, double& mean,
                                                    double& velocity, double& acceleration);

} // namespace KVMath
