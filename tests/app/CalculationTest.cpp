/*
 * Runs the conicity dialog through its calculate button and checks the result file, the hidden
 * table and the four plots against the same calculation made directly through the library. Each
 * case builds a fresh dialog under a ModalCloser, so any message box is recorded instead of
 * blocking. Most cases first assert that no box appeared. initTestCase creates the temporary home
 * once. init deletes the default result file before every case, so a file found afterwards was
 * written by that case. Reference values come from referenceCalculation and are compared with
 * sameToSixDigits, either line by line or, where order may differ, as the x-sorted lists that
 * pointsOf builds.
 */
#include "AppTestSupport.h"

#include "duduvedoTest.h"

#include <duduvedo/KVDuduvedo.h>

#include <QDoubleSpinBox>
#include <QLineEdit>
#include <QPushButton>
#include <QRegularExpression>
#include <QTabWidget>
#include <QTableWidget>
#include <QtTest>

#include <algorithm>
#include <cmath>
#include <memory>
#include <vector>

using KVMath::KVProfile;

namespace {

// Holds the output profiles of one library run. count is the library's return value and stays -1
// until a run stores it, so callers check count > 0 before they trust the profiles.
struct Reference
{
    KVProfile curve;
    KVProfile radiusDiff;
    KVProfile slopeL;
    KVProfile slopeR;
    int count = -1;
};

// The calculation made straight through the library with the form's defaults,
// the left profiles moved as the dialog moves them for display. folder holds
// the four profile files; the rail inclinations are in degrees.
Reference referenceCalculation(const QString& folder, float backToBack = 1360.0f, float inclinationLDegrees = 0.0f,
                               float inclinationRDegrees = 0.0f, float rollRadiusL = 460.0f,
                               float rollRadiusR = 460.0f)
{
    // Columns 0 and 1 of each file are read as x and y.
    KVProfile wheelL, wheelR, railL, railR;
    wheelL.readFromCSVFile(folder + "/WheelL.csv", 0, 1);
    wheelR.readFromCSVFile(folder + "/WheelR.csv", 0, 1);
    railL.readFromCSVFile(folder + "/RailL.csv", 0, 1);
    railR.readFromCSVFile(folder + "/RailR.csv", 0, 1);
    // calcRange fills maxX, and the shift below needs it.
    wheelL.calcRange();
    // The left wheel and its rail move right by the wheel's largest x plus 10, and the rail also
    // rises by 0.5. For example, a left wheel spanning x 2..6 gets dxL 16 and lands on 18..22.
    const float dxL = wheelL.maxX + 10.0f;
    wheelL.shift(dxL, 0, 0);
    railL.shift(dxL, 0.5f, 0);

    Reference reference;
    // Each side gets room for 1 << 16 = 65536 contact profiles, and the same number is passed to
    // the library as its capacity. Every slot starts null so that the cleanup below can take all
    // of them, used or not.
    const int capacity = 1 << 16;
    std::vector<KVProfile*> contactsL(capacity, nullptr), contactsR(capacity, nullptr);
    KVProfile* display[4] = {nullptr, nullptr, nullptr, nullptr};
    int countL = 0, countR = 0;
    // 1435.16 matches the gaugeSpin default that formValues checks. The curve, radius difference
    // and both slope profiles are filled in place. display and the two contact arrays receive
    // profiles that then belong to the caller.
    reference.count = KVMath::EquivalentDuduvedo(
        wheelL, wheelR, railL, railR, rollRadiusL, rollRadiusR, float(1435.16), backToBack, inclinationLDegrees,
        inclinationRDegrees, 100, reference.curve,
        reference.radiusDiff, reference.slopeL, reference.slopeR, display, contactsL.data(), countL,
        contactsR.data(), countR, 0.0007f, capacity);
    // The created profiles are the caller's.
    std::vector<std::unique_ptr<KVProfile>> created(std::begin(display), std::end(display));
    // Every slot of both contact arrays goes into a unique_ptr, null slots included. All created
    // profiles are therefore deleted when created goes out of scope at the return. Only the
    // profiles that reference holds by value outlive the call.
    for (const auto* list : {&contactsL, &contactsR}) {
        for (KVProfile* profile : *list)
            created.emplace_back(profile);
    }
    return reference;
}

// Reads the result file as Latin-1 and splits it on newlines, dropping blank lines. A missing or
// unreadable file gives an empty list, so the callers' line-count comparisons fail instead of
// indexing past the end.
QStringList resultLines(const QString& path)
{
    QFile file(path);
    if (!file.open(QIODevice::ReadOnly))
        return {};
    return QString::fromLatin1(file.readAll()).split('\n', Qt::SkipEmptyParts);
}

// The tolerance is 5e-6 absolute for expected values up to 1 and 5e-6 relative above that. An
// expected 0.188 allows 0.000005, and an expected 460 allows 0.0023. This fits the six significant
// digits the table prints.
bool sameToSixDigits(double actual, double expected)
{
    // An amplitude whose level is crossed inside its turning points has a NaN
    // conicity; the file and the table keep it.
    if (std::isnan(actual) || std::isnan(expected))
        return std::isnan(actual) && std::isnan(expected);
    return qAbs(actual - expected) <= 5e-6 * qMax(1.0, qAbs(expected));
}

// The points of a profile or of a plotted graph, ordered by x alone (equal x keep
// their order).
QList<QPair<double, double>> byX(QList<QPair<double, double>> points)
{
    // stable_sort compares x only, so points that share an x keep the order in which they were
    // collected. A plain sort on the pairs would also reorder them by y.
    std::stable_sort(points.begin(), points.end(),
                     [](const QPair<double, double>& a, const QPair<double, double>& b) { return a.first < b.first; });
    return points;
}

QList<QPair<double, double>> pointsOf(const KVProfile& profile)
{
    QList<QPair<double, double>> points;
    // Points are taken in the profile's stored order and only then sorted.
    for (const KVMath::KVPointXY& p : profile.points)
        points.append({p.x, p.y});
    return byX(points);
}

QList<QPair<double, double>> pointsOf(QCPGraph* graph)
{
    QList<QPair<double, double>> points;
    // Reads the graph's data container from its first key to its last.
    for (auto it = graph->data()->constBegin(); it != graph->data()->constEnd(); ++it)
        points.append({it->key, it->value});
    return byX(points);
}

QList<QPair<double, double>> pointsOf(const QStringList& resultLines)
{
    QList<QPair<double, double>> points;
    for (const QString& line : resultLines) {
        const QStringList fields = QString(line).replace(',', '.').split(';');
        points.append({fields.value(0).toDouble(), fields.value(1).toDouble()});
    }
    return byX(points);
}

bool samePoints(const QList<QPair<double, double>>& actual, const QList<QPair<double, double>>& expected)
{
    // Lists of different length never match. Otherwise each x and y pair must agree under
    // sameToSixDigits, where a NaN matches only a NaN.
    if (actual.size() != expected.size())
        return false;
    for (int i = 0; i < actual.size(); ++i) {
        if (!sameToSixDigits(actual[i].first, expected[i].first) || !sameToSixDigits(actual[i].second, expected[i].second))
            return false;
    }
    return true;
}

// Counts the graphs from index first onward that hold any data. The contact plot's segment graphs
// start at index 6, so callers pass 6 to count segments and 0 to check that a whole plot is empty.
int nonEmptyGraphsFrom(MyPlot* plot, int first)
{
    int count = 0;
    for (int i = first; i < plot->graphCount(); ++i) {
        if (!plot->graph(i)->data()->isEmpty())
            ++count;
    }
    return count;
}

} // namespace

