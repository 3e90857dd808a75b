/*
 * Qt Test cases that drive MyPlot with synthetic mouse and wheel events. They check the coordinate
 * signals, the right-drag measuring rectangle and its zoom, the centre-edit signal, wheel zoom per
 * orientation, the eraser with undo, blocked scaling, double-click view requests and the markers.
 * The helpers fix the axis rect at 256x128 pixels and set ranges with binary steps per pixel, so
 * events can be placed in plot coordinates through pixelAt and convert back exactly. Each case
 * calls showPlot and then setView before sending events, because pixelAt reads the current layout
 * and ranges.
 */
#include "MyPlot.h"
#include "PlotTestSupport.h"

#include <QSignalSpy>
#include <QtTest>

#include <cstdint>
#include <memory>
#include <vector>

using KVMath::KVProfile;

namespace {

// An axis rect of 256 x 128 pixels: with ranges of whole binary steps per
// pixel, plot coordinates and mouse pixels convert exactly.
constexpr int kRectWidth = 256;
constexpr int kRectHeight = 128;
// The widget is resized to 50+256+20 = 326 by 20+128+40 = 188 pixels, leaving exactly the 256x128
// rect inside these margins.
const QMargins kMargins(50, 20, 20, 40);

// Shows the plot with a fixed axis rect.
bool showPlot(MyPlot& plot)
{
    // Turning off auto margins keeps tick label widths from changing the rect's size. The size
    // check on return lets a case fail early instead of with wrong coordinates.
    plot.axisRect()->setAutoMargins(QCP::msNone);
    plot.axisRect()->setMargins(kMargins);
    plot.resize(kMargins.left() + kRectWidth + kMargins.right(), kMargins.top() + kRectHeight + kMargins.bottom());
    plot.show();
    if (!QTest::qWaitForWindowExposed(&plot))
        return false;
    plot.replot();
    return plot.axisRect()->width() == kRectWidth && plot.axisRect()->height() == kRectHeight;
}

// x from x0 in steps of xStep per pixel, y from y0 in steps of yStep.
void setView(MyPlot& plot, double x0, double xStep, double y0, double yStep)
{
    // For example, setView(plot, -20, 0.5, -10, 0.25) gives x -20..108 and y -10..22, which is 0.5
    // per pixel across and 0.25 per pixel up.
    plot.xAxis->setRange(x0, x0 + kRectWidth * xStep);
    plot.yAxis->setRange(y0, y0 + kRectHeight * yStep);
    plot.replot();
}

QPoint pixelAt(MyPlot& plot, double x, double y)
{
    // With the view above, (1.5, 20) lies (1.5+20)/0.5 = 43 pixels from the left edge and
    // (20+10)/0.25 = 120 pixels up, both whole numbers, so rounding loses nothing.
    return {qRound(plot.xAxis->coordToPixel(x)), qRound(plot.yAxis->coordToPixel(y))};
}

// A move as the window system sends it. (QTest::mouseMove moves the cursor,
// which gives no event when the cursor already stands there.)
void moveTo(MyPlot& plot, double x, double y, Qt::MouseButtons held)
{
    const QPoint pos = pixelAt(plot, x, y);
    // A move event carries no button of its own. held tells the widget which buttons are down,
    // which is how a drag differs from a hover.
    QMouseEvent move(QEvent::MouseMove, pos, plot.mapToGlobal(pos), Qt::NoButton, held, Qt::NoModifier);
    QCoreApplication::sendEvent(&plot, &move);
}

void hover(MyPlot& plot, double x, double y)
{
    moveTo(plot, x, y, Qt::NoButton);
}

void dragTo(MyPlot& plot, double x, double y)
{
    // A drag is a move with the right button held. It only makes sense between pressRight and
    // releaseRight.
    moveTo(plot, x, y, Qt::RightButton);
}

void pressRight(MyPlot& plot, double x, double y)
{
    QTest::mousePress(&plot, Qt::RightButton, Qt::NoModifier, pixelAt(plot, x, y));
}

void releaseRight(MyPlot& plot, double x, double y)
{
    QTest::mouseRelease(&plot, Qt::RightButton, Qt::NoModifier, pixelAt(plot, x, y));
}

void turnWheel(MyPlot& plot, int steps)
{
    // The wheel is turned at the axis rect's centre. Each step is 120 angle units, and positive
    // steps turn away from the user.
    const QPointF pos = plot.axisRect()->rect().center();
    QWheelEvent wheel(pos, plot.mapToGlobal(pos.toPoint()), QPoint(), QPoint(0, 120 * steps), Qt::NoButton,
                      Qt::NoModifier, Qt::NoScrollPhase, false);
    QCoreApplication::sendEvent(&plot, &wheel);
}

QList<QCPItemLine*> shownMeasureLines(MyPlot& plot)
{
    QList<QCPItemLine*> shown;
    for (QCPItemLine* line : shownItems<QCPItemLine>(plot)) {
        // The measuring rectangle's lines are told apart from other line items by their layer
        // name.
        if (line->layer()->name() == QLatin1String("linesS"))
            shown << line;
    }
    return shown;
}

QCPItemRect* eraserOf(MyPlot& plot)
{
    // The first QCPItemRect among the plot's items is taken as the eraser. The result is nullptr
    // if there is none.
    for (int i = 0; i < plot.itemCount(); ++i) {
        if (auto* rect = qobject_cast<QCPItemRect*>(plot.item(i)))
            return rect;
    }
    return nullptr;
}

// The coordinate signals in the order they came.
class CoordinateLog : public QObject
{
public:
    // Logs each coordinate signal with a P, X or Y prefix in arrival order. The lambdas use this
    // log as their context, so the connections end when the log is destroyed.
    explicit CoordinateLog(MyPlot& plot)
    {
        connect(&plot, &MyPlot::mousePressed, this, [this](const QString& s) { entries << "P " + s; });
        connect(&plot, &MyPlot::mousePressedX, this, [this](const QString& s) { entries << "X " + s; });
        connect(&plot, &MyPlot::mousePressedY, this, [this](const QString& s) { entries << "Y " + s; });
    }

