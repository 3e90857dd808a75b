#include "KVHistogram.h"

#include <cmath>

namespace KVMath {

void hist(std::vector<double>& values, double start, double binWidth, int binCount, bool dropOutside,
          std::vector<double>& centres, std::vector<int>& counts)
{
    centres.clear();
    counts.clear();
    if (binCount < 1)
        return;
    centres.resize(size_t(binCount));
    counts.assign(size_t(binCount), 0);
    for (int i = 0; i < binCount; ++i)
        centres[size_t(i)] = start + binWidth * 0.5 + i * binWidth;

    for (double v : values) {
        // Decided on the quotient itself: converting an out-of-range or NaN double
        // to int is undefined. q <= -1 and q >= binCount are exactly the values whose
        // truncation would fall below 0 or at binCount and beyond.
        const double q = (v - start) / binWidth;
        if (std::isnan(q))
            continue;
        if (q <= -1.0) {
            if (!dropOutside)
                counts[0] += 1;
        } else if (q < double(binCount)) {
            counts[size_t(int(q))] += 1;
        } else if (!dropOutside) {
            counts[size_t(binCount - 1)] += 1;
        }
    }
}

} // namespace KVMath