// Every slot runs in the one temporary home that initTestCase creates; the data-driven slots run
// once per row of their _data function.
class CalculationTest : public QObject
{
    Q_OBJECT

private slots:
    void initTestCase();
    void init();
    void calculatesWithDefaults();
    void secondCalculationEmptiesFirstContactGraphs();
    void failedCalculationLeavesReportButtonsDisabled();
    void unwritableResultFileIsReported();
    void strayProfilePointIsACalculationError();
    void wideWheelsGetRoomForEveryStep();
    void railInclinationsAreGivenInRadians();
    void eachSideTakesItsOwnValues_data();
    void eachSideTakesItsOwnValues();
    void contactAngleSumAddsBothSlopes();

private:
    // This is the dialog's default result path, inside the temporary home's Documents folder, as
    // startsWithDefaultsAndLoadedProfiles in the dialog tests checks.
    QString resultPath() const { return home->documentsFolder() + "/Result.csv"; }
    void calculate(duduvedoTest& dialog);

    // Created once and kept until the test object is destroyed, so HOME and the XDG folders point
    // at it for every case.
    std::unique_ptr<TempUserHome> home;
};

void CalculationTest::initTestCase()
{
    home = std::make_unique<TempUserHome>();
    QVERIFY(home->isValid());
}

void CalculationTest::init()
{
    // Removing the file first means a later check for its absence, or a count of its lines, refers
    // to this case's run alone.
    QFile::remove(resultPath());
}

