#include "report/ReportRenderer.h"

#include "report/ReportDiagram.h"
#include "report/ReportLog.h"
#include "report/ReportScript.h"
#include "report/ReportText.h"
#include "report/ReportTextLayout.h"

#include <QCoreApplication>
#include <QPagedPaintDevice>
#include <QPainter>
#include <QPolygonF>
#include <QPrintEngine>
#include <QPrinter>

#include <cmath>
#include <limits>

namespace {

// Text keeps this much room from the left edge and from the width of its field, in device units.
constexpr int TextIndentLeft = 10;
constexpr int TextIndentTotal = 15;
constexpr int CornerRadius = 4;
// Arrow heads are 2 mm long however thin the line.
constexpr double ArrowLength = 8.0;

QString stripBrackets(const QString& value)
{
    QString name = value.trimmed();
    if (name.startsWith(QLatin1Char('[')) && name.endsWith(QLatin1Char(']')) && name.size() >= 2)
        name = name.mid(1, name.size() - 2);
    return name;
}

QString bandName(ReportBandKind kind)
{
    static const char* const names[ReportBandKindCount] = {
        "ReportTitle", "PageHeader", "DataGroupHeader", "MasterHeader", "MasterData",
        "MasterFooter", "DataGroupFooter", "ReportSummary", "PageFooter",
    };
    return QLatin1String(names[static_cast<int>(kind)]);
}

// Template units, quarter millimetres, in plain millimetres: "262.25", "1285790".
QString millimetres(qint64 units)
{
    QString text = QString::number(units / 4.0, 'f', 2);
    while (text.endsWith(QLatin1Char('0')))
        text.chop(1);
    if (text.endsWith(QLatin1Char('.')))
        text.chop(1);
    return text;
}

bool isActivePrinter(QPagedPaintDevice* device)
{
    auto* printer = dynamic_cast<QPrinter*>(device);
    return printer && printer->printerState() == QPrinter::Active;
}

// Sets up the paper of the sheet that newPage() starts next. While it prints, a printer
// refuses a new paper size unless it writes PDF (the preview and native printers do not),
// though its print engine takes one for the next sheet all the same; orientation and margins
// it takes at any time.
void setUpSheet(QPagedPaintDevice* device, const QPageLayout& layout)
{
    auto* printer = dynamic_cast<QPrinter*>(device);
    if (printer && printer->printerState() == QPrinter::Active && printer->printEngine())
        printer->printEngine()->setProperty(QPrintEngine::PPK_QPageSize, QVariant::fromValue(layout.pageSize()));
    else
        device->setPageSize(layout.pageSize());
    device->setPageOrientation(layout.orientation());
    device->setPageMargins(layout.margins(), layout.units());
}

// Every name between "[" and "]" in text, the innermost where brackets nest.
void addBracketNames(const QString& text, QSet<QString>* names)
{
    int open = -1;
    for (int i = 0; i < text.size(); ++i) {
        if (text.at(i) == QLatin1Char('[')) {
            open = i;
        } else if (text.at(i) == QLatin1Char(']') && open >= 0) {
            if (i > open + 1)
                names->insert(text.mid(open + 1, i - open - 1));
            open = -1;
        }
    }
}

// The template's width and height as they lie on the sheet: turning paper that was written
// upright makes its height the template's width.
QSize templateExtent(const ReportPage& page)
{
    if (page.landscape && page.pageWidth < page.pageHeight)
        return QSize(page.pageHeight, page.pageWidth);
    return QSize(page.pageWidth, page.pageHeight);
}

} // namespace

ReportRenderer::ReportRenderer(const ReportTemplate& report, const QList<int>& recordCounts, ValueSource values,
                               ImageSource images)
    : m_template(report), m_recordCounts(recordCounts), m_values(std::move(values)), m_images(std::move(images))
{
}

ReportRenderer::~ReportRenderer() = default;

QPageLayout ReportRenderer::pageLayout(const ReportPage& page)
{
    // Paper in whole millimetres; margins a hair wider than the template's, as printers expect.
    // Paper sizes are named upright; the orientation turns the sheet, so that a landscape page
    // comes out wider than high whichever way round its size was written.
    QSizeF millimetres(page.pageWidth / 4, page.pageHeight / 4);
    if (page.landscape && millimetres.width() > millimetres.height())
        millimetres.transpose();
    const QPageSize paper(millimetres, QPageSize::Millimeter);
    const QMarginsF margins(page.marginsLeft / 4 + 0.01, page.marginsTop / 4 + 0.01, page.marginsRight / 4 + 0.01,
                            page.marginsBottom / 4 + 0.01);
    return QPageLayout(paper, page.landscape ? QPageLayout::Landscape : QPageLayout::Portrait, margins,
                       QPageLayout::Millimeter);
}

