#pragma once

#include <QColor>
#include <QFont>
#include <QString>
#include <QVector>

class QCustomPlot;
class QPainter;
class QRect;
class QSize;
class ReportPulse;

// A "diagram" field is a bar chart. Each child element of the field is one graph:
//
//   <TContainerField type="diagram" caption="Wear" showCaption="1" showLegend="1" ...>
//     <graph color="rgba(255,0,0,255)" value="[left]" caption="Left rail"/>
//   </TContainerField>
//
// The child's tag name is not examined. "value" is written like a text field's value (a number,
// [placeholders], <expressions>) and must come out as a number; where it does not, there is no
// bar. Without "autoFillData" every graph is one bar, evaluated for the band's current
// record; with "autoFillData" "1" every graph is a row of bars, one per record of the page's data
// band (records 1 .. n along the horizontal axis), the rows of several graphs side by side.
// The options are "1" or "0" (missing: "0"):
//   showCaption       the diagram's "caption" above the chart
//   showGraphCaption  each bar labelled with its graph's caption
//   showPercent       each bar labelled with its share of the sum of all bars, in percent
//   showLegend        a legend of the graphs' colours and captions
//   showGrid          grid lines behind the bars
// "name" identifies the diagram and is not drawn. Texts take the field's font and colour.
struct ReportGraph
{
    QColor color = Qt::black;
    QString value;
    QString caption;
};

struct ReportDiagram
{
    QString name;
    QString caption;
    bool autoFillData = false;
    bool showCaption = false;
    bool showGraphCaption = false;
    bool showPercent = false;
    bool showLegend = false;
    bool showGrid = false;
    QVector<ReportGraph> graphs;
};

// The numbers behind one drawing, one list per graph: a single value, or with autoFillData one
// per record (NaN where a record gave no number).
using ReportDiagramValues = QVector<QVector<double>>;

// Draws the chart scaled into rect of the painter's device. Nothing is drawn without a widget
// application: the plotting library's charts are widgets. The pulse is stepped for every bar and
// label built or drawn; once it stops, nothing more is.
void paintReportDiagram(QPainter* painter, const QRect& rect, const ReportDiagram& diagram,
                        const ReportDiagramValues& values, const QFont& font, const QColor& textColor,
                        ReportPulse* pulse = nullptr);

// Builds the chart that paintReportDiagram draws into a new plot, laid out for size in layout
// pixels. False when the pulse stopped the work.
bool buildReportDiagram(QCustomPlot* plot, const QSize& size, const ReportDiagram& diagram,
                        const ReportDiagramValues& values, const QFont& font, const QColor& textColor,
                        ReportPulse* pulse = nullptr);
