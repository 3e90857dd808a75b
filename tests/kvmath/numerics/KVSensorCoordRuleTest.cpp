/*
 * Tests the sensor-coordinate rule, which maps a plane point (u, v) to space as t plus a 3×2
 * matrix m times (u, v), as plane2space uses it. calcRule solves the rule from nine points and
 * nine values, three per space axis. The other functions convert rules between frames: to and from
 * a 3×3 matrix with a translation, from rule A to rule B, and onto new axes. The tests check them
 * against plane2space and against each other. Most tests write kReserved into the reserved field
 * first and require it to come back unchanged.
 */
#include "numerics/KVSensorCoordRule.h"

#include "numerics/KVAlgebra3D.h"

#include "EigenOracle.h"

#include <gtest/gtest.h>

#include <cmath>
#include <cstring>

using namespace KVMath;
using Rule = _KVKESTA_SensorCoordROT_;

namespace {

// Marker for the reserved field, so any write to that field by the functions under test shows up.
const double kReserved = -98765.4321;

// Largest element difference over t's three entries and m's six; reserved is left out of the
// comparison.
double ruleDiff(const Rule& a, const Rule& b)
{
    return std::max(maxDiff(a.t, b.t, 3), maxDiff(&a.m[0][0], &b.m[0][0], 6));
}

// A rule solved from nine random sensor points and the space coordinates that a
// random true rule gives them.
Rule ruleFromRandomPairs(Random& rnd)
{
    // Random true rule; its scales stay near 1 so the solved rule can be compared to 1e-10.
    Rule truth;
    for (double& t : truth.t)
        t = rnd.uniform(-500, 500);
    for (auto& row : truth.m)
        for (double& e : row)
            e = rnd.uniform(-1.5, 1.5);
    KVVector2D<double> points[9];
    double values[9];
    for (int i = 0; i < 9; ++i) {
        points[i] = KVVector2D<double>(rnd.uniform(-100, 100), rnd.uniform(0, 300));
        const double uv[2] = {points[i].x, points[i].y};
        double p[3];
        plane2space(truth, uv, p);
        // Points 0–2 give x values, 3–5 give y values and 6–8 give z values, because p[i / 3]
        // picks one coordinate per group of three.
        values[i] = p[i / 3];
    }
    Rule rule;
    rule.reserved = kReserved;
    calcRule(points, values, rule);
    // The values are exact images of the points, so solving must recover the truth up to rounding.
    EXPECT_LT(ruleDiff(rule, truth), 1e-10);
    EXPECT_EQ(rule.reserved, kReserved);
    return rule;
}

} // namespace

TEST(KVSensorCoordRule, RecordLayoutIsTenDoubles)
{
    // Checked at compile time: three t, six m and one reserved double with no padding; the offsets
    // below fix m at index 3 and reserved at index 9.
    static_assert(sizeof(Rule) == 10 * sizeof(double), "t, m and reserved, unpadded");
    EXPECT_EQ(offsetof(Rule, m), 3 * sizeof(double));
    EXPECT_EQ(offsetof(Rule, reserved), 9 * sizeof(double));
}

TEST(KVSensorCoordRule, CalcRuleFromUnitPoints)
{
    const KVVector2D<double> unit[3] = {{0, 0}, {1, 0}, {0, 1}};
    KVVector2D<double> points[9];
    for (int i = 0; i < 9; ++i)
        points[i] = unit[i % 3];
    // Worked case: x values 1, 2, 1 at (0,0), (1,0), (0,1) give t0 = 1, m00 = 1 and m01 = 0; y
    // values 0, 0, 1 give m11 = 1; the constant z value 5 gives t2 = 5 with zero slopes.
    const double values[9] = {1, 2, 1, 0, 0, 1, 5, 5, 5};
    Rule rule;
    rule.reserved = kReserved;
    calcRule(points, values, rule);
    EXPECT_EQ(rule.t[0], 1.0);
    EXPECT_EQ(rule.t[1], 0.0);
    EXPECT_EQ(rule.t[2], 5.0);
    const double m[6] = {1, 0, 0, 1, 0, 0};
    EXPECT_EQ(maxDiff(&rule.m[0][0], m, 6), 0.0);
    EXPECT_EQ(rule.reserved, kReserved);

    const double origin[2] = {0, 0};
    double out[3];
    plane2space(rule, origin, out);
    // At the plane origin the mapped point must equal t byte for byte, not just within a
    // tolerance.
    EXPECT_EQ(0, std::memcmp(out, rule.t, sizeof out));
}

TEST(KVSensorCoordRule, CollinearPointsGiveNonFiniteCoordinates)
{
    KVVector2D<double> points[9];
    // All points lie on the line u = v, so each axis's three equations are singular; the test only
    // requires that some solved entry is non-finite.
    for (int i = 0; i < 9; ++i)
        points[i] = KVVector2D<double>(i % 3, i % 3);
    const double values[9] = {1, 2, 3, 4, 5, 6, 7, 8, 9};
    Rule rule;
    calcRule(points, values, rule);
    EXPECT_FALSE(std::isfinite(rule.t[0]) && std::isfinite(rule.m[0][0]) && std::isfinite(rule.m[0][1]));
}