    QStringList entries;
};

} // namespace

class MyPlotMouseTest : public QObject
{
    Q_OBJECT

private slots:
    void hoverReportsPlotCoordinates();
    void rightDragMeasuresAndZooms_data();
    void rightDragMeasuresAndZooms();
    void centreEditDragEmitsEditedCenter();
    void wheelZoomsInTheChosenOrientations();
    void eraserStrokeRemovesPointsAndUndoBringsThemBack();
    void secondUndoKeepsEarlierStrokes();
    void eraserWithoutPixelProfileDoesNothing();
    void blockedScaleIgnoresWheelPressAndDoubleClick();
    void doubleClickRequestsAView();
    void doubleClickOnPixelProfileResetsItsView();
    void wheelOutOfImageAsksForTheWholeFrame();
    void markersFollowTheLayout();
};

void MyPlotMouseTest::hoverReportsPlotCoordinates()
{
    MyPlot plot(nullptr);
    QVERIFY(showPlot(plot));
    setView(plot, -20, 0.5, -10, 0.25);
    CoordinateLog log(plot);
    QSignalSpy cleared(&plot, &MyPlot::ClearPosData);

    QTest::mouseMove(&plot, pixelAt(plot, 1.5, 20));
    // A hover emits all three signals: the pair first, then x, then y.
    QCOMPARE(log.entries, (QStringList{"P 1.5 : 20", "X 1.5", "Y 20"}));
    QCOMPARE(cleared.count(), 0);

    // Out of the window: the mouse leaves the widget.
    QTest::mouseMove(&plot, QPoint(plot.width() + 50, plot.height() + 50));
    QCOMPARE(cleared.count(), 1);
}

