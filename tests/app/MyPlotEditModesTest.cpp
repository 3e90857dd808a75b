// Edit modes 1 and 2: the profile calls measure a circle or a brick on the
// profile they draw.

#include "MyPlot.h"
#include "PlotTestSupport.h"

#include <QRegularExpression>
#include <QSignalSpy>
#include <QtTest>

#include <cmath>
#include <random>

using KVMath::KVPointXY;
using KVMath::KVProfile;

namespace {

// Used to turn spans given in degrees into radians and into arc lengths.
const double kPi = 3.14159265358979323846;

// Which of the three MyPlot profile calls a row drives; scannedArcs and the random rows cast a
// loop index 0 to 2 to this type, so the order First, Second, Third must stay.
enum Call { First, Second, Third };

// Sends the profile to AddProfile, AddSecondProfile or AddThirdProfile with the same trailing
// arguments, so rows differ only in which call receives the profile.
void plotWith(MyPlot& plot, Call call, KVProfile& profile)
{
    switch (call) {
    case First:
        plot.AddProfile(&profile, 1, QString(), 0, 0);
        break;
    case Second:
        plot.AddSecondProfile(&profile, 1, QString(), 0, 0);
        break;
    case Third:
        plot.AddThirdProfile(&profile, 1, QString(), 0, 0);
        break;
    }
}

// An arc from angle a0 to a1 (degrees), points about 0.2 apart along it, as a
// scanner sees a ring or a tread.
KVProfile arc(double cx, double cy, double r, double a0, double a1)
{
    KVProfile profile;
    // The step count is the arc length over 0.2, at least 8; the 140-degree ring of radius 20
    // gives 140·π/180·20/0.2 ≈ 244 steps, so 245 points, since both ends are sampled.
    const int n = std::max(8, int(std::lround(std::abs(a1 - a0) * kPi / 180 * r / 0.2)));
    for (int i = 0; i <= n; ++i) {
        // The angle is interpolated in degrees, then converted to radians; i runs to n inclusive,
        // so the end angle a1 is always a point.
        const double a = (a0 + (a1 - a0) * i / n) * kPi / 180;
        // KVPointXY takes floats, so points far from the origin carry float rounding of a few
        // hundred-thousandths.
        profile += KVPointXY(float(cx + r * std::cos(a)), float(cy + r * std::sin(a)));
    }
    return profile;
}

// Straight runs through the corners, points about 0.1 apart.
KVProfile polyline(const QVector<QPointF>& corners)
{
    KVProfile profile;
    // Each segment from corner k to k+1 is cut into about 0.1 steps; fewer than two corners give
    // an empty profile, since the loop never runs.
    for (int k = 0; k + 1 < corners.size(); ++k) {
        const QPointF d = corners[k + 1] - corners[k];
        // At least one step, so even a zero-length segment still adds its end corner.
        const int n = std::max(1, int(std::lround(std::hypot(d.x(), d.y()) / 0.1)));
        // Segments after the first start at i = 1, so a shared corner is added once; corners
        // (0,0), (10,0), (10,30) give 100 + 300 steps and 401 points.
        for (int i = (k == 0 ? 0 : 1); i <= n; ++i) {
            const QPointF p = corners[k] + d * (double(i) / n);
            profile += KVPointXY(float(p.x()), float(p.y()));
        }
    }
    return profile;
}

// Two faces of lengths w1 and w2, the second turning left from the first,
// rotated by `angle` (radians) about the first corner placed at `at`.
KVProfile brick(double w1, double w2, double angle, QPointF at)
{
    // u points along the first face and left is u turned 90 degrees counterclockwise, so the
    // corners are at, at + u·w1, and w2 further along left.
    const QPointF u(std::cos(angle), std::sin(angle));
    const QPointF left(-u.y(), u.x());
    return polyline({at, at + u * w1, at + u * w1 + left * w2});
}

// Rings and treads as a scanner sees them: an arc of at most about 150 mm, anywhere in
// its field; three at each of three scales, each for one of the three profile calls.
struct ScannedArc
{
    // The sampled arc handed to the plot.
    KVProfile profile;
    Call call;
    // x, y and r are the true centre and radius the arc was drawn from, used as the expected
    // answer.
    double x;
    double y;
    double r;
};

// A fixed seed yields the same nine arcs on every run, three for each of the scales 8, 60 and 460,
// so row names and data are reproducible.
QVector<ScannedArc> scannedArcs(unsigned seed)
{
    std::mt19937 random(seed);
    std::uniform_real_distribution<double> unit(0.0, 1.0);
    QVector<ScannedArc> arcs;
    for (double scale : {8.0, 60.0, 460.0}) {
        for (int k = 0; k < 3; ++k) {
            // The radius lies in [0.8, 1.2) times the scale.
            const double r = scale * (0.8 + 0.4 * unit(random));
            // The centre lies within ±200 on each axis.
            const double x = (unit(random) - 0.5) * 400.0;
            const double y = (unit(random) - 0.5) * 400.0;
            // The span in degrees whose length is 150, capped at 140; for r = 460 it is
            // 150/460·57.3 ≈ 18.7 degrees, while r = 8 would give about 1074 and is capped.
            const double span = std::min(140.0, 150.0 / r * 180 / kPi);
            const double from = unit(random) * 360.0;
            // Call(k) gives the k-th arc of each scale to First, Second or Third in turn.
            arcs.append({arc(x, y, r, from, from + span), Call(k), x, y, r});
        }
    }
    return arcs;
}

// Matches once and converts every capture to a double; no match, or any capture that is not a
// number, yields an empty vector, so callers reject both by checking the size.
QVector<double> numbersOf(const QString& text, const QString& pattern)
{
    const QRegularExpressionMatch m = QRegularExpression(pattern).match(text);
    QVector<double> numbers;
    if (!m.hasMatch())
        return numbers;
    for (int i = 1; i <= m.lastCapturedIndex(); ++i) {
        bool ok = false;
        numbers << m.captured(i).toDouble(&ok);
        if (!ok)
            return {};
    }
    return numbers;
}

// Anchored at both ends, so the whole text must have this form; \S+ takes any token, and numbersOf
// rejects the ones that are not numbers.
const QString kCircleText = QStringLiteral("^Circle X=(\\S+) Y=(\\S+) R=(\\S+) ex=(\\S+)$");
const QString kBrickText = QStringLiteral("^Brick w1=(\\S+) w2=(\\S+)$");

// Returns the first ellipse item on the plot, or null when there is none.
QCPItemEllipse* circleOf(MyPlot& plot)
{
    for (int i = 0; i < plot.itemCount(); ++i) {
        if (auto* circle = qobject_cast<QCPItemEllipse*>(plot.item(i)))
            return circle;
    }
    return nullptr;
}

bool within(double a, double b, double tolerance)
{
    // Inclusive, so a difference exactly equal to the tolerance passes.
    return std::abs(a - b) <= tolerance;
}

// A plot in one edit mode from the start, keeping every text it says.
class EditingPlot : public MyPlot
{
public:
    // The spy is built in the initializer list, before the body runs, so texts emitted by
    // SetEditMode and diap are counted too.
    explicit EditingPlot(int mode)
        : MyPlot(nullptr)
        , m_said(this, &MyPlot::QVValues)
    {
        SetEditMode(mode);
        diap();
    }