void CalculationTest::calculate(duduvedoTest& dialog)
{
    // A real mouse click, so the button's clicked signal starts the calculation as a user's press
    // would. Any box the handler opens is closed by the case's ModalCloser while the click is
    // still being handled.
    QTest::mouseClick(dialog.findChild<QPushButton*>("calcButton"), Qt::LeftButton);
}

void CalculationTest::calculatesWithDefaults()
{
    ModalCloser closer;
    duduvedoTest dialog;
    calculate(dialog);
    QVERIFY2(closer.boxes.isEmpty(), qPrintable(firstBox(closer)));

    // A successful run switches to the second tab and enables both report buttons.
    QCOMPARE(dialog.findChild<QTabWidget*>("tabWidget")->currentIndex(), 1);
    QVERIFY(dialog.findChild<QPushButton*>("pbToPDF")->isEnabled());
    QVERIFY(dialog.findChild<QPushButton*>("PrintButton")->isEnabled());

    // Uses the same sample data the dialog loaded at construction, computed with the default
    // arguments.
    const Reference reference = referenceCalculation(home->dataFolder() + "/Data");
    QVERIFY(reference.count > 0);
    const int n = reference.curve.size();

    // One "x;y" line per curve point, decimal commas, no header.
    const QStringList lines = resultLines(resultPath());
    QCOMPARE(lines.size(), n);
    // Each field is an integer with an optional minus sign, an optional decimal-comma fraction and
    // an optional signed exponent, such as "2,5;0,1875" or "1,2e-05;0,3". A dot or a missing field
    // fails the match.
    const QRegularExpression linePattern("^-?[0-9]+(,[0-9]+)?(e[-+][0-9]+)?;-?[0-9]+(,[0-9]+)?(e[-+][0-9]+)?$");
    double conicityAt3mm = 0;
    double distanceTo3mm = 1e9;
    for (int i = 0; i < n; ++i) {
        QVERIFY2(linePattern.match(lines[i]).hasMatch(), qPrintable(lines[i]));
        const QStringList fields = QString(lines[i]).replace(',', '.').split(';');
        const double amplitude = fields[0].toDouble();
        const double conicity = fields[1].toDouble();
        QVERIFY2(sameToSixDigits(amplitude, reference.curve.points[i].x), qPrintable(lines[i]));
        QVERIFY2(sameToSixDigits(conicity, reference.curve.points[i].y), qPrintable(lines[i]));
        // Keeps the line whose amplitude is nearest 3. On a tie the earlier line stays, because
        // the comparison is strict. Some amplitude must then lie within 0.1 of 3, or the value
        // found would say nothing about 3 mm.
        if (qAbs(amplitude - 3.0) < distanceTo3mm) {
            distanceTo3mm = qAbs(amplitude - 3.0);
            conicityAt3mm = conicity;
        }
    }
    // EN 15302 case E1: 0.188 at 3 mm, tolerance band 0.138 .. 0.238.
    QVERIFY(distanceTo3mm < 0.1);
    QVERIFY2(conicityAt3mm > 0.138 && conicityAt3mm < 0.238, qPrintable(QString::number(conicityAt3mm)));

    const QList<QTableWidget*> tables = dialog.findChildren<QTableWidget*>();
    QCOMPARE(tables.size(), 1);
    QTableWidget* table = tables.first();
    // The table exists but is not shown. Its rows follow the curve order, with conicity in column
    // 0 and amplitude in column 1, the reverse of the file's x;y order. Each value is printed with
    // %g to six digits.
    QVERIFY(!table->isVisible());
    QCOMPARE(table->columnCount(), 2);
    QCOMPARE(table->rowCount(), n);
    for (int i = 0; i < n; ++i) {
        QCOMPARE(table->item(i, 0)->text(), QString::number(double(reference.curve.points[i].y), 'g', 6));
        QCOMPARE(table->item(i, 1)->text(), QString::number(double(reference.curve.points[i].x), 'g', 6));
    }

    auto* conicity = dialog.findChild<MyPlot*>("widget");
    auto* radiusDiff = dialog.findChild<MyPlot*>("widget_2");
    auto* contacts = dialog.findChild<MyPlot*>("widget_3");
    auto* angles = dialog.findChild<MyPlot*>("widget_4");
    // Graph 0 of each plot holds its main data. On the angle plot, graph 5 holds the right slopes
    // and graph 6 their sum with the left ones, which has as many points as the shorter side.
    QCOMPARE(conicity->graph(0)->data()->size(), n);
    QCOMPARE(conicity->yAxis->label(), QString("Equivalent conicity"));
    QCOMPARE(radiusDiff->graph(0)->data()->size(), reference.radiusDiff.size());
    QCOMPARE(angles->graph(0)->data()->size(), reference.slopeL.size());
    QCOMPARE(angles->graph(5)->data()->size(), reference.slopeR.size());
    QCOMPARE(angles->graph(6)->data()->size(), qMin(reference.slopeL.size(), reference.slopeR.size()));
    QVERIFY(angles->legend->visible());
    QVERIFY(!contacts->graph(0)->data()->isEmpty());
    // Every fifth step of each side is drawn as a segment of its own.
    const int steps = reference.slopeL.size();
    // Segments per side round up. For example, 12 left steps give (12+4)/5 = 3 segments per side,
    // 6 in all.
    QCOMPARE(nonEmptyGraphsFrom(contacts, 6), 2 * ((steps + 4) / 5));
}