bool ReportRenderer::render(QPagedPaintDevice* device, int fromPage, int toPage)
{
    m_error.clear();
    if (!device || m_template.isEmpty()) {
        m_error = device ? QStringLiteral("the template defines no page") : QStringLiteral("there is no device to paint on");
        return false;
    }

    m_device = device;
    m_fromPage = fromPage;
    m_toPage = toPage;
    // A printer that is already printing keeps the paper it has.
    m_canSetUpPages = !isActivePrinter(device);
    m_now = QDateTime::currentDateTime();
    m_failed = false;
    m_cancelled = false;
    qint64 totalRecords = 0;
    for (int index = 0; index < m_template.pages().size(); ++index)
        totalRecords += qMax(0, m_recordCounts.value(index, 0));
    m_totalRecords = int(qMin<qint64>(totalRecords, std::numeric_limits<int>::max()));
    m_failedScripts = 0;
    m_firstScriptFailure.clear();
    m_cutBands = 0;
    m_firstCutBand.clear();
    // One script object for both passes, so that their time counts together and what was
    // given up or said in the first is not tried or said again.
    m_script = std::make_unique<ReportScript>(
        [this](int recNo, const QString& name) { return m_values(recNo, name, m_pageIndex); });
    m_pulse = ReportPulse([this] { return reportStillWorking(); });
    m_script->setStillWorking([this] { return m_pulse.check(); });
    m_script->setMemoryLimit(m_scriptMemory);
    m_script->setDataFields([this](const QString& name) { return isDataField(name); });

    // The measuring pass needs no painter: a device starts its first sheet when painting begins,
    // and that sheet must already have the paper of the first page that is painted.
    QPainter painter;
    for (const bool drawing : {false, true}) {
        m_drawing = drawing;
        if (drawing && !beginPainting(&painter))
            break;
        m_pageNumber = 0;
        m_paintedPages = 0;
        m_recordsPlaced = 0;
        m_pageDefinitions.clear();
        // Both passes start from the same state, so what is drawn is what was measured.
        if (drawing)
            m_script->restart();
        for (int index = 0; index < m_template.pages().size() && !stopped(); ++index)
            layOutPageDefinition(index);
        if (!drawing)
            m_totalPages = m_pageNumber;
    }

    m_scriptTimeExhausted = m_script->timeExhausted();
    m_script.reset();
    m_painter = nullptr;
    const bool written = !painter.isActive() || painter.end();
    m_device = nullptr;
    if (m_cancelled)
        m_error = QStringLiteral("the render was cancelled");
    else if (!written && m_error.isEmpty())
        m_error = QStringLiteral("the output could not be finished");
    return written && !m_failed && !m_scriptTimeExhausted && !m_cancelled;
}

bool ReportRenderer::stopped() const
{
    return m_failed || m_cancelled || m_script->timeExhausted();
}

ReportRenderer::Progress ReportRenderer::currentProgress() const
{
    Progress progress;
    progress.pass = m_drawing ? 1 : 0;
    progress.records = m_recordsPlaced;
    progress.totalRecords = m_totalRecords;
    progress.page = m_drawing ? m_pageNumber : 0;
    progress.totalPages = m_drawing ? m_totalPages : 0;
    return progress;
}

void ReportRenderer::reportProgress()
{
    if (!m_progress || m_cancelled)
        return;
    if (!m_progress(currentProgress()))
        m_cancelled = true;
}

bool ReportRenderer::reportStillWorking()
{
    if (m_stillWorking && !m_cancelled && !m_stillWorking(currentProgress()))
        m_cancelled = true;
    return !m_cancelled;
}

bool ReportRenderer::beginPainting(QPainter* painter)
{
    if (m_failed)
        return false;
    const int first = qMax(1, m_fromPage);
    if (first > m_totalPages) {
        const int last = m_toPage > 0 ? m_toPage : first;
        const QString pages = first == last ? QCoreApplication::translate("ReportRenderer", "Page %1 lies").arg(first)
                                            : QCoreApplication::translate("ReportRenderer", "Pages %1–%2 lie")
                                                  .arg(first)
                                                  .arg(last);
        m_error = m_totalPages == 1
            ? QCoreApplication::translate("ReportRenderer", "%1 outside the report's single page").arg(pages)
            : QCoreApplication::translate("ReportRenderer", "%1 outside the report's %2 pages").arg(pages).arg(m_totalPages);
        m_failed = true;
        return false;
    }
    m_sheetDefinition = m_pageDefinitions.value(first - 1, 0);
    if (m_canSetUpPages)
        setUpSheet(m_device, pageLayout(m_template.pages().at(m_sheetDefinition)));
    if (!painter->begin(m_device)) {
        m_error = QStringLiteral("painting cannot begin on the output");
        m_failed = true;
        return false;
    }
    painter->setRenderHints(QPainter::Antialiasing | QPainter::TextAntialiasing | QPainter::SmoothPixmapTransform);
    m_painter = painter;
    return true;
}

