#include "core/KVCircle.h"
#include "core/KVProfile.h"

#include "PointLists.h"
#include "StraightAndArcPoints.h"

#include <gtest/gtest.h>

#include <climits>
#include <cmath>
#include <cstring>
#include <random>
#include <vector>

using namespace KVMath;

namespace {

// The running median as a sort of each window's copy by height.
KVProfile medianReference(const KVProfile& p, KVProfile out, int window)
{
    const int n = p.size();
    if (n < window)
        return out;
    for (int i = 0; i < n - window; ++i) {
        KVProfile w;
        for (int k = i; k < i + window; ++k)
            w += p.points[k];
        w.sortByY(Ascending);
        out.points[i].y = w.points[window / 2].y;
    }
    return out;
}

// A circle of radius r about (cx, cy), its points in a scrambled order.
KVProfile scrambledCircle(float cx, float cy, float r, int count)
{
    KVProfile p;
    for (int i = 0; i < count; ++i) {
        const int k = (i * 7) % count; // count not a multiple of 7
        const float a = float(k) * 2.0f * 3.1415927f / float(count);
        p += KVPointXY(cx + r * std::cos(a), cy + r * std::sin(a));
    }
    return p;
}

} // namespace

TEST(KVProfileFilters, EdgeCaseTable)
{
    struct Case
    {
        const char* name;
        std::vector<float> heights;
        void (*run)(KVProfile& p, KVProfile& out);
        std::vector<float> expected; // heights of out afterwards (out starts as p)
    };
    const float h = 2.0f;
    const std::vector<float> flat40(40, h);
    std::vector<float> kih40(40, h);
    for (int i = 20; i < 40; ++i)
        kih40[std::size_t(i)] = h * 1.0001f;
    const Case cases[] = {
        { "median removes a spike, writes first indices", { 0, 9, 0, 0, 0 },
          [](KVProfile& p, KVProfile& out) {
              for (int i = 0; i < out.size(); ++i)
                  out.points[i].y = 100.0f + float(i);
              p.medFilt(out, 3);
          },
          { 0, 0, 102, 103, 104 } },
        { "median window n does nothing", { 3, 1, 2 }, [](KVProfile& p, KVProfile& out) { p.medFilt(out, 3); },
          { 3, 1, 2 } },
        { "median window 1 copies", { 3, 1, 2 }, [](KVProfile& p, KVProfile& out) {
              out.points[0].y = 7;
              out.points[1].y = 7;
              p.medFilt(out, 1);
          },
          { 3, 1, 2 } },
        // Means at i + 2: 21 / 5 = 4.2 at 2, then the next window already holds it:
        // (2 + 4.2 + 10 + 5 + 6) / 5 = 5.44 at 3.
        { "running mean 5 on 7 points", { 1, 2, 3, 10, 5, 6, 7 },
          [](KVProfile& p, KVProfile& out) {
              p.wndFilter(5);
              out = p;
          }, { 1, 2, 4.2f, 5.44f, 5, 6, 7 } },
        { "running mean 1 keeps values", { 1, 2, 3, 4 }, [](KVProfile& p, KVProfile& out) {
              p.wndFilter(1);
              out = p;
          },
          { 1, 2, 3, 4 } },
        { "20-tap on 19 points does nothing", std::vector<float>(19, h),
          [](KVProfile& p, KVProfile& out) {
              out.points[0].y = 5;
              p.kihFilter20(out, kNaN);
          },
          [] { std::vector<float> v(19, 2.0f); v[0] = 5; return v; }() },
        { "20-tap on constant heights weighs 1.0001", flat40,
          [](KVProfile& p, KVProfile& out) { p.kihFilter20(out, kNaN); }, kih40 },
        { "20-tap in place equals the two-profile form", flat40,
          [](KVProfile& p, KVProfile& out) {
              p.kihFilter20(kNaN);
              out = p;
          },
          kih40 },
        { "20-tap step above maxStep keeps every height", flat40,
          [](KVProfile& p, KVProfile& out) { p.kihFilter20(out, 0.5f); }, flat40 },
        // Only a step wider than maxStep is a gap: one of exactly maxStep is filtered.
        { "20-tap step equal to maxStep is filtered", flat40,
          [](KVProfile& p, KVProfile& out) { p.kihFilter20(out, 1.0f); }, kih40 },
        { "20-tap in place, step equal to maxStep", flat40,
          [](KVProfile& p, KVProfile& out) {
              p.kihFilter20(1.0f);
              out = p;
          },
          kih40 },
        { "20-tap step just above maxStep keeps every height", flat40,
          [](KVProfile& p, KVProfile& out) { p.kihFilter20(out, std::nextafter(1.0f, 0.0f)); }, flat40 },
        { "difference quotient of y = 3x", { 0, 3, 6, 9, 12, 15 },
          [](KVProfile& p, KVProfile& out) { p.diffFilt(out, 2); }, { 3, 3, 3, 3, 3, 15 } },
        { "difference quotient too short", { 0, 3, 6 }, [](KVProfile& p, KVProfile& out) { p.diffFilt(out, 2); },
          { 0, 3, 6 } },
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        KVProfile p = profileOfHeights(c.heights);
        KVProfile out(p);
        c.run(p, out);
        const std::vector<float> got = heightsOf(out);
        ASSERT_EQ(got.size(), c.expected.size());
        for (std::size_t i = 0; i < got.size(); ++i)
            EXPECT_FLOAT_EQ(got[i], c.expected[i]) << "index " << i;
    }
}

