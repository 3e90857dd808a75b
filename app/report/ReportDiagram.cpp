#include "report/ReportDiagram.h"

#include "report/ReportBarLabels.h"
#include "report/ReportLog.h"
#include "report/ReportPulse.h"

#include <QApplication>
#include <QHash>
#include <QLoggingCategory>
#include <QPainter>
#include <QPicture>
#include <qcustomplot.h>

#include <algorithm>
#include <cmath>

Q_LOGGING_CATEGORY(lcReportDiagram, "conicity.report.diagram")

namespace {

// Part of a record's width that its bars take; the rest separates neighbouring records.
constexpr double CategoryFill = 0.8;
constexpr double SingleBarWidth = 0.6;
// Space kept above the tallest bar (below the lowest), in layout pixels, besides its label.
constexpr double ValueMargin = 8.0;
constexpr int LegendColumns = 4;
// A graph's bars and labels are split into pieces of the plot of at most this many, and a chart
// with more than a part's worth of them is recorded and played in parts, so that the drawing of
// a million bars can be given up between any two parts. A label costs as much as a few bars.
constexpr int BarsPerPiece = 4096;
constexpr int LabelsPerPiece = 1024;
constexpr int LabelCost = 4;
constexpr int PartCost = 8192;
// Layout pixels kept free around the legend for its one-pixel frame: the plot clips every element
// one pixel above the bottom of its viewport.
const QMargins LegendFrameRoom(1, 0, 1, 2);

struct Bar
{
    double key = 0.0;
    double value = 0.0;
};

// Where graph g's bars stand: one per graph side by side, or one per record with the graphs
// sharing each record's place.
QVector<QVector<Bar>> barsOf(const ReportDiagram& diagram, const ReportDiagramValues& values, double* width)
{
    const int graphs = qMin(diagram.graphs.size(), values.size());
    QVector<QVector<Bar>> bars(graphs);
    if (!diagram.autoFillData) {
        *width = SingleBarWidth;
        for (int g = 0; g < graphs; ++g) {
            const double value = values.at(g).value(0, qQNaN());
            if (std::isfinite(value))
                bars[g].append({g + 1.0, value});
        }
        return bars;
    }
    *width = CategoryFill / qMax(1, graphs);
    for (int g = 0; g < graphs; ++g) {
        const double offset = (g - (graphs - 1) / 2.0) * *width;
        for (int record = 0; record < values.at(g).size(); ++record) {
            const double value = values.at(g).at(record);
            if (std::isfinite(value))
                bars[g].append({record + 1.0 + offset, value});
        }
    }
    return bars;
}

int positionCount(const ReportDiagram& diagram, const ReportDiagramValues& values)
{
    if (!diagram.autoFillData)
        return qMin(diagram.graphs.size(), values.size());
    int records = 0;
    for (const QVector<double>& graph : values)
        records = qMax(records, graph.size());
    return records;
}

QString barLabel(const ReportDiagram& diagram, const ReportGraph& graph, double value, double total)
{
    QStringList lines;
    if (diagram.showGraphCaption && !graph.caption.isEmpty())
        lines << graph.caption;
    if (diagram.showPercent && total > 0.0)
        lines << QString::number(std::fabs(value) / total * 100.0, 'f', 1) + QLatin1Char('%');
    return lines.join(QLatin1Char('\n'));
}

void setUpAxes(QCustomPlot& plot, const ReportDiagram& diagram, int positions, const QFont& font,
               const QColor& textColor)
{
    for (QCPAxis* axis : {plot.xAxis, plot.yAxis}) {
        axis->setTickLabelFont(font);
        axis->setTickLabelColor(textColor);
        axis->grid()->setVisible(diagram.showGrid);
    }
    plot.xAxis->setRange(0.5, qMax(1, positions) + 0.5);
    if (diagram.autoFillData) {
        QSharedPointer<QCPAxisTickerFixed> ticker(new QCPAxisTickerFixed);
        ticker->setTickStep(1.0);
        ticker->setScaleStrategy(QCPAxisTickerFixed::ssMultiples);
        plot.xAxis->setTicker(ticker);
    } else {
        // Graphs are categories, not positions on a scale.
        plot.xAxis->setTicks(false);
        plot.xAxis->setTickLabels(false);
    }
}

// Bars rise from zero, so zero is always in view; beyond the tallest bar (and the lowest) the
// value range leaves room for its label, which needs the axis rect's height in pixels.
void setValueRange(QCustomPlot& plot, const QSize& size, double low, double high, double labelHeight)
{
    low = qMin(0.0, low);
    high = qMax(0.0, high);
    if (high - low <= 0.0)
        high = 1.0;
    plot.yAxis->setRange(low, high);
    plot.setViewport(QRect(QPoint(0, 0), size));
    for (const auto phase : {QCPLayoutElement::upPreparation, QCPLayoutElement::upMargins, QCPLayoutElement::upLayout})
        plot.plotLayout()->update(phase);

    const double room = labelHeight + ValueMargin;
    const int ends = (high > 0.0 ? 1 : 0) + (low < 0.0 ? 1 : 0);
    // A chart too small for its labels still gives half its height to the bars.
    const double barPixels = qMax(plot.axisRect()->height() - ends * room, plot.axisRect()->height() * 0.5);
    const double unitsPerPixel = (high - low) / qMax(1.0, barPixels);
    plot.yAxis->setRange(low < 0.0 ? low - room * unitsPerPixel : 0.0, high > 0.0 ? high + room * unitsPerPixel : 0.0);
}

void addLegend(QCustomPlot& plot, const QFont& font, const QColor& textColor)
{
    // Below the chart, where it covers no bar.
    plot.legend->setVisible(true);
    plot.legend->setFont(font);
    plot.legend->setTextColor(textColor);
    plot.legend->setFillOrder(QCPLegend::foColumnsFirst);
    plot.legend->setWrap(LegendColumns);
    // The legend draws its frame on the edges of its cell, where the plot's clipping cuts it; in
    // a holder with a margin the whole frame stays inside the chart.
    auto* holder = new QCPLayoutGrid; // owned by the plot layout
    const int row = plot.plotLayout()->rowCount();
    plot.plotLayout()->addElement(row, 0, holder);
    plot.plotLayout()->setRowStretchFactor(row, 0.001);
    holder->setMargins(LegendFrameRoom);
    holder->addElement(0, 0, plot.legend);
}

} // namespace

