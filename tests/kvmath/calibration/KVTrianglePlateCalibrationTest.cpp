/*
 * Tests calibrating a scanner against a plate of seven faces. getAdjustmentDataPlanesMethod
 * derives the plate's frame from the faces, and reconstructTriangles rebuilds them as 12
 * triangles. getScannerIndependentPrimedCoordinatesCalibrationByTriangles then fits a rule: a
 * translation t and two axis columns of m that map profile points (u, v) into space.
 * VirtualScanner supplies, for the measuring pose and for each of two scanners, a synthetic
 * profile and the true rule it was made from, so each fitted rule can be compared with the truth.
 * The fit's objective is also called directly, together with its call and distance counters.
 */
#include "calibration/KVTrianglePlateCalibration.h"

#include "calibration/KVPlaneTargets.h"
#include "numerics/KVAlgebra3D.h"

#include "PlateFixture.h"
#include "PlateScans.h"
#include "VirtualScanner.h"

#include <gtest/gtest.h>

#include <cmath>
#include <vector>

using namespace KVMath;
using namespace PlateScans;

namespace {

// Outputs of getAdjustmentDataPlanesMethod, of 3, 9, 3, 3, 6 and 9 doubles; the calibration takes
// the first five.
struct Frame
{
    double origin[3], inverseAxes[9], second[3], first[3], heights[6], rotation[9];
};

Frame plateFrame(PlaneInfo* faces)
{
    Frame f;
    // Uses all seven faces of the plate.
    getAdjustmentDataPlanesMethod(faces, 7, f.origin, f.inverseAxes, f.second, f.first, f.heights, f.rotation);
    return f;
}

} // namespace

TEST(TrianglePlateCalibration, VirtualScannerSamplesLieOnTheRebuiltPlate)
{
    const PlateFixture::Pose pose = PlateFixture::measuringPose();
    PlaneInfo faces[7];
    PlateFixture::plateInfos(pose, faces);
    Triangle triangles[12];
    // The plate built by the calls above is the same one that the calibration tests measure
    // against.
    reconstructTriangles(faces, 70.0, 70.0, triangles);
    for (bool other : {false, true}) {
        const VirtualScanner::Scanner s = VirtualScanner::scanner(other);
        double t[3], mu[3], mv[3];
        VirtualScanner::trueRule(pose, s, t, mu, mv);
        const KVProfile profile = VirtualScanner::profile(s);
        ASSERT_GT(profile.size(), 200);
        for (int i = 0; i < profile.size(); ++i) {
            const double u = profile.points[i].x, v = profile.points[i].y;
            // q = t + u·mu + v·mv, the point in space that the true rule gives for (u, v).
            const double q[3] = {t[0] + u * mu[0] + v * mv[0], t[1] + u * mu[1] + v * mv[1],
                                 t[2] + u * mu[2] + v * mv[2]};
            EXPECT_NEAR(0.0, getDistanceToTriangles(triangles, 12, q), 1e-3) << other << " " << i;
        }
    }
}

TEST(TrianglePlateCalibration, PrimedRuleReproducesThePoseFromEitherSide)
{
    const PlateFixture::Pose pose = PlateFixture::measuringPose();
    PlaneInfo faces[7];
    PlateFixture::plateInfos(pose, faces);
    Frame f = plateFrame(faces);
    for (bool other : {false, true}) {
        const VirtualScanner::Scanner s = VirtualScanner::scanner(other);
        double t[3], mu[3], mv[3];
        VirtualScanner::trueRule(pose, s, t, mu, mv);
        KVProfile profile = VirtualScanner::profile(s);
        TSFindTemplateParams params = searchParams();
        _KVKESTA_SensorCoordROT_ rule{};
        QList<LinePP> segments;
        // A dummy entry that the call replaces: afterwards the list holds exactly 7 segments.
        segments << LinePP{1, 2, 3, 4};
        ASSERT_TRUE(getScannerIndependentPrimedCoordinatesCalibrationByTriangles(
            profile, params, 20.0, 5.0, kPiF, kHalfPiF, 2.0, other, f.origin, f.inverseAxes, f.second, f.first,
            f.heights, rule, segments))
            << other;
        ASSERT_EQ(7, segments.size());
        std::vector<double> corners;
        VirtualScanner::profile(s, &corners);
        // The segments run corner to corner, in template order.
        for (int k = 0; k < 6; ++k) {
            EXPECT_NEAR(corners[2 * k], segments[k].x2, 1e-4);
            EXPECT_NEAR(corners[2 * k + 1], segments[k].y2, 1e-4);
            EXPECT_NEAR(corners[2 * k], segments[k + 1].x1, 1e-4);
        }
        // The fitted translation is checked to 1e-3, and m's first two columns to 1e-5 against mu
        // and mv.
        for (int r = 0; r < 3; ++r) {
            EXPECT_NEAR(t[r], rule.t[r], 1e-3) << other << " t" << r;
            EXPECT_NEAR(mu[r], rule.m[r][0], 1e-5) << other << " mu" << r;
            EXPECT_NEAR(mv[r], rule.m[r][1], 1e-5) << other << " mv" << r;
        }
    }
}