void CalculationTest::secondCalculationEmptiesFirstContactGraphs()
{
    ModalCloser closer;
    duduvedoTest dialog;
    auto* contacts = dialog.findChild<MyPlot*>("widget_3");
    auto* conicity = dialog.findChild<MyPlot*>("widget");

    calculate(dialog);
    QVERIFY2(closer.boxes.isEmpty(), qPrintable(firstBox(closer)));
    // Records the counts after the first run, to compare after the second.
    const int graphsAfterFirst = contacts->graphCount();
    const int segments = nonEmptyGraphsFrom(contacts, 6);
    QVERIFY(segments > 0);
    const int conicityPoints = conicity->graph(0)->data()->size();

    calculate(dialog);
    QVERIFY2(closer.boxes.isEmpty(), qPrintable(firstBox(closer)));
    // The first run's segment graphs stay, emptied; the new ones follow them.
    QCOMPARE(contacts->graphCount(), graphsAfterFirst + segments);
    // The first run's graphs from index 6 up to, but not including, its last graph must now be
    // empty. The non-empty count then equals one run's segments.
    for (int i = 6; i < graphsAfterFirst - 1; ++i)
        QVERIFY(contacts->graph(i)->data()->isEmpty());
    QCOMPARE(nonEmptyGraphsFrom(contacts, 6), segments);
    QCOMPARE(conicity->graph(0)->data()->size(), conicityPoints);
    // Each successful run adds a table instead of reusing the first one.
    QCOMPARE(dialog.findChildren<QTableWidget*>().size(), 2);
}

void CalculationTest::failedCalculationLeavesReportButtonsDisabled()
{
    ModalCloser closer;
    duduvedoTest dialog;
    calculate(dialog);
    QVERIFY2(closer.boxes.isEmpty(), qPrintable(firstBox(closer)));
    // Removing the first run's file lets the later check show that the failed run wrote nothing.
    QVERIFY(QFile::remove(resultPath()));

    // A right rail that does not exist makes the load fail with one Read error box.
    dialog.findChild<QLineEdit*>("leRRailPath")->setText(home->path() + "/missing.csv");
    QTest::mouseClick(dialog.findChild<QPushButton*>("pbLoadData"), Qt::LeftButton);
    QCOMPARE(closer.boxes.size(), 1);
    QCOMPARE(closer.boxes[0].title, QString("Read error"));
    // A failed load leaves the buttons as they were.
    QVERIFY(dialog.findChild<QPushButton*>("calcButton")->isEnabled());
    QVERIFY(dialog.findChild<QPushButton*>("pbToPDF")->isEnabled());

    // Indexes into boxes count from the start of the case, so the calculation error is the second
    // box.
    calculate(dialog);
    QCOMPARE(closer.boxes.size(), 2);
    QCOMPARE(closer.boxes[1].title, QString("Calculation error"));
    QCOMPARE(closer.boxes[1].text, QString("Some profiles or parameters are not correct!"));
    QCOMPARE(closer.boxes[1].buttonCount, 1);

    // A failed run disables the report buttons, stays on the results tab, writes no file, adds no
    // table and empties every graph of all four plots.
    QVERIFY(!dialog.findChild<QPushButton*>("pbToPDF")->isEnabled());
    QVERIFY(!dialog.findChild<QPushButton*>("PrintButton")->isEnabled());
    QCOMPARE(dialog.findChild<QTabWidget*>("tabWidget")->currentIndex(), 1);
    QVERIFY(!QFile::exists(resultPath()));
    QCOMPARE(dialog.findChildren<QTableWidget*>().size(), 1);
    for (const char* name : {"widget", "widget_2", "widget_3", "widget_4"})
        QCOMPARE(nonEmptyGraphsFrom(dialog.findChild<MyPlot*>(name), 0), 0);
}

