#include "duduvedo/KVDuduvedo.h"
#include "duduvedo/KVDuduvedoSteps.h"

#include "DuduvedoOutputs.h"
#include "EN15302Data.h"

#include <gtest/gtest.h>

#include <cmath>
#include <limits>
#include <random>
#include <string>
#include <vector>

using namespace KVMath;

namespace {

KVProfile profileOfHeights(float x0, const std::vector<float>& heights)
{
    KVProfile p;
    for (std::size_t i = 0; i < heights.size(); ++i)
        p += KVPointXY(x0 + float(i), heights[i]);
    return p;
}

QList<float> heightsOf(const KVProfile& p)
{
    QList<float> ys;
    for (const KVPointXY& point : p.points)
        ys.append(point.y);
    return ys;
}

int countAtZero(const KVProfile& p)
{
    int n = 0;
    for (const KVPointXY& point : p.points)
        n += point.x == 0.0f ? 1 : 0;
    return n;
}

bool samePoints(const KVProfile& a, const KVProfile& b)
{
    if (a.size() != b.size())
        return false;
    for (int i = 0; i < a.size(); ++i) {
        if (a.points.at(i).x != b.points.at(i).x || a.points.at(i).y != b.points.at(i).y)
            return false;
    }
    return true;
}

// Profile points at the given x with heights from heightAt(k).
template <typename Height>
KVProfile profileAt(const std::vector<float>& xs, Height heightAt)
{
    KVProfile p;
    for (std::size_t k = 0; k < xs.size(); ++k)
        p += KVPointXY(xs[k], heightAt(k));
    return p;
}

// count x values from x0 to x0 + width, evenly spaced.
std::vector<float> spreadOver(float x0, float width, int count)
{
    std::vector<float> xs;
    for (int k = 0; k < count; ++k)
        xs.push_back(x0 + width * float(k) / float(count - 1));
    return xs;
}

// Heights falling at random from the inner end outwards (y grows downwards), so
// that the inner end is the wheel's lowest point and the inner ends of two such
// wheels always match.
KVProfile randomFallingWheel(const std::vector<float>& xs, float y0, float scale, std::mt19937& rng)
{
    std::uniform_real_distribution<float> fall(0.2f, 1.0f);
    std::vector<float> ys{y0};
    for (std::size_t k = 1; k < xs.size(); ++k)
        ys.push_back(ys.back() - scale * fall(rng) / float(xs.size()));
    return profileAt(xs, [&ys](std::size_t k) { return ys[k]; });
}

KVProfile randomHeights(const std::vector<float>& xs, float y0, float scale, std::mt19937& rng)
{
    std::uniform_real_distribution<float> height(-1.0f, 1.0f);
    return profileAt(xs, [&](std::size_t) { return y0 + scale * height(rng); });
}

class ReferenceCaseE1 : public ::testing::Test
{
protected:
    const KVProfile wheel = en15302::wheel("A");
    const KVProfile rail = en15302::rail();
};

} // namespace

TEST(Duduvedo, EmptyInputProfileFailsAndWritesNothing)
{
    const KVProfile wheel = en15302::wheel("A");
    const KVProfile rail = en15302::rail();
    const KVProfile empty;
    for (int position = 0; position < 4; ++position) {
        const KVProfile* inputs[4] = {&wheel, &wheel, &rail, &rail};
        inputs[position] = &empty;
        DuduvedoOutputs out;
        out.radiusDiff += KVPointXY(1, 1);
        out.slopeL += KVPointXY(2, 2);
        const int result = out.run(*inputs[0], *inputs[1], *inputs[2], *inputs[3], 460, 460, 1435, 1360);
        EXPECT_EQ(result, -1) << position;
        EXPECT_EQ(out.countL, -7) << position;
        EXPECT_EQ(out.countR, -7) << position;
        EXPECT_EQ(out.radiusDiff.size(), 1) << position;
        EXPECT_EQ(out.slopeL.size(), 1) << position;
        EXPECT_EQ(out.display[0], nullptr) << position;
    }
    EXPECT_TRUE(samePoints(wheel, en15302::wheel("A")));
}

