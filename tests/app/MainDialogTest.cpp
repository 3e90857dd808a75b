/*
 * Checks the dialog's state right after construction and how its form behaves: default values and
 * ranges, loading of the profile and type-list files, the file chooser, layout fit under a fixed
 * desktop font, path tooltips, and keys that must neither close the window nor press a button. The
 * dialog reads its files in its constructor, so cases that need a missing or replaced file rename
 * it only around the construction and put it back at once. A ModalCloser made before each dialog
 * records any message box, and FileDialogAnswer stands in for file dialogs, so nothing waits for a
 * user.
 */
#include "AppTestSupport.h"

#include "duduvedoTest.h"

#include <QComboBox>
#include <QDoubleSpinBox>
#include <QFileDialog>
#include <QFormLayout>
#include <QLabel>
#include <QLineEdit>
#include <QPushButton>
#include <QSignalSpy>
#include <QTabBar>
#include <QTabWidget>
#include <QToolButton>
#include <QtTest>

#include <memory>
#include <vector>

namespace {

// Counts the non-blank lines, which serve as the expected point count of a profile file. Returns
// -1 when the file cannot be opened.
int lineCount(const QString& path)
{
    QFile file(path);
    if (!file.open(QIODevice::ReadOnly | QIODevice::Text))
        return -1;
    int count = 0;
    while (!file.atEnd()) {
        if (!file.readLine().trimmed().isEmpty())
            ++count;
    }
    return count;
}

// Gives the combo box's items in their display order.
QStringList itemsOf(QComboBox* box)
{
    QStringList items;
    for (int i = 0; i < box->count(); ++i)
        items << box->itemText(i);
    return items;
}

// Reads the file as UTF-8 and drops blank lines. An unreadable file gives an empty list.
QStringList linesOf(const QString& path)
{
    QFile file(path);
    if (!file.open(QIODevice::ReadOnly | QIODevice::Text))
        return {};
    return QString::fromUtf8(file.readAll()).split('\n', Qt::SkipEmptyParts);
}

// Keeps the graph's own point order, unsorted, so the expected lists must be given in ascending x.
QVector<QPointF> graphPoints(MyPlot* plot, int graph)
{
    QVector<QPointF> points;
    for (auto it = plot->graph(graph)->data()->constBegin(); it != plot->graph(graph)->data()->constEnd(); ++it)
        points << QPointF(it->key, it->value);
    return points;
}

// Each coordinate may differ by up to 1e-4 absolute, which is enough for the one-decimal fixture
// values.
bool samePoints(const QVector<QPointF>& actual, const QVector<QPointF>& expected)
{
    if (actual.size() != expected.size())
        return false;
    for (int i = 0; i < actual.size(); ++i) {
        if (qAbs(actual[i].x() - expected[i].x()) > 1e-4 || qAbs(actual[i].y() - expected[i].y()) > 1e-4)
            return false;
    }
    return true;
}

// Sets the application's font for the life of the object.
class AppFontGuard
{
public:
    // The destructor restores the previous application font, so later cases lay out with the
    // normal font even when a check fails.
    explicit AppFontGuard(const QFont& font) : previous(QApplication::font()) { QApplication::setFont(font); }
    ~AppFontGuard() { QApplication::setFont(previous); }
    AppFontGuard(const AppFontGuard&) = delete;
    AppFontGuard& operator=(const AppFontGuard&) = delete;

private:
    QFont previous;
};

QString describe(const QWidget* widget)
{
    // Produces text such as "gaugeSpin (80x22 at 10,40)" for failure messages.
    return QStringLiteral("%1 (%2x%3 at %4,%5)")
        .arg(widget->objectName())
        .arg(widget->width())
        .arg(widget->height())
        .arg(widget->x())
        .arg(widget->y());
}

// Qt's own parts (a spin box's editor) are sized by their owner.
bool isShownFormWidget(const QWidget* widget, const QWidget& dialog)
{
    // isVisibleTo reports what would show were the dialog shown, so a widget that is hidden itself
    // or sits under a hidden ancestor inside the dialog is skipped.
    return widget->isVisibleTo(&dialog) && !widget->objectName().startsWith(QLatin1String("qt_"));
}

// A widget reaching past its parent is cut off where the parent ends.
bool reachesOutOfParent(const QWidget* widget)
{
    // geometry is in the parent's coordinates and rect starts at 0,0, so any overhang on any side
    // counts.
    return !widget->parentWidget()->rect().contains(widget->geometry());
}

// Every visible label whose text is wider or higher than the room it has.
QStringList cutLabels(const QWidget& dialog)
{
    QStringList cut;
    for (const QLabel* label : dialog.findChildren<QLabel*>()) {
        if (!isShownFormWidget(label, dialog))
            continue;
        // The needed size is measured with the label's own font and width, with 10000 px of height
        // so that wrapped text can grow downward. A wrapping label therefore fails on height, and
        // a non-wrapping one on width.
        const QRect room = label->contentsRect();
        const int wrap = label->wordWrap() ? Qt::TextWordWrap : 0;
        const QSize needed =
            label->fontMetrics().boundingRect(QRect(0, 0, room.width(), 10000), wrap, label->text()).size();
        if (needed.width() > room.width() || needed.height() > room.height() || reachesOutOfParent(label))
            cut << QStringLiteral("%1 needs %2x%3").arg(describe(label)).arg(needed.width()).arg(needed.height());
    }
    return cut;
}

// Every visible control of the given kind lower than it needs to draw its frame and text,
// or reaching out of its parent.
template <typename Control>
QStringList squeezedControls(const QWidget& dialog)
{
    // A style's hint may ask for a pixel or two of frame more than it draws.
    constexpr int grace = 2;
    QStringList squeezed;
    for (const Control* control : dialog.findChildren<Control*>()) {
        if (!isShownFormWidget(control, dialog))
            continue;
        // With a grace of 2, a control whose hint asks for 24 px passes at 22 and fails at 21.
        const int needed = control->minimumSizeHint().height();
        if (control->height() < needed - grace || reachesOutOfParent(control))
            squeezed << QStringLiteral("%1 needs height %2").arg(describe(control)).arg(needed);
    }
    return squeezed;
}

// Every tab whose title is not whole on the bar, and the bar's scroll arrows when they show.
QStringList hiddenTabs(const QTabBar& tabs)
{
    QStringList hidden;
    for (int i = 0; i < tabs.count(); ++i) {
        const QRect tab = tabs.tabRect(i);
        const QString text = tabs.tabText(i);
        // A tab fails when its rectangle leaves the bar, or when it is no wider than its title's
        // advance, which leaves no margin.
        if (!tabs.rect().contains(tab) || tab.width() <= tabs.fontMetrics().horizontalAdvance(text))
            hidden << QStringLiteral("tab \"%1\" at %2..%3 of %4")
                          .arg(text)
                          .arg(tab.left())
                          .arg(tab.right())
                          .arg(tabs.width());
    }
    // The tool buttons inside a tab bar are its scroll arrows; any visible one means some tab is
    // off the bar.
    for (const QToolButton* scroll : tabs.findChildren<QToolButton*>()) {
        if (scroll->isVisible())
            hidden << QStringLiteral("tab bar scrolls");
    }
    return hidden;
}

} // namespace