void MyPlotMouseTest::rightDragMeasuresAndZooms_data()
{
    QTest::addColumn<QPointF>("from");
    QTest::addColumn<QPointF>("to");
    QTest::addColumn<bool>("zooms");
    QTest::addColumn<int>("editMode");
    // With 0.5 per pixel in x and 0.25 in y, a drag 1 high is 4 pixels and a drag 1.5 wide is 3
    // pixels. These rows expect no zoom, while 10 by 5 (20 by 20 pixels) zooms.
    QTest::newRow("too low") << QPointF(0, 0) << QPointF(10, 1) << false << 0;
    QTest::newRow("too narrow") << QPointF(0, 0) << QPointF(1.5, 5) << false << 0;
    QTest::newRow("forward") << QPointF(0, 0) << QPointF(10, 5) << true << 0;
    QTest::newRow("reverse") << QPointF(10, 5) << QPointF(0, 0) << true << 0;
    // The circle and brick modes measure on the profile calls and leave the mouse alone.
    QTest::newRow("forward, circle mode") << QPointF(0, 0) << QPointF(10, 5) << true << 1;
    QTest::newRow("too low, circle mode") << QPointF(0, 0) << QPointF(10, 1) << false << 1;
    QTest::newRow("reverse, brick mode") << QPointF(10, 5) << QPointF(0, 0) << true << 2;
    QTest::newRow("too narrow, brick mode") << QPointF(0, 0) << QPointF(1.5, 5) << false << 2;
}

void MyPlotMouseTest::rightDragMeasuresAndZooms()
{
    QFETCH(QPointF, from);
    QFETCH(QPointF, to);
    QFETCH(bool, zooms);
    QFETCH(int, editMode);
    MyPlot plot(nullptr);
    plot.SetEditMode(editMode);
    QVERIFY(showPlot(plot));
    setView(plot, -20, 0.5, -10, 0.25);
    const QCPRange xBefore = plot.xAxis->range();
    const QCPRange yBefore = plot.yAxis->range();
    CoordinateLog log(plot);
    QSignalSpy edited(&plot, &MyPlot::EditedCenter);

    pressRight(plot, from.x(), from.y());
    QCOMPARE(log.entries, QStringList{QString("P %1 : %2").arg(from.x()).arg(from.y())});
    // The press alone logs only the P entry and shows the four measuring lines.
    QCOMPARE(shownMeasureLines(plot).size(), 4);

    // Moves during the drag draw the rectangle and report nothing.
    dragTo(plot, to.x(), to.y());
    QCOMPARE(log.entries.size(), 1);
    // The four sides run between the press corner and the current corner, whichever way the drag
    // goes.
    QVERIFY(shownLine(plot, from, QPointF(from.x(), to.y())));
    QVERIFY(shownLine(plot, QPointF(to.x(), from.y()), to));
    QVERIFY(shownLine(plot, QPointF(from.x(), to.y()), to));
    QVERIFY(shownLine(plot, QPointF(to.x(), from.y()), from));
    QCOMPARE(plot.xAxis->range(), xBefore);

    releaseRight(plot, to.x(), to.y());
    QCOMPARE(log.entries.size(), 2);
    QCOMPARE(log.entries.last(), QString("P %1 : %2").arg(to.x()).arg(to.y()));
    QCOMPARE(shownMeasureLines(plot).size(), 0);
    QCOMPARE(edited.count(), 0);
    // A zoom takes the rectangle with its corners put in order, so the forward and reverse rows
    // both end at x 0..10 and y 0..5.
    if (zooms) {
        QVERIFY_RANGE(plot.xAxis->range(), 0, 10);
        QVERIFY_RANGE(plot.yAxis->range(), 0, 5);
    } else {
        QCOMPARE(plot.xAxis->range(), xBefore);
        QCOMPARE(plot.yAxis->range(), yBefore);
    }

    // The drag is over: the next move is a hover again.
    hover(plot, 1.5, 2);
    // The hover adds three more entries to the two from press and release: 2+3 = 5.
    QCOMPARE(log.entries.size(), 5);
}

