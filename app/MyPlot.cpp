/*
 * Draws profiles into a fixed set of graphs and turns mouse input into coordinate reports,
 * measuring zooms and erasing. The constructor creates seven graphs, the decoration, circle,
 * eraser and measuring items on three added layers, and a hidden colour map. The Add*Profile slots
 * copy the profile into xData and yData, report Z statistics and edit-mode results, then pick the
 * axis range. Range choice is deferred: standart, diap, double-clicks and the wheel only set
 * standardPending or fitPending, which applyRangeStep consumes at the next profile call. Press,
 * move and release share the measuring flag and the press and drag coordinates.
 */
#include "MyPlot.h"

#include "FileChooser.h"

#include <templates/KVBrick.h>
#include <templates/KVCirclePrimitive.h>

#include <QCoreApplication>
#include <QMouseEvent>
#include <QWheelEvent>

#include <cmath>
#include <cstdlib>
#include <ctime>

namespace {

// lastEditMode before any profile call has seen an edit mode.
constexpr int kNoEditModeSeen = 10909590;

// Sensor range used by the standard view until setDiap gives the real one.
constexpr unsigned int kDefaultRangeZ = 100;
constexpr unsigned int kDefaultRangeXEnd = 100;

// Both the outline and the fill of the scatter circles take scatterColour, which may differ from
// the pen.
void setupGraph(QCPGraph* graph, const QString& name, const QPen& pen, QCPGraph::LineStyle lineStyle,
                const QColor& scatterColour, double scatterSize)
{
    graph->setPen(pen);
    graph->setLineStyle(lineStyle);
    graph->setScatterStyle(QCPScatterStyle(QCPScatterStyle::ssCircle, scatterColour, scatterColour, scatterSize));
    graph->setName(name);
}

// The item is parented to the plot, which owns it; its ends are in axis units.
QCPItemLine* createLine(QCustomPlot* plot, const QPen& pen, QPointF start, QPointF end)
{
    auto* line = new QCPItemLine(plot);
    line->setPen(pen);
    line->start->setCoords(start);
    line->end->setCoords(end);
    return line;
}

void placeLine(QCPItemLine* line, double x1, double y1, double x2, double y2)
{
    line->start->setCoords(x1, y1);
    line->end->setCoords(x2, y2);
}

} // namespace

QPen MyPlot::solidPen(const QColor& colour)
{
    return QPen(QBrush(colour), 1, Qt::SolidLine);
}

