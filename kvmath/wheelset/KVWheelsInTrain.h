#pragma once
// Evaluations over the per-wheel files of a split train: the distance between the
// two wheels of each axle, and the wheels whose profiles a smooth polynomial
// describes well enough to clear their defect flag.

#include "core/KVLine.h"
#include "core/KVMathGlobal.h"
#include "core/KVProfile.h"

#include <QString>

class QSettings;

namespace KVMath {

// Both profiles are cut to their first halves. The intercept differences of lines
// fitted to them from the sensors' reference lines, scaled by |cos(atan k)| of the
// reference lines, plus the distance between the reference lines; NaN when a half
// has fewer than 2 points.
KVMATH_EXPORT float KESTA_calcWheelsDist(KVProfile& profileA, KVProfile& profileB, KVLine lineA, KVLine lineB,
                                         float lineDistance);
// out[w - 1] for axles w = 1..count from the richest profile of each wheel per
// sensor. False at the first wheel without files or with only empty profiles
// (earlier entries stay written), or when a recording has no group or folder.
KVMATH_EXPORT bool KESTA_calcWheelsDistInTrain(QString recordingA, QString recordingB, int count,
                                               QSettings* settings, float* out);
// Clears flag w - 1 (in flagsLow for groups 1..10, else in flagsHigh) of each wheel
// with more than "minimalDefectsProf" profiles that pass KESTA_detectWheelDefect;
// files that cannot be read are skipped.
// False, no flag written, without a group, a folder, "use", or with a polynomial
// degree outside 1..50 or a deviation limit that is not a number.
KVMATH_EXPORT bool KESTA_detectDefectsInTrain(QString recording, QSettings* settings, unsigned char* flagsLow,
                                              unsigned char* flagsHigh, int count);
// At most maxCount points farther than maxDeviation from the fitted polynomial. A
// profile the fit cannot describe (fewer distinct x than degree + 1, or a failing
// fit) does not pass.
KVMATH_EXPORT bool KESTA_detectWheelDefect(KVProfile& profile, float maxDeviation, int maxCount, int degree);

} // namespace KVMath
