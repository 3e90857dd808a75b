#pragma once
// Internal: the ordering of the library's neighbour-exchange sorts, in O(n log n).

#include <QList>

#include <algorithm>
#include <cmath>

namespace KVMath {
namespace detail {

// Gives the order a stable neighbour-exchange (bubble) sort would give: equal keys
// keep their order, and since no comparison with a NaN key is ever true, a point
// with a NaN key never moves and nothing crosses it. So each run between NaN keys
// is sorted on its own, stably. Sorts the range [begin, end) of the list.
template<typename T, typename KeyFn>
void stableSortBetweenNaNs(QList<T>& points, int begin, int end, KeyFn key, bool ascending)
{
    int runStart = begin;
    while (runStart < end) {
        while (runStart < end && std::isnan(key(points.at(runStart))))
            ++runStart;
        int runEnd = runStart;
        while (runEnd < end && !std::isnan(key(points.at(runEnd))))
            ++runEnd;
        if (runEnd - runStart > 1) {
            auto first = points.begin() + runStart;
            auto last = points.begin() + runEnd;
            if (ascending)
                std::stable_sort(first, last, [&key](const T& a, const T& b) { return key(a) < key(b); });
            else
                std::stable_sort(first, last, [&key](const T& a, const T& b) { return key(a) > key(b); });
        }
        runStart = runEnd;
    }
}

} // namespace detail
} // namespace KVMath