MyPlot::MyPlot(QWidget* parent)
    : QCustomPlot(parent),
      markersShown(false),
      pixelSource(nullptr),
      textItem(nullptr),
      resetAxesOnRefresh(true),
      editMode(0),
      lastEditMode(kNoEditModeSeen),
      imageSpanY(0.0),
      pixelMode(false),
      scaleBlocked(false),
      imageSpanX(0.0),
      scaleMode(0),
      fitPending(false),
      standardPending(true),
      runMode(false),
      boundMinY(kNoMinimum),
      boundMaxY(kNoMaximum),
      boundMinX(kNoMinimum),
      boundMaxX(kNoMaximum),
      plotLayout(kProfileLayout),
      rangeZ(kDefaultRangeZ),
      rangeXEnd(kDefaultRangeXEnd),
      demoKey(0.0),
      measuring(false),
      pressX(0.0),
      pressY(0.0),
      dragX(0.0),
      dragY(0.0),
      colorMap(nullptr),
      viewKind(kProfileView),
      cursorX(0.0),
      cursorY(0.0),
      circleItem(nullptr),
      eraserRect(nullptr),
      searchGap(kDefaultSearchGap),
      searchDeviation(kDefaultSearchDeviation),
      circleResolution(kDefaultCircleResolution),
      circleMinRadius(kDefaultMinRadius),
      circleMaxRadius(kDefaultMaxRadius)
{
    setNotAntialiasedElements(QCP::aeAll);
    QFont plainFont;
    plainFont.setStyleStrategy(QFont::NoAntialias);
    xAxis->setTickLabelFont(plainFont);
    yAxis->setTickLabelFont(plainFont);
    legend->setFont(plainFont);

    std::srand(static_cast<unsigned int>(std::time(nullptr)));

    // Creation order fixes the indices used elsewhere: graph 0 for the first profile, 1 to 4 for
    // markers, 5 and 6 for the second and third profiles.
    setupGraph(addGraph(), QStringLiteral("Bottom maxwell function"), solidPen(Qt::red), QCPGraph::lsNone, Qt::red, 1.0);
    setupGraph(addGraph(), QStringLiteral("marker"), QPen(QBrush(Qt::gray), 1, Qt::DashDotLine), QCPGraph::lsLine,
               Qt::gray, 2.0);
    setupGraph(addGraph(), QStringLiteral("marker2"), solidPen(Qt::green), QCPGraph::lsLine, Qt::green, 2.0);
    setupGraph(addGraph(), QStringLiteral("marker3"), solidPen(Qt::yellow), QCPGraph::lsLine, Qt::yellow, 2.0);
    setupGraph(addGraph(), QStringLiteral("marker4"), solidPen(Qt::blue), QCPGraph::lsLine, Qt::blue, 2.0);
    setupGraph(addGraph(), QStringLiteral("marker5"), solidPen(Qt::blue), QCPGraph::lsLine, Qt::blue, 1.0);
    setupGraph(addGraph(), QStringLiteral("marker6"), solidPen(Qt::green), QCPGraph::lsLine, Qt::blue, 1.0);

    axisRect()->setupFullAxesBox(false);
    // The top and right axes shown by setupFullAxesBox follow the bottom and left ranges through
    // these connections after every zoom or drag.
    connect(xAxis, qOverload<const QCPRange&>(&QCPAxis::rangeChanged), xAxis2,
            qOverload<const QCPRange&>(&QCPAxis::setRange));
    connect(yAxis, qOverload<const QCPRange&>(&QCPAxis::rangeChanged), yAxis2,
            qOverload<const QCPRange&>(&QCPAxis::setRange));
    setInteractions(QCP::iRangeDrag | QCP::iRangeZoom | QCP::iSelectPlottables);
    axisRect()->setRangeZoom(Qt::Horizontal | Qt::Vertical);
    axisRect()->setRangeZoomFactor(0.95);

    const QPen white = solidPen(Qt::white);
    // Markers and frame are in pixel units of the 640 x 512 frame; the other lines start collapsed
    // at the origin until placed.
    imageMarkers[0] = createLine(this, white, {304, 0}, {304, 512});
    imageMarkers[1] = createLine(this, white, {316, 0}, {316, 512});
    imageMarkers[2] = createLine(this, white, {0, 470}, {640, 470});
    imageMarkers[3] = createLine(this, white, {0, 10}, {640, 10});
    frameLines[0] = createLine(this, white, {0, 0}, {0, 512});
    frameLines[1] = createLine(this, white, {0, 0}, {640, 0});
    frameLines[2] = createLine(this, white, {640, 0}, {640, 512});
    frameLines[3] = createLine(this, white, {640, 512}, {0, 512});
    for (auto& line : rangeOutline)
        line = createLine(this, solidPen(Qt::gray), {0, 0}, {0, 0});
    for (auto& line : zeroLines)
        line = createLine(this, QPen(QBrush(Qt::darkGreen), 1, Qt::DashLine), {0, 0}, {0, 0});
    circleItem = new QCPItemEllipse(this);
    circleItem->setPen(QPen(QBrush(Qt::darkGreen), 1, Qt::DotLine));
    eraserRect = new QCPItemRect(this);
    eraserRect->setPen(QPen(QBrush(Qt::darkGreen), 1, Qt::DashLine));
    for (auto& line : measureLines)
        line = createLine(this, QPen(QBrush(Qt::gray), 1, Qt::DashDotLine), {0, 0}, {0, 0});

    // The default "overlay" layer stays where it is, below the plot's own layers.
    for (const char* name : {"colormap", "lines", "linesS"})
        addLayer(QString::fromLatin1(name), layer(layerCount() - 1), QCustomPlot::limAbove);
    // Graphs 2 to 4 draw on the lines layer, above the colour map.
    for (int i = 2; i <= 4; ++i)
        graph(i)->setLayer(QStringLiteral("lines"));

    colorMap = new QCPColorMap(xAxis, yAxis);
    colorMap->setVisible(false);
    colorMap->setLayer(QStringLiteral("colormap"));
    colorMap->setInterpolate(false);

    QList<QCPAbstractItem*> onLines;
    for (auto* line : imageMarkers)
        onLines << line;
    for (auto* line : frameLines)
        onLines << line;
    for (auto* line : rangeOutline)
        onLines << line;
    for (auto* line : zeroLines)
        onLines << line;
    onLines << circleItem << eraserRect;
    for (auto* item : onLines) {
        item->setLayer(QStringLiteral("lines"));
        item->setVisible(false);
    }
    for (auto* line : measureLines) {
        line->setLayer(QStringLiteral("linesS"));
        line->setVisible(false);
    }
    setMetki(markersShown);

    textItem = new QCPItemText(this);
    textItem->setText(QString());
}

