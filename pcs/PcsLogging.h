#pragma once

#include "PCSGlobal.h"

#include <QLoggingCategory>

namespace PCS {

// The library's debug lines (header parameters as they are set, profile dumps).
// Enabled by default; callers silence them with the rule "pcs.debug=false" or
// through the category itself.
PCS_EXPORT const QLoggingCategory& lcPcs();

} // namespace PCS
