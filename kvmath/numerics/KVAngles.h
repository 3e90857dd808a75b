#pragma once
// Angles as (sine, cosine) pairs of a direction; their value lies in [0, 2*pi).

#include "core/KVMathGlobal.h"
#include "core/KVVector2D.h"

namespace KVMath {

// acos(cosine), or 2*pi - acos(cosine) when sine < 0, with 2*pi taken as the
// single-precision value 6.2831854820251465.
KVMATH_EXPORT double SineCosine2Angle(double sine, double cosine);

// Sine and cosine of the counter-clockwise angle from a to b; sine 0 and cosine 1
// when either vector has length 0.
KVMATH_EXPORT void getSineCosineBetweenTwoVectors(KVVector2D<double> a, KVVector2D<double> b, double& sine,
                                                  double& cosine);

// 1 when the first angle is smaller, -1 when larger, 0 when equal, both taken in
// [0, 2*pi) (sine exactly 0: angle 0 for a positive cosine, else pi).
KVMATH_EXPORT int isFirstAngleSmallerThanSecond(double sine1, double cosine1, double sine2, double cosine2);

} // namespace KVMath