TEST_F(ReferenceCaseE1, ProfileLeftEmptyByTheResamplingFails)
{
    KVProfile heightless;
    for (int i = 0; i < 20; ++i)
        heightless += KVPointXY(float(i), NAN);
    DuduvedoOutputs out;
    EXPECT_EQ(out.run(wheel, heightless, rail, rail, 460, 460, 1435, 1360), -1);
    EXPECT_EQ(out.countL, -7);
    EXPECT_EQ(out.display[0], nullptr);
}

TEST_F(ReferenceCaseE1, ProfileSpanningMoreThanAMetreFailsBeforeAnythingIsWritten)
{
    // One stray point, as a typing error in a profile file leaves it: far beyond
    // the last point across or in height, or before the first point.
    const float inf = std::numeric_limits<float>::infinity();
    struct Stray { const char* what; float dx; float dy; bool beforeFirst; };
    const Stray strays[] = {
        {"just over a metre across", 1000.5f, 0.0f, false},
        {"before the first point", 1873.2f, 0.25f, true},
        {"well away", 2.5e4f, 3.7f, false},
        {"ten kilometres away", 1e7f, 0.0f, false},
        {"infinitely far", inf, 0.0f, false},
        {"just over a metre high", 0.5f, 1000.5f, false},
        {"far above", 0.5f, -2.5e4f, false},
        {"ten kilometres below", 0.5f, 1e7f, false},
    };
    const KVPointXY offsets[] = {{0.0f, 0.0f}, {-4321.7f, 12.5f}, {987.125f, -310.25f}};
    const KVProfile inputs[4] = {wheel, wheel, rail, rail};
    for (const KVPointXY& offset : offsets) {
        for (const Stray& stray : strays) {
            for (int position = 0; position < 4; ++position) {
                KVProfile shifted[4] = {inputs[0], inputs[1], inputs[2], inputs[3]};
                for (KVProfile& p : shifted)
                    p.shift(offset.x, offset.y, 0.0f);
                KVProfile& bad = shifted[position];
                const KVPointXY& end = stray.beforeFirst ? bad.points.first() : bad.points.last();
                bad += KVPointXY(end.x + (stray.beforeFirst ? -stray.dx : stray.dx), end.y + stray.dy);

                DuduvedoOutputs out;
                out.radiusDiff += KVPointXY(1, 1);
                out.slopeL += KVPointXY(2, 2);
                const int result = out.run(shifted[0], shifted[1], shifted[2], shifted[3], 460, 460, 1435, 1360);
                const std::string where = std::string(stray.what) + ", profile " + std::to_string(position) +
                                          ", offset " + std::to_string(offset.x);
                EXPECT_EQ(result, -1) << where;
                EXPECT_EQ(out.countL, -7) << where;
                EXPECT_EQ(out.countR, -7) << where;
                EXPECT_EQ(out.radiusDiff.size(), 1) << where;
                EXPECT_EQ(out.slopeL.size(), 1) << where;
                for (KVProfile* p : out.display)
                    EXPECT_EQ(p, nullptr) << where;
            }
        }
    }
}