void ReportRenderer::layOutPageDefinition(int index)
{
    m_page = &m_template.pages().at(index);
    m_pageIndex = index;

    const QPageLayout layout = m_canSetUpPages ? pageLayout(*m_page) : m_device->pageLayout();
    m_geometry.paintRect = layout.paintRectPixels(m_device->logicalDpiX());
    m_geometry.sheet = layout.fullRectPixels(m_device->logicalDpiX()).translated(-m_geometry.paintRect.topLeft());
    const QSize extent = templateExtent(*m_page);
    m_geometry.bodyWidth = extent.width() - m_page->marginsLeft - m_page->marginsRight;
    m_geometry.bodyHeight = extent.height() - m_page->marginsTop - m_page->marginsBottom;
    if (m_geometry.paintRect.isEmpty() || m_geometry.bodyWidth <= 0 || m_geometry.bodyHeight <= 0) {
        m_error = QStringLiteral("page %1 has no area to paint on").arg(m_pageNumber + 1);
        m_failed = true;
        return;
    }
    m_geometry.kw = double(m_geometry.paintRect.width()) / m_geometry.bodyWidth;
    m_geometry.kh = double(m_geometry.paintRect.height()) / m_geometry.bodyHeight;
    m_lineNo = 0;
    m_autoFilled.clear();
    const int records = qMax(0, m_recordCounts.value(index, 0));
    if (!hasRoomForBands(records)) {
        m_failed = true;
        return;
    }
    m_pageRecords = records;
    // Every band of the definition, the title included, aggregates over its records.
    aggregateOver(0, records - 1);

    startOutputPage();
    placeBand(m_page->band(ReportBandKind::ReportTitle), 0);
    placeBand(m_page->band(ReportBandKind::PageHeader), 0, false);
    if (records > 0)
        placeDataBlock(records);
    placeBand(m_page->band(ReportBandKind::ReportSummary), 0);
    finishOutputPage();
}

void ReportRenderer::startOutputPage()
{
    ++m_pageNumber;
    m_pageDefinitions.append(m_pageIndex);
    m_y = 0;
    m_freshPage = true;
    m_paintThisPage = m_drawing && (m_fromPage <= 0 || m_pageNumber >= m_fromPage)
        && (m_toPage <= 0 || m_pageNumber <= m_toPage);
    if (!m_paintThisPage)
        return;

    if (m_paintedPages > 0) {
        // Paper set up before newPage() is the paper of the new sheet.
        if (m_canSetUpPages && m_sheetDefinition != m_pageIndex) {
            setUpSheet(m_device, pageLayout(*m_page));
            m_sheetDefinition = m_pageIndex;
        }
        m_device->newPage();
    }
    ++m_paintedPages;
    m_painter->resetTransform();
}

bool ReportRenderer::hasRoomForBands(int records)
{
    const ReportBand* header = m_page->band(ReportBandKind::PageHeader);
    const ReportBand* footer = m_page->band(ReportBandKind::PageFooter);
    const qint64 headerHeight = header ? header->height : 0;
    const qint64 footerHeight = footer ? footer->height : 0;
    const int body = m_geometry.bodyHeight;
    // Said before the page's first output page begins.
    const QString where = pageSite(m_pageNumber + 1);
    // A footer higher than the page would begin above it.
    if (footerHeight > body) {
        m_error = QStringLiteral("%1: the page footer (%2 mm) is higher than the room between the page's margins (%3 mm)")
                      .arg(where, millimetres(footerHeight), millimetres(body));
        return false;
    }
    if (headerHeight + footerHeight < body)
        return true;
    // Every band of the report would go on a page of its own with no room to show anything.
    bool othersToPlace = m_page->band(ReportBandKind::ReportTitle) || m_page->band(ReportBandKind::ReportSummary);
    for (const ReportBandKind kind : {ReportBandKind::DataGroupHeader, ReportBandKind::MasterHeader,
                                     ReportBandKind::MasterData, ReportBandKind::MasterFooter,
                                     ReportBandKind::DataGroupFooter})
        othersToPlace = othersToPlace || (records > 0 && m_page->band(kind));
    if (!othersToPlace)
        return true;
    QString what;
    if (header && footer)
        what = QStringLiteral("the page header (%1 mm) and page footer (%2 mm) leave")
                   .arg(millimetres(headerHeight), millimetres(footerHeight));
    else if (header)
        what = QStringLiteral("the page header (%1 mm) leaves").arg(millimetres(headerHeight));
    else
        what = QStringLiteral("the page footer (%1 mm) leaves").arg(millimetres(footerHeight));
    m_error = QStringLiteral("%1: %2 no room for the report's other bands between the page's margins (%3 mm)")
                  .arg(where, what, millimetres(body));
    return false;
}

void ReportRenderer::finishOutputPage()
{
    const ReportBand* footer = m_page->band(ReportBandKind::PageFooter);
    if (!footer)
        return;
    const QVector<EvaluatedField> fields = evaluate(*footer, 0);
    if (m_paintThisPage) {
        // A footer that grows is cut at the bottom margin like any band.
        bool partial = false;
        const int height = measureHeight(*footer, fields, footer->height, &partial);
        noteCutBand(paintBand(*footer, fields, m_geometry.bodyHeight - footer->height, height, m_geometry.bodyHeight,
                              partial));
        countScriptFailures();
    }
}

