/*
 * Qt Test cases that drive MyPlot, a plot widget with the QCustomPlot interface, through its
 * public calls and check the resulting graphs, layers, items, axis ranges, labels and signals.
 * Each case builds its own plot with a null parent. Most cases call diap() before AddProfile so
 * that bounds start fresh. The helpers below build profiles from point lists and search the plot's
 * items by type. YValues and QVValues are captured with QSignalSpy, and png output is checked by
 * reading the written file back as an image.
 */
#include "AppTestSupport.h"

#include "MyPlot.h"

#include <QSignalSpy>
#include <QTemporaryDir>
#include <QtTest>

using KVMath::KVPointXY;
using KVMath::KVProfile;

namespace {

// Appends each point with operator+= in list order, so an empty list gives an empty profile.
KVProfile profileOf(std::initializer_list<KVPointXY> points)
{
    KVProfile profile;
    for (const KVPointXY& point : points)
        profile += point;
    return profile;
}

// Collects every item whose visible() is true, whatever its type. The construction and setDiap
// cases use the size of this list to check how many items are shown.
QList<QCPAbstractItem*> visibleItems(MyPlot& plot)
{
    QList<QCPAbstractItem*> visible;
    for (int i = 0; i < plot.itemCount(); ++i) {
        if (plot.item(i)->visible())
            visible << plot.item(i);
    }
    return visible;
}

// Returns the first QCPItemText in item order, or nullptr when there is none. If several exist,
// only the lowest-indexed one is ever seen.
QCPItemText* textItemOf(MyPlot& plot)
{
    for (int i = 0; i < plot.itemCount(); ++i) {
        if (auto* text = qobject_cast<QCPItemText*>(plot.item(i)))
            return text;
    }
    return nullptr;
}

// Direction matters: a line whose start and end are swapped relative to the arguments does not
// match.
bool hasLine(MyPlot& plot, QPointF start, QPointF end)
{
    for (int i = 0; i < plot.itemCount(); ++i) {
        auto* line = qobject_cast<QCPItemLine*>(plot.item(i));
        if (line && line->start->coords() == start && line->end->coords() == end)
            return true;
    }
    return false;
}

} // namespace

// Each private slot is one test case. A slot ending in _data supplies the rows that QFETCH reads
// in the slot of the same name.
class MyPlotTest : public QObject
{
    Q_OBJECT

private slots:
    void constructionBuildsGraphsLayersAndHiddenItems();
    void fittedViewFollowsProfileAndReportsStatistics();
    void emptyProfileReportsNoPoints();
    void boundsAccumulateUntilNextDiap();
    void secondProfileWithoutDiapKeepsAxes();
    void axisLabelsFollowText_data();
    void axisLabelsFollowText();
    void profileLineAppendsGraphAndPlacesText();
    void editModeTextIsEmittedOnce();
    void thirdProfileShowsContactAngleLegend();
    void setDiapPlacesRangeOutline();
    void nullProfileOrMissingGraphDrawsNothing();
    void pngWritesTheGivenFile();
    void pngWithoutANameAsksForOne_data();
    void pngWithoutANameAsksForOne();
};

