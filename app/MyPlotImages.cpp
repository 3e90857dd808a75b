// MyPlot's scanner views: image frames, pixel profiles, the editable pixel
// profile and the demonstration colour map and random data.

#include "MyPlot.h"

#include <QLoggingCategory>

#include <algorithm>
#include <cmath>
#include <cstdint>
#include <cstdlib>
#include <utility>
#include <vector>

namespace {

Q_LOGGING_CATEGORY(lcPlotImages, "conicity.plot.images")

// Samples per column of a column buffer, and rows that AddDataBuffer reads.
constexpr int kColumnSamples = 500;
constexpr int kDataBufferRows = 500;
// Fixed view of a pixel profile in frame coordinates.
constexpr double kPixelViewTop = 4800.0;
// Values at or below this are taken as no signal by the pixel statistics.
constexpr double kPixelSignalFloor = 0.08;

// The removed points as a sorted list, so that a redraw of a long profile
// after many eraser moves stays fast. NaN points are left out: they never
// compare equal, so they can never match.
std::vector<std::pair<float, float>> sortedPoints(const KVMath::KVProfile& profile)
{
    std::vector<std::pair<float, float>> sorted;
    sorted.reserve(size_t(profile.size()));
    for (const KVMath::KVPointXY& point : profile.points) {
        if (!std::isnan(point.x) && !std::isnan(point.y))
            sorted.emplace_back(point.x, point.y);
    }
    // Pairs sort by x, then by y, which is the same order std::binary_search uses in
    // refreshProfilePixels. NaN pairs are also left out because they would break the strict
    // ordering that both the sort and the search rely on.
    std::sort(sorted.begin(), sorted.end());
    return sorted;
}

} // namespace

// With pixelSource null, refreshProfilePixels stops redrawing points from a profile and only
// resets the axes.
void MyPlot::forgetPixelProfile()
{
    pixelSource = nullptr;
    removedPoints.clear();
    lastRemovedPoints.clear();
}

bool MyPlot::setUpImageLayout(bool spectrum)
{
    // Returns false and changes nothing while an image is already shown outside the profile
    // layout. A following frame therefore keeps the gradient and interpolation chosen for the
    // first one; showFrame writes the cells either way.
    if (plotLayout != kProfileLayout && viewKind == kImageView)
        return false;
    colorMap->setVisible(true);
    for (auto* line : rangeOutline)
        line->setVisible(false);
    for (auto* line : zeroLines)
        line->setVisible(false);
    for (auto* line : frameLines)
        line->setVisible(true);
    for (auto* line : imageMarkers)
        line->setVisible(markersShown);
    // Empties at most the first five graphs, bounded by graphCount, so no profile points remain
    // under the image.
    for (int i = 0; i <= 4 && i < graphCount(); ++i)
        graph(i)->data()->clear();
    axisRect()->setBackground(QBrush(Qt::black, Qt::SolidPattern));
    colorMap->data()->setSize(kFrameColumns, kFrameRows);
    colorMap->data()->setRange(QCPRange(0, kFrameColumns), QCPRange(0, kFrameRows));
    colorMap->setGradient(QCPColorGradient(spectrum ? QCPColorGradient::gpSpectrum : QCPColorGradient::gpGrayscale));
    colorMap->setInterpolate(spectrum);
    xAxis->setRange(0, kFrameColumns);
    yAxis->setRange(0, kFrameRows);
    // The axes are first set to the frame and then fitted to the plottables; the spans after that
    // fit are what imageSpanX and imageSpanY keep.
    rescaleAxes(false);
    imageSpanY = yAxis->range().size();
    imageSpanX = xAxis->range().size();
    qCDebug(lcPlotImages) << imageSpanY << imageSpanX;
    // Layout 0 is not kProfileLayout, so the next setUpPixelLayout call restyles the profile graph
    // instead of returning early.
    plotLayout = 0;
    return true;
}

