#pragma once
// Splitting one sensor's recording of a passing train into wheels: every profile
// is filtered and tested, consecutive wheel profiles form a numbered wheel, and
// each wheel profile goes to its own file "NN_PP.bin" in the folder "./" + stem.

#include "core/KVLine.h"
#include "core/KVMathGlobal.h"
#include "core/KVProfile.h"

#include <QString>

class QSettings;

namespace KVMath {

// testMode 3: two-line test after the straight-part filter; else the one-line test.
// True when the recording was read to its end (a damaged record ends it): the
// wheel count is stored, and per-wheel files of earlier runs that this run did not
// write are gone from the folder. False, count untouched, when the sensor has no
// group, the folder cannot be made, the recording cannot be opened, or a per-wheel
// file cannot be written or deleted.
KVMATH_EXPORT bool KESTA_detectWheels(QString recording, QSettings* settings, int testMode, int* wheelCount);
// The same without the level cuts before the noise filter, writing each wheel's
// first record number (from 1) under "Wheel_%1/firstProfInWheel" into `starts`
// (may be null) and the list of wheel starts to "test.csv".
KVMATH_EXPORT bool KESTA_detectWheels_Test(QString recording, QSettings* settings, int testMode, int* wheelCount,
                                           QSettings* starts);

// More than minPoints points strictly below the level line.
KVMATH_EXPORT bool KESTA_isWheel(KVProfile profile, KVLine level, int minPoints);
// More than minPoints points strictly below the level line and strictly above the low one.
KVMATH_EXPORT bool KESTA_isWheel(KVProfile profile, KVLine level, KVLine lowLevel, int minPoints);
// A straight segment of the given length and slope (each within its tolerance) in
// the polylines of the profile's contours; true for fewer than 10 points.
KVMATH_EXPORT bool KESTA_isWheel(KVProfile profile, float gap, float maxDeviation, int refitPasses, float slope,
                                 float slopeTolerance, float length, float lengthTolerance);

// In-place forms of the profile's point selection with the same results, so that
// the split makes no copy per profile.
KVMATH_AUTOTEST_EXPORT void keepBelowLine(KVProfile& profile, const KVLine& line);
KVMATH_AUTOTEST_EXPORT void keepAboveLine(KVProfile& profile, const KVLine& line);
KVMATH_AUTOTEST_EXPORT void removeNoiseInPlace(KVProfile& profile, int window, int maxJumps, float maxJump);

} // namespace KVMath