    int saidCount() const { return m_said.count(); }
    // The newest text, or "(none)" unless exactly count texts were said.
    QString lastText(int count) const
    {
        // Demanding the exact count checks that each call said one text, not only that the latest
        // one is right.
        return m_said.count() == count ? m_said.last().first().toString() : QStringLiteral("(none)");
    }

private:
    // Records every QVValues emission; each record's first argument is read as the text.
    QSignalSpy m_said;
};

} // namespace

// Registers the custom types so addColumn and QFETCH can carry them.
Q_DECLARE_METATYPE(KVProfile)
Q_DECLARE_METATYPE(Call)

class MyPlotEditModesTest : public QObject
{
    Q_OBJECT

private slots:
    void circleModeShowsTheCircleOfTheProfile_data();
    void circleModeShowsTheCircleOfTheProfile();
    void circleModeWithoutArcHidesTheCircle_data();
    void circleModeWithoutArcHidesTheCircle();
    void circleSearchCanBeTuned();
    void brickModeMeasuresTheFaces_data();
    void brickModeMeasuresTheFaces();
    void brickModeWithoutCornerSaysSo_data();
    void brickModeWithoutCornerSaysSo();
    void leavingTheCircleModeHidesTheCircle();
};

void MyPlotEditModesTest::circleModeShowsTheCircleOfTheProfile_data()
{
    QTest::addColumn<KVProfile>("profile");
    QTest::addColumn<Call>("call");
    QTest::addColumn<double>("x");
    QTest::addColumn<double>("y");
    QTest::addColumn<double>("r");
    QTest::addColumn<double>("tolerance");

    // Radius 20 about (5, 30); angles 200 to 340 put the 140 degrees of arc below the centre.
    const KVProfile ring = arc(5, 30, 20, 200, 340);
    QTest::newRow("ring, first profile") << ring << First << 5.0 << 30.0 << 20.0 << 1e-3;
    QTest::newRow("ring, second profile") << ring << Second << 5.0 << 30.0 << 20.0 << 1e-3;
    QTest::newRow("ring, third profile") << ring << Third << 5.0 << 30.0 << 20.0 << 1e-3;

    // Tolerance grows with the radius past 20: r = 460 allows 0.023, while r ≤ 20 keeps 1e-3.
    for (const ScannedArc& a : scannedArcs(20261215)) {
        QTest::addRow("r %g about (%g, %g)", a.r, a.x, a.y)
            << a.profile << a.call << a.x << a.y << a.r << 1e-3 * std::max(1.0, a.r / 20);
    }
}