void ReportRenderer::breakPage()
{
    // A break inside a group: the page's footer and header still aggregate over the page.
    const int first = m_aggregateFirst;
    const int last = m_aggregateLast;
    aggregateOver(0, m_pageRecords - 1);
    finishOutputPage();
    startOutputPage();
    placeBand(m_page->band(ReportBandKind::PageHeader), 0, false);
    aggregateOver(first, last);
}

bool ReportRenderer::isDataField(const QString& name) const
{
    if (m_dataColumns && m_dataColumns(m_pageIndex, name))
        return true;
    if (!m_bracketNames) {
        QSet<QString> names;
        for (const ReportPage& page : m_template.pages()) {
            for (const std::optional<ReportBand>& band : page.bands) {
                if (!band)
                    continue;
                names.insert(band->groupingField);
                for (const ReportField& field : band->fields) {
                    addBracketNames(field.value, &names);
                    addBracketNames(field.printing, &names);
                    for (const ReportHighlight& part : field.highlighting)
                        addBracketNames(part.condition, &names);
                    for (const ReportGraph& graph : field.diagram.graphs)
                        addBracketNames(graph.value, &names);
                }
            }
        }
        m_bracketNames = std::move(names);
    }
    return m_bracketNames->contains(name);
}

void ReportRenderer::aggregateOver(int first, int last)
{
    m_aggregateFirst = first;
    m_aggregateLast = last;
    m_script->setAggregateRange(first, last, m_pageIndex);
}

void ReportRenderer::noteScriptFailure() const
{
    const QString failure = m_script->lastFailure();
    if (!failure.isEmpty())
        m_bandScriptFailures.append(failure);
}

void ReportRenderer::noteCutBand(const QString& warning)
{
    if (warning.isEmpty())
        return;
    if (m_cutBands == 0)
        m_firstCutBand = warning;
    ++m_cutBands;
}

void ReportRenderer::countScriptFailures()
{
    if (m_failedScripts == 0 && !m_bandScriptFailures.isEmpty())
        m_firstScriptFailure = m_bandScriptFailures.first();
    m_failedScripts += m_bandScriptFailures.size();
    m_bandScriptFailures.clear();
}

int ReportRenderer::bodyBottom() const
{
    const ReportBand* footer = m_page->band(ReportBandKind::PageFooter);
    return m_geometry.bodyHeight - (footer ? footer->height : 0);
}

void ReportRenderer::placeBand(const ReportBand* band, int recNo, bool breakable)
{
    if (!band || stopped())
        return;
    QVector<EvaluatedField> fields = evaluate(*band, recNo);
    // A band higher than the room of a whole page is cut wherever it goes: what lies further
    // down does not matter, and is not measured.
    const int limit = bodyBottom();
    bool partial = false;
    int height = measureHeight(*band, fields, limit, &partial);
    // A band taller than a whole page goes on a page of its own rather than nowhere. The page
    // header that no longer fits below the title goes to the next page, which begins with it.
    if (!m_freshPage && m_y + height > bodyBottom() && !m_cancelled) {
        breakPage();
        if (!breakable)
            return;
        fields = evaluate(*band, recNo);
        height = measureHeight(*band, fields, limit, &partial);
    }
    // Cancelled inside the band: what it holds is cut short.
    if (m_cancelled)
        return;
    // Bands are not split over pages: one taller than the room on its page is cut where the
    // page footer begins, which stays readable, and takes no more than that room.
    const int bottom = bodyBottom();
    if (m_paintThisPage) {
        noteCutBand(paintBand(*band, fields, m_y, height, bottom, partial));
        countScriptFailures();
    }
    m_y += qBound(0, bottom - m_y, height);
    if (breakable)
        m_freshPage = false;
}

void ReportRenderer::placeDataBlock(int recordCount)
{
    const ReportBand* data = m_page->band(ReportBandKind::MasterData);
    placeBand(m_page->band(ReportBandKind::MasterHeader), 0);

    const QVector<QPair<int, int>> groups = recordGroups(recordCount);
    for (int group = 0; group < groups.size(); ++group) {
        const int first = groups.at(group).first;
        const int last = groups.at(group).second;
        if (group > 0 && data && data->startNewPage && !m_freshPage)
            breakPage();
        // A group's header and footer aggregate over the group's records alone.
        aggregateOver(first, last);
        placeBand(m_page->band(ReportBandKind::DataGroupHeader), first);
        aggregateOver(0, recordCount - 1);
        for (int recNo = first; recNo <= last && !stopped(); ++recNo) {
            m_lineNo = (data && data->startNewNumeration) ? recNo - first + 1 : recNo + 1;
            placeBand(data, recNo);
            ++m_recordsPlaced;
            reportProgress();
        }
        aggregateOver(first, last);
        placeBand(m_page->band(ReportBandKind::DataGroupFooter), first);
        aggregateOver(0, recordCount - 1);
    }
    placeBand(m_page->band(ReportBandKind::MasterFooter), 0);
}

