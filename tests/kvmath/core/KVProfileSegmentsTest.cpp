/*
 * Tests the segment builders of KVProfile: addLineSegments, addParallelLine, calcDistance and the
 * roughness analysis addLineSegmentsWithMMWindow. Inputs come mostly from squares (y = x^2 at
 * integer x), and outputs are prefilled with sentinels (x -1, y 1000 + index) so that untouched
 * points stand out. The Roughness helper holds the seven output profiles, each first a copy of the
 * input, and forwards one call with a fixed 0 after windowLength. The cases cover exact block
 * values, bad block sizes, short outputs, short profiles, bad windows, one spike, calm and flat
 * profiles, and random input checked for writes past the buffer and for size changes.
 */
#include "core/KVProfile.h"

#include "PointLists.h"

#include <gtest/gtest.h>

#include <climits>
#include <cmath>
#include <cstring>
#include <functional>
#include <random>
#include <vector>

using namespace KVMath;

namespace {

// Points (i, i^2) for i = 0..n-1.
KVProfile squares(int n)
{
    KVProfile p;
    for (int i = 0; i < n; ++i)
        p += KVPointXY(float(i), float(i * i));
    return p;
}

// Every point gets x -1 and y 1000 + index, a value no test result reaches.
KVProfile sentinels(int n)
{
    KVProfile p;
    for (int i = 0; i < n; ++i)
        p += KVPointXY(-1.0f, 1000.0f + float(i));
    return p;
}

// The seven outputs of the roughness analysis, each a copy of the profile.
struct Roughness
{
    KVProfile meanDev, deviation, roughMask, roughMaskShifted, deviationShifted, peaks, approximation;

    explicit Roughness(const KVProfile& p)
        : meanDev(p), deviation(p), roughMask(p), roughMaskShifted(p), deviationShifted(p), peaks(p),
          approximation(p)
    {
    }
    std::vector<KVProfile*> all()
    {
        return { &meanDev, &deviation, &roughMask, &roughMaskShifted, &deviationShifted, &peaks, &approximation };
    }
    // Passes the seven outputs in field order; the segments buffer receives records of eight
    // floats and must not be written past capacity floats.
    void run(KVProfile& p, float* segments, int capacity, float windowLength, float minMean, bool skipShifted,
             int minIndexSpan, float maxSlopeChange)
    {
        p.addLineSegmentsWithMMWindow(meanDev, deviation, roughMask, roughMaskShifted, deviationShifted, peaks,
                                      approximation, segments, capacity, windowLength, 0.0f, minMean, skipShifted,
                                      minIndexSpan, maxSlopeChange);
    }
};

} // namespace

TEST(KVProfileSegments, BlockTable)
{
    struct Case
    {
        const char* name;
        int points;
        std::function<void(KVProfile& p, KVProfile& out)> run;
        // Expected heights of out (sentinels where untouched: 1000 + index).
        std::vector<float> expected;
    };
    // For block 3 the chords are (0,0)-(3,9), (3,9)-(6,36) and (6,36)-(9,81), each written from
    // its first point up to but not including its last, so index 9 keeps 1009. With block 5 the
    // last chord (5,25)-(9,81) also writes point 9. For parallel lines, each block of 4 gets a
    // line of slope 2 through its third point: 0, 2, 4, 6 and 32, 34, 36, 38 through (6, 36).
    const Case cases[] = {
        { "chords of 3 closed by points 3, 6, 9", 10, [](KVProfile& p, KVProfile& out) { p.addLineSegments(out, 3, 0); },
          { 0, 3, 6, 9, 18, 27, 36, 51, 66, 1009 } },
        { "last block of a multiple closes at its own last point", 10,
          [](KVProfile& p, KVProfile& out) { p.addLineSegments(out, 5, 0); },
          { 0, 5, 10, 15, 20, 25, 39, 53, 67, 81 } },
        { "parallel lines of slope 2 through points 2 and 6", 10,
          [](KVProfile& p, KVProfile& out) { p.addParallelLine(out, 4, 0, 2.0f); },
          { 0, 2, 4, 6, 32, 34, 36, 38, 1008, 1009 } },
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        KVProfile p = squares(c.points);
        KVProfile out = sentinels(c.points);
        c.run(p, out);
        ASSERT_EQ(out.size(), int(c.expected.size()));
        for (int i = 0; i < out.size(); ++i) {
            EXPECT_FLOAT_EQ(out.points[i].y, c.expected[std::size_t(i)]) << "index " << i;
            // x is checked only where a value was written; sentinel points keep x -1.
            if (c.expected[std::size_t(i)] < 1000) {
                EXPECT_EQ(out.points[i].x, float(i));
            }
        }
    }
}

