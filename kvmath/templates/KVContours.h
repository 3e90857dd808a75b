#pragma once
// Outlines of scanned surfaces: a stack of height profiles turned into the outline,
// seen from above, of the region where the surface stands out.

#include "core/KVLinePrimitives.h"
#include "core/KVMathGlobal.h"
#include "core/KVProfile.h"
#include "core/KVVector2D.h"

#include <QList>

namespace KVMath {

// True when segment a-b and segment c-d cross properly: touching, an end on the
// other segment and collinear overlap are no crossing.
KVMATH_AUTOTEST_EXPORT bool segmentsCross(const KVVector2D<double>& a, const KVVector2D<double>& b,
                                          const KVVector2D<double>& c, const KVVector2D<double>& d);

} // namespace KVMath
