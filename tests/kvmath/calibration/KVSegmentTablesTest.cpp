/*
 * Tests the routines that turn per-frame line rows into lookup tables. convert_Pxl2Z fills a Z map
 * indexed by column and raw row. convert_Pxl2X fills an X map of signed offsets around an origin
 * track. calc_XandZ writes both halves of one table, and calc_Z writes only the Z half.
 * detectSegmentCentres, checkExposure and findProfileNodes work on single frames or profiles.
 * Frames are filled by hand or with segmentedSweep, and cells are compared with values traced by
 * hand or recomputed by frameValue.
 */
#include "CalibrationFixtures.h"

#include "calibration/KVColumnMaps.h"
#include "calibration/KVSegmentTables.h"

#include <gtest/gtest.h>

#include <limits>

using namespace KVMath;
using namespace CalibrationFixtures;

namespace {

// Recomputes the Z cell the tests expect from a frame number: z = f·step/1000, scaled so that
// zRange spans 16384 and truncated. For example, f = 10, step 125 and zRange 50 give 1.25·16384/50
// = 409.6, so 409.
unsigned short frameValue(int f, float step, float zRange)
{
    const float z = static_cast<float>(f) * step / 1000.0f;
    return static_cast<unsigned short>(static_cast<int>(std::trunc(double(z) * 16384.0 / double(zRange))));
}

// True when every cell holds kNoValue, which is how a cleared map reads.
bool allNoValue(ColumnMap& map)
{
    for (unsigned short v : map.raw())
        if (v != kNoValue)
            return false;
    return true;
}

// Buffers for one calc_XandZ call. The table starts at 7 in every cell, so cells the call leaves
// alone can be told apart, and left and right start at -1 before the call writes them.
struct SweepCall
{
    FrameSet frames;
    FrameSet centres;
    std::vector<double> positions = std::vector<double>(kFrames, 0.0);
    std::vector<unsigned short> table = std::vector<unsigned short>(kOnePixelCells, 7);
    int left = -1, right = -1;

    // endFrame 999 reaches the sweep's last frame; the tests below show that this end is inclusive
    // for centres and exclusive for the Z map.
    bool run(unsigned short endFrame = 999)
    {
        return calc_XandZ(frames.get(), positions.data(), 100.0f, 100.0f, 0.0f, 100.0f, 4000.0f, endFrame, 0, 0, 0,
                          &left, &right, table.data(), centres.get(), nullptr, false, false);
    }
    // The first 512 rows of kColumns cells form the Z half; row k stands for raw row 32·k.
    unsigned short z(int k, int c) const { return table[k * kColumns + c]; }
    // Rows from 512 on form the X half, indexed by the same k.
    unsigned short x(int k, int c) const { return table[(512 + k) * kColumns + c]; }
};

} // namespace

// Frame 10 has two points, at column 100 with raw 1000 and at column 200 with raw 2000, so its
// line climbs 10 raw units a column and is extended to both edges.
TEST(KVSegmentTables, ZMapOfOneFrame)
{
    FrameSet frames;
    frames.at(100, 10) = 1000;
    frames.at(200, 10) = 2000;
    std::vector<double> positions(kFrames, 3.0); // equal first two: frame numbers count
    ColumnMap map;
    // Frames run from 10 up to, but not including, 11.
    EXPECT_TRUE(convert_Pxl2Z(frames.get(), positions.data(), 50.0f, 125.0f, 11, 10, 0, 0, map.get()));
    const unsigned short v = frameValue(10, 125.0f, 50.0f);
    EXPECT_EQ(map.at(150, 1500), v);
    EXPECT_EQ(map.at(100, 1000), v);
    EXPECT_EQ(map.at(50, 500), v);   // left extension, b = 0, slope 10
    EXPECT_EQ(map.at(0, 0), kNoValue); // raw 0 is never drawn
    EXPECT_EQ(map.at(647, 6470), v); // right extension
    // Only the line's own raw row is drawn; one raw unit off stays empty.
    EXPECT_EQ(map.at(150, 1501), kNoValue);

    // Positions that differ are used as the frames' Z.
    positions[1] = 4.0;
    // Once positions 0 and 1 differ, frame 10's position of 25 is its Z: 25·16384/50 = 8192.
    positions[10] = 25.0;
    convert_Pxl2Z(frames.get(), positions.data(), 50.0f, 125.0f, 11, 10, 0, 0, map.get());
    EXPECT_EQ(map.at(150, 1500), 8192);

    // An empty frame range, and a frame of one column, draw nothing.
    convert_Pxl2Z(frames.get(), positions.data(), 50.0f, 125.0f, 10, 10, 0, 0, map.get());
    // The call clears the map first, so an empty range leaves nothing behind.
    EXPECT_TRUE(allNoValue(map));
    // With one point gone, frame 10 covers a single column.
    frames.at(200, 10) = 0;
    convert_Pxl2Z(frames.get(), positions.data(), 50.0f, 125.0f, 11, 10, 0, 0, map.get());
    EXPECT_TRUE(allNoValue(map));
}

