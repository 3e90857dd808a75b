/*
 * Aligns the profiles of several scanners by the counter held in each profile's z. Each set's
 * counters are corrected and reduced to those occurring once, and every list is then cut to the
 * counters all lists share. Each set is then rebuilt from its chosen profiles in counter order;
 * synchronizeProfilesFromScanners calls the three steps in this order.
 */
#include "KVScannerSync.h"

#include <QHash>

#include <algorithm>
#include <climits>
#include <cmath>
#include <cstdint>
#include <vector>

namespace KVMath {

namespace {

// The counter is held in 64 bits so that shifts and offsets cannot overflow before the int range
// check.
struct Wide
{
    int index;
    int64_t counter;
};

bool inIntRange(int64_t v)
{
    return v >= INT_MIN && v <= INT_MAX;
}

// Pairs of one scanner keyed by counter; the first pair of a value stays.
QHash<int, ProfileCounter> toHash(const QList<ProfileCounter>& list)
{
    QHash<int, ProfileCounter> h;
    for (const ProfileCounter& p : list)
        if (!h.contains(p.counter))
            h.insert(p.counter, p);
    return h;
}

// Drops from target every value that other lacks.
void keepCommon(QHash<int, ProfileCounter>& target, const QHash<int, ProfileCounter>& other)
{
    for (auto it = target.begin(); it != target.end();) {
        if (other.contains(it.key()))
            ++it;
        else
            it = target.erase(it);
    }
}

} // namespace

void collectUniqueProfileCounters(const KVProfileZSet& set, const QList<int>* excluded, bool relative,
                                  int wrapThreshold, int wrapPeriod, int offset, QList<ProfileCounter>& out)
{
    out.clear();
    std::vector<Wide> pairs;
    for (int i = 0; i < set.profiles.size(); ++i) {
        const float z = set.profiles.at(i).z;
        // Truncation of a value outside int range would be undefined.
        if (!std::isfinite(z) || !(z > -2147483904.0f && z < 2147483648.0f))
            continue;
        // Truncation is toward zero (12.7 gives 12); exclusion compares this raw value, before any
        // shift.
        const int counter = static_cast<int>(z);
        if (excluded && excluded->contains(counter))
            continue;
        pairs.push_back(Wide{i, counter});
    }
    if (pairs.empty())
        return;
    // Relative mode measures counters from the first kept profile's counter.
    if (relative) {
        const int64_t first = pairs[0].counter;
        for (size_t k = 1; k < pairs.size(); ++k)
            pairs[k].counter -= first;
        pairs[0].counter = 0;
    }
    // Counters more than wrapThreshold below the first get one period added. Example: first 65530,
    // threshold 1000 and period 65536 turn 5 into 65541.
    const int64_t limit = pairs[0].counter - int64_t(wrapThreshold);
    for (size_t k = 1; k < pairs.size(); ++k)
        if (pairs[k].counter < limit)
            pairs[k].counter += wrapPeriod;
    if (offset != 0)
        for (Wide& p : pairs)
            p.counter += offset;
    // Counters that no longer fit an int are dropped.
    pairs.erase(std::remove_if(pairs.begin(), pairs.end(), [](const Wide& p) { return !inIntRange(p.counter); }),
                pairs.end());
    // Fewer than two pairs leave the list empty.
    if (pairs.size() <= 1)
        return;
    std::stable_sort(pairs.begin(), pairs.end(), [](const Wide& a, const Wide& b) { return a.counter < b.counter; });
    const size_t n = pairs.size();
    // Every profile of a repeated counter is dropped, so 3, 3, 4 yields only 4; the output is in
    // ascending order.
    for (size_t k = 0; k < n; ++k) {
        const bool differsBefore = k == 0 || pairs[k - 1].counter != pairs[k].counter;
        const bool differsAfter = k + 1 == n || pairs[k + 1].counter != pairs[k].counter;
        if (differsBefore && differsAfter)
            out.append(ProfileCounter{pairs[k].index, int(pairs[k].counter)});
    }
}

void intersectProfileCounters(QList<ProfileCounter>* lists, int n)
{
    if (n < 1)
        return;
    std::vector<QHash<int, ProfileCounter>> hashes;
    for (int i = 0; i < n; ++i)
        hashes.push_back(toHash(lists[i]));
    // common becomes the counters found in every list; each list keeps its own indices for them,
    // sorted ascending.
    QHash<int, ProfileCounter> common = hashes[0];
    for (int i = 1; i < n; ++i)
        keepCommon(common, hashes[size_t(i)]);
    hashes[0] = common;
    for (int i = 1; i < n; ++i)
        keepCommon(hashes[size_t(i)], common);
    for (int i = 0; i < n; ++i) {
        QList<ProfileCounter> sorted = hashes[size_t(i)].values();
        std::sort(sorted.begin(), sorted.end(),
                  [](const ProfileCounter& a, const ProfileCounter& b) { return a.counter < b.counter; });
        lists[i] = sorted;
    }
}

void rebuildSynchronizedSets(KVProfileZSet** sets, const QList<ProfileCounter>* lists, int n)
{
    for (int i = 0; i < n; ++i) {
        KVProfileZSet rebuilt;
        rebuilt.profiles.reserve(lists[i].size());
        for (const ProfileCounter& p : lists[i]) {
            // z becomes the corrected counter, so all sets end with the same counters in the same
            // order.
            KVProfileZ copy(sets[i]->profiles.at(p.index));
            copy.z = float(p.counter);
            rebuilt.profiles.append(copy);
        }
        *sets[i] = rebuilt;
    }
}

void synchronizeProfilesFromScanners(KVProfileZSet** sets, int n, QList<int>* excluded, bool relative,
                                     int wrapThreshold, int wrapPeriod, int* offsets)
{
    if (n < 1)
        return;
    std::vector<QList<ProfileCounter>> lists(static_cast<size_t>(n));
    for (int i = 0; i < n; ++i)
        collectUniqueProfileCounters(*sets[i], excluded, relative, wrapThreshold, wrapPeriod,
                                     offsets ? offsets[i] : 0, lists[size_t(i)]);
    intersectProfileCounters(lists.data(), n);
    rebuildSynchronizedSets(sets, lists.data(), n);
}

} // namespace KVMath
