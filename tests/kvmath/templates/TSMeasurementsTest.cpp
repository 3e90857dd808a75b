// Measurements on template matches: the nine classes, result slots, copies, the
// measurement list and the registry.

#include "MeasurementFixtures.h"

#include <gtest/gtest.h>

#include <cmath>
#include <memory>

using namespace KVMath;

namespace {

const double kPi = 3.14159265358979323846;
// Pi rounded through float and widened back to double; the expected swept angles of
// TSUMAngleBetweenLines are built on it, and DOUBLE_EQ allows only four ULPs, far less than the
// float rounding of pi.
const double kPiF = double(3.14159265358979f);

// Both coordinates within tol; the default 1e-12 leaves room for the rounding of trigonometry and
// interpolation, far below any coordinate step used here.
void expectPoint(const KVVector2D<double>& p, double x, double y, double tol = 1e-12)
{
    EXPECT_NEAR(p.x, x, tol);
    EXPECT_NEAR(p.y, y, tol);
}

// Exact equality: a point that was never measured, or was reset by a failed measure, must hold
// TSUM_UNSET itself in both coordinates.
void expectUnset(const KVVector2D<double>& p)
{
    EXPECT_EQ(p.x, TSUM_UNSET);
    EXPECT_EQ(p.y, TSUM_UNSET);
}

} // namespace

// Match entry 3 is segment 1 run backwards (across these tests, entry e picks segment e / 2,
// reversed when e is odd). Yet the result line keeps the segment's stored endpoints (1, 2) to (4,
// 6), and the length is hypot(3, 4) = 5.
TEST(TSUMLength, ReversedMatchKeepsTheStoredOrder)
{
    // Segment 0 is a point-sized filler, so the measured segment sits at index 1.
    QList<LinePP> segments{ seg(9, 9, 9, 9), seg(1, 2, 4, 6) };
    TSLinesIndecies match = matchOf({ 3 });
    TSUMLength m(0, "L");
    ASSERT_TRUE(m.measure(segments, match));
    EXPECT_TRUE(m.isValid());
    EXPECT_DOUBLE_EQ(m.getLength(), 5.0);
    // A length reports exactly one result line and neither points nor angles.
    const TSUniformResults r = m.getUniformResult();
    ASSERT_EQ(r.resultLines.size(), 1);
    EXPECT_TRUE(r.resultPoints.isEmpty());
    EXPECT_TRUE(r.resultAngles.isEmpty());
    expectPoint(r.resultLines[0].p1, 1, 2);
    expectPoint(r.resultLines[0].p2, 4, 6);
    EXPECT_DOUBLE_EQ(r.resultLines[0].value, 5.0);
    // The name is checked by its text and then as the very QString pointer held by slot 0, so
    // renaming the slot renames the result.
    EXPECT_EQ(*r.resultLines[0].name, "L");
    EXPECT_EQ(r.resultLines[0].name, m.getUniformResultsInfoAll()[0].first);
}

TEST(TSUMInclinationAngle, DirectionsOfTheDirectedLine)
{
    // Each case gives a segment, a match entry (0 forward, 1 reversed) and the expected angle of
    // the directed line.
    struct Case
    {
        LinePP s;
        int entry;
        double angle;
    };
    // Angles follow atan2 of the directed line: -x gives pi rather than -pi, and (1, 1) to (2, 2)
    // reversed runs along (-1, -1), giving -3pi/4.
    const Case cases[] = {
        { seg(0, 0, 2, 0), 0, 0.0 },         { seg(0, 0, -2, 0), 0, kPi },
        { seg(0, 0, 0, -2), 0, -kPi / 2 },   { seg(0, 0, 0, 2), 0, kPi / 2 },
        { seg(0, 0, 2, 0), 1, kPi },         { seg(1, 1, 2, 2), 1, -3 * kPi / 4 },
    };
    for (const Case& c : cases) {
        QList<LinePP> segments{ c.s };
        TSLinesIndecies match = matchOf({ c.entry });
        TSUMInclinationAngle m(0, "a");
        ASSERT_TRUE(m.measure(segments, match));
        // A tolerance of 1e-15 demands the exact angle up to rounding, e.g. exactly pi for the
        // reversed horizontal.
        EXPECT_NEAR(m.getAngle(), c.angle, 1e-15);
        const TSUniformResultAngle r = m.getUniformResult().resultAngles.value(0);
        // The result angle is drawn at the directed line's start S: p2 lies one segment length L
        // from S along +x, and p3 is the directed line's end E, so p2, S and p3 show the
        // inclination.
        const double L = std::hypot(c.s.x2 - c.s.x1, c.s.y2 - c.s.y1);
        const KVVector2D<double> S = c.entry ? KVVector2D<double>(c.s.x2, c.s.y2) : KVVector2D<double>(c.s.x1, c.s.y1);
        const KVVector2D<double> E = c.entry ? KVVector2D<double>(c.s.x1, c.s.y1) : KVVector2D<double>(c.s.x2, c.s.y2);
        expectPoint(r.p1, S.x, S.y);
        expectPoint(r.p2, S.x + L, S.y);
        expectPoint(r.p3, E.x, E.y, 1e-12);
        // Exact equality: the reported value is the same double the getter returns.
        EXPECT_EQ(r.value, m.getAngle());
    }
}