TEST(KVProfileSegments, BlockDifferences)
{
    // The differences to zero over the five points of other are 1, -3, 2, 2, 5; blocks of 2 give
    // |1 - 3| = 2 and |2 + 2| = 4, the lone last point gives 5, and each value fills every point
    // of its block.
    KVProfile p = profileOfHeights({ 1, -3, 2, 2, 5, 7, 7 });
    KVProfile other = profileOfHeights({ 0, 0, 0, 0, 0 });
    KVProfile out = sentinels(8);
    p.calcDistance(other, out, 2, 0, false);
    const std::vector<float> expected = { 2, 2, 4, 4, 5, 1005, 1006, 1007 };
    for (int i = 0; i < 8; ++i)
        EXPECT_EQ(out.points[i].y, expected[std::size_t(i)]) << i;
    EXPECT_EQ(out.points[0].x, -1.0f); // x not touched

    // With the last flag true, the output is cut to the five compared points.
    p.calcDistance(other, out, 2, 0, true);
    EXPECT_EQ(out.size(), 5);
    KVProfile empty;
    KVProfile before(out);
    // An empty other must leave the output bit for bit as it was.
    p.calcDistance(empty, out, 2, 0, true);
    EXPECT_TRUE(sameBits(out, before));
}

TEST(KVProfileSegments, ShortOutputsAndBadBlocksChangeNothing)
{
    const KVProfile p = squares(10);
    const KVProfile other = squares(10);
    using Run = std::function<void(KVProfile& q, KVProfile& out, int block)>;
    const std::pair<const char*, Run> ops[] = {
        { "chords", [](KVProfile& q, KVProfile& out, int n) { q.addLineSegments(out, n, 0); } },
        { "parallel", [](KVProfile& q, KVProfile& out, int n) { q.addParallelLine(out, n, 0, 1.0f); } },
        { "distance",
          [&other](KVProfile& q, KVProfile& out, int n) {
              KVProfile o(other);
              q.calcDistance(o, out, n, 0, true);
          } },
    };
    for (const auto& op : ops) {
        SCOPED_TRACE(op.first);
        // Zero, negative and the most negative block sizes must not write anything.
        for (int n : { 0, -1, INT_MIN }) {
            SCOPED_TRACE(n);
            KVProfile q(p);
            KVProfile out = sentinels(10);
            op.second(q, out, n);
            EXPECT_TRUE(sameBits(out, sentinels(10)));
        }
        KVProfile q(p);
        KVProfile shortOut = sentinels(8); // block 3 writes 9 points, distance 10
        op.second(q, shortOut, 3);
        EXPECT_TRUE(sameBits(shortOut, sentinels(8)));
        // The source profile must also come through unchanged.
        EXPECT_TRUE(sameBits(q, p));
    }
}

TEST(KVProfileSegments, RoughnessTooShortOrBadWindowDoesNothing)
{
    // 19 points is too short for any window tried; with 40 points only the invalid lengths 0, -1
    // and NaN are tried, since 5 works there.
    for (int n : { 19, 40 }) {
        KVProfile p = squares(n);
        for (float length : { 5.0f, 0.0f, -1.0f, kNaN }) {
            if (n == 40 && length == 5.0f)
                continue;
            SCOPED_TRACE(testing::Message() << n << " points, window " << length);
            Roughness r(p);
            // The segments are prefilled with 3 so that any write would show.
            float segments[16] = { 3, 3, 3, 3, 3, 3, 3, 3, 3, 3, 3, 3, 3, 3, 3, 3 };
            r.run(p, segments, 16, length, 0, false, 1, 0.1f);
            for (KVProfile* o : r.all())
                EXPECT_TRUE(sameBits(*o, p));
            for (float f : segments)
                EXPECT_EQ(f, 3.0f);
            // Nothing computes the bounds, so minX stays NaN.
            EXPECT_TRUE(std::isnan(p.minX));
        }
    }
    // One output too short: nothing at all.
    KVProfile p = squares(40);
    Roughness r(p);
    // Dropping one point from peaks makes one output shorter than the input, and that alone must
    // stop the whole call.
    r.peaks.points.removeLast();
    const KVProfile meanBefore(r.meanDev);
    float segments[8] = {};
    r.run(p, segments, 8, 5, 0, false, 1, 0.1f);
    EXPECT_TRUE(sameBits(r.meanDev, meanBefore));
}

TEST(KVProfileSegments, RoughnessShorterThanOneWindow)
{
    // No window fits: nothing is measured, and every peak but the last is blank,
    // the first one too.
    KVProfile p = squares(25);
    // Both window lengths exceed the x span 0..24 of the 25 points.
    for (float length : { 24.5f, 100.0f }) {
        SCOPED_TRACE(length);
        Roughness r(p);
        float segments[16];
        r.run(p, segments, 16, length, 0, true, 1, 0.1f);
        for (int i = 0; i < 25; ++i) {
            SCOPED_TRACE(i);
            EXPECT_TRUE(std::isnan(r.meanDev.points[i].y));
            EXPECT_TRUE(std::isnan(r.deviation.points[i].y));
            EXPECT_TRUE(std::isnan(r.roughMask.points[i].y));
            EXPECT_EQ(std::isnan(r.peaks.points[i].y), i != 24);
            EXPECT_EQ(r.peaks.points[i].x, float(i));
        }
    }
}

