#pragma once
// Internal: removing many points of a cloud in one pass.

#include <QList>

#include <vector>

namespace KVMath {
namespace detail {

// Removes the points whose flag is set, keeping the order of the rest. One pass,
// where removing them one by one would move the tail of the list for each.
// Returns the number removed.
template<typename T>
int removeFlagged(QList<T>& points, const std::vector<char>& flagged)
{
    const int n = points.size();
    int kept = 0;
    for (int i = 0; i < n; ++i) {
        if (flagged[size_t(i)])
            continue;
        // Everything in [kept, i) is flagged, so swapping keeps the order of the
        // rest; for points held by pointer it moves no point at all.
        if (kept != i)
            points.swapItemsAt(kept, i);
        ++kept;
    }
    if (kept < n)
        points.erase(points.begin() + kept, points.end());
    return n - kept;
}

} // namespace detail
} // namespace KVMath
