/*
 * Tests the table and frame-set helpers: mirroring frame values and table rows, cutting margins
 * and corners to kNoValue, and shifting the one-pixel table. It also covers gradients of the two
 * table halves, profiles built from frames, and the coverage checks that find the central track
 * and its enclosing empty columns. Inputs are built so every expected value can be traced by hand.
 * rowNumberedTable makes each cell a function of its row and column, and linear tables give
 * gradients known in closed form. A table holds two halves of 1000 rows each; the one-pixel table
 * holds two halves of 512.
 */
#include "CalibrationFixtures.h"

#include "calibration/KVCalibrationTables.h"
#include "calibration/KVFrameSetCoverage.h"
#include "core/KVProfile.h"

#include <gtest/gtest.h>

using namespace KVMath;
using namespace CalibrationFixtures;

namespace {

// The largest value, 1999·7 + 647 = 14640, fits in unsigned short. Within one column every row
// differs, and within one row every column differs, so a moved row or column is recognisable.
std::vector<unsigned short> rowNumberedTable(int rows)
{
    // Cell (r, c) = r·7 + c, distinct per row and column.
    std::vector<unsigned short> t(static_cast<size_t>(rows) * kColumns);
    for (int r = 0; r < rows; ++r)
        for (int c = 0; c < kColumns; ++c)
            t[r * kColumns + c] = static_cast<unsigned short>(r * 7 + c);
    return t;
}

unsigned short cell(const std::vector<unsigned short>& t, int r, int c) { return t[r * kColumns + c]; }

} // namespace

TEST(KVCalibrationTables, MirrorFrameSetValues)
{
    FrameSet frames;
    // zMirrorDTF maps v in 1..15615 to 15616 − v. It sends 0 and values above 15615 to 0, and 7808
    // is its own mirror. Each case sits in its own cell (column i·100, frame i·150).
    const std::vector<std::pair<int, int>> cases = {{1, 15615}, {15615, 1}, {0, 0}, {15616, 0}, {40000, 0}, {7808, 7808}};
    for (size_t i = 0; i < cases.size(); ++i)
        frames.at(int(i) * 100, int(i) * 150) = static_cast<unsigned short>(cases[i].first);
    zMirrorDTF(frames.get());
    for (size_t i = 0; i < cases.size(); ++i)
        EXPECT_EQ(frames.at(int(i) * 100, int(i) * 150), cases[i].second) << cases[i].first;

    FrameSet all;
    for (int c = 0; c < kColumns; ++c)
        for (int f = 0; f < kFrames; ++f)
            all.at(c, f) = static_cast<unsigned short>(1 + (c * kFrames + f) % 15615);
    FrameSet before = all;
    zMirrorDTF(all.get());
    zMirrorDTF(all.get());
    EXPECT_TRUE(all == before);
}

TEST(KVCalibrationTables, MirrorTableSwapsRowsOfTheChosenHalf)
{
    const auto original = rowNumberedTable(2000);
    auto t = original;
    // The first flag reverses rows 0-976 of the first half, row r with 976 − r: 0↔976, 487↔489,
    // and 488 stays. Rows 977-999 and the whole second half are left as they were.
    zMirrorTBL(t.data(), true, false);
    for (int c : {0, 300, 647}) {
        EXPECT_EQ(cell(t, 0, c), cell(original, 976, c));
        EXPECT_EQ(cell(t, 976, c), cell(original, 0, c));
        EXPECT_EQ(cell(t, 487, c), cell(original, 489, c));
        EXPECT_EQ(cell(t, 488, c), cell(original, 488, c));
        for (int r = 977; r < 1000; ++r)
            EXPECT_EQ(cell(t, r, c), cell(original, r, c));
    }
    EXPECT_TRUE(std::equal(t.begin() + 1000 * kColumns, t.end(), original.begin() + 1000 * kColumns));

    auto x = original;
    // The second flag does the same in the second half: 1000↔1976, and 1488 stays.
    zMirrorTBL(x.data(), false, true);
    EXPECT_TRUE(std::equal(x.begin(), x.begin() + 1000 * kColumns, original.begin()));
    EXPECT_EQ(cell(x, 1000, 5), cell(original, 1976, 5));
    EXPECT_EQ(cell(x, 1488, 5), cell(original, 1488, 5));
}

