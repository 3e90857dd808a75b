#include "CalibrationFixtures.h"

#include "calibration/KVTriangleTables.h"

#include <gtest/gtest.h>

#include <limits>

using namespace KVMath;
using namespace CalibrationFixtures;

namespace {

// The sawtooth sweep: at frame f the line has its tips (toward smaller rows) at
// columns 40j + 20.5 and raw row 2000 + 10·f, flanks rising 16 raw units a column
// up to 320 above the tips. The tips' pixel rows run from 62.5 to 374.7, so their
// tracks cross pixel row 240; the central track lies at column 340.5.
int sawRow(int f) { return 2000 + 10 * f; }

void sawtoothSweep(FrameSet& frames, int firstFrame = 0, int endFrame = kFrames)
{
    for (int f = firstFrame; f < endFrame; ++f)
        for (int c = 0; c < kColumns; ++c) {
            double d = 20.0;
            for (int j = 0; j < 16; ++j)
                d = std::min(d, std::fabs(c - (40 * j + 20.5)));
            frames.at(c, f) = static_cast<unsigned short>(sawRow(f) + 16.0 * d);
        }
}

struct TriangleCall
{
    FrameSet frames, vertices;
    std::vector<double> positions = std::vector<double>(kFrames, 0.0);
    std::vector<unsigned short> table = std::vector<unsigned short>(kTableCells, 7);
    int left = -1, right = -1;

    bool run(bool parabola, bool radial, KVProfile* exclusions = nullptr)
    {
        return calc_XandZ_Triangles(frames.get(), positions.data(), 100.0f, 100.0f, 0.0f, 100.0f, 4000.0f, 999, 0, 0,
                                    0, &left, &right, table.data(), vertices.get(), exclusions, parabola, radial);
    }
    int cell(int row, int column) const { return table[row * kColumns + column]; }
};

} // namespace

TEST(KVTriangleTables, TemplateVariantOnlyClears)
{
    FrameSet frames, vertices;
    sawtoothSweep(frames);
    randomFill(vertices.raw(), 3);
    ColumnMap map;
    randomFill(map.raw(), 4);
    EXPECT_TRUE(convert_Triangles2PxlWithTemplate(frames.get(), 999, 0, 0, 0, 100.0f, 100.0f, vertices.get(),
                                                  map.get(), true));
    for (unsigned short v : vertices.raw())
        ASSERT_EQ(v, 0);
    for (unsigned short v : map.raw())
        ASSERT_EQ(v, kNoValue);
}

TEST(KVTriangleTables, VertexFramesOfTheSawtoothSweep)
{
    FrameSet frames, vertices;
    sawtoothSweep(frames);
    ColumnMap map;
    std::vector<KVProfile> profiles(kFrames);
    EXPECT_TRUE(convertTrianglesToVertexFrames(frames.get(), 65535, 0, 0, 0, 100.0f, 100.0f, vertices.get(),
                                               map.get(), true, profiles.data()));
    for (int f : {0, 500, 999}) {
        ASSERT_EQ(profiles[f].size(), 16) << f;
        EXPECT_NEAR(profiles[f].points[8].x, 340.5f, 1e-2);
        EXPECT_NEAR(profiles[f].points[8].y, float(sawRow(f)), 0.5f);
        EXPECT_NEAR(vertices.at(340, f), sawRow(f), 1);
        EXPECT_EQ(vertices.at(341, f), 0);
    }
    // The parabola through the tips is the flat row: the frame's Z along it.
    const int value = int((500 * 0.1f * 16384.0f + 50.0f) / 100.0f);
    for (int c : {0, 100, 647})
        EXPECT_NEAR(map.at(c, sawRow(500)), value, 2) << c;
}

// With the parabola the Z map holds the frame's distance z = f·step/1000 as z·16384/zRange
// rounded to the nearest cell value.
TEST(KVTriangleTables, ParabolaZIsTheFrameDistanceRounded)
{
    struct Case
    {
        float zRange, step;
        int frame;
        int value;
    };
    const Case cases[] = {
        {16384.0f, 10.0f, 655, 7}, // 6.55
        {16384.0f, 10.0f, 644, 6}, // 6.44
        {100.0f, 100.0f, 500, 8192},
    };
    for (const Case& k : cases) {
        FrameSet frames, vertices;
        sawtoothSweep(frames, k.frame, k.frame + 1);
        ColumnMap map;
        EXPECT_TRUE(convertTrianglesToVertexFrames(frames.get(), k.frame, k.frame, 0, 0, k.zRange, k.step,
                                                   vertices.get(), map.get(), true, nullptr));
        // The one frame's parabola crosses every column once, at the tips' row.
        for (int c : {0, 340, 647}) {
            std::vector<int> cells;
            for (int raw = 0; raw < kMapCells; ++raw)
                if (map.at(c, raw) != kNoValue)
                    cells.push_back(raw);
            ASSERT_EQ(cells.size(), 1u) << "frame " << k.frame << ", column " << c;
            EXPECT_NEAR(cells[0], sawRow(k.frame), 1);
            EXPECT_EQ(map.at(c, cells[0]), k.value) << "frame " << k.frame << ", column " << c;
        }
    }
}

