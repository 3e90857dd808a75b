#pragma once
// The search of the central feature track of a feature frame set (segment centres or
// target vertices): the two empty columns that enclose the run of columns swept by
// the feature nearest to the centre column.

#include "core/KVMathGlobal.h"

namespace KVMath {

// Both outputs −1 when there is no candidate; otherwise the last candidate tested,
// which callers must check themselves (1 ≤ left < right ≤ 647).
KVMATH_AUTOTEST_EXPORT void checkFrameSetCoverage(unsigned short** frames, int* left, int* right);
// At least 800 non-zero values in the columns strictly between left and right.
KVMATH_AUTOTEST_EXPORT bool countFrameValuesBetween(unsigned short** frames, int left, int right);
// The column's values span at most 400 frames; with 1 ≤ a < b ≤ 647 every frame must
// also hold a value in columns a … b − 1.
KVMATH_AUTOTEST_EXPORT bool checkColumnFrameSpan(unsigned short** frames, int column, int a, int b);

} // namespace KVMath