// Rescales the axis of the longer widget side so that one unit covers the same number of pixels on
// both axes; the other axis keeps its range.
void MyPlot::applyOneToOneScale()
{
    if (width() > height())
        xAxis->setScaleRatio(yAxis, 1.0);
    else
        yAxis->setScaleRatio(xAxis, 1.0);
}

void MyPlot::finishImage()
{
    // Colours span the smallest to the largest cell value of the new frame.
    colorMap->rescaleDataRange(true);
    // Only one pending request is served per frame, fit before standard: with both set, the
    // standard one waits for the next frame.
    if (fitPending || standardPending) {
        yAxis->setRange(0, kFrameRows);
        xAxis->setRange(0, kFrameColumns);
        applyOneToOneScale();
        if (fitPending)
            fitPending = false;
        else
            standardPending = false;
    }
    replot();
    viewKind = kImageView;
}

// Samples are read row by row, rows * kFrameColumns values in all, and sample r * kFrameColumns +
// c goes to cell (c, r). If kFrameColumns were 8, sample 19 would land in column 3, row 2.
template<typename Sample>
void MyPlot::showFrame(const Sample* samples, int rows, bool spectrum)
{
    // Any editable profile's eraser state is dropped, since an image replaces it.
    forgetPixelProfile();
    pixelMode = false;
    setUpImageLayout(spectrum);
    // Images have no height statistics, so the statistics line shows a dash.
    emit YValues(QStringLiteral("-"));
    QCPColorMapData* cells = colorMap->data();
    for (int c = 0; c < kFrameColumns; ++c) {
        for (int r = 0; r < rows; ++r)
            cells->setCell(c, r, double(samples[r * kFrameColumns + c]));
    }
    finishImage();
}

void MyPlot::AddImage(void* lpData, int channel)
{
    Q_UNUSED(channel)
    if (!lpData)
        return;
    // 8-bit samples are shown in grey levels without interpolation.
    showFrame(static_cast<const std::uint8_t*>(lpData), kFrameRows, false);
}

void MyPlot::AddDataBuffer(float* lpData, int channel)
{
    Q_UNUSED(channel)
    if (!lpData)
        return;
    // Only kDataBufferRows rows of float samples are read; they are shown with the spectrum
    // gradient and interpolated.
    showFrame(static_cast<const float*>(lpData), kDataBufferRows, true);
}

void MyPlot::setUpPixelLayout(const QColor& pen, double squareSize)
{
    // Returns at once when the profile layout and pixel view are already up, so a second profile
    // call keeps the first call's pen and square size.
    if (plotLayout == kProfileLayout && viewKind == kPixelView)
        return;
    colorMap->setVisible(false);
    axisRect()->setBackground(QBrush(Qt::white, Qt::SolidPattern));
    rescaleAxes(false);
    replot();
    plotLayout = kProfileLayout;

    QCPGraph* pixels = graph(0);
    pixels->setPen(solidPen(pen));
    pixels->setLineStyle(QCPGraph::lsNone);
    // The squares are filled and outlined dark green whatever pen is passed; pen only colours the
    // graph's line.
    pixels->setScatterStyle(QCPScatterStyle(QCPScatterStyle::ssSquare, Qt::darkGreen, Qt::darkGreen, squareSize));
    qCDebug(lcPlotImages) << width() / kFrameColumns;
    pixels->setName(QStringLiteral("Bottom maxwell function"));
    // Asks the next drawing call for the standard view.
    standardPending = true;
}

void MyPlot::hidePixelDecorations(bool keepZeroLines)
{
    for (auto* line : imageMarkers)
        line->setVisible(false);
    for (auto* line : rangeOutline)
        line->setVisible(false);
    for (auto* line : frameLines)
        line->setVisible(false);
    // keepZeroLines leaves the lines placed by setZeroPos as they are.
    if (!keepZeroLines) {
        for (auto* line : zeroLines)
            line->setVisible(false);
    }
}

