#pragma once
// Searches on a wheel profile in its own frame (x across the wheel from its first
// point, y the depth below the flange tip), shared by the wheel-parameter
// measurements. Points in ascending x; all arithmetic in float, as the measured
// values depend on its rounding.

#include "core/KVMathGlobal.h"
#include "core/KVProfile.h"

namespace KVMath {

// Interior point (neither the first nor the last) of smallest depth strictly above
// 0; the earliest wins a tie. -1 when there is none.
KVMATH_AUTOTEST_EXPORT int findFlangeTip(const KVProfile& profile);

enum class CrossingForm { Midpoint, Interpolated };

// First i from `start` on (i < n - 2) where the depth rises through `level`
// (y[i-1] <= level <= y[i]); returns the x of the crossing in the given form and
// stores i in `index` (may be null). NaN, index untouched, when there is none.
KVMATH_AUTOTEST_EXPORT float findForwardCrossing(const KVProfile& profile, float level, int start,
                                                 CrossingForm form, int* index);

// Depth at abscissa x from the first pair of points from `start` on (i < n - 2)
// whose neighbouring midpoints enclose it; the mean of the pair when their x lie
// within 0.01 mm, else the straight line through them. NaN when there is none.
KVMATH_AUTOTEST_EXPORT float findRollingDepth(const KVProfile& profile, float x, int start);

} // namespace KVMath
