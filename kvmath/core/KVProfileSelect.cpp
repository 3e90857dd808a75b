#include "KVLine.h"
#include "KVProfile.h"

#include <cmath>
#include <vector>

namespace KVMath {

void KVProfile::removeHighLevel(KVLine line)
{
    // Points on the line go too.
    QList<KVPointXY> kept;
    for (const KVPointXY& p : points)
        if (line.k * p.x + line.b > p.y)
            kept.append(p);
    points.swap(kept);
}

void KVProfile::removeLowLevel(KVLine line)
{
    QList<KVPointXY> kept;
    for (const KVPointXY& p : points)
        if (p.y > line.k * p.x + line.b)
            kept.append(p);
    points.swap(kept);
}

void KVProfile::removePointsByYMedian(double range)
{
    const int n = points.size();
    if (n < 1)
        return;
    // The profile stays sorted by height.
    sortByY(Ascending);
    const float median = (n % 2 == 1) ? points.at(n / 2).y : (points.at(n / 2 - 1).y + points.at(n / 2).y) * 0.5f;
    const double low = double(median) - range;
    const double high = double(median) + range;
    QList<KVPointXY> kept;
    for (const KVPointXY& p : points)
        if (low < double(p.y) && double(p.y) < high)
            kept.append(p);
    points.swap(kept);
}

void KVProfile::removeLineParts(int maxParts, float maxCorrelation, float maxGap, int minPoints)
{
    if (maxParts < 2)
        return;
    sort(Ascending, Ascending);
    // Parts are made as the walk reaches them; the points after the gap that would
    // open part maxParts belong to none.
    std::vector<KVProfile> parts(1);
    const int n = points.size();
    for (int i = 0; i < n; ++i) {
        const KVPointXY& p = points.at(i);
        parts.back().points.append(p);
        if (i + 1 < n && p.calcDistance(points.at(i + 1)) > maxGap) {
            if (int(parts.size()) >= maxParts)
                break;
            parts.emplace_back();
        }
    }
    QList<KVPointXY> kept;
    for (KVProfile& part : parts) {
        // A NaN correlation (a single point, or all x equal) fails the test.
        if (part.size() > minPoints && std::fabs(part.calcCorrelation()) < maxCorrelation)
            kept.append(part.points);
    }
    points.swap(kept);
}

void KVProfile::removeNoise(int window, int maxJumps, float maxJump, float /*unused*/)
{
    if (window < 1)
        return;
    const int n = points.size();
    QList<KVPointXY> kept;
    // A window is examined only when it ends before the last point; the final
    // stretch, even a full window ending at the last point, is dropped.
    for (int i = 0; i < n; i += window) {
        if (window >= n - i)
            break;
        int jumps = 0;
        for (int k = i; k + 1 < i + window; ++k)
            if (std::fabs(points.at(k).y - points.at(k + 1).y) > maxJump)
                ++jumps;
        if (jumps <= maxJumps)
            for (int k = i; k < i + window; ++k)
                kept.append(points.at(k));
    }
    points.swap(kept);
}

void KVProfile::removeNoisyPoints(float maxJump, int minRun)
{
    const int n = points.size();
    if (n <= minRun) {
        points.clear();
        return;
    }
    if (n == 0)
        return; // minRun below 0: nothing to keep or drop
    QList<KVPointXY> kept;
    QList<KVPointXY> run;
    for (int i = 0; i + 1 < n; ++i) {
        run.append(points.at(i));
        if (std::fabs(points.at(i).y - points.at(i + 1).y) > maxJump) {
            if (run.size() >= minRun)
                kept.append(run);
            run.clear();
        }
    }
    // A last point that jumps from its predecessor is dropped; a single point is
    // the final run by itself.
    if (n == 1 || std::fabs(points.at(n - 2).y - points.at(n - 1).y) <= maxJump)
        run.append(points.at(n - 1));
    // The final run must be longer than minRun, not merely as long.
    if (run.size() > minRun)
        kept.append(run);
    points.swap(kept);
}

} // namespace KVMath
