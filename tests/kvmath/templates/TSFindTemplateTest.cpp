#include "templates/TSFindTemplate.h"

#include "TemplateFixtures.h"

#include <gtest/gtest.h>

#include <vector>

using namespace KVMath;

namespace {

using Choice = std::vector<int>;

// Three straight runs along y = 0, 10 points apart, each of 11 points 1 apart:
// x 0..10, 20..30 and 40..50. With a contour gap of 2 each run is a contour.
KVProfile threeRuns()
{
    KVProfile p;
    for (int start : { 0, 20, 40 }) {
        for (int i = 0; i <= 10; ++i)
            p += KVPointXY(float(start + i), 0.0f);
    }
    return p;
}

TSFindTemplateParams runParams(bool bothDirections)
{
    TSFindTemplateParams params;
    params.contourGap = 2;
    params.lineMaxDeviation = 0.5;
    params.refitPasses = 0;
    params.minLineLength = 1;
    params.bothDirections = bothDirections;
    params.cornerSplitFactor = 1e300;
    return params;
}

std::vector<Choice> choicesOf(const QList<TSLinesIndecies>& matches)
{
    std::vector<Choice> out;
    for (const TSLinesIndecies& m : matches) {
        Choice c;
        for (int k = 0; k < m.getNumOfLines(); ++k) {
            int segment = -1;
            bool reversed = false;
            EXPECT_TRUE(m.getLineIndex(k, segment));
            EXPECT_TRUE(m.getLineOrientation(k, reversed));
            c.push_back(2 * segment + (reversed ? 1 : 0));
        }
        out.push_back(c);
    }
    return out;
}

TEST(FindTemplate, NullTemplateGivesTheSegmentsOnly)
{
    KVProfile p = threeRuns();
    TSFindTemplateParams params = runParams(false);
    QList<LinePP> segments{ seg(9, 9, 9, 9) };
    QList<TSLinesIndecies> matches{ TSLinesIndecies() };
    EXPECT_TRUE(findTemplate(p, nullptr, params, segments, matches));
    ASSERT_EQ(segments.size(), 3);
    EXPECT_TRUE(matches.isEmpty());
    const double starts[] = { 0, 20, 40 };
    for (int k = 0; k < 3; ++k) {
        EXPECT_EQ(segments[k].x1, starts[k]);
        EXPECT_EQ(segments[k].x2, starts[k] + 10);
        EXPECT_EQ(segments[k].y1, 0);
    }
}

TEST(FindTemplate, TemplateOfNoLinesGivesOneMatchOfAllSegmentsForward)
{
    KVProfile p = threeRuns();
    TSFindTemplateParams params = runParams(true);
    QList<LinePP> segments;
    QList<TSLinesIndecies> matches;
    TSTemplate none;
    EXPECT_TRUE(findTemplate(p, &none, params, segments, matches));
    EXPECT_EQ(choicesOf(matches), std::vector<Choice>({ { 0, 2, 4 } }));

    KVProfile empty;
    EXPECT_TRUE(findTemplate(empty, &none, params, segments, matches));
    EXPECT_TRUE(segments.isEmpty());
    ASSERT_EQ(matches.size(), 1);
    EXPECT_EQ(matches[0].getNumOfLines(), 0);
}

TEST(FindTemplate, TwoLinesWithoutConstraintsInBothDirectionModes)
{
    KVProfile p = threeRuns();
    TSTemplate two(2);
    QList<LinePP> segments;
    QList<TSLinesIndecies> matches;
    TSFindTemplateParams forward = runParams(false);
    EXPECT_TRUE(findTemplate(p, &two, forward, segments, matches));
    EXPECT_EQ(choicesOf(matches),
              std::vector<Choice>({ { 0, 2 }, { 0, 4 }, { 2, 0 }, { 2, 4 }, { 4, 0 }, { 4, 2 } }));
    TSFindTemplateParams both = runParams(true);
    EXPECT_TRUE(findTemplate(p, &two, both, segments, matches));
    EXPECT_EQ(matches.size(), 24);
}

TEST(FindTemplate, ConstraintsChooseTheNeighbouringRuns)
{
    KVProfile p = threeRuns();
    TSTemplate two(2);
    two.addConstraint(new TSCEndPointDistance(0, 1, -1e100, 15));
    QList<LinePP> segments;
    QList<TSLinesIndecies> matches;
    TSFindTemplateParams forward = runParams(false);
    EXPECT_TRUE(findTemplate(p, &two, forward, segments, matches));
    EXPECT_EQ(choicesOf(matches), std::vector<Choice>({ { 0, 2 }, { 2, 4 } }));
    TSFindTemplateParams both = runParams(true);
    EXPECT_TRUE(findTemplate(p, &two, both, segments, matches));
    EXPECT_EQ(choicesOf(matches), std::vector<Choice>({ { 0, 2 }, { 2, 4 }, { 3, 1 }, { 5, 3 } }));

    // A first line running towards -x leaves only the reversed pairs.
    two.addConstraint(new TSCInclinationAngle(0, 3, -1e100));
    EXPECT_TRUE(findTemplate(p, &two, both, segments, matches));
    EXPECT_EQ(choicesOf(matches), std::vector<Choice>({ { 3, 1 }, { 5, 3 } }));
}

TEST(FindTemplate, SegmentOfExactlyTheMinimumLengthIsDropped)
{
    KVProfile p = threeRuns();
    TSFindTemplateParams params = runParams(false);
    params.minLineLength = 10;
    QList<LinePP> segments;
    QList<TSLinesIndecies> matches;
    EXPECT_TRUE(findTemplate(p, nullptr, params, segments, matches));
    EXPECT_TRUE(segments.isEmpty());
    params.minLineLength = 9.999;
    EXPECT_TRUE(findTemplate(p, nullptr, params, segments, matches));
    EXPECT_EQ(segments.size(), 3);
}

TEST(FindTemplate, SinglePointContoursGiveNoSegment)
{
    KVProfile p = threeRuns();
    p += KVPointXY(100.0f, 100.0f);
    TSFindTemplateParams params = runParams(false);
    QList<LinePP> segments;
    QList<TSLinesIndecies> matches;
    EXPECT_TRUE(findTemplate(p, nullptr, params, segments, matches));
    EXPECT_EQ(segments.size(), 3);
}

TEST(TSLinesIndecies, AccessorsOutsideTheMatch)
{
    int entries[] = { 4, 7 };
    TSLinesIndecies m(entries, 2);
    int segment = -1;
    bool reversed = true;
    EXPECT_TRUE(m.getLineIndex(1, segment));
    EXPECT_EQ(segment, 3);
    EXPECT_TRUE(m.getLineOrientation(1, reversed));
    EXPECT_TRUE(reversed);
    EXPECT_FALSE(m.getLineIndex(2, segment));
    EXPECT_EQ(segment, 0);
    reversed = true;
    EXPECT_FALSE(m.getLineOrientation(-1, reversed));
    EXPECT_FALSE(reversed);
    EXPECT_EQ(TSLinesIndecies(entries, 0).getNumOfLines(), 0);
    EXPECT_EQ(TSLinesIndecies(entries, -3).getNumOfLines(), 0);
    TSLinesIndecies moved(std::move(m));
    EXPECT_EQ(moved.getNumOfLines(), 2);
    TSLinesIndecies copy;
    copy = moved;
    EXPECT_TRUE(copy.getLineIndex(0, segment));
    EXPECT_EQ(segment, 2);
}

} // namespace
