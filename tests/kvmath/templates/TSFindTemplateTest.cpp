/*
 * Tests findTemplate, which turns a point profile into line segments and then lists every match of
 * a template's lines among them. Profiles of straight runs with fixed parameters give predictable
 * segments, so matches are compared as choices of entries, 2 × segment plus 1 when reversed. Each
 * call replaces the segment and match lists it is given. A null template yields segments and no
 * matches, and a template of no lines yields one match of every segment, forward. The last tests
 * run the whole pipeline on random profiles and probe TSLinesIndecies accessors at their edges.
 */
#include "templates/TSFindTemplate.h"

#include "TemplateFixtures.h"

#include <gtest/gtest.h>

#include <random>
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
    // With no refitting and a minimum length of 1, each run yields one segment from its first to
    // its last point.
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
            // Encodes segment and orientation back into one entry: 2 × segment, plus 1 when
            // reversed.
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
    // The stale segment and the placeholder match are replaced, not appended to.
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
    // With no lines to place, the single match lists all three segments in order and forward,
    // though both directions are allowed.
    EXPECT_EQ(choicesOf(matches), std::vector<Choice>({ { 0, 2, 4 } }));

    KVProfile empty;
    // An empty profile still gives one match, of zero lines, and no segments.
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
    // In both directions there are six entries, the second from another segment: 6 × 4 = 24
    // matches.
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
    // Reversed, run 1 ends at (20,0) and run 0 starts at (10,0): also 10 apart, so the reversed
    // neighbours pass too.
    EXPECT_EQ(choicesOf(matches), std::vector<Choice>({ { 0, 2 }, { 2, 4 }, { 3, 1 }, { 5, 3 } }));

    // A first line running towards -x leaves only the reversed pairs.
    two.addConstraint(new TSCInclinationAngle(0, 3, -1e100));
    // The lower bound of 3 lies just under π, so a forward first line, at angle 0, fails.
    EXPECT_TRUE(findTemplate(p, &two, both, segments, matches));
    EXPECT_EQ(choicesOf(matches), std::vector<Choice>({ { 3, 1 }, { 5, 3 } }));
}

TEST(FindTemplate, SegmentOfExactlyTheMinimumLengthIsDropped)
{
    KVProfile p = threeRuns();
    TSFindTemplateParams params = runParams(false);
    // Each run is exactly 10 long, and a segment exactly the minimum length is dropped, so the
    // length must exceed the minimum.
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
    // A point far beyond the contour gap forms a one-point contour, which adds no segment.
    p += KVPointXY(100.0f, 100.0f);
    TSFindTemplateParams params = runParams(false);
    QList<LinePP> segments;
    QList<TSLinesIndecies> matches;
    EXPECT_TRUE(findTemplate(p, nullptr, params, segments, matches));
    EXPECT_EQ(segments.size(), 3);
}

// Degenerate input (repeated points, collinear runs, spikes) through every stage:
// each match names distinct used segments.
TEST(FindTemplate, RandomProfilesGiveValidMatches)
{
    // A fixed seed keeps the 300 profiles the same on every run.
    std::mt19937 rng(1219);
    TSTemplate t(3);
    t.addConstraint(new TSCLength(0, 0.5, -1e100));
    t.addConstraint(new TSCEndPointDistance(0, 1, -1e100, 3));
    t.addConstraint(new TSCRotationAngle(1, 2, -1e100, 2, TSCRotationAngle::Any));
    t.addConstraint(new TSCEndPointShiftInDirection(0, 2, -5, 5, 0.5, false));
    for (int round = 0; round < 300; ++round) {
        KVProfile p;
        const int n = int(rng() % 60);
        float x = 0, y = 0;
        for (int i = 0; i < n; ++i) {
            switch (rng() % 4) {
            case 0: break; // repeat the point
            case 1: x += 1; break;
            case 2: y += float(int(rng() % 7) - 3); break;
            default: x += float(rng() % 100) / 50.0f; y += float(int(rng() % 100) - 50) / 50.0f;
            }
            p += KVPointXY(x, y);
        }
        TSFindTemplateParams params;
        params.contourGap = 1.0 + rng() % 4;
        // The parameters include a negative deviation, -1 refit passes and a zero minimum length.
        params.lineMaxDeviation = (int(rng() % 5) - 1) * 0.2;
        params.refitPasses = int(rng() % 4) - 1;
        params.minLineLength = (rng() % 3) * 0.5;
        params.bothDirections = rng() % 2;
        params.cornerSplitFactor = rng() % 2 ? 1e300 : 0.05;
        QList<LinePP> segments;
        QList<TSLinesIndecies> matches;
        // findTemplate must succeed on every profile, however degenerate.
        ASSERT_TRUE(findTemplate(p, &t, params, segments, matches));
        for (const TSLinesIndecies& m : matches) {
            ASSERT_EQ(m.getNumOfLines(), 3);
            std::vector<int> used;
            for (int k = 0; k < 3; ++k) {
                int s = -1;
                // Each segment index must lie within the segment list and occur once per match.
                m.getLineIndex(k, s);
                EXPECT_GE(s, 0);
                EXPECT_LT(s, segments.size());
                for (int u : used)
                    EXPECT_NE(u, s);
                used.push_back(s);
            }
        }
    }
}

TEST(TSLinesIndecies, AccessorsOutsideTheMatch)
{
    int entries[] = { 4, 7 };
    TSLinesIndecies m(entries, 2);
    int segment = -1;
    bool reversed = true;
    EXPECT_TRUE(m.getLineIndex(1, segment));
    // Entry 7 decodes to segment 3, reversed.
    EXPECT_EQ(segment, 3);
    EXPECT_TRUE(m.getLineOrientation(1, reversed));
    EXPECT_TRUE(reversed);
    // An index outside the match returns false and resets segment to 0, and reversed to false.
    EXPECT_FALSE(m.getLineIndex(2, segment));
    EXPECT_EQ(segment, 0);
    reversed = true;
    EXPECT_FALSE(m.getLineOrientation(-1, reversed));
    EXPECT_FALSE(reversed);
    EXPECT_EQ(TSLinesIndecies(entries, 0).getNumOfLines(), 0);
    // A count of zero or below yields a match of no lines.
    EXPECT_EQ(TSLinesIndecies(entries, -3).getNumOfLines(), 0);
    TSLinesIndecies moved(std::move(m));
    EXPECT_EQ(moved.getNumOfLines(), 2);
    TSLinesIndecies copy;
    copy = moved;
    EXPECT_TRUE(copy.getLineIndex(0, segment));
    EXPECT_EQ(segment, 2);
}

} // namespace