QVector<QPair<int, int>> ReportRenderer::recordGroups(int recordCount) const
{
    const ReportBand* header = m_page->band(ReportBandKind::DataGroupHeader);
    const QString field = header ? stripBrackets(header->groupingField) : QString();
    if (field.isEmpty())
        return {{0, recordCount - 1}};

    QVector<QPair<int, int>> groups;
    int first = 0;
    QString groupValue = m_values(0, field, m_pageIndex);
    for (int recNo = 1; recNo < recordCount; ++recNo) {
        if (!m_pulse.step())
            return groups;
        const QString value = m_values(recNo, field, m_pageIndex);
        if (value != groupValue) {
            groups.append({first, recNo - 1});
            first = recNo;
            groupValue = value;
        }
    }
    groups.append({first, recordCount - 1});
    return groups;
}

QVector<ReportRenderer::EvaluatedField> ReportRenderer::evaluate(const ReportBand& band, int recNo) const
{
    m_bandScriptFailures.clear();
    QVector<EvaluatedField> fields(band.fields.size());
    // The band's texts are joined once all its scripts are given: the engine runs them
    // meanwhile, and answers for all of them at once.
    QVector<QPair<int, QVector<TextPiece>>> texts;
    for (int i = 0; i < band.fields.size() && !m_cancelled; ++i) {
        const ReportField& field = band.fields.at(i);
        EvaluatedField& evaluated = fields[i];
        // Where the user finds the field: its band, and its place there, counted from 1.
        const auto site = [this, &band, &field, i]() {
            return bandSite(band) + QStringLiteral(", field %1 \"%2\"").arg(i + 1).arg(reportQuote(field.value));
        };
        evaluated.printable = isPrintable(field, recNo, site);
        if (!evaluated.printable)
            continue;
        evaluated.highlighted = highlighted(field, recNo, site);
        if (field.kind == ReportField::Kind::Text)
            texts.append({i, fieldPieces(field, recNo, site, true)});
        else if (field.kind == ReportField::Kind::ProgramImage)
            evaluated.image = m_images(recNo, stripBrackets(field.value), m_pageIndex);
        else if (field.kind == ReportField::Kind::Diagram)
            evaluated.diagramValues = diagramValues(field.diagram, recNo, site);
    }
    for (const auto& text : texts)
        fields[text.first].text = joinPieces(band.fields.at(text.first), text.second);
    m_bandScriptFailures.removeAll(QString());
    return fields;
}

QString ReportRenderer::pageSite(int pageNumber) const
{
    const QString where = QStringLiteral("page %1").arg(pageNumber);
    return m_template.fileName().isEmpty() ? where : m_template.fileName() + QStringLiteral(", ") + where;
}

QString ReportRenderer::bandSite(const ReportBand& band) const
{
    return pageSite(m_pageNumber) + QStringLiteral(", %1 band").arg(bandName(band.kind));
}

QString ReportRenderer::fieldText(const ReportField& field, int recNo, const std::function<QString()>& site) const
{
    return joinPieces(field, fieldPieces(field, recNo, site, false));
}

QVector<ReportRenderer::TextPiece> ReportRenderer::fieldPieces(const ReportField& field, int recNo,
                                                               const std::function<QString()>& site, bool defer) const
{
    QVector<TextPiece> pieces;
    forEachReportTextPart(field.value, [&](const ReportTextPart& part) {
        if (!m_pulse.step())
            return false;
        TextPiece piece;
        switch (part.kind) {
        case ReportTextPart::Kind::Plain:
            piece.text = part.text;
            break;
        case ReportTextPart::Kind::Placeholder:
            piece.text = m_values(recNo, part.text, m_pageIndex);
            break;
        case ReportTextPart::Kind::Expression:
            if (const std::optional<QString> token = tokenText(part.text)) {
                piece.text = *token;
            } else if (defer) {
                piece.ticket = m_script->deferText(part.text, recordLookup(recNo), site);
                piece.failureSlot = m_bandScriptFailures.size();
                m_bandScriptFailures.append(QString());
            } else {
                piece.text = expressionText(part.text, recNo, site);
            }
            break;
        }
        pieces.append(piece);
        return true;
    });
    return pieces;
}

QString ReportRenderer::joinPieces(const ReportField& field, const QVector<TextPiece>& pieces) const
{
    QString text;
    for (const TextPiece& piece : pieces) {
        QString part = piece.text;
        if (piece.ticket >= 0) {
            QString failure;
            // A script that fails leaves its part empty; the script engine has said why.
            part = m_script->deferredText(piece.ticket, &failure).value_or(QString());
            if (!failure.isEmpty())
                m_bandScriptFailures[piece.failureSlot] = failure;
        }
        text += formatReportNumber(part, field.format);
    }
    return text;
}