void MyPlotMouseTest::centreEditDragEmitsEditedCenter()
{
    MyPlot plot(nullptr);
    QVERIFY(showPlot(plot));
    setView(plot, -20, 0.5, -10, 0.25);
    const QCPRange xBefore = plot.xAxis->range();
    CoordinateLog log(plot);
    QSignalSpy edited(&plot, &MyPlot::EditedCenter);

    // In mode 3, EditedCenter carries the press x (3) and the release x (7). The drag point (5, 6)
    // does not appear in it.
    plot.SetEditMode(3);
    pressRight(plot, 3, 0);
    dragTo(plot, 5, 6);
    releaseRight(plot, 7, 8);
    QCOMPARE(edited.count(), 1);
    QCOMPARE(edited.first().at(0).toDouble(), 3.0);
    QCOMPARE(edited.first().at(1).toDouble(), 7.0);
    // Only the press reported a position; nothing zoomed.
    QCOMPARE(log.entries.size(), 1);
    QCOMPARE(plot.xAxis->range(), xBefore);
    QCOMPARE(shownMeasureLines(plot).size(), 0);
}

void MyPlotMouseTest::wheelZoomsInTheChosenOrientations()
{
    MyPlot plot(nullptr);
    QVERIFY(showPlot(plot));
    setView(plot, 0, 1, 0, 1);

    turnWheel(plot, 1);
    // One step in shrinks each zoomed axis to 0.95 of its span: 256 becomes 243.2.
    QVERIFY(near(plot.xAxis->range().size(), 256 * 0.95));
    QVERIFY(near(plot.yAxis->range().size(), 128 * 0.95));

    setView(plot, 0, 1, 0, 1);
    // xScale(true) limits the zoom to x, so y keeps its 128.
    plot.xScale(true);
    turnWheel(plot, 1);
    QVERIFY(near(plot.xAxis->range().size(), 256 * 0.95));
    QVERIFY(near(plot.yAxis->range().size(), 128));

    setView(plot, 0, 1, 0, 1);
    plot.yScale(true);
    plot.xScale(false);
    // One step out divides the span by 0.95, so y becomes 128/0.95, about 134.7, while x stays
    // fixed.
    turnWheel(plot, -1);
    QVERIFY(near(plot.xAxis->range().size(), 256));
    QVERIFY(near(plot.yAxis->range().size(), 128 / 0.95));

    setView(plot, 0, 1, 0, 1);
    plot.xyScale(true);
    turnWheel(plot, 1);
    QVERIFY(near(plot.xAxis->range().size(), 256 * 0.95));
    QVERIFY(near(plot.yAxis->range().size(), 128 * 0.95));
}

