#include "calibration/KVRobotCalibration.h"

#include "numerics/KVAlgebra3D.h"

#include "PlateFixture.h"
#include "VirtualScanner.h"

#include <gtest/gtest.h>

#include <cmath>
#include <vector>

using namespace KVMath;

namespace {

const double kPiF = 3.1415927410125732;

typedef CoordinateSystemTransformation Tf;

Tf compose(const Tf& a, const Tf& b)
{
    Tf out;
    mul33with33(a.R, b.R, out.R);
    mul33with31(a.R, b.T, out.T);
    sumPlus31(out.T, a.T);
    return out;
}

Tf inverse(const Tf& t)
{
    Tf out;
    copyMatrix33(t.R, out.R);
    transposeMatrix33(out.R);
    mul33with31(out.R, t.T, out.T);
    mulV3byScalar(out.T, -1.0);
    return out;
}

Tf fromAngles(double ax, double ay, double az, double x, double y, double z)
{
    Tf t;
    double rx[9], ry[9], rz[9], tmp[9];
    setMatrixToRotationX(rx, ax);
    setMatrixToRotationY(ry, ay);
    setMatrixToRotationZ(rz, az);
    mul33with33(ry, rx, tmp);
    mul33with33(rz, tmp, t.R);
    t.T[0] = x;
    t.T[1] = y;
    t.T[2] = z;
    return t;
}

// The pose record of a flange placement: R = Rz·Ry·Rx, angles in degrees through
// the single-precision π.
RobotPosition toPose(const Tf& a, int cornerOrder)
{
    RobotPosition p;
    p.reserved = 0;
    for (int i = 0; i < 3; ++i)
        p.position[i] = a.T[i];
    const double* R = a.R;
    const double ay = -std::asin(R[6]);
    const double ax = std::atan2(R[7], R[8]);
    const double az = std::atan2(R[3], R[0]);
    p.angles[0] = ax * 180.0 / kPiF;
    p.angles[1] = ay * 180.0 / kPiF;
    p.angles[2] = az * 180.0 / kPiF;
    p.cornerOrder = cornerOrder;
    return p;
}

TSFindTemplateParams searchParams()
{
    TSFindTemplateParams p;
    p.contourGap = 2.0;
    p.lineMaxDeviation = 0.05;
    p.refitPasses = 0;
    p.minLineLength = 1.0;
    return p;
}

struct Views
{
    std::vector<KVProfileZSet> sets;
    std::vector<RobotPosition> poses;
};

// Scanner X on the flange, plate frame Y in the base; four views of the plate.
Views simulate(const Tf& X, const Tf& Y, const PlateFixture::Pose& plate)
{
    struct View
    {
        bool other;
        double tilt, turn, dx, dy, height;
    };
    const View views[4] = {{false, 0.15, 0.1, 0, 0, 250},
                           {true, -0.1, 0.05, 2, 3, 230},
                           {false, 0.25, -0.12, -3, -2, 270},
                           {false, 0.05, 0.2, 1, -4, 240}};
    Views out;
    for (const View& v : views) {
        const VirtualScanner::Scanner s = VirtualScanner::scanner(v.other, v.tilt, v.turn, v.dx, v.dy, v.height);
        double t[3], mu[3], mv[3];
        VirtualScanner::trueRule(plate, s, t, mu, mv);
        Tf B;
        const double c[3] = {mu[1] * mv[2] - mu[2] * mv[1], mu[2] * mv[0] - mu[0] * mv[2],
                             mu[0] * mv[1] - mu[1] * mv[0]};
        for (int r = 0; r < 3; ++r) {
            B.T[r] = t[r];
            B.R[3 * r] = mu[r];
            B.R[3 * r + 1] = mv[r];
            B.R[3 * r + 2] = c[r];
        }
        const Tf A = compose(Y, compose(B, inverse(X)));
        out.poses.push_back(toPose(A, v.other ? 0 : 1));
        KVProfileZSet set;
        set.profiles.append(KVProfileZ(VirtualScanner::profile(s)));
        out.sets.push_back(set);
    }
    return out;
}

} // namespace

TEST(RobotCalibration, PoseTransformationAnglesAndOrder)
{
    double t[12];
    const double px[6] = {1, 2, 3, 90, 0, 0};
    robotPoseToTransformation(t, px);
    double rx[9];
    setMatrixToRotationX(rx, 90.0 / 180.0 * kPiF);
    for (int i = 0; i < 9; ++i)
        EXPECT_EQ(rx[i], t[3 + i]);
    EXPECT_EQ(2.0, t[1]);
    const double pz[6] = {0, 0, 0, 0, 0, 90};
    robotPoseToTransformation(t, pz);
    double rz[9];
    setMatrixToRotationZ(rz, 90.0 / 180.0 * kPiF);
    for (int i = 0; i < 9; ++i)
        EXPECT_EQ(rz[i], t[3 + i]);
    const double pa[6] = {0, 0, 0, 10, 20, 30};
    robotPoseToTransformation(t, pa);
    const Tf expected = fromAngles(10.0 / 180.0 * kPiF, 20.0 / 180.0 * kPiF, 30.0 / 180.0 * kPiF, 0, 0, 0);
    for (int i = 0; i < 9; ++i)
        EXPECT_NEAR(expected.R[i], t[3 + i], 1e-15);
}

TEST(RobotCalibration, PointMapping)
{
    Tf scanner;
    RobotPosition pose{0, {10, 20, 30}, {0, 0, 0}, 1};
    double out[3];
    get3dCoordinatesOfPoint(KVVector2D<double>(1.5, -2.5), scanner, pose, out);
    EXPECT_EQ(11.5, out[0]);
    EXPECT_EQ(17.5, out[1]);
    EXPECT_EQ(30.0, out[2]);

    scanner = fromAngles(0.1, 0.2, 0.3, 4, 5, 6);
    pose.angles[2] = 90;
    get3dCoordinatesOfPoint(KVVector2D<double>(1.5, -2.5), scanner, pose, out);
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
    EXPECT_FALSE(fastCheckOfTrianglesCalibrationAvailability(empty, params));
    KVProfile zigzag = VirtualScanner::profile(VirtualScanner::scanner(false));
    EXPECT_TRUE(fastCheckOfTrianglesCalibrationAvailability(zigzag, params));
}

TEST(RobotCalibration, RecoversTheScannerOnTheFlange)
{
    const PlateFixture::Pose plate = PlateFixture::measuringPose();
    PlaneInfo faces[7];
    PlateFixture::plateInfos(plate, faces);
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
    I[0] = 1.0 + 4e-16;
    I[4] = 1.0 + 4e-16;
    getAxisAndAngleByRotationMatrix(I, angle, azimuth, elevation);
    EXPECT_EQ(0.0, angle);
}
