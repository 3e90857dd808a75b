#pragma once
// Frames of measured calibration targets. A face is given as three points or as a
// point and two tilt angles (PlaneInfo); planes are (a, b, c, d) of
// a·x + b·y + c·z + d = 0 with a unit normal, 3×3 matrices row by row. Nothing is
// reported: degenerate faces (parallel, coincident) give infinities or NaN.

#include "core/KVMathGlobal.h"

#include <cstdint>

// One face of a target in angle form; callers fill it directly.
struct PlaneInfo
{
    double point[3]; // a point of the face
    double angle1;   // tilt of axis1, degrees
    double angle2;   // tilt of axis2, degrees
    int32_t mainAxis; // ±1..±3: the coordinate where the normal is largest, with its sign
    int32_t axis1;    // 1..3
    int32_t axis2;    // 1..3
};

namespace KVMath {

// Writes the three addressed components of the unit normal. Axis numbers out of
// range (they come from measurement files) write nothing.
KVMATH_EXPORT void convertVarnelAngles2NormVector(double angle1, double angle2, int mainAxis, int axis1,
                                                  int axis2, double* normal);
// Four doubles per face; a face with axis numbers out of range gets the plane
// (NaN, NaN, NaN, NaN). count <= 0 writes nothing.
KVMATH_EXPORT void convertVarnelPlanes2planes(const PlaneInfo* faces, int count, double* planes);

// Twelve faces of three points each (108 doubles). Outputs: origin (3), inverse
// axis matrix (9), second-group offsets (3), first-group offsets (3), heights (6),
// rotation (9).
KVMATH_EXPORT void getAdjustmentData(const double* points, double* origin, double* inverseAxes,
                                     double* secondOffsets, double* firstOffsets, double* heights,
                                     double* rotation);
// Seven consecutive faces; count is not read (always seven). Outputs as above.
KVMATH_EXPORT void getAdjustmentDataPlanesMethod(const PlaneInfo* faces, int count, double* origin,
                                                 double* inverseAxes, double* secondOffsets,
                                                 double* firstOffsets, double* heights, double* rotation);
// Five rows of seven faces and seven points (21 doubles).
KVMATH_EXPORT void getBogieReferenceFrame(const PlaneInfo (*const rows)[7], const double* const points,
                                          bool reverse, double* origin, double* rotation);

} // namespace KVMath
