#pragma once

#include "report/ReportPulse.h"
#include "report/ReportScript.h"
#include "report/ReportTemplate.h"

#include <QDateTime>
#include <QHash>
#include <QImage>
#include <QList>
#include <QPair>
#include <QSet>
#include <QVector>
#include <QPageLayout>
#include <QString>
#include <QStringList>

#include <functional>
#include <limits>
#include <memory>
#include <optional>

class QPagedPaintDevice;
class QPainter;

// Lays the bands of a template out on pages and paints them. Every report is laid out twice:
// a measuring pass that learns the band heights and the number of pages, then the drawing
// pass. The program's answers are asked for in both passes.
class ReportRenderer
{
public:
    using ValueSource = std::function<QString(int recNo, const QString& name, int reportPage)>;
    using ImageSource = std::function<QImage(int recNo, const QString& name, int reportPage)>;

    // The template and the counts must outlive the renderer.
    ReportRenderer(const ReportTemplate& report, const QList<int>& recordCounts, ValueSource values,
                   ImageSource images);
    ~ReportRenderer();

    // The paper, orientation and margins of a page definition.
    static QPageLayout pageLayout(const ReportPage& page);

    // Paints the report on the device; only output pages fromPage..toPage (from 1; 0 = no
    // limit) are painted, each on the paper of its page definition. False when there is
    // nothing to paint, when the range lies wholly past the report's end (nothing is painted
    // then) or when the painter cannot work on the device (for a file: it could not be written).
    bool render(QPagedPaintDevice* device, int fromPage = 0, int toPage = 0);

    // Output pages of the latest render.
    int pageCount() const { return m_totalPages; }
    // True when the latest render stopped because its scripts used up their time.
    bool scriptTimeExhausted() const { return m_scriptTimeExhausted; }
    // Parts of the drawn pages whose script failed (a text left empty, a condition taken as
    // not given), and the first reason, in the latest render.
    int failedScripts() const { return m_failedScripts; }
    QString firstScriptFailure() const { return m_firstScriptFailure; }
    // Bands of the drawn pages cut where their page ends, and the warning about the first, in the
    // latest render.
    int cutBands() const { return m_cutBands; }
    QString firstCutBand() const { return m_firstCutBand; }
    // How far a render is: the pass (0 measures, 1 draws), the data-band records placed in
    // this pass and in the whole report, and the output page reached of the pages the
    // measuring pass found (0 while measuring).
    struct Progress
    {
        int pass = 0;
        int records = 0;
        int totalRecords = 0;
        int page = 0;
        int totalPages = 0;
    };
    // Told after every record of a data band; false stops the render at once, as cancelled.
    using ProgressSink = std::function<bool(const Progress& progress)>;
    void setProgressSink(ProgressSink sink) { m_progress = std::move(sink); }
    // Told every few milliseconds while one band works long (a text of megabytes, a diagram of a
    // million rows), with the progress as it stands; false stops the render as cancelled.
    void setStillWorkingSink(ProgressSink sink) { m_stillWorking = std::move(sink); }
    // What the report's scripts and their answers may take in memory together, in bytes
    // (ReportScript::setMemoryLimit).
    void setScriptMemory(qint64 bytes) { m_scriptMemory = bytes; }
    // Answers whether a name is a column of the data of page definition page. The fields of
    // the report's data are these and the names the template puts in brackets; their totals
    // are the program's work (ReportScript::setDataFields).
    using DataColumns = std::function<bool(int page, const QString& name)>;
    void setDataColumns(DataColumns columns) { m_dataColumns = std::move(columns); }
    // True when the latest render was stopped through either sink.
    bool cancelled() const { return m_cancelled; }
    // For long work that the program does for a render, such as decoding a picture it answers
    // with: tells the still-working sink at once; false once the render is to stop, as cancelled.
    bool stillWorking() { return reportStillWorking(); }

    // Why the latest render failed, where there is more to say than that it did.
    QString errorString() const { return m_error; }

private:
    struct EvaluatedField
    {
        bool printable = false;
        QString text;
        QImage image;
        ReportDiagramValues diagramValues;
        std::optional<ReportField> highlighted; // the field restyled for this record
    };
    struct Geometry
    {
        double kw = 1.0;
        double kh = 1.0;
        QRect paintRect;
        QRect sheet; // the whole paper, margins included, in the painter's coordinates
        int bodyWidth = 0; // template units between the margins, as the page lies on the sheet
        int bodyHeight = 0;
    };

    // Sets the device up for the first page to paint and starts painting on it.
    bool beginPainting(QPainter* painter);
    void layOutPageDefinition(int index);
    // False, with the reason, when the page header and footer leave the page's other bands no
    // room, or the footer is higher than the page.
    bool hasRoomForBands(int records);
    void startOutputPage();
    void finishOutputPage();
    void breakPage();
    int bodyBottom() const;
    // A breakable band that does not fit above the page footer moves to a new output page.
    void placeBand(const ReportBand* band, int recNo, bool breakable = true);
    void placeDataBlock(int recordCount);
    void aggregateOver(int first, int last);
    bool stopped() const;
    Progress currentProgress() const;
    void reportProgress();
    bool reportStillWorking();
    // Counts the script failures of the band evaluated last, now that it is drawn.
    void countScriptFailures();
    // Counts a band that paintBand cut, by its warning (none: not cut).
    void noteCutBand(const QString& warning);
    void noteScriptFailure() const;
    QVector<QPair<int, int>> recordGroups(int recordCount) const;
    bool isDataField(const QString& name) const;