// Entry 1 runs the segment from (4, 2) to (0, 0), and the position t is taken from that start. t =
// 0.5 gives (2, 1), t = 0 gives the start (4, 2), and t = 2 goes past the end to (4, 2) + 2 * (-4,
// -2) = (-4, -2).
TEST(TSUMLinePoint, PositionAlongTheDirectedLine)
{
    QList<LinePP> segments{ seg(0, 0, 4, 2) };
    TSLinesIndecies reversed = matchOf({ 1 });
    TSUMLinePoint m(0, 0.5, "p");
    // Before any measure the point is unset.
    expectUnset(m.getPoint());
    ASSERT_TRUE(m.measure(segments, reversed));
    expectPoint(m.getPoint(), 2, 1);
    m.setPosition(0.0);
    ASSERT_TRUE(m.measure(segments, reversed));
    expectPoint(m.getPoint(), 4, 2);
    m.setPosition(2.0); // extrapolates
    ASSERT_TRUE(m.measure(segments, reversed));
    expectPoint(m.getPoint(), -4, -2);
    // The reported point follows only the latest measure.
    ASSERT_EQ(m.getUniformResult().resultPoints.size(), 1);
    expectPoint(m.getUniformResult().resultPoints[0].point, -4, -2);
}

TEST(TSUMLinesIntersection, CrossingAndParallelLines)
{
    QList<LinePP> segments{ seg(0, 1, 4, 1), seg(2, -3, 2, -1), seg(0, 5, 4, 5) };
    TSLinesIndecies match = matchOf({ 0, 3, 4 });
    TSUMLinesIntersection m(0, 1, "x");
    ASSERT_TRUE(m.measure(segments, match));
    expectPoint(m.getIntersectionPoint(), 2, 1);
    // Positions 0 and 2 now pick entries 0 and 4, the horizontals y = 1 and y = 5.
    m.setMeasureLinesIndex(0, 2);
    ASSERT_TRUE(m.measure(segments, match));
    // Parallel lines still leave the measurement valid; what marks them is a point that is not
    // finite in both coordinates.
    EXPECT_TRUE(m.isValid());
    EXPECT_FALSE(std::isfinite(m.getIntersectionPoint().x) && std::isfinite(m.getIntersectionPoint().y));
}

// The two flags choose the start (true) or end (false) of each directed line, and the position
// runs from the first chosen point toward the second.
TEST(TSUMPointBetween2Points, EndsChosenOnTheDirectedLines)
{
    QList<LinePP> segments{ seg(0, 0, 2, 0), seg(10, 10, 10, 20) };
    TSLinesIndecies match = matchOf({ 0, 3 }); // second reversed: runs from (10, 20) to (10, 10)
    TSUMPointBetween2Points m(0, 1, false, true, 0.5, "b");
    // Before measuring the point is (0, 0), whereas TSUMLinePoint starts unset.
    expectPoint(m.getPoint(), 0, 0); // before any measure
    ASSERT_TRUE(m.measure(segments, match));
    // Midpoint of (2, 0) and (10, 20): ((2 + 10) / 2, (0 + 20) / 2) = (6, 10).
    expectPoint(m.getPoint(), 6, 10); // end (2, 0) to start (10, 20)
    m.setPointsChoice(true, false);
    m.setPosition(1.0);
    ASSERT_TRUE(m.measure(segments, match));
    expectPoint(m.getPoint(), 10, 10);
    TSLinesIndecies short_ = matchOf({ 0 });
    EXPECT_FALSE(m.measure(segments, short_));
    expectUnset(m.getPoint());
}