// Checks the state a fresh plot starts in, and later cases depend on it. Graphs are addressed by
// their index here: 0 holds the profile, 5 the second profile and 6 the third.
void MyPlotTest::constructionBuildsGraphsLayersAndHiddenItems()
{
    MyPlot plot(nullptr);
    QCOMPARE(plot.graphCount(), 7);
    const QStringList names{"Bottom maxwell function", "marker", "marker2", "marker3", "marker4", "marker5", "marker6"};
    for (int i = 0; i < names.size(); ++i)
        QCOMPARE(plot.graph(i)->name(), names[i]);
    QCOMPARE(plot.graph(0)->pen().color(), QColor(Qt::red));
    QCOMPARE(plot.graph(0)->lineStyle(), QCPGraph::lsNone);
    QCOMPARE(plot.graph(1)->pen().style(), Qt::DashDotLine);
    QCOMPARE(plot.graph(6)->scatterStyle().brush().color(), QColor(Qt::blue));
    for (int i : {2, 3, 4})
        QCOMPARE(plot.graph(i)->layer()->name(), QString("lines"));
    for (int i : {0, 1, 5, 6})
        QCOMPARE(plot.graph(i)->layer()->name(), QString("main"));

    QStringList layers;
    for (int i = 0; i < plot.layerCount(); ++i)
        layers << plot.layer(i)->name();
    QCOMPARE(layers, (QStringList{"background", "grid", "main", "axes", "legend", "overlay", "colormap", "lines",
                                  "linesS"}));

    // Only the empty text item is shown at construction; any other items the constructor makes are
    // hidden.
    const QList<QCPAbstractItem*> visible = visibleItems(plot);
    QCOMPARE(visible.size(), 1);
    auto* text = qobject_cast<QCPItemText*>(visible.first());
    QVERIFY(text);
    QCOMPARE(text->text(), QString());

    QVERIFY(!plot.legend->visible());
    // graphCount counts only graphs, while plottableCount also counts the colour map, hence 7 and
    // 8.
    QCOMPARE(plot.plottableCount(), 8);
    auto* colorMap = qobject_cast<QCPColorMap*>(plot.plottable(7));
    QVERIFY(colorMap);
    QVERIFY(!colorMap->visible());
    QCOMPARE(colorMap->layer()->name(), QString("colormap"));
    QVERIFY(plot.xAxis2->visible());
    QVERIFY(plot.yAxis2->visible());
}

// The points (2,0), (3,-1), (4,3) and (5,1) span x 2..5 and y -1..3, and the fitted ranges equal
// these extremes with no margin. Zave = (0-1+3+1)/4 = 1 and dZ = 3-(-1) = 4. YValues reports these
// values once.
void MyPlotTest::fittedViewFollowsProfileAndReportsStatistics()
{
    MyPlot plot(nullptr);
    QSignalSpy statistics(&plot, &MyPlot::YValues);
    KVProfile profile = profileOf({{2, 0}, {3, -1}, {4, 3}, {5, 1}});
    plot.diap();
    plot.AddProfile(&profile, 1, QString(), 0, 0);

    QCOMPARE(plot.xAxis->range().lower, 2.0);
    QCOMPARE(plot.xAxis->range().upper, 5.0);
    QCOMPARE(plot.yAxis->range().lower, -1.0);
    QCOMPARE(plot.yAxis->range().upper, 3.0);
    // The top and right axes follow.
    QCOMPARE(plot.xAxis2->range(), plot.xAxis->range());
    QCOMPARE(plot.yAxis2->range(), plot.yAxis->range());
    QCOMPARE(statistics.count(), 1);
    QCOMPARE(statistics.first().first().toString(), QString("Zmin=-1;\nZave=1;\n ZMax=3;\n dZ=4"));
    // Once a profile is added, graph 0 holds every point and changes from lsNone at construction
    // to a line with size-3 markers.
    QCOMPARE(plot.graph(0)->data()->size(), 4);
    QCOMPARE(plot.graph(0)->lineStyle(), QCPGraph::lsLine);
    QCOMPARE(plot.graph(0)->scatterStyle().size(), 3.0);

    // A falling profile: its first point is the highest and sets ZMax.
    MyPlot falling(nullptr);
    QSignalSpy fallingStatistics(&falling, &MyPlot::YValues);
    KVProfile down = profileOf({{0, 3}, {1, 2}, {2, 1}});
    falling.diap();
    falling.AddProfile(&down, 1, QString(), 0, 0);
    QCOMPARE(fallingStatistics.count(), 1);
    // For y values 3, 2 and 1: Zmin = 1, Zave = 6/3 = 2, ZMax = 3 and dZ = 3-1 = 2.
    QCOMPARE(fallingStatistics.first().first().toString(), QString("Zmin=1;\nZave=2;\n ZMax=3;\n dZ=2"));
    QCOMPARE(falling.yAxis->range().lower, 1.0);
    QCOMPARE(falling.yAxis->range().upper, 3.0);
    QCOMPARE(falling.xAxis->range().lower, 0.0);
    QCOMPARE(falling.xAxis->range().upper, 2.0);
}