TEST(TrianglePlateCalibration, WrongReverseFlagGivesAnotherRule)
{
    const PlateFixture::Pose pose = PlateFixture::measuringPose();
    PlaneInfo faces[7];
    PlateFixture::plateInfos(pose, faces);
    Frame f = plateFrame(faces);
    const VirtualScanner::Scanner s = VirtualScanner::scanner(false);
    double t[3], mu[3], mv[3];
    VirtualScanner::trueRule(pose, s, t, mu, mv);
    KVProfile profile = VirtualScanner::profile(s);
    TSFindTemplateParams params = searchParams();
    _KVKESTA_SensorCoordROT_ rule{};
    QList<LinePP> segments;
    // The profile comes from the first scanner, but the reverse flag is passed as true.
    ASSERT_TRUE(getScannerIndependentPrimedCoordinatesCalibrationByTriangles(
        profile, params, 20.0, 5.0, kPiF, kHalfPiF, 2.0, true, f.origin, f.inverseAxes, f.second, f.first,
        f.heights, rule, segments));
    double worst = 0;
    for (int r = 0; r < 3; ++r)
        worst = std::max(worst, std::fabs(t[r] - rule.t[r]));
    // With the wrong flag, the fitted translation is more than 1 away from the true one on some
    // axis.
    EXPECT_GT(worst, 1.0);
}

TEST(TrianglePlateCalibration, FlatProfileIsRefusedAndTouchesNothing)
{
    const PlateFixture::Pose pose = PlateFixture::measuringPose();
    PlaneInfo faces[7];
    PlateFixture::plateInfos(pose, faces);
    Frame f = plateFrame(faces);
    KVProfile flat;
    for (int i = 0; i < 400; ++i)
        flat.append(KVPointXY(-100.0f + 0.5f * i, 3.0f), false);
    TSFindTemplateParams params = searchParams();
    // Marker values, so the test can tell whether a failed call wrote to the rule.
    _KVKESTA_SensorCoordROT_ rule;
    for (int r = 0; r < 3; ++r) {
        rule.t[r] = 10.0 + r;
        rule.m[r][0] = rule.m[r][1] = 7.0;
    }
    rule.reserved = 5.0;
    QList<LinePP> segments;
    segments << LinePP{1, 2, 3, 4};
    EXPECT_FALSE(getScannerIndependentPrimedCoordinatesCalibrationByTriangles(
        flat, params, 20.0, 5.0, kPiF, kHalfPiF, 2.0, false, f.origin, f.inverseAxes, f.second, f.first,
        f.heights, rule, segments));
    // On failure the segment list is emptied but the rule keeps every marker.
    EXPECT_TRUE(segments.isEmpty());
    EXPECT_EQ(11.0, rule.t[1]);
    EXPECT_EQ(7.0, rule.m[2][1]);
    EXPECT_EQ(5.0, rule.reserved);

    // An empty profile is refused as well.
    KVProfile empty;
    EXPECT_FALSE(getScannerIndependentPrimedCoordinatesCalibrationByTriangles(
        empty, params, 20.0, 5.0, kPiF, kHalfPiF, 2.0, false, f.origin, f.inverseAxes, f.second, f.first,
        f.heights, rule, segments));
}

TEST(TrianglePlateCalibration, ObjectiveIsZeroOnThePoseAndWithoutPoints)
{
    const PlateFixture::Pose pose = PlateFixture::measuringPose();
    PlaneInfo faces[7];
    PlateFixture::plateInfos(pose, faces);
    Triangle triangles[12];
    reconstructTriangles(faces, 70.0, 70.0, triangles);
    const VirtualScanner::Scanner s = VirtualScanner::scanner(false);
    double t[3], mu[3], mv[3];
    VirtualScanner::trueRule(pose, s, t, mu, mv);
    const KVProfile profile = VirtualScanner::profile(s);
    std::vector<double> uv;
    for (int i = 0; i < profile.size(); ++i) {
        uv.push_back(profile.points[i].x);
        uv.push_back(profile.points[i].y);
    }
    int count = 12, n = int(uv.size() / 2);
    // The data holds pointers to the counts, so later changes to n reach the objective.
    TrianglesCalibrationData data{triangles, &count, uv.data(), &n};

    double M[9];
    for (int r = 0; r < 3; ++r) {
        M[3 * r] = mu[r];
        M[3 * r + 1] = mv[r];
    }
    // c = mu × mv fills the third column and completes the rotation matrix.
    const double c[3] = {mu[1] * mv[2] - mu[2] * mv[1], mu[2] * mv[0] - mu[0] * mv[2], mu[0] * mv[1] - mu[1] * mv[0]};
    for (int r = 0; r < 3; ++r)
        M[3 * r + 2] = c[r];
    // x holds the translation, followed by the axis-angle form of M.
    double x[6] = {t[0], t[1], t[2], 0, 0, 0};
    getAxisAndAngleByRotationMatrix(M, x[3], x[4], x[5]);

    const long long calls = trianglesCalibrationObjectiveCalls();
    const long long distances = trianglesCalibrationDistanceCount();
    EXPECT_LT(trianglesCalibrationObjective(x, &data), 1e-6);
    EXPECT_EQ(calls + 1, trianglesCalibrationObjectiveCalls());
    // One objective call measures each of the n points against each of the 12 triangles.
    EXPECT_EQ(distances + 12LL * n, trianglesCalibrationDistanceCount());

    x[0] += 1.0;
    // Moving the translation 1 along x raises the objective above 1.
    EXPECT_GT(trianglesCalibrationObjective(x, &data), 1.0);
    // With no points the objective is exactly 0, whatever x holds.
    n = 0;
    EXPECT_EQ(0.0, trianglesCalibrationObjective(x, &data));
}