void MyPlot::AddProfilePixels2(KVMath::KVProfile* profile, int channel)
{
    Q_UNUSED(channel)
    if (!profile || graphCount() < 1)
        return;
    removedPoints.clear();
    lastRemovedPoints.clear();
    // The profile is kept by pointer, not by copy: refreshProfilePixels, also through undo, reads
    // it until another view calls forgetPixelProfile, so it must stay alive that long. The eraser
    // lists start empty for each new profile, and scaleMode 2 makes later calls use the fixed
    // frame view.
    pixelSource = profile;
    pixelMode = true;
    scaleMode = 2;
    setUpPixelLayout(Qt::darkMagenta, 3.0);
    hidePixelDecorations(true);
    refreshProfilePixels();
    replot();
    viewKind = kPixelView;
}

void MyPlot::AddProfilePixels(KVMath::KVProfile* profile, int channel)
{
    Q_UNUSED(channel)
    if (!profile || graphCount() < 1)
        return;
    // Shows the profile's points as a non-editable view, together with their height statistics.
    forgetPixelProfile();
    pixelMode = false;
    setUpPixelLayout(Qt::darkGreen, 2.0);
    hidePixelDecorations(false);

    xData.clear();
    yData.clear();
    Bounds bounds = copyPoints(*profile);
    // minSignalY becomes the smallest y above kPixelSignalFloor: for ys 0.05, 0.3 and 2.0 it is
    // 0.3. With no such point it stays kNoMinimum.
    double minSignalY = kNoMinimum;
    for (const KVMath::KVPointXY& point : profile->points) {
        const double y = point.y;
        if (y > kPixelSignalFloor && y < minSignalY)
            minSignalY = y;
    }

    if (profile->size() == 0) {
        emit YValues(tr("no points"));
    } else {
        // Zave is the midpoint and dZ the spread between minSignalY and the largest y: with 0.3
        // and 2.0 they come to 1.15 and 1.7.
        emit YValues(QStringLiteral("Zmin=%1;\nZave=%2;\n ZMax=%3;\n dZ=%4")
                         .arg(minSignalY)
                         .arg((minSignalY + bounds.maxY) * 0.5)
                         .arg(bounds.maxY)
                         .arg(bounds.maxY - minSignalY));
    }

    // In scale mode 2 a pending request shows the whole frame with a 5-unit margin at 1:1 and
    // clears both flags. Otherwise fit goes first, and the standard view centres x on zero:
    // rangeXEnd 100 gives -60 to 60.
    if (scaleMode == 2 && (fitPending || standardPending)) {
        xAxis->setRange(-5, kFrameColumns + 5);
        yAxis->setRange(-5, kFrameRows + 5);
        xAxis->setScaleRatio(yAxis, 1.0);
        fitPending = false;
        standardPending = false;
    } else if (fitPending) {
        fitToAccumulatedBounds(bounds);
    } else if (standardPending) {
        applyOneToOneScale();
        xAxis->setRange(-0.5 * rangeXEnd - 10, 0.5 * rangeXEnd + 10);
        yAxis->setRange(-10, rangeZ + 10.0);
        standardPending = false;
    }

    graph(0)->setData(xData, yData);
    replot();
    viewKind = kPixelView;
}