// An empty profile still emits YValues, with the text "no points". Graph 0 stays empty, and the x
// axis is expected at exactly the range checked below.
void MyPlotTest::emptyProfileReportsNoPoints()
{
    MyPlot plot(nullptr);
    QSignalSpy statistics(&plot, &MyPlot::YValues);
    KVProfile empty;
    plot.diap();
    plot.AddProfile(&empty, 1, QString(), 0, 0);
    QCOMPARE(statistics.first().first().toString(), QString("no points"));
    QCOMPARE(plot.graph(0)->data()->size(), 0);
    QCOMPARE(plot.xAxis->range().lower, -100500000.0);
    QCOMPARE(plot.xAxis->range().upper, 100500000.0);
}

void MyPlotTest::boundsAccumulateUntilNextDiap()
{
    MyPlot plot(nullptr);
    KVProfile first = profileOf({{0, 0}, {10, 1}});
    KVProfile line = profileOf({{20, 0.5}, {30, 2}});
    plot.diap();
    plot.AddProfile(&first, 1, QString(), 0, 0);
    plot.AddProfileLine(&line, 1, QString(), 0, 0);
    QCOMPARE(plot.xAxis->range().lower, 0.0);
    QCOMPARE(plot.xAxis->range().upper, 30.0);
    QCOMPARE(plot.yAxis->range().upper, 2.0);

    plot.diap();
    plot.AddProfile(&line, 1, QString(), 0, 0);
    QCOMPARE(plot.xAxis->range().lower, 20.0);
}

// AddSecondProfile draws into graph 5 with blue markers but does not refit the axes. The second
// profile spans x -50..50, yet x stays at the first profile's 0..10.
void MyPlotTest::secondProfileWithoutDiapKeepsAxes()
{
    MyPlot plot(nullptr);
    KVProfile first = profileOf({{0, 0}, {10, 1}});
    KVProfile second = profileOf({{-50, -5}, {50, 5}});
    plot.diap();
    plot.AddProfile(&first, 1, QString(), 0, 0);
    plot.AddSecondProfile(&second, 1, QString(), 0, 0);
    QCOMPARE(plot.xAxis->range().lower, 0.0);
    QCOMPARE(plot.xAxis->range().upper, 10.0);
    QCOMPARE(plot.graph(5)->data()->size(), 2);
    QCOMPARE(plot.graph(5)->scatterStyle().pen().color(), QColor(Qt::blue));
}

// With an empty text the plot uses the default labels "Y [mm]" and "Z [mm]". With a named text,
// that text becomes the left label and the bottom label reads "y [mm]" in lower case.
void MyPlotTest::axisLabelsFollowText_data()
{
    QTest::addColumn<QString>("text");
    QTest::addColumn<QString>("bottom");
    QTest::addColumn<QString>("left");
    QTest::newRow("empty") << QString() << "Y [mm]" << "Z [mm]";
    QTest::newRow("named") << "Equivalent conicity" << "y [mm]" << "Equivalent conicity";
}

void MyPlotTest::axisLabelsFollowText()
{
    QFETCH(QString, text);
    QFETCH(QString, bottom);
    QFETCH(QString, left);
    MyPlot plot(nullptr);
    KVProfile profile = profileOf({{0, 0}, {1, 1}});
    plot.diap();
    plot.AddProfile(&profile, 1, text, 0, 0);
    QCOMPARE(plot.xAxis->label(), bottom);
    QCOMPARE(plot.yAxis->label(), left);
    // The bottom label font is expected at 12 points in both rows.
    QCOMPARE(plot.xAxis->labelFont().pointSize(), 12);
}

