#pragma once
// Debug output of the calibration functions; callers silence it through the
// category "kvmath.calibration".

#include <QLoggingCategory>

namespace KVMath {
Q_DECLARE_LOGGING_CATEGORY(lcCalibration)
}
