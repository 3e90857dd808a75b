#pragma once
// Calibration of a robot-carried laser scanner against the triangle plate: the
// scanner is calibrated on the plate at several robot poses, then the hand-eye
// relation A·X = Y·B is solved for X (scanner on the flange) and Y (plate in the
// robot base).

#include "calibration/KVPlaneTargets.h"
#include "core/KVMathGlobal.h"
#include "core/KVProfile.h"
#include "core/KVProfileZ.h"
#include "core/KVVector2D.h"
#include "numerics/KVSensorCoordRule.h"
#include "templates/TSFindTemplateParams.h"

#include <cstdint>
#include <vector>

// One robot pose; callers fill it directly.
struct RobotPosition
{
    double reserved;    // not read
    double position[3]; // translation x, y, z
    double angles[3];   // rotations about X, Y, Z, degrees; applied X first
    int32_t cornerOrder; // 0: the plate's zig-zag is seen reversed
};

// p -> R·p + T; the identity by default.
struct CoordinateSystemTransformation
{
    double T[3] = {0.0, 0.0, 0.0};
    double R[9] = {1.0, 0.0, 0.0, 0.0, 1.0, 0.0, 0.0, 0.0, 1.0};
};

namespace KVMath {

// One profile set per pose (each profile replaced by its points near the zig-zag).
// The four figures are set to 0 first; false, result untouched, for different
// numbers of sets and poses, no poses, or a position whose zig-zag is not found.
KVMATH_EXPORT bool calibrateScannerRelativeToRobotWithCalibrationPlate(
    std::vector<KVProfileZSet>& sets, std::vector<RobotPosition>& poses, const PlaneInfo* const faces,
    TSFindTemplateParams& params, CoordinateSystemTransformation& result, double& ruleDistanceError,
    double& robotDistanceError, double& translationError, double& angleError);
KVMATH_EXPORT bool fastCheckOfTrianglesCalibrationAvailability(KVProfile& profile, TSFindTemplateParams& params);
// The laser-plane point (u, v) in robot base coordinates.
KVMATH_EXPORT void get3dCoordinatesOfPoint(const KVVector2D<double>& point,
                                           const CoordinateSystemTransformation& scanner,
                                           const RobotPosition& pose, double* out);

// T (3) then R (9) of the pose.
KVMATH_AUTOTEST_EXPORT void robotPoseToTransformation(double* transformation, const double* pose);
KVMATH_AUTOTEST_EXPORT void calcScannerAndPlateTransformations(
    int count, const std::vector<RobotPosition>& poses, const std::vector<_KVKESTA_SensorCoordROT_>& rules,
    int maxIterations, CoordinateSystemTransformation& X, CoordinateSystemTransformation& Y,
    std::vector<CoordinateSystemTransformation>& A, std::vector<CoordinateSystemTransformation>& B);
KVMATH_AUTOTEST_EXPORT double robotCalibrationObjective(double* x, void* data);
// Count of robotCalibrationObjective evaluations, for the speed checks.
KVMATH_AUTOTEST_EXPORT long long robotCalibrationObjectiveCalls();
KVMATH_AUTOTEST_EXPORT void place33inMatrix(double* matrix, int rows, int cols, const double* block, int row,
                                            int column);

} // namespace KVMath
