/*
 * Checks how profile counters, stored in each profile's z, are collected and then used to keep
 * only the frames that all scanners share. collectUniqueProfileCounters turns z values into int
 * counters and drops non-finite, out-of-range and excluded ones. It applies the wrap and the
 * offset, removes counters that occur more than once and sorts the rest; fewer than two leave the
 * list empty. synchronizeProfilesFromScanners keeps in each set only the profiles whose counter
 * every set has, in counter order.
 */
#include "calibration/KVScannerSync.h"

#include <gtest/gtest.h>

#include <cmath>
#include <limits>
#include <vector>

using namespace KVMath;

namespace {

// Makes one profile per counter; its single point's x records the profile's original index, so any
// reordering can be traced.
KVProfileZSet setOf(const std::vector<float>& counters)
{
    KVProfileZSet set;
    for (size_t i = 0; i < counters.size(); ++i) {
        KVProfileZ p;
        p.append(KVPointXY(float(i), 0.0f), false); // marks the original position
        p.z = counters[i];
        set.profiles.append(p);
    }
    return set;
}

std::vector<int> counters(const QList<ProfileCounter>& list)
{
    std::vector<int> out;
    for (const ProfileCounter& p : list)
        out.push_back(p.counter);
    return out;
}

std::vector<float> zs(const KVProfileZSet& set)
{
    std::vector<float> out;
    for (const KVProfileZ& p : set.profiles)
        out.push_back(p.z);
    return out;
}

} // namespace

TEST(ScannerSync, CollectKeepsUniqueCountersSorted)
{
    QList<ProfileCounter> out;
    // 11 and 11.7 both give counter 11, so both copies are dropped; index holds the position in
    // the set, which is 1 for counter 10.
    collectUniqueProfileCounters(setOf({12, 10, 11, 11.7f}), nullptr, false, 0, 0, 0, out);
    EXPECT_EQ((std::vector<int>{10, 12}), counters(out));
    EXPECT_EQ(1, out[0].index);
    EXPECT_EQ(0, out[1].index);

    // Relative counters are measured from the first profile, so 100, 101 and 102 give 0, 1 and 2.
    collectUniqueProfileCounters(setOf({100, 101, 102}), nullptr, true, 1000, 0, 0, out);
    EXPECT_EQ((std::vector<int>{0, 1, 2}), counters(out));

    // 2 and 3 lie more than 10 below the first counter, 95, so 100 is added to give 102 and 103.
    collectUniqueProfileCounters(setOf({95, 99, 2, 3}), nullptr, false, 10, 100, 0, out);
    EXPECT_EQ((std::vector<int>{95, 99, 102, 103}), counters(out));

    QList<int> excluded{5, 7};
    // Exclusion is matched against the raw counters 5 and 7, and the offset 3 then turns 6 and 8
    // into 9 and 11.
    collectUniqueProfileCounters(setOf({5, 6, 7, 8}), &excluded, false, 0, 0, 3, out);
    EXPECT_EQ((std::vector<int>{9, 11}), counters(out));

    collectUniqueProfileCounters(setOf({5, 6}), &excluded, false, 0, 0, 0, out);
    // The reused list is replaced on each call, not appended to.
    EXPECT_TRUE(out.isEmpty()); // one pair left
}

// A counter exactly wrapThreshold below the first is still in order; only one
// unit further below has wrapped.
TEST(ScannerSync, WrapStartsJustPastTheThreshold)
{
    struct Row {
        bool relative;
        std::vector<float> in;
        std::vector<int> out;
    };
    // With threshold 10 and wrap 100, 85 is exactly 10 below 95 and stays, while 84 is 11 below
    // and becomes 184; relative to 1000, 989 gives -11 and wraps to 89.
    const Row rows[] = {
        { false, {95, 85, 84}, {85, 95, 184} },
        { false, {95, 86, 85}, {85, 86, 95} },
        { true, {1000, 990, 989, 1001}, {-10, 0, 1, 89} },
        { true, {1000, 991, 990}, {-10, -9, 0} },
    };
    for (const Row& row : rows) {
        QList<ProfileCounter> out;
        collectUniqueProfileCounters(setOf(row.in), nullptr, row.relative, 10, 100, 0, out);
        EXPECT_EQ(row.out, counters(out)) << "relative " << row.relative << " last " << row.in.back();
    }
}

