/*
 * Tests the point-removal methods of KVProfile on height lists from profileOfHeights and on
 * multi-part profiles from partsOf. HeightTable runs one call per case and compares the heights
 * left, covering removal against a KVLine, the y-median band, removeNoise and removeNoisyPoints
 * with their boundary rules. LineParts checks removeLineParts on parts separated by x gaps: which
 * parts are dropped, how maxParts limits the parts looked at, and that the points end up sorted by
 * x.
 */
#include "core/KVLine.h"
#include "core/KVProfile.h"

#include "PointLists.h"

#include <gtest/gtest.h>

#include <climits>
#include <cmath>
#include <functional>
#include <vector>

using namespace KVMath;

namespace {

// Collects the x of every point in order, to check sorting.
std::vector<float> xsOf(const KVProfile& p)
{
    std::vector<float> xs;
    for (const KVPointXY& q : p.points)
        xs.push_back(q.x);
    return xs;
}

// Points at x = 0, 1, 2, ... with the given heights, then a gap of 10, and so on:
// each inner list is one part.
KVProfile partsOf(const std::vector<std::vector<float>>& parts)
{
    KVProfile p;
    float x = 0;
    for (const std::vector<float>& part : parts) {
        for (float y : part) {
            p += KVPointXY(x, y);
            x += 1;
        }
        // Together with the step after a part's last point, this leaves an x gap of 11 between
        // parts.
        x += 10;
    }
    return p;
}

} // namespace

TEST(KVProfileSelect, HeightTable)
{
    struct Case
    {
        const char* name;
        std::vector<float> heights;
        std::function<void(KVProfile&)> run;
        std::vector<float> expected;
    };
    const std::vector<float> zigzag = { 0, 0, 0, 9, 0, 0, 0 };
    // For the even median case, the sorted heights 1, 2, 3, 4 have median 2.5, so a band of 1
    // keeps only 2 and 3 and returns them sorted; a band of 10 keeps all four in ascending order.
    const Case cases[] = {
        { "below the line", { 0, 1, 2 }, [](KVProfile& p) { p.removeHighLevel(KVLine(0, 1)); }, { 0 } },
        { "above the line", { 0, 1, 2 }, [](KVProfile& p) { p.removeLowLevel(KVLine(0, 1)); }, { 2 } },
        { "median band, odd count", { 5, 1, 3 }, [](KVProfile& p) { p.removePointsByYMedian(1.0); }, { 3 } },
        { "median of an even count", { 4, 1, 3, 2 }, [](KVProfile& p) { p.removePointsByYMedian(1.0); }, { 2, 3 } },
        { "median band keeps the sort", { 4, 1, 3, 2 }, [](KVProfile& p) { p.removePointsByYMedian(10.0); },
          { 1, 2, 3, 4 } },
        { "median of nothing", {}, [](KVProfile& p) { p.removePointsByYMedian(1.0); }, {} },
        { "noise: 5 + 5 is not below 10", { 0, 0, 0, 0, 0, 0, 0, 0, 0, 0 },
          [](KVProfile& p) { p.removeNoise(5, 0, 1, 0); }, { 0, 0, 0, 0, 0 } },
        { "noise: window with a jump dropped", { 0, 5, 0, 0, 0, 0, 0, 0, 0, 0, 0 },
          [](KVProfile& p) { p.removeNoise(5, 0, 1, 0); }, { 0, 0, 0, 0, 0 } },
        { "noise: two jumps allowed", { 0, 5, 0, 0, 0, 1, 1, 1, 1, 1, 1 },
          [](KVProfile& p) { p.removeNoise(5, 2, 1, 0); }, { 0, 5, 0, 0, 0, 1, 1, 1, 1, 1 } },
        { "noise: window 0 does nothing", { 0, 5, 0 }, [](KVProfile& p) { p.removeNoise(0, 0, 1, 0); }, { 0, 5, 0 } },
        { "noise: window -1 does nothing", { 0, 5, 0 }, [](KVProfile& p) { p.removeNoise(-1, 0, 1, 0); },
          { 0, 5, 0 } },
        { "noise: huge window drops all", { 0, 5, 0 }, [](KVProfile& p) { p.removeNoise(INT_MAX, 0, 1, 0); }, {} },
        { "runs: not longer than minRun", { 0, 0, 0 }, [](KVProfile& p) { p.removeNoisyPoints(1, 3); }, {} },
        { "runs: closed run >=, final run >", zigzag, [](KVProfile& p) { p.removeNoisyPoints(1, 3); }, { 0, 0, 0 } },
        { "runs: final run longer than minRun", zigzag, [](KVProfile& p) { p.removeNoisyPoints(1, 2); },
          { 0, 0, 0, 0, 0, 0 } },
        { "runs: last point jumping is dropped", { 0, 0, 0, 0, 9 }, [](KVProfile& p) { p.removeNoisyPoints(1, 1); },
          { 0, 0, 0, 0 } },
        { "runs: empty stays empty", {}, [](KVProfile& p) { p.removeNoisyPoints(1, -1); }, {} },
        { "runs: single point kept when 1 > minRun", { 4 }, [](KVProfile& p) { p.removeNoisyPoints(1, 0); }, { 4 } },
        { "runs: single point dropped when minRun 1", { 4 }, [](KVProfile& p) { p.removeNoisyPoints(1, 1); }, {} },
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        // Points sit at x = 0, 1, 2, ... with the case's heights.
        KVProfile p = profileOfHeights(c.heights);
        c.run(p);
        EXPECT_EQ(heightsOf(p), c.expected);
    }
}

