#pragma once
// A template and its measurement list as one tree of variants: a map of
// "fileVersion", "userVersion", "name", "template" and "measurements".

#include "TSMeasurementList.h"
#include "TSTemplate.h"

namespace KVMath {

// Clears the target; false, with the target left cleared, when the template or a
// measurement cannot be saved. The version texts are stored, never interpreted.
KVMATH_EXPORT bool saveTemplate(QVariant& target, TSTemplate& tmpl, TSMeasurementList& measurements,
                                const QString& name, const QString& userVersion, const QString& fileVersion);
// False, with everything untouched, for a source that is no map or lacks a key.
// Otherwise the three texts are set first; a failing template load then leaves the
// measurement list untouched.
KVMATH_EXPORT bool loadTemplate(QVariant& source, TSTemplate& tmpl, TSMeasurementList& measurements, QString& name,
                                QString& userVersion, QString& fileVersion);

} // namespace KVMath
