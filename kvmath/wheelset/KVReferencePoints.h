#pragma once
// Wheel reference points on one sensor's profile: beside the near-vertical face, or
// at a short-to-steep corner within a height band; the 3-D forms map the point into
// station coordinates through the sensor's rule.

#include "core/KVLinePrimitives.h"
#include "core/KVMathGlobal.h"
#include "core/KVPointCloud.h"
#include "core/KVProfile.h"
#include "core/KVProfileZ.h"
#include "numerics/KVSensorCoordRule.h"
#include "templates/TSFindTemplateParams.h"

namespace KVMath {

// The height at xRef = face centre x − offset of a line fitted to the points within
// ±window of the profile point nearest xRef below the face (at most 1.0 away). The
// point is NaN on failure; the face is written once found.
KVMATH_EXPORT bool calcRefPoint(KVProfile& profile, TSFindTemplateParams params, double offset, double window,
                                KVVector2D<double>& point, LinePP& face);
// As the 2-D form on the cloud's (y, z) points, which are appended to `profile`
// (not cleared first); the point is NaN on failure.
KVMATH_EXPORT bool calcRefPoint(KVPointCloud<KVPointXYZ>& cloud, TSFindTemplateParams params, double offset,
                                double window, _KVKESTA_SensorCoordROT_& rule, KVPointXYZ& point, LinePP& face,
                                KVProfileZ& profile);

// The first corner (in match order) between a short segment and a steep one whose
// height above centre.y lies strictly inside (lower, upper); (0, 0) on failure.
KVMATH_EXPORT bool calcRefPointWithConstR(KVProfile& profile, TSFindTemplateParams params,
                                          KVVector2D<double> centre, double lower, double upper,
                                          KVVector2D<double>& point);
// NaN on failure.
KVMATH_EXPORT bool calcRefPointWithConstR3D(KVProfile& profile, TSFindTemplateParams params,
                                            _KVKESTA_SensorCoordROT_& rule, KVVector2D<double> centre, double lower,
                                            double upper, KVPointXYZ& point);

// The near-vertical face beyond half the x extent that reaches lowest.
KVMATH_AUTOTEST_EXPORT bool findNearVerticalLine(KVProfile profile, TSFindTemplateParams& params, LinePP& face);
// The point at x on the line fitted to the profile points within ±halfWindow (strict)
// of point `index`. False, point untouched, with fewer than 2 such points.
KVMATH_AUTOTEST_EXPORT bool fitLineNearPoint(KVProfile& profile, int index, double halfWindow, double x,
                                             KVVector2D<double>& point);

// Station point (X, y, z) of the plane point found at (y, z).
KVMATH_AUTOTEST_EXPORT KVPointXYZ stationPointOf(const _KVKESTA_SensorCoordROT_& rule, double y, double z);

} // namespace KVMath