MyPlot::~MyPlot() = default;

void MyPlot::standart()
{
    // Only flags the change; applyRangeStep applies it at the next profile call, and a pending fit
    // wins over it.
    standardPending = true;
}

void MyPlot::diap()
{
    // Resetting to the no-data values makes the next fit cover only profiles drawn from now on; it
    // also cancels a pending standard view.
    fitPending = true;
    standardPending = false;
    boundMinX = kNoMinimum;
    boundMinY = kNoMinimum;
    boundMaxX = kNoMaximum;
    boundMaxY = kNoMaximum;
}

void MyPlot::png(QString fname)
{
    // Without a name the user is asked; a cancelled dialog leaves it empty and nothing is saved.
    if (fname.isEmpty())
        fname = chooseSaveFileName(this, tr("Save File"), QCoreApplication::applicationDirPath(),
                                   tr("PNG Images (*.png)"));
    if (fname.isEmpty())
        return;
    savePng(fname, width(), height(), 1.0, -1);
}

void MyPlot::AddProfile(KVMath::KVProfile* profile, int channel, QString text, double posx, double posy)
{
    // channel, posx and posy are ignored; the three Add*Profile slots differ only in the slot they
    // pass.
    Q_UNUSED(channel)
    Q_UNUSED(posx)
    Q_UNUSED(posy)
    addProfileToGraph(FirstProfile, profile, text);
}

void MyPlot::AddSecondProfile(KVMath::KVProfile* profile, int channel, QString text, double posx, double posy)
{
    Q_UNUSED(channel)
    Q_UNUSED(posx)
    Q_UNUSED(posy)
    addProfileToGraph(SecondProfile, profile, text);
}

void MyPlot::AddThirdProfile(KVMath::KVProfile* profile, int channel, QString text, double posx, double posy)
{
    Q_UNUSED(channel)
    Q_UNUSED(posx)
    Q_UNUSED(posy)
    addProfileToGraph(ThirdProfile, profile, text);
}

