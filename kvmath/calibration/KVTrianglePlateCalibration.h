#pragma once
// Calibration of a laser profile scanner on the triangle plate: the zig-zag of
// seven stretches is found on a profile and its six corners, which lie on the
// plate's six edges, fix the scanner's rule.

#include "calibration/KVTrianglePlate.h"
#include "core/KVLinePrimitives.h"
#include "core/KVMathGlobal.h"
#include "core/KVProfile.h"
#include "core/KVProfileZ.h"
#include "numerics/KVSensorCoordRule.h"
#include "templates/TSFindTemplateParams.h"
#include "templates/TSTemplate.h"

#include <QList>

namespace KVMath {

// The primed rule from the corners of the first match. The five arrays are the
// origin, inverse axis matrix, second-group offsets (x values), first-group offsets
// (y values) and heights of getAdjustmentDataPlanesMethod for the plate. The
// segment list is emptied first and then holds the match's seven segments in
// template order. False (rule untouched) when the zig-zag is not found.
KVMATH_EXPORT bool getScannerIndependentPrimedCoordinatesCalibrationByTriangles(
    KVProfile& profile, TSFindTemplateParams& params, double innerMinLength, double outerMinLength,
    double turnLimitA, double turnLimitB, double gapLimit, bool reverse, double* origin, double* inverseAxes,
    double* xValues, double* yValues, double* heights, _KVKESTA_SensorCoordROT_& rule, QList<LinePP>& segments);

// Refines the primed rule of the set's first profile to a rigid placement (two
// orthonormal axes) by a Nelder-Mead search over all profiles' points against the
// plate's twelve triangles. Every profile is replaced by its points near the
// primed segments (z NaN). The start is shifted by startShift in a random
// direction drawn by randu (drawn even for a shift of 0). lastAngle takes no part.
// False, touching nothing, for an empty set or when the zig-zag is not found on
// the first profile; true also when the search stops at its iteration limit.
KVMATH_EXPORT bool getScannerOrthogonalCalibrationByTriangles(
    const PlaneInfo* faces, double depthOffset, double heightOffset, KVProfileZSet& set,
    TSFindTemplateParams& params, double innerMinLength, double outerMinLength, double turnLimitA,
    double turnLimitB, double gapLimit, bool reverse, double maxDistance, double minEndDistance, int maxIterations,
    double tolerance, int& iterations, _KVKESTA_SensorCoordROT_& rule, double startShift, double lastAngle);

// The zig-zag template: seven lines with their lengths, turns and gaps.
KVMATH_AUTOTEST_EXPORT void buildTrianglePlateTemplate(TSTemplate& tmpl, double innerMinLength,
                                                       double outerMinLength, double turnLimitA,
                                                       double turnLimitB, double gapLimit);

// The data of trianglesCalibrationObjective.
struct TrianglesCalibrationData
{
    const Triangle* triangles;
    const int* triangleCount;
    const double* points; // u, v pairs
    const int* pointCount;
};

// Sum of squared distances of the points, placed by the rule of the placement
// vector (t, angle, azimuth, elevation), to the triangles; 0 for no points.
KVMATH_AUTOTEST_EXPORT double trianglesCalibrationObjective(double* x, void* data);
// Counts of the objective's work, for the speed checks.
KVMATH_AUTOTEST_EXPORT long long trianglesCalibrationObjectiveCalls();
KVMATH_AUTOTEST_EXPORT long long trianglesCalibrationDistanceCount();

} // namespace KVMath
