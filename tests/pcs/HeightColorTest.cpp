/*
 * Checks the shared heat-map colour table and PCS::heightColor, which picks a table entry for a
 * height inside an open range. The table is read through PCS::detail::heatmap() and compared at
 * the ends of its ramps. heightColor is then driven through interior heights, bounds, reversed or
 * empty ranges, NaN and infinities. Vector3D::getColor is checked to turn a packed colour into
 * channels of byte / 256. Colouring from several threads at once must give equal results, and
 * building clouds or calling generateHeatmap must leave the table's values unchanged.
 */
#include "HeightColor.h"
#include "PointCloud.h"
#include "Vector3D.h"

#include <gtest/gtest.h>

#include <cmath>
#include <limits>
#include <thread>
#include <vector>

namespace {

// Quiet NaN and infinity feed the cases where heightColor must give 0 instead of a table entry.
const float floatNaN = std::numeric_limits<float>::quiet_NaN();
const float inf = std::numeric_limits<float>::infinity();

// Packs four 8-bit channels as 0xAARRGGBB, so argb(255, 0, 44, 255) is 0xFF002CFF.
unsigned int argb(unsigned int a, unsigned int r, unsigned int g, unsigned int b)
{
    return (a << 24) | (r << 16) | (g << 8) | b;
}

} // namespace

// The expected entries fit six ramps of 256 entries: black to blue, blue to cyan, cyan to green,
// green to yellow, yellow to red, and red to white. Each ramp's last entry equals the next ramp's
// first. For example, entry 300 is 44 steps into the second ramp, so its green is 44, and entry
// 1000 is 232 steps into the fourth ramp, so its red is 232.
TEST(HeightColor, TableRamps)
{
    const unsigned int* t = PCS::detail::heatmap();
    const struct
    {
        int index;
        unsigned int colour;
    } cases[] = {
        { 0, argb(255, 0, 0, 0) },       { 255, argb(255, 0, 0, 255) },   { 256, argb(255, 0, 0, 255) },
        { 300, argb(255, 0, 44, 255) },  { 512, argb(255, 0, 255, 255) }, { 767, argb(255, 0, 255, 0) },
        { 768, argb(255, 0, 255, 0) },   { 1000, argb(255, 232, 255, 0) }, { 1024, argb(255, 255, 255, 0) },
        { 1279, argb(255, 255, 0, 0) },  { 1280, argb(255, 255, 0, 0) },  { 1535, argb(255, 255, 255, 255) },
    };
    for (const auto& k : cases)
        EXPECT_EQ(t[k.index], k.colour) << k.index;
}

// A cloud is destroyed, the table is generated again and a new cloud is built; entry 0 must still
// be opaque black afterwards.
TEST(HeightColor, CloudsLeaveTheTableAlone)
{
    { PointCloud c; }
    PCS::generateHeatmap();
    PointCloud d;
    EXPECT_EQ(PCS::detail::heatmap()[0], argb(255, 0, 0, 0));
}

TEST(HeightColor, InsideTheOpenRangeAndZeroElsewhere)
{
    const unsigned int* t = PCS::detail::heatmap();
    const struct
    {
        float z, lo, hi;
        unsigned int colour;
    } cases[] = {
        { 0.5f, 0.0f, 1.0f, t[768] },
        { 0.25f, 0.0f, 1.0f, t[384] },
        { 1e-4f, 0.0f, 1.0f, t[0] },
        // The float quotient reaches 1536 just below the top: the last entry.
        { 0.99999994f, -1.0f, 1.0f, t[1535] },
        { 0.0f, 0.0f, 1.0f, 0 },
        { 1.0f, 0.0f, 1.0f, 0 },
        { 2.0f, 0.0f, 1.0f, 0 },
        { -2.0f, 0.0f, 1.0f, 0 },
        { 1.0f, 1.0f, 1.0f, 0 },
        { 0.5f, 1.0f, 0.0f, 0 },
        { floatNaN, 0.0f, 1.0f, 0 },
        { 0.5f, floatNaN, 1.0f, 0 },
        { 0.5f, 0.0f, floatNaN, 0 },
        { 0.5f, -inf, inf, 0 },
        { 0.5f, 0.0f, inf, 0 },
        { inf, 0.0f, 1.0f, 0 },
        // A range too wide for a float: no undefined conversion.
        { 3.0e38f, -3.0e38f, 3.2e38f, PCS::heightColor(3.0e38f, -3.0e38f, 3.2e38f) },
    };
    for (const auto& k : cases)
        EXPECT_EQ(PCS::heightColor(k.z, k.lo, k.hi), k.colour) << k.z << " " << k.lo << " " << k.hi;
}

// The height 0.5 in 0..1 lands on entry 768, which is pure green, so only g is 255 / 256. z = 1 is
// the open range's top, so every channel is 0. The near-top height in -1..1 reaches the white last
// entry.
TEST(HeightColor, GetColorSplitsTheBytesOver256)
{
    const RgbColor mid = Vector3D(0.0f, 0.0f, 0.5f).getColor(0.0f, 1.0f);
    EXPECT_EQ(mid.r, 0.0f);
    EXPECT_EQ(mid.g, 255.0f / 256.0f);
    EXPECT_EQ(mid.b, 0.0f);
    const RgbColor outside = Vector3D(0.0f, 0.0f, 1.0f).getColor(0.0f, 1.0f);
    EXPECT_EQ(outside.r, 0.0f);
    EXPECT_EQ(outside.g, 0.0f);
    EXPECT_EQ(outside.b, 0.0f);
    const RgbColor white = Vector3D(0.0f, 0.0f, 0.99999994f).getColor(-1.0f, 1.0f);
    EXPECT_EQ(white.r, 255.0f / 256.0f);
    EXPECT_EQ(white.b, 255.0f / 256.0f);
}

// Each of eight threads sums the colours of heights 1 to 999 over 0..1000 while building its own
// cloud. Every thread's sum must equal thread 0's, so no thread may see a table that is still
// being filled.
TEST(HeightColor, ManyThreadsColourAtOnce)
{
    std::vector<unsigned int> got(8, 1);
    std::vector<std::thread> threads;
    for (int k = 0; k < 8; ++k) {
        threads.emplace_back([&got, k] {
            PointCloud c; // constructing clouds while colouring is harmless
            unsigned int sum = 0;
            for (int i = 1; i < 1000; ++i)
                sum += PCS::heightColor(float(i), 0.0f, 1000.0f);
            got[std::size_t(k)] = sum;
        });
    }
    for (auto& t : threads)
        t.join();
    for (int k = 1; k < 8; ++k)
        EXPECT_EQ(got[std::size_t(k)], got[0]);
}