bool buildReportDiagram(QCustomPlot* plot, const QSize& size, const ReportDiagram& diagram,
                        const ReportDiagramValues& values, const QFont& font, const QColor& textColor,
                        ReportPulse* pulse)
{
    plot->setBackground(Qt::NoBrush);
    plot->axisRect()->setBackground(Qt::NoBrush);
    plot->legend->setVisible(false);
    if (diagram.showCaption && !diagram.caption.isEmpty()) {
        QFont bold = font;
        bold.setBold(true);
        plot->plotLayout()->insertRow(0);
        auto* title = new QCPTextElement(plot, diagram.caption, bold); // owned by the layout
        title->setTextColor(textColor);
        plot->plotLayout()->addElement(0, 0, title);
    }
    // A legend without entries would be an empty box that narrows the chart to its own width.
    const bool anyCaption = std::any_of(diagram.graphs.cbegin(), diagram.graphs.cend(),
                                        [](const ReportGraph& graph) { return !graph.caption.isEmpty(); });
    const bool legend = diagram.showLegend && anyCaption;
    if (legend)
        addLegend(*plot, font, textColor);
    // Entries are added only to a legend that shows: adding each one costs more the more there are.
    plot->setAutoAddPlottableToLegend(false);
    setUpAxes(*plot, diagram, positionCount(diagram, values), font, textColor);

    double width = SingleBarWidth;
    const QVector<QVector<Bar>> bars = barsOf(diagram, values, &width);
    double low = 0.0;
    double high = 0.0;
    double total = 0.0;
    for (const QVector<Bar>& graph : bars) {
        for (const Bar& bar : graph) {
            low = qMin(low, bar.value);
            high = qMax(high, bar.value);
            total += std::fabs(bar.value);
        }
    }

    int labelLines = 0;
    for (int g = 0; g < bars.size(); ++g) {
        const ReportGraph& graph = diagram.graphs.at(g);
        const QVector<Bar>& row = bars.at(g);
        QVector<QString> texts(row.size());
        for (int i = 0; i < row.size(); ++i) {
            if (pulse && !pulse->step())
                return false;
            texts[i] = barLabel(diagram, graph, row.at(i).value, total);
            if (!texts.at(i).isEmpty())
                labelLines = qMax(labelLines, int(texts.at(i).count(QLatin1Char('\n'))) + 1);
        }
        // The graph's bars, then their labels, come in that order on the plot's layer: each bar
        // lies under its own graph's labels and over the graphs before.
        for (int first = 0; first < row.size() || first == 0; first += BarsPerPiece) {
            auto* piece = new QCPBars(plot->xAxis, plot->yAxis); // owned by the plot
            piece->setName(graph.caption);
            piece->setWidth(width);
            piece->setPen(QPen(graph.color));
            piece->setBrush(graph.color);
            if (first == 0 && legend && !graph.caption.isEmpty())
                piece->addToLegend();
            const int count = qMin(BarsPerPiece, row.size() - first);
            QVector<double> keys(count);
            QVector<double> heights(count);
            for (int i = 0; i < count; ++i) {
                keys[i] = row.at(first + i).key;
                heights[i] = row.at(first + i).value;
            }
            // Bars stand from left to right.
            piece->setData(keys, heights, true);
        }
        ReportBarLabels* labels = nullptr;
        for (int i = 0; i < row.size(); ++i) {
            if (texts.at(i).isEmpty())
                continue;
            if (!labels || labels->labels().size() >= LabelsPerPiece)
                labels = new ReportBarLabels(plot, font, textColor, pulse);
            labels->add(row.at(i).key, row.at(i).value, texts.at(i));
        }
    }
    setValueRange(*plot, size, low, high, labelLines * QFontMetricsF(font).height());
    return true;
}

