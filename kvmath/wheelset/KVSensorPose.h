#pragma once
// Sensor poses: where a sensor's laser plane lies in the station frame, as the
// matrix rule or as a position with three rotation angles, and the mappings of
// profile points into the station frame.

#include "core/KVMathGlobal.h"
#include "core/KVPointCloud.h"
#include "core/KVProfile.h"
#include "core/KVVector2D.h"
#include "numerics/KVSensorCoordRule.h"

namespace KVMath {

// Angle form of a pose: the image of the plane point (0, 0) and three rotations.
struct _KVKESTA_SensorCoord_
{
    float x0;
    float y0;
    float z0;
    float a1;
    float a2;
    float a3;
    int mountingVariant; // read only by KESTA_calcAnglesCoord: 2..5 pick mirrored solutions
};

// What KESTA_calcAnglesCoord found, for inspection. Entries beyond those written
// keep what the caller put there.
struct _KVKESTA_DbgData_
{
    int count; // apexes recorded, at most 10
    float apexX[10];
    float apexY[10];
    float meanK; // NaN until computed
    float meanB;
    float lineK[11]; // lines 0 .. count
    float lineB[11];
};

// The rule form, in double precision: appended to the cloud's list, bounds untouched.
KVMATH_EXPORT void KESTA_XYtoXYZ(KVProfile& profile, KVPointCloud<KVPointXYZ>& cloud,
                                 _KVKESTA_SensorCoordROT_& rule);
KVMATH_EXPORT void KESTA_XYtoXYZ(const KVVector2D<double>& point, KVPointXYZ& out,
                                 const _KVKESTA_SensorCoordROT_& rule);
// The angle form in single precision, angles read as degrees.
KVMATH_EXPORT void KESTA_XYtoXYZ(KVProfile& profile, KVPointCloud<KVPointXYZ>& cloud, _KVKESTA_SensorCoord_& pose);
// The angle form with angles read as radians, the wheel rolled on by count steps
// of length step on radius R: adds R·cos φ - count·step to X and R·sin φ to Z,
// φ = -(step / R)·count.
KVMATH_EXPORT void KESTA_XYtoXYZ(KVProfile& profile, KVPointCloud<KVPointXYZ>& cloud, _KVKESTA_SensorCoord_& pose,
                                 float R, float step, int count);

// The rule that maps the first three plane points onto the first three space
// points. Collinear plane points give infinite or NaN entries (still true); false,
// rule untouched, when either cloud holds fewer than three points.
KVMATH_EXPORT bool KESTA_calcCoord(KVPointCloud<KVPointXY> plane, KVPointCloud<KVPointXYZ> space,
                                   _KVKESTA_SensorCoordROT_& rule);
// The same as nine doubles: t, then m row by row.
KVMATH_EXPORT bool KESTA_calcCoordinatesFrom3p(KVPointCloud<KVPointXY> plane, KVPointCloud<KVPointXYZ> space,
                                               double* rule);

} // namespace KVMath