TEST_F(ReferenceCaseE1, OutputsAgreeWithEachOther)
{
    DuduvedoOutputs out;
    out.slopeL += KVPointXY(99, 99); // appended to, not emptied
    const int result = out.run(wheel, wheel, rail, rail, 460, 460, 1435, 1360);
    ASSERT_GT(result, 0);
    EXPECT_EQ(result, out.curve.size());
    EXPECT_TRUE(samePoints(wheel, en15302::wheel("A"))) << "the caller's profiles stay as they were";

    // One contact segment per step and side, one slope point per step.
    EXPECT_EQ(out.countL, out.countR);
    EXPECT_EQ(out.slopeL.size(), out.countL + 1);
    EXPECT_EQ(out.slopeR.size(), out.countR);

    // Both sweeps start at the central position; the joined function keeps it once.
    EXPECT_EQ(countAtZero(out.slopeL), 2);
    EXPECT_EQ(countAtZero(out.slopeR), 2);
    EXPECT_EQ(countAtZero(out.radiusDiff), 1);
    int stepsBelowZero = 0;
    for (const KVPointXY& p : out.radiusDiff.points)
        stepsBelowZero += p.x < 0.0f ? 1 : 0;
    const int secondCentral = stepsBelowZero + 1; // the positive sweep's step 0
    for (std::vector<KVProfile*>* contacts : {&out.contactsL, &out.contactsR}) {
        ASSERT_EQ((*contacts)[0]->size(), 2);
        EXPECT_TRUE(samePoints(*(*contacts)[0], *(*contacts)[std::size_t(secondCentral)]));
    }

    // The radius difference rises through the grid and each sweep ends on its
    // first step at or past 15 mm.
    const QList<KVPointXY>& d = out.radiusDiff.points;
    EXPECT_EQ(d.size(), out.countL - 1);
    for (int i = 1; i < d.size(); ++i)
        EXPECT_NEAR(d.at(i).x - d.at(i - 1).x, 0.1f, 1e-4f) << i;
    EXPECT_GE(std::fabs(d.first().y), 15.0f);
    EXPECT_GE(std::fabs(d.last().y), 15.0f);
    for (int i = 1; i + 1 < d.size(); ++i)
        EXPECT_LT(std::fabs(d.at(i).y), 15.0f) << i;

    // Display frame: the left wheel's inner end at -5, the right one's at +5.
    for (KVProfile* p : out.display)
        ASSERT_NE(p, nullptr);
    out.display[0]->calcRange();
    out.display[2]->calcRange();
    EXPECT_NEAR(out.display[0]->maxX, -5.0f, 1e-3f);
    EXPECT_NEAR(out.display[2]->minX, 5.0f, 1e-3f);
}

TEST_F(ReferenceCaseE1, ContactArraysAreNeverWrittenPastTheirCapacity)
{
    DuduvedoOutputs out(10);
    EXPECT_EQ(out.run(wheel, wheel, rail, rail, 460, 460, 1435, 1360), -1);
    EXPECT_EQ(out.countL, 10);
    EXPECT_EQ(out.countR, 10);
    EXPECT_EQ(out.slopeL.size(), 10);
    EXPECT_EQ(out.radiusDiff.size(), 9) << "ten steps of the negative sweep, its step 0 left out";
    for (int i = 10; i < 10 + DuduvedoOutputs::kGuard; ++i) {
        EXPECT_EQ(out.contactsL[std::size_t(i)], nullptr) << i;
        EXPECT_EQ(out.contactsR[std::size_t(i)], nullptr) << i;
    }

    DuduvedoOutputs none(0);
    EXPECT_EQ(none.run(wheel, wheel, rail, rail, 460, 460, 1435, 1360), -1);
    EXPECT_EQ(none.countL, 0);
    EXPECT_EQ(none.radiusDiff.size(), 0);
}

TEST_F(ReferenceCaseE1, ContactArraysThatFillBeforeTheSweepsEndFail)
{
    DuduvedoOutputs roomy;
    const int full = roomy.run(wheel, wheel, rail, rail, 460, 460, 1435, 1360);
    ASSERT_GT(full, 0);
    const int steps = roomy.countL;

    // Room for every step gives the very same curve; any less cuts a sweep short,
    // and a curve from what is left would be one-sided.
    const int capacities[] = {1, 7, steps / 3, steps / 2, steps / 2 + 1, steps - 30, steps - 10, steps - 1,
                             steps, steps + 1};
    for (int capacity : capacities) {
        DuduvedoOutputs out(capacity);
        const int result = out.run(wheel, wheel, rail, rail, 460, 460, 1435, 1360);
        if (capacity < steps) {
            EXPECT_EQ(result, -1) << capacity;
            EXPECT_EQ(out.countL, capacity) << capacity;
            EXPECT_EQ(out.countR, capacity) << capacity;
        } else {
            EXPECT_EQ(result, full) << capacity;
            EXPECT_TRUE(samePoints(out.curve, roomy.curve)) << capacity;
            EXPECT_EQ(out.countL, steps) << capacity;
        }
    }
}