ReportDiagramValues ReportRenderer::diagramValues(const ReportDiagram& diagram, int recNo,
                                                   const std::function<QString()>& site) const
{
    const auto number = [](const QString& text) {
        double value = 0.0;
        return parseReportNumber(text.trimmed(), &value) ? value : qQNaN();
    };
    // A graph's value is written like a text field's value, without a format.
    ReportField source;
    const int records = diagram.autoFillData ? qMax(0, m_recordCounts.value(m_pageIndex, 0)) : 0;
    ReportDiagramValues values;
    for (const ReportGraph& graph : diagram.graphs) {
        source.value = graph.value;
        QVector<double> numbers;
        if (!diagram.autoFillData) {
            numbers.append(number(fieldText(source, recNo, site)));
        } else {
            // A bare field name stands for that field of each record.
            const QString trimmed = graph.value.trimmed();
            double constant = 0.0;
            if (!trimmed.isEmpty() && !trimmed.contains(QLatin1Char('[')) && !trimmed.contains(QLatin1Char('<'))
                && !parseReportNumber(trimmed, &constant))
                source.value = QLatin1Char('[') + trimmed + QLatin1Char(']');
            // Without expressions a row depends on nothing but the page's answers, which stay
            // the same all through a pass: it is gathered once, not again for every record that
            // shows the diagram.
            const bool cacheable = !source.value.contains(QLatin1Char('<'));
            const auto cached = cacheable ? m_autoFilled.constFind(source.value) : m_autoFilled.constEnd();
            if (cached != m_autoFilled.constEnd()) {
                numbers = *cached;
            } else {
                numbers.reserve(records);
                for (int record = 0; record < records && !m_pulse.stopped(); ++record)
                    numbers.append(number(fieldText(source, record, site)));
                // Rows cut short by a cancel are no rows to show again.
                if (cacheable && !m_pulse.stopped())
                    m_autoFilled.insert(source.value, numbers);
            }
        }
        values.append(numbers);
    }
    return values;
}

ReportScript::Lookup ReportRenderer::recordLookup(int recNo) const
{
    return [this, recNo](const QString& name) { return m_values(recNo, name, m_pageIndex); };
}

std::optional<QString> ReportRenderer::tokenText(const QString& expression) const
{
    if (expression == QLatin1String("Date"))
        return m_now.date().toString(QStringLiteral("dd.MM.yyyy"));
    if (expression == QLatin1String("Time"))
        return m_now.time().toString(QStringLiteral("hh:mm:ss"));
    if (expression == QLatin1String("Page"))
        return QString::number(m_pageNumber);
    if (expression == QLatin1String("TotalPages"))
        return QString::number(m_drawing ? m_totalPages : m_pageNumber);
    if (expression == QLatin1String("LineNo"))
        return QString::number(m_lineNo);
    return std::nullopt;
}

QString ReportRenderer::expressionText(const QString& expression, int recNo,
                                       const std::function<QString()>& site) const
{
    if (const std::optional<QString> token = tokenText(expression))
        return *token;

    const ReportScript::Lookup lookup = recordLookup(recNo);
    // A script that fails leaves its part empty; the script engine has said why.
    const std::optional<QString> text = m_script->text(expression, lookup, site);
    if (!text)
        noteScriptFailure();
    return text.value_or(QString());
}

bool ReportRenderer::isPrintable(const ReportField& field, int recNo, const std::function<QString()>& site) const
{
    if (field.printing.size() < 2)
        return field.printing != QLatin1String("0");
    const ReportScript::Lookup lookup = recordLookup(recNo);
    const std::optional<double> value = m_script->number(field.printing, lookup, site);
    if (!value)
        noteScriptFailure();
    // A condition that cannot be evaluated hides nothing.
    return !value || std::trunc(*value) != 0.0;
}

std::optional<ReportField> ReportRenderer::highlighted(const ReportField& field, int recNo,
                                                       const std::function<QString()>& site) const
{
    std::optional<ReportField> styled;
    const ReportScript::Lookup lookup = recordLookup(recNo);
    for (const ReportHighlight& part : field.highlighting) {
        const std::optional<double> holds = m_script->number(part.condition, lookup, site);
        if (!holds)
            noteScriptFailure();
        if (!holds || std::trunc(*holds) == 0.0)
            continue;
        if (!styled)
            styled = field;
        applyReportHighlight(part, &styled->font, &styled->fontColor, &styled->backgroundColor);
    }
    return styled;
}

