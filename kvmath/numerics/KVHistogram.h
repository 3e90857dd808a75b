#pragma once

#include "core/KVMathGlobal.h"

#include <vector>

namespace KVMath {

// binCount bins of binWidth from start: centres and counts are replaced. A value's
// bin is (v - start) / binWidth truncated toward zero, so a value less than one bin
// width below start still counts in bin 0. Values a full bin width or more below
// start count in bin 0 and values at or beyond the last bin's end in the last bin,
// unless dropOutside. NaN values are not counted; binCount < 1 gives empty outputs.
KVMATH_EXPORT void hist(std::vector<double>& values, double start, double binWidth, int binCount, bool dropOutside,
                        std::vector<double>& centres, std::vector<int>& counts);

} // namespace KVMath
