#pragma once

#include "PCSGlobal.h"

namespace PCS {

// Sets name to "PCS library" and version to "1.0.2.yyyymmdd" of the build date.
// Both point to static storage that the caller neither frees nor changes.
PCS_EXPORT void GetVersion(char*& name, char*& version);

} // namespace PCS
