/*
 * Checks how TSTemplate owns the constraints handed to it. Per these tests, it files each
 * constraint under its highest line and refuses null or any constraint with a line outside the
 * template. It destroys what it holds when lines are dropped, on removal, on reassignment and when
 * it goes away, and copies hold clones of their own. CountingConstraint logs each destruction by
 * id into one static set, which the fixture clears before each TEST_F. Clones draw ids from 1000
 * upward, so a test can tell a clone from a source object.
 */
#include "templates/TSTemplate.h"

#include "TemplateFixtures.h"

#include <gtest/gtest.h>

#include <climits>
#include <cmath>
#include <functional>
#include <memory>
#include <random>
#include <set>

using namespace KVMath;

namespace {

// A constraint on lines `low` and `high` that records its destruction by id.
class CountingConstraint : public TSConstraint
{
public:
    // A function-local static shared by every instance and every test. Only the fixture's SetUp
    // clears it; the plain TESTs below leave it alone.
    static std::set<int>& destroyed()
    {
        static std::set<int> ids;
        return ids;
    }
    // This starts at 1000 and is never reset. Clone ids therefore stay above the hand-picked ids
    // 0–4 that the tests use.
    static int& nextId()
    {
        static int id = 1000;
        return id;
    }

    CountingConstraint(int id, int low, int high) : m_id(id), m_low(low), m_high(high) {}
    // A set absorbs repeats, so tests compare the whole set of destroyed ids.
    ~CountingConstraint() override { destroyed().insert(m_id); }

    // Each clone takes a fresh id, so destroying a clone never logs its source's id.
    TSConstraint* clone() override { return new CountingConstraint(nextId()++, m_low, m_high); }
    bool check(LinePP*, int*) override { return true; }
    int getMaximumLineIndex() override { return std::max(m_low, m_high); }
    QString getType() const override { return QStringLiteral("Counting"); }
    bool save(QMap<QString, QVariant>&) override { return true; }
    bool save(QDataStream&) override { return true; }
    bool load(QMap<QString, QVariant>&) override { return true; }
    bool load(QDataStream&) override { return true; }

