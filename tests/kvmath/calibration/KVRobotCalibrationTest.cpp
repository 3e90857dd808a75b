/*
 * Checks the robot calibration helpers and the full scanner-to-flange calibration. A robot pose of
 * three positions and three angles in degrees becomes a 12-value transform: the translation, then
 * nine rotation entries laid out as setMatrixToRotationX lays them out. Profile points are mapped
 * through the scanner and robot transforms. The plate calibration runs on views simulated from
 * known transforms and must give back the scanner transform. Refused input must leave the result
 * alone and zero the error outputs.
 */
#include "calibration/KVRobotCalibration.h"

#include "numerics/KVAlgebra3D.h"

#include "PlateFixture.h"
#include "PlateScans.h"
#include "VirtualScanner.h"

#include <gtest/gtest.h>

#include <cmath>
#include <vector>

using namespace KVMath;
using namespace PlateScans;

TEST(RobotCalibration, PoseTransformationAnglesAndOrder)
{
    double t[12];
    const double px[6] = {1, 2, 3, 90, 0, 0};
    robotPoseToTransformation(t, px);
    double rx[9];
    setMatrixToRotationX(rx, 90.0 / 180.0 * kPiF);
    // A 90-degree angle in the fourth slot equals a rotation about x, and t[1] carries the y
    // position.
    for (int i = 0; i < 9; ++i)
        EXPECT_EQ(rx[i], t[3 + i]);
    EXPECT_EQ(2.0, t[1]);
    const double pz[6] = {0, 0, 0, 0, 0, 90};
    robotPoseToTransformation(t, pz);
    double rz[9];
    // The sixth slot is the rotation about z.
    setMatrixToRotationZ(rz, 90.0 / 180.0 * kPiF);
    for (int i = 0; i < 9; ++i)
        EXPECT_EQ(rz[i], t[3 + i]);
    const double pa[6] = {0, 0, 0, 10, 20, 30};
    robotPoseToTransformation(t, pa);
    // All three angles together must equal fromAngles with the same angles in radians, within
    // 1e-15.
    const Tf expected = fromAngles(10.0 / 180.0 * kPiF, 20.0 / 180.0 * kPiF, 30.0 / 180.0 * kPiF, 0, 0, 0);
    for (int i = 0; i < 9; ++i)
        EXPECT_NEAR(expected.R[i], t[3 + i], 1e-15);
}

TEST(RobotCalibration, PointMapping)
{
    Tf scanner;
    RobotPosition pose{0, {10, 20, 30}, {0, 0, 0}, 1};
    double out[3];
    // With the default scanner transform, the point (1.5, -2.5) only moves by the robot position
    // (10, 20, 30) and stays in the plane z = 30.
    get3dCoordinatesOfPoint(KVVector2D<double>(1.5, -2.5), scanner, pose, out);
    EXPECT_EQ(11.5, out[0]);
    EXPECT_EQ(17.5, out[1]);
    EXPECT_EQ(30.0, out[2]);

    scanner = fromAngles(0.1, 0.2, 0.3, 4, 5, 6);
    pose.angles[2] = 90;
    get3dCoordinatesOfPoint(KVVector2D<double>(1.5, -2.5), scanner, pose, out);
    // Turns the robot 90 degrees about z; the expected point is the profile point with z = 0 taken
    // through the composition of robot and scanner.
    const Tf robot = fromAngles(0, 0, 90.0 / 180.0 * kPiF, 10, 20, 30);
    const Tf whole = compose(robot, scanner);
    const double uv[3] = {1.5, -2.5, 0};
    double expected[3];
    mul33with31(whole.R, uv, expected);
    sumPlus31(expected, whole.T);
    for (int i = 0; i < 3; ++i)
        EXPECT_NEAR(expected[i], out[i], 1e-12);
}

TEST(RobotCalibration, QuickCheck)
{
    TSFindTemplateParams params = searchParams();
    KVProfile empty;
    // An empty profile fails the check, while the virtual scanner's zig-zag profile passes.
    EXPECT_FALSE(fastCheckOfTrianglesCalibrationAvailability(empty, params));
    KVProfile zigzag = VirtualScanner::profile(VirtualScanner::scanner(false));
    EXPECT_TRUE(fastCheckOfTrianglesCalibrationAvailability(zigzag, params));
}

