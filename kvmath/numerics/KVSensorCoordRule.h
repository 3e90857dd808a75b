#pragma once
// The rule that places a point (u, v) of a scanner's laser plane in space:
// P = t + m·(u, v). Nothing is checked: degenerate input (collinear points,
// parallel or zero columns, singular axes) gives infinities or NaN.

#include "core/KVMathGlobal.h"
#include "core/KVVector2D.h"

namespace KVMath {

struct _KVKESTA_SensorCoordROT_
{
    double t[3];     // the point in space of the plane's origin (u, v) = (0, 0)
    double m[3][2];  // column 0: the image of a unit step in u, column 1: in v
    double reserved; // never read or written by the rule functions
};

// Solves each space coordinate from its own three points: points 0-2 with
// values 0-2 give x, points 3-5 with values 3-5 give y, points 6-8 with values
// 6-8 give z. Writes t and m.
KVMATH_EXPORT void calcRule(const KVVector2D<double>* sensorPoints, const double* values,
                            _KVKESTA_SensorCoordROT_& rule);
// m := R·m, t := R·t + T.
KVMATH_EXPORT void adjustRule(_KVKESTA_SensorCoordROT_& rule, const double* R, const double* T);
// The conversion (R, T) with which adjustRule turns rule A into rule B.
KVMATH_EXPORT void determineRuleConvertionA2B(const _KVKESTA_SensorCoordROT_& ruleA,
                                              const _KVKESTA_SensorCoordROT_& ruleB, double* R, double* T);
// Applies the conversion from rule B's frame to rule A's to rule; rule may be
// rule B itself.
KVMATH_EXPORT void changeRuleBToFirstSpace(const _KVKESTA_SensorCoordROT_& ruleA,
                                           const _KVKESTA_SensorCoordROT_& ruleB, _KVKESTA_SensorCoordROT_& rule);
// Expresses the rule in the frame with the columns of axes as axes and origin as
// origin: m := axes⁻¹·m, t := axes⁻¹·(t − origin). axes is only read.
KVMATH_EXPORT void changeRuleToNewAxis(_KVKESTA_SensorCoordROT_& rule, const double* axes, const double* origin);
// t := T, m := the first two columns of the 3×3 matrix M.
KVMATH_EXPORT void matrix2rule(const double* M, const double* T, _KVKESTA_SensorCoordROT_& rule);
// T := t, M := the frame matrix with the columns m0, m1 and m0 × m1.
KVMATH_EXPORT void rule2matrix(const _KVKESTA_SensorCoordROT_& rule, double* M, double* T);
// out := m·uv + t for the plane point uv (two doubles).
KVMATH_EXPORT void plane2space(const _KVKESTA_SensorCoordROT_& rule, const double* uv, double* out);

} // namespace KVMath