class MainDialogTest : public QObject
{
    Q_OBJECT

private slots:
    void initTestCase();
    void startsWithDefaultsAndLoadedProfiles();
    void formValues_data();
    void formValues();
    void rollingRadiusBoxesStandBesideTheirWheels();
    void inclinationRanges();
    void missingProfileIsReported_data();
    void missingProfileIsReported();
    void typeListStopsAtFirstEmptyLine();
    void missingTypeListsLeaveListsEmpty();
    void profilesAreArrangedSideBySide();
    void choosingAFileDoesNotLoadIt_data();
    void choosingAFileDoesNotLoadIt();
    void everythingFitsWithTheDesktopFont();
    void pathFieldsShowTheWholePathAsTooltip_data();
    void pathFieldsShowTheWholePathAsTooltip();
    void escapeLeavesTheWindowOpen_data();
    void escapeLeavesTheWindowOpen();
    void closingTheWindowStillClosesIt();
    void returnInAFieldPressesNoButton_data();
    void returnInAFieldPressesNoButton();

private:
    void pointAtArrangeFixtures(duduvedoTest& dialog);

    std::unique_ptr<TempUserHome> home;
};

void MainDialogTest::initTestCase()
{
    // One home with the sample data serves the whole run. The WheelL check stops every case early
    // if the sample data was not installed.
    home = std::make_unique<TempUserHome>();
    QVERIFY(home->isValid());
    QVERIFY(QFile::exists(home->dataFile("WheelL.csv")));
}