void MyPlot::AddProfilePixels(void* buf, int channel)
{
    Q_UNUSED(channel)
    if (!buf || graphCount() < 1)
        return;
    // buf holds kFrameColumns pointers, each to kColumnSamples 16-bit samples of one column. A
    // null column pointer rejects the whole buffer before any state changes.
    const auto* const* columns = static_cast<const std::uint16_t* const*>(buf);
    for (int c = 0; c < kFrameColumns; ++c) {
        if (!columns[c])
            return;
    }
    forgetPixelProfile();
    // pixelMode is set but pixelSource is null, so a later refresh keeps these points and only
    // resets the axes.
    pixelMode = true;
    setUpPixelLayout(Qt::darkGreen, 2.0);
    hidePixelDecorations(false);

    xData.clear();
    yData.clear();
    xData.reserve(kColumnSamples * kFrameColumns);
    yData.reserve(kColumnSamples * kFrameColumns);
    // Points go sample by sample across all columns; x is the column index and y the raw 16-bit
    // value.
    for (int k = 0; k < kColumnSamples; ++k) {
        for (int c = 0; c < kFrameColumns; ++c) {
            xData.append(c);
            yData.append(columns[c][k]);
        }
    }

    // Mode 2 shows the columns up to kPixelViewTop in y. Otherwise the frame view is shown at 1:1,
    // serving one pending request per call as finishImage does.
    if (scaleMode == 2 && (fitPending || standardPending)) {
        xAxis->setRange(0, kFrameColumns);
        yAxis->setRange(0, kPixelViewTop);
        fitPending = false;
        standardPending = false;
    } else if (fitPending || standardPending) {
        yAxis->setRange(0, kFrameRows);
        xAxis->setRange(0, kFrameColumns);
        applyOneToOneScale();
        if (fitPending)
            fitPending = false;
        else
            standardPending = false;
    }

    graph(0)->setData(xData, yData);
    replot();
    viewKind = kPixelView;
}

void MyPlot::AddProfilePixelsOverImage(KVMath::KVProfile* profile, int channel, int graphNumber)
{
    Q_UNUSED(channel)
    if (!profile || graphNumber < 0 || graphNumber >= graphCount())
        return;
    QCPGraph* target = graph(graphNumber);
    target->setLineStyle(QCPGraph::lsNone);
    target->setName(QStringLiteral("Bottom maxwell function"));
    hidePixelDecorations(false);
    xData.clear();
    yData.clear();
    copyPoints(*profile);
    target->setData(xData, yData);
    replot();
}

// Redraws the editable profile without the erased points. A source point equal in x and y to any
// erased entry is hidden, so all duplicates of one point go together, while NaN points are always
// drawn. Sorting the m erased points first brings a redraw of n points to about (n + m) log m
// comparisons.
void MyPlot::refreshProfilePixels()
{
    if (!pixelMode)
        return;
    if (pixelSource && graphCount() > 0) {
        const auto removed = sortedPoints(removedPoints);
        xData.clear();
        yData.clear();
        for (const KVMath::KVPointXY& point : pixelSource->points) {
            const bool nan = std::isnan(point.x) || std::isnan(point.y);
            if (!nan && std::binary_search(removed.begin(), removed.end(), std::make_pair(point.x, point.y)))
                continue;
            xData.append(point.x);
            yData.append(point.y);
        }
        graph(0)->setData(xData, yData);
    }
    // resetAxesOnRefresh puts the fixed frame view back after every redraw, discarding any zoom.
    if (resetAxesOnRefresh) {
        xAxis->setRange(0, kFrameColumns);
        yAxis->setRange(0, kPixelViewTop);
    }
    replot();
    viewKind = kPixelView;
}

void MyPlot::undo()
{
    // Puts back the points of the last eraser stroke.
    if (lastRemovedPoints.isEmpty())
        return;
    for (const KVMath::KVPointXY& point : lastRemovedPoints.points) {
        QList<KVMath::KVPointXY>& removed = removedPoints.points;
        for (int i = 0; i < removed.size(); ++i) {
            // Only the first matching entry is removed per stroke point, so a point erased twice
            // stays hidden after one undo.
            if (removed[i].x == point.x && removed[i].y == point.y) {
                removed.removeAt(i);
                break;
            }
        }
    }
    // One level of undo. Kept, the stroke's points would on a second undo take
    // away entries of earlier strokes that erased the same points, and bring
    // those points back.
    lastRemovedPoints.clear();
    refreshProfilePixels();
}

