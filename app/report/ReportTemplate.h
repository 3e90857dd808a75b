#pragma once

#include "report/ReportDiagram.h"
#include "report/ReportDataSource.h"
#include "report/ReportHighlight.h"

#include <QColor>
#include <QFont>
#include <QImage>
#include <QString>
#include <QVector>

#include <array>
#include <optional>

class QDomElement;

// Every length of a template is a whole number of template units: a quarter of a millimetre.

// The embedded pictures of one template decode to at most this many pixels in all (400 MB
// at four bytes a pixel), each distinct picture counted once: a template beyond it is
// refused. Fields with the same picture share one decoded image.
constexpr qint64 ReportPicturePixelBudget = 100 * 1000 * 1000;

enum class ReportBandKind {
    ReportTitle,
    PageHeader,
    DataGroupHeader,
    MasterHeader,
    MasterData,
    MasterFooter,
    DataGroupFooter,
    ReportSummary,
    PageFooter,
};
constexpr int ReportBandKindCount = 9;

// Transparent white is the template's way of saying "no line" or "no fill".
bool isNoColor(const QColor& color);
// rgba(R,G,B,A), each 0..255; nullopt for anything else.
std::optional<QColor> parseReportColor(const QString& text);

struct ReportLine
{
    int startX = 0;
    int startY = 0; // relative to the band's top
    int endX = 0;
    int endY = 0;
    QColor color = Qt::black;
    int width = 1; // in template pen units; the renderer turns them into device units
    Qt::PenStyle style = Qt::SolidLine;
    bool arrowStart = false;
    bool arrowEnd = false;
};

struct ReportField
{
    enum class Kind {
        Text,
        ProgramImage, // answered by the program through the image request
        Picture,      // embedded in the template
        Diagram,
        Rectangle,
        RoundedRectangle,
        Circle,
        Triangle,
        Rhombus,
    };

    Kind kind = Kind::Text;
    int left = 0;
    int top = 0; // relative to the band's top
    int width = 0;
    int height = 0;
    QString value;
    QString format;
    QString printing = QStringLiteral("1");
    bool autoHeight = false;
    // "elide" "1": text that needs more lines than the field holds is cut after the last line
    // that fits and ends in an ellipsis, for a field that has no room to grow into.
    bool elide = false;

    QFont font;
    QColor fontColor = Qt::black;
    QColor backgroundColor = QColor(255, 255, 255, 0);
    Qt::Alignment alignment;

    QColor borderTop = QColor(255, 255, 255, 0);
    QColor borderBottom = QColor(255, 255, 255, 0);
    QColor borderLeft = QColor(255, 255, 255, 0);
    QColor borderRight = QColor(255, 255, 255, 0);
    QColor borderColor = Qt::black;
    int borderWidth = 1;
    Qt::PenStyle borderStyle = Qt::SolidLine;

    QImage picture;
    ReportDiagram diagram;

    QVector<ReportHighlight> highlighting;
};

struct ReportBand
{
    ReportBandKind kind = ReportBandKind::MasterData;
    int height = 0;
    bool startNewPage = false;       // data band: every group after the first begins a page
    bool startNewNumeration = false; // data band: <LineNo> restarts in every group
    QString groupingField;           // group header: the field whose change starts a group
    QVector<ReportField> fields;
    QVector<ReportLine> lines;
};

struct ReportPage
{
    int pageWidth = 0;
    int pageHeight = 0;
    int marginsLeft = 0;
    int marginsRight = 0;
    int marginsTop = 0;
    int marginsBottom = 0;
    bool landscape = false;
    std::array<std::optional<ReportBand>, ReportBandKindCount> bands;
    std::optional<ReportDataSource> dataSource; // the page's records come from it

    const ReportBand* band(ReportBandKind kind) const;
    int bodyWidth() const { return pageWidth - marginsLeft - marginsRight; }
    int bodyHeight() const { return pageHeight - marginsTop - marginsBottom; }
};

// A report template read from its XML file: a list of page definitions.
class ReportTemplate
{
public:
    // Replaces the pages by those of the file; on failure the template is left empty and
    // errorString() says why, naming the file. A path that names no regular file (a pipe, a
    // device) is refused unopened. A document whose elements nest deeper than any template
    // does (64 levels) is refused before it is read into a DOM.
    bool load(const QString& path);
    bool parse(const QByteArray& xml);

    bool isEmpty() const { return m_pages.isEmpty(); }
    // The name, without its folder, of the file the template was loaded from; empty for one
    // parsed from memory. Messages about the template name it.
    QString fileName() const { return m_fileName; }
    const QVector<ReportPage>& pages() const { return m_pages; }
    QString errorString() const { return m_error; }

    // The embedded pictures decoded while one document is read; only the reader knows it.
    class Pictures;

private:
    bool fail(const QString& error);
    bool readPage(const QDomElement& element, int index, Pictures& pictures, ReportPage* page);

    QVector<ReportPage> m_pages;
    QString m_fileName;
    QString m_error;
    QString m_folder; // of the file being loaded: relative database names are taken from it
};