void MainDialogTest::startsWithDefaultsAndLoadedProfiles()
{
    ModalCloser closer;
    auto dialog = std::make_unique<duduvedoTest>();
    QVERIFY(closer.boxes.isEmpty());

    // The window is fixed at 990 by 550: its size, minimum and maximum all match, and both size
    // policies are Fixed.
    QCOMPARE(dialog->size(), QSize(990, 550));
    QCOMPARE(dialog->minimumSize(), QSize(990, 550));
    QCOMPARE(dialog->maximumSize(), QSize(990, 550));
    QCOMPARE(dialog->sizePolicy().horizontalPolicy(), QSizePolicy::Fixed);
    QCOMPARE(dialog->sizePolicy().verticalPolicy(), QSizePolicy::Fixed);
    QCOMPARE(dialog->windowTitle(), QString("Equivalent conicity"));
    QCOMPARE(dialog->findChild<QTabWidget*>("tabWidget")->currentIndex(), 0);

    // The path fields start at the data folder's files and are read-only, so only the choose
    // buttons change them.
    for (int i = 0; i < kPathFields.size(); ++i) {
        auto* field = dialog->findChild<QLineEdit*>(kPathFields[i]);
        QCOMPARE(field->text(), home->dataFile(kProfileFiles[i]));
        QVERIFY(field->isReadOnly());
    }
    QCOMPARE(dialog->findChild<QLineEdit*>("resultFileEdit")->text(), home->documentsFolder() + "/Result.csv");

    // The type combos list their files line for line.
    QCOMPARE(itemsOf(dialog->findChild<QComboBox*>("railType")), linesOf(home->dataFile("RailRef.csv")));
    QCOMPARE(itemsOf(dialog->findChild<QComboBox*>("wheelType")), linesOf(home->dataFile("WheelRef.csv")));
    QVERIFY(dialog->findChild<QComboBox*>("railType")->count() > 0);
    QVERIFY(dialog->findChild<QComboBox*>("wheelType")->count() > 0);

    // Before any calculation, only the calculate button is enabled.
    QVERIFY(dialog->findChild<QPushButton*>("calcButton")->isEnabled());
    QVERIFY(!dialog->findChild<QPushButton*>("pbToPDF")->isEnabled());
    QVERIFY(!dialog->findChild<QPushButton*>("PrintButton")->isEnabled());

    auto* profiles = dialog->findChild<MyPlot*>("InitProfsWidget");
    const int wheelPoints = lineCount(home->dataFile("WheelL.csv")) + lineCount(home->dataFile("WheelR.csv"));
    const int railPoints = lineCount(home->dataFile("RailL.csv")) + lineCount(home->dataFile("RailR.csv"));
    // Graph 0 holds both wheels' points and graph 5 both rails' points, each drawn without
    // connecting lines.
    QCOMPARE(profiles->graph(0)->data()->size(), wheelPoints);
    QCOMPARE(profiles->graph(5)->data()->size(), railPoints);
    QCOMPARE(profiles->graph(0)->lineStyle(), QCPGraph::lsNone);
    QCOMPARE(profiles->graph(5)->lineStyle(), QCPGraph::lsNone);
}

void MainDialogTest::formValues_data()
{
    // Each row gives a spin box's object name and the settings it must have right after
    // construction.
    QTest::addColumn<QString>("name");
    QTest::addColumn<int>("decimals");
    QTest::addColumn<double>("minimum");
    QTest::addColumn<double>("maximum");
    QTest::addColumn<double>("step");
    QTest::addColumn<double>("value");
    QTest::newRow("leftRollSpin") << "leftRollSpin" << 2 << 1.0 << 99999.0 << 1.0 << 460.0;
    QTest::newRow("rightRollSpin") << "rightRollSpin" << 2 << 1.0 << 99999.0 << 1.0 << 460.0;
    QTest::newRow("dsInclLRail") << "dsInclLRail" << 3 << 0.0 << 1.57 << 0.001 << 0.0;
    QTest::newRow("dsInclRRail") << "dsInclRRail" << 3 << 0.0 << 99.99 << 0.001 << 0.0;
    QTest::newRow("gaugeSpin") << "gaugeSpin" << 2 << 1.0 << 99999.0 << 0.1 << 1435.16;
    QTest::newRow("distanceSpin") << "distanceSpin" << 2 << 1.0 << 99999.0 << 0.1 << 1360.0;
}