TEST(KVSegmentTables, ZMapFillsGapsBetweenFrames)
{
    FrameSet frames;
    for (int c = 0; c < kColumns; ++c) {
        frames.at(c, 100) = 1000;
        frames.at(c, 200) = 4000;
    }
    std::vector<double> positions(kFrames, 0.0);
    ColumnMap map;
    convert_Pxl2Z(frames.get(), positions.data(), 100.0f, 37.0f, 1000, 0, 0, 0, map.get());
    const int a = frameValue(100, 37.0f, 100.0f), b = frameValue(200, 37.0f, 100.0f);
    for (int t : {1000, 1001, 2345, 3999, 4000}) {
        // Rows between the two frames' rows interpolate linearly in raw row. With a = 606 and b =
        // 1212, t = 2345 lies 1345/3000 of the way from a to b.
        const float expected = float(a) + float(t - 1000) * float(b - a) / 3000.0f;
        EXPECT_EQ(map.at(321, t), static_cast<unsigned short>(static_cast<int>(expected))) << t;
    }
    // Rows outside the span of the two frames stay empty.
    EXPECT_EQ(map.at(321, 999), kNoValue);
    EXPECT_EQ(map.at(321, 4001), kNoValue);
}

TEST(KVSegmentTables, ZMapSkipsFramesWithoutANumericZ)
{
    FrameSet frames;
    for (int c = 10; c < 20; ++c) {
        frames.at(c, 2) = 500;
        frames.at(c, 3) = 900;
    }
    std::vector<double> positions(kFrames, 0.0);
    positions[1] = 1.0;
    positions[2] = std::numeric_limits<double>::quiet_NaN();
    // The frames that hold lines get a NaN and a huge position, and neither is drawn.
    positions[3] = 1e30;
    ColumnMap map;
    convert_Pxl2Z(frames.get(), positions.data(), 100.0f, 1.0f, 4, 0, 0, 0, map.get());
    EXPECT_TRUE(allNoValue(map));
}

TEST(KVSegmentTables, ZMapClampsTheFrameRange)
{
    FrameSet frames;
    for (int c = 0; c < kColumns; ++c)
        frames.at(c, 999) = 3000;
    std::vector<double> positions(kFrames, 0.0);
    ColumnMap map;
    // An end frame of 65535 is cut back to the frames that exist, so frame 999 is still drawn.
    convert_Pxl2Z(frames.get(), positions.data(), 100.0f, 10.0f, 65535, 990, 0, 0, map.get());
    EXPECT_EQ(map.at(5, 3000), frameValue(999, 10.0f, 100.0f));
}

TEST(KVSegmentTables, XMapSignsAroundTheOrigin)
{
    FrameSet features;
    for (int f = 0; f < kFrames; ++f)
        for (int j = 0; j < 16; ++j)
            features.at(40 * j + 14, f) = static_cast<unsigned short>(sweepRow(f));
    ColumnMap map;
    int left = 0, right = 0;
    ASSERT_TRUE(convert_Pxl2X(features.get(), 4000.0f, 100.0f, &left, &right, map.get()));
    // left and right land one column on either side of the origin track.
    EXPECT_EQ(left, 333);
    EXPECT_EQ(right, 335);
    const int r = sweepRow(500);
    // Cells are 16-bit two's complement, so 65535 is -1 and values to the left of the origin count
    // down from 65535.
    EXPECT_EQ(map.at(334, r), 65535);        // the origin, from the leftward pass
    EXPECT_EQ(map.at(354, r), 327);          // 20 columns of 100 thousandths
    EXPECT_EQ(map.at(374, r), 655);          // + pitch
    EXPECT_EQ(map.at(414, r), 1310);         // + 2 pitch
    EXPECT_EQ(map.at(294, r), 65535 - 656);  // − pitch
    EXPECT_EQ(map.at(254, r), 65535 - 1311); // − 2 pitch
    EXPECT_EQ(map.at(647, r), 5128);         // the last pair 574-614 extended to the edge
    EXPECT_EQ(map.at(0, r), 65535 - 5473);   // and 54-14 on to column 0

    FrameSet none;
    left = -1;
    right = -1;
    // Without any feature the call fails and leaves the map cleared.
    EXPECT_FALSE(convert_Pxl2X(none.get(), 4000.0f, 100.0f, &left, &right, map.get()));
    EXPECT_TRUE(allNoValue(map));
}