void MyPlot::addProfileToGraph(ProfileSlot slot, KVMath::KVProfile* profile, const QString& text)
{
    // Indexed by ProfileSlot, so both tables follow the enum's order: the first profile draws into
    // graph 0, the second into 5, the third into 6.
    static const int graphIndex[] = {0, 5, 6};
    static const QColor graphColour[] = {Qt::red, Qt::yellow, Qt::green};
    const int k = graphIndex[slot];
    // A null profile or a missing graph returns before any state changes.
    if (!profile || k >= graphCount())
        return;
    QCPGraph* target = graph(k);

    forgetPixelProfile();
    pixelMode = false;
    // From another layout or view the profile layout is rebuilt first; the standardPending it sets
    // is consumed by applyRangeStep later in this same call.
    if (plotLayout != kProfileLayout || viewKind != kProfileView)
        restoreProfileLayout(target, graphColour[slot]);
    // Only the first profile resets the decorations: image markers, frame and zero lines hide, and
    // the outline follows the markers switch.
    if (slot == FirstProfile) {
        for (auto* line : zeroLines)
            line->setVisible(false);
        for (auto* line : rangeOutline)
            line->setVisible(markersShown);
        for (auto* line : imageMarkers)
            line->setVisible(false);
        for (auto* line : frameLines)
            line->setVisible(false);
    }

    xData.clear();
    yData.clear();
    emitEditModeText(*profile);
    const Bounds bounds = copyPoints(*profile);
    emitStatistics(*profile, bounds);
    applyRangeStep(bounds);

    const auto circles = [](const QColor& colour) {
        return QCPScatterStyle(QCPScatterStyle::ssCircle, colour, colour, 3.0);
    };
    switch (slot) {
    case FirstProfile:
        target->setScatterStyle(circles(Qt::red));
        break;
    case SecondProfile:
        target->setScatterStyle(circles(Qt::blue));
        break;
    case ThirdProfile:
        target->setScatterStyle(circles(Qt::green));
        graph(5)->setScatterStyle(circles(Qt::blue));
        showContactAngleLegend();
        break;
    }

    yAxis->setLabel(text);
    // A non-empty text labels the value axis; an empty one gives Y and Z labels instead.
    if (text.isEmpty()) {
        xAxis->setLabel(QStringLiteral("Y [mm]"));
        yAxis->setLabel(QStringLiteral("Z [mm]"));
    } else {
        xAxis->setLabel(QStringLiteral("y [mm]"));
    }
    setLabelFonts();
    // Only the first profile is joined here; when the layout was rebuilt, setupGraph left the
    // target unjoined.
    if (slot == FirstProfile)
        target->setLineStyle(QCPGraph::lsLine);

    target->setData(xData, yData);
    replot();
    // Set last, so the next call finds a profile view and skips the layout rebuild.
    viewKind = kProfileView;
}

void MyPlot::AddProfileLine(KVMath::KVProfile* profile, int channel, QString text, double posx, double posy)
{
    Q_UNUSED(channel)
    if (!profile || graphCount() < 1)
        return;
    graph(0)->setLineStyle(QCPGraph::lsNone);
    forgetPixelProfile();

    xData.clear();
    yData.clear();
    // Marks the mode as seen without running the finders, so a following profile call in mode 0 or
    // below reports nothing.
    lastEditMode = editMode;
    const Bounds bounds = copyPoints(*profile);
    emitStatistics(*profile, bounds);

    // Profile lines always widen and fit the accumulated bounds, whatever the pending flags, and
    // clear fitPending.
    fitToAccumulatedBounds(bounds);

    textItem->setText(text);
    textItem->position->setCoords(posx, posy);
    textItem->setFont(QFont(font().family(), 12));

    // graph() is the last graph; filling it and then appending an empty one gives each call's line
    // its own graph.
    QCPGraph* last = graph();
    last->setData(xData, yData);
    last->setLineStyle(QCPGraph::lsLine);
    last->setScatterStyle(QCPScatterStyle(QCPScatterStyle::ssNone));
    last->setPen(solidPen(QColor(0, 77, 255)));

    yAxis->setLabel(QStringLiteral(" "));
    xAxis->setLabel(QStringLiteral("y [mm]"));

    addGraph();
    replot();
}

void MyPlot::setDiap(uint mz, uint mxs, uint mxe)
{
    // mxs is not stored: only the far width and the depth feed the standard view.
    rangeZ = mz;
    rangeXEnd = mxe;
    const double nearHalf = double(mxs) / 2.0;
    const double farHalf = double(mxe) / 2.0;
    const double far = double(mz);
    // The outline is a trapezoid centred on x = 0, mxs wide at z = 0 and mxe wide at z = mz; for
    // mz 100, mxs 40, mxe 100 its sides run from (-20, 0) to (-50, 100) and from (20, 0) to (50,
    // 100).
    placeLine(rangeOutline[0], -nearHalf, 0.0, -farHalf, far);
    placeLine(rangeOutline[1], nearHalf, 0.0, farHalf, far);
    placeLine(rangeOutline[2], -nearHalf, 0.0, nearHalf, 0.0);
    placeLine(rangeOutline[3], -farHalf, far, farHalf, far);
}