TEST(TSUMRotationAngle, TurnsAndParallelLines)
{
    struct Case
    {
        LinePP to;
        double angle;
        TSUMRotationAngle::Direction dir;
    };
    const Case cases[] = {
        { seg(5, -5, 5, 5), kPi / 2, TSUMRotationAngle::Positive },
        { seg(5, 5, 5, -5), kPi / 2, TSUMRotationAngle::Negative },
        { seg(0, 3, 7, 3), 0.0, TSUMRotationAngle::Negative },
        { seg(7, 3, 0, 3), kPi, TSUMRotationAngle::Negative },
    };
    for (const Case& c : cases) {
        QList<LinePP> segments{ seg(0, 0, 10, 0), c.to };
        TSLinesIndecies match = matchOf({ 0, 2 });
        TSUMRotationAngle m(0, 1, "r");
        // Before any measure the direction reads NotMeasured.
        EXPECT_EQ(m.getDirection(), TSUMRotationAngle::NotMeasured);
        ASSERT_TRUE(m.measure(segments, match));
        EXPECT_NEAR(m.getAngle(), c.angle, 1e-15);
        EXPECT_EQ(m.getDirection(), c.dir);
        const TSUniformResultAngle r = m.getUniformResult().resultAngles.value(0);
        if (c.angle == kPi / 2) {
            expectPoint(r.p1, 5, 0);
            expectPoint(r.p2, 15, 0);
            expectPoint(r.p3, 5, c.dir == TSUMRotationAngle::Positive ? 10 : -10);
        } else {
            // Parallel lines have no crossing, so the result's vertex is not finite.
            EXPECT_FALSE(std::isfinite(r.p1.x) && std::isfinite(r.p1.y));
        }
    }
}

TEST(TSUMAngleBetweenLines, SweptAngleAndResultPoints)
{
    QList<LinePP> segments{ seg(0, 0, 10, 0), seg(5, -5, 5, 5) };
    TSLinesIndecies up = matchOf({ 0, 2 });
    TSUMAngleBetweenLines m(0, 1, "ab");
    ASSERT_TRUE(m.measure(segments, up));
    EXPECT_DOUBLE_EQ(m.getAngle(), kPiF + kPi / 2);
    const TSUniformResultAngle r = m.getUniformResult().resultAngles.value(0);
    expectPoint(r.p1, 5, 0);
    expectPoint(r.p2, 0, 0);
    expectPoint(r.p3, 5, 5);
    TSLinesIndecies down = matchOf({ 0, 3 });
    ASSERT_TRUE(m.measure(segments, down));
    EXPECT_DOUBLE_EQ(m.getAngle(), kPiF - kPi / 2);
    expectPoint(m.getUniformResult().resultAngles.value(0).p3, 5, -5);
    // Entry 8 names segment 4, which does not exist: the measure fails, the angle is reset to
    // unset and no result angle is reported.
    TSLinesIndecies outside = matchOf({ 0, 8 });
    EXPECT_FALSE(m.measure(segments, outside));
    EXPECT_EQ(m.getAngle(), TSUM_UNSET);
    EXPECT_TRUE(m.getUniformResult().resultAngles.isEmpty());
}

// The shift is the projection of Q - P on the measuring direction, which is the reference line's
// direction turned by the direction angle; the result line runs from P to P moved by the shift.
TEST(TSUMEndPointShiftInDirection, ShiftAlongAndAcrossTheReference)
{
    QList<LinePP> segments{ seg(0, 0, 10, 0), seg(3, 4, 6, 8) };
    TSLinesIndecies match = matchOf({ 0, 2 });
    // P = end of line 0 (10, 0), Q = start of line 1 (3, 4); reference line 0 along +x.
    TSUMEndPointShiftInDirection m(0, 1, false, true, 0, false, 0.0, "s");
    ASSERT_TRUE(m.measure(segments, match));
    // (3 - 10, 4 - 0) . (1, 0) = -7, so the result line ends at (10, 0) + (-7, 0) = (3, 0).
    EXPECT_DOUBLE_EQ(m.getShift(), -7.0);
    const TSUniformResultLine r = m.getUniformResult().resultLines.value(0);
    expectPoint(r.p1, 10, 0);
    expectPoint(r.p2, 3, 0);
    EXPECT_DOUBLE_EQ(r.value, -7.0);

    // A reversed reference points along -x, so the same points give +7.
    m.setLineReferenceReversed(true);
    ASSERT_TRUE(m.measure(segments, match));
    EXPECT_DOUBLE_EQ(m.getShift(), 7.0);

    m.setLineReferenceReversed(false);
    // Turning the direction by pi/2, from +x to +y, measures the height difference 4 - 0 = 4.
    m.setDirectionAngle(kPi / 2);
    ASSERT_TRUE(m.measure(segments, match));
    EXPECT_NEAR(m.getShift(), 4.0, 1e-12);

    m.setPointsChoice(true, true);
    m.setMeasureLinesIndecies(1, 1, 0);
    ASSERT_TRUE(m.measure(segments, match));
    EXPECT_EQ(m.getShift(), 0.0);
}

