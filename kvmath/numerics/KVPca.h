#pragma once
// Principal component analysis of a table of samples, on the library's SVD.

#include "core/KVMathGlobal.h"

namespace KVMath {

// data: flat row-major m×n table, one sample per row, not changed. mean receives
// the n column means, axes the n×n principal directions row by row: column k is
// the direction of the k-th largest singular value (equal values in the order the
// decomposition left them). The signs of the directions are the decomposition's.
// Returns the decomposition's result; on false mean holds the column means and
// axes stays zero. With no samples (m = 0) the result is false with mean and
// axes zero; with m or n negative it is false and nothing is written.
KVMATH_EXPORT bool pca(const double* data, int m, int n, double* mean, double* axes);

// Replaces each row of the m×n table by its coordinates along the columns of axes
// about mean, as pca produced them. Nothing happens when m or n is negative.
KVMATH_EXPORT void pcaTransform(double* data, int m, int n, const double* mean, const double* axes);

} // namespace KVMath