TEST(KVProfileSelect, LineParts)
{
    const std::vector<float> curved = { 0, 3, 4, 3, 0, 1, 3 }; // 7 points, not straight
    const std::vector<float> straight = { 0, 1, 2, 3, 4, 5, 6 };
    struct Case
    {
        const char* name;
        std::vector<std::vector<float>> parts;
        int maxParts;
        int minPoints;
        std::vector<float> expected; // heights kept
    };
    const Case cases[] = {
        { "straight part dropped", { curved, straight, curved }, 3, 5,
          { 0, 3, 4, 3, 0, 1, 3, 0, 3, 4, 3, 0, 1, 3 } },
        { "only the first two parts", { curved, curved, curved, curved }, 2, 5,
          { 0, 3, 4, 3, 0, 1, 3, 0, 3, 4, 3, 0, 1, 3 } },
        { "part of exactly minPoints dropped", { curved }, 3, 7, {} },
        { "part above minPoints kept", { curved }, 3, 6, curved },
        { "single point part dropped", { { 5 }, curved }, 3, 0, curved },
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        KVProfile p = partsOf(c.parts);
        // Only maxParts and minPoints vary; the other two arguments are fixed at 0.9 and 5.
        p.removeLineParts(c.maxParts, 0.9f, 5, c.minPoints);
        EXPECT_EQ(heightsOf(p), c.expected);
    }

    // maxParts below 2: unchanged and unsorted.
    KVProfile unsorted = profileOf({ { 3, 0 }, { 1, 1 }, { 2, 2 } });
    unsorted.removeLineParts(1, 2, 5, 0);
    EXPECT_EQ(xsOf(unsorted), (std::vector<float>{ 3, 1, 2 }));
    // Sorted by x even when everything is kept.
    unsorted.removeLineParts(2, 2, 5, 0);
    EXPECT_EQ(xsOf(unsorted), (std::vector<float>{ 1, 2, 3 }));
    // A huge maxParts sizes nothing.
    KVProfile big = partsOf({ curved });
    // INT_MAX as maxParts must not be used to size anything, and the single curved part is kept
    // whole.
    big.removeLineParts(INT_MAX, 0.9f, 5, 0);
    EXPECT_EQ(big.size(), 7);
}