void MainDialogTest::formValues()
{
    QFETCH(QString, name);
    QFETCH(int, decimals);
    QFETCH(double, minimum);
    QFETCH(double, maximum);
    QFETCH(double, step);
    QFETCH(double, value);
    ModalCloser closer;
    auto dialog = std::make_unique<duduvedoTest>();
    auto* box = dialog->findChild<QDoubleSpinBox*>(name);
    QVERIFY(box);
    QCOMPARE(box->decimals(), decimals);
    QCOMPARE(box->minimum(), minimum);
    QCOMPARE(box->maximum(), maximum);
    QCOMPARE(box->singleStep(), step);
    QCOMPARE(box->value(), value);
}

void MainDialogTest::rollingRadiusBoxesStandBesideTheirWheels()
{
    ModalCloser closer;
    auto dialog = std::make_unique<duduvedoTest>();
    auto* form = dialog->findChild<QFormLayout*>("formLayout_2");
    auto labelOf = [&](const char* field) {
        auto* label = qobject_cast<QLabel*>(form->labelForField(dialog->findChild<QWidget*>(field)));
        return label ? label->text() : QString();
    };
    QCOMPARE(labelOf("leftRollSpin"), QString("Rolling-radius of the left wheel, mm"));
    QCOMPARE(labelOf("rightRollSpin"), QString("Rolling-radius of the right wheel, mm"));
    QCOMPARE(labelOf("resultFileEdit"), QString("Result file"));
}

void MainDialogTest::inclinationRanges()
{
    ModalCloser closer;
    auto dialog = std::make_unique<duduvedoTest>();
    auto* left = dialog->findChild<QDoubleSpinBox*>("dsInclLRail");
    auto* right = dialog->findChild<QDoubleSpinBox*>("dsInclRRail");
    left->setValue(2.5);
    right->setValue(2.5);
    // The left box clamps 2.5 to its maximum of 1.57, while the right box accepts it because its
    // range reaches 99.99.
    QCOMPARE(left->value(), 1.57);
    QCOMPARE(right->value(), 2.5);
}

void MainDialogTest::missingProfileIsReported_data()
{
    QTest::addColumn<int>("missing");
    for (int i = 0; i < kProfileFiles.size(); ++i)
        QTest::newRow(qPrintable(kProfileFiles[i])) << i;
}

void MainDialogTest::missingProfileIsReported()
{
    QFETCH(int, missing);
    QList<int> counts;
    for (const QString& name : kProfileFiles)
        counts << lineCount(home->dataFile(name));
    // The expected message shows 0 for the missing file and each other file's non-blank line
    // count.
    counts[missing] = 0;

    const QString path = home->dataFile(kProfileFiles[missing]);
    // The file is away only while the dialog is built, because loading happens in its constructor.
    // It is restored before any check, so later cases find it even when a check fails.
    QVERIFY(QFile::rename(path, path + ".away"));
    ModalCloser closer;
    auto dialog = std::make_unique<duduvedoTest>();
    QVERIFY(QFile::rename(path + ".away", path));

    QCOMPARE(closer.boxes.size(), 1);
    QCOMPARE(closer.boxes[0].title, QString("Read error"));
    QCOMPARE(closer.boxes[0].text, QString("Some profiles are empty\n\nLeft wheel: %1\nRight wheel: %2\nLeft rail: "
                                           "%3\nRight rail: %4")
                                       .arg(counts[0])
                                       .arg(counts[1])
                                       .arg(counts[2])
                                       .arg(counts[3]));
    QCOMPARE(closer.boxes[0].buttonCount, 1);
    // After the failed load at construction, calculation is blocked and the profile plot is empty.
    QVERIFY(!dialog->findChild<QPushButton*>("calcButton")->isEnabled());
    QCOMPARE(dialog->findChild<MyPlot*>("InitProfsWidget")->graph(0)->data()->size(), 0);
}

void MainDialogTest::typeListStopsAtFirstEmptyLine()
{
    const QString railList = home->dataFile("RailRef.csv");
    QVERIFY(QFile::rename(railList, railList + ".away"));
    // Swaps in a fixture type list that has a blank line, for construction only.
    QVERIFY(QFile::copy(appFixture("TypesWithGap.csv"), railList));
    ModalCloser closer;
    auto dialog = std::make_unique<duduvedoTest>();
    QVERIFY(QFile::remove(railList));
    QVERIFY(QFile::rename(railList + ".away", railList));

    // Only the items before the blank line are listed.
    QCOMPARE(itemsOf(dialog->findChild<QComboBox*>("railType")), (QStringList{"UIC 60", "R65"}));
}