void MyPlotEditModesTest::circleModeShowsTheCircleOfTheProfile()
{
    QFETCH(KVProfile, profile);
    QFETCH(Call, call);
    QFETCH(double, x);
    QFETCH(double, y);
    QFETCH(double, r);
    QFETCH(double, tolerance);
    // Mode 1 is circle mode.
    EditingPlot plot(1);

    plotWith(plot, call, profile);
    const QString text = plot.lastText(1);
    const QVector<double> found = numbersOf(text, kCircleText);
    QVERIFY2(found.size() == 4, qPrintable(text));
    // The text carries six significant digits.
    const double printed = tolerance + 1e-5 * (std::abs(x) + std::abs(y) + r);
    QVERIFY2(within(found[0], x, printed) && within(found[1], y, printed) && within(found[2], r, printed),
             qPrintable(text));
    // The ex value must lie in [0, 0.05) for an arc sampled exactly on the circle.
    QVERIFY2(found[3] >= 0 && found[3] < 0.05, qPrintable(text));

    QCPItemEllipse* circle = circleOf(plot);
    QVERIFY(circle);
    QVERIFY(circle->visible());
    // The ellipse is the circle's bounding square, from (x−r, y−r) to (x+r, y+r), checked at twice
    // the tolerance.
    const QPointF topLeft = circle->topLeft->coords();
    const QPointF bottomRight = circle->bottomRight->coords();
    QVERIFY2(within(topLeft.x(), x - r, 2 * tolerance) && within(topLeft.y(), y - r, 2 * tolerance)
                 && within(bottomRight.x(), x + r, 2 * tolerance) && within(bottomRight.y(), y + r, 2 * tolerance),
             qPrintable(QString("(%1, %2) to (%3, %4)")
                            .arg(topLeft.x())
                            .arg(topLeft.y())
                            .arg(bottomRight.x())
                            .arg(bottomRight.y())));
    // The square is the circle's own: its centre and half side agree with the text.
    QVERIFY(within((topLeft.x() + bottomRight.x()) / 2, found[0], printed));
    QVERIFY(within((bottomRight.x() - topLeft.x()) / 2, found[2], printed));

    // Every call measures again.
    plotWith(plot, call, profile);
    // The second call adds one more text, and it must equal the first word for word.
    QCOMPARE(plot.lastText(2), text);
}

void MyPlotEditModesTest::circleModeWithoutArcHidesTheCircle_data()
{
    QTest::addColumn<KVProfile>("profile");
    QTest::addColumn<Call>("call");

    // Profiles with no arc: a line, a right-angle corner, a single point and nothing at all.
    QTest::newRow("straight line") << polyline({{-40, 12}, {35, 20}}) << First;
    QTest::newRow("two faces") << brick(10, 30, 0, {0, 0}) << Second;
    QTest::newRow("one point") << plotProfileOf({{3.5f, 4.25f}}) << Third;
    QTest::newRow("empty") << KVProfile() << First;

    std::mt19937 random(7071);
    std::uniform_real_distribution<double> unit(0.0, 1.0);
    for (double scale : {1.0, 40.0, 900.0}) {
        for (int k = 0; k < 3; ++k) {
            // Random lines start within ±5 times the scale on each axis, with a length in [0.5,
            // 1.5) times the scale.
            const QPointF at((unit(random) - 0.5) * 10 * scale, (unit(random) - 0.5) * 10 * scale);
            const double angle = unit(random) * 2 * kPi;
            const double length = scale * (0.5 + unit(random));
            const QPointF to = at + QPointF(std::cos(angle), std::sin(angle)) * length;
            QTest::addRow("line of %g from (%g, %g)", length, at.x(), at.y()) << polyline({at, to}) << Call(k);
        }
    }
}