int ReportRenderer::measureHeight(const ReportBand& band, const QVector<EvaluatedField>& fields, int limit,
                                  bool* partial) const
{
    if (partial)
        *partial = false;
    int height = band.height;
    if (m_geometry.kh <= 0.0)
        return height;
    // A band higher than limit is cut at it, and looks the same whatever its height, unless a
    // picture, shape or diagram grows with it: then it is measured whole.
    for (int i = 0; i < band.fields.size() && limit < std::numeric_limits<int>::max(); ++i) {
        const ReportField& field = fields.at(i).highlighted ? *fields.at(i).highlighted : band.fields.at(i);
        if (fields.at(i).printable && field.autoHeight && field.kind != ReportField::Kind::Text)
            limit = std::numeric_limits<int>::max();
    }
    for (int i = 0; i < band.fields.size(); ++i) {
        const ReportField& field = fields.at(i).highlighted ? *fields.at(i).highlighted : band.fields.at(i);
        if (!fields.at(i).printable || !field.autoHeight || field.kind != ReportField::Kind::Text)
            continue;
        const QRect rect = fieldRect(field, 0, field.height);
        if (rect.width() <= TextIndentTotal)
            continue;
        if (height > limit) {
            if (partial)
                *partial = true;
            break;
        }
        // Lines are laid out until it is known whether the text outgrows its field and, if so,
        // whether it takes the band past limit.
        int enough = std::numeric_limits<int>::max();
        if (limit < std::numeric_limits<int>::max()) {
            const double past = std::ceil((double(limit) - field.top + 1.0) * m_geometry.kh);
            enough = int(qBound<double>(rect.height(), past, std::numeric_limits<int>::max()));
        }
        // Measured on the device, as a painter on it would: the measuring pass runs before painting.
        const int flags = int(field.alignment & Qt::AlignHorizontal_Mask) | Qt::AlignTop | Qt::TextWordWrap;
        const int needed = reportTextHeight(field.font, m_device, rect.width() - TextIndentTotal, flags,
                                            fields.at(i).text, &m_pulse, enough);
        if (needed < 0)
            break;
        if (needed > enough && partial)
            *partial = true;
        if (needed > rect.height())
            height = qMax(height, field.top + qRound(needed / m_geometry.kh));
    }
    return height;
}

QString ReportRenderer::paintBand(const ReportBand& band, const QVector<EvaluatedField>& fields, int top,
                                  int height, int bottom, bool partial) const
{
    const bool cut = top + height > bottom;
    const int cutAt = cut ? int(bottom * m_geometry.kh) : 0;
    QStringList lost;
    if (cut) {
        m_painter->save();
        const QRect& sheet = m_geometry.sheet;
        m_painter->setClipRect(QRect(sheet.left(), sheet.top(), sheet.width(), qMax(0, cutAt - sheet.top())));
    }
    for (int i = 0; i < band.fields.size() && !m_cancelled; ++i) {
        const ReportField& field = fields.at(i).highlighted ? *fields.at(i).highlighted : band.fields.at(i);
        if (!fields.at(i).printable)
            continue;
        const int fieldHeight = field.autoHeight ? height - field.top : field.height;
        QRect rect = fieldRect(field, top, fieldHeight);
        if (!cut || rect.y() + rect.height() <= cutAt) {
            paintField(field, fields.at(i), rect);
            continue;
        }
        // Cut text ends on a whole line with an ellipsis; anything else is cut off at the edge.
        const QString number = QString::number(i + 1);
        if (field.kind != ReportField::Kind::Text) {
            paintField(field, fields.at(i), rect);
            lost << QStringLiteral("field %1 \"%2\" is cut").arg(number, reportQuote(field.value));
            continue;
        }
        rect.setHeight(cutAt - rect.y());
        int shown = 0;
        paintField(field, fields.at(i), rect, &shown);
        if (shown < fields.at(i).text.size())
            lost << QStringLiteral("field %1 \"%2\" shows %3 of its %4 characters")
                        .arg(number, reportQuote(field.value), QString::number(shown),
                             QString::number(fields.at(i).text.size()));
    }
    for (const ReportLine& line : band.lines)
        paintLine(line, top);
    if (!cut)
        return QString();
    m_painter->restore();
    if (m_cancelled)
        return QString();
    // A band measured only until it passed its room is at least as high as measured.
    const int room = qMax(0, bottom - top);
    QString warning = partial
        ? QStringLiteral("%1: the band is at least %2 mm high but the page has room for %3 mm of it; its lower %4 mm "
                         "or more are not printed")
        : QStringLiteral("%1: the band is %2 mm high but the page has room for %3 mm of it; its lower %4 mm are not "
                         "printed");
    warning = warning.arg(bandSite(band), millimetres(height), millimetres(room), millimetres(qint64(height) - room));
    if (!lost.isEmpty())
        warning += QStringLiteral("; ") + lost.join(QStringLiteral("; "));
    qCWarning(lcReport).noquote() << warning;
    return warning;
}

QRect ReportRenderer::fieldRect(const ReportField& field, int top, int height) const
{
    return QRect(int(field.left * m_geometry.kw), int((top + field.top) * m_geometry.kh),
                 int((field.width - 1) * m_geometry.kw), int(height * m_geometry.kh));
}