TEST(KVCalibrationTables, CutMarginsAndCorners)
{
    const auto original = rowNumberedTable(2000);
    auto t = original;
    // Default parameters cut nothing.
    cutTBL(t.data(), CutDiagonalParamsCBR{});
    EXPECT_EQ(t, original);

    struct Case
    {
        CutDiagonalParamsCBR p;
        int row, column;
        bool cut;
    };
    // Sets the index-th 32-bit field of the parameters to v. The cases below show the effects.
    // Index 9 at 5 cuts columns 0-4. Index 8 at 1 cuts nothing, and at 2 cuts only column 647.
    // Index 11 at 3 cuts row 5 but not row 6. Index 10 at 2 cuts row 975 but not row 972.
    auto with = [](int index, int32_t v) {
        CutDiagonalParamsCBR p;
        reinterpret_cast<int32_t*>(&p)[index] = v;
        return p;
    };
    // topLeft cuts (0,0) and (48,1) but not (0,100) or (100,1). bottomRight cuts (975,647) but not
    // (975,549) or (0,647).
    CutDiagonalParamsCBR topLeft;
    topLeft.topLeftAlongTop = 100;
    topLeft.topLeftDownLeft = 50;
    CutDiagonalParamsCBR bottomRight;
    bottomRight.bottomRightAlongBottom = 100;
    bottomRight.bottomRightUpRight = 100;
    const std::vector<Case> cases = {
        {with(9, 5), 0, 4, true},      {with(9, 5), 975, 4, true},  {with(9, 5), 0, 5, false},
        {with(8, 1), 10, 647, false},  {with(8, 2), 10, 647, true}, {with(8, 2), 10, 646, false},
        {with(11, 3), 5, 10, true},    {with(11, 3), 6, 10, false}, {with(10, 2), 975, 10, true},
        {with(10, 2), 972, 10, false}, {topLeft, 0, 0, true},       {topLeft, 0, 100, false},
        {topLeft, 48, 1, true},        {topLeft, 100, 1, false},    {bottomRight, 975, 647, true},
        {bottomRight, 975, 549, false}, {bottomRight, 0, 647, false}};
    for (const Case& k : cases) {
        auto u = original;
        cutTBL(u.data(), k.p);
        // Each case is checked in both halves, at row r and row r + 1000.
        for (int half : {0, 1000}) {
            const bool isCut = cell(u, half + k.row, k.column) == kNoValue;
            EXPECT_EQ(isCut, k.cut) << "row " << half + k.row << " column " << k.column;
        }
        // Rows 976-999 of each half are never cut.
        EXPECT_EQ(cell(u, 980, 0), cell(original, 980, 0));
    }
    // Left margin 5: columns 0-4 of rows 0-975 of both halves.
    auto m = original;
    cutTBL(m.data(), with(9, 5));
    // Every row and the first eight columns are checked, so the cut stops exactly at column 5 and
    // at row 976 of each half.
    for (int r = 0; r < 2000; ++r)
        for (int c = 0; c < 8; ++c) {
            const bool expectCut = (r % 1000) < 976 && c < 5;
            ASSERT_EQ(cell(m, r, c) == kNoValue, expectCut) << r << "," << c;
        }
}

TEST(KVCalibrationTables, ShiftOnePixelTable)
{
    const auto source = rowNumberedTable(1024);
    std::vector<unsigned short> target(kOnePixelCells, 1);
    // Zero shifts copy the table unchanged and report true.
    EXPECT_TRUE(convert740to740d(const_cast<unsigned short*>(source.data()), target.data(), 0, 0));
    EXPECT_EQ(target, source);

    // A row shift of 10: target row r takes source row r + 10 within each 512-row half, and the
    // last 10 rows of each half (502-511) become kNoValue.
    convert740to740d(const_cast<unsigned short*>(source.data()), target.data(), 0, 10);
    for (int half : {0, 512}) {
        EXPECT_EQ(cell(target, half + 0, 7), cell(source, half + 10, 7));
        EXPECT_EQ(cell(target, half + 501, 7), cell(source, half + 511, 7));
        for (int r = 502; r < 512; ++r)
            EXPECT_EQ(cell(target, half + r, 7), kNoValue);
    }

    // A column shift of −3: target column c takes source column c − 3, and columns 0-2 become
    // kNoValue.
    convert740to740d(const_cast<unsigned short*>(source.data()), target.data(), -3, 0);
    for (int r : {0, 300, 600, 1023}) {
        for (int c = 0; c < 3; ++c)
            EXPECT_EQ(cell(target, r, c), kNoValue);
        EXPECT_EQ(cell(target, r, 3), cell(source, r, 0));
        EXPECT_EQ(cell(target, r, 647), cell(source, r, 644));
    }
}