TEST(KVProfileFilters, TwentyTapCopiesX)
{
    KVProfile p = profileOfHeights(std::vector<float>(25, 1.0f), 0.5f);
    KVProfile out = profileOfHeights(std::vector<float>(30, 9.0f), 3.0f);
    p.kihFilter20(out, kNaN);
    for (int i = 0; i < 25; ++i)
        EXPECT_EQ(out.points[i].x, p.points[i].x);
    EXPECT_EQ(out.points[25].x, 75.0f); // beyond the profile: untouched
    EXPECT_EQ(out.points[25].y, 9.0f);
}

TEST(KVProfileFilters, ShortOutputsAndBadWindowsChangeNothing)
{
    std::vector<float> ys;
    for (int i = 0; i < 30; ++i)
        ys.push_back(float((i * 37) % 11) - 5.0f);
    const KVProfile p = profileOfHeights(ys);
    KVProfile shortOut = profileOfHeights(std::vector<float>(3, 42.0f));

    struct Case
    {
        const char* name;
        void (*run)(KVProfile& p, KVProfile& out, int window);
        bool outIsShort;
        bool hasWindow;
    };
    const Case cases[] = {
        { "medFilt", [](KVProfile& q, KVProfile& out, int w) { q.medFilt(out, w); }, true, true },
        { "diffFilt", [](KVProfile& q, KVProfile& out, int w) { q.diffFilt(out, w); }, true, true },
        { "kihFilter20", [](KVProfile& q, KVProfile& out, int) { q.kihFilter20(out, kNaN); }, true, false },
        { "wndFilter", [](KVProfile& q, KVProfile&, int w) { q.wndFilter(w); }, false, true },
        { "wndFilterPolar", [](KVProfile& q, KVProfile&, int w) { q.wndFilterPolar(q, kNaN, w, 0); }, false, true },
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        if (c.outIsShort) {
            KVProfile q(p);
            KVProfile out(shortOut);
            c.run(q, out, 5);
            EXPECT_TRUE(sameBits(out, shortOut));
            EXPECT_TRUE(sameBits(q, p));
        }
        if (!c.hasWindow)
            continue;
        for (int w : { 0, -1, INT_MIN, INT_MAX }) {
            SCOPED_TRACE(w);
            KVProfile q(p);
            KVProfile out(p);
            c.run(q, out, w);
            EXPECT_TRUE(sameBits(out, p));
            EXPECT_TRUE(sameBits(q, p));
        }
    }
}

