/*
 * Tests the template constraint classes, each of which checks one or two lines of a choice against
 * bounds through check, given the segment array and one entry per line. An entry is 2 × segment,
 * plus 1 for a reversed segment, so one segment can be checked in both directions. The
 * constructors tested store out-of-rule bounds as unset, setBounds refuses them and returns false,
 * and getContraint reports an unset value as -1e100. Clones must copy every field and keep the
 * type string.
 */
#include "MeasurementFixtures.h"
#include "TemplateFixtures.h"

#include <gtest/gtest.h>

#include <cmath>
#include <memory>
#include <vector>

using namespace KVMath;

namespace {

// The value used for a bound that is not set, both when building a constraint and when
// getContraint reports one; that side stays open.
constexpr double kUnset = -1e100;
// π rounded to float and widened to double, slightly above M_PI; setBounds accepts it as an angle
// limit and refuses 3.2.
constexpr double kPiF = 3.1415927410125732;

// Checks a constraint on the given directed entries of the segments.
bool passes(TSConstraint& c, std::vector<LinePP> segs, std::vector<int> choice)
{
    // The vectors are taken by value so calls can pass brace lists.
    return c.check(segs.data(), choice.data());
}

TEST(TSCLength, OutOfRuleConstructorLeavesItUnlimitedAndSetBoundsRefuses)
{
    // A lower bound of 5 above an upper bound of 3 is out of rule, so both become unset and any
    // length passes, zero included.
    TSCLength c(0, 5, 3);
    int line = -1;
    double lo = 0, hi = 0;
    c.getContraint(line, lo, hi);
    EXPECT_EQ(line, 0);
    EXPECT_EQ(lo, kUnset);
    EXPECT_EQ(hi, kUnset);
    EXPECT_TRUE(passes(c, { seg(0, 0, 100, 0) }, { 0 }));
    EXPECT_TRUE(passes(c, { seg(0, 0, 0, 0) }, { 0 }));
    // setBounds refuses a lower bound above the upper one, a negative one and NaN, and accepts
    // equal bounds.
    EXPECT_FALSE(c.setBounds(5, 3));
    EXPECT_FALSE(c.setBounds(-1, 3));
    EXPECT_FALSE(c.setBounds(std::nan(""), 3));
    EXPECT_TRUE(c.setBounds(3, 3));
}

TEST(TSCLength, UpperBoundOnlyIncludesItsValue)
{
    TSCLength c(1, kUnset, 10);
    EXPECT_EQ(c.getMaximumLineIndex(), 1);
    // (0,0) to (6,8) is exactly 10 long, so the upper bound is inclusive; reversed entry 3
    // measures the same.
    EXPECT_TRUE(passes(c, { seg(0, 0, 1, 0), seg(0, 0, 6, 8) }, { 0, 2 }));
    EXPECT_TRUE(passes(c, { seg(0, 0, 1, 0), seg(6, 8, 0, 0) }, { 0, 3 }));
    EXPECT_FALSE(passes(c, { seg(0, 0, 1, 0), seg(0, 0, 6, 8.001) }, { 0, 2 }));
    EXPECT_TRUE(passes(c, { seg(0, 0, 1, 0), seg(0, 0, 0.1, 0) }, { 0, 2 }));
    TSCLength lower(0, 2, kUnset);
    EXPECT_FALSE(passes(lower, { seg(0, 0, 1.99, 0) }, { 0 }));
    // The lower bound is inclusive too: 2 passes and 1.99 fails.
    EXPECT_TRUE(passes(lower, { seg(0, 0, 2, 0) }, { 0 }));
}

TEST(TSCInclinationAngle, DirectionAgainstPlusXWithSign)
{
    TSCInclinationAngle c(0, -0.1, 0.1);
    EXPECT_TRUE(passes(c, { seg(0, 0, 5, 0) }, { 0 }));
    // Entry 1 takes the segment reversed, pointing to -x at angle π, outside ±0.1.
    EXPECT_FALSE(passes(c, { seg(0, 0, 5, 0) }, { 1 }));

    struct Case
    {
        double dx, dy, angle;
    };
    // Signed angles from +x: -x gives +π rather than -π, and directions below +x are negative.
    const Case cases[] = { { -1, 0, M_PI }, { 0, 1, M_PI / 2 }, { 0, -1, -M_PI / 2 }, { 1, -1, -M_PI / 4 } };
    for (const Case& k : cases) {
        TSCInclinationAngle exact(0, k.angle - 1e-9, k.angle + 1e-9);
        EXPECT_TRUE(passes(exact, { seg(2, 3, 2 + k.dx, 3 + k.dy) }, { 0 })) << k.dx << "," << k.dy;
        // An upper bound 1e-6 under the exact angle must reject it, so the computed angle does not
        // fall short by that much.
        TSCInclinationAngle below(0, kUnset, k.angle - 1e-6);
        EXPECT_FALSE(passes(below, { seg(2, 3, 2 + k.dx, 3 + k.dy) }, { 0 })) << k.dx << "," << k.dy;
    }
    EXPECT_TRUE(c.setBounds(-kPiF, kPiF));
    // Bounds must lie within π as float and keep lower ≤ upper.
    EXPECT_FALSE(c.setBounds(-3.2, 0));
    EXPECT_FALSE(c.setBounds(0.2, 0.1));
}

TEST(TSCInclinationAngle, ZeroLengthSegmentPassesSetBounds)
{
    TSCInclinationAngle c(0, 0.5, 0.6);
    // A zero-length segment passes even bounds that exclude angle 0.
    EXPECT_TRUE(passes(c, { seg(1, 1, 1, 1) }, { 0 }));
}

TEST(TSCEndPointDistance, GapFromEndOfFromToStartOfTo)
{
    TSCEndPointDistance c(1, 0, 1, 2);
    EXPECT_EQ(c.getMaximumLineIndex(), 1);
    const std::vector<LinePP> segs{ seg(0, 0, 10, 0), seg(11.5, 0, 20, 0) };
    // from = line 1 (segment 1), to = line 0 (segment 0).
    EXPECT_FALSE(passes(c, segs, { 0, 2 }));  // (20,0) -> (0,0): 20
    EXPECT_TRUE(passes(c, segs, { 1, 3 }));   // (11.5,0) -> (10,0): 1.5
    EXPECT_FALSE(passes(c, segs, { 1, 2 }));  // (20,0) -> (10,0): 10
    TSCEndPointDistance exact(0, 1, 1.5, 1.5);
    // Both bounds equal to the gap of 1.5 from (10,0) to (11.5,0) still pass, so both ends are
    // inclusive.
    EXPECT_TRUE(passes(exact, segs, { 0, 2 }));
    // A negative lower bound, or a lower bound above the upper one, is refused.
    EXPECT_FALSE(c.setBounds(-1, 2));
    EXPECT_FALSE(c.setBounds(3, 2));
}

TEST(TSCEndPointDistanceWithCheck, RejectsOverlapsWhoseNearEndsLieFartherApart)
{
    TSCEndPointDistanceWithCheck c(0, 1, kUnset, 5);
    TSCEndPointDistance plain(0, 1, kUnset, 5);
    // The to-line starts 3 before the from-line's end and ends before its start.
    const std::vector<LinePP> overlap{ seg(0, 0, 10, 0), seg(7, 0, -1, 0) };
    EXPECT_TRUE(passes(plain, overlap, { 0, 2 }));
    // The plain gap from (10,0) to (7,0) is 3, within 5, yet the checked variant rejects this
    // overlapping pair.
    EXPECT_FALSE(passes(c, overlap, { 0, 2 }));
    const std::vector<LinePP> following{ seg(0, 0, 10, 0), seg(12, 0, 20, 0) };
    // A gap of 2 past the end passes; a gap of 6 to (16,0) still fails the upper bound.
    EXPECT_TRUE(passes(c, following, { 0, 2 }));
    EXPECT_FALSE(passes(c, { seg(0, 0, 10, 0), seg(16, 0, 20, 0) }, { 0, 2 }));
    EXPECT_EQ(c.getType(), QString("Endpoint distance w/c"));
    // The clone keeps both the type string and the overlap rejection.
    std::unique_ptr<TSConstraint> copy(c.clone());
    EXPECT_EQ(copy->getType(), QString("Endpoint distance w/c"));
    EXPECT_FALSE(passes(*copy, overlap, { 0, 2 }));
}

TEST(TSCEndPointShiftInDirection, ShiftAlongAndAcrossTheReference)
{
    const std::vector<LinePP> segs{ seg(0, 0, 10, 0), seg(13, 2, 20, 2) };
    // Along the from-line: the to-line starts 3 beyond the end.
    TSCEndPointShiftInDirection along(0, 1, 2.9, 3.1, 0, true);
    // The gap from (10,0) to (13,2) is (3,2), and its component along (1,0) is 3.
    EXPECT_TRUE(passes(along, segs, { 0, 2 }));
    // Reversed from-line: it ends at (0,0) and points to -x: the start (13,2) lies 13 behind.
    TSCEndPointShiftInDirection behind(0, 1, -13.1, -12.9, 0, true);
    EXPECT_TRUE(passes(behind, segs, { 1, 2 }));
    // A quarter turn: the sideways offset, positive to the left of the from-line.
    TSCEndPointShiftInDirection left(0, 1, 1.9, 2.1, M_PI / 2, true);
    // A quarter turn counter-clockwise makes the reference (0,1), so the component is the gap's y:
    // 2, or -2 for a to-line below.
    EXPECT_TRUE(passes(left, segs, { 0, 2 }));
    EXPECT_FALSE(passes(left, { seg(0, 0, 10, 0), seg(13, -2, 20, -2) }, { 0, 2 }));
    // The to-line as reference: a to-line running up measures the gap's y.
    TSCEndPointShiftInDirection toRef(0, 1, 1.9, 2.1, 0, false);
    // The to-line (13,2) to (13,9) gives the reference (0,1), projecting the gap (3,2) to 2.
    EXPECT_TRUE(passes(toRef, { seg(0, 0, 10, 0), seg(13, 2, 13, 9) }, { 0, 2 }));
}

TEST(TSCEndPointShiftInDirection, OutOfRuleConstructorKeepsOnlyTheLines)
{
    // An angle of 4 exceeds π, so the bounds and the angle are stored unset and fromRef reads true
    // though false was passed.
    TSCEndPointShiftInDirection c(2, 5, 1, 2, 4.0, false);
    int from = 0, to = 0;
    double lo = 0, hi = 0, angle = 0;
    bool fromRef = false;
    c.getContraint(from, to, lo, hi, angle, fromRef);
    EXPECT_EQ(from, 2);
    EXPECT_EQ(to, 5);
    EXPECT_EQ(lo, kUnset);
    EXPECT_EQ(hi, kUnset);
    EXPECT_EQ(angle, kUnset);
    EXPECT_TRUE(fromRef);
    EXPECT_EQ(c.getMaximumLineIndex(), 5);
    // setBounds refuses an unset angle, a lower bound above the upper one and NaN, but accepts a
    // negative lower bound with an open upper one at -π as float.
    EXPECT_FALSE(c.setBounds(1, 2, kUnset, true));
    EXPECT_FALSE(c.setBounds(2, 1, 0, true));
    EXPECT_FALSE(c.setBounds(std::nan(""), kUnset, 0, true));
    EXPECT_TRUE(c.setBounds(-5, kUnset, -kPiF, false));
}

TEST(TSCRotationAngle, AngleAndTurnSense)
{
    const std::vector<LinePP> segs{ seg(0, 0, 1, 0), seg(1, 0, 1, 1), seg(1, 0, 1, -1) };
    // Positive passes only counter-clockwise turns from the from-line to the to-line, Negative
    // only clockwise ones, Any both.
    TSCRotationAngle ccw(0, 1, 0, kPiF, TSCRotationAngle::Positive);
    EXPECT_TRUE(passes(ccw, segs, { 0, 2 }));
    EXPECT_FALSE(passes(ccw, segs, { 0, 4 }));
    TSCRotationAngle any(0, 1, 0, kPiF, TSCRotationAngle::Any);
    EXPECT_TRUE(passes(any, segs, { 0, 2 }));
    EXPECT_TRUE(passes(any, segs, { 0, 4 }));
    TSCRotationAngle cw(0, 1, 1.5, 1.6, TSCRotationAngle::Negative);
    EXPECT_TRUE(passes(cw, segs, { 0, 4 }));
    // Reversed, the from-line points to -x, and the turn to (0,-1) has cross product (-1)(-1) - 0
    // = +1.
    EXPECT_FALSE(passes(cw, segs, { 1, 4 })); // reversed from-line: the turn is positive
    // Angle bounds must lie between 0 and π as float, so 3.2 and -0.1 are refused.
    EXPECT_FALSE(any.setBounds(0, 3.2, TSCRotationAngle::Any));
    EXPECT_FALSE(any.setBounds(-0.1, 1, TSCRotationAngle::Any));
    EXPECT_TRUE(any.setBounds(kPiF, kPiF, TSCRotationAngle::Negative));
    TSCRotationAngle lines(3, 1, kUnset, kUnset, TSCRotationAngle::Any);
    // The larger of the two line indices counts, even when it belongs to the from-line.
    EXPECT_EQ(lines.getMaximumLineIndex(), 3);
}

TEST(TSCRotationAngle, UTurnIsANegativeTurnAsTheMeasurementCountsIt)
{
    // A U-turn has a cross product of 0 (+0 or -0 by the order of the terms): no
    // positive turn, so a negative one, as the rotation measurement reports it.
    const double kPi = 3.14159265358979323846;
    const struct
    {
        const char* what;
        std::vector<LinePP> segs;
        std::vector<int> choice;
    } cases[] = {
        { "(1, 0) then (-1, 0)", { seg(0, 0, 1, 0), seg(1, 1, 0, 1) }, { 0, 2 } },
        { "(-1, 0) then (1, 0)", { seg(0, 0, 1, 0), seg(1, 1, 0, 1) }, { 1, 3 } },
        { "(0, 1) then (0, -1) of other lengths", { seg(2, 0, 2, 3), seg(5, 7, 5, 2) }, { 0, 2 } },
        { "(1, 0) then (-1, 0), the to-line reversed", { seg(0, 0, 2, 0), seg(0, 1, 4, 1) }, { 0, 3 } },
    };
    for (const auto& k : cases) {
        SCOPED_TRACE(k.what);
        // Bounds of 3 to π admit only near-opposite directions, and all four cases are exact
        // U-turns.
        TSCRotationAngle negative(0, 1, 3.0, kPi, TSCRotationAngle::Negative);
        TSCRotationAngle positive(0, 1, 3.0, kPi, TSCRotationAngle::Positive);
        TSCRotationAngle any(0, 1, 3.0, kPi, TSCRotationAngle::Any);
        EXPECT_TRUE(passes(negative, k.segs, k.choice));
        // A zero cross product, of either sign, is not a positive turn, so Positive rejects every
        // case.
        EXPECT_FALSE(passes(positive, k.segs, k.choice));
        EXPECT_TRUE(passes(any, k.segs, k.choice));

        // The measurement on the same match: the angle within the bounds, the sense negative.
        QList<LinePP> segments(k.segs.begin(), k.segs.end());
        TSLinesIndecies match = matchOf(k.choice);
        TSUMRotationAngle m(0, 1, "u");
        ASSERT_TRUE(m.measure(segments, match));
        EXPECT_GE(m.getAngle(), 3.0);
        EXPECT_LE(m.getAngle(), kPi);
        // The measurement reports the same negative sense, so constraint and measurement agree on
        // U-turns.
        EXPECT_EQ(m.getDirection(), TSUMRotationAngle::Negative);
    }
}

TEST(TSCRotationAngle, ParallelLinesFailAMinimumAngle)
{
    // The unit direction of (1, 5) dotted with itself rounds to 1.0000000000000002.
    TSCRotationAngle c(0, 1, 0.1, kUnset, TSCRotationAngle::Any);
    // The rounded dot product must not let parallel lines past a minimum of 0.1, while a maximum
    // of 0 accepts them.
    EXPECT_FALSE(passes(c, { seg(0, 0, 1, 5), seg(3, 0, 4, 5) }, { 0, 2 }));
    TSCRotationAngle parallel(0, 1, kUnset, 0.0, TSCRotationAngle::Any);
    EXPECT_TRUE(passes(parallel, { seg(0, 0, 1, 5), seg(3, 0, 4, 5) }, { 0, 2 }));
}

TEST(TSConstraints, ClonesCopyEveryField)
{
    std::vector<std::unique_ptr<TSConstraint>> all;
    all.emplace_back(new TSCLength(3, 1, 2));
    all.emplace_back(new TSCInclinationAngle(2, -1, 1));
    all.emplace_back(new TSCEndPointDistance(1, 4, 0.5, 6));
    all.emplace_back(new TSCEndPointDistanceWithCheck(4, 1, kUnset, 6));
    all.emplace_back(new TSCEndPointShiftInDirection(0, 2, -1, 1, 0.5, false));
    all.emplace_back(new TSCRotationAngle(5, 0, 0.25, 1, TSCRotationAngle::Negative));
    // Expected type strings, in the order the constraints were added.
    const char* types[] = { "Length", "Inclination angle", "Endpoint distance", "Endpoint distance w/c",
                            "Endpoint shift in direction", "Rotation angle" };
    for (size_t i = 0; i < all.size(); ++i) {
        std::unique_ptr<TSConstraint> copy(all[i]->clone());
        EXPECT_EQ(all[i]->getType(), QString(types[i]));
        // The clone must be a separate object whose fields equal its source's.
        EXPECT_EQ(fieldsOf(copy.get()), fieldsOf(all[i].get()));
        EXPECT_NE(copy.get(), all[i].get());
    }
}

} // namespace
