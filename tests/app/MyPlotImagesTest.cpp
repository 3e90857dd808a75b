/*
 * Qt Test cases that feed MyPlot raw byte frames, float data buffers, pixel profiles and column
 * buffers, then check the colour map cells, the graphs' points and styles, the shown line items,
 * the axis ranges and the YValues statistics signal. Each slot builds its own parentless MyPlot,
 * so no state carries from case to case. Within a case the call order matters, because many checks
 * depend on a layout or view request left by an earlier call, such as AddImage before
 * AddDataBuffer or diap() before AddProfilePixels.
 */
#include "MyPlot.h"
#include "PlotTestSupport.h"

#include <QSignalSpy>
#include <QtTest>

#include <algorithm>
#include <cmath>
#include <cstdint>
#include <memory>
#include <vector>

using KVMath::KVProfile;

namespace {

// The frame size the tests expect: an AddImage input is a kColumns*kRows byte buffer, and the
// colour map's keySize and valueSize are compared against these two values.
constexpr int kColumns = 640;
constexpr int kRows = 512;

// A column buffer: 640 columns of 500 samples, sample k of column c = value(c, k).
struct ColumnBuffer
{
    // Fills each column's 500 samples and then stores a pointer to that column's data. The inner
    // vectors are never resized afterwards, so the pointers in columns stay valid as long as the
    // buffer lives.
    explicit ColumnBuffer(std::uint16_t (*value)(int c, int k))
        : samples(kColumns, std::vector<std::uint16_t>(500)), columns(kColumns)
    {
        for (int c = 0; c < kColumns; ++c) {
            for (int k = 0; k < 500; ++k)
                samples[c][k] = value(c, k);
            columns[c] = samples[c].data();
        }
    }

    // Returns the address of the array of kColumns column pointers. This is the form in which the
    // tests pass a column buffer to AddProfilePixels(void*, ...).
    void* buf() { return columns.data(); }

    std::vector<std::vector<std::uint16_t>> samples;
    // Holds pointers into samples without owning them. A test may overwrite one entry with nullptr
    // to present a buffer with a missing column.
    std::vector<std::uint16_t*> columns;
};

// k*8 + c%7 rises by 8 per sample, so values within a column never collide. For example, column
// 10, sample 3 gives 24+3 = 27. The largest value is 499*8+6 = 3998, inside the 0..4800 y range
// checked later.
std::uint16_t sampleValue(int c, int k)
{
    return std::uint16_t(k * 8 + c % 7);
}

// Exactly 500 rows, so that a read past them shows under the address sanitizer.
std::vector<float> dataRows(float base)
{
    // Row-major, with element r*640+c set to base + r + c/1000. With base 1, cell (639, 499) is
    // 1+499+0.639 = 500.639, which matches the check in
    // dataBufferReadsFiveHundredRowsAndSetsUpOnce.
    std::vector<float> data(size_t(kColumns) * 500);
    for (int r = 0; r < 500; ++r) {
        for (int c = 0; c < kColumns; ++c)
            data[size_t(r) * kColumns + c] = base + float(r) + float(c) / 1000.0f;
    }
    return data;
}

} // namespace

class MyPlotImagesTest : public QObject
{
    Q_OBJECT

private slots:
    void imageOfSevensIsUniform();
    void dataBufferReadsFiveHundredRowsAndSetsUpOnce();
    void pixelProfileStatisticsSkipNoSignal_data();
    void pixelProfileStatisticsSkipNoSignal();
    void pixelProfileInFrameModeShowsTheFrame();
    void pixelProfileStandardViewUsesSensorRange();
    void columnBufferDrawsEverySample();
    void editablePixelProfileShowsItsPoints();
    void undoAndRefreshWithoutDataDoNothing();
    void forgottenPixelProfileIsNeverRead();
    void profileOverImageKeepsTheImage();
    void zeroLinesSpanTheFrame();
    void demonstrationColourMapStaysHiddenInProfileLayout();
    void randomDataFillsGraphZero();
    void nullDataAndMissingGraphsDrawNothing();
};

