/*
 * Tests templateSearch, which steps through ordered choices of distinct segments for a given
 * number of lines, and defaultCheckFunction with its tables of limits for pairs of lines. A choice
 * holds one entry per line: 2 × segment, plus 1 when the segment is taken reversed. The result
 * pointer starts null, so the first call allocates it with new[]; later calls resume from the
 * choice left in it until one returns false, and the caller frees it. A check callback, given the
 * choice and a level, prunes candidates, and best mode with a scoring function keeps one choice,
 * the first among equal scores.
 */
#include "templates/KVSegmentSearch.h"

#include "Segments.h"

#include <gtest/gtest.h>

#include <cmath>
#include <vector>

namespace {

using Choice = std::vector<int>;

// Counts acceptAll calls so tests can show that a refused or unresumable search never reaches the
// callback; reset it before each such search.
int g_checkCalls = 0;

bool acceptAll(LinePP*, int*, int, void*)
{
    ++g_checkCalls;
    return true;
}

// Every choice of first-match mode, calling again until false.
std::vector<Choice> allChoices(std::vector<LinePP>& segs, int lines, bool bothDirections,
                               bool (*check)(LinePP*, int*, int, void*) = acceptAll, void* param = nullptr)
{
    std::vector<Choice> out;
    int* result = nullptr;
    // The first pass sees result null and gets a fresh array; each later pass advances the choice
    // already in it.
    while (templateSearch(segs.data(), int(segs.size()), lines, check, param, nullptr, nullptr, false, bothDirections,
                          result))
        out.emplace_back(result, result + lines);
    // After the final false, result still holds the last choice found rather than being cleared or
    // advanced.
    if (result && !out.empty()) {
        EXPECT_EQ(Choice(result, result + lines), out.back()); // the last choice stays
    }
    delete[] result;
    return out;
}

std::vector<LinePP> threeSegments()
{
    // Three collinear segments on y = 0 of lengths 1, 3 and 2: forward entries 0, 2 and 4,
    // reversed entries 1, 3 and 5.
    return { seg(0, 0, 1, 0), seg(2, 0, 5, 0), seg(6, 0, 8, 0) };
}

TEST(TemplateSearch, ForwardChoicesInLexicographicOrder)
{
    std::vector<LinePP> segs = threeSegments();
    // Three segments taken two at a time in order give 3 × 2 = 6 choices, ascending as vectors.
    const std::vector<Choice> expected{ { 0, 2 }, { 0, 4 }, { 2, 0 }, { 2, 4 }, { 4, 0 }, { 4, 2 } };
    EXPECT_EQ(allChoices(segs, 2, false), expected);
}

TEST(TemplateSearch, BothDirectionsAddsReversedSegmentsButNeverTheSameSegmentTwice)
{
    std::vector<LinePP> segs = threeSegments();
    const std::vector<Choice> all = allChoices(segs, 2, true);
    // Six entries, with the second taken from another segment: 6 × 4 = 24.
    ASSERT_EQ(all.size(), 24u);
    EXPECT_EQ(all.front(), Choice({ 0, 2 }));
    // The second entry also steps through reversed entries, so 3 follows 2 before the first entry
    // moves on.
    EXPECT_EQ(all[1], Choice({ 0, 3 }));
    EXPECT_EQ(all.back(), Choice({ 5, 3 }));
    for (size_t i = 0; i < all.size(); ++i) {
        // Dividing an entry by 2 drops its direction, so no segment fills both lines in either
        // direction.
        EXPECT_NE(all[i][0] / 2, all[i][1] / 2);
        if (i > 0) {
            EXPECT_LT(all[i - 1], all[i]);
        }
    }
    // With three lines over three segments, a forward-only search still yields only even entries.
    for (const Choice& c : allChoices(segs, 3, false)) {
        for (int e : c) {
            EXPECT_EQ(e % 2, 0);
        }
    }
}

TEST(TemplateSearch, EmptySegmentListFindsNothing)
{
    std::vector<LinePP> none;
    int* result = nullptr;
    EXPECT_FALSE(templateSearch(none.data(), 0, 2, acceptAll, nullptr, nullptr, nullptr, false, true, result));
    // Even with nothing to choose, the array is allocated and each entry is set to -1.
    ASSERT_NE(result, nullptr);
    EXPECT_EQ(result[0], -1);
    EXPECT_EQ(result[1], -1);
    delete[] result;
}

TEST(TemplateSearch, LineCountBelowOneIsRefusedWithoutAllocating)
{
    std::vector<LinePP> segs = threeSegments();
    int* result = nullptr;
    g_checkCalls = 0;
    EXPECT_FALSE(templateSearch(segs.data(), 3, 0, acceptAll, nullptr, nullptr, nullptr, false, false, result));
    // A line count of zero is refused before anything is allocated, so result stays null and needs
    // no delete[].
    EXPECT_EQ(result, nullptr);
    EXPECT_EQ(g_checkCalls, 0);
}

TEST(TemplateSearch, ResumingWithoutACompleteChoiceReturnsFalseWithoutCallingBack)
{
    std::vector<LinePP> segs = threeSegments();
    // None of these can be resumed: negative entries, an unfinished choice, and entries 6 and 7,
    // beyond 5, the last entry of three segments in both directions.
    const std::vector<Choice> incomplete{ { -2, -2 }, { 0, -1 }, { 0, 6 }, { 7, 0 } };
    for (const Choice& c : incomplete) {
        int* result = new int[2]{ c[0], c[1] };
        g_checkCalls = 0;
        EXPECT_FALSE(templateSearch(segs.data(), 3, 2, acceptAll, nullptr, nullptr, nullptr, false, true, result))
            << c[0] << "," << c[1];
        EXPECT_EQ(g_checkCalls, 0);
        EXPECT_EQ(Choice(result, result + 2), c);
        delete[] result;
    }
}

TEST(TemplateSearch, BestModeKeepsTheLongestTotalAndTheFirstOfEqualTotals)
{
    // Lengths 1, 3, 2 and 3: the pairs of segments 1 and 3 total 6, first found as (2, 6).
    std::vector<LinePP> segs{ seg(0, 0, 1, 0), seg(0, 1, 3, 1), seg(0, 2, 2, 2), seg(0, 3, 0, 6) };
    int* result = nullptr;
    EXPECT_TRUE(
        templateSearch(segs.data(), 4, 2, acceptAll, nullptr, defaultBestFunction, nullptr, true, true, result));
    // Segment 1 forward (entry 2) with segment 3 forward (entry 6) is the first pair totalling 3 +
    // 3 = 6; later equal totals such as (3, 6) do not replace it.
    EXPECT_EQ(Choice(result, result + 2), Choice({ 2, 6 }));
    delete[] result;
}

// A check that rejects every choice whose line 1 is segment 0.
bool notSegmentZeroSecond(LinePP*, int* choice, int level, void*)
{
    // Only the check at level 1 looks at entry 1, and since /2 ignores direction, segment 0 is
    // refused there in both directions.
    return level != 1 || choice[1] / 2 != 0;
}

TEST(TemplateSearch, CheckCallbackPrunesCandidates)
{
    std::vector<LinePP> segs = threeSegments();
    // Of the six forward choices, (2, 0) and (4, 0) are pruned.
    const std::vector<Choice> expected{ { 0, 2 }, { 0, 4 }, { 2, 4 }, { 4, 2 } };
    EXPECT_EQ(allChoices(segs, 2, false, notSegmentZeroSecond), expected);
}

struct Limits
{
    DefaultCheckFunctionParams p;
    explicit Limits(int n) { initDefaultCheckFunctionParams(p, n); }
    ~Limits() { clearDefaultCheckFunctionParams(p); }
};

TEST(DefaultCheckFunction, InitialTablesAcceptEverythingAndATurnAloneHasNoEffect)
{
    std::vector<LinePP> segs = threeSegments();
    Limits limits(2);
    for (int i = 0; i < 4; ++i) {
        // Each table holds 2 × 2 = 4 entries, and the initial values -1 and 0 reject nothing.
        EXPECT_EQ(limits.p.maxDist[i], -1.0);
        EXPECT_EQ(limits.p.turnSign[i], 0);
    }
    EXPECT_EQ(allChoices(segs, 2, true, defaultCheckFunction, &limits.p).size(), 24u);
    // Entry 1 × 2 + 0 is entry 2, the one later tests set directly; with no angle limit, a turn
    // sign leaves all 24 choices.
    limits.p.turnSign[1 * 2 + 0] = 1;
    EXPECT_EQ(allChoices(segs, 2, true, defaultCheckFunction, &limits.p).size(), 24u);
}

TEST(DefaultCheckFunction, GapLimitsMeasureFromTheEarlierEndToTheLaterStart)
{
    std::vector<LinePP> segs = threeSegments();
    Limits limits(2);
    limits.p.maxDist[1 * 2 + 0] = 1.0;
    // (0 → 2): end (1,0) to start (2,0) is 1; (2 → 4): (5,0) to (6,0) is 1; reversed
    // (3 → 1): end (2,0) to (1,0) is 1; (5 → 3): (6,0) to (5,0) is 1.
    const std::vector<Choice> near{ { 0, 2 }, { 2, 4 }, { 3, 1 }, { 5, 3 } };
    // Only these four choices have a gap of exactly 1; every other gap is larger.
    EXPECT_EQ(allChoices(segs, 2, true, defaultCheckFunction, &limits.p), near);
    limits.p.maxDist[2] = -1.0;
    limits.p.minDist[2] = 1.5;
    // Lifting the cap and requiring at least 1.5 removes exactly those four, leaving 20.
    EXPECT_EQ(allChoices(segs, 2, true, defaultCheckFunction, &limits.p).size(), 24u - 4u);
}

TEST(DefaultCheckFunction, AngleAndTurnLimits)
{
    // A horizontal segment, one turned 90° counter-clockwise and one turned clockwise.
    std::vector<LinePP> segs{ seg(0, 0, 1, 0), seg(1, 0, 1, 1), seg(1, 0, 1, -1) };
    Limits limits(2);
    limits.p.minAngle[2] = 1.0;
    limits.p.maxAngle[2] = 2.0;
    // Limits of 1 to 2 radians keep the right-angle pairs and drop (2, 4) and (4, 2), whose
    // directions are opposite.
    EXPECT_EQ(allChoices(segs, 2, false, defaultCheckFunction, &limits.p),
              std::vector<Choice>({ { 0, 2 }, { 0, 4 }, { 2, 0 }, { 4, 0 } }));
    limits.p.turnSign[2] = 1;
    // A positive sign keeps counter-clockwise turns: (1,0) to (0,1) and (0,-1) to (1,0) both have
    // cross product +1.
    EXPECT_EQ(allChoices(segs, 2, false, defaultCheckFunction, &limits.p),
              std::vector<Choice>({ { 0, 2 }, { 4, 0 } }));
    limits.p.turnSign[2] = -1;
    // A negative sign keeps the mirrored pair, each with cross product -1.
    EXPECT_EQ(allChoices(segs, 2, false, defaultCheckFunction, &limits.p),
              std::vector<Choice>({ { 0, 4 }, { 2, 0 } }));
}

TEST(DefaultCheckFunction, ParallelLinesFailAMinimumAngleThoughTheirDotProductRoundsAboveOne)
{
    // The unit direction of (1, 5) dotted with itself gives 1.0000000000000002.
    std::vector<LinePP> segs{ seg(0, 0, 1, 5), seg(3, 0, 4, 5) };
    Limits limits(2);
    limits.p.minAngle[2] = 0.1;
    // Despite the rounding, the parallel pair's angle must not get past a minimum of 0.1, so both
    // orders are rejected.
    EXPECT_TRUE(allChoices(segs, 2, false, defaultCheckFunction, &limits.p).empty());
    limits.p.minAngle[2] = -1.0;
    limits.p.maxAngle[2] = 0.0;
    // The range -1 to 0 accepts the same parallel pair in both orders.
    EXPECT_EQ(allChoices(segs, 2, false, defaultCheckFunction, &limits.p).size(), 2u);
}

TEST(DefaultCheckFunction, NaNLimitNeverRejects)
{
    std::vector<LinePP> segs = threeSegments();
    Limits limits(2);
    limits.p.maxDist[2] = std::nan("");
    limits.p.maxAngle[2] = std::nan("");
    // A NaN cap rejects nothing, so all 24 choices remain.
    EXPECT_EQ(allChoices(segs, 2, true, defaultCheckFunction, &limits.p).size(), 24u);
}

} // namespace