TEST(KVProfileSegments, RoughnessOfOneSpike)
{
    std::vector<float> ys(40, 0.0f);
    ys[12] = 5;
    KVProfile p = profileOfHeights(ys);

    struct Case
    {
        const char* name;
        int capacity;
        float maxSlopeChange;
        std::vector<std::vector<float>> records;
    };
    // k0 is the slope from (0, 0) to the spike (12, 5); k1 and b1 are the slope and intercept of
    // the line through (12, 5) and (39, 0), with b1 = -195 / -27.
    const float k0 = 5.0f / 12.0f;
    const float k1 = (5.0f - 0.0f) / (12.0f - 39.0f);
    const float b1 = (12.0f * 0.0f - 39.0f * 5.0f) / (12.0f - 39.0f);
    // Each record is eight floats; the polyline check reads floats 0 and 3 as the start and end x,
    // and floats 6 and 7 as k and b of y = k x + b. A capacity of 24 fits two records, 15 fits
    // only one, and a large maxSlopeChange merges the two stretches into one record.
    const Case cases[] = {
        { "two slopes, two records", 24, 0.1f,
          { { 0, 0, 0, 12, 5, 12, k0, 0 }, { 12, 5, 12, 39, 0, 39, k1, b1 } } },
        { "room for one record", 15, 0.1f, { { 0, 0, 0, 12, 5, 12, k0, 0 } } },
        { "slope kept: the first record is extended", 24, 10.0f, { { 0, 0, 0, 39, 0, 39, k1, b1 } } },
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        Roughness r(p);
        // Four extra floats past capacity, all -7, join the unused capacity as guards.
        std::vector<float> segments(std::size_t(c.capacity) + 4, -7.0f);
        // Window 5, minMean 1, shifted pass on, minimum index span 2.
        r.run(p, segments.data(), c.capacity, 5, 1, false, 2, c.maxSlopeChange);

        // The spike's window (10..14) is rough: its peak stays, the rest of the
        // peaks is blank except the first and last points.
        for (int i = 0; i < 40; ++i) {
            SCOPED_TRACE(i);
            const bool kept = i == 0 || i == 12 || i == 39;
            EXPECT_EQ(std::isnan(r.peaks.points[i].y), !kept);
            // The shifted pass writes its calm window's means (30..34) and leaves them.
            EXPECT_EQ(std::isnan(r.meanDev.points[i].y), (i < 10 || i >= 15) && !(i >= 30 && i < 35));
            EXPECT_EQ(std::isnan(r.roughMask.points[i].y), i < 10 || i >= 15);
            EXPECT_TRUE(std::isnan(r.deviationShifted.points[i].y));
            EXPECT_EQ(std::isnan(r.roughMaskShifted.points[i].y), i < 35);
        }
        EXPECT_FLOAT_EQ(r.meanDev.points[12].y, 10.0f);
        EXPECT_FLOAT_EQ(r.deviation.points[12].y, 5.0f);
        EXPECT_FLOAT_EQ(r.deviation.points[11].y, 0.0f);

        for (std::size_t rec = 0; rec < c.records.size(); ++rec)
            for (std::size_t f = 0; f < 8; ++f)
                EXPECT_FLOAT_EQ(segments[rec * 8 + f], c.records[rec][f]) << "record " << rec << " float " << f;
        // Every float after the last expected record keeps -7, so neither the unused capacity nor
        // the guards are written.
        for (std::size_t f = c.records.size() * 8; f < segments.size(); ++f)
            EXPECT_EQ(segments[f], -7.0f) << "float " << f;

        // The polyline: each record's line from its start to before its end.
        for (int i = 0; i < 40; ++i) {
            SCOPED_TRACE(i);
            float expected = kNaN;
            for (const std::vector<float>& rec : c.records)
                if (i >= int(rec[0]) && i < int(rec[3]))
                    expected = rec[6] * float(i) + rec[7];
            if (std::isnan(expected))
                EXPECT_TRUE(std::isnan(r.approximation.points[i].y));
            else
                EXPECT_FLOAT_EQ(r.approximation.points[i].y, expected);
        }
    }
}