void MyPlot::restoreProfileLayout(QCPGraph* graph, const QColor& colour)
{
    colorMap->setVisible(false);
    axisRect()->setBackground(QBrush(Qt::white, Qt::SolidPattern));
    // This rescaled range is replaced at the caller's applyRangeStep, by the standard view set
    // below or by the fit if one is pending.
    rescaleAxes(false);
    replot();
    plotLayout = kProfileLayout;
    setupGraph(graph, QStringLiteral("Bottom maxwell function"), solidPen(colour), QCPGraph::lsNone, colour, 1.0);
    standardPending = true;
}

void MyPlot::emitEditModeText(KVMath::KVProfile& profile)
{
    // In mode 0 or below the result is reported only when the mode changes: the first call after
    // construction emits "-" and hides the circle and eraser once, later calls return here. Modes
    // above 0 run at every call.
    if (lastEditMode == editMode && editMode <= 0)
        return;
    switch (editMode) {
    case kCircleMode:
        showCircleOf(profile);
        break;
    case kBrickMode:
        emitBrickOf(profile);
        break;
    case 3:
    case kEraserMode:
        // These modes report their own measurements while the user works.
        break;
    default:
        emit QVValues(QStringLiteral("-"));
        circleItem->setVisible(false);
        eraserRect->setVisible(false);
        break;
    }
    lastEditMode = editMode;
}

void MyPlot::showCircleOf(KVMath::KVProfile& profile)
{
    double x = 0.0, y = 0.0, r = 0.0, ex = 0.0;
    // Uses the tuning from setSearchTuning, or the defaults.
    if (!findCircle(profile, x, y, r, ex, searchGap, searchDeviation, circleResolution, circleMinRadius,
                    circleMaxRadius)) {
        // A circle left from an earlier profile would claim one on this profile.
        circleItem->setVisible(false);
        emit QVValues(tr("no circle"));
        return;
    }
    // The ellipse is given by its bounding box: centre (10, 20) with r = 5 gives corners (5, 15)
    // and (15, 25).
    circleItem->topLeft->setCoords(x - r, y - r);
    circleItem->bottomRight->setCoords(x + r, y + r);
    circleItem->setVisible(true);
    emit QVValues(QStringLiteral("Circle X=%1 Y=%2 R=%3 ex=%4").arg(x).arg(y).arg(r).arg(ex));
}

void MyPlot::emitBrickOf(KVMath::KVProfile& profile)
{
    double w1 = 0.0, w2 = 0.0;
    if (!findBrick(profile, w1, w2, searchGap, searchDeviation)) {
        emit QVValues(tr("no brick"));
        return;
    }
    emit QVValues(QStringLiteral("Brick w1=%1 w2=%2").arg(w1).arg(w2));
}

MyPlot::Bounds MyPlot::copyPoints(const KVMath::KVProfile& profile)
{
    // Minima start at the large positive value and maxima at the large negative one, so the first
    // point sets all four; an empty profile returns them unchanged.
    Bounds bounds{kNoMinimum, kNoMaximum, kNoMinimum, kNoMaximum};
    xData.reserve(profile.size());
    yData.reserve(profile.size());
    for (const KVMath::KVPointXY& point : profile.points) {
        const double x = point.x;
        const double y = point.y;
        xData.append(x);
        yData.append(y);
        // Comparisons with NaN are false, so NaN points never move a bound.
        if (x < bounds.minX)
            bounds.minX = x;
        if (x > bounds.maxX)
            bounds.maxX = x;
        if (y < bounds.minY)
            bounds.minY = y;
        if (y > bounds.maxY)
            bounds.maxY = y;
    }
    return bounds;
}