// Without diap(), each AddProfileLine call raises graphCount by one. After the second call its two
// points sit in graph 7, drawn as a plain line of colour (0,77,255) without markers, and the
// newest graph 8 is empty. The points therefore land one below the last graph.
void MyPlotTest::profileLineAppendsGraphAndPlacesText()
{
    MyPlot plot(nullptr);
    KVProfile first = profileOf({{0, 0}, {1, 1}});
    KVProfile second = profileOf({{2, 0}, {3, 1}});
    plot.AddProfileLine(&first, 1, QStringLiteral("a"), 1.0, 2.0);
    QCOMPARE(plot.graphCount(), 8);
    QCOMPARE(plot.graph(6)->data()->size(), 2);
    plot.AddProfileLine(&second, 1, QStringLiteral("b"), -60.0, 36.0);
    QCOMPARE(plot.graphCount(), 9);
    QCOMPARE(plot.graph(7)->data()->size(), 2);
    QCOMPARE(plot.graph(7)->pen().color(), QColor(0, 77, 255));
    QCOMPARE(plot.graph(7)->scatterStyle().shape(), QCPScatterStyle::ssNone);
    QCOMPARE(plot.graph(8)->data()->size(), 0);

    // The text item takes the last call's text and is placed at that call's two coordinates, here
    // (-60, 36).
    QCPItemText* text = textItemOf(plot);
    QVERIFY(text);
    QCOMPARE(text->text(), QString("b"));
    QCOMPARE(text->position->coords(), QPointF(-60.0, 36.0));
    QCOMPARE(plot.xAxis->label(), QString("y [mm]"));
    QCOMPARE(plot.yAxis->label(), QString(" "));
}

// QVValues carries "-" on the first AddProfile. The later AddSecondProfile and AddProfile calls on
// the same plot emit nothing more.
void MyPlotTest::editModeTextIsEmittedOnce()
{
    MyPlot plot(nullptr);
    QSignalSpy editText(&plot, &MyPlot::QVValues);
    KVProfile profile = profileOf({{0, 0}, {1, 1}});
    plot.diap();
    plot.AddProfile(&profile, 1, QString(), 0, 0);
    QCOMPARE(editText.count(), 1);
    QCOMPARE(editText.first().first().toString(), QString("-"));
    plot.AddSecondProfile(&profile, 1, QString(), 0, 0);
    plot.AddProfile(&profile, 1, QString(), 0, 0);
    QCOMPARE(editText.count(), 1);
}

// With the contact-angle text, the third profile makes the legend visible at the top left with
// exactly three entries. The test first sets graph 5's markers to red squares. AddThirdProfile is
// then expected to set them back to blue circles of size 3, fill graph 6 with green-marked points
// and set the locale to English (United Kingdom).
void MyPlotTest::thirdProfileShowsContactAngleLegend()
{
    MyPlot plot(nullptr);
    KVProfile profile = profileOf({{-1, 0.1}, {1, 0.2}});
    plot.diap();
    plot.AddProfile(&profile, 1, QStringLiteral("Contact angle [rad]"), 0, 0);
    plot.AddSecondProfile(&profile, 1, QStringLiteral("Contact angle [rad]"), 0, 0);
    plot.graph(5)->setScatterStyle(QCPScatterStyle(QCPScatterStyle::ssSquare, Qt::red, Qt::red, 7));
    plot.diap();
    plot.AddThirdProfile(&profile, 1, QStringLiteral("Contact angle [rad]"), 0, 0);

    QVERIFY(plot.legend->visible());
    QStringList inLegend;
    for (int i = 0; i < plot.graphCount(); ++i) {
        if (plot.legend->hasItemWithPlottable(plot.graph(i)))
            inLegend << plot.graph(i)->name();
    }
    QCOMPARE(inLegend, (QStringList{"Contact angle of left wheel", "Contact angle of right wheel", "Contact angle sum"}));
    QCOMPARE(plot.axisRect()->insetLayout()->insetAlignment(0), Qt::AlignLeft | Qt::AlignTop);
    const QCPScatterStyle right = plot.graph(5)->scatterStyle();
    QCOMPARE(right.shape(), QCPScatterStyle::ssCircle);
    QCOMPARE(right.pen().color(), QColor(Qt::blue));
    QCOMPARE(right.size(), 3.0);
    QCOMPARE(plot.graph(6)->scatterStyle().brush().color(), QColor(Qt::green));
    QCOMPARE(plot.graph(6)->data()->size(), 2);
    QCOMPARE(plot.locale(), QLocale(QLocale::English, QLocale::UnitedKingdom));
}