void MainDialogTest::missingTypeListsLeaveListsEmpty()
{
    const QStringList lists{home->dataFile("RailRef.csv"), home->dataFile("WheelRef.csv")};
    for (const QString& list : lists)
        QVERIFY(QFile::rename(list, list + ".away"));
    ModalCloser closer;
    auto dialog = std::make_unique<duduvedoTest>();
    for (const QString& list : lists)
        QVERIFY(QFile::rename(list + ".away", list));

    // Missing type lists produce no message box, just empty combos.
    QVERIFY(closer.boxes.isEmpty());
    QCOMPARE(dialog->findChild<QComboBox*>("railType")->count(), 0);
    QCOMPARE(dialog->findChild<QComboBox*>("wheelType")->count(), 0);
}

void MainDialogTest::pointAtArrangeFixtures(duduvedoTest& dialog)
{
    // Points all four path fields at the small fixtures whose arranged coordinates are listed in
    // profilesAreArrangedSideBySide.
    for (int i = 0; i < kPathFields.size(); ++i)
        dialog.findChild<QLineEdit*>(kPathFields[i])->setText(appFixture("arrange/" + kProfileFiles[i]));
}

void MainDialogTest::profilesAreArrangedSideBySide()
{
    ModalCloser closer;
    auto dialog = std::make_unique<duduvedoTest>();
    pointAtArrangeFixtures(*dialog);
    auto* loadButton = dialog->findChild<QPushButton*>("pbLoadData");
    auto* profiles = dialog->findChild<MyPlot*>("InitProfsWidget");

    // Left wheel x 2..6 lands on 2+6+10 .. 2*6+10; right wheel x 1..4.3 is
    // mirrored onto -2*4.3-10 .. -1-4.3-10. The rails rise by 0.5; the right
    // one moves by the whole-number part of the right wheel's shift (-14).
    const QVector<QPointF> wheels{{-18.6, 1}, {-16.8, 0}, {-15.3, 3}, {18, 1}, {20, 0}, {22, 2}};
    const QVector<QPointF> rails{{-16.5, 7.5}, {-14.5, 6.5}, {16, 4.5}, {19, 5.5}};
    // Loading twice must give the same points, so each load places the profiles afresh instead of
    // shifting the points already shifted.
    for (int load = 0; load < 2; ++load) {
        QTest::mouseClick(loadButton, Qt::LeftButton);
        QVERIFY(closer.boxes.isEmpty());
        QVERIFY2(samePoints(graphPoints(profiles, 0), wheels), qPrintable(QString("load %1").arg(load)));
        QVERIFY2(samePoints(graphPoints(profiles, 5), rails), qPrintable(QString("load %1").arg(load)));
    }
    // The x axis spans exactly from the leftmost point, -18.6, to the rightmost, 22.
    QVERIFY(qAbs(profiles->xAxis->range().lower + 18.6) < 1e-4);
    QVERIFY(qAbs(profiles->xAxis->range().upper - 22.0) < 1e-4);
}

void MainDialogTest::choosingAFileDoesNotLoadIt_data()
{
    QTest::addColumn<bool>("accept");
    QTest::newRow("accepted") << true;
    QTest::newRow("cancelled") << false;
}

void MainDialogTest::choosingAFileDoesNotLoadIt()
{
    QFETCH(bool, accept);
    const QString chosen = appFixture("arrange/WheelL.csv");
    FileDialogAnswer answer(accept ? chosen : QString());
    ModalCloser closer;
    auto dialog = std::make_unique<duduvedoTest>();
    auto* field = dialog->findChild<QLineEdit*>("leLWheelPath");
    const QString before = field->text();
    auto* profiles = dialog->findChild<MyPlot*>("InitProfsWidget");
    const QVector<QPointF> drawn = graphPoints(profiles, 0);

    // One click opens one chooser. Whether it is accepted or cancelled, the plot keeps the points
    // it had, because choosing only fills the path field.
    QTest::mouseClick(dialog->findChild<QPushButton*>("pbChooseLWheel"), Qt::LeftButton);

    QCOMPARE(answer.shownCount, 1);
    QCOMPARE(answer.caption, QString("open"));
    QCOMPARE(answer.fileMode, QFileDialog::ExistingFile);
    QCOMPARE(answer.acceptMode, QFileDialog::AcceptOpen);
    QCOMPARE(answer.nameFilters, QStringList{"data files (*.csv)"});
    QCOMPARE(answer.viewMode, QFileDialog::List);
    QVERIFY2(closer.boxes.isEmpty(), qPrintable(firstBox(closer)));
    QCOMPARE(field->text(), accept ? chosen : before);
    QVERIFY(samePoints(graphPoints(profiles, 0), drawn));
}

