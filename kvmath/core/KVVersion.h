#pragma once

#include "KVMathGlobal.h"

#include <QString>

namespace KVMath {

// Sets name to "KVMath library" and version to "2.1.0.yyyymmdd" of the build
// date. Both point to static storage that the caller neither frees nor changes.
KVMATH_EXPORT void GetVersion(char*& name, char*& version);

// Sets the process-wide trace level: messages up to this level are appended to
// "kvmath_trace.txt" in the working folder. 0 (the default) traces nothing.
KVMATH_EXPORT void SetTrace(int level);

// The version text for a compile date in the form "Mmm dd yyyy".
KVMATH_AUTOTEST_EXPORT QString versionTextForDate(const char* compileDate);

} // namespace KVMath

// Appends message as one Latin-1 line ending CR LF to the trace file when the
// trace level is at least level. Never fails towards the caller.
KVMATH_AUTOTEST_EXPORT void writeTrace(int level, const QString& message);