TEST(KVCalibrationTables, GradientsOfALinearTable)
{
    // Z cells rise 2 per column and 4 per row; X cells fall 8 per column (signed).
    std::vector<unsigned short> t(kTableCells, kNoValue);
    for (int r = 0; r < 976; ++r)
        for (int c = 0; c < kColumns; ++c) {
            t[r * kColumns + c] = static_cast<unsigned short>(1000 + 2 * c + 4 * r);
            // X values are stored as the 16-bit two's complement of −8c.
            t[(1000 + r) * kColumns + c] = static_cast<unsigned short>(static_cast<short>(-8 * c));
        }
    t[200 * kColumns + 50] = kNoValue; // a hole: its neighbours get no gradient, itself one
    std::vector<double> gx(kGradientCells, 0.0), gz(kGradientCells, 0.0);
    gradientXandZtables(t.data(), gx.data(), gz.data());
    // Central differences over two cells. Z changes by 4 across two columns and by 8 across two
    // rows; each is scaled by 100/16384, halved, and the two are combined as a vector length. X
    // changes by −16 across two columns, yet the expected gradient is positive.
    const double zExpected = std::sqrt(std::pow(4 * 100.0 / 16384 * 0.5, 2) + std::pow(8 * 100.0 / 16384 * 0.5, 2));
    const double xExpected = 16 * 100.0 / 16384 * 0.5;
    EXPECT_DOUBLE_EQ(gz[100 * kColumns + 50], zExpected);
    // No gradient at row 0, at columns 0 and 647, or at row 975, whose lower neighbour 976 is
    // kNoValue. Row 974 still has one.
    EXPECT_EQ(gz[0 * kColumns + 50], kNoGradient);
    EXPECT_EQ(gz[100 * kColumns + 0], kNoGradient);
    EXPECT_EQ(gz[100 * kColumns + 647], kNoGradient);
    EXPECT_EQ(gz[975 * kColumns + 50], kNoGradient);
    EXPECT_DOUBLE_EQ(gz[974 * kColumns + 50], zExpected);
    EXPECT_DOUBLE_EQ(gz[200 * kColumns + 50], zExpected);
    for (int n : {199 * kColumns + 50, 201 * kColumns + 50, 200 * kColumns + 49, 200 * kColumns + 51})
        EXPECT_EQ(gz[n], kNoGradient);
    EXPECT_DOUBLE_EQ(gx[100 * kColumns + 0], xExpected); // centre column 1, one to the left
    EXPECT_DOUBLE_EQ(gx[100 * kColumns + 645], xExpected);
    // Entry 646 would be centred on column 647, which has no right neighbour.
    EXPECT_EQ(gx[100 * kColumns + 646], kNoGradient);
}

TEST(KVCalibrationTables, ProfilesFromFramesInterpolateAndStayInsideTheHalf)
{
    // Z half: row k holds 10k. X half: row k holds −3k. Both are the same in every column.
    std::vector<unsigned short> t(kTableCells, 0);
    for (int k = 0; k < 1000; ++k)
        for (int c = 0; c < kColumns; ++c) {
            t[k * kColumns + c] = static_cast<unsigned short>(10 * k);
            t[(1000 + k) * kColumns + c] = static_cast<unsigned short>(static_cast<short>(-3 * k));
        }
    t[999 * kColumns + 2] = 4321;
    t[1999 * kColumns + 2] = static_cast<unsigned short>(static_cast<short>(-1234));
    FrameSet frames;
    // Frame values count rows in sixteenths: 88/16 = 5.5 gives Z 55 and X −16.5. The 16384 scales
    // make the output equal the interpolated cell values.
    frames.at(1, 0) = 16 * 5 + 8;   // halfway between rows 5 and 6
    // 15984 = 999·16.
    frames.at(2, 0) = 15984;        // row 999: no next row
    frames.at(2, 1) = 65535;        // far below the half
    std::vector<KVProfile> profiles(kFrames);
    profiles[0].points.append(KVPointXY(9, 9)); // profiles are not cleared
    calcProfsFromDtf(t.data(), frames.get(), 16384.0, 16384.0, profiles.data());
    // Profile 0 keeps its (9,9) point and gains one point per column after it, so points[c + 1] is
    // column c.
    ASSERT_EQ(profiles[0].size(), kColumns + 1);
    ASSERT_EQ(profiles[999].size(), kColumns);
    EXPECT_FLOAT_EQ(profiles[0].points[2].y, 55.0f);
    EXPECT_FLOAT_EQ(profiles[0].points[2].x, -16.5f);
    EXPECT_FLOAT_EQ(profiles[0].points[1].y, 0.0f); // column 0: no line, still a point
    EXPECT_FLOAT_EQ(profiles[0].points[3].y, 4321.0f);
    EXPECT_FLOAT_EQ(profiles[0].points[3].x, -1234.0f);
    // Profile 1 has no extra point, so points[2] is column 2. A frame value of 65535 gives row
    // 999's value and never reads the other half.
    EXPECT_FLOAT_EQ(profiles[1].points[2].y, 4321.0f);
}