void MainDialogTest::everythingFitsWithTheDesktopFont()
{
    // The family and size that the X11 desktop's default font resolves to.
    AppFontGuard font(QFont(QStringLiteral("DejaVu Sans"), 9));
    ModalCloser closer;
    auto dialog = std::make_unique<duduvedoTest>();
    // The window must be shown and exposed so the layouts have real geometry to measure.
    dialog->show();
    QVERIFY(QTest::qWaitForWindowExposed(dialog.get()));
    QCOMPARE(dialog->size(), QSize(990, 550));

    QTabBar* tabs = dialog->findChild<QTabWidget*>("tabWidget")->tabBar();
    // All five tab titles are checked.
    QCOMPARE(tabs->count(), 5);
    QStringList faults = cutLabels(*dialog);
    // Labels, spin boxes, combo boxes, push buttons, line edits and the tab bar are all checked,
    // and every fault is reported in one message.
    faults << squeezedControls<QAbstractSpinBox>(*dialog) << squeezedControls<QComboBox>(*dialog)
           << squeezedControls<QPushButton>(*dialog) << squeezedControls<QLineEdit>(*dialog) << hiddenTabs(*tabs);
    QVERIFY2(faults.isEmpty(), qPrintable(faults.join(QStringLiteral("; "))));
}

void MainDialogTest::pathFieldsShowTheWholePathAsTooltip_data()
{
    QTest::addColumn<QString>("name");
    // Rows cover the four profile path fields plus the result file field.
    for (const QString& field : kPathFields + QStringList{"resultFileEdit"})
        QTest::newRow(qPrintable(field)) << field;
}

void MainDialogTest::pathFieldsShowTheWholePathAsTooltip()
{
    QFETCH(QString, name);
    ModalCloser closer;
    auto dialog = std::make_unique<duduvedoTest>();
    auto* field = dialog->findChild<QLineEdit*>(name);
    QVERIFY(field);
    // Each field starts with a path in the temporary home and already carries it as its tooltip.
    QVERIFY(field->text().startsWith(home->path()));
    QCOMPARE(field->toolTip(), field->text());

    const QString elsewhere = home->path() + "/a folder with a rather long name/and another one/profile.csv";
    // The tooltip follows a later setText as well.
    field->setText(elsewhere);
    QCOMPARE(field->toolTip(), elsewhere);
}

namespace {

// Shows the dialog as the user gets it, active, with the keyboard focus in the named widget
// (the dialog itself when the name is empty); the widget that has the focus.
QWidget* showWithFocusIn(duduvedoTest& dialog, const QString& name)
{
    // Returns null when the window never becomes active, when the named widget is missing or when
    // the focus does not land in it. With an empty name, the dialog is returned without checking
    // the focus.
    dialog.show();
    dialog.activateWindow();
    if (!QTest::qWaitForWindowActive(&dialog))
        return nullptr;
    QWidget* target = name.isEmpty() ? &dialog : dialog.findChild<QWidget*>(name);
    if (!target)
        return nullptr;
    target->setFocus(Qt::OtherFocusReason);
    return QApplication::focusWidget() == target || name.isEmpty() ? target : nullptr;
}

} // namespace

void MainDialogTest::escapeLeavesTheWindowOpen_data()
{
    QTest::addColumn<QString>("focus"); // the widget the key goes to; the window itself when empty
    // Rows cover the window itself and one widget of each kind the form has.
    QTest::newRow("window") << QString();
    QTest::newRow("line edit") << "NameEdit";
    QTest::newRow("path field") << "leLWheelPath";
    QTest::newRow("spin box") << "gaugeSpin";
    QTest::newRow("list") << "railType";
    QTest::newRow("button") << "calcButton";
    QTest::newRow("plot") << "InitProfsWidget";
}

