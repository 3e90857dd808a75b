/*
 * Maps profile points from a sensor's laser plane into station coordinates, either through an
 * affine rule (a translation t plus a 3x2 matrix m) or through a position and three rotation
 * angles, and builds such a rule from three point pairs. In the rule form a plane point (x, y)
 * becomes t + m·(x, y); in the angle form it becomes (x0, y0, z0) plus x and y times the two
 * rotated plane axes. Every cloud mapping appends to the cloud rather than replacing it.
 */
#include "KVSensorPose.h"

#include <cmath>

namespace KVMath {

namespace {

constexpr float kPi = 3.1415927f;

struct AngleTerms
{
    // Station-space components of the plane's u (profile x) and v (profile y) axes.
    float xu, xv, yu, yv, zu, zv;
};

AngleTerms angleTerms(float A, float B, float C)
{
    const float sA = std::sin(A), cA = std::cos(A);
    const float sB = std::sin(B), cB = std::cos(B);
    const float sC = std::sin(C), cC = std::cos(C);
    AngleTerms t;
    // The first two columns of the rotation built from angles A, B and C; the solver in
    // KVSensorAngles uses the same terms.
    t.xu = sA * cB * cC + sC * sB;
    t.xv = cA * cB;
    t.yu = sA * sB * cC - sC * cB;
    t.yv = cA * sB;
    t.zu = cA * cC;
    t.zv = -sA;
    return t;
}

void appendMapped(const KVProfile& profile, KVPointCloud<KVPointXYZ>& cloud, const _KVKESTA_SensorCoord_& pose,
                  const AngleTerms& t, float addX, float addZ)
{
    for (const KVPointXY& p : profile.points) {
        const float X = pose.x0 + t.xu * p.x + t.xv * p.y;
        const float Y = pose.y0 + t.yu * p.x + t.yv * p.y;
        const float Z = pose.z0 + t.zu * p.x + t.zv * p.y;
        cloud.points.append(KVPointXYZ(X + addX, Y, Z + addZ));
    }
}

// Solves m0·p_i + m1·q_i + t = c_i (i = 0, 1, 2) for each space coordinate by
// Cramer's rule; out receives t, then m row by row.
bool ruleFromThreePairs(const KVPointCloud<KVPointXY>& plane, const KVPointCloud<KVPointXYZ>& space, double* out)
{
    // Only the first three pairs are read; further points are ignored.
    if (plane.size() < 3 || space.size() < 3)
        return false;
    double p[3], q[3], c[3][3];
    for (int i = 0; i < 3; ++i) {
        p[i] = plane.points.at(i).x;
        q[i] = plane.points.at(i).y;
        const KVPointXYZ& s = space.points.at(i);
        c[0][i] = s.x;
        c[1][i] = s.y;
        c[2][i] = s.z;
    }
    // Determinant of the rows (p_i, q_i, 1). Example: plane points (0, 0), (1, 0), (0, 1) give D =
    // 1, t = c_0, m0 = c_1 - c_0 and m1 = c_2 - c_0.
    const double D = p[0] * (q[1] - q[2]) - q[0] * (p[1] - p[2]) + (p[1] * q[2] - p[2] * q[1]);
    for (int k = 0; k < 3; ++k) {
        const double* v = c[k];
        const double m0 = (v[0] * (q[1] - q[2]) - q[0] * (v[1] - v[2]) + (v[1] * q[2] - v[2] * q[1])) / D;
        const double m1 = (p[0] * (v[1] - v[2]) - v[0] * (p[1] - p[2]) + (p[1] * v[2] - p[2] * v[1])) / D;
        const double t = (p[0] * (q[1] * v[2] - q[2] * v[1]) - q[0] * (p[1] * v[2] - p[2] * v[1])
                          + v[0] * (p[1] * q[2] - p[2] * q[1]))
                         / D;
        out[k] = t;
        out[3 + 2 * k] = m0;
        out[4 + 2 * k] = m1;
    }
    return true;
}

} // namespace

void KESTA_XYtoXYZ(const KVVector2D<double>& point, KVPointXYZ& out, const _KVKESTA_SensorCoordROT_& rule)
{
    out.x = float(rule.t[0] + rule.m[0][0] * point.x + rule.m[0][1] * point.y);
    out.y = float(rule.t[1] + rule.m[1][0] * point.x + rule.m[1][1] * point.y);
    out.z = float(rule.t[2] + rule.m[2][0] * point.x + rule.m[2][1] * point.y);
}

void KESTA_XYtoXYZ(KVProfile& profile, KVPointCloud<KVPointXYZ>& cloud, _KVKESTA_SensorCoordROT_& rule)
{
    for (const KVPointXY& p : profile.points) {
        KVPointXYZ q;
        KESTA_XYtoXYZ(KVVector2D<double>(p.x, p.y), q, rule);
        cloud.points.append(q);
    }
}

void KESTA_XYtoXYZ(KVProfile& profile, KVPointCloud<KVPointXYZ>& cloud, _KVKESTA_SensorCoord_& pose)
{
    // Converts degrees to radians here; the rolled form below passes the angles straight through.
    const AngleTerms t = angleTerms(pose.a1 / 180.0f * kPi, pose.a2 / 180.0f * kPi, pose.a3 / 180.0f * kPi);
    appendMapped(profile, cloud, pose, t, 0.0f, 0.0f);
}

void KESTA_XYtoXYZ(KVProfile& profile, KVPointCloud<KVPointXYZ>& cloud, _KVKESTA_SensorCoord_& pose, float R,
                   float step, int count)
{
    const float n = float(count);
    // Example: R 500, step 10, count 5 give φ = -0.1, addX ≈ 497.50 - 50 = 447.50 and addZ ≈
    // -49.92.
    const float phi = -(step / R) * n;
    const float addX = R * std::cos(phi) - n * step;
    const float addZ = R * std::sin(phi);
    appendMapped(profile, cloud, pose, angleTerms(pose.a1, pose.a2, pose.a3), addX, addZ);
}

bool KESTA_calcCoord(KVPointCloud<KVPointXY> plane, KVPointCloud<KVPointXYZ> space, _KVKESTA_SensorCoordROT_& rule)
{
    double r[9];
    if (!ruleFromThreePairs(plane, space, r))
        return false;
    for (int k = 0; k < 3; ++k) {
        // Unpacks the solver's layout: t first, then m row by row.
        rule.t[k] = r[k];
        rule.m[k][0] = r[3 + 2 * k];
        rule.m[k][1] = r[4 + 2 * k];
    }
    return true;
}

bool KESTA_calcCoordinatesFrom3p(KVPointCloud<KVPointXY> plane, KVPointCloud<KVPointXYZ> space, double* rule)
{
    double r[9];
    if (!ruleFromThreePairs(plane, space, r))
        return false;
    for (int k = 0; k < 9; ++k)
        rule[k] = r[k];
    return true;
}

} // namespace KVMath