void MyPlotImagesTest::imageOfSevensIsUniform()
{
    MyPlot plot(nullptr);
    plot.resize(800, 400);
    plot.show();
    QVERIFY(QTest::qWaitForWindowExposed(&plot));
    plot.replot();
    // The spy is attached before AddImage, so the single expected emission, carrying "-", comes
    // from the image itself.
    QSignalSpy statistics(&plot, &MyPlot::YValues);
    // Graphs 0 and 2 get a point beforehand, so the later check that graphs 0..4 are empty shows
    // that the image layout set-up clears them.
    plot.graph(0)->addData(1, 1);
    plot.graph(2)->addData(1, 1);

    std::vector<std::uint8_t> frame(size_t(kColumns) * kRows, 7);
    plot.AddImage(frame.data(), 1);

    QCOMPARE(statistics.count(), 1);
    QCOMPARE(statistics.first().first().toString(), QString("-"));
    QCPColorMap* map = colorMapOf(plot);
    QVERIFY(map->visible());
    QCOMPARE(map->data()->keySize(), kColumns);
    QCOMPARE(map->data()->valueSize(), kRows);
    QCOMPARE(map->gradient(), QCPColorGradient(QCPColorGradient::gpGrayscale));
    QVERIFY(!map->interpolate());
    for (int c = 0; c < kColumns; ++c) {
        for (int r = 0; r < kRows; ++r) {
            if (map->data()->cell(c, r) != 7.0)
                QFAIL(qPrintable(QString("cell %1, %2 is %3").arg(c).arg(r).arg(map->data()->cell(c, r))));
        }
    }
    for (int i = 0; i <= 4; ++i)
        QCOMPARE(plot.graph(i)->data()->size(), 0);
    QCOMPARE(plot.axisRect()->backgroundBrush().color(), QColor(Qt::black));
    // The image layout shows four line items. One of them is the vertical line at x = 640 spanning
    // y 0..512, the frame's right edge.
    QCOMPARE(shownItems<QCPItemLine>(plot).size(), 4);
    QVERIFY(shownLine(plot, {640, 0}, {640, 512}));
    // The standard view: the whole frame high, 1:1, centred.
    QVERIFY_RANGE(plot.yAxis->range(), 0, 512);
    QVERIFY(near(plot.xAxis->range().center(), 320));
    QVERIFY(plot.xAxis->range().size() > 640);

    // Rendered, the frame inside the axes is one grey.
    plot.replot();
    // Checks a 21x21 grid of pixels, spaced 10 apart around the frame centre (320, 256), against
    // the centre pixel, so the gradient maps every cell of value 7 to the same grey.
    const QImage image = plot.toPixmap(800, 400).toImage();
    const QPoint inside(qRound(plot.xAxis->coordToPixel(320)), qRound(plot.yAxis->coordToPixel(256)));
    const QRgb grey = image.pixel(inside);
    for (int dx = -100; dx <= 100; dx += 10) {
        for (int dy = -100; dy <= 100; dy += 10)
            QCOMPARE(image.pixel(inside + QPoint(dx, dy)), grey);
    }
}