// The far point is the endpoint with the largest projection on the direction, the near point the
// smallest. With direction (0, 1), three endpoints tie at y = 5 and the first in segment order,
// (1, 5), wins, while (0, 0) is the lowest. An empty match is enough.
TEST(TSUMFarLineInDirection, FarthestEndPointAndTies)
{
    QList<LinePP> segments{ seg(0, 0, 1, 5), seg(7, 5, 9, 1), seg(3, 2, 4, 5) };
    TSLinesIndecies none;
    TSUMFarLineInDirection m(KVVector2D<double>(0, 1), "far", "near", "angle");
    ASSERT_TRUE(m.measure(segments, none));
    expectPoint(m.getFarPoint(), 1, 5);
    expectPoint(m.getNearPoint(), 0, 0);
    const TSUniformResults r = m.getUniformResult();
    // Results come as the far point and then the near point, each named by its slot, plus one
    // angle.
    ASSERT_EQ(r.resultPoints.size(), 2);
    ASSERT_EQ(r.resultAngles.size(), 1);
    EXPECT_EQ(*r.resultPoints[0].name, "far");
    EXPECT_EQ(*r.resultPoints[1].name, "near");
    // The angle value is atan2(5, 1), the direction from (0, 0) to (1, 5), and its vertex p1 is
    // (0, 0).
    EXPECT_NEAR(r.resultAngles[0].value, std::atan2(5.0, 1.0), 1e-15);
    expectPoint(r.resultAngles[0].p1, 0, 0);

    // A zero direction makes every projection 0; the far point is then the very first endpoint (0,
    // 0), and the near point is (1, 5).
    TSUMFarLineInDirection zero(KVVector2D<double>(0, 0));
    ASSERT_TRUE(zero.measure(segments, none));
    expectPoint(zero.getFarPoint(), 0, 0);
    expectPoint(zero.getNearPoint(), 1, 5);

    // A default object has no direction and refuses to measure; an empty segment list fails too,
    // resetting the far point and the validity.
    TSUMFarLineInDirection unset;
    EXPECT_FALSE(unset.measure(segments, none));
    QList<LinePP> empty;
    EXPECT_FALSE(m.measure(empty, none));
    expectUnset(m.getFarPoint());
    EXPECT_FALSE(m.isValid());
}

// Unit vectors of equal or opposite directions may have a dot product just past ±1.
TEST(TSUMAngles, ParallelAndOppositeSegmentsGiveFiniteAngles)
{
    // Covers 3600 directions a tenth of a degree apart, offset by 0.1234 so none lies exactly on
    // an axis. The two segments differ in place and length but share the direction, and entry 3
    // reverses the second, so the rotation must be 0 or pi.
    for (int k = 0; k < 3600; ++k) {
        const double phi = k * 2 * kPi / 3600 + 0.1234;
        const double c = std::cos(phi), s = std::sin(phi);
        QList<LinePP> segments{ seg(0.3, -1.7, 0.3 + 3.7 * c, -1.7 + 3.7 * s),
                                seg(2.1, 5.5, 2.1 + 0.29 * c, 5.5 + 0.29 * s) };
        // Entries 2 and 3 are segment 1 forward and reversed; it sits at match position 1, the
        // line each measurement reads second.
        for (int entry : { 2, 3 }) {
            TSLinesIndecies match = matchOf({ 0, entry });
            TSUMRotationAngle rotation(0, 1);
            TSUMAngleBetweenLines between(0, 1);
            TSUMInclinationAngle inclination(1);
            ASSERT_TRUE(rotation.measure(segments, match));
            ASSERT_TRUE(between.measure(segments, match));
            ASSERT_TRUE(inclination.measure(segments, match));
            // Streaming phi shows the failing direction in the message.
            ASSERT_TRUE(std::isfinite(rotation.getAngle())) << phi;
            ASSERT_TRUE(std::isfinite(between.getAngle())) << phi;
            ASSERT_TRUE(std::isfinite(inclination.getAngle())) << phi;
            ASSERT_NEAR(rotation.getAngle(), entry == 2 ? 0.0 : kPi, 1e-7);
        }
    }
}