TEST(KVProfileFilters, MedianMatchesStableSortReference)
{
    std::mt19937 rng(12);
    std::uniform_int_distribution<int> pick(0, 9);
    for (int round = 0; round < 6; ++round) {
        const int n = 60 + round * 17;
        std::vector<float> ys;
        for (int i = 0; i < n; ++i) {
            const int r = pick(rng);
            // Repeats, both zeros and NaN, more NaN in later rounds.
            if (r == 0)
                ys.push_back(0.0f);
            else if (r == 1)
                ys.push_back(-0.0f);
            else if (r == 2 && round % 2 == 1)
                ys.push_back(kNaN);
            else if (r == 3 && round >= 4)
                ys.push_back(-kNaN);
            else
                ys.push_back(float(pick(rng) - 4) * 0.5f);
        }
        const KVProfile p = profileOfHeights(ys);
        for (int window = 1; window <= 40; ++window) {
            SCOPED_TRACE(testing::Message() << "round " << round << " window " << window);
            KVProfile out(p);
            for (KVPointXY& q : out.points)
                q.y = 77.0f;
            const KVProfile expected = medianReference(p, out, window);
            KVProfile got(out);
            KVProfile source(p);
            source.medFilt(got, window);
            EXPECT_TRUE(sameBits(got, expected));

            // The profile as its own output.
            KVProfile self(p);
            self.medFilt(self, window);
            EXPECT_TRUE(sameBits(self, medianReference(p, p, window)));
        }
    }
}

TEST(KVProfileFilters, RunningMeanIsRecursiveAndOffsetByTwoAndAHalf)
{
    // Window 10: offset 4 (10 / 2.5), not 5.
    std::vector<float> ys(12, 0.0f);
    ys[0] = 10.0f;
    KVProfile p = profileOfHeights(ys);
    p.wndFilter(10);
    // Windows at 0 and 1: mean 1 at index 4, then the window 1..10 holds that 1.
    EXPECT_FLOAT_EQ(p.points[4].y, 1.0f);
    EXPECT_FLOAT_EQ(p.points[5].y, 0.1f);
    EXPECT_EQ(p.points[0].y, 10.0f);
    EXPECT_EQ(p.points[6].y, 0.0f);
}

TEST(KVProfileFilters, SplashFilter)
{
    KVProfile five = profileOfHeights({ 0, 0, 9, 0, 0 });
    const KVProfile fiveBefore(five);
    EXPECT_FALSE(five.splashFilter(five, 1, 5));
    EXPECT_TRUE(sameBits(five, fiveBefore));

    // d2 bends at 2, 3 and 4; the runs from 2 and 3 end at the next bend at once.
    // The run from 4 goes on in unit steps to the end of the scan at 8, 3 long: kept
    // when maxLength is shorter, removed when it is exactly as long or longer. A step
    // of maxLength itself ends the run at once.
    struct Case
    {
        float maxLength;
        std::vector<float> xsLeft;
    };
    const Case cases[] = {
        { 1.5f, { 0, 1, 5, 6, 7, 8, 9 } },
        { std::nextafter(3.0f, 0.0f), { 0, 1, 5, 6, 7, 8, 9 } },
        { 3.0f, { 0, 1, 9 } },
        { 4.0f, { 0, 1, 9 } },
        { 1.0f, { 0, 1, 6, 7, 8, 9 } },
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(testing::Message() << "maxLength " << c.maxLength);
        KVProfile spike = profileOfHeights({ 0, 0, 0, 0, 5, 0, 0, 0, 0, 0 });
        KVProfile caller = profileOfHeights({ 1, 2, 3 });
        const KVProfile callerBefore(caller);
        ASSERT_TRUE(caller.splashFilter(spike, 2.0f, c.maxLength));
        EXPECT_TRUE(sameBits(caller, callerBefore));
        std::vector<float> xs;
        for (const KVPointXY& q : spike.points)
            xs.push_back(q.x);
        EXPECT_EQ(xs, c.xsLeft);
    }

    KVProfile smooth = profileOfHeights({ 0, 1, 2, 3, 4, 5, 6 });
    EXPECT_FALSE(smooth.splashFilter(smooth, 0.5f, 1.0f));
    EXPECT_EQ(smooth.size(), 7);
}

TEST(KVProfileFilters, PolarFiltersOnDegenerateOutlines)
{
    const KVProfile outlines[] = { KVProfile(), profileOf({ { 0, 0 }, { 1, 1 } }),
                                   profileOf({ { 0, 0 }, { 1, 1 }, { 2, 2 }, { 3, 3 } }) };
    for (const KVProfile& outline : outlines) {
        SCOPED_TRACE(outline.size());
        KVProfile p(outline);
        EXPECT_FALSE(p.splashFilterPolar(p, 10, 0.1f, 1));
        EXPECT_TRUE(sameBits(p, outline));
        p.wndFilterPolar(p, kNaN, 1, 0);
        EXPECT_TRUE(sameBits(p, outline));
        p.wndFilterPolar(p, 0.5f, 2, 3);
        EXPECT_TRUE(sameBits(p, outline));
    }
}