TEST(RobotCalibration, RecoversTheScannerOnTheFlange)
{
    const PlateFixture::Pose plate = PlateFixture::measuringPose();
    PlaneInfo faces[7];
    PlateFixture::plateInfos(plate, faces);
    // X is the scanner transform to recover; Y is passed to simulate together with the plate pose.
    const Tf X = fromAngles(0.3, -0.5, 1.1, 40, -25, 120);
    const Tf Y = fromAngles(-0.2, 0.1, 0.6, 800, 300, -150);
    Views views = simulate(X, Y, plate);
    TSFindTemplateParams params = searchParams();
    Tf result;
    double e1 = -1, e2 = -1, e3 = -1, e4 = -1;
    ASSERT_TRUE(calibrateScannerRelativeToRobotWithCalibrationPlate(views.sets, views.poses, faces, params, result,
                                                                    e1, e2, e3, e4));
    for (int i = 0; i < 3; ++i)
        EXPECT_NEAR(X.T[i], result.T[i], 0.01) << i;
    for (int i = 0; i < 9; ++i)
        EXPECT_NEAR(X.R[i], result.R[i], 1e-4) << i;
    // The four error outputs get separate bounds, the tightest on e4.
    EXPECT_LT(e1, 1e-3);
    EXPECT_LT(e2, 1e-2);
    EXPECT_LT(e3, 1e-2);
    EXPECT_LT(e4, 1e-4);
    EXPECT_FALSE(std::isnan(e4));
}

TEST(RobotCalibration, MismatchedOrEmptyInputIsRefused)
{
    const PlateFixture::Pose plate = PlateFixture::measuringPose();
    PlaneInfo faces[7];
    PlateFixture::plateInfos(plate, faces);
    TSFindTemplateParams params = searchParams();
    Tf result;
    result.T[0] = 5;
    double e1 = 1, e2 = 1, e3 = 1, e4 = 1;
    // Two sets against one pose are refused, and all four errors are set to 0.
    std::vector<KVProfileZSet> sets(2);
    std::vector<RobotPosition> poses(1);
    EXPECT_FALSE(calibrateScannerRelativeToRobotWithCalibrationPlate(sets, poses, faces, params, result, e1, e2, e3,
                                                                     e4));
    EXPECT_EQ(0.0, e1 + e2 + e3 + e4);
    sets.clear();
    poses.clear();
    e1 = e2 = e3 = e4 = 1;
    EXPECT_FALSE(calibrateScannerRelativeToRobotWithCalibrationPlate(sets, poses, faces, params, result, e1, e2, e3,
                                                                     e4));
    EXPECT_EQ(0.0, e1 + e2 + e3 + e4);
    // result.T[0] keeps its 5 through every refusal.
    EXPECT_EQ(5.0, result.T[0]);
    // A position without the zig-zag.
    sets.resize(1);
    poses.resize(1);
    e1 = 1;
    EXPECT_FALSE(calibrateScannerRelativeToRobotWithCalibrationPlate(sets, poses, faces, params, result, e1, e2, e3,
                                                                     e4));
    EXPECT_EQ(0.0, e1);
    EXPECT_EQ(5.0, result.T[0]);
}

TEST(RobotCalibration, AngleOfAnExactFitIsZeroNotNaN)
{
    // D = B⁻¹·Y⁻¹·A·X is the identity up to rounding, its trace a hair above 3.
    double I[9] = {1, 0, 0, 0, 1, 0, 0, 0, 1};
    double angle = -1, azimuth = 0, elevation = 0;
    getAxisAndAngleByRotationMatrix(I, angle, azimuth, elevation);
    EXPECT_EQ(0.0, angle);
    // Adding 4e-16 to two diagonal entries lifts the trace above 3, and the angle must still be
    // exactly 0.
    I[0] = 1.0 + 4e-16;
    I[4] = 1.0 + 4e-16;
    getAxisAndAngleByRotationMatrix(I, angle, azimuth, elevation);
    EXPECT_EQ(0.0, angle);
}