// Each failure must clear the length, the validity and every result list.
TEST(TSUniformMeasurement, FailedLookupsResetTheMeasurement)
{
    QList<LinePP> segments{ seg(0, 0, 3, 4), seg(1, 1, 2, 2) };
    TSUMLength m(0, "L");
    TSLinesIndecies good = matchOf({ 0 });
    ASSERT_TRUE(m.measure(segments, good));
    // Outside the match, beyond the segments, negative segment indices.
    for (const std::vector<int>& entries :
         std::vector<std::vector<int>>{ {}, { 4 }, { 5 }, { -2 }, { -3 }, { -100 } }) {
        TSLinesIndecies bad = matchOf(entries);
        EXPECT_FALSE(m.measure(segments, bad));
        EXPECT_FALSE(m.isValid());
        EXPECT_EQ(m.getLength(), TSUM_UNSET);
        const TSUniformResults r = m.getUniformResult();
        EXPECT_TRUE(r.resultLines.isEmpty() && r.resultPoints.isEmpty() && r.resultAngles.isEmpty());
        // Re-measuring with the good match before the next case makes each failure start from a
        // filled, valid result.
        ASSERT_TRUE(m.measure(segments, good));
    }
    // A negative measure line index fails even with a good match.
    TSUMLength negativeLine(-1);
    EXPECT_FALSE(negativeLine.measure(segments, good));
}

// Turning off a slot's flag keeps the computation: the value and validity stand, and only the
// reported results drop it.
TEST(TSUniformMeasurement, SwitchedOffSlotIsComputedButNotReported)
{
    QList<LinePP> segments{ seg(0, 0, 3, 4) };
    TSLinesIndecies match = matchOf({ 0 });
    TSUMLength m(0, "L");
    *m.getUniformResultsInfoAll()[0].second = false;
    ASSERT_TRUE(m.measure(segments, match));
    EXPECT_TRUE(m.isValid());
    EXPECT_DOUBLE_EQ(m.getLength(), 5.0);
    const TSUniformResults r = m.getUniformResult();
    EXPECT_TRUE(r.resultLines.isEmpty() && r.resultPoints.isEmpty() && r.resultAngles.isEmpty());
}

// Loaded with empty slot lists, a length has no slot to name its result: it still measures 5 but
// reports no result line.
TEST(TSUniformMeasurement, MissingSlotSkipsItsResult)
{
    QMap<QString, QVariant> map;
    map.insert("pointsInfos", QVariantList());
    map.insert("linesInfos", QVariantList());
    map.insert("anglesInfos", QVariantList());
    map.insert("measureLineIndex", 0);
    TSUMLength m;
    ASSERT_TRUE(m.load(map));
    QList<LinePP> segments{ seg(0, 0, 3, 4) };
    TSLinesIndecies match = matchOf({ 0 });
    EXPECT_TRUE(m.measure(segments, match));
    EXPECT_DOUBLE_EQ(m.getLength(), 5.0);
    EXPECT_TRUE(m.getUniformResult().resultLines.isEmpty());
}

// Clone, copy constructor and assignment must each give results named by the copy's own slots. The
// near point's name is the copy's slot 1 and the angle's is its slot 2, both apart from the
// source's strings, and the switched-off flag is copied.
TEST(TSUniformMeasurement, CopiesNameResultsWithTheirOwnSlots)
{
    QList<LinePP> segments{ seg(0, 0, 1, 5), seg(7, 5, 9, 1) };
    TSLinesIndecies none;
    TSUMFarLineInDirection source(KVVector2D<double>(0, 1), "far", "near", "angle");
    *source.getUniformResultsInfoAll()[0].second = false; // the near point becomes result 0
    ASSERT_TRUE(source.measure(segments, none));
    ASSERT_EQ(source.getUniformResult().resultPoints.size(), 1);

    std::unique_ptr<TSMeasurement> cloned(source.clone());
    TSUMFarLineInDirection copied(source);
    TSUMFarLineInDirection assigned;
    assigned = source;
    for (TSMeasurement* m : { cloned.get(), static_cast<TSMeasurement*>(&copied), static_cast<TSMeasurement*>(&assigned) }) {
        auto* u = dynamic_cast<TSUniformMeasurement*>(m);
        ASSERT_NE(u, nullptr);
        const auto slots_ = u->getUniformResultsInfoAll();
        const TSUniformResults r = u->getUniformResult();
        ASSERT_EQ(r.resultPoints.size(), 1);
        EXPECT_EQ(r.resultPoints[0].name, slots_[1].first);
        EXPECT_EQ(r.resultAngles[0].name, slots_[2].first);
        EXPECT_NE(slots_[1].first, source.getUniformResultsInfoAll()[1].first);
        EXPECT_FALSE(*slots_[0].second);
        EXPECT_TRUE(m->isValid());
    }
    // The computed far point is copied although it is not reported.
    expectPoint(copied.getFarPoint(), 1, 5);
}