void MyPlotEditModesTest::circleModeWithoutArcHidesTheCircle()
{
    QFETCH(KVProfile, profile);
    QFETCH(Call, call);
    EditingPlot plot(1);
    // A circle shown for an earlier profile must not stay for this one.
    KVProfile ring = arc(5, 30, 20, 200, 340);
    // The ring is drawn first, so the circle is shown before the profile under test arrives.
    plotWith(plot, call, ring);
    QVERIFY(circleOf(plot)->visible());

    plotWith(plot, call, profile);
    // Two texts: the ring's circle, then this profile's "no circle".
    QCOMPARE(plot.lastText(2), QString("no circle"));
    QVERIFY(!circleOf(plot)->visible());
}

void MyPlotEditModesTest::circleSearchCanBeTuned()
{
    EditingPlot plot(1);
    KVProfile ring = arc(-12.5, 7.25, 20, 200, 340);

    // Radii of 30 to 70 leave out a ring of 20.
    plot.setSearchTuning(2.0, 0.1, 0.5, 30.0, 70.0);
    plot.AddProfile(&ring, 1, QString(), 0, 0);
    QCOMPARE(plot.lastText(1), QString("no circle"));

    plot.setSearchTuning(2.0, 0.1, 0.5, 15.0, 25.0);
    plot.AddProfile(&ring, 1, QString(), 0, 0);
    // Texts keep counting on the same plot, so this is the second one.
    const QVector<double> found = numbersOf(plot.lastText(2), kCircleText);
    QCOMPARE(found.size(), 4);
    QVERIFY(within(found[0], -12.5, 1e-3) && within(found[1], 7.25, 1e-3) && within(found[2], 20, 1e-3));

    // Faces 5 apart are one brick only once the gap is tuned above 5.
    KVProfile faces = polyline({{0, 0}, {10, 0}});
    // += appends, so the second face starts at (10, 5), a gap of 5 after the first face ends at
    // (10, 0).
    faces += polyline({{10, 5}, {10, 30}});
    // The spy keeps counting across the mode change, so the brick answers are texts three and
    // four.
    plot.SetEditMode(2);
    plot.AddProfile(&faces, 1, QString(), 0, 0);
    QCOMPARE(plot.lastText(3), QString("no brick"));
    // Only the first argument goes from 2 to 6.
    plot.setSearchTuning(6.0, 0.1, 0.5, 15.0, 25.0);
    plot.AddProfile(&faces, 1, QString(), 0, 0);
    // Only the form of the brick text is checked here, not the widths.
    QCOMPARE(numbersOf(plot.lastText(4), kBrickText).size(), 2);
}

void MyPlotEditModesTest::brickModeMeasuresTheFaces_data()
{
    QTest::addColumn<KVProfile>("profile");
    QTest::addColumn<Call>("call");
    QTest::addColumn<double>("w1");
    QTest::addColumn<double>("w2");

    QTest::newRow("faces 10 and 30") << brick(10, 30, 0, {0, 0}) << First << 10.0 << 30.0;
    QTest::newRow("faces 10 and 30, second profile") << brick(10, 30, 0, {0, 0}) << Second << 10.0 << 30.0;
    QTest::newRow("faces 10 and 30, third profile") << brick(10, 30, 0, {0, 0}) << Third << 10.0 << 30.0;

    // Rail heads and blocks at any place and turn.
    std::mt19937 random(3141);
    std::uniform_real_distribution<double> unit(0.0, 1.0);
    for (double scale : {5.0, 20.0, 70.0}) {
        for (int k = 0; k < 3; ++k) {
            // Each face is in [0.6, 1.4) times the scale, and the corner lies within ±300 on each
            // axis.
            const double w1 = scale * (0.6 + 0.8 * unit(random));
            const double w2 = scale * (0.6 + 0.8 * unit(random));
            const double angle = unit(random) * 2 * kPi;
            const QPointF at((unit(random) - 0.5) * 600, (unit(random) - 0.5) * 600);
            QTest::addRow("faces %g and %g at (%g, %g)", w1, w2, at.x(), at.y())
                << brick(w1, w2, angle, at) << Call(k) << w1 << w2;
        }
    }
}

