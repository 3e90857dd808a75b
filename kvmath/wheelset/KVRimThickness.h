#pragma once
// The inner rim corner of a wheel seen from the side, and the rim thickness measured
// from it against the flange tip or against the tread 62 mm beside the corner.
//
// Radial profile: x the lateral position, y the negated distance from the wheel axis.

#include "core/KVCircle.h"
#include "core/KVMathGlobal.h"
#include "core/KVPointCloud.h"
#include "core/KVProfile.h"
#include "core/KVVector2D.h"
#include "templates/TSFindTemplateParams.h"

namespace KVMath {

// Fills `radial` (emptied first) from the cloud about the circle's centre, with the
// smallest and largest polar angle of the points, and writes the corner's y (the
// last qualifying one in (-260, -240)) to cornerY; cornerY keeps the caller's value
// when nothing qualifies. Always true.
KVMATH_EXPORT bool calcRimRefPoint(KVPointCloud<KVPointXYZ>& cloud, KVCircle circle, TSFindTemplateParams params,
                                   KVProfile& radial, double& cornerY, double& smallestAngle, double& largestAngle);

// Rim thickness from the corner (the lowest line intersection in (-255, -235)) to the
// flange tip's level. -1.0 with corner and reference point (0, 0) when no corner is found.
KVMATH_EXPORT double calcRimThFlng(KVProfile& radial, TSFindTemplateParams params, KVVector2D<double>& corner,
                                   KVVector2D<double>& reference);

// As calcRimThFlng against the tread 62 mm beside the corner; a profile that never
// reaches that far gives corner.y with the reference point (0, 0).
KVMATH_EXPORT double calcRimThSurf(KVProfile& radial, TSFindTemplateParams params, KVVector2D<double>& corner,
                                   KVVector2D<double>& reference);

} // namespace KVMath