void MyPlotImagesTest::dataBufferReadsFiveHundredRowsAndSetsUpOnce()
{
    MyPlot plot(nullptr);
    std::vector<std::uint8_t> frame(size_t(kColumns) * kRows, 9);
    // AddImage first sets every cell to 9. The data buffer then covers only rows 0..499, so rows
    // 500..511 must still read 9 afterwards.
    plot.AddImage(frame.data(), 1);
    // This point is added after the image set-up. It still being there after AddDataBuffer shows
    // that the buffer did not set the layout up again.
    plot.graph(1)->addData(1, 1);

    // The image layout is set up already: the cells keep their size and the
    // rows past 499 keep the image's values.
    std::vector<float> data = dataRows(1.0f);
    plot.AddDataBuffer(data.data(), 1);
    QCPColorMap* map = colorMapOf(plot);
    QCOMPARE(map->data()->cell(0, 0), 1.0);
    // The sum is done in float and then widened, matching the float arithmetic in dataRows rather
    // than the exact decimal 500.639.
    QCOMPARE(map->data()->cell(639, 499), double(500.0f + 0.639f));
    QCOMPARE(map->data()->cell(5, 500), 9.0);
    QCOMPARE(map->data()->cell(639, 511), 9.0);
    QCOMPARE(plot.graph(1)->data()->size(), 1);
    QCOMPARE(map->gradient(), QCPColorGradient(QCPColorGradient::gpGrayscale));

    // After a profile the next frame sets the layout up again.
    KVProfile profile = plotProfileOf({{0, 0}, {1, 1}});
    // AddProfile hides the colour map and leaves the image layout. The next AddDataBuffer
    // therefore clears graphs 0 and 1 and switches to an interpolated spectrum gradient.
    plot.AddProfile(&profile, 1, QString(), 0, 0);
    QVERIFY(!map->visible());
    plot.graph(1)->addData(1, 1);
    std::vector<float> second = dataRows(2.0f);
    plot.AddDataBuffer(second.data(), 1);
    QVERIFY(map->visible());
    QCOMPARE(plot.graph(1)->data()->size(), 0);
    QCOMPARE(plot.graph(0)->data()->size(), 0);
    QCOMPARE(map->gradient(), QCPColorGradient(QCPColorGradient::gpSpectrum));
    QVERIFY(map->interpolate());
    // With base 2, cell (3, 10) is 2+10+0.003, again computed in float.
    QCOMPARE(map->data()->cell(3, 10), double(12.0f + 0.003f));
    // Rows past 499 still hold the first image.
    QCOMPARE(map->data()->cell(3, 505), 9.0);
}

void MyPlotImagesTest::pixelProfileStatisticsSkipNoSignal_data()
{
    QTest::addColumn<QVector<float>>("ys");
    QTest::addColumn<QString>("text");
    // In this row the values 0 and 0.05 are left out of the statistics, so 2 and 4 give min 2,
    // average 3, max 4 and dZ 2. The empty row reports "no points".
    QTest::newRow("no signal left out") << QVector<float>{0.0f, 0.05f, 2.0f, 4.0f}
                                        << "Zmin=2;\nZave=3;\n ZMax=4;\n dZ=2";
    QTest::newRow("all signal") << QVector<float>{1.0f, 3.0f} << "Zmin=1;\nZave=2;\n ZMax=3;\n dZ=2";
    QTest::newRow("empty") << QVector<float>{} << "no points";
}

void MyPlotImagesTest::pixelProfileStatisticsSkipNoSignal()
{
    QFETCH(QVector<float>, ys);
    QFETCH(QString, text);
    MyPlot plot(nullptr);
    QSignalSpy statistics(&plot, &MyPlot::YValues);
    KVProfile profile;
    for (int i = 0; i < ys.size(); ++i)
        profile += KVMath::KVPointXY(float(i), ys[i]);
    plot.AddProfilePixels(&profile, 1);
    QCOMPARE(statistics.count(), 1);
    QCOMPARE(statistics.first().first().toString(), text);
    // Every point is drawn, the no-signal ones too.
    QCOMPARE(plot.graph(0)->data()->size(), ys.size());
    QCOMPARE(plot.graph(0)->scatterStyle().shape(), QCPScatterStyle::ssSquare);
    QCOMPARE(plot.graph(0)->scatterStyle().size(), 2.0);
    QCOMPARE(plot.graph(0)->pen().color(), QColor(Qt::darkGreen));
    QCOMPARE(plot.graph(0)->lineStyle(), QCPGraph::lsNone);
}