// setDiap(100, 20, 60) outlines a trapezoid. Its base runs from x = -10 to 10 at y = 0 (half of 20
// each side), its top from -30 to 30 at y = 100 (half of 60), and two sides join their ends.
void MyPlotTest::setDiapPlacesRangeOutline()
{
    MyPlot plot(nullptr);
    plot.setDiap(100, 20, 60);
    QVERIFY(hasLine(plot, {-10, 0}, {-30, 100}));
    QVERIFY(hasLine(plot, {10, 0}, {30, 100}));
    QVERIFY(hasLine(plot, {-10, 0}, {10, 0}));
    QVERIFY(hasLine(plot, {-30, 100}, {30, 100}));
    // The shown-item count stays at one, as after construction, so adding the outline changes
    // nothing that is visible.
    QCOMPARE(visibleItems(plot).size(), 1);
}

// Every Add call ignores a null profile: no graph is added and YValues is not emitted.
void MyPlotTest::nullProfileOrMissingGraphDrawsNothing()
{
    MyPlot plot(nullptr);
    QSignalSpy statistics(&plot, &MyPlot::YValues);
    plot.AddProfile(nullptr, 1, QString(), 0, 0);
    plot.AddSecondProfile(nullptr, 1, QString(), 0, 0);
    plot.AddThirdProfile(nullptr, 1, QString(), 0, 0);
    plot.AddProfileLine(nullptr, 1, QString(), 0, 0);
    QCOMPARE(plot.graphCount(), 7);
    QCOMPARE(statistics.count(), 0);

    KVProfile profile = profileOf({{0, 0}, {1, 1}});
    // With graph 6 removed, AddThirdProfile emits nothing. With every graph cleared, AddProfile
    // and AddProfileLine neither emit nor create graphs.
    plot.removeGraph(6);
    plot.AddThirdProfile(&profile, 1, QString(), 0, 0);
    QCOMPARE(statistics.count(), 0);
    plot.clearGraphs();
    plot.AddProfile(&profile, 1, QString(), 0, 0);
    plot.AddProfileLine(&profile, 1, QString(), 0, 0);
    QCOMPARE(plot.graphCount(), 0);
    QCOMPARE(statistics.count(), 0);
}

// The image is expected at the widget's own 200×150 size.
void MyPlotTest::pngWritesTheGivenFile()
{
    QTemporaryDir dir;
    QVERIFY(dir.isValid());
    MyPlot plot(nullptr);
    plot.resize(200, 150);
    KVProfile profile = profileOf({{0, 0}, {1, 1}});
    plot.diap();
    plot.AddProfile(&profile, 1, QString(), 0, 0);
    // The name is used as given: no extension is added.
    const QString path = dir.filePath("plot");
    plot.png(path);
    const QImage image(path, "PNG");
    QCOMPARE(image.size(), QSize(200, 150));
}

// One row accepts the save dialog with a path; the cancelled row passes an empty name instead.
void MyPlotTest::pngWithoutANameAsksForOne_data()
{
    QTest::addColumn<bool>("accept");
    QTest::newRow("chosen") << true;
    QTest::newRow("cancelled") << false;
}

// With an empty name, png shows the save dialog exactly once, with the caption, save mode, PNG
// filter and application folder checked below. It writes the file only when a name comes back.
void MyPlotTest::pngWithoutANameAsksForOne()
{
    QFETCH(bool, accept);
    QTemporaryDir dir;
    QVERIFY(dir.isValid());
    const QString path = dir.filePath("chosen.png");
    FileDialogAnswer answer(accept ? path : QString());
    MyPlot plot(nullptr);
    plot.resize(200, 150);

    plot.png(QString());

    QCOMPARE(answer.shownCount, 1);
    QCOMPARE(answer.caption, QString("Save File"));
    QCOMPARE(answer.acceptMode, QFileDialog::AcceptSave);
    QCOMPARE(answer.nameFilters, QStringList{"PNG Images (*.png)"});
    QCOMPARE(answer.directory, QDir(QCoreApplication::applicationDirPath()).absolutePath());
    QCOMPARE(QFile::exists(path), accept);
    if (accept)
        QCOMPARE(QImage(path, "PNG").size(), QSize(200, 150));
}

QTEST_MAIN(MyPlotTest)
#include "MyPlotTest.moc"
