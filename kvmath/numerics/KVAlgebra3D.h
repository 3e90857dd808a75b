#pragma once
// Fixed-size algebra on caller-owned doubles: 3-vectors, 2×2, 3×2, 2×3 and 3×3
// matrices stored row by row (element (r, c) of a matrix with C columns at r·C + c),
// and rotations. Nothing allocates, keeps state or checks its input: a singular
// matrix or a zero-length vector gives infinities or NaN. An output array never
// shares storage with an input unless the function works in place.

#include "core/KVMathGlobal.h"

namespace KVMath {

// Vectors.
KVMATH_EXPORT void crossProduct(const double* a, const double* b, double* out);
KVMATH_EXPORT double mul13with31(const double* a, const double* b);
KVMATH_EXPORT double v3Norm(const double* v);
KVMATH_EXPORT void mulV3byScalar(double* v, double s);
KVMATH_EXPORT void sumPlus31(double* a, const double* b);
KVMATH_EXPORT void subMinus31(double* a, const double* b);
// v × e_k for the axis e_k of v's smallest component (ties keep the lower index);
// perpendicular to v, not normalised.
KVMATH_EXPORT void normalVector(const double* v, double* out);
KVMATH_EXPORT void spherical2cartesian(double azimuth, double elevation, double radius, double* out);

// Matrices.
KVMATH_EXPORT void copyMatrix33(const double* source, double* destination);
KVMATH_EXPORT void transposeMatrix33(double* m);
KVMATH_EXPORT void setMatrix33ToIdentity(double* m);
KVMATH_EXPORT void setMatrixToZero(double* m, int rows, int cols);
// In place; the determinant is not tested.
KVMATH_EXPORT void inverseMatrix22(double* m);
KVMATH_EXPORT void inverseMatrix33(double* m);
// out (3×2) = aᵀ·(a·aᵀ)⁻¹, the right pseudo-inverse of the 2×3 matrix a.
KVMATH_EXPORT void pseudoInverseMatrix23(const double* a, double* out);
KVMATH_EXPORT void mul22with21(const double* m, const double* v, double* out);
KVMATH_EXPORT void mul32with21(const double* m, const double* v, double* out);
KVMATH_EXPORT void mul33with31(const double* m, const double* v, double* out);
// The same product as mul33with31.
KVMATH_EXPORT void vectorA2B(const double* m, const double* v, double* out);
KVMATH_EXPORT void mul33with32(const double* a, const double* b, double* out);
KVMATH_EXPORT void mul33with33(const double* a, const double* b, double* out);
// Gram–Schmidt on the first two columns; the third becomes their cross product
// (its old contents are never read), so the result is right-handed.
KVMATH_EXPORT void orthonormalizeMatrix(double* m);
// column must be 0, 1 or 2; not tested.
KVMATH_EXPORT void place31into33(const double* v, double* m, int column);
// The caller keeps the block inside the destination; destinationRows is not read.
KVMATH_EXPORT void placeMatrixInMatrix(double* destination, int destinationRows, int destinationCols,
                                       const double* source, int sourceRows, int sourceCols, int row,
                                       int column);

// Rotations (angles in radians).
KVMATH_EXPORT void setMatrixToRotationX(double* m, double angle);
KVMATH_EXPORT void setMatrixToRotationY(double* m, double angle);
KVMATH_EXPORT void setMatrixToRotationZ(double* m, double angle);
// Right-hand rotation about the axis exactly as passed: a non-unit axis is not
// normalised, so the result is then no rotation.
KVMATH_EXPORT void getRotationMatrixByAxisAndAngle(const double* axis, double angle, double* out);
// The angle of the rotation m and its axis as the spherical angles that
// spherical2cartesian (radius 1) turns back into the axis; azimuth in [0, 2π).
// The identity has no axis: its azimuth and elevation are NaN.
KVMATH_EXPORT void getAxisAndAngleByRotationMatrix(const double* m, double& angle, double& azimuth,
                                                   double& elevation);

} // namespace KVMath