void MyPlotImagesTest::pixelProfileInFrameModeShowsTheFrame()
{
    MyPlot plot(nullptr);
    plot.resize(600, 400);
    // Fixed margins: the axis rect keeps its size whatever the tick labels are.
    plot.axisRect()->setAutoMargins(QCP::msNone);
    plot.axisRect()->setMargins(QMargins(50, 20, 20, 40));
    plot.show();
    QVERIFY(QTest::qWaitForWindowExposed(&plot));
    plot.replot();
    KVProfile profile = plotProfileOf({{100, 3000}, {200, -40}});
    // Mode 2 together with the diap() request makes the pixel profile show the frame. The expected
    // y range -5..517 is the frame height 0..512 widened by 5 on each side.
    plot.SetMode(2);
    plot.diap();
    plot.AddProfilePixels(&profile, 1);
    QVERIFY_RANGE(plot.yAxis->range(), -5, 517);
    QVERIFY(near(plot.xAxis->range().center(), 320));
    const double xScale = plot.xAxis->range().size() / plot.axisRect()->width();
    const double yScale = plot.yAxis->range().size() / plot.axisRect()->height();
    // Units per pixel are equal on both axes. This is the 1:1 view, checked within 1e-9.
    QVERIFY(std::abs(xScale - yScale) < 1e-9);

    // The request is used up: a second call keeps the axes.
    plot.xAxis->setRange(0, 10);
    plot.AddProfilePixels(&profile, 1);
    QVERIFY_RANGE(plot.xAxis->range(), 0, 10);
}

void MyPlotImagesTest::pixelProfileStandardViewUsesSensorRange()
{
    MyPlot plot(nullptr);
    // No view request is pending, yet the first pixel profile gets the standard view. With these
    // setDiap arguments that is x -110..110 and y -10..310.
    plot.setDiap(300, 40, 200);
    KVProfile profile = plotProfileOf({{1, 1}});
    // The pixel layout set-up asks for the standard view.
    plot.AddProfilePixels(&profile, 1);
    QVERIFY_RANGE(plot.xAxis->range(), -110, 110);
    QVERIFY_RANGE(plot.yAxis->range(), -10, 310);

    // diap() asks for a fit to the data, so the next profile's points -3..7 by 2..9 become the
    // axis ranges.
    plot.diap();
    KVProfile wide = plotProfileOf({{-3, 2}, {7, 9}});
    plot.AddProfilePixels(&wide, 1);
    QVERIFY_RANGE(plot.xAxis->range(), -3, 7);
    QVERIFY_RANGE(plot.yAxis->range(), 2, 9);
}

void MyPlotImagesTest::columnBufferDrawsEverySample()
{
    MyPlot plot(nullptr);
    QSignalSpy statistics(&plot, &MyPlot::YValues);
    ColumnBuffer buffer(sampleValue);
    plot.SetMode(2);
    plot.AddProfilePixels(buffer.buf(), 1);

    // A column buffer draws but never emits YValues, unlike a KVProfile.
    QCOMPARE(statistics.count(), 0);
    const QVector<QPointF> points = graphPoints(plot.graph(0));
    QCOMPARE(points.size(), kColumns * 500);
    // Every column holds its 500 samples.
    std::vector<std::vector<int>> seen(kColumns);
    for (const QPointF& point : points)
        seen[size_t(point.x())].push_back(int(point.y()));
    for (int c = 0; c < kColumns; ++c) {
        std::sort(seen[c].begin(), seen[c].end());
        QCOMPARE(int(seen[c].size()), 500);
        for (int k = 0; k < 500; ++k)
            QCOMPARE(seen[c][k], int(sampleValue(c, k)));
    }
    QVERIFY_RANGE(plot.xAxis->range(), 0, 640);
    QVERIFY_RANGE(plot.yAxis->range(), 0, 4800);

    // A buffer with a missing column draws nothing.
    buffer.columns[17] = nullptr;
    // Graph 0 is cleared first, so a leftover 320000 points cannot make the empty check pass by
    // accident.
    plot.graph(0)->data()->clear();
    plot.AddProfilePixels(buffer.buf(), 1);
    QCOMPARE(plot.graph(0)->data()->size(), 0);
}