TEST(KVProfileFilters, PolarFiltersLeaveStraightOutlines)
{
    // A straight outline has no circle to turn about: it stays as it is.
    std::mt19937 rng(115);
    for (const Placement& at : placements()) {
        SCOPED_TRACE(testing::Message() << "extent " << at.extent << ", offset " << at.offset);
        const float extent = float(at.extent);
        for (int round = 0; round < 60; ++round) {
            SCOPED_TRACE(round);
            KVProfile outline;
            outline.points = straightPoints(rng, at, round);
            KVProfile p(outline);
            KVProfile caller;
            EXPECT_FALSE(caller.splashFilterPolar(p, extent, 1e-3f * extent, 0.1f * extent));
            EXPECT_TRUE(sameBits(p, outline));
            p.wndFilterPolar(p, kNaN, 2, 1);
            EXPECT_TRUE(sameBits(p, outline));
            p.wndFilterPolar(p, 0.01f * extent, 1, 0);
            EXPECT_TRUE(sameBits(p, outline));
        }
    }
}

TEST(KVProfileFilters, PolarMeanWindowOneReordersByAngle)
{
    const KVProfile circle = scrambledCircle(5, -2, 10, 36);
    KVProfile p(circle);
    p.wndFilterPolar(p, kNaN, 1, 0);
    ASSERT_EQ(p.size(), 36);
    float previous = -1.0f;
    for (const KVPointXY& q : p.points) {
        EXPECT_NEAR(std::hypot(q.x - 5, q.y + 2), 10, 1e-3);
        // Ascending angle about the centre, from 0 to 360.
        float a = std::atan2(q.y + 2, q.x - 5) * 180.0f / 3.1415927f;
        if (a < previous - 180.0f)
            a += 360.0f;
        EXPECT_GT(a, previous);
        previous = a;
    }
}

TEST(KVProfileFilters, PolarFiltersLeaveOutlinesWithANonFinitePoint)
{
    // Without a circle to turn about, nothing is filtered, however round the rest is.
    const KVProfile circle = scrambledCircle(5, -2, 10, 36);
    for (int index : { 0, 17, 35 }) {
        for (bool onX : { true, false }) {
            for (float bad : nonFiniteValues()) {
                SCOPED_TRACE(testing::Message() << "point " << index << (onX ? " x " : " y ") << bad);
                KVProfile outline(circle);
                (onX ? outline.points[index].x : outline.points[index].y) = bad;
                // A spike the filter would take out of the round outline.
                outline.points[(index + 9) % 36].x += 3.0f;
                KVProfile p(outline);
                KVProfile caller;
                EXPECT_FALSE(caller.splashFilterPolar(p, 10, 1.0f, 0.5f));
                EXPECT_TRUE(sameBits(p, outline));
                p.wndFilterPolar(p, kNaN, 3, 1);
                EXPECT_TRUE(sameBits(p, outline));
            }
        }
    }
}

TEST(KVProfileFilters, PolarFramesStartOnThePositiveXAxis)
{
    // Four points of a circle whose fitted centre is exact: the point straight to the
    // right of it has angle 0, not 360, so it comes first in angle order.
    struct Case
    {
        float cx, cy, r;
    };
    const Case cases[] = { { 0, 0, 10 }, { 5, -2, 10 }, { -300, 120, 4 } };
    for (const Case& c : cases) {
        SCOPED_TRACE(testing::Message() << "centre (" << c.cx << ", " << c.cy << ")");
        const KVProfile outline = profileOf(
            { { c.cx, c.cy + c.r }, { c.cx - c.r, c.cy }, { c.cx + c.r, c.cy }, { c.cx, c.cy - c.r } });
        KVCircle fitted;
        ASSERT_TRUE(KVProfile(outline).calcCircle(fitted, nullptr));
        ASSERT_EQ(fitted.x, c.cx);
        ASSERT_EQ(fitted.y, c.cy);

        KVProfile p(outline);
        p.wndFilterPolar(p, kNaN, 1, 0);
        ASSERT_EQ(p.size(), 4);
        EXPECT_EQ(p.points[0].x, c.cx + c.r);
        EXPECT_EQ(p.points[0].y, c.cy);
        EXPECT_GT(p.points[1].y, c.cy); // then counter-clockwise
        EXPECT_LT(p.points[2].x, c.cx);
        EXPECT_LT(p.points[3].y, c.cy);
    }
}