TEST(KVTriangleTables, TrackGrouping)
{
    // Two distant tips, the points jumping back and forth between them.
    std::vector<double> pts;
    for (int i = 0; i < 10; ++i) {
        pts.push_back(i % 2 ? 300.0 : 100.0);
        pts.push_back(50.0 + 0.1 * i);
    }
    int** tracks = nullptr;
    int* sizes = nullptr;
    int count = -1;
    groupPointsIntoTracks(pts.data(), 10, 2.0, &tracks, &count, &sizes);
    ASSERT_EQ(count, 2);
    ASSERT_EQ(sizes[0], 5);
    ASSERT_EQ(sizes[1], 5);
    for (int k = 0; k < 5; ++k) {
        EXPECT_EQ(tracks[0][k], 2 * k);
        EXPECT_EQ(tracks[1][k], 2 * k + 1);
    }
    for (int t = 0; t < count; ++t)
        delete[] tracks[t];
    delete[] tracks;
    delete[] sizes;

    groupPointsIntoTracks(pts.data(), 0, 2.0, &tracks, &count, &sizes);
    EXPECT_EQ(tracks, nullptr);
    EXPECT_EQ(sizes, nullptr);
    EXPECT_EQ(count, 0);
}

TEST(KVTriangleTables, RowInterpolation)
{
    std::vector<double> out(kColumns);
    interpolateRowX({50.0, 150.0, 600.0}, {-10.0, 0.0, 45.0}, out.data());
    EXPECT_DOUBLE_EQ(out[50], -10.0);
    EXPECT_DOUBLE_EQ(out[100], -5.0);
    EXPECT_DOUBLE_EQ(out[300], 15.0);
    EXPECT_DOUBLE_EQ(out[0], -15.0); // extended from the first two nodes
    EXPECT_DOUBLE_EQ(out[647], 49.7);

    interpolateRowX({100.0, 150.0, 600.0}, {-10.0, 0.0, 45.0}, out.data());
    EXPECT_EQ(out[99], -32768.0);
    EXPECT_EQ(out[600], -32768.0);
    EXPECT_DOUBLE_EQ(out[599], 44.9);
    interpolateRowX({50.0, 150.0, 548.0}, {-10.0, 0.0, 45.0}, out.data());
    EXPECT_EQ(out[49], -32768.0);
    EXPECT_EQ(out[548], -32768.0);
}

TEST(KVTriangleTables, XFromHandMadeTracks)
{
    // Three tracks over pixel rows 100-399.7; the third ends at frame 500, and a
    // fourth of five points is too short to count.
    std::vector<KVProfile> profiles(kFrames);
    for (int f = 0; f < kFrames; ++f) {
        const float raw = 32.0f * (100.0f + 0.3f * f);
        for (float x : {200.5f, 340.5f, 480.5f})
            if (x < 400 || f < 500)
                profiles[f].points.append(KVPointXY(x, raw));
        if (f < 5)
            profiles[f].points.append(KVPointXY(600.5f, raw));
    }
    ColumnMap xMap;
    ASSERT_TRUE(calcXFromVertexTracks(profiles.data(), 300, 400, 2.0, 100.0, xMap.get(), 3.0));
    const int inThree = 2 * 200;         // pixel row 200: three tracks
    const int inTwo = 2 * 300;           // pixel row 300: the third has ended
    EXPECT_EQ(xMap.at(340, inThree), 65535); // trunc(−0.5/140 · 2 · 163.84) = −1
    EXPECT_EQ(xMap.at(479, inThree), int(2.0 * 138.5 / 140.0 * 163.84));
    EXPECT_EQ(xMap.at(480, inThree), kNoValue); // the last node's own column ends the row
    EXPECT_EQ(xMap.at(250, inThree), 65536 + int(-2.0 * 90.5 / 140.0 * 163.84)); // two's complement
    EXPECT_EQ(xMap.at(550, inThree), kNoValue); // no extension: the first node lies beyond 100
    EXPECT_EQ(xMap.at(340, inTwo), kNoValue);
    EXPECT_EQ(xMap.at(340, 2 * 100 + 5), xMap.at(340, inThree)); // the short track adds nothing

    // No track crosses row 240 inside the window.
    EXPECT_FALSE(calcXFromVertexTracks(profiles.data(), 341, 400, 2.0, 100.0, xMap.get(), 3.0));
}