void MyPlotImagesTest::editablePixelProfileShowsItsPoints()
{
    MyPlot plot(nullptr);
    // The two zero lines set here must survive AddProfilePixels2, as checked below.
    plot.setZeroPos(100, 200);
    KVProfile profile = plotProfileOf({{10, 100}, {11, 101}, {300, 2000}});
    plot.AddProfilePixels2(&profile, 1);
    QCOMPARE(graphPoints(plot.graph(0)), (QVector<QPointF>{{10, 100}, {11, 101}, {300, 2000}}));
    QCOMPARE(plot.graph(0)->pen().color(), QColor(Qt::darkMagenta));
    QCOMPARE(plot.graph(0)->scatterStyle().size(), 3.0);
    QCOMPARE(plot.graph(0)->scatterStyle().brush().color(), QColor(Qt::darkGreen));
    // The editable profile uses the same 0..640 by 0..4800 view as the column buffer, not a fit to
    // its three points.
    QVERIFY_RANGE(plot.xAxis->range(), 0, 640);
    QVERIFY_RANGE(plot.yAxis->range(), 0, 4800);
    // The zero lines stay with the editable profile.
    QCOMPARE(shownItems<QCPItemLine>(plot).size(), 2);

    // The profile is read again on refresh.
    profile.points[2].y = 2500;
    plot.refreshProfilePixels();
    QCOMPARE(graphPoints(plot.graph(0)).last(), QPointF(300, 2500));
}

void MyPlotImagesTest::undoAndRefreshWithoutDataDoNothing()
{
    MyPlot plot(nullptr);
    KVProfile pixels = plotProfileOf({{10, 100}, {11, 101}});
    plot.AddProfilePixels2(&pixels, 1);
    plot.xAxis->setRange(5, 15);
    // No stroke has been erased yet, so undo changes neither the points nor the user's view.
    plot.undo();
    QCOMPARE(plot.graph(0)->data()->size(), 2);
    QVERIFY_RANGE(plot.xAxis->range(), 5, 15);

    KVProfile profile = plotProfileOf({{0, 0}, {1, 1}, {2, 2}});
    plot.diap();
    // After a plain AddProfile, neither refreshProfilePixels nor undo redraws the earlier pixel
    // profile. Graph 0 keeps the 3 fitted points and the x range 0..2.
    plot.AddProfile(&profile, 1, QString(), 0, 0);
    plot.refreshProfilePixels();
    plot.undo();
    QCOMPARE(plot.graph(0)->data()->size(), 3);
    QVERIFY_RANGE(plot.xAxis->range(), 0, 2);
}

void MyPlotImagesTest::forgottenPixelProfileIsNeverRead()
{
    MyPlot plot(nullptr);
    auto pixels = std::make_unique<KVProfile>(plotProfileOf({{10, 100}, {11, 101}}));
    plot.AddProfilePixels2(pixels.get(), 1);
    ColumnBuffer buffer(sampleValue);
    // Passing a column buffer makes the widget drop the profile pointer it was given. After the
    // profile is destroyed, refresh and undo must not read it; under the address sanitizer such a
    // read would show.
    plot.AddProfilePixels(buffer.buf(), 1);
    pixels.reset();
    // Pixel data are shown again, but the old profile is gone from the widget.
    plot.refreshProfilePixels();
    plot.undo();
    QCOMPARE(plot.graph(0)->data()->size(), kColumns * 500);
}