void MyPlot::colormap(bool col)
{
    // col true fills a 40 by 100 demonstration map over x -20..20 and y 0..100 with sin(j/10) +
    // cos(i/10). Cell (0, 0) holds 1, and all values lie within -2..2.
    if (col) {
        QCPColorMapData* cells = colorMap->data();
        cells->setSize(40, 100);
        cells->setRange(QCPRange(-20, 20), QCPRange(0, 100));
        for (int i = 0; i < 40; ++i) {
            for (int j = 0; j < 100; ++j)
                cells->setCell(i, j, std::sin(j / 10.0) + std::cos(i / 10.0));
        }
        colorMap->setGradient(QCPColorGradient(QCPColorGradient::gpPolar));
        colorMap->rescaleDataRange(true);
        rescaleAxes(false);
        replot();
    } else if (plotLayout != kProfileLayout) {
        rescaleAxes(false);
        replot();
        plotLayout = kProfileLayout;
    }
}

void MyPlot::SetMode(int mode)
{
    // Each mode change asks for the standard view. Mode 2 also resets layout and view kind, so the
    // next profile or image call sets its layout up again instead of returning early.
    scaleMode = mode;
    standardPending = true;
    if (mode == 2) {
        plotLayout = 0;
        viewKind = kProfileView;
    }
}

void MyPlot::setZeroPos(int a, int b)
{
    // Places two vertical lines at x = a and x = b, from 0 to kPixelViewTop; zeroLines needs at
    // least two entries.
    zeroLines[0]->start->setCoords(a, 0);
    zeroLines[0]->end->setCoords(a, kPixelViewTop);
    zeroLines[1]->start->setCoords(b, 0);
    zeroLines[1]->end->setCoords(b, kPixelViewTop);
    for (auto* line : zeroLines)
        line->setVisible(true);
    replot();
}

void MyPlot::runmode(bool col)
{
    runMode = col;
    if (plotLayout == kProfileLayout)
        replot();
    if (graphCount() > 0)
        graph(0)->setLineStyle(col ? QCPGraph::lsLine : QCPGraph::lsNone);
}

void MyPlot::realtimeDataSlot()
{
    if (graphCount() < 1)
        return;
    // Run mode appends one point per call at demoKey with a value from 0 to 9, drops keys more
    // than 100 behind, and shows the last 50 keys right-aligned.
    if (runMode) {
        graph(0)->addData(demoKey, std::rand() % 10);
        graph(0)->data()->removeBefore(demoKey - 100);
        xAxis->setRange(demoKey + 0.05, 50, Qt::AlignRight);
        replot();
        demoKey += 1;
        return;
    }

    xData.clear();
    yData.clear();
    Bounds bounds{kNoMinimum, kNoMaximum, kNoMinimum, kNoMaximum};
    const auto add = [&](double x, double y) {
        xData.append(x);
        yData.append(y);
        bounds.minX = std::min(bounds.minX, x);
        bounds.maxX = std::max(bounds.maxX, x);
        bounds.minY = std::min(bounds.minY, y);
        bounds.maxY = std::max(bounds.maxY, y);
    };
    // x is drawn before y for every point.
    for (int i = 0; i < 1200; ++i) {
        const int x = std::rand() % 20;
        add(x, std::rand() % 100);
    }
    // After the 1200 points with x from 0 to 19 come 50 with x from -19 to 0; every y lies from 0
    // to 99.
    for (int i = 0; i < 50; ++i) {
        const int x = -(std::rand() % 20);
        add(x, std::rand() % 100);
    }
    graph(0)->setData(xData, yData);

    if (fitPending) {
        fitToAccumulatedBounds(bounds);
    } else if (standardPending) {
        fitToAccumulatedBounds(bounds);
        // A view centred on the origin that holds everything gathered so far.
        const double e = std::max(std::abs(boundMaxY), std::abs(boundMinY));
        const double f = std::max(std::abs(boundMaxX), std::abs(boundMinX));
        xAxis->setRange(-f, f);
        yAxis->setRange(-e, e);
        standardPending = false;
    }
    replot();
}
