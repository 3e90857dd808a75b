/*
 * Builds and transforms the affine map t + m·(u, v) from a laser plane into space. calcRule fits
 * it from sample points, and adjustRule applies a matrix R and shift T. determineRuleConvertionA2B
 * derives (R, T) from two rules' frames, and changeRuleBToFirstSpace chains both.
 */
#include "KVSensorCoordRule.h"

#include "KVAlgebra3D.h"

namespace KVMath {

namespace {

// The frame of a rule as the rule itself shows it: the images of the plane's
// origin and unit steps, their differences and the normal.
void ruleFrame(const _KVKESTA_SensorCoordROT_& rule, double* frame)
{
    const double origin[2] = {0.0, 0.0}, stepU[2] = {1.0, 0.0}, stepV[2] = {0.0, 1.0};
    double p0[3], a1[3], a2[3], n[3];
    plane2space(rule, origin, p0);
    plane2space(rule, stepU, a1);
    plane2space(rule, stepV, a2);
    subMinus31(a1, p0);
    subMinus31(a2, p0);
    crossProduct(a1, a2, n);
    place31into33(a1, frame, 0);
    place31into33(a2, frame, 1);
    place31into33(n, frame, 2);
}

} // namespace

void calcRule(const KVVector2D<double>* sensorPoints, const double* values, _KVKESTA_SensorCoordROT_& rule)
{
    for (int k = 0; k < 3; ++k) {
        const KVVector2D<double>* p = sensorPoints + 3 * k;
        // Rows (1, u, v): coordinate k = t + m0·u + m1·v, so the inverse applied to the three
        // values gives (t, m0, m1). Example: points (0,0), (1,0), (0,1) with values 5, 7, 4 give t
        // = 5, m0 = 2, m1 = −1.
        double m[9] = {1.0, p[0].x, p[0].y, 1.0, p[1].x, p[1].y, 1.0, p[2].x, p[2].y};
        inverseMatrix33(m);
        double s[3];
        vectorA2B(m, values + 3 * k, s);
        rule.t[k] = s[0];
        rule.m[k][0] = s[1];
        rule.m[k][1] = s[2];
    }
}

void adjustRule(_KVKESTA_SensorCoordROT_& rule, const double* R, const double* T)
{
    // New m and t go to temporaries first because each new row reads all three old rows.
    double m[3][2];
    for (int i = 0; i < 3; ++i)
        for (int j = 0; j < 2; ++j)
            m[i][j] = R[i * 3 + 0] * rule.m[0][j] + R[i * 3 + 1] * rule.m[1][j] + R[i * 3 + 2] * rule.m[2][j];
    double t[3];
    mul33with31(R, rule.t, t);
    sumPlus31(t, T);
    for (int i = 0; i < 3; ++i) {
        rule.t[i] = t[i];
        rule.m[i][0] = m[i][0];
        rule.m[i][1] = m[i][1];
    }
}

void determineRuleConvertionA2B(const _KVKESTA_SensorCoordROT_& ruleA, const _KVKESTA_SensorCoordROT_& ruleB,
                                double* R, double* T)
{
    double frameA[9], frameB[9];
    ruleFrame(ruleA, frameA);
    ruleFrame(ruleB, frameB);
    inverseMatrix33(frameA);
    // R = frameB·frameA⁻¹, so R·frameA = frameB; T then makes R·tA + T = tB.
    mul33with33(frameB, frameA, R);
    double rt[3];
    mul33with31(R, ruleA.t, rt);
    for (int i = 0; i < 3; ++i)
        T[i] = ruleB.t[i] - rt[i];
}

void changeRuleBToFirstSpace(const _KVKESTA_SensorCoordROT_& ruleA, const _KVKESTA_SensorCoordROT_& ruleB,
                             _KVKESTA_SensorCoordROT_& rule)
{
    double R[9], T[3];
    // The arguments are swapped to get the conversion turning rule B into rule A; it is complete
    // before rule changes, which lets rule be rule B.
    determineRuleConvertionA2B(ruleB, ruleA, R, T);
    adjustRule(rule, R, T);
}

void changeRuleToNewAxis(_KVKESTA_SensorCoordROT_& rule, const double* axes, const double* origin)
{
    double inv[9];
    // inverseMatrix33 works in place, hence the copy that leaves axes untouched; t is copied to d
    // for the same reason before rule.t is rewritten.
    copyMatrix33(axes, inv);
    inverseMatrix33(inv);
    double m[6];
    mul33with32(inv, &rule.m[0][0], m);
    double d[3] = {rule.t[0], rule.t[1], rule.t[2]};
    subMinus31(d, origin);
    mul33with31(inv, d, rule.t);
    for (int i = 0; i < 3; ++i) {
        rule.m[i][0] = m[i * 2 + 0];
        rule.m[i][1] = m[i * 2 + 1];
    }
}

void matrix2rule(const double* M, const double* T, _KVKESTA_SensorCoordROT_& rule)
{
    for (int i = 0; i < 3; ++i) {
        rule.t[i] = T[i];
        rule.m[i][0] = M[i * 3 + 0];
        rule.m[i][1] = M[i * 3 + 1];
    }
}

void rule2matrix(const _KVKESTA_SensorCoordROT_& rule, double* M, double* T)
{
    const double (&m)[3][2] = rule.m;
    for (int i = 0; i < 3; ++i) {
        T[i] = rule.t[i];
        M[i * 3 + 0] = m[i][0];
        M[i * 3 + 1] = m[i][1];
    }
    // The third column, row-major entries 2, 5 and 8, is the cross product m0 × m1.
    M[2] = m[1][0] * m[2][1] - m[2][0] * m[1][1];
    M[5] = m[2][0] * m[0][1] - m[0][0] * m[2][1];
    M[8] = m[0][0] * m[1][1] - m[1][0] * m[0][1];
}

void plane2space(const _KVKESTA_SensorCoordROT_& rule, const double* uv, double* out)
{
    mul32with21(&rule.m[0][0], uv, out);
    sumPlus31(out, rule.t);
}

} // namespace KVMath
