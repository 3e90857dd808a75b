#pragma once
// The wheel circle from three 3-D clouds of a passing wheel, and the flange
// measurements on the wheel's cross-section rebuilt about that circle.

#include "core/KVCircle.h"
#include "core/KVMathGlobal.h"
#include "core/KVPointCloud.h"
#include "core/KVProfile.h"
#include "KVWheelProfileValues.h"

namespace KVMath {

// Circle in the station's x-z plane through the lowest point (first of smallest z)
// of each cloud. False, circle and debug record untouched, when a cloud holds fewer
// than 50 points or no finite z; false, circle untouched, when the three points give
// no circle. The double takes no part in the computation. debug may be null.
KVMATH_EXPORT bool KESTA_calcWheel(KVPointCloud<KVPointXYZ>& cloud1, KVPointCloud<KVPointXYZ>& cloud2,
                                   KVPointCloud<KVPointXYZ>& cloud3, KVCircle& circle, double unused,
                                   debugWheelPosCalc* debug);

// Flange height at x = 70 (field 1), its deviation from the nominal 30 or 28 mm
// (field 9), the flange-face position 18 mm below the tip (field 2) and the face
// distance between the 2 mm and h - 13 mm levels (field 10). Fields 1-4 and 7-11
// start as NaN; a failed step leaves its own and later fields at NaN. values,
// profile and markers may be null.
KVMATH_EXPORT void KESTA_calcWheelParameters(KVPointCloud<KVPointXYZ>& cloud, KVCircle circle,
                                             _WheelProfileValues* values, KVProfile* profile, KVProfile* markers);

// The cross-section of a wheel cloud about its axis: point (p.y, -r) for the radius r
// of each point about the circle's centre in the x-z plane, in cloud order.
KVMATH_AUTOTEST_EXPORT KVProfile wheelProfileOf(const KVPointCloud<KVPointXYZ>& cloud, const KVCircle& circle);

} // namespace KVMath
