#pragma once
// Accuracy checks of a calibrated scanner against flat and toothed targets, and the
// calibration angle of two profiles of one target.
//
// A series holds, for target position i (i = 0 … 499), the n consecutive profiles
// from index i·n; positions[i] is the target distance there. Errors are percent of
// the measuring range.

#include "core/KVMathGlobal.h"
#include "core/KVPoint.h"
#include "core/KVProfile.h"
#include "templates/TSFindTemplateParams.h"

class Profile3D;

namespace KVMath {

// (b_B − b_A)/d − (k_A + k_B)/2 of the least-squares lines of the two profiles.
// False, with the angle 0, for d = 0 or a profile without a line.
KVMATH_EXPORT bool getCalibrAngle(KVProfile& a, KVProfile& b, double d, double& angle);
// The same on scanner profiles read as (x, z); the profiles built from them are
// copied into profileA and profileB when those are not null.
KVMATH_EXPORT bool getCalibrAngle(const Profile3D* a, const Profile3D* b, double d, double& angle,
                                  KVProfile* profileA, KVProfile* profileB);

// A 500 × 648 map: row i (from 1) holds the errors of the points of profile i·step;
// row 0 stays 0, and points beyond the 648th are ignored. Always true.
KVMATH_EXPORT bool getMapZErrors(KVProfile* profiles, int step, float range, bool stop, float unused1,
                                 float unused2, double* positions, float* const map);

// Appends the tips of the teeth whose left flank falls.
KVMATH_EXPORT void getTrianglesVertexesByPolynom(KVProfile& profile, KVProfile& vertices);

// Tips by a template search of two flanks (the angle between them and the gap
// between their end points within the bounds): one per match, the intersection of
// the flanks' lines, appended. False when the search finds no match; true once one
// was found, whatever the number of tips.
KVMATH_EXPORT bool getTrianglesVertexes(KVProfile& profile, TSFindTemplateParams& params, double minAngle,
                                        double maxAngle, double minDistance, double maxDistance,
                                        KVProfile& vertices);
// The same into the caller's array from index 0, which needs room for one tip per
// match; count is the number written.
KVMATH_EXPORT bool getTrianglesVertexes(KVProfile profile, TSFindTemplateParams const& params, double minAngle,
                                        double maxAngle, double minDistance, double maxDistance,
                                        KVPointXY* vertices, int& count);

// Largest deviation of the tip spacing from the pitch (thousandths) per position, in
// percent of the local field width (w0 at the near end, w1 at the far end). With
// the stop flag the positions end at the first one beyond the range. False when an
// error written exceeds 0.1 in magnitude.
KVMATH_EXPORT bool getXErrorsFromTriangles(KVProfile* profiles, int n, float range, float w0, float w1,
                                           float pitch, bool stop, double* positions, float* const errors);

// Largest deviation of the tips from the position; 0 for positions beyond the range
// with the stop flag. False when an error exceeds 0.1 in magnitude or the flanks of
// a tooth do not intersect.
KVMATH_EXPORT bool getZErrorsFromTriangles(KVProfile* profiles, int n, float range, bool stop,
                                           double* positions, float* const errors, bool centring);

// Appends two points per position to each curve: the smallest and largest Z
// deviation of the tips, and of the tip spacing from the pitch; the pass figures are
// the shares of positions within the tolerances.
KVMATH_EXPORT void getXZErrTriangles(KVProfile* profiles, int n, float range, float pitch, float margin,
                                     double* positions, KVProfile& xCurve, KVProfile& zCurve, double& xPass,
                                     double& zPass, bool centring, double xTolerance, double zTolerance);

// Errors of a flat plate: per position the smallest and largest deviation of the
// averaged profile, their curve, the share of curve points beyond 0.1 and the
// largest error; the five optional arrays (may be null) receive point statistics.
KVMATH_EXPORT bool getZErrorsfromPlane(KVProfile* profiles, int n, float range, bool stop, double* positions,
                                       double* errors, KVProfile& curve, double& failShare, double& maxError,
                                       bool centring, double* minima, double* maxima, double* means,
                                       double* deviations, double* largestPositive);

} // namespace KVMath