void MyPlot::emitStatistics(const KVMath::KVProfile& profile, const Bounds& bounds)
{
    // An empty profile would report the no-data values, so it reports "no points" instead.
    if (profile.size() == 0) {
        emit YValues(tr("no points"));
        return;
    }
    // Zave is the midpoint of the range, not the mean of the points: Zmin 2 and ZMax 6 give Zave 4
    // and dZ 4.
    emit YValues(QStringLiteral("Zmin=%1;\nZave=%2;\n ZMax=%3;\n dZ=%4")
                     .arg(bounds.minY)
                     .arg((bounds.minY + bounds.maxY) * 0.5)
                     .arg(bounds.maxY)
                     .arg(bounds.maxY - bounds.minY));
}

void MyPlot::fitToAccumulatedBounds(const Bounds& bounds)
{
    // Bounds only widen until diap() resets them, so every profile drawn meanwhile stays in view:
    // x spans 0..10 then -5..3 show -5..10.
    if (bounds.minX < boundMinX)
        boundMinX = bounds.minX;
    if (bounds.minY < boundMinY)
        boundMinY = bounds.minY;
    if (bounds.maxX > boundMaxX)
        boundMaxX = bounds.maxX;
    if (bounds.maxY > boundMaxY)
        boundMaxY = bounds.maxY;
    xAxis->setRange(boundMinX, boundMaxX);
    yAxis->setRange(boundMinY, boundMaxY);
    fitPending = false;
}

void MyPlot::applyRangeStep(const Bounds& bounds)
{
    // A pending fit wins over a pending standard view; with neither set the axes keep the user's
    // zoom.
    if (fitPending) {
        fitToAccumulatedBounds(bounds);
    } else if (standardPending) {
        const double w = rangeXEnd;
        const double h = rangeZ;
        // Shows the sensing range with a tenth of margin: rangeXEnd 100 and rangeZ 100 give x from
        // -60 to 60 and z from -10 to 110.
        xAxis->setRange(-0.5 * w - w / 10, 0.5 * w + w / 10);
        yAxis->setRange(h / (-10), h / 10 + h);
        // One unit is made equally long on both axes by stretching the axis along the longer side,
        // so the shorter side keeps its full range.
        if (width() > height())
            xAxis->setScaleRatio(yAxis, 1.0);
        else
            yAxis->setScaleRatio(xAxis, 1.0);
        standardPending = false;
    }
}

void MyPlot::setLabelFonts()
{
    const QFont labelFont(font().family(), 12);
    xAxis->setLabelFont(labelFont);
    yAxis->setLabelFont(labelFont);
}

void MyPlot::showContactAngleLegend()
{
    legend->setVisible(true);
    legend->setFont(QFont(QStringLiteral("Helvetica"), 9));
    axisRect()->insetLayout()->setInsetAlignment(0, Qt::AlignLeft | Qt::AlignTop);
    graph(0)->setName(tr("Contact angle of left wheel"));
    // Marker graphs 1 to 4 leave the legend, so it lists only the three contact-angle curves.
    for (int i = 1; i <= 4; ++i)
        graph(i)->removeFromLegend();
    graph(5)->setName(tr("Contact angle of right wheel"));
    graph(6)->setName(tr("Contact angle sum"));
    // Replaces the plot's own locale, so tick labels get group separators.
    setLocale(QLocale(QLocale::English, QLocale::UnitedKingdom));
}

// Read by the press, double-click and wheel handlers.
void MyPlot::blocScale(bool m)
{
    scaleBlocked = m;
}

void MyPlot::xScale(bool m)
{
    if (m)
        axisRect()->setRangeZoom(Qt::Horizontal);
}

void MyPlot::yScale(bool m)
{
    if (m)
        axisRect()->setRangeZoom(Qt::Vertical);
}

void MyPlot::xyScale(bool m)
{
    if (m)
        axisRect()->setRangeZoom(Qt::Horizontal | Qt::Vertical);
}

void MyPlot::SetEditMode(int eMode)
{
    // Read by the mouse handlers at once and by emitEditModeText at the next profile call.
    editMode = eMode;
}