void CalculationTest::unwritableResultFileIsReported()
{
    ModalCloser closer;
    duduvedoTest dialog;
    // A folder that does not exist makes the result file impossible to open. The box names the
    // path, while the filled plot and the enabled PDF button show that the calculation itself went
    // through.
    const QString path = home->path() + "/no such folder/Result.csv";
    dialog.findChild<QLineEdit*>("resultFileEdit")->setText(path);
    calculate(dialog);

    QCOMPARE(closer.boxes.size(), 1);
    QCOMPARE(closer.boxes[0].title, QString("Write error"));
    QVERIFY(closer.boxes[0].text.contains(path));
    QVERIFY(!dialog.findChild<MyPlot*>("widget")->graph(0)->data()->isEmpty());
    QVERIFY(dialog.findChild<QPushButton*>("pbToPDF")->isEnabled());
}

void CalculationTest::strayProfilePointIsACalculationError()
{
    // A typing error in a profile file: one point ten kilometres beyond the rest.
    const QString folder = home->path() + "/stray";
    QVERIFY(QDir().mkpath(folder));
    // The sample files are copied into their own folder so the shared data stays intact for later
    // cases. Any copy left by an earlier run is removed first, because QFile::copy does not
    // overwrite.
    for (const QString& name : kProfileFiles) {
        QFile::remove(folder + "/" + name);
        QVERIFY(QFile::copy(home->dataFile(name), folder + "/" + name));
    }
    QFile wheel(folder + "/WheelR.csv");
    // Opening for Append adds the stray point after the existing ones.
    QVERIFY(wheel.open(QIODevice::Append));
    wheel.write("10000000;10.5\n");
    wheel.close();

    ModalCloser closer;
    duduvedoTest dialog;
    for (int i = 0; i < kPathFields.size(); ++i)
        dialog.findChild<QLineEdit*>(kPathFields[i])->setText(folder + "/" + kProfileFiles[i]);
    // Loading accepts the changed file without a box; only the calculation rejects it.
    QTest::mouseClick(dialog.findChild<QPushButton*>("pbLoadData"), Qt::LeftButton);
    QVERIFY2(closer.boxes.isEmpty(), qPrintable(firstBox(closer)));

    calculate(dialog);
    QCOMPARE(closer.boxes.size(), 1);
    QCOMPARE(closer.boxes[0].title, QString("Calculation error"));
    QCOMPARE(closer.boxes[0].text, QString("Some profiles or parameters are not correct!"));
    // The rejected run writes no file and leaves every graph empty.
    QVERIFY(!QFile::exists(resultPath()));
    for (const char* name : {"widget", "widget_2", "widget_3", "widget_4"})
        QCOMPARE(nonEmptyGraphsFrom(dialog.findChild<MyPlot*>(name), 0), 0);
}

