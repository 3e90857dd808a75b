/*
 * Checks hist, which sorts values into binCount bins of the given width from start and replaces
 * both output vectors with the bin centres and counts. Values outside the range are either clamped
 * into the end bins or dropped. The cases pin how truncation, infinities, NaN, zero width and
 * non-positive bin counts are handled.
 */
#include "numerics/KVHistogram.h"

#include <gtest/gtest.h>

#include <cmath>
#include <limits>

using namespace KVMath;

TEST(KVHistogram, CountsAndOutsideValues)
{
    std::vector<double> values = {-0.5, 0.2, 1.7, 2.9, 3.5, -2};
    struct Case
    {
        bool drop;
        std::vector<int> counts;
    };
    for (const Case& c : {Case{false, {3, 1, 2}}, Case{true, {2, 1, 1}}}) {
        std::vector<double> centres = {42};
        std::vector<int> counts = {1, 2, 3, 4, 5};
        // Without dropping, −2 and −0.5 fall in bin 0 and 3.5 in bin 2. With dropping, −0.5 still
        // counts in bin 0 while −2 and 3.5 are lost. Prefilled outputs are overwritten whatever
        // their size.
        hist(values, 0.0, 1.0, 3, c.drop, centres, counts);
        EXPECT_EQ(counts, c.counts);
        EXPECT_EQ(centres, (std::vector<double>{0.5, 1.5, 2.5}));
    }
}

TEST(KVHistogram, LessThanOneBinBelowStartCountsInTheFirstBin)
{
    std::vector<double> values = {-0.99, -1.0, 0.0, 3.0, 2.999};
    std::vector<double> centres;
    std::vector<int> counts;
    // −0.99 truncates to bin 0 and is kept, while −1.0 and 3.0 land one bin outside the range and
    // are dropped.
    hist(values, 0.0, 1.0, 3, true, centres, counts);
    EXPECT_EQ(counts, (std::vector<int>{2, 0, 1}));
}

TEST(KVHistogram, ExtremeValuesAndBadArguments)
{
    const double inf = std::numeric_limits<double>::infinity();
    const double nan = std::numeric_limits<double>::quiet_NaN();
    std::vector<double> values = {1e300, -1e300, inf, -inf, nan, 2.5e9, 0.5};
    std::vector<double> centres;
    std::vector<int> counts;
    // 1e300, inf and 2.5e9 (beyond the int range) clamp to bin 1, and −1e300, −inf and 0.5 clamp
    // to bin 0.
    hist(values, 0.0, 1.0, 2, false, centres, counts);
    EXPECT_EQ(counts, (std::vector<int>{3, 3})); // NaN is not counted
    hist(values, 0.0, 1.0, 2, true, centres, counts);
    EXPECT_EQ(counts, (std::vector<int>{1, 0}));

    // A zero width makes every quotient infinite (or NaN for v == start).
    std::vector<double> some = {-1, 0, 1};
    hist(some, 0.0, 0.0, 2, false, centres, counts);
    EXPECT_EQ(counts, (std::vector<int>{1, 1}));

    for (int binCount : {0, -4}) {
        centres = {1, 2};
        counts = {1, 2};
        hist(values, 0.0, 1.0, binCount, false, centres, counts);
        EXPECT_TRUE(centres.empty());
        EXPECT_TRUE(counts.empty());
    }
}