TEST(ScannerSync, BadOrHugeCountersGiveNoPair)
{
    const float nan = std::numeric_limits<float>::quiet_NaN();
    const float inf = std::numeric_limits<float>::infinity();
    QList<ProfileCounter> out;
    // NaN, both infinities and ±3e9, which lie beyond int range, are dropped; index 2 shows the
    // survivors keep their original positions.
    collectUniqueProfileCounters(setOf({1, nan, 2, inf, -inf, 3e9f, -3e9f, 3}), nullptr, false, 0, 0, 0, out);
    EXPECT_EQ((std::vector<int>{1, 2, 3}), counters(out));
    EXPECT_EQ(2, out[1].index);

    // Arithmetic past int range: the sum is dropped, not wrapped.
    collectUniqueProfileCounters(setOf({2147483520.0f, 10, 20}), nullptr, false, 0, 0, 1000, out);
    // 2147483520 + 1000 leaves int range, so that counter is dropped, while 10 and 20 are kept
    // with the offset.
    EXPECT_EQ((std::vector<int>{1010, 1020}), counters(out));
    // Relative to INT_MIN both others leave int range: one pair is left, so none.
    collectUniqueProfileCounters(setOf({-2147483648.0f, 2147483520.0f, 5}), nullptr, true, 0, 0, 0, out);
    EXPECT_TRUE(out.isEmpty());
    // The wrap lands 0 exactly on INT_MAX and pushes 1 past it.
    collectUniqueProfileCounters(setOf({100, 0, 1}), nullptr, false, 10, 2147483647, 0, out);
    // 0 + 2147483647 is exactly INT_MAX and kept, while 1 would pass it and is dropped, which
    // leaves 100 and INT_MAX.
    EXPECT_EQ((std::vector<int>{100, 2147483647}), counters(out));
}

TEST(ScannerSync, TwoScannersKeepTheirCommonFrames)
{
    // a has 1 to 4 and b has 2, 3 and 5, so only 2 and 3 are shared.
    KVProfileZSet a = setOf({4, 1, 3, 2});
    KVProfileZSet b = setOf({2, 5, 3});
    a.zStep = 9.0f;
    KVProfileZSet* sets[2] = {&a, &b};
    synchronizeProfilesFromScanners(sets, 2, nullptr, false, 0, 0, nullptr);
    EXPECT_EQ((std::vector<float>{2.0f, 3.0f}), zs(a));
    EXPECT_EQ((std::vector<float>{2.0f, 3.0f}), zs(b));
    EXPECT_EQ(3.0f, a.profiles[0].points[0].x); // profile with 2 was at index 3
    EXPECT_EQ(0.0f, b.profiles[0].points[0].x);
    // a's zStep of 9 must be reset, either to NaN or to the default of a new set.
    EXPECT_TRUE(std::isnan(a.zStep) || a.zStep == KVProfileZSet().zStep);
}

TEST(ScannerSync, OffsetsAlignScanners)
{
    KVProfileZSet a = setOf({10, 11, 12});
    KVProfileZSet b = setOf({20, 21, 22});
    KVProfileZSet* sets[2] = {&a, &b};
    // An offset of 10 on a lifts 10 to 12 up to 20 to 22, which matches b, and a's z values become
    // the shifted counters.
    int offsets[2] = {10, 0};
    synchronizeProfilesFromScanners(sets, 2, nullptr, false, 0, 0, offsets);
    EXPECT_EQ((std::vector<float>{20.0f, 21.0f, 22.0f}), zs(a));
    EXPECT_EQ(3, b.size());
}

TEST(ScannerSync, OneProfileEmptiesAllAndNoScannersChangeNothing)
{
    KVProfileZSet a = setOf({1, 2, 3});
    KVProfileZSet b = setOf({2});
    KVProfileZSet* sets[2] = {&a, &b};
    synchronizeProfilesFromScanners(sets, 2, nullptr, false, 0, 0, nullptr);
    // Only counter 2 is shared; a single common frame is too few, so both sets are emptied.
    EXPECT_EQ(0, a.size());
    EXPECT_EQ(0, b.size());

    KVProfileZSet c = setOf({1, 2});
    KVProfileZSet* one[1] = {&c};
    // A scanner count of 0 leaves the sets alone, even with a null array.
    synchronizeProfilesFromScanners(one, 0, nullptr, false, 0, 0, nullptr);
    EXPECT_EQ(2, c.size());
    synchronizeProfilesFromScanners(nullptr, 0, nullptr, false, 0, 0, nullptr);
}
