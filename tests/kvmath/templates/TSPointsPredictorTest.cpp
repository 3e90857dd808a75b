/*
 * Checks TSPointsPredictor, which keeps the last accepted point set as its prediction. A new set
 * is accepted when it has as many points as the prediction and each point lies within the search
 * distance of its matching predicted point, the bound included. Otherwise the set is rejected and
 * the prediction stays. Once maxInvalidSequenceLength rejections have come in a row, the next set
 * is accepted untested, whatever its size, even empty.
 */
#include "templates/TSPointsPredictor.h"

#include <gtest/gtest.h>

using namespace KVMath;

namespace {

using Points = QList<KVVector2D<double>>;

// Points on the x axis, so distances are plain differences of x.
Points at(std::initializer_list<double> xs)
{
    Points p;
    for (double x : xs)
        p.append(KVVector2D<double>(x, 0));
    return p;
}

TEST(TSPointsPredictor, AcceptsNearSetsAndAfterEnoughRejectionsAnySetOfTheRightSize)
{
    // Search distance 1, and two rejections in a row before a set is taken untested.
    TSPointsPredictor p(1.0, 2);
    EXPECT_FALSE(p.isNextPointsValid());
    struct Step
    {
        Points next;
        bool accepted;
        double firstX; // of the predicted points afterwards
    };
    const Step steps[] = {
        { at({ 0, 10 }), true, 0 },      // the first set
        { at({ 0.5, 10.5 }), true, 0.5 },
        { at({ 1.5, 11.5 }), true, 1.5 }, // exactly the search distance
        { at({ 1.5 }), false, 1.5 },      // wrong size
        { at({ 5, 11.5 }), false, 1.5 },  // one point moved too far
        { at({ 9, 19 }), true, 9 },       // two rejections in a row: accepted untested
        { at({ 20, 30 }), false, 9 },
    };
    int i = 0;
    // isNextPointsValid reports whether the latest set was accepted; the prediction's first x
    // shows which set it now holds.
    for (Step s : steps) {
        EXPECT_EQ(p.addNextPoints(s.next), s.accepted) << i;
        EXPECT_EQ(p.isNextPointsValid(), s.accepted) << i;
        EXPECT_EQ(p.getPredictedPoints().first().x, s.firstX) << i;
        ++i;
    }
}

// With a maximum of one, a single rejection lets the empty set in, which empties the prediction;
// three points are then taken as a fresh set, and a later set is checked against them.
TEST(TSPointsPredictor, EmptySetAfterEnoughRejectionsRestarts)
{
    TSPointsPredictor p(1.0, 1);
    Points first = at({ 0, 10 });
    EXPECT_TRUE(p.addNextPoints(first));
    Points far = at({ 50, 60 });
    EXPECT_FALSE(p.addNextPoints(far));
    Points empty;
    EXPECT_TRUE(p.addNextPoints(empty));
    EXPECT_TRUE(p.getPredictedPoints().isEmpty());
    Points three = at({ 100, 200, 300 });
    EXPECT_TRUE(p.addNextPoints(three));
    EXPECT_EQ(p.getPredictedPoints().size(), 3);
    Points near = at({ 100.5, 200.5, 300.5 });
    EXPECT_TRUE(p.addNextPoints(near));
}

// The copy takes the changed settings and the accepted set; its own rejection and acceptance leave
// the original's prediction at 0.
TEST(TSPointsPredictor, SettersAndCopies)
{
    TSPointsPredictor p(2.0, 3);
    EXPECT_EQ(p.getSearchDistance(), 2.0);
    EXPECT_EQ(p.getMaxInvalidSequenceLength(), 3);
    p.setSearchDistance(0.5);
    p.setMaxInvalidSequenceLength(1);
    Points first = at({ 0 });
    EXPECT_TRUE(p.addNextPoints(first));
    TSPointsPredictor copy(p);
    Points far = at({ 0.6 });
    EXPECT_FALSE(copy.addNextPoints(far));
    EXPECT_TRUE(copy.addNextPoints(far)); // one rejection reaches the new maximum
    EXPECT_EQ(p.getPredictedPoints().first().x, 0.0);
}

} // namespace