    // A part of a text field's value: its text, or the script whose text it will be.
    struct TextPiece
    {
        QString text;
        int ticket = -1;      // of a deferred script
        int failureSlot = -1; // where its failure goes among the band's, in the order given
    };

    QVector<EvaluatedField> evaluate(const ReportBand& band, int recNo) const;
    // Where the user finds an output page, as the report numbers it, with the template's name.
    QString pageSite(int pageNumber) const;
    // Where the user finds a band: the template, the output page as the report numbers it, the band.
    QString bandSite(const ReportBand& band) const;
    QString fieldText(const ReportField& field, int recNo, const std::function<QString()>& site) const;
    // With defer, scripts are given to the engine and run while the band goes on; joinPieces
    // takes their results.
    QVector<TextPiece> fieldPieces(const ReportField& field, int recNo, const std::function<QString()>& site,
                                   bool defer) const;
    QString joinPieces(const ReportField& field, const QVector<TextPiece>& pieces) const;
    // The answers for the placeholders of one record of the current page.
    std::function<QString(const QString& name)> recordLookup(int recNo) const;
    QString expressionText(const QString& expression, int recNo, const std::function<QString()>& site) const;
    // The text of <Date>, <Time>, <Page>, <TotalPages> and <LineNo>, which are no scripts;
    // nullopt for any other expression.
    std::optional<QString> tokenText(const QString& expression) const;
    bool isPrintable(const ReportField& field, int recNo, const std::function<QString()>& site) const;
    ReportDiagramValues diagramValues(const ReportDiagram& diagram, int recNo,
                                      const std::function<QString()>& site) const;
    std::optional<ReportField> highlighted(const ReportField& field, int recNo,
                                           const std::function<QString()>& site) const;
    // The band's height with its growing fields. Text is measured no further than needed to tell
    // that the band is higher than limit: *partial is then true, and the height is less than the
    // band's, though more than limit.
    int measureHeight(const ReportBand& band, const QVector<EvaluatedField>& fields,
                      int limit = std::numeric_limits<int>::max(), bool* partial = nullptr) const;
    // Nothing of the band below bottom (template units) is painted; a band cut there is warned of,
    // with the fields it cuts, and the warning returned (empty when nothing was cut). A partial
    // height is where measuring stopped, past bottom.
    QString paintBand(const ReportBand& band, const QVector<EvaluatedField>& fields, int top, int height,
                      int bottom = std::numeric_limits<int>::max(), bool partial = false) const;
    // With shown, text is shortened to the rectangle and *shown is the number of its characters printed.
    void paintField(const ReportField& field, const EvaluatedField& evaluated, const QRect& rect,
                    int* shown = nullptr) const;
    void paintFrame(const ReportField& field, const QRect& rect) const;
    void paintShape(const ReportField& field, const QRect& rect) const;
    void paintLine(const ReportLine& line, int top) const;
    QRect fieldRect(const ReportField& field, int top, int height) const;
    int penWidth(int units) const { return units * 5; }

    const ReportTemplate& m_template;
    const QList<int>& m_recordCounts;
    ValueSource m_values;
    ImageSource m_images;
    DataColumns m_dataColumns;
    // The names the template puts in brackets, gathered when an aggregate first asks.
    mutable std::optional<QSet<QString>> m_bracketNames;

    // State of one render.
    QPagedPaintDevice* m_device = nullptr;
    QPainter* m_painter = nullptr;
    bool m_drawing = false;
    bool m_failed = false;
    QString m_error;
    bool m_canSetUpPages = true;
    int m_fromPage = 0;
    int m_toPage = 0;
    QDateTime m_now;
    int m_totalPages = 0;
    QVector<int> m_pageDefinitions; // the page definition of each output page, in the latest pass
    int m_sheetDefinition = 0;      // the page definition whose paper the device has
    std::unique_ptr<ReportScript> m_script;
    bool m_scriptTimeExhausted = false;
    int m_failedScripts = 0;
    QString m_firstScriptFailure;
    int m_cutBands = 0;
    QString m_firstCutBand;
    mutable QStringList m_bandScriptFailures; // of the band evaluated last

    // State of the page definition and output page being laid out.
    const ReportPage* m_page = nullptr;
    int m_pageIndex = 0;
    int m_pageRecords = 0;
    int m_aggregateFirst = 0; // the records the aggregates see now
    int m_aggregateLast = -1;
    Geometry m_geometry;
    int m_pageNumber = 0;
    int m_paintedPages = 0;
    bool m_paintThisPage = false;
    // Rows of autofilled diagrams gathered on this page definition in this pass, by graph value.
    mutable QHash<QString, QVector<double>> m_autoFilled;
    int m_y = 0;             // template units below the top margin
    bool m_freshPage = true; // nothing but the page header on it yet
    int m_lineNo = 0;

    ProgressSink m_progress;
    ProgressSink m_stillWorking;
    qint64 m_scriptMemory = ReportScript::DefaultMemoryBytes;
    // Stepped by long work inside a band.
    mutable ReportPulse m_pulse;
    bool m_cancelled = false;
    int m_recordsPlaced = 0; // in the current pass
    int m_totalRecords = 0;
};