void MyPlotEditModesTest::brickModeMeasuresTheFaces()
{
    QFETCH(KVProfile, profile);
    QFETCH(Call, call);
    QFETCH(double, w1);
    QFETCH(double, w2);
    EditingPlot plot(2);

    plotWith(plot, call, profile);
    const QString text = plot.lastText(1);
    const QVector<double> found = numbersOf(text, kBrickText);
    QVERIFY2(found.size() == 2, qPrintable(text));
    QVERIFY2(within(found[0], w1, 1e-3) && within(found[1], w2, 1e-3), qPrintable(text));
    // The ellipse item exists in brick mode too, and it must be hidden.
    QVERIFY(!circleOf(plot)->visible());

    plotWith(plot, call, profile);
    // A second call says one more text.
    QCOMPARE(plot.saidCount(), 2);
}

void MyPlotEditModesTest::brickModeWithoutCornerSaysSo_data()
{
    QTest::addColumn<KVProfile>("profile");
    QTest::addColumn<Call>("call");

    QTest::newRow("ring") << arc(5, 30, 20, 200, 340) << First;
    QTest::newRow("straight line") << polyline({{-40, 12}, {35, 20}}) << Second;
    QTest::newRow("empty") << KVProfile() << Third;

    // A different seed from the circle test, so these nine arcs differ from those rows.
    for (const ScannedArc& a : scannedArcs(2718))
        QTest::addRow("arc of r %g about (%g, %g)", a.r, a.x, a.y) << a.profile << a.call;
}

void MyPlotEditModesTest::brickModeWithoutCornerSaysSo()
{
    QFETCH(KVProfile, profile);
    QFETCH(Call, call);
    EditingPlot plot(2);

    plotWith(plot, call, profile);
    QCOMPARE(plot.lastText(1), QString("no brick"));
}

void MyPlotEditModesTest::leavingTheCircleModeHidesTheCircle()
{
    // A plain MyPlot with its own spy, so the counts below start at zero and include any text from
    // diap.
    MyPlot plot(nullptr);
    QSignalSpy editText(&plot, &MyPlot::QVValues);
    KVProfile ring = arc(5, 30, 20, 200, 340);
    plot.diap();

    // Modes 5 and above say "-" on every call; mode 0 says it once. The counts run on
    // over the whole test: circle mode says its own text on every call too.
    struct Leaving
    {
        int mode;
        int saidOnLeaving;
        Call next;
        int saidAfterNext;
    };
    // Trace: mode 1 says the circle text (1), mode 5 says "-" (2), the Second call says "-" again
    // (3); then mode 1 (4), mode 0 says "-" (5), and First adds nothing, staying at 5.
    const Leaving leavings[] = {{5, 2, Second, 3}, {0, 5, First, 5}};
    for (const Leaving& leaving : leavings) {
        plot.SetEditMode(1);
        plot.AddProfile(&ring, 1, QString(), 0, 0);
        QVERIFY(circleOf(plot)->visible());
        // The same ring after leaving mode 1 must hide the circle that mode 1 showed.
        plot.SetEditMode(leaving.mode);
        plot.AddProfile(&ring, 1, QString(), 0, 0);
        QVERIFY2(!circleOf(plot)->visible(), qPrintable(QString::number(leaving.mode)));
        QCOMPARE(editText.count(), leaving.saidOnLeaving);
        QCOMPARE(editText.last().first().toString(), QString("-"));
        // This is a different call from the one that left the mode, checking that the count rule
        // holds for it too.
        plotWith(plot, leaving.next, ring);
        QCOMPARE(editText.count(), leaving.saidAfterNext);
        QCOMPARE(editText.last().first().toString(), QString("-"));
    }
}

QTEST_MAIN(MyPlotEditModesTest)
#include "MyPlotEditModesTest.moc"
