#pragma once

#include "report/ReportDataSource.h"
#include "report/ReportTemplate.h"

#include <QImage>
#include <QList>
#include <QObject>
#include <QString>
#include <QVariant>

class QPagedPaintDevice;
class QPrinter;
class QWidget;
class ReportProgress;

// The program's report: loads a template, asks its owner for the values of the template's
// fields through the two signals and renders the result as PDF or on a printer.
//
// What a template may hold beyond plain fields: script expressions and the aggregates SUM,
// AVG and COUNT (ReportScript.h), conditional styles in "highlighting" (ReportHighlight.h)
// and SQL data sources (ReportDataSource.h).
//
// The signals are emitted synchronously, on the calling thread, while printPDF, print or the
// print preview render: once for every placeholder of every band in a measuring pass, and
// again in the drawing pass. A connected slot answers by writing into paramValue; the report
// keeps its own record number, whatever the slot does with recNo.
// A slot that answers an image with reportImageFromFile (ReportImage.h) has each file decoded
// once per render, however many records show it.
// With glibc, the first render fixes the heap's mmap and trim thresholds for the whole process
// where glibc would let them slide to at most, so that pages do not hand the heap back and take
// it again; every action (printPDF, printExec, print), whether it succeeds or fails, gives back
// at its end what it left free once the records and sheets it held are released, and so does
// the report object when it is destroyed with its template.
class ReportEngine : public QObject
{
    Q_OBJECT

public:
    explicit ReportEngine(QWidget* parent = nullptr);
    ~ReportEngine() override;

    // Records of each report page: entry i is the number of times the data band of page
    // definition i is rendered (records 0 .. count - 1). A page without an entry has none.
    // A page with a data source takes the number of its query's rows instead, and answers
    // a placeholder that names a column of the query from the record's row before it asks.
    QList<int> recordCount;

    // False when the file cannot be opened or parsed, or is no regular file; nothing is
    // rendered then.
    bool loadReport(const QString& path);
    bool isLoaded() const { return !m_template.isEmpty(); }

    // Renders the report into a PDF file and, with open, shows it in the desktop's viewer. The
    // report is written as it is rendered into a temporary file beside the target, and the
    // file is replaced only by a complete report: a data source that cannot be opened or
    // queried, or a render that fails or is cancelled, leaves an earlier file as it was and no
    // other file behind. In a folder that takes no new files an earlier file is written over
    // in place, once the report is whole and the disk has set room aside for it; without that
    // room the earlier file is kept as it was. A file size limit (ulimit -f) that the report
    // would pass fails it with "File too large" and keeps the earlier file, rather than ending
    // the process. A path that names something other than a regular file (a pipe, a device,
    // a folder) is refused. False when nothing was written; errorString() says why.
    bool printPDF(const QString& path, bool open = false);
    // Whether the desktop took the file that the latest successful printPDF wrote to show it in
    // its viewer; false when it was not asked to open it.
    bool viewerOpened() const { return m_viewerOpened; }

    // Prints through a print preview (sized to the desktop's available area when maximized),
    // or straight to the printer when direct. An empty printerName is the default printer.
    // The preview opens once its sheets are drawn, each on its own paper, and prints from the
    // print dialog by rendering the report again on the chosen printer. Parts whose scripts
    // failed are told in a line of the preview, with their count and the first reason, as
    // failedScripts() and firstScriptFailure() give them, and so are bands cut at their page's
    // end (cutBands(), firstCutBand()). False when nothing was
    // printed (a page range that lies wholly past the report's end prints nothing);
    // errorString() is empty when the user closed the preview or cancelled its drawing, which
    // opens no preview.
    bool printExec(bool maximized = false, bool direct = false, const QString& printerName = QString());

    // Renders the report on a printer the caller has set up, within its page range; every
    // sheet takes the paper and orientation of its page definition. False, with a reason in
    // errorString(), when the range lies wholly past the report's end; nothing is printed then.
    bool print(QPrinter* printer);

    // Output pages of the latest rendering.
    int pageCount() const { return m_pageCount; }
    // Why the latest action failed; empty when the user cancelled it.
    QString errorString() const { return m_error; }

    // A render that runs longer than this shows its progress, with a Cancel button that works
    // while nothing has come out of the printer yet; cancelling fails the action with no reason.
    void setProgressDelay(int ms) { m_progressDelayMs = ms; }

    // Memory that the rows of all the report's data sources may take together, in bytes; a
    // report whose data need more is refused with the reason. ReportDataBudget::DefaultLimit
    // unless set.
    void setDataBudget(qint64 bytes) { m_dataBudget = bytes; }
    qint64 dataBudget() const { return m_dataBudget; }

    // Parts of the latest rendering that were left empty, or shown unstyled, because their
    // script failed, each counted once however often it was measured; and the first reason,
    // where the failing field is: the template's file, the output page, the band and the
    // field's place in it, as in "report.xml, page 1, ReportTitle band, field 1 ...". A
    // report with failed parts is still written. A cancelled rendering has none; after a
    // preview closed without printing they are those of the preview.
    int failedScripts() const { return m_failedScripts; }
    QString firstScriptFailure() const { return m_firstScriptFailure; }
    // Bands of the latest rendering that were higher than the room on their page and cut where
    // it ends, and the warning about the first: where the band is, how high it is against its
    // room, and what of its fields was not printed, as in "report.xml, page 1, MasterData band:
    // the band is ...". Counted and kept like the failed scripts.
    int cutBands() const { return m_cutBands; }
    QString firstCutBand() const { return m_firstCutBand; }

signals:
    void setValue(int& recNo, QString& paramName, QVariant& paramValue, int reportPage);
    void setValueImage(int& recNo, QString& paramName, QImage& paramValue, int reportPage);

private:
    bool render(QPagedPaintDevice* device, int fromPage, int toPage, const ReportTemplate& report,
                const QVector<ReportRecords>& records, ReportProgress& progress);
    // The widget a progress dialog belongs to: an open modal dialog (the preview), else the owner.
    QWidget* progressOwner() const;
    bool checkLoaded();
    // checkLoaded, and that no report is being made already; on true the caller clears m_working.
    bool startWork();
    // Entry i holds the rows of page definition i's data source (empty without one).
    // False with no reason when the user cancelled through progress.
    bool loadRecords(const ReportTemplate& report, QVector<ReportRecords>* records, ReportProgress& progress);

    ReportTemplate m_template;
    int m_pageCount = 0;
    QString m_error;
    bool m_viewerOpened = false;
    int m_progressDelayMs = 1000;
    qint64 m_dataBudget = ReportDataBudget::DefaultLimit;
    bool m_working = false; // reading or rendering a report
    int m_failedScripts = 0;
    QString m_firstScriptFailure;
    int m_cutBands = 0;
    QString m_firstCutBand;
};