TEST(KVCalibrationTables, CentralTrackSearch)
{
    // Starting at 5 shows that the function writes −1 itself.
    int left = 5, right = 5;
    // Nine columns with a feature only in frame 0 are too little coverage.
    FrameSet few;
    for (int c = 320; c < 329; ++c)
        few.at(c, 0) = 100;
    checkFrameSetCoverage(few.get(), &left, &right);
    EXPECT_EQ(left, -1);
    EXPECT_EQ(right, -1);

    // Tracks only at even columns 330-398, with nothing to the left of them.
    FrameSet rightOnly;
    for (int c = 330; c < 400; c += 2)
        for (int f = 0; f < kFrames; ++f)
            rightOnly.at(c, f) = 100;
    checkFrameSetCoverage(rightOnly.get(), &left, &right);
    EXPECT_EQ(left, -1);
    EXPECT_EQ(right, -1);

    // One feature per frame at columns 40j + 14, the nearest right of the centre at 334.
    FrameSet tracks;
    // Tracks at columns 14, 54, …, 614. 334 = 40·8 + 14, and the result is the empty columns
    // around it, 333 and 335.
    for (int j = 0; j < 16; ++j)
        for (int f = 0; f < kFrames; ++f)
            tracks.at(40 * j + 14, f) = 500;
    checkFrameSetCoverage(tracks.get(), &left, &right);
    EXPECT_EQ(left, 333);
    EXPECT_EQ(right, 335);

    // A track through the centre column, drifting over columns 322-326.
    FrameSet centre = tracks;
    // f/200 moves the track from column 322 in frames 0-199 to column 326 in frames 800-999. The
    // enclosing empty columns are 321 and 327.
    for (int f = 0; f < kFrames; ++f)
        centre.at(322 + f / 200, f) = 500;
    checkFrameSetCoverage(centre.get(), &left, &right);
    EXPECT_EQ(left, 321);
    EXPECT_EQ(right, 327);
}

// A track wider than 5 columns is taken only with its enclosing empty columns
// inside 101 ... 547. Lone values at columns 2 and 645 make the outer columns used;
// a rejected track leaves the last candidate tried, the one around column 2.
TEST(KVCalibrationTables, CentralTrackWideRunLimits)
{
    struct Row {
        int first, last; // the run's occupied columns
        int left, right;
    };
    // Runs 538-546 and 102-110 have enclosing columns 537/547 and 101/111 inside the limits. Runs
    // 539-547 and 101-109 would need column 548 or 100, so the result falls back to 1 and 3,
    // around column 2.
    const Row rows[] = {
        { 538, 546, 537, 547 },
        { 539, 547, 1, 3 },
        { 102, 110, 101, 111 },
        { 101, 109, 1, 3 },
    };
    for (const Row& row : rows) {
        FrameSet frames;
        frames.at(2, 0) = 1;
        frames.at(645, 0) = 1;
        for (int c = row.first; c <= row.last; ++c)
            for (int f = 0; f < kFrames; ++f)
                frames.at(c, f) = 500;
        int left = 0, right = 0;
        checkFrameSetCoverage(frames.get(), &left, &right);
        EXPECT_EQ(left, row.left) << "run " << row.first << "-" << row.last;
        EXPECT_EQ(right, row.right) << "run " << row.first << "-" << row.last;
    }
}

TEST(KVCalibrationTables, CoverageTests)
{
    FrameSet frames;
    // Column 10 holds a value in frames 0-799 only.
    for (int f = 0; f < 800; ++f)
        frames.at(10, f) = 1;
    // Column 10 counts between 9 and 11 but not between 10 and 11, so both bounds are excluded.
    // 800 frames pass, and the 799 left after clearing frame 799 do not.
    EXPECT_TRUE(countFrameValuesBetween(frames.get(), 9, 11));
    EXPECT_FALSE(countFrameValuesBetween(frames.get(), 10, 11));
    frames.at(10, 799) = 0;
    EXPECT_FALSE(countFrameValuesBetween(frames.get(), 9, 11));

    FrameSet span;
    span.at(20, 100) = 1;
    span.at(20, 500) = 1;
    // Values at frames 100 and 500 span 400 frames and pass. Adding frame 501 makes 401 and fails.
    // An empty column passes.
    EXPECT_TRUE(checkColumnFrameSpan(span.get(), 20, -1, -1));
    EXPECT_TRUE(checkColumnFrameSpan(span.get(), 21, -1, -1)); // no values
    span.at(20, 501) = 1;
    EXPECT_FALSE(checkColumnFrameSpan(span.get(), 20, -1, -1));

    FrameSet every;
    // Each frame has one value, in column 30, 31 or 32 in turn.
    for (int f = 0; f < kFrames; ++f)
        every.at(30 + f % 3, f) = 1;
    // With a = 30, moving b from 33 down to 32 is what turns the check false.
    EXPECT_TRUE(checkColumnFrameSpan(every.get(), 40, 30, 33));
    EXPECT_FALSE(checkColumnFrameSpan(every.get(), 40, 30, 32));
    EXPECT_TRUE(checkColumnFrameSpan(every.get(), 40, 0, 32)); // a outside 1-647
}