void MyPlot::setSearchTuning(double maxGap, double maxDeviation, double resolution, double minRadius,
                             double maxRadius)
{
    searchGap = maxGap;
    searchDeviation = maxDeviation;
    circleResolution = resolution;
    circleMinRadius = minRadius;
    circleMaxRadius = maxRadius;
}

void MyPlot::setMetki(bool m)
{
    // Repeating the current value leaves every item's visibility as it is.
    if (m == markersShown)
        return;
    markersShown = m;
    for (auto* line : zeroLines)
        line->setVisible(false);
    // In the profile layout the range outline follows m while frame and markers hide; in any other
    // layout the frame shows whatever m is and the image markers follow m. Zero lines hide either
    // way.
    const bool profileLayout = plotLayout == kProfileLayout;
    for (auto* line : frameLines)
        line->setVisible(!profileLayout);
    for (auto* line : imageMarkers)
        line->setVisible(!profileLayout && m);
    for (auto* line : rangeOutline)
        line->setVisible(profileLayout && m);
}

QPointF MyPlot::plotCoords(const QMouseEvent* event) const
{
    return {xAxis->pixelToCoord(event->x()), yAxis->pixelToCoord(event->y())};
}

QString MyPlot::coordText(double x, double y)
{
    // Six significant digits each: 12.3456789 and 3 give "12.3457 : 3".
    return QString::number(x, 'g', 6) + QStringLiteral(" : ") + QString::number(y, 'g', 6);
}

void MyPlot::eraseInsideRect()
{
    // mouseMoveEvent puts topLeft at the smaller x and y, so these strict tests take only points
    // inside; points on an edge stay.
    const QPointF topLeft = eraserRect->topLeft->coords();
    const QPointF bottomRight = eraserRect->bottomRight->coords();
    for (const KVMath::KVPointXY& point : pixelSource->points) {
        const double x = point.x;
        const double y = point.y;
        if (x > topLeft.x() && x < bottomRight.x() && y > topLeft.y() && y < bottomRight.y()) {
            removedPoints += point;
            lastRemovedPoints += point;
        }
    }
    // Keep the user's zoom while erasing.
    resetAxesOnRefresh = false;
    refreshProfilePixels();
    replot();
}

void MyPlot::placeMeasureRect(double px, double py, double dx, double dy)
{
    // Draws the rectangle with corners (px, py) and (dx, dy) as four lines.
    placeLine(measureLines[0], px, py, px, dy);
    placeLine(measureLines[1], dx, py, dx, dy);
    placeLine(measureLines[2], px, dy, dx, dy);
    placeLine(measureLines[3], dx, py, px, py);
}

void MyPlot::mousePressEvent(QMouseEvent* event)
{
    if (scaleBlocked && editMode != kEraserMode)
        return;
    // Other buttons go to QCustomPlot for its range drag and selection.
    if (!(event->buttons() & Qt::RightButton)) {
        QCustomPlot::mousePressEvent(event);
        return;
    }
    if (editMode == kEraserMode) {
        if (!pixelSource)
            return;
        // lastRemovedPoints collects this press's stroke only; removedPoints is not cleared here.
        lastRemovedPoints.clear();
        eraseInsideRect();
        return;
    }

    const QPointF press = plotCoords(event);
    // A right press starts a measurement with a zero-size rectangle at the press point; move and
    // release read pressX and pressY.
    measuring = true;
    pressX = press.x();
    pressY = press.y();
    emit mousePressed(coordText(pressX, pressY));
    placeMeasureRect(pressX, pressY, pressX, pressY);
    for (auto* line : measureLines)
        line->setVisible(true);
}