TEST(KVSegmentTables, TablesFromTheSegmentedSweep)
{
    SweepCall call;
    segmentedSweep(call.frames);
    ASSERT_TRUE(call.run());
    EXPECT_EQ(call.left, 333);
    EXPECT_EQ(call.right, 335);
    EXPECT_EQ(call.centres.at(334, 999), sweepRow(999)); // the end frame is inclusive for centres
    EXPECT_EQ(call.centres.at(334, 7), sweepRow(7));
    // Only the segment's centre column holds a value.
    EXPECT_EQ(call.centres.at(333, 7), 0);
    int checked = 0;
    for (int k = 0; k < 512; ++k) {
        const int raw = 32 * k;
        // Only k whose raw row 32·k falls exactly on a frame's row 100 + 12·f is checked; for
        // example, k = 50 gives 1600 = 100 + 12·125.
        if ((raw - 100) % 12 != 0 || raw < 100)
            continue;
        const int f = (raw - 100) / 12;
        if (f >= 999) // the end frame is exclusive for the Z map
            continue;
        // Each frame's Z is the same in every column, even though the line is segmented.
        for (int c : {0, 14, 334, 500, 647})
            ASSERT_EQ(call.z(k, c), frameValue(f, 100.0f, 100.0f)) << "frame " << f << " column " << c;
        // The X half matches the values convert_Pxl2X gave for the same tracks.
        EXPECT_EQ(call.x(k, 334), 65535);
        EXPECT_EQ(call.x(k, 374), 655);
        EXPECT_EQ(call.x(k, 294), 65535 - 656);
        ++checked;
    }
    // Makes sure the sampled rows were not all skipped.
    EXPECT_GT(checked, 100);
    EXPECT_EQ(call.z(0, 300), kNoValue); // raw 0 lies above the first frame's row
    EXPECT_EQ(call.x(400, 300), kNoValue);
}

TEST(KVSegmentTables, CentresThatVanishEarlyFailTheTable)
{
    struct Case
    {
        int first, end;
        bool ok;
    };
    // Sweeps that end at frame 99 or 399 fail, while those that reach frame 599 or 999 pass,
    // whether they start at frame 0 or 50.
    for (const Case& k : {Case{50, 100, false}, Case{50, 1000, true}, Case{0, 600, true}, Case{0, 400, false}}) {
        SweepCall call;
        segmentedSweep(call.frames, k.first, k.end);
        const auto before = call.table;
        EXPECT_EQ(call.run(), k.ok) << k.first << "-" << k.end;
        if (!k.ok) {
            // On failure the table keeps its prior contents.
            EXPECT_EQ(call.table, before);
        }
    }
}

TEST(KVSegmentTables, SegmentCentres)
{
    FrameSet frames, centres;
    const int f = 3;
    // Sorted, the run is 4900, 5000, 5000, 5050 and 5100; the centre value averages the middle
    // three, rounding up by 1 before the division.
    const int run[5] = {5000, 5100, 4900, 5050, 5000};
    for (int i = 0; i < 5; ++i)
        frames.at(100 + i, f) = static_cast<unsigned short>(run[i]);
    frames.at(200, f) = 5000;
    frames.at(201, f) = 5010;
    // A run of one column yields no centre.
    frames.at(300, f) = 5000;           // a run of one column
    frames.at(400, f) = 9000;           // far from the base level
    for (int c = 640; c < kColumns; ++c) // a run into the edge ends the frame
        frames.at(c, f) = 5000;
    // A frame whose run lies wholly at 10000 or more: only the largest is left out.
    for (int c = 100; c < 104; ++c)
        frames.at(c, 4) = static_cast<unsigned short>(12000 + 10 * (c - 100));
    EXPECT_TRUE(detectSegmentCentres(frames.get(), 999, 0, 0, 0, centres.get(), nullptr));
    EXPECT_EQ(centres.at(103, f), 5017); // (1 + 5000 + 5050 + 5000) div 3
    EXPECT_EQ(centres.at(201, f), 5010);
    EXPECT_EQ(centres.at(301, f), 0);
    EXPECT_EQ(frames.at(400, f), 0); // cleared in the caller's frames
    EXPECT_EQ(centres.at(102, 4), 12010); // (1 + 12000 + 12010 + 12020) div 3
    // No other column of frame 3 holds a centre, not even for the run at the edge or the outlying
    // 9000.
    for (int c = 0; c < kColumns; ++c) {
        if (c != 103 && c != 201) {
            ASSERT_EQ(centres.at(c, f), 0) << c;
        }
    }

    // Margins: the centre must lie strictly inside.
    detectSegmentCentres(frames.get(), 999, 0, 0, 103, centres.get(), nullptr);
    EXPECT_EQ(centres.at(103, f), 0);
    EXPECT_EQ(centres.at(201, f), 5010);

    // Exclusions by (column, pixel row); points off the image or NaN are skipped.
    KVProfile exclusions;
    // Column 103.7 and pixel row 5017/32 = 156, by integer division, hit the centre of value 5017
    // at column 103.
    exclusions.points.append(KVPointXY(103.7f, 5017 / 32));
    exclusions.points.append(KVPointXY(std::numeric_limits<float>::quiet_NaN(), 1));
    exclusions.points.append(KVPointXY(-5, 156));
    exclusions.points.append(KVPointXY(1e10f, 156));
    exclusions.points.append(KVPointXY(648, 156));
    // A NaN row spares column 201's centre.
    exclusions.points.append(KVPointXY(201, std::numeric_limits<float>::quiet_NaN()));
    detectSegmentCentres(frames.get(), 999, 0, 0, 0, centres.get(), &exclusions);
    EXPECT_EQ(centres.at(103, f), 0);
    EXPECT_EQ(centres.at(201, f), 5010);
}