void MyPlotMouseTest::eraserStrokeRemovesPointsAndUndoBringsThemBack()
{
    MyPlot plot(nullptr);
    QVERIFY(showPlot(plot));
    KVProfile pixels = plotProfileOf({{10, 100}, {11, 101}});
    plot.AddProfilePixels2(&pixels, 1);
    setView(plot, 0, 0.5, 0, 1);
    plot.SetEditMode(4);

    // The eraser follows the cursor: 6 wide, 60 high.
    hover(plot, 7.5, 80);
    QCPItemRect* eraser = eraserOf(plot);
    QVERIFY(eraser->visible());
    // The eraser is centred on the cursor: 7.5±3 gives x 4.5..10.5 and 80±30 gives y 50..110. (10,
    // 100) lies inside it; (11, 101) lies outside, since 11 > 10.5.
    QCOMPARE(eraser->topLeft->coords(), QPointF(4.5, 50));
    QCOMPARE(eraser->bottomRight->coords(), QPointF(10.5, 110));

    // Stroke one: a press over (10, 100) only.
    pressRight(plot, 7.5, 80);
    releaseRight(plot, 7.5, 80);
    QCOMPARE(graphPoints(plot.graph(0)), QVector<QPointF>{QPointF(11, 101)});
    // Erasing keeps the user's view.
    QVERIFY_RANGE(plot.xAxis->range(), 0, 128);

    // The first undo restores the stroke. The second has no earlier stroke to restore and leaves
    // two points.
    plot.undo();
    QCOMPARE(graphPoints(plot.graph(0)), (QVector<QPointF>{{10, 100}, {11, 101}}));
    plot.undo();
    QCOMPARE(plot.graph(0)->data()->size(), 2);

    // Stroke two removes (10, 100), stroke three drags over (11, 101);
    // undo brings back the last stroke only.
    pressRight(plot, 7.5, 80);
    releaseRight(plot, 7.5, 80);
    // Hovering at (20, 80) puts the eraser over x 17..23, which holds no point. The drag to (13.5,
    // 90) covers x 10.5..16.5 and y 60..120, which erases (11, 101).
    hover(plot, 20, 80);
    pressRight(plot, 20, 80);
    dragTo(plot, 13.5, 90);
    QCOMPARE(plot.graph(0)->data()->size(), 0);
    releaseRight(plot, 13.5, 90);
    plot.undo();
    QCOMPARE(graphPoints(plot.graph(0)), QVector<QPointF>{QPointF(11, 101)});
}

void MyPlotMouseTest::secondUndoKeepsEarlierStrokes()
{
    MyPlot plot(nullptr);
    QVERIFY(showPlot(plot));
    KVProfile pixels = plotProfileOf({{10, 100}, {11, 101}});
    plot.AddProfilePixels2(&pixels, 1);
    setView(plot, 0, 0.5, 0, 1);
    plot.SetEditMode(4);

    // Two strokes over the same point, then two undos: only the last stroke
    // is undone, the first one's erasure stands.
    for (int stroke = 0; stroke < 2; ++stroke) {
        hover(plot, 7.5, 80);
        pressRight(plot, 7.5, 80);
        releaseRight(plot, 7.5, 80);
    }
    QCOMPARE(graphPoints(plot.graph(0)), QVector<QPointF>{QPointF(11, 101)});
    plot.undo();
    QCOMPARE(graphPoints(plot.graph(0)), QVector<QPointF>{QPointF(11, 101)});
    plot.undo();
    QCOMPARE(graphPoints(plot.graph(0)), QVector<QPointF>{QPointF(11, 101)});
}

void MyPlotMouseTest::eraserWithoutPixelProfileDoesNothing()
{
    MyPlot plot(nullptr);
    QVERIFY(showPlot(plot));
    plot.SetEditMode(4);
    setView(plot, 0, 0.5, 0, 1);
    pressRight(plot, 10, 100);
    dragTo(plot, 11, 101);
    releaseRight(plot, 11, 101);
    // With no pixel profile, the right-button stroke in eraser mode leaves graph 0 empty.
    QCOMPARE(plot.graph(0)->data()->size(), 0);

    // A profile the widget was given and then told to forget may be gone.
    auto pixels = std::make_unique<KVProfile>(plotProfileOf({{10, 100}, {11, 101}}));
    plot.AddProfilePixels2(pixels.get(), 1);
    std::vector<std::uint8_t> frame(640 * 512, 3);
    // The image comes after AddProfilePixels2, so the profile can be destroyed. The strokes, undo
    // and double-click that follow must not read it.
    plot.AddImage(frame.data(), 1);
    pixels.reset();
    setView(plot, 0, 0.5, 0, 1);
    hover(plot, 10, 100);
    pressRight(plot, 10, 100);
    dragTo(plot, 11, 101);
    releaseRight(plot, 11, 101);
    plot.undo();
    QTest::mouseDClick(&plot, Qt::LeftButton, Qt::NoModifier, pixelAt(plot, 10, 100));
    QCOMPARE(plot.graph(0)->data()->size(), 0);
}