void CalculationTest::wideWheelsGetRoomForEveryStep()
{
    // Wide plain cones on wide rails, the wheels set 67.6 mm inside the rails:
    // the sweeps take more than 1024 steps per side.
    const QString folder = appFixture("wide");
    // The reference uses back-to-back 1300, the value given to distanceSpin below, so the dialog
    // and the library compute the same case.
    const Reference reference = referenceCalculation(folder, 1300.0f);
    QVERIFY(reference.count > 0);
    const int steps = reference.slopeL.size();
    QVERIFY2(steps > 1024, qPrintable(QString::number(steps)));

    ModalCloser closer;
    duduvedoTest dialog;
    for (int i = 0; i < kPathFields.size(); ++i)
        dialog.findChild<QLineEdit*>(kPathFields[i])->setText(folder + "/" + kProfileFiles[i]);
    // Set before loading and calculating, so the run uses 1300 and not the default 1360.
    dialog.findChild<QDoubleSpinBox*>("distanceSpin")->setValue(1300.0);
    QTest::mouseClick(dialog.findChild<QPushButton*>("pbLoadData"), Qt::LeftButton);
    calculate(dialog);
    QVERIFY2(closer.boxes.isEmpty(), qPrintable(firstBox(closer)));

    auto* angles = dialog.findChild<MyPlot*>("widget_4");
    // The angle graph gets one point per step and the contact plot one segment per five steps a
    // side, even past 1024 steps.
    QCOMPARE(angles->graph(0)->data()->size(), steps);
    QCOMPARE(nonEmptyGraphsFrom(dialog.findChild<MyPlot*>("widget_3"), 6), 2 * ((steps + 4) / 5));
    QCOMPARE(resultLines(resultPath()).size(), reference.curve.size());
}

void CalculationTest::railInclinationsAreGivenInRadians()
{
    ModalCloser closer;
    duduvedoTest dialog;
    // 0.025 is entered in the units the spin box takes. The reference converts it to degrees for
    // the library: 0.025 * 180 / pi is about 1.432.
    dialog.findChild<QDoubleSpinBox*>("dsInclLRail")->setValue(0.025);
    dialog.findChild<QDoubleSpinBox*>("dsInclRRail")->setValue(0.025);
    calculate(dialog);
    QVERIFY2(closer.boxes.isEmpty(), qPrintable(firstBox(closer)));

    // A run with level rails, used only to prove that the inclination changes the curve.
    const Reference level = referenceCalculation(home->dataFolder() + "/Data");
    const Reference reference =
        referenceCalculation(home->dataFolder() + "/Data", 1360.0f, float(0.025 * 180.0 / M_PI), float(0.025 * 180.0 / M_PI));
    QVERIFY(reference.count > 0);
    const QStringList lines = resultLines(resultPath());
    QCOMPARE(lines.size(), reference.curve.size());
    // Starts true when the curves differ in length. This also keeps the loop from indexing level
    // past its end, because the check short-circuits.
    bool differsFromLevel = level.curve.size() != reference.curve.size();
    for (int i = 0; i < lines.size(); ++i) {
        const QStringList fields = QString(lines[i]).replace(',', '.').split(';');
        QVERIFY2(sameToSixDigits(fields[0].toDouble(), reference.curve.points[i].x), qPrintable(lines[i]));
        QVERIFY2(sameToSixDigits(fields[1].toDouble(), reference.curve.points[i].y), qPrintable(lines[i]));
        if (!differsFromLevel && !sameToSixDigits(fields[1].toDouble(), level.curve.points[i].y))
            differsFromLevel = true;
    }
    QVERIFY2(differsFromLevel, "an inclination of 0.025 rad must change the curve");
}

void CalculationTest::eachSideTakesItsOwnValues_data()
{
    QTest::addColumn<double>("inclinationL");
    QTest::addColumn<double>("inclinationR");
    QTest::addColumn<double>("radiusL");
    QTest::addColumn<double>("radiusR");
    // In each row the left and right values differ, so exchanging the sides gives a different
    // calculation.
    QTest::newRow("rail inclinations") << 0.025 << 0.05 << 460.0 << 460.0;
    QTest::newRow("rolling radii") << 0.0 << 0.0 << 455.0 << 465.0;
}

