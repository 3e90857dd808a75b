#include "core/KVProfile.h"

#include "PointLists.h"

#include <gtest/gtest.h>

#include <cmath>
#include <vector>

using namespace KVMath;

namespace {

constexpr int kNoIndex = -7; // marks an index output that must stay unwritten

struct CalcYCase
{
    const char* name;
    std::vector<std::pair<float, float>> points;
    float x;
    float tolerance;
    float y;     // NaN: NaN expected
    int index;   // kNoIndex: not written
};

KVProfile profileFromVector(const std::vector<std::pair<float, float>>& pts)
{
    KVProfile p;
    for (const auto& xy : pts)
        p += KVPointXY(xy.first, xy.second);
    return p;
}

} // namespace

TEST(KVProfileFit, CalcYTable)
{
    const float nan = kNaN;
    const std::vector<std::pair<float, float>> rising = { { 0, 0 }, { 2, 2 } };
    const std::vector<std::pair<float, float>> steep = { { 0, 0 }, { 1, 5 } };
    const CalcYCase cases[] = {
        { "between, no limit", rising, 1, nan, 1, 0 },
        { "pair wider than tolerance", rising, 1, 1.5f, nan, 0 },
        { "pair within tolerance", rising, 1, 2, 1, 0 },
        { "beyond end, slope 1", rising, 3, nan, 3, 1 },
        { "before start, slope 1", rising, -1, nan, -1, -1 },
        { "exact last point", rising, 2, nan, 2, 1 },
        { "exact first point, tolerance ignored", rising, 0, 0, 0, 0 },
        { "beyond end, too far", rising, 5, 2.5f, nan, 1 },
        { "before start, steep", steep, -1, nan, nan, -1 },
        { "beyond end, steep", steep, 2, nan, nan, 1 },
        { "inside, steep", steep, 0.5f, nan, 2.5f, 0 },
        { "three points, middle pair", { { 0, 0 }, { 1, 1 }, { 3, 5 } }, 2, nan, 3, 1 },
        { "equal x pair gives mean", { { 1, 2 }, { 1, 4 } }, 1.5f, nan, 3, 1 },
        { "equal x pair too far", { { 1, 2 }, { 1, 4 } }, 3, 1, nan, 1 },
        { "one point within tolerance", { { 1, 7 } }, 1.5f, 1, 7, kNoIndex },
        { "one point, NaN tolerance", { { 1, 7 } }, 1, nan, nan, kNoIndex },
        { "one point too far", { { 1, 7 } }, 3, 1, nan, kNoIndex },
        { "empty", {}, 0, nan, nan, kNoIndex },
        { "NaN x", rising, nan, nan, nan, 1 },
    };
    for (const CalcYCase& c : cases) {
        SCOPED_TRACE(c.name);
        KVProfile p = profileFromVector(c.points);
        int index = kNoIndex;
        const float y = p.calcY(c.x, c.tolerance, &index);
        if (std::isnan(c.y))
            EXPECT_TRUE(std::isnan(y)) << y;
        else
            EXPECT_FLOAT_EQ(y, c.y);
        EXPECT_EQ(index, c.index);
        const float again = p.calcY(c.x, c.tolerance, nullptr);
        EXPECT_TRUE(again == y || (std::isnan(again) && std::isnan(y))) << "null index changed the value";
    }
}

TEST(KVProfileFit, CalcYOnUnorderedProfileUsesFirstLargerPoint)
{
    // The pair is the first point beyond x and its predecessor, ordered by x.
    KVProfile p = profileOf({ { 4, 4 }, { 2, 2 }, { 0, 0 } });
    int index = 0;
    EXPECT_FLOAT_EQ(p.calcY(3, kNaN, &index), 3);
    EXPECT_EQ(index, -1);
}