void MyPlotMouseTest::blockedScaleIgnoresWheelPressAndDoubleClick()
{
    MyPlot plot(nullptr);
    QVERIFY(showPlot(plot));
    KVProfile pixels = plotProfileOf({{10, 100}, {11, 101}});
    plot.AddProfilePixels2(&pixels, 1);
    setView(plot, 0, 0.5, 0, 1);
    const QCPRange xBefore = plot.xAxis->range();
    CoordinateLog log(plot);

    plot.blocScale(true);
    // Blocked scaling ignores the wheel, the right press (no log entry, no measuring lines) and
    // the right double-click. Graph 1 keeps its point and the view is unchanged.
    turnWheel(plot, 3);
    QCOMPARE(plot.xAxis->range(), xBefore);
    pressRight(plot, 5, 20);
    QCOMPARE(log.entries.size(), 0);
    QCOMPARE(shownMeasureLines(plot).size(), 0);
    releaseRight(plot, 5, 20);
    plot.graph(1)->addData(1, 1);
    QTest::mouseDClick(&plot, Qt::RightButton, Qt::NoModifier, pixelAt(plot, 5, 20));
    QCOMPARE(plot.graph(1)->data()->size(), 1);
    QCOMPARE(plot.xAxis->range(), xBefore);

    // Moves are still reported, and the eraser still works.
    hover(plot, 5, 20);
    QCOMPARE(log.entries.size(), 3);
    plot.SetEditMode(4);
    // The eraser at (10, 90) covers x 7..13 and y 60..120, which holds both points, so graph 0
    // ends empty.
    hover(plot, 10, 90);
    pressRight(plot, 10, 90);
    releaseRight(plot, 10, 90);
    QCOMPARE(plot.graph(0)->data()->size(), 0);
}

void MyPlotMouseTest::doubleClickRequestsAView()
{
    MyPlot plot(nullptr);
    QVERIFY(showPlot(plot));
    plot.setDiap(100, 20, 60);
    KVProfile profile = plotProfileOf({{-3, 1}, {4, 2}});
    plot.AddProfile(&profile, 1, QString(), 0, 0);
    setView(plot, 0, 1, 0, 1);

    // Nothing pending: the next profile keeps the view.
    plot.AddProfile(&profile, 1, QString(), 0, 0);
    QVERIFY_RANGE(plot.yAxis->range(), 0, 128);

    // Left: the standard view of the sensor range, 1:1 on the wider widget.
    plot.graph(1)->addData(1, 1);
    plot.graph(4)->addData(1, 1);
    // The left double-click clears graphs 1 and 4 at once but changes the view only on the next
    // profile, which gets the standard view, y -10..110.
    QTest::mouseDClick(&plot, Qt::LeftButton, Qt::NoModifier, pixelAt(plot, 10, 10));
    QCOMPARE(plot.graph(1)->data()->size(), 0);
    QCOMPARE(plot.graph(4)->data()->size(), 0);
    QVERIFY_RANGE(plot.yAxis->range(), 0, 128);
    plot.AddProfile(&profile, 1, QString(), 0, 0);
    QVERIFY_RANGE(plot.yAxis->range(), -10, 110);

    // Right: fitted to what is drawn next.
    QTest::mouseDClick(&plot, Qt::RightButton, Qt::NoModifier, pixelAt(plot, 10, 10));
    plot.AddProfile(&profile, 1, QString(), 0, 0);
    QVERIFY_RANGE(plot.xAxis->range(), -3, 4);
    QVERIFY_RANGE(plot.yAxis->range(), 1, 2);
}

