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
        if (kept != i) {
            const T point = points.at(i);
            points[kept] = point;
        }
        ++kept;
    }
    if (kept < n)
        points.erase(points.begin() + kept, points.end());
    return n - kept;
}

} // namespace detail
} // namespace KVMath