TEST(KVProfileSegments, RoughnessCalmWindowsAndSkippedShift)
{
    // Every point on the chord: mean 0, calm for minMean 0.
    KVProfile p;
    for (int i = 0; i < 40; ++i)
        p += KVPointXY(float(i), 2.0f * float(i) + 1.0f);
    Roughness r(p);
    float segments[8] = {};
    // skipShifted is true here, so the shifted outputs should stay untouched.
    r.run(p, segments, 8, 5, 0, true, 1, 0.1f);
    for (int i = 0; i < 40; ++i) {
        EXPECT_TRUE(std::isnan(r.meanDev.points[i].y));
        EXPECT_TRUE(std::isnan(r.deviation.points[i].y));
        EXPECT_EQ(std::isnan(r.peaks.points[i].y), i != 0 && i != 39);
    }
    // The shifted outputs stay exact copies of the input.
    EXPECT_TRUE(sameBits(r.roughMaskShifted, p));
    EXPECT_TRUE(sameBits(r.deviationShifted, p));
    // One record from the first to the last point.
    EXPECT_EQ(segments[0], 0.0f);
    EXPECT_EQ(segments[3], 39.0f);
    EXPECT_FLOAT_EQ(segments[6], 2.0f);

    // The first stretch passing the span test starts a record even when its slope
    // lies within maxSlopeChange of 0.
    KVProfile flat = profileOfHeights(std::vector<float>(40, 3.0f));
    Roughness f(flat);
    float flatSegments[8] = { 9, 9, 9, 9, 9, 9, 9, 9 };
    f.run(flat, flatSegments, 8, 5, 0, true, 1, 0.5f);
    EXPECT_EQ(flatSegments[3], 39.0f);
    EXPECT_EQ(flatSegments[6], 0.0f);
    EXPECT_EQ(flatSegments[7], 3.0f);

    // The skipped shift restores no peak: compare with the shift run on a spike.
    std::vector<float> ys(40, 0.0f);
    // Windows of 7: the first pass ends at 35 and blanks the spike at 36; the shifted
    // window 30..36 finds it.
    ys[36] = 5;
    KVProfile spike = profileOfHeights(ys);
    // Two identical runs except for skipShifted, compared at the spike's index.
    Roughness skipped(spike), shifted(spike);
    float s1[16], s2[16];
    skipped.run(spike, s1, 16, 7, 1, true, 1, 0.1f);
    shifted.run(spike, s2, 16, 7, 1, false, 1, 0.1f);
    EXPECT_TRUE(std::isnan(skipped.peaks.points[36].y));
    EXPECT_EQ(shifted.peaks.points[36].y, 5.0f);
}

TEST(KVProfileSegments, RoughnessRandomProfilesStayInBounds)
{
    // A fixed seed keeps the 300 rounds the same on every run.
    std::mt19937 rng(119);
    std::uniform_real_distribution<float> unit(0.0f, 1.0f);
    std::uniform_int_distribution<int> count(20, 200);
    const float guard = 123.25f;
    for (int round = 0; round < 300; ++round) {
        const int n = count(rng);
        KVProfile p;
        float x = unit(rng);
        for (int i = 0; i < n; ++i) {
            float y = unit(rng) * 4.0f - 2.0f;
            const float r = unit(rng);
            // In rounds with round % 5 == 1, about 5% of heights become NaN.
            if (round % 5 == 1 && r < 0.05f)
                y = kNaN;
            float xi = x;
            // In rounds with round % 7 == 2, about 3% of x values become non-finite, half infinite
            // and half NaN.
            if (round % 7 == 2 && r > 0.97f)
                xi = r > 0.985f ? INFINITY : kNaN;
            // In rounds with round % 11 == 3, about 10% of points step back in x.
            if (round % 11 == 3 && r < 0.1f)
                xi = x - 1.0f; // out of order
            p += KVPointXY(xi, y);
            x += unit(rng) * 0.5f;
        }
        const int capacity = std::uniform_int_distribution<int>(0, 48)(rng);
        // Sixteen guard floats follow the capacity.
        std::vector<float> segments(std::size_t(capacity) + 16, guard);
        Roughness r(p);
        std::vector<int> sizes;
        for (KVProfile* o : r.all())
            sizes.push_back(o->size());
        const float window = 0.5f + unit(rng) * 10.0f;
        const float minMean = unit(rng) * 3.0f;
        const int span = std::uniform_int_distribution<int>(0, 6)(rng);
        const float slope = unit(rng) * 0.5f;
        // Half of the zero-capacity rounds pass a null buffer instead of a real one.
        r.run(p, capacity == 0 && round % 2 ? nullptr : segments.data(), capacity, window, minMean, round % 3 == 0,
              span, slope);
        // No float at or past capacity may change.
        for (std::size_t f = std::size_t(capacity); f < segments.size(); ++f)
            ASSERT_EQ(segments[f], guard) << "round " << round << " float " << f;
        std::size_t k = 0;
        // Each output must keep the size it had before the call.
        for (KVProfile* o : r.all())
            ASSERT_EQ(o->size(), sizes[k++]);
    }
}