TEST(KVSensorCoordRule, MatrixRoundTripAndFrameColumn)
{
    Random rnd(51);
    for (int trial = 0; trial < 20; ++trial) {
        const Rule rule = ruleFromRandomPairs(rnd);
        double M[9], T[3];
        rule2matrix(rule, M, T);
        const Eigen::Vector3d c0(rule.m[0][0], rule.m[1][0], rule.m[2][0]);
        const Eigen::Vector3d c1(rule.m[0][1], rule.m[1][1], rule.m[2][1]);
        // The third column of M is the cross product of m's two columns, which completes the 3×3
        // frame.
        EXPECT_LT((asMatrix33(M).col(2) - c0.cross(c1)).norm(), 1e-12);
        Rule back;
        back.reserved = kReserved;
        matrix2rule(M, T, back);
        // The round trip through the matrix form must be exact, not just close.
        EXPECT_EQ(ruleDiff(back, rule), 0.0);
        EXPECT_EQ(back.reserved, kReserved);
    }
}

TEST(KVSensorCoordRule, ConversionTurnsRuleAIntoRuleB)
{
    Random rnd(52);
    for (int trial = 0; trial < 20; ++trial) {
        const Rule a = ruleFromRandomPairs(rnd), b = ruleFromRandomPairs(rnd);
        double R[9], T[3];
        determineRuleConvertionA2B(a, b, R, T);
        Rule moved = a;
        // adjustRule applies R and T to a's t and m, which must then equal b.
        adjustRule(moved, R, T);
        EXPECT_LT(ruleDiff(moved, b), 1e-12);
        EXPECT_EQ(moved.reserved, kReserved);

        // Every plane point lands where rule B puts it.
        const double uv[2] = {rnd.uniform(-100, 100), rnd.uniform(0, 300)};
        double pa[3], pb[3], q[3];
        plane2space(a, uv, pa);
        plane2space(b, uv, pb);
        mul33with31(R, pa, q);
        sumPlus31(q, T);
        // The same R and T, applied to any point that a maps, give b's point: R·pa + T = pb.
        EXPECT_LT(maxDiff(q, pb, 3), 1e-9);
    }
}

TEST(KVSensorCoordRule, ConversionOfARuleToItselfIsTheIdentity)
{
    Random rnd(53);
    const Rule a = ruleFromRandomPairs(rnd);
    double R[9], T[3];
    // Converting a rule to itself must give the identity rotation and a near-zero translation.
    determineRuleConvertionA2B(a, a, R, T);
    EXPECT_LT((asMatrix33(R) - Matrix3r::Identity()).norm(), 1e-12);
    EXPECT_LT(asVector3(T).norm(), 1e-10);
}

TEST(KVSensorCoordRule, ChangeRuleBToFirstSpaceInPlaceTurnsBIntoA)
{
    Random rnd(54);
    for (int trial = 0; trial < 10; ++trial) {
        const Rule a = ruleFromRandomPairs(rnd);
        Rule b = ruleFromRandomPairs(rnd);
        // b is passed as both input and output, so the function must work when the output aliases
        // its input.
        changeRuleBToFirstSpace(a, b, b);
        EXPECT_LT(ruleDiff(b, a), 1e-12);
        EXPECT_EQ(b.reserved, kReserved);
    }
}

TEST(KVSensorCoordRule, ChangeRuleToNewAxis)
{
    Random rnd(55);
    const Rule original = ruleFromRandomPairs(rnd);

    Rule same = original;
    double identity[9];
    setMatrix33ToIdentity(identity);
    const double zero[3] = {0, 0, 0};
    changeRuleToNewAxis(same, identity, zero);
    // Identity axes with a zero origin must leave the rule bit-identical.
    EXPECT_EQ(ruleDiff(same, original), 0.0);

    for (int trial = 0; trial < 20; ++trial) {
        double axes[9];
        setMatrixToRotationZ(axes, rnd.uniform(-3, 3));
        double tilt[9], q[9];
        setMatrixToRotationX(tilt, rnd.uniform(-1, 1));
        // q = Rz·Rx is a rotation, so the inverse frame used below exists.
        mul33with33(axes, tilt, q);
        const std::vector<double> origin = rnd.values(3, -200, 200);
        const std::vector<double> qCopy(q, q + 9);

        Rule rule = original;
        changeRuleToNewAxis(rule, q, origin.data());
        // changeRuleToNewAxis must read q without changing it.
        EXPECT_EQ(std::vector<double>(q, q + 9), qCopy);
        EXPECT_EQ(rule.reserved, kReserved);

        // A plane point, placed in the new frame and carried back, is where it was.
        const double uv[2] = {rnd.uniform(-100, 100), rnd.uniform(0, 300)};
        double local[3], world[3], expected[3];
        plane2space(rule, uv, local);
        // The rule is now expressed in the frame with axes q at the given origin, so world =
        // q·local + origin must equal the original mapping.
        mul33with31(q, local, world);
        sumPlus31(world, origin.data());
        plane2space(original, uv, expected);
        EXPECT_LT(maxDiff(world, expected, 3), 1e-9);

        // Back again: axes q⁻¹ and origin −q⁻¹·origin.
        double inv[9], back[3];
        copyMatrix33(q, inv);
        // inverseMatrix33 works in place, which is why q is copied into inv first.
        inverseMatrix33(inv);
        mul33with31(inv, origin.data(), back);
        mulV3byScalar(back, -1.0);
        changeRuleToNewAxis(rule, inv, back);
        EXPECT_LT(ruleDiff(rule, original), 1e-12);
    }
}