void MyPlotMouseTest::doubleClickOnPixelProfileResetsItsView()
{
    MyPlot plot(nullptr);
    QVERIFY(showPlot(plot));
    KVProfile pixels = plotProfileOf({{10, 100}, {11, 101}});
    plot.AddProfilePixels2(&pixels, 1);
    setView(plot, 0, 0.5, 0, 1);
    plot.SetEditMode(4);
    hover(plot, 7.5, 80);
    pressRight(plot, 7.5, 80);
    releaseRight(plot, 7.5, 80);
    QVERIFY_RANGE(plot.xAxis->range(), 0, 128);

    // The double-click restores the 0..640 by 0..4800 pixel view, but not the erased point: one
    // point remains.
    QTest::mouseDClick(&plot, Qt::LeftButton, Qt::NoModifier, pixelAt(plot, 50, 50));
    QVERIFY_RANGE(plot.xAxis->range(), 0, 640);
    QVERIFY_RANGE(plot.yAxis->range(), 0, 4800);
    QCOMPARE(plot.graph(0)->data()->size(), 1);
}

void MyPlotMouseTest::wheelOutOfImageAsksForTheWholeFrame()
{
    MyPlot plot(nullptr);
    QVERIFY(showPlot(plot));
    std::vector<std::uint8_t> frame(640 * 512, 5);
    plot.AddImage(frame.data(), 1);
    QVERIFY_RANGE(plot.yAxis->range(), 0, 512);

    // Zoomed in, the next frame keeps the user's view.
    turnWheel(plot, 2);
    const QCPRange zoomed = plot.yAxis->range();
    QVERIFY(zoomed.size() < 512);
    plot.AddImage(frame.data(), 1);
    QCOMPARE(plot.yAxis->range(), zoomed);

    // Zoomed out past the frame, the next frame shows all of it again.
    turnWheel(plot, -4);
    QVERIFY(plot.yAxis->range().size() > 512);
    plot.AddImage(frame.data(), 1);
    QVERIFY_RANGE(plot.yAxis->range(), 0, 512);
}

void MyPlotMouseTest::markersFollowTheLayout()
{
    MyPlot plot(nullptr);
    plot.setDiap(100, 20, 60);
    plot.setMetki(true);
    // With setDiap(100, 20, 60), the markers are four lines, one of them horizontal from x -30 to
    // 30 at y 100.
    QCOMPARE(shownItems<QCPItemLine>(plot).size(), 4);
    QVERIFY(shownLine(plot, {-30, 100}, {30, 100}));

    // Asked again, nothing changes: the zero lines stay.
    plot.setZeroPos(1, 2);
    plot.setMetki(true);
    // Repeating setMetki(true) adds nothing: the 4 markers plus the 2 zero lines make 6.
    // setMetki(false) then hides all six.
    QCOMPARE(shownItems<QCPItemLine>(plot).size(), 6);
    plot.setMetki(false);
    QCOMPARE(shownItems<QCPItemLine>(plot).size(), 0);

    // Over an image: the frame and the four image markers.
    std::vector<std::uint8_t> frame(640 * 512, 5);
    plot.AddImage(frame.data(), 1);
    // An image alone shows the 4 frame lines. The markers add 4 more, for example the vertical
    // line at x 304 and the horizontal line at y 10.
    QCOMPARE(shownItems<QCPItemLine>(plot).size(), 4);
    plot.setMetki(true);
    QCOMPARE(shownItems<QCPItemLine>(plot).size(), 8);
    QVERIFY(shownLine(plot, {304, 0}, {304, 512}));
    QVERIFY(shownLine(plot, {0, 10}, {640, 10}));
    // The next frame keeps them; a profile brings the range outline back.
    plot.AddImage(frame.data(), 1);
    QCOMPARE(shownItems<QCPItemLine>(plot).size(), 8);
    KVProfile profile = plotProfileOf({{0, 0}, {1, 1}});
    // A profile replaces the image markers with the range outline, four lines including the
    // horizontal one from x -10 to 10 at y 0.
    plot.AddProfile(&profile, 1, QString(), 0, 0);
    QCOMPARE(shownItems<QCPItemLine>(plot).size(), 4);
    QVERIFY(shownLine(plot, {-10, 0}, {10, 0}));
}

QTEST_MAIN(MyPlotMouseTest)
#include "MyPlotMouseTest.moc"