void MyPlotImagesTest::profileOverImageKeepsTheImage()
{
    MyPlot plot(nullptr);
    std::vector<std::uint8_t> frame(size_t(kColumns) * kRows, 1);
    plot.AddImage(frame.data(), 1);
    plot.xAxis->setRange(100, 200);
    KVProfile profile = plotProfileOf({{120, 50}, {130, 60}});
    // Draws into graph 3 as chosen by the caller, with no connecting lines. The image, the user's
    // x range and the item count stay as they were.
    plot.AddProfilePixelsOverImage(&profile, 1, 3);
    QCOMPARE(graphPoints(plot.graph(3)), (QVector<QPointF>{{120, 50}, {130, 60}}));
    QCOMPARE(plot.graph(3)->lineStyle(), QCPGraph::lsNone);
    QCOMPARE(plot.graph(3)->name(), QString("Bottom maxwell function"));
    QVERIFY(colorMapOf(plot)->visible());
    QVERIFY_RANGE(plot.xAxis->range(), 100, 200);
    QCOMPARE(shownItems<QCPItemLine>(plot).size(), 0);

    // Still the image view: the next frame does not set the layout up again.
    plot.AddImage(frame.data(), 1);
    // The graph 3 points surviving the second AddImage show that the image layout was not set up
    // again.
    QCOMPARE(plot.graph(3)->data()->size(), 2);

    // Graph numbers out of range are expected to be ignored. A null profile leaves graph 2 empty.
    for (int graphNumber : {-1, 8, 1000})
        plot.AddProfilePixelsOverImage(&profile, 1, graphNumber);
    plot.AddProfilePixelsOverImage(nullptr, 1, 2);
    QCOMPARE(plot.graph(2)->data()->size(), 0);
}

void MyPlotImagesTest::zeroLinesSpanTheFrame()
{
    MyPlot plot(nullptr);
    plot.setZeroPos(100, 200);
    const QList<QCPItemLine*> shown = shownItems<QCPItemLine>(plot);
    QCOMPARE(shown.size(), 2);
    // Each zero line is a vertical, dashed, dark green line from y 0 to y 4800, at x 100 and x
    // 200.
    for (QCPItemLine* line : {shownLine(plot, {100, 0}, {100, 4800}), shownLine(plot, {200, 0}, {200, 4800})}) {
        QVERIFY(line);
        QCOMPARE(line->pen().style(), Qt::DashLine);
        QCOMPARE(line->pen().color(), QColor(Qt::darkGreen));
    }
}

void MyPlotImagesTest::demonstrationColourMapStaysHiddenInProfileLayout()
{
    MyPlot plot(nullptr);
    // The demonstration map fills 40x100 cells but stays hidden while the widget is in the profile
    // layout. The two checked cells equal sin(0)+cos(0) = 1 and sin(9.9)+cos(3.9).
    plot.colormap(true);
    QCPColorMap* map = colorMapOf(plot);
    QVERIFY(!map->visible());
    QCOMPARE(map->data()->keySize(), 40);
    QCOMPARE(map->data()->valueSize(), 100);
    QCOMPARE(map->data()->cell(0, 0), 1.0);
    QCOMPARE(map->data()->cell(39, 99), std::sin(9.9) + std::cos(3.9));
    QCOMPARE(map->gradient(), QCPColorGradient(QCPColorGradient::gpPolar));

    plot.xAxis->setRange(1, 2);
    // Turning the demonstration off leaves the user's x range alone.
    plot.colormap(false);
    QVERIFY_RANGE(plot.xAxis->range(), 1, 2);
}