TEST(KVTriangleTables, XHalfFromTheSawtoothSweep)
{
    FrameSet frames, vertices;
    sawtoothSweep(frames);
    std::vector<unsigned short> table(kTableCells, 7);
    int left = 0, right = 0;
    ASSERT_TRUE(calc_X(frames.get(), nullptr, 100.0f, 4000.0f, 3.0, 999, 0, 0, 0, &left, &right, table.data(),
                       vertices.get(), nullptr));
    EXPECT_EQ(left, 339);
    EXPECT_EQ(right, 341);
    auto x = [&](int k, int c) { return table[(1000 + k) * kColumns + c]; };
    EXPECT_EQ(x(300, 380), 647);       // 3.95 · 163.84
    EXPECT_EQ(x(300, 340), 65536 - 8); // −0.05 · 163.84
    EXPECT_EQ(x(300, 300), 65536 - 663);
    EXPECT_EQ(x(300, 0), 65536 - int(4.0 * 340.5 / 40.0 * 163.84)); // extended to the edge
    EXPECT_EQ(x(100, 380), kNoValue);  // above the first frame's tips
    EXPECT_EQ(x(900, 380), kNoValue);
    for (int k = 0; k < 1000 * kColumns; ++k)
        ASSERT_EQ(table[k], 7); // the Z half stays
    EXPECT_NEAR(vertices.at(340, 500), sawRow(500), 1);

    // A window without a crossing track.
    left = 342;
    right = 360;
    const auto before = table;
    EXPECT_FALSE(calc_X(frames.get(), nullptr, 100.0f, 4000.0f, 3.0, 999, 0, 0, 0, &left, &right, table.data(),
                        vertices.get(), nullptr));
    EXPECT_EQ(table, before);
}

TEST(KVTriangleTables, TablesFromTheSawtoothSweep)
{
    TriangleCall call;
    sawtoothSweep(call.frames);
    ASSERT_TRUE(call.run(false, false));
    EXPECT_EQ(call.left, 339);
    EXPECT_EQ(call.right, 341);
    // Raw 16·200 = 3200 is frame 120's row.
    EXPECT_NEAR(call.cell(200, 340), 1966, 2);
    EXPECT_NEAR(call.cell(200, 10), 1966, 2);
    EXPECT_EQ(call.cell(1000 + 300, 380), 655);
    EXPECT_EQ(call.cell(1000 + 300, 340), 65535);
    EXPECT_EQ(call.cell(1000 + 300, 300), 65535 - 656);

    TriangleCall withParabola;
    sawtoothSweep(withParabola.frames);
    ASSERT_TRUE(withParabola.run(true, false));
    EXPECT_NEAR(withParabola.cell(200, 340), 1966, 2);
    EXPECT_EQ(withParabola.cell(1000 + 300, 380), 655);
}

TEST(KVTriangleTables, RadialBasisTables)
{
    TriangleCall call;
    sawtoothSweep(call.frames);
    ASSERT_TRUE(call.run(false, true));
    // One-pixel layout; pixel row 100 is raw 3200, frame 120.
    EXPECT_NEAR(call.cell(100, 340), 1966, 8);
    EXPECT_NEAR(call.cell(512 + 100, 380), 655, 8);
    EXPECT_NEAR(static_cast<short>(call.cell(512 + 100, 300)), -655, 8);
    for (int r = 1024; r < 2000; ++r)
        ASSERT_EQ(call.cell(r, 100), kNoValue);
}

TEST(KVTriangleTables, VerticesThatVanishEarlyFailTheTable)
{
    TriangleCall call;
    sawtoothSweep(call.frames, 50, 100);
    const auto before = call.table;
    EXPECT_FALSE(call.run(false, false));
    EXPECT_EQ(call.table, before);
}

TEST(KVTriangleTables, ExcludedVertices)
{
    TriangleCall call;
    sawtoothSweep(call.frames);
    ASSERT_TRUE(call.run(false, false));
    const int value = call.vertices.at(380, 500);
    ASSERT_NE(value, 0);
    KVProfile exclusions;
    exclusions.points.append(KVPointXY(380.9f, value + 0.7f));
    exclusions.points.append(KVPointXY(std::numeric_limits<float>::quiet_NaN(), 3));
    exclusions.points.append(KVPointXY(700, 3));
    exclusions.points.append(KVPointXY(-1, 3));
    exclusions.points.append(KVPointXY(380, std::numeric_limits<float>::infinity()));
    ASSERT_TRUE(call.run(false, false, &exclusions));
    EXPECT_EQ(call.vertices.at(380, 500), 0);
    EXPECT_NE(call.vertices.at(380, 501), 0);
}