    int id() const { return m_id; }

private:
    int m_id;
    int m_low;
    int m_high;
};

int idOf(TSConstraint* c)
{
    // This assumes c is a CountingConstraint. The copy test holds nothing else.
    return static_cast<CountingConstraint*>(c)->id();
}

class TSTemplateOwnership : public ::testing::Test
{
protected:
    void SetUp() override { CountingConstraint::destroyed().clear(); }
    const std::set<int>& destroyed() { return CountingConstraint::destroyed(); }
};

TEST_F(TSTemplateOwnership, FilesUnderTheHighestLineAndRefusesOthers)
{
    TSTemplate t(2);
    auto* onLine1 = new CountingConstraint(1, 1, 0);
    EXPECT_TRUE(t.addConstraint(onLine1));
    EXPECT_EQ(t._getConstraintsForLine(1)->size(), 1);
    EXPECT_TRUE(t._getConstraintsForLine(0)->isEmpty());
    std::unique_ptr<CountingConstraint> onLine2(new CountingConstraint(2, 0, 2));
    EXPECT_FALSE(t.addConstraint(onLine2.get())); // still ours
    EXPECT_FALSE(t.addConstraint(nullptr));
    // Lines past the end, and negative lines, have no list at all rather than an empty one.
    EXPECT_EQ(t._getConstraintsForLine(2), nullptr);
    EXPECT_EQ(t._getConstraintsForLine(-1), nullptr);
    TSTemplate three(3);
    EXPECT_TRUE(three.addConstraint(onLine2.release()));
    EXPECT_EQ(three._getConstraintsForLine(2)->size(), 1);
    // The two accepted constraints are destroyed only when their templates leave scope, after this
    // check.
    EXPECT_TRUE(destroyed().empty());
}

TEST_F(TSTemplateOwnership, ShrinkingDestroysExactlyTheDroppedLinesConstraints)
{
    {
        TSTemplate t(4);
        // Each id equals its constraint's highest line, so the ids destroyed on shrinking name the
        // dropped lines.
        for (int line = 0; line < 4; ++line)
            t.addConstraint(new CountingConstraint(line, 0, line));
        EXPECT_FALSE(t.setTemplateLinesNumber(-1));
        EXPECT_EQ(t.getTemplateLinesNumber(), 4);
        EXPECT_TRUE(t.setTemplateLinesNumber(2));
        EXPECT_EQ(destroyed(), std::set<int>({ 2, 3 }));
        EXPECT_TRUE(t.setTemplateLinesNumber(5));
        EXPECT_EQ(t.getTemplateLinesNumber(), 5);
        EXPECT_TRUE(t._getConstraintsForLine(4)->isEmpty());
        EXPECT_EQ(t.getAllConstraints().size(), 2);
        EXPECT_EQ(destroyed().size(), 2u);
    }
    // Leaving the scope destroys the remaining ids 0 and 1.
    EXPECT_EQ(destroyed(), std::set<int>({ 0, 1, 2, 3 }));
}

TEST_F(TSTemplateOwnership, RemoveDestroysOnlyWhatTheTemplateHolds)
{
    TSTemplate t(2);
    auto* held = new CountingConstraint(1, 0, 1);
    t.addConstraint(held);
    t.addConstraint(new CountingConstraint(2, 0, 0));
    CountingConstraint foreign(3, 0, 1);
    EXPECT_FALSE(t.removeConstraint(&foreign));
    EXPECT_FALSE(t.removeConstraint(nullptr));
    CountingConstraint outside(4, 0, 7);
    EXPECT_FALSE(t.removeConstraint(&outside));
    EXPECT_TRUE(destroyed().empty());
    EXPECT_TRUE(t.removeConstraint(held));
    EXPECT_EQ(destroyed(), std::set<int>({ 1 }));
    // This empties every line but keeps the line count at 2.
    t.removeAllConstraints();
    EXPECT_EQ(destroyed(), std::set<int>({ 1, 2 }));
    EXPECT_EQ(t.getTemplateLinesNumber(), 2);
}

TEST_F(TSTemplateOwnership, CopiesHoldTheirOwnClonesAndSelfAssignmentKeepsEverything)
{
    std::unique_ptr<TSTemplate> source(new TSTemplate(3));
    source->addConstraint(new CountingConstraint(1, 0, 2));
    source->addConstraint(new CountingConstraint(2, 0, 0));
    source->addConstraint(new CountingConstraint(3, 2, 1));

    TSTemplate copy(*source);
    TSTemplate assigned(5);
    assigned.addConstraint(new CountingConstraint(4, 4, 4));
    // Assignment destroys the target's own constraint (id 4) and takes the source's line count of
    // 3.
    assigned = *source;
    EXPECT_EQ(destroyed(), std::set<int>({ 4 }));
    EXPECT_EQ(assigned.getTemplateLinesNumber(), 3);

    for (TSTemplate* t : { &copy, &assigned }) {
        ASSERT_EQ(t->_getConstraintsForLine(2)->size(), 2);
        EXPECT_EQ(t->_getConstraintsForLine(0)->size(), 1);
        for (TSConstraint* c : t->getAllConstraints())
            EXPECT_GE(idOf(c), 1000); // clones, not the source's objects
    }
    // Destroying the source logs 1, 2 and 3 but leaves both copies' clones in place.
    source.reset();
    EXPECT_EQ(destroyed(), std::set<int>({ 1, 2, 3, 4 }));
    EXPECT_EQ(copy.getAllConstraints().size(), 3);

    TSTemplate& same = copy;
    const QList<TSConstraint*> before = copy.getAllConstraints();
    // Self-assignment must keep the same pointers and destroy nothing.
    copy = same;
    EXPECT_EQ(copy.getAllConstraints(), before);
    EXPECT_EQ(destroyed().size(), 4u);
}

TEST(TSTemplate, ConstraintsComeLineByLineInOrder)
{
    TSTemplate t(3);
    auto* a = new TSCLength(2, -1e100, 1);
    auto* b = new TSCLength(0, 1, 2);
    auto* c = new TSCRotationAngle(2, 1, 0, 1, TSCRotationAngle::Any);
    t.addConstraint(a);
    t.addConstraint(b);
    t.addConstraint(c);
    // Expected order is by line, then by order of adding within a line: b first, then a before c.
    EXPECT_EQ(t.getAllConstraints(), QList<TSConstraint*>({ b, a, c }));
}

// Each two-line class on lines (from, to), with random bounds at several scales; the
// bounds play no part in where a template files it.
std::vector<std::function<TSConstraint*(int, int)>> twoLineMakers(std::mt19937& rng)
{
    std::uniform_real_distribution<double> unit(0.0, 1.0);
    // The scale is 10^k for k in −3..3. For example, rng() % 7 == 5 gives 100.
    const double scale = std::pow(10.0, double(int(rng() % 7) - 3));
    const double offset = scale * 10.0 * unit(rng);
    const double lo = offset + scale * unit(rng);
    // hi ≥ lo ≥ offset, so each range is well ordered.
    const double hi = lo + scale * unit(rng);
    // The angle lies in [0, 3), so angle − 1.5 spans [−1.5, 1.5).
    const double angle = float(unit(rng)) * 3.0f;
    return {
        [=](int a, int b) { return new TSCEndPointDistance(a, b, lo, hi); },
        [=](int a, int b) { return new TSCEndPointDistanceWithCheck(a, b, lo, hi); },
        [=](int a, int b) { return new TSCEndPointShiftInDirection(a, b, -hi, hi, angle - 1.5, (a & 1) != 0); },
        [=](int a, int b) { return new TSCRotationAngle(a, b, angle * 0.25, angle, TSCRotationAngle::Positive); },
    };
}

TEST(TSTemplate, RefusesAConstraintWithAnyLineOutsideIt)
{
    // The lower line is the one a plain highest-line test misses: the search then reads
    // before the start of its choice array.
    const std::vector<std::pair<int, int>> outside = { { -1, 1 },     { 2, -1 },      { -7, 0 },  { INT_MIN, 2 },
                                                       { 0, -123457 }, { -2, INT_MIN }, { 0, 3 },   { 3, 1 },
                                                       { INT_MAX, 0 } };
    // A fixed seed keeps the random bounds the same from run to run.
    std::mt19937 rng(20260611);
    for (int round = 0; round < 4; ++round) {
        for (const auto& make : twoLineMakers(rng)) {
            TSTemplate t(3);
            for (const auto& lines : outside) {
                std::unique_ptr<TSConstraint> c(make(lines.first, lines.second));
                const QString type = c->getType();
                const bool added = t.addConstraint(c.get());
                // A wrongly accepted constraint is handed over so it is not deleted twice; the
                // expectation below still fails.
                if (added)
                    c.release(); // the template owns it now
                EXPECT_FALSE(added) << type.toStdString() << " on " << lines.first << ", " << lines.second;
            }
            EXPECT_TRUE(t.getAllConstraints().isEmpty());
            ASSERT_TRUE(t.addConstraint(make(2, 0)));
            ASSERT_TRUE(t.addConstraint(make(1, 1)));
            EXPECT_EQ(t._getConstraintsForLine(2)->size(), 1);
            EXPECT_EQ(t._getConstraintsForLine(1)->size(), 1);
        }
    }
}

} // namespace