void MainDialogTest::escapeLeavesTheWindowOpen()
{
    QFETCH(QString, focus);
    ModalCloser closer;
    duduvedoTest dialog;
    // The spy sees any way the dialog finishes, so a count of 0 means Escape neither accepted nor
    // rejected it.
    QSignalSpy finished(&dialog, &QDialog::finished);
    QWidget* target = showWithFocusIn(dialog, focus);
    QVERIFY(target);

    QTest::keyClick(target, Qt::Key_Escape);
    QTest::keyClick(target, Qt::Key_Escape); // a key held down repeats

    QVERIFY(dialog.isVisible());
    QCOMPARE(finished.count(), 0);
    QVERIFY2(closer.boxes.isEmpty(), qPrintable(firstBox(closer)));
    // The results on screen are still there.
    QVERIFY(dialog.findChild<MyPlot*>("InitProfsWidget")->graph(0)->data()->size() > 0);
}

void MainDialogTest::closingTheWindowStillClosesIt()
{
    ModalCloser closer;
    duduvedoTest dialog;
    QSignalSpy finished(&dialog, &QDialog::finished);
    QVERIFY(showWithFocusIn(dialog, QStringLiteral("NameEdit")));

    // close() returns true and emits finished once, unlike Escape.
    QVERIFY(dialog.close());

    QVERIFY(!dialog.isVisible());
    QCOMPARE(finished.count(), 1);
    QVERIFY2(closer.boxes.isEmpty(), qPrintable(firstBox(closer)));
}

void MainDialogTest::returnInAFieldPressesNoButton_data()
{
    QTest::addColumn<QString>("focus");
    QTest::addColumn<int>("key");
    QTest::newRow("line edit, Return") << "NameEdit" << int(Qt::Key_Return);
    QTest::newRow("line edit, keypad Enter") << "CompanyEdit" << int(Qt::Key_Enter);
    QTest::newRow("path field") << "leRRailPath" << int(Qt::Key_Return);
    QTest::newRow("result file") << "resultFileEdit" << int(Qt::Key_Return);
    QTest::newRow("spin box") << "gaugeSpin" << int(Qt::Key_Return);
    QTest::newRow("first spin box") << "leftRollSpin" << int(Qt::Key_Return);
    QTest::newRow("window") << QString() << int(Qt::Key_Return);
}

void MainDialogTest::returnInAFieldPressesNoButton()
{
    QFETCH(QString, focus);
    QFETCH(int, key);
    // Were a button pressed, a file chooser or the calculation would answer it.
    FileDialogAnswer chooser(appFixture("arrange/WheelL.csv"));
    ModalCloser closer;
    duduvedoTest dialog;
    QSignalSpy finished(&dialog, &QDialog::finished);
    // A spy on each of the eight push buttons shows whether any was clicked. FileDialogAnswer
    // holds a real fixture path, so an opened chooser would be counted and would also change the
    // field.
    std::vector<std::unique_ptr<QSignalSpy>> clicks;
    const QList<QPushButton*> buttons = dialog.findChildren<QPushButton*>();
    QCOMPARE(buttons.size(), 8);
    for (QPushButton* button : buttons)
        clicks.push_back(std::make_unique<QSignalSpy>(button, &QPushButton::clicked));
    QWidget* target = showWithFocusIn(dialog, focus);
    QVERIFY(target);
    const QString pathBefore = dialog.findChild<QLineEdit*>("leLWheelPath")->text();

    // Keypad Enter is sent with KeypadModifier, as a key from the keypad arrives.
    const Qt::KeyboardModifiers modifiers = key == Qt::Key_Enter ? Qt::KeypadModifier : Qt::NoModifier;
    QTest::keyClick(target, Qt::Key(key), modifiers);
    QTest::keyClick(target, Qt::Key(key), modifiers);

    QCOMPARE(chooser.shownCount, 0);
    for (int i = 0; i < buttons.size(); ++i)
        QVERIFY2(clicks[i]->isEmpty(), qPrintable(buttons[i]->objectName()));
    QVERIFY(dialog.isVisible());
    QCOMPARE(finished.count(), 0);
    QVERIFY2(closer.boxes.isEmpty(), qPrintable(firstBox(closer)));
    QCOMPARE(dialog.findChild<QLineEdit*>("leLWheelPath")->text(), pathBefore);
    // Tab index 0 shows that no calculation ran, because a successful run switches to tab 1.
    QCOMPARE(dialog.findChild<QTabWidget*>("tabWidget")->currentIndex(), 0);
}

QTEST_MAIN(MainDialogTest)
#include "MainDialogTest.moc"