TEST(KVSegmentTables, ZHalfFromRawFrames)
{
    FrameSet frames;
    segmentedSweep(frames);
    std::vector<double> positions(kFrames, 0.0);
    std::vector<unsigned short> half(1000 * kColumns, 1);
    // The Z half has 1000 rows. The columns drawn run from 20 through 637: 20 columns are left out
    // on the left and 10 on the right.
    EXPECT_TRUE(calc_Z(frames.get(), positions.data(), 100.0f, 100.0f, 1000, 0, 10, 20, half.data()));
    // Raw 16·k lies on frame f's row when 16k = 100 + 12f, e.g. k = 100 and frame 125.
    EXPECT_EQ(half[100 * kColumns + 300], frameValue(125, 100.0f, 100.0f));
    EXPECT_EQ(half[100 * kColumns + 19], kNoValue);
    EXPECT_EQ(half[100 * kColumns + 20], frameValue(125, 100.0f, 100.0f));
    EXPECT_EQ(half[100 * kColumns + 637], frameValue(125, 100.0f, 100.0f));
    EXPECT_EQ(half[100 * kColumns + 638], kNoValue);
}

TEST(KVSegmentTables, Exposure)
{
    auto profile = [](int positive, int total) {
        KVProfile p;
        for (int i = 0; i < total; ++i)
            p.points.append(KVPointXY(float(i), i < positive ? 5.0f : 0.0f));
        return p;
    };
    EXPECT_FLOAT_EQ(checkExposure(profile(700, 700), 2, 0), 0.0f);
    // The results divide by 640, so 320 positive points give 0.5 here.
    EXPECT_FLOAT_EQ(checkExposure(profile(320, 648), 2, 1), 0.5f);
    EXPECT_FLOAT_EQ(checkExposure(profile(320, 648), 3, 1), 0.5f);
    EXPECT_FLOAT_EQ(checkExposure(profile(320, 648), 1, 1), 0.0f);
    EXPECT_FLOAT_EQ(checkExposure(profile(320, 648), 7, 1), 0.0f);
    EXPECT_FLOAT_EQ(checkExposure(profile(0, 648), 0, 0), 0.0f);

    // Mode 0: runs 10-19 and 300-339 give nodes at 14 and 319.
    KVProfile runs = profile(0, 648);
    for (int i = 10; i < 20; ++i)
        runs.points[i].y = 2;
    for (int i = 300; i < 340; ++i)
        runs.points[i].y = 4;
    // The nodes at 14 and 319 are trunc((10+19)·0.5) and trunc((300+339)·0.5), so the result is
    // (319 − 14)/640.
    EXPECT_FLOAT_EQ(checkExposure(runs, 0, 1), 305.0f / 640.0f);
}

TEST(KVSegmentTables, ProfileNodes)
{
    KVProfile p, nodes;
    // An empty profile has no nodes, and the call fails.
    EXPECT_FALSE(findProfileNodes(p, nodes));
    for (float y : {0.f, 3.f, 5.f, 0.f, 0.f, 2.f, 0.f, 0.f})
        p.points.append(KVPointXY(0, y));
    EXPECT_TRUE(findProfileNodes(p, nodes));
    ASSERT_EQ(nodes.size(), 2);
    EXPECT_FLOAT_EQ(nodes.points[0].x, 1.0f); // trunc((1 + 2) · 0.5)
    // A node's y is the mean of its run, (3 + 5)/2.
    EXPECT_FLOAT_EQ(nodes.points[0].y, 4.0f);
    EXPECT_FLOAT_EQ(nodes.points[1].x, 5.0f);
    EXPECT_FLOAT_EQ(nodes.points[1].y, 2.0f);
    KVProfile zeros, none;
    zeros.points.append(KVPointXY(1, 0));
    // A profile without any positive y also fails.
    EXPECT_FALSE(findProfileNodes(zeros, none));
}