TEST(KVProfileFilters, PolarMeanOffsetWraps)
{
    // A circle with one dented radius: the mean of a window of 3 moves the dent's
    // influence, and an offset of -1 acts as N - 1, an offset of N as 0.
    KVProfile base;
    const int n = 24;
    for (int i = 0; i < n; ++i) {
        const float a = float(i) * 2.0f * 3.1415927f / float(n);
        const float r = (i == 5) ? 9.0f : 10.0f;
        base += KVPointXY(r * std::cos(a), r * std::sin(a));
    }
    auto run = [&base](float dev, int window, int offset) {
        KVProfile p(base);
        p.wndFilterPolar(p, dev, window, offset);
        return p;
    };
    EXPECT_TRUE(sameBits(run(kNaN, 3, -1), run(kNaN, 3, n - 1)));
    EXPECT_TRUE(sameBits(run(kNaN, 3, n), run(kNaN, 3, 0)));
    EXPECT_TRUE(sameBits(run(0.5f, 3, -25), run(0.5f, 3, n - 1)));
    // With a deviation limit the dent is rejected and replaced: radii all near 10.
    const KVProfile cleaned = run(0.5f, 3, 1);
    float lo = 1e9f, hi = -1e9f;
    for (const KVPointXY& q : cleaned.points) {
        const float r = std::hypot(q.x, q.y);
        lo = std::min(lo, r);
        hi = std::max(hi, r);
    }
    EXPECT_LT(hi - lo, 0.2f);
    const KVProfile plain = run(kNaN, 3, 1);
    float loPlain = 1e9f;
    for (const KVPointXY& q : plain.points)
        loPlain = std::min(loPlain, std::hypot(q.x, q.y));
    EXPECT_LT(loPlain, lo);
}

TEST(KVProfileFilters, PolarSplashRemovesAnOutwardSpike)
{
    KVProfile p;
    const int n = 72;
    for (int i = 0; i < n; ++i) {
        const float a = float(i) * 2.0f * 3.1415927f / float(n);
        const float r = (i == 30) ? 13.0f : 10.0f;
        p += KVPointXY(r * std::cos(a), r * std::sin(a));
    }
    const KVProfile before(p);
    KVProfile caller;
    ASSERT_TRUE(caller.splashFilterPolar(p, 10, 1.0f, 0.5f));
    EXPECT_LT(p.size(), n);
    for (const KVPointXY& q : p.points)
        EXPECT_LT(std::hypot(q.x, q.y), 11.0f);
    // Nothing to remove: false and the outline as it was, not even reordered.
    KVProfile round;
    for (int i = 0; i < n; ++i) {
        const float a = float((i * 5) % n) * 2.0f * 3.1415927f / float(n);
        round += KVPointXY(10 * std::cos(a), 10 * std::sin(a));
    }
    const KVProfile roundBefore(round);
    EXPECT_FALSE(caller.splashFilterPolar(round, 10, 1.0f, 0.5f));
    EXPECT_TRUE(sameBits(round, roundBefore));
}

TEST(KVProfileFilters, PolarSplashAngleLimitFromLengthAndRadius)
{
    // Points 5 degrees apart with one spike. The run that starts at the spike grows
    // along steps below maxAngle: with radius 10 and maxLength 1 (maxAngle about
    // 5.73) it grows too long and is kept, so only the two bends before the spike
    // go with it; with maxLength 0.8 (about 4.58) it stops at once and takes the
    // point after the spike too.
    KVProfile outline;
    const int n = 72;
    for (int i = 0; i < n; ++i) {
        const float a = float(i) * 5.0f * 3.1415927f / 180.0f;
        const float r = (i == 30) ? 13.0f : 10.0f;
        outline += KVPointXY(r * std::cos(a), r * std::sin(a));
    }
    KVProfile caller;
    KVProfile wide(outline);
    ASSERT_TRUE(caller.splashFilterPolar(wide, 10, 1.0f, 1.0f));
    EXPECT_EQ(wide.size(), n - 3);
    KVProfile narrow(outline);
    ASSERT_TRUE(caller.splashFilterPolar(narrow, 10, 1.0f, 0.8f));
    EXPECT_EQ(narrow.size(), n - 4);
}