namespace {

// The chart recorded as drawing commands at the picture's resolution. A chart of many bars and
// labels comes as several pictures, to be played in order: the pieces of the plot are recorded in
// the order the plot draws them, a part's worth of bars and labels to a picture, the rest of the
// plot (axes, grid, caption, legend) with the parts before and after them. Empty when the pulse
// stopped the work.
QVector<QPicture> recordChart(QCustomPlot& plot, const QSize& size, ReportPulse* pulse)
{
    const auto record = [&plot, &size]() {
        QPicture picture;
        QCPPainter recorder(&picture);
        recorder.setMode(QCPPainter::pmVectorized);
        recorder.setMode(QCPPainter::pmNonCosmetic);
        plot.toPainter(&recorder, size.width(), size.height());
        recorder.end();
        return picture;
    };
    const auto costOf = [](QCPLayerable* layerable) {
        if (auto* bars = dynamic_cast<QCPBars*>(layerable))
            return bars->data()->size();
        if (auto* labels = dynamic_cast<ReportBarLabels*>(layerable))
            return labels->labels().size() * LabelCost;
        return -1; // the plot's own
    };

    // Everything the plot draws, in its order, split into parts.
    struct Part
    {
        QVector<QCPLayerable*> members;
        QVector<QCPLayer*> layers; // of the plot's own members
        bool own = false;
        int cost = 0;
    };
    QVector<Part> parts;
    int total = 0;
    for (int index = 0; index < plot.layerCount(); ++index) {
        QCPLayer* layer = plot.layer(index);
        for (QCPLayerable* member : layer->children()) {
            const int cost = costOf(member);
            const bool own = cost < 0;
            if (parts.isEmpty() || parts.last().own != own || (!own && parts.last().cost + cost > PartCost))
                parts.append(Part{{}, {}, own, 0});
            parts.last().members.append(member);
            parts.last().layers.append(layer);
            parts.last().cost += qMax(0, cost);
            total += qMax(0, cost);
        }
    }
    if (total <= PartCost)
        return {record()};

    // A part is drawn alone: bars and labels of other parts are hidden, the plot's own pieces of
    // other parts taken off their layers (hiding an axis would hide its grid too).
    for (const Part& part : qAsConst(parts)) {
        for (QCPLayerable* member : part.members) {
            if (part.own)
                member->setLayer(static_cast<QCPLayer*>(nullptr));
            else
                member->setVisible(false);
        }
    }
    QVector<QPicture> pictures;
    for (const Part& part : qAsConst(parts)) {
        if (pulse && !pulse->check())
            return {};
        for (int i = 0; i < part.members.size(); ++i) {
            if (part.own)
                part.members.at(i)->setLayer(part.layers.at(i));
            else
                part.members.at(i)->setVisible(true);
        }
        pictures.append(record());
        for (QCPLayerable* member : part.members) {
            if (part.own)
                member->setLayer(static_cast<QCPLayer*>(nullptr));
            else
                member->setVisible(false);
        }
    }
    return pictures;
}

} // namespace

void paintReportDiagram(QPainter* painter, const QRect& rect, const ReportDiagram& diagram,
                        const ReportDiagramValues& values, const QFont& font, const QColor& textColor,
                        ReportPulse* pulse)
{
    if (!painter || rect.isEmpty())
        return;
    if (!qobject_cast<QApplication*>(QCoreApplication::instance())) {
        qCWarning(lcReportDiagram) << "diagram" << reportQuote(diagram.name) << "not drawn: no widget application";
        return;
    }

    // Recorded as drawing commands, not pixels: the chart stays vector graphics in a PDF. The
    // chart is laid out at the picture's resolution, which the playback scales to the device's,
    // so that fonts, pens and spacings keep their proportions on a 600 dpi page.
    const double scale = double(painter->device()->logicalDpiX()) / QPicture().logicalDpiX();
    if (scale <= 0.0)
        return;
    const QSize size(qMax(1, qRound(rect.width() / scale)), qMax(1, qRound(rect.height() / scale)));

    QCustomPlot plot;
    if (!buildReportDiagram(&plot, size, diagram, values, font, textColor, pulse))
        return;
    QVector<QPicture> pictures = recordChart(plot, size, pulse);
    painter->save();
    painter->translate(rect.topLeft());
    for (QPicture& picture : pictures) {
        if (pulse && !pulse->check())
            break;
        painter->save();
        picture.play(painter);
        painter->restore();
    }
    painter->restore();
}