TEST(TSUniformMeasurement, ForeignNamesStayAsTheyAre)
{
    // A result name that is no slot of the source is kept by a copy.
    class Probe : public TSUMLength
    {
    public:
        using TSUMLength::TSUMLength;
        // results is reachable from a subclass; the appended line names a QString outside every
        // slot.
        void addForeign(QString* name) { results.resultLines.append(TSUniformResultLine({}, {}, 1.0, name)); }
    };
    QString foreign("outside");
    Probe p(0, "L");
    p.addForeign(&foreign);
    Probe copy(p);
    // The copy keeps the same pointer, since there is no slot to redirect it to.
    EXPECT_EQ(copy.getUniformResult().resultLines.value(0).name, &foreign);
}

TEST(TSMeasurementList, CopyOutlivesItsSource)
{
    QList<LinePP> segments{ seg(0, 0, 3, 4), seg(0, 0, 0, 2) };
    TSLinesIndecies match = matchOf({ 0, 2 });
    auto source = std::make_unique<TSMeasurementList>();
    source->measurements.append(new TSUMLength(0, "len"));
    source->measurements.append(new TSUMInclinationAngle(1, "incl"));
    // evalLinesSet measures both members: segment 0 gives the length 5, and the inclination reads
    // match position 1, entry 2, segment 1.
    ASSERT_TRUE(evalLinesSet(segments, match, *source));

    TSMeasurementList copy(*source);
    TSMeasurementList assigned;
    assigned.measurements.append(new TSUMLength(5, "old"));
    // Assignment replaces the old member rather than appending to it, so two members remain.
    assigned = *source;
    ASSERT_EQ(assigned.measurements.size(), 2);

    *copy.getUniformResultsInfo()[0].first = "renamed";
    // Renaming the copy's slot leaves the source's text alone, so the slots are separate strings.
    EXPECT_EQ(*source->getUniformResultsInfo()[0].first, "len");
    // The copies are read after the source is gone, so every name they use must point into their
    // own slots.
    source.reset();

    for (TSMeasurementList* list : { &copy, &assigned }) {
        const auto infos = list->getUniformResultsInfo();
        ASSERT_EQ(infos.size(), 2);
        auto* length = dynamic_cast<TSUMLength*>(list->measurements[0]);
        ASSERT_NE(length, nullptr);
        EXPECT_DOUBLE_EQ(length->getLength(), 5.0);
        const TSUniformResults r = length->getUniformResult();
        ASSERT_EQ(r.resultLines.size(), 1);
        // Each result's name is the pointer of the matching slot in the list-wide info, in member
        // order.
        EXPECT_EQ(r.resultLines[0].name, infos[0].first);
        auto* incl = dynamic_cast<TSUMInclinationAngle*>(list->measurements[1]);
        ASSERT_NE(incl, nullptr);
        EXPECT_EQ(incl->getUniformResult().resultAngles.value(0).name, infos[1].first);
        EXPECT_EQ(*infos[1].first, "incl");
    }
    // The rename stayed in the copy; assigned was taken before it and still reads len.
    EXPECT_EQ(*copy.getUniformResultsInfo()[0].first, "renamed");
    EXPECT_EQ(*assigned.getUniformResultsInfo()[0].first, "len");
}

// getUniformResultsInfo gathers the slots of the uniform members in list order and skips members
// like Plain, which derive only from TSMeasurement. Here that gives L, then F, N and A in the far
// measurement's slot order.
TEST(TSMeasurementList, InfoOrderAndNonUniformMembers)
{
    class Plain : public TSMeasurement
    {
    public:
        bool measure(QList<LinePP>&, TSLinesIndecies&) override { return true; }
        bool isValid() override { return true; }
        QString getType() const override { return "Plain"; }
        TSMeasurement* clone() override { return new Plain; }
        bool save(QMap<QString, QVariant>&) override { return true; }
        bool save(QDataStream&) override { return true; }
        bool load(QMap<QString, QVariant>&) override { return true; }
        bool load(QDataStream&) override { return true; }
    };
    // On an empty list both getters return empty lists, and removeAllMeasurements leaves the list
    // empty.
    TSMeasurementList list;
    EXPECT_TRUE(list.getAllMeasurements().isEmpty());
    EXPECT_TRUE(list.getUniformResultsInfo().isEmpty());
    list.removeAllMeasurements();
    EXPECT_TRUE(list.measurements.isEmpty());

    auto* length = new TSUMLength(0, "L");
    auto* far = new TSUMFarLineInDirection(KVVector2D<double>(1, 0), "F", "N", "A");
    list.measurements.append(length);
    list.measurements.append(new Plain);
    list.measurements.append(far);
    const auto infos = list.getUniformResultsInfo();
    ASSERT_EQ(infos.size(), 4);
    EXPECT_EQ(*infos[0].first, "L");
    EXPECT_EQ(*infos[1].first, "F");
    EXPECT_EQ(*infos[2].first, "N");
    EXPECT_EQ(*infos[3].first, "A");
    // The entries are the members' own slot pointers.
    EXPECT_EQ(infos[0].first, length->getUniformResultsInfoAll()[0].first);
    EXPECT_EQ(list.getAllMeasurements(), list.measurements);
}

