#pragma once
// An interpolating surface z(x, y) through scattered nodes p_i:
//   s(q) = mean + Σ_i weights_i·φ(|q − p_i|),  φ(r) = r²·(ln r − logOffset),
// a thin-plate kernel with an offset in the logarithm. The model keeps only the
// weights: the caller keeps the node arrays it fitted and passes them again to
// every evaluation.

#include "core/KVMathGlobal.h"

namespace KVMath {

struct RadialBasisSurface
{
    double* weights = nullptr;  // count weights, owned by the model: the holder
                                // releases them with delete[] when done
    int count = 0;              // nodes of the last fit; 0 marks an empty model
    double logOffset = 0.0;
    double mean = 0.0;          // mean of the node values, the constant term
};

// Fits the model to the n nodes (x_i, y_i) with the values z_i. n ≤ 0 leaves the
// model as it was. The weights solve the kernel system whose diagonal is 0 (the
// limit of φ at 0), through the library's SVD with every singular value kept and
// whatever the decomposition returned: coincident nodes therefore give
// non-finite weights, and a surface non-finite away from the nodes.
KVMATH_AUTOTEST_EXPORT void radialBasisFitting(const double* x, const double* y, const double* z, int n, double c,
                                               RadialBasisSurface& model);

// The surface at (qx, qy); the arrays must be those of the fit. A query exactly
// at a node returns the value of the first such node; an empty model gives 0.
KVMATH_AUTOTEST_EXPORT double getRadialBasisValue(const double* x, const double* y, const double* z, double qx,
                                                  double qy, const RadialBasisSurface& model);

} // namespace KVMath