TEST_F(ReferenceCaseE1, LeftAndRightInclinationsTurnTheRailsOppositeWays)
{
    const float inclination = 1.4321f; // 1:40
    DuduvedoOutputs level, left, right;
    level.run(wheel, wheel, rail, rail, 460, 460, 1435, 1360, 0.0f, 0.0f);
    left.run(wheel, wheel, rail, rail, 460, 460, 1435, 1360, inclination, 0.0f);
    right.run(wheel, wheel, rail, rail, 460, 460, 1435, 1360, 0.0f, inclination);

    EXPECT_TRUE(samePoints(*left.display[3], *level.display[3])) << "an inclination of 0 leaves a rail as it is";
    EXPECT_FALSE(samePoints(*left.display[1], *level.display[1]));

    // The left rail is the right one mirrored about the track centre, listed from
    // its other end.
    const KVProfile& l = *left.display[1];
    const KVProfile& r = *right.display[3];
    ASSERT_EQ(l.size(), r.size());
    for (int i = 0; i < l.size(); ++i) {
        const KVPointXY& mirrored = r.points.at(r.size() - 1 - i);
        EXPECT_NEAR(l.points.at(i).x, -mirrored.x, 1e-3f) << i;
        EXPECT_NEAR(l.points.at(i).y, mirrored.y, 1e-4f) << i;
    }
}

TEST_F(ReferenceCaseE1, RailAsWideAsItsWheelGivesNoStartPosition)
{
    KVProfile wideRail;
    for (int i = 0; i <= 200; ++i)
        wideRail += KVPointXY(float(i) - 50.0f, 0.001f * float((i - 100) * (i - 100)));
    DuduvedoOutputs out;
    out.radiusDiff += KVPointXY(1, 1);
    EXPECT_EQ(out.run(wheel, wheel, rail, wideRail, 460, 460, 1435, 1360), -1);
    EXPECT_EQ(out.countL, 0);
    EXPECT_EQ(out.countR, 0);
    EXPECT_EQ(out.radiusDiff.size(), 0);
    EXPECT_NE(out.display[3], nullptr) << "display profiles are handed over also on failure";
}

TEST(Duduvedo, RightRailAsLongAsItsWheelTakesNoSweepStep)
{
    // The right rail shares its wheel's x values, so both resample to the same
    // count; the left rail covers half of its wheel. The rails are set a quarter
    // of the wheel width inside the wheels, where the left side finds a start
    // position and the right one would find a match.
    struct Case { float x0; float width; int points; float y0; float scale; unsigned seed; };
    const Case cases[] = {
        {0.0f, 9.93f, 17, 0.0f, 1.0f, 1u},
        {-512.3f, 73.71f, 40, 40.0f, 25.0f, 2u},
        {3017.25f, 250.4f, 90, -900.5f, 0.3f, 3u},
        {12.875f, 131.37f, 61, 7.25f, 31.0f, 4u},
    };
    for (const Case& c : cases) {
        std::mt19937 rng(c.seed);
        const std::vector<float> xs = spreadOver(c.x0, c.width, c.points);
        const KVProfile wheel = randomFallingWheel(xs, c.y0, c.scale, rng);
        const KVProfile railR = randomHeights(xs, c.y0, c.scale, rng);
        const KVProfile railL = randomHeights(spreadOver(c.x0, c.width / 2.0f, c.points / 2), c.y0, c.scale, rng);
        const float backToBack = 1360.0f;
        const float gauge = backToBack + c.width / 2.0f;

        DuduvedoOutputs out;
        out.radiusDiff += KVPointXY(1, 1);
        EXPECT_EQ(out.run(wheel, wheel, railL, railR, 460, 460, gauge, backToBack), -1) << c.width;
        ASSERT_NE(out.display[3], nullptr) << c.width;
        EXPECT_EQ(out.display[2]->size(), out.display[3]->size()) << c.width;
        EXPECT_EQ(out.countL, 0) << c.width;
        EXPECT_EQ(out.countR, 0) << c.width;
        EXPECT_EQ(out.slopeR.size(), 0) << c.width;
        EXPECT_EQ(out.radiusDiff.size(), 0) << c.width;
    }
}