// evalLinesSet returns false if any member fails, but it measures every member: TSUMLength(3)
// fails on a one-entry match, while TSUMLength(0) after it is still measured. An empty list
// succeeds.
TEST(TSMeasurementList, EvalLinesSetRunsOnAfterAFailure)
{
    QList<LinePP> segments{ seg(0, 0, 3, 4) };
    TSLinesIndecies match = matchOf({ 0 });
    TSMeasurementList list;
    EXPECT_TRUE(evalLinesSet(segments, match, list));
    list.measurements.append(new TSUMLength(3));
    list.measurements.append(new TSUMLength(0));
    EXPECT_FALSE(evalLinesSet(segments, match, list));
    EXPECT_FALSE(list.measurements[0]->isValid());
    EXPECT_TRUE(list.measurements[1]->isValid());

    // A null member fails without stopping the others, and copies as null.
    delete list.measurements[0];
    // The member is freed before its place is nulled; from here the list holds a null pointer.
    list.measurements[0] = nullptr;
    // The null member makes the run fail while the other member is still measured.
    EXPECT_FALSE(evalLinesSet(segments, match, list));
    EXPECT_TRUE(list.measurements[1]->isValid());
    // Copying keeps the null in place, and the info list holds only the surviving length's slot.
    TSMeasurementList copy(list);
    ASSERT_EQ(copy.measurements.size(), 2);
    EXPECT_EQ(copy.measurements[0], nullptr);
    EXPECT_TRUE(copy.getUniformResultsInfo().size() == 1);
}

TEST(TSManagerOfMeasurements, RegistersOncePerTypeAndClones)
{
    TSManagerOfMeasurements manager;
    EXPECT_FALSE(manager.registerMeasurement(nullptr));
    auto* first = new TSUMLength(4, "first");
    ASSERT_TRUE(manager.registerMeasurement(first));
    TSUMLength second(7, "second");
    EXPECT_FALSE(manager.registerMeasurement(&second));
    EXPECT_EQ(manager.prototypes.value("Length"), first);

    std::unique_ptr<TSMeasurement> a(manager.getMeasurement("Length"));
    std::unique_ptr<TSMeasurement> b(manager.getMeasurement("Length"));
    ASSERT_TRUE(a && b);
    EXPECT_NE(a.get(), b.get());
    EXPECT_NE(a.get(), first);
    int line = 0;
    // getMeasureLineIndex writes through its out parameter.
    static_cast<TSUMLength*>(a.get())->getMeasureLineIndex(line);
    EXPECT_EQ(line, 4);
    // An unregistered type yields null.
    EXPECT_EQ(manager.getMeasurement("Angle"), nullptr);

    // Copies own clones: each registry deletes its own prototypes.
    TSManagerOfMeasurements copy(manager);
    TSManagerOfMeasurements assigned;
    assigned.registerMeasurement(new TSUMInclinationAngle);
    // Assignment drops assigned's own inclination prototype, leaving only Length.
    assigned = manager;
    for (TSManagerOfMeasurements* m : { &copy, &assigned }) {
        ASSERT_EQ(m->prototypes.keys(), QStringList{ "Length" });
        EXPECT_NE(m->prototypes.value("Length"), first);
    }
}

// Each copyable type is assigned to itself through an alias pointer; contents, names and slot
// links must come out unchanged.
TEST(SelfAssignment, EveryCopyableTypeStaysIntact)
{
    QList<LinePP> segments{ seg(0, 0, 3, 4) };
    TSLinesIndecies match = matchOf({ 0 });

    TSMeasurementList list;
    list.measurements.append(new TSUMLength(0, "L"));
    TSMeasurementList* listAlias = &list;
    list = *listAlias;
    ASSERT_EQ(list.measurements.size(), 1);
    EXPECT_EQ(*list.getUniformResultsInfo()[0].first, "L");

    TSUniformResultsInfos infos;
    infos.linesInfos.append(qMakePair(new QString("n"), new bool(false)));
    TSUniformResultsInfos* infosAlias = &infos;
    infos = *infosAlias;
    ASSERT_EQ(infos.linesInfos.size(), 1);
    EXPECT_EQ(*infos.linesInfos[0].first, "n");
    EXPECT_FALSE(*infos.linesInfos[0].second);

    TSUMLength length(0, "L");
    ASSERT_TRUE(length.measure(segments, match));
    TSUMLength* lengthAlias = &length;
    length = *lengthAlias;
    // The self-assigned length's result must still point at its own slot.
    EXPECT_EQ(length.getUniformResult().resultLines.value(0).name, length.getUniformResultsInfoAll()[0].first);
    EXPECT_EQ(*length.getUniformResult().resultLines.value(0).name, "L");

    TSUMFarLineInDirection far(KVVector2D<double>(1, 1), "f", "n", "a");
    TSUMFarLineInDirection* farAlias = &far;
    far = *farAlias;
    EXPECT_EQ(far.getUniformResultsInfoAll().size(), 3);

    TSManagerOfMeasurements manager;
    manager.registerMeasurement(new TSUMLength);
    TSManagerOfMeasurements* managerAlias = &manager;
    manager = *managerAlias;
    std::unique_ptr<TSMeasurement> m(manager.getMeasurement("Length"));
    EXPECT_NE(m, nullptr);

    TSUniformResults results = length.getUniformResult();
    TSUniformResults* resultsAlias = &results;
    results = *resultsAlias;
    EXPECT_EQ(results.resultLines.size(), 1);
}