void MyPlotImagesTest::randomDataFillsGraphZero()
{
    MyPlot plot(nullptr);
    plot.diap();
    // realtimeDataSlot is called through the meta-object system as a slot. With diap() pending,
    // the 1250 random points set the axes to their own extent.
    QVERIFY(QMetaObject::invokeMethod(&plot, "realtimeDataSlot"));
    const QVector<QPointF> points = graphPoints(plot.graph(0));
    QCOMPARE(points.size(), 1250);
    double minX = 1e9, maxX = -1e9, minY = 1e9, maxY = -1e9;
    for (const QPointF& point : points) {
        minX = std::min(minX, point.x());
        maxX = std::max(maxX, point.x());
        minY = std::min(minY, point.y());
        maxY = std::max(maxY, point.y());
    }
    QVERIFY(minX > -20 && maxX < 20 && minY >= 0 && maxY < 100);
    QVERIFY_RANGE(plot.xAxis->range(), minX, maxX);
    QVERIFY_RANGE(plot.yAxis->range(), minY, maxY);

    // The standard view is centred on the origin.
    plot.standart();
    // After standart(), the next batch is shown centred on (0, 0), with the y range reaching at
    // least 90.
    QVERIFY(QMetaObject::invokeMethod(&plot, "realtimeDataSlot"));
    QVERIFY(near(plot.xAxis->range().center(), 0));
    QVERIFY(near(plot.yAxis->range().center(), 0));
    QVERIFY(plot.yAxis->range().upper >= 90);

    // Live mode: one point per step, the view following the newest key.
    plot.runmode(true);
    QCOMPARE(plot.graph(0)->lineStyle(), QCPGraph::lsLine);
    plot.graph(0)->data()->clear();
    for (int i = 0; i < 3; ++i)
        QVERIFY(QMetaObject::invokeMethod(&plot, "realtimeDataSlot"));
    const QVector<QPointF> live = graphPoints(plot.graph(0));
    QCOMPARE(live.size(), 3);
    for (int i = 0; i < 3; ++i) {
        // In live mode the key is the step count 0, 1, 2. The x range ends 0.05 past the newest
        // key, 2.05, and is 50 wide.
        QCOMPARE(live[i].x(), double(i));
        QVERIFY(live[i].y() >= 0 && live[i].y() < 10);
    }
    QVERIFY_RANGE(plot.xAxis->range(), 2.05 - 50, 2.05);
    plot.runmode(false);
    QCOMPARE(plot.graph(0)->lineStyle(), QCPGraph::lsNone);
}

void MyPlotImagesTest::nullDataAndMissingGraphsDrawNothing()
{
    MyPlot plot(nullptr);
    QSignalSpy statistics(&plot, &MyPlot::YValues);
    // Every null input is expected to draw nothing and emit no statistics, leaving the colour map
    // hidden.
    plot.AddImage(nullptr, 1);
    plot.AddDataBuffer(nullptr, 1);
    plot.AddProfilePixels(static_cast<KVProfile*>(nullptr), 1);
    plot.AddProfilePixels(static_cast<void*>(nullptr), 1);
    plot.AddProfilePixels2(nullptr, 1);
    QCOMPARE(statistics.count(), 0);
    QVERIFY(!colorMapOf(plot)->visible());

    // With every graph removed, the drawing calls below must cope with missing graphs. The graph
    // count stays 0, and AddImage still emits YValues once.
    plot.clearGraphs();
    KVProfile profile = plotProfileOf({{1, 1}});
    ColumnBuffer buffer(sampleValue);
    plot.AddProfilePixels(&profile, 1);
    plot.AddProfilePixels(buffer.buf(), 1);
    plot.AddProfilePixels2(&profile, 1);
    plot.AddProfilePixelsOverImage(&profile, 1, 0);
    plot.runmode(true);
    QVERIFY(QMetaObject::invokeMethod(&plot, "realtimeDataSlot"));
    std::vector<std::uint8_t> frame(size_t(kColumns) * kRows, 1);
    plot.AddImage(frame.data(), 1);
    QCOMPARE(plot.graphCount(), 0);
    QCOMPARE(statistics.count(), 1);
}

QTEST_MAIN(MyPlotImagesTest)
#include "MyPlotImagesTest.moc"
