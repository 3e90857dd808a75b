#include "report/ReportDiagram.h"

#include <QApplication>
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

void buildChart(QCustomPlot& plot, const QSize& size, const ReportDiagram& diagram,
                const ReportDiagramValues& values, const QFont& font, const QColor& textColor)
{
    plot.setBackground(Qt::NoBrush);
    plot.axisRect()->setBackground(Qt::NoBrush);
    plot.legend->setVisible(false);
    if (diagram.showCaption && !diagram.caption.isEmpty()) {
        QFont bold = font;
        bold.setBold(true);
        plot.plotLayout()->insertRow(0);
        auto* title = new QCPTextElement(&plot, diagram.caption, bold); // owned by the layout
        title->setTextColor(textColor);
        plot.plotLayout()->addElement(0, 0, title);
    }
    // A legend without entries would be an empty box that narrows the chart to its own width.
    const bool anyCaption = std::any_of(diagram.graphs.cbegin(), diagram.graphs.cend(),
                                        [](const ReportGraph& graph) { return !graph.caption.isEmpty(); });
    const bool legend = diagram.showLegend && anyCaption;
    if (legend)
        addLegend(plot, font, textColor);
    // Entries are added only to a legend that shows: adding each one costs more the more there are.
    plot.setAutoAddPlottableToLegend(false);
    setUpAxes(plot, diagram, positionCount(diagram, values), font, textColor);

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
        auto* plottable = new QCPBars(plot.xAxis, plot.yAxis); // owned by the plot
        plottable->setName(graph.caption);
        plottable->setWidth(width);
        plottable->setPen(QPen(graph.color));
        plottable->setBrush(graph.color);
        if (legend && !graph.caption.isEmpty())
            plottable->addToLegend();
        for (const Bar& bar : bars.at(g)) {
            plottable->addData(bar.key, bar.value);
            const QString text = barLabel(diagram, graph, bar.value, total);
            if (text.isEmpty())
                continue;
            labelLines = qMax(labelLines, int(text.count(QLatin1Char('\n'))) + 1);
            auto* label = new QCPItemText(&plot); // owned by the plot
            label->setClipToAxisRect(false);
            label->position->setCoords(bar.key, bar.value);
            label->setPositionAlignment(Qt::AlignHCenter | (bar.value < 0.0 ? Qt::AlignTop : Qt::AlignBottom));
            label->setTextAlignment(Qt::AlignHCenter);
            label->setFont(font);
            label->setColor(textColor);
            label->setText(text);
        }
    }
    setValueRange(plot, size, low, high, labelLines * QFontMetricsF(font).height());
}

} // namespace

void paintReportDiagram(QPainter* painter, const QRect& rect, const ReportDiagram& diagram,
                        const ReportDiagramValues& values, const QFont& font, const QColor& textColor)
{
    if (!painter || rect.isEmpty())
        return;
    if (!qobject_cast<QApplication*>(QCoreApplication::instance())) {
        qCWarning(lcReportDiagram) << "diagram" << diagram.name << "not drawn: no widget application";
        return;
    }

    // Recorded as drawing commands, not pixels: the chart stays vector graphics in a PDF. The
    // chart is laid out at the picture's resolution, which the playback scales to the device's,
    // so that fonts, pens and spacings keep their proportions on a 600 dpi page.
    QPicture picture;
    const double scale = double(painter->device()->logicalDpiX()) / picture.logicalDpiX();
    if (scale <= 0.0)
        return;
    const QSize size(qMax(1, qRound(rect.width() / scale)), qMax(1, qRound(rect.height() / scale)));

    QCustomPlot plot;
    buildChart(plot, size, diagram, values, font, textColor);
    {
        QCPPainter recorder(&picture);
        recorder.setMode(QCPPainter::pmVectorized);
        recorder.setMode(QCPPainter::pmNonCosmetic);
        plot.toPainter(&recorder, size.width(), size.height());
    }
    painter->save();
    painter->translate(rect.topLeft());
    picture.play(painter);
    painter->restore();
}