// Default results hold TSUM_UNSET coordinates and values and a null name; moves hand over the
// lists.
TEST(TSUniformResults, DefaultsAndMoves)
{
    const TSUniformResultPoint p;
    EXPECT_EQ(p.point.x, TSUM_UNSET);
    EXPECT_EQ(p.name, nullptr);
    const TSUniformResultLine l;
    EXPECT_EQ(l.p2.y, TSUM_UNSET);
    EXPECT_EQ(l.value, TSUM_UNSET);
    const TSUniformResultAngle a;
    EXPECT_EQ(a.p3.x, TSUM_UNSET);
    EXPECT_EQ(a.value, TSUM_UNSET);

    TSUniformResults r;
    r.resultPoints.append(p);
    r.resultLines.append(l);
    TSUniformResults moved(std::move(r));
    EXPECT_EQ(moved.resultPoints.size(), 1);
    // Reading the moved-from object is deliberate: a move must leave its lists empty.
    EXPECT_TRUE(r.resultPoints.isEmpty() && r.resultLines.isEmpty()); // NOLINT(bugprone-use-after-move)
    TSUniformResults target;
    target = std::move(moved);
    EXPECT_EQ(target.resultLines.size(), 1);
    EXPECT_TRUE(moved.resultLines.isEmpty()); // NOLINT(bugprone-use-after-move)
}

// A measured object that is loaded keeps its results; they must not keep the names
// of the slots the load deleted.
TEST(TSUniformMeasurement, LoadingRenamesKeptResultsByTheNewSlots)
{
    QList<LinePP> segments{ seg(0, 0, 3, 4) };
    TSLinesIndecies match = matchOf({ 0 });
    // Measured first, so a result named by the slot old exists before the load.
    TSUMLength m(0, "old");
    ASSERT_TRUE(m.measure(segments, match));

    QMap<QString, QVariant> map;
    map.insert("pointsInfos", QVariantList());
    // One line slot, named new and active, replaces old; the kept result must point at it.
    map.insert("linesInfos", QVariantList{ QVariantMap{ { "name", "new" }, { "isActive", true } } });
    map.insert("anglesInfos", QVariantList());
    map.insert("measureLineIndex", 0);
    ASSERT_TRUE(m.load(map));
    TSUniformResults r = m.getUniformResult();
    ASSERT_EQ(r.resultLines.size(), 1);
    EXPECT_EQ(r.resultLines[0].name, m.getUniformResultsInfoAll()[0].first);
    EXPECT_EQ(*r.resultLines[0].name, "new");

    // With no line slot left, the kept result loses its name but keeps its value 5.
    map.insert("linesInfos", QVariantList());
    ASSERT_TRUE(m.load(map));
    r = m.getUniformResult();
    ASSERT_EQ(r.resultLines.size(), 1);
    EXPECT_EQ(r.resultLines[0].name, nullptr);
    EXPECT_DOUBLE_EQ(r.resultLines[0].value, 5.0);

    // The stream form, from a measured object into another measured one.
    TSUMLength source(0, "streamed");
    QByteArray bytes;
    {
        // The writing stream ends with this scope, before bytes is read.
        QDataStream out(&bytes, QIODevice::WriteOnly);
        ASSERT_TRUE(source.save(out));
    }
    // The target is measured under its own slot first, so the stream load must rename that kept
    // result.
    TSUMLength target(0, "before");
    ASSERT_TRUE(target.measure(segments, match));
    QDataStream in(bytes);
    ASSERT_TRUE(target.load(in));
    EXPECT_EQ(*target.getUniformResult().resultLines.value(0).name, "streamed");
}