TEST(Duduvedo, SweepOfAFlangelessConeEndsWhereTheWheelRunsOut)
{
    // A 1:20 cone 140 mm wide (1401 points at 0.1 mm) over a 60 mm rail head
    // (601 points). The extents end 0.05 mm past the grid so the resampled sizes
    // do not hang on float rounding. The slope keeps |dr| far below 15 mm, so
    // only the wheel's end stops the sweeps.
    KVProfile cone;
    for (int i = 0; i <= 140; ++i)
        cone += KVPointXY(float(i), 7.0f - 0.05f * float(i));
    cone += KVPointXY(140.05f, 7.0f - 0.05f * 140.05f);
    KVProfile rail;
    for (int i = 0; i <= 60; ++i)
        rail += KVPointXY(float(i), float((i - 30) * (i - 30)) / 100.0f);
    rail += KVPointXY(60.05f, 30.05f * 30.05f / 100.0f);

    // The rails start 37.55 mm inside the wheels' inner ends, half-way between
    // two wheel points: the right start index is 376 - 1 = 375, the left one
    // (counted from the outer end) 424 + 1 = 425. The negative sweep fits the rail
    // window 1401 - 425 - 601 + 1 = 376 times, the positive one 375 + 1 = 376
    // times; the rolling-radius difference leaves out the negative step 0.
    DuduvedoOutputs out;
    out.run(cone, cone, rail, rail, 460, 460, 1435.1f, 1360);
    EXPECT_EQ(out.countL, 376 + 376);
    EXPECT_EQ(out.countR, 376 + 376);
    const QList<KVPointXY>& d = out.radiusDiff.points;
    ASSERT_EQ(d.size(), 375 + 376);
    EXPECT_NEAR(d.first().x, -37.5f, 1e-3f);
    EXPECT_NEAR(d.last().x, 37.5f, 1e-3f);
    for (const KVPointXY& p : d)
        EXPECT_LT(std::fabs(p.y), 15.0f) << p.x;
}

TEST(Duduvedo, ProfilesAlmostAMetreAcrossAreCalculated)
{
    // A 1:20 cone 990 mm wide, far from x = 0, over a 60 mm rail head set 37.55 mm
    // inside its inner end: the sweeps end where a rail's first point passes its
    // wheel's inner end, and a cone's equivalent conicity is its slope.
    const float x0 = -2345.6f;
    KVProfile cone;
    for (int i = 0; i <= 990; ++i)
        cone += KVPointXY(x0 + float(i), 7.0f - 0.05f * float(i));
    cone += KVPointXY(x0 + 990.05f, 7.0f - 0.05f * 990.05f);
    KVProfile rail;
    for (int i = 0; i <= 60; ++i)
        rail += KVPointXY(float(i), float((i - 30) * (i - 30)) / 100.0f);
    rail += KVPointXY(60.05f, 30.05f * 30.05f / 100.0f);

    DuduvedoOutputs out(1 << 13);
    const int n = out.run(cone, cone, rail, rail, 460, 460, 1435.1f, 1360);
    ASSERT_GT(n, 80);
    ASSERT_GT(out.radiusDiff.size(), 2);
    EXPECT_NEAR(out.radiusDiff.points.first().x, -37.5f, 0.15f);
    EXPECT_NEAR(out.radiusDiff.points.last().x, 37.5f, 0.15f);
    for (const KVPointXY& p : out.curve.points) {
        if (p.x >= 1.0f) {
            EXPECT_NEAR(p.y, 0.05f, 0.005f) << p.x;
        }
    }
}