void MyPlot::mouseMoveEvent(QMouseEvent* event)
{
    const QPointF cursor = plotCoords(event);
    if (editMode == kEraserMode) {
        // The eraser is 6 units wide and 60 tall around the cursor: at (100, 50) it spans (97, 20)
        // to (103, 80).
        eraserRect->topLeft->setCoords(cursor.x() - 3.0, cursor.y() - 30.0);
        eraserRect->bottomRight->setCoords(cursor.x() + 3.0, cursor.y() + 30.0);
        eraserRect->setVisible(true);
        // Without the right button the eraser only follows the cursor; the replot moves its
        // rectangle.
        if (!(event->buttons() & Qt::RightButton)) {
            QCustomPlot::mouseMoveEvent(event);
            replot();
            return;
        }
        // Erasing with no editable profile skips the cursor report too.
        if (!pixelSource)
            return;
        eraseInsideRect();
    }

    // measuring is set only by a right press outside eraser mode; while it lasts, moves stretch
    // the rectangle and are not passed to QCustomPlot.
    if (measuring) {
        dragX = cursor.x();
        dragY = cursor.y();
        placeMeasureRect(pressX, pressY, dragX, dragY);
        replot();
        return;
    }

    cursorX = cursor.x();
    cursorY = cursor.y();
    cursorText = coordText(cursorX, cursorY);
    emit mousePressed(cursorText);
    emit mousePressedX(QString::number(cursorX, 'g', 6));
    emit mousePressedY(QString::number(cursorY, 'g', 6));
    QCustomPlot::mouseMoveEvent(event);
}

void MyPlot::endMeasureDrag(const QPointF& release)
{
    dragX = release.x();
    dragY = release.y();
    for (auto* line : measureLines) {
        placeLine(line, 0, 0, 0, 0);
        line->setVisible(false);
    }
    measuring = false;
}

void MyPlot::mouseReleaseEvent(QMouseEvent* event)
{
    // In eraser mode a release never ends a measurement or zooms.
    if (editMode == kEraserMode) {
        if (!(event->buttons() & Qt::RightButton))
            QCustomPlot::mouseReleaseEvent(event);
        return;
    }
    if (!measuring) {
        QCustomPlot::mouseReleaseEvent(event);
        return;
    }

    const QPointF release = plotCoords(event);
    // Edit mode 3 reports the press and release x positions instead of zooming or reporting
    // coordinates.
    if (editMode == 3) {
        endMeasureDrag(release);
        emit EditedCenter(pressX, dragX);
        return;
    }
    emit mousePressed(coordText(release.x(), release.y()));
    endMeasureDrag(release);
    // A tiny drag is a click, not a zoom; the hidden rectangle goes with the next replot.
    if (std::abs(dragX - pressX) > 2.0 && std::abs(dragY - pressY) > 2.0) {
        // Both sides must exceed 2 plot units: a drag from (0, 0) to (10, 1) does not zoom.
        xAxis->setRange(pressX, dragX);
        yAxis->setRange(pressY, dragY);
        replot();
    }
}

void MyPlot::mouseDoubleClickEvent(QMouseEvent* event)
{
    if (scaleBlocked)
        return;
    measuring = false;
    // The pixel profile is redrawn with resetAxesOnRefresh set, the opposite of what erasing sets.
    if (pixelMode) {
        resetAxesOnRefresh = true;
        refreshProfilePixels();
    }
    // Clears the marker graphs 1 to 4, guarded against a plot with fewer graphs.
    for (int i = 1; i <= 4 && i < graphCount(); ++i)
        graph(i)->data()->clear();
    // With both buttons held both flags are set, and applyRangeStep fits, since a pending fit
    // wins.
    if (event->buttons() & Qt::RightButton)
        diap();
    if (event->buttons() & Qt::LeftButton)
        standardPending = true;
}

void MyPlot::wheelEvent(QWheelEvent* event)
{
    if (scaleBlocked)
        return;
    QCustomPlot::wheelEvent(event);
    // Zoomed out past the whole image: the next frame shows all of it again.
    if (viewKind == kImageView && yAxis->range().size() > imageSpanY && xAxis->range().size() > imageSpanX)
        fitPending = true;
}

void MyPlot::leaveEvent(QEvent* event)
{
    // No move reports come once the cursor is out; ClearPosData tells listeners so.
    emit ClearPosData();
    QWidget::leaveEvent(event);
}
