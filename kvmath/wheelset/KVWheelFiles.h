#pragma once
// Names shared by the splitting of a train recording and the evaluations of its
// per-wheel files: the recording's stem, serial number and output folder, the
// per-wheel file names and the sensor group of a serial number.

#include "core/KVMathGlobal.h"

#include <QString>

class QSettings;

namespace KVMath {

struct RecordingName
{
    QString stem;   // the name without any ".bin"
    int serial;     // the whole number after the stem's first "_" (the whole stem without one); else 0
    QString folder; // "./" + stem: relative to the working folder, ".." in the name included
};

KVMATH_AUTOTEST_EXPORT RecordingName parseRecordingName(const QString& name);

// folder + "/" + "%02d_%02d.bin" of the two numbers, joined as text so that
// nothing in the folder's name is read as a format.
KVMATH_AUTOTEST_EXPORT QString perWheelFileName(const QString& folder, int wheel, int profile);

// Whether a bare file name is a per-wheel name as perWheelFileName makes it; the
// two numbers (both at least 1) go to wheel and profile.
KVMATH_AUTOTEST_EXPORT bool parsePerWheelFileName(const QString& fileName, int& wheel, int& profile);

// The group 1..49 whose "SENSOR%1/SN" equals serial; 0 when the first group without
// a serial number comes first or none matches, so serial 0 never matches.
KVMATH_AUTOTEST_EXPORT int findSensorGroup(QSettings& settings, int serial);

// Float settings converted toward zero with saturation; NaN gives 0.
KVMATH_AUTOTEST_EXPORT int saturatedInt(float value);

} // namespace KVMath