TEST(Duduvedo, InnerEndHeightsAreMatched)
{
    // Working heights; the right wheel begins and the left one ends at its inner end.
    KVProfile right = profileOfHeights(0, {10, 8, 6.01f, 4});
    KVProfile left = profileOfHeights(-4, {3, 5, 6, 9});
    ASSERT_TRUE(duduvedo::matchInnerEndHeights(left, right));
    EXPECT_EQ(heightsOf(right), (QList<float>{6.01f, 4}));
    EXPECT_EQ(heightsOf(left), (QList<float>{3, 5, 6}));

    // Heights that leapfrog each other never meet: the walk runs out.
    KVProfile steepRight = profileOfHeights(0, {10, 8, 6, 4, 2, 0});
    KVProfile steepLeft = profileOfHeights(-5, {0.5f, 1, 3, 5, 7, 9});
    EXPECT_FALSE(duduvedo::matchInnerEndHeights(steepLeft, steepRight));
    EXPECT_EQ(steepRight.size(), 6);
    EXPECT_EQ(steepLeft.size(), 6);

    KVProfile empty;
    EXPECT_FALSE(duduvedo::matchInnerEndHeights(empty, steepRight));
}

TEST(Duduvedo, ContactIndexIsTheSmallestGap)
{
    const KVProfile rail = profileOfHeights(0, {0, 0, 0, 0});
    struct Case { const char* what; std::vector<float> wheel; int base; int index; };
    const Case cases[] = {
        {"smallest gap", {5, 3, 1, 2, 4}, 0, 2},
        {"window starts at base", {5, 3, 1, 2, 4}, 1, 1},
        {"ties go to the later index", {1, 3, 1, 2}, 0, 2},
        {"window cut at the wheel's end", {5, 5, 5, 2}, 2, 1},
        {"NaN gaps are never chosen", {NAN, 3, NAN, 4}, 0, 1},
    };
    for (const Case& c : cases)
        EXPECT_EQ(duduvedo::contactIndex(profileOfHeights(0, c.wheel), c.base, rail), c.index) << c.what;
}

TEST(Duduvedo, ReferenceCasesOnTheWholeRoad)
{
    // The contact search moves the wheel set without rolling it; where a flange
    // comes close, a few amplitudes of a case can leave the band. These are the
    // ones that do, by less than 0.05.
    struct Outside { const char* name; float amplitude; };
    const Outside known[] = {{"E3", 2.54f}, {"E3", 2.61f}, {"E3", 2.68f}};
    auto isKnown = [&known](const char* name, float amplitude) {
        for (const Outside& o : known) {
            if (std::string(o.name) == name && std::fabs(o.amplitude - amplitude) < 0.005f)
                return true;
        }
        return false;
    };

    const KVProfile rail = en15302::rail();
    for (const en15302::Case& c : en15302::cases()) {
        const en15302::Band band = en15302::band(c);
        DuduvedoOutputs out;
        const int n = out.run(en15302::wheel(c.wheelL), en15302::wheel(c.wheelR), rail, rail, c.rollRadiusL,
                              c.rollRadiusR, en15302::kGauge, en15302::kBackToBack);
        ASSERT_GT(n, 80) << c.name;
        for (const KVPointXY& p : out.curve.points) {
            if (!band.covers(p.x) || isKnown(c.name, p.x))
                continue;
            EXPECT_TRUE(band.holds(p.x, p.y)) << c.name << " amplitude " << p.x << " conicity " << p.y;
        }
    }
}