void CalculationTest::eachSideTakesItsOwnValues()
{
    QFETCH(double, inclinationL);
    QFETCH(double, inclinationR);
    QFETCH(double, radiusL);
    QFETCH(double, radiusR);
    ModalCloser closer;
    duduvedoTest dialog;
    dialog.findChild<QDoubleSpinBox*>("dsInclLRail")->setValue(inclinationL);
    dialog.findChild<QDoubleSpinBox*>("dsInclRRail")->setValue(inclinationR);
    dialog.findChild<QDoubleSpinBox*>("leftRollSpin")->setValue(radiusL);
    dialog.findChild<QDoubleSpinBox*>("rightRollSpin")->setValue(radiusR);
    calculate(dialog);
    QVERIFY2(closer.boxes.isEmpty(), qPrintable(firstBox(closer)));

    // Radians to degrees with pi in single precision, as the dialog converts them.
    const float left = float(inclinationL * 180.0 / 3.1415927410125732);
    const float right = float(inclinationR * 180.0 / 3.1415927410125732);
    const Reference reference = referenceCalculation(home->dataFolder() + "/Data", 1360.0f, left, right,
                                                     float(radiusL), float(radiusR));
    // The same values with left and right exchanged. The dialog's output must match reference and
    // differ from this.
    const Reference swapped = referenceCalculation(home->dataFolder() + "/Data", 1360.0f, right, left,
                                                   float(radiusR), float(radiusL));
    QVERIFY(reference.count > 0);
    QVERIFY(swapped.count > 0);
    // The two assignments must be told apart, or the test shows nothing.
    QVERIFY(!samePoints(pointsOf(reference.curve), pointsOf(swapped.curve)));
    // The radius difference must also tell the two assignments apart.
    QVERIFY(!samePoints(pointsOf(reference.radiusDiff), pointsOf(swapped.radiusDiff)));

    // The file, the plots and the references are all compared as x-sorted lists, so differences in
    // point order between them do not count.
    const QList<QPair<double, double>> file = pointsOf(resultLines(resultPath()));
    QVERIFY(samePoints(file, pointsOf(reference.curve)));
    QVERIFY(!samePoints(file, pointsOf(swapped.curve)));

    const QList<QPair<double, double>> curve = pointsOf(dialog.findChild<MyPlot*>("widget")->graph(0));
    QVERIFY(samePoints(curve, pointsOf(reference.curve)));
    QVERIFY(!samePoints(curve, pointsOf(swapped.curve)));
    const QList<QPair<double, double>> radiusDiff = pointsOf(dialog.findChild<MyPlot*>("widget_2")->graph(0));
    QVERIFY(samePoints(radiusDiff, pointsOf(reference.radiusDiff)));
    QVERIFY(!samePoints(radiusDiff, pointsOf(swapped.radiusDiff)));
}

void CalculationTest::contactAngleSumAddsBothSlopes()
{
    ModalCloser closer;
    duduvedoTest dialog;
    calculate(dialog);
    QVERIFY2(closer.boxes.isEmpty(), qPrintable(firstBox(closer)));
    Reference reference = referenceCalculation(home->dataFolder() + "/Data");
    QVERIFY(reference.count > 0);

    // The sum graph: at each step the left plus the right slope, at the left point's x.
    reference.slopeL.sort(KVMath::Ascending, KVMath::Ascending);
    reference.slopeR.sort(KVMath::Ascending, KVMath::Ascending);
    // Both slope profiles were sorted the same way, so the i-th left point pairs with the i-th
    // right point. Pairs are formed only up to the shorter side, matching graph 6's size.
    const int steps = qMin(reference.slopeL.size(), reference.slopeR.size());
    QList<QPair<double, double>> expected;
    for (int i = 0; i < steps; ++i) {
        const KVMath::KVPointXY& l = reference.slopeL.points[i];
        expected.append({l.x, double(l.y + reference.slopeR.points[i].y)});
    }
    QList<QPair<double, double>> drawn;
    auto* angles = dialog.findChild<MyPlot*>("widget_4");
    for (auto it = angles->graph(6)->data()->constBegin(); it != angles->graph(6)->data()->constEnd(); ++it)
        drawn.append({it->key, it->value});
    // The plot keeps its data ordered by x alone; equal x may come in either order.
    std::sort(expected.begin(), expected.end());
    // std::sort on pairs orders by x and then by y, so equal x end up in the same order in both
    // lists.
    std::sort(drawn.begin(), drawn.end());
    QCOMPARE(drawn.size(), steps);
    for (int i = 0; i < steps; ++i) {
        // x must match exactly, because both lists take it from the same left-slope points.
        QCOMPARE(drawn[i].first, expected[i].first);
        QVERIFY2(sameToSixDigits(drawn[i].second, expected[i].second),
                 qPrintable(QString("%1: %2 vs %3").arg(drawn[i].first).arg(drawn[i].second).arg(expected[i].second)));
    }
}

QTEST_MAIN(CalculationTest)
#include "CalculationTest.moc"

