/*
 * Defines the kvmath.calibration logging category behind the calibration functions' debug output.
 */
#include "KVCalibrationLog.h"

Q_LOGGING_CATEGORY(KVMath::lcCalibration, "kvmath.calibration")