void ReportRenderer::paintField(const ReportField& field, const EvaluatedField& evaluated, const QRect& rect,
                                int* shown) const
{
    if (shown)
        *shown = 0;
    if (rect.width() <= 0 || rect.height() <= 0)
        return;
    switch (field.kind) {
    case ReportField::Kind::Rectangle:
    case ReportField::Kind::RoundedRectangle:
    case ReportField::Kind::Circle:
    case ReportField::Kind::Triangle:
    case ReportField::Kind::Rhombus:
        paintShape(field, rect);
        return;
    case ReportField::Kind::Diagram:
    case ReportField::Kind::Text:
    case ReportField::Kind::ProgramImage:
    case ReportField::Kind::Picture:
        break;
    }

    if (!isNoColor(field.backgroundColor))
        m_painter->fillRect(rect, field.backgroundColor);
    if (field.kind == ReportField::Kind::Diagram) {
        paintReportDiagram(m_painter, rect, field.diagram, evaluated.diagramValues, field.font, field.fontColor,
                           &m_pulse);
    } else if (field.kind == ReportField::Kind::Text) {
        m_painter->setFont(field.font);
        m_painter->setPen(field.fontColor);
        // Text that needs more room than its field runs over the edges rather than being cut,
        // unless the field asks for it to be shortened.
        const QRect room(rect.x() + TextIndentLeft, rect.y(), rect.width() - TextIndentTotal, rect.height());
        const int flags = int(field.alignment) | Qt::TextWordWrap | Qt::TextDontClip;
        const QString text = field.elide || shown ? elideReportText(m_painter, room, flags, evaluated.text, &m_pulse)
                                                  : evaluated.text;
        if (shown)
            *shown = text == evaluated.text ? text.size() : qMax(0, text.size() - 1); // less the ellipsis
        drawReportText(m_painter, room, flags, text, m_geometry.sheet, &m_pulse);
    } else {
        const QImage& image = field.kind == ReportField::Kind::Picture ? field.picture : evaluated.image;
        if (!image.isNull())
            m_painter->drawImage(rect, image);
    }
    paintFrame(field, rect);
}

void ReportRenderer::paintFrame(const ReportField& field, const QRect& rect) const
{
    const int left = rect.x();
    const int top = rect.y();
    const int right = rect.x() + rect.width();
    const int bottom = rect.y() + rect.height();
    const struct
    {
        QColor color;
        QLine line;
    } sides[] = {
        {field.borderTop, QLine(left, top, right, top)},
        {field.borderBottom, QLine(left, bottom, right, bottom)},
        {field.borderLeft, QLine(left, top, left, bottom)},
        {field.borderRight, QLine(right, top, right, bottom)},
    };
    for (const auto& side : sides) {
        if (isNoColor(side.color))
            continue;
        m_painter->setPen(QPen(side.color, penWidth(field.borderWidth), field.borderStyle));
        m_painter->drawLine(side.line);
    }
}

void ReportRenderer::paintShape(const ReportField& field, const QRect& rect) const
{
    if (isNoColor(field.borderColor))
        m_painter->setPen(Qt::NoPen);
    else
        m_painter->setPen(QPen(field.borderColor, penWidth(field.borderWidth), field.borderStyle));
    m_painter->setBrush(isNoColor(field.backgroundColor) ? QBrush(Qt::NoBrush) : QBrush(field.backgroundColor));

    const QRectF r(rect);
    switch (field.kind) {
    case ReportField::Kind::Rectangle:
        m_painter->drawRect(rect);
        break;
    case ReportField::Kind::RoundedRectangle:
        m_painter->drawRoundedRect(rect, CornerRadius, CornerRadius);
        break;
    case ReportField::Kind::Circle:
        m_painter->drawEllipse(rect);
        break;
    case ReportField::Kind::Triangle:
        m_painter->drawPolygon(QPolygonF({QPointF(r.center().x(), r.top()), r.bottomRight(), r.bottomLeft()}));
        break;
    case ReportField::Kind::Rhombus:
        m_painter->drawPolygon(QPolygonF({QPointF(r.center().x(), r.top()), QPointF(r.right(), r.center().y()),
                                          QPointF(r.center().x(), r.bottom()), QPointF(r.left(), r.center().y())}));
        break;
    default:
        break;
    }
    m_painter->setBrush(Qt::NoBrush);
}

void ReportRenderer::paintLine(const ReportLine& line, int top) const
{
    if (isNoColor(line.color))
        return;
    const QPointF start(line.startX * m_geometry.kw, (top + line.startY) * m_geometry.kh);
    const QPointF end(line.endX * m_geometry.kw, (top + line.endY) * m_geometry.kh);
    m_painter->setPen(QPen(line.color, penWidth(line.width), line.style));
    m_painter->drawLine(start, end);

    const double length = ArrowLength * m_geometry.kw;
    const auto arrowHead = [&](const QPointF& tip, const QPointF& from) {
        const QPointF along = tip - from;
        const double distance = std::hypot(along.x(), along.y());
        if (distance <= 0.0)
            return;
        const QPointF unit = along / distance;
        const QPointF normal(-unit.y(), unit.x());
        const QPointF base = tip - unit * length;
        m_painter->setPen(Qt::NoPen);
        m_painter->setBrush(line.color);
        m_painter->drawPolygon(QPolygonF({tip, base + normal * (length / 3), base - normal * (length / 3)}));
        m_painter->setBrush(Qt::NoBrush);
    };
    if (line.arrowStart)
        arrowHead(start, end);
    if (line.arrowEnd)
        arrowHead(end, start);
}
