#include "report/ReportEngine.h"

#include "report/ReportImage.h"
#include "report/ReportLog.h"
#include "report/ReportPreview.h"
#include "report/ReportProgress.h"
#include "report/ReportRenderer.h"
#include "report/ReportScript.h"
#include "report/ReportSheetPrinter.h"

#include "ReplaceFile.h"

#include <QApplication>
#include <QCoreApplication>
#include <QDesktopServices>
#include <QFileInfo>
#include <QGuiApplication>
#include <QPdfWriter>
#include <QPrintDialog>
#include <QPrinter>
#include <QSaveFile>
#include <QScopeGuard>
#include <QScreen>
#include <QStringList>
#include <QTemporaryFile>
#include <QUrl>
#include <QWidget>

#include <algorithm>
#include <csignal>

#if defined(__GLIBC__)
#include <malloc.h>
#endif

namespace {

// Fine enough for print, coarse enough that frames and text indents stay visible.
constexpr int PdfResolution = 600;
// A fresh image request hands the slot a transparent canvas of this size.
constexpr int ImageRequestSide = 500;

// Takes every byte and keeps none: where a render is only rehearsed.
class NullDevice : public QIODevice
{
protected:
    qint64 readData(char*, qint64) override { return -1; }
    qint64 writeData(const char*, qint64 length) override { return length; }
};

// Hands every byte on to a file and remembers a write that failed, with its reason: the PDF
// writer does not look, and a file forgets a failure at its next write.
class WriteCheck : public QIODevice
{
public:
    explicit WriteCheck(QIODevice* file)
        : m_file(file)
    {
    }
    bool failed() const { return m_failed; }
    QString failure() const { return m_failure; }

protected:
    qint64 readData(char*, qint64) override { return -1; }
    qint64 writeData(const char* data, qint64 length) override
    {
        if (m_failed || !kvcommon::writeAll(*m_file, data, length, &m_failure)) {
            m_failed = true;
            return -1;
        }
        return length;
    }

private:
    QIODevice* m_file;
    bool m_failed = false;
    QString m_failure;
};

// The C library's heap as a render needs it. The PDF writer compresses every page through
// buffers of ten million bytes and a fresh deflate state, all freed once the page is written.
// glibc's thresholds slide up only as far as the largest block freed so far, and there the top
// of the heap went back to the system after every page, only to be taken again for the next:
// a render of many pages took several times as long. The first render fixes the thresholds at
// the most that glibc lets them slide to, for the rest of the process: blocks below 32 MiB
// (with 64-bit longs) come from the heap, which keeps up to twice that free at its top, as glibc
// itself would once it had freed such a block. A fixed threshold stops the sliding for good, so
// there is nothing to restore after a render; instead, what an action leaves free is given back
// at its end, once the rows it read and the sheets it drew are released too: the heap would
// otherwise keep up to 64 MiB free at its top, and every page of memory freed below it, while
// the program is idle.
class RenderHeap
{
public:
    RenderHeap()
    {
#if defined(__GLIBC__)
        static const bool fixed = [] {
            // glibc's ceiling for its sliding mmap threshold, and the trim threshold it pairs with it.
            constexpr int MmapThreshold = 4 * 1024 * 1024 * int(sizeof(long));
            return mallopt(M_MMAP_THRESHOLD, MmapThreshold) == 1 && mallopt(M_TRIM_THRESHOLD, 2 * MmapThreshold) == 1;
        }();
        Q_UNUSED(fixed)
#endif
    }
    ~RenderHeap() { giveBack(); }
    RenderHeap(const RenderHeap&) = delete;
    RenderHeap& operator=(const RenderHeap&) = delete;

    static void giveBack()
    {
#if defined(__GLIBC__)
        malloc_trim(0);
#endif
    }
};

// A write past the file size limit (ulimit -f) raises SIGXFSZ, which by default ends the
// process, and with it the program and all it holds. While a report is written the signal is
// ignored, so that such a write fails with EFBIG like any other and the earlier report is kept;
// a process that handles or ignores the signal itself is left to do so.
class FileSizeSignalIgnored
{
public:
    FileSizeSignalIgnored()
    {
        struct sigaction ignore = {};
        ignore.sa_handler = SIG_IGN;
        sigemptyset(&ignore.sa_mask);
        m_set = sigaction(SIGXFSZ, nullptr, &m_previous) == 0 && m_previous.sa_handler == SIG_DFL
            && sigaction(SIGXFSZ, &ignore, nullptr) == 0;
    }
    ~FileSizeSignalIgnored()
    {
        if (m_set)
            sigaction(SIGXFSZ, &m_previous, nullptr);
    }
    FileSizeSignalIgnored(const FileSizeSignalIgnored&) = delete;
    FileSizeSignalIgnored& operator=(const FileSizeSignalIgnored&) = delete;

private:
    struct sigaction m_previous = {};
    bool m_set = false;
};

} // namespace

ReportEngine::ReportEngine(QWidget* parent)
    : QObject(parent)
{
}

ReportEngine::~ReportEngine()
{
    // A template's decoded pictures may take hundreds of megabytes.
    m_template = ReportTemplate();
    RenderHeap::giveBack();
}

bool ReportEngine::loadReport(const QString& path)
{
    if (!m_template.load(path)) {
        m_error = m_template.errorString();
        return false;
    }
    m_error.clear();
    return true;
}

bool ReportEngine::printPDF(const QString& path, bool open)
{
    // Before all the action holds: it is given back after them.
    const RenderHeap heap;
    if (!startWork())
        return false;
    const auto done = qScopeGuard([this] { m_working = false; });
    if (path.isEmpty()) {
        m_error = tr("No file name for the report");
        return false;
    }
    // Opening a pipe waits for a reader, perhaps for ever; a report belongs in a file. A file
    // that is not there yet is made.
    const QFileInfo target(path);
    if (target.exists() && !target.isFile()) {
        m_error = tr("Cannot write %1: it is no regular file").arg(path);
        return false;
    }
    // Copies: a slot may load another template while this one renders.
    const ReportTemplate report = m_template;
    ReportProgress progress(progressOwner(), m_progressDelayMs);
    QVector<ReportRecords> records;
    if (!loadRecords(report, &records, progress))
        return false;

    // The report goes, as it is rendered, into a temporary file beside the target, which
    // replaces the target only once the report is whole: a render that fails or is cancelled
    // leaves the earlier file as it was and nothing beside it, and the report is never held in
    // memory.
    const FileSizeSignalIgnored fileSizeLimitFails;
    QSaveFile file(path);
    // A folder closed to new files has no room for the temporary file: an earlier file is then
    // written in place, though only once the report is whole in a temporary file elsewhere and
    // the disk has set room aside for it.
    QTemporaryFile elsewhere;
    QFileDevice* out = &file;
    if (!file.open(QIODevice::WriteOnly)) {
        if (!target.exists() || !elsewhere.open()) {
            m_error = tr("Cannot write %1: %2").arg(path, file.errorString());
            return false;
        }
        out = &elsewhere;
    }
    WriteCheck sink(out);
    sink.open(QIODevice::WriteOnly | QIODevice::Unbuffered);
    {
        QPdfWriter writer(&sink);
        writer.setResolution(PdfResolution);
        writer.setCreator(QCoreApplication::applicationName());
        writer.setTitle(QFileInfo(path).completeBaseName());
        if (!render(&writer, 0, 0, report, records, progress))
            return false;
    }
    // Qt 5.15's commit() flushes the last buffered bytes in its close() and renames even when
    // that flush fails, so they go out here first, checked.
    QString failure = sink.failure();
    bool written = !sink.failed() && kvcommon::flush(*out, &failure);
    if (written && out == &file) {
        written = file.commit();
        failure = file.errorString();
    } else if (written) {
        written = kvcommon::overwriteInPlace(path, elsewhere, &failure);
    }
    if (!written) {
        m_error = tr("Cannot write %1: %2").arg(path, failure);
        return false;
    }

    // A desktop may have no viewer for the file; the caller then says where the file is.
    m_viewerOpened = open && QDesktopServices::openUrl(QUrl::fromLocalFile(QFileInfo(path).absoluteFilePath()));
    return true;
}

bool ReportEngine::printExec(bool maximized, bool direct, const QString& printerName)
{
    const RenderHeap heap;
    if (!startWork())
        return false;
    QPrinter printer(QPrinter::HighResolution);
    if (!printerName.isEmpty())
        printer.setPrinterName(printerName);
    printer.setPageLayout(ReportRenderer::pageLayout(m_template.pages().first()));

    // The preview's sheets are drawn before it opens: a render that fails or is cancelled
    // opens no preview. A data source that cannot be read is said before anything is printed.
    ReportSheetPrinter sheets(printer.resolution());
    {
        const auto done = qScopeGuard([this] { m_working = false; });
        const ReportTemplate report = m_template;
        ReportProgress progress(progressOwner(), m_progressDelayMs);
        QVector<ReportRecords> records;
        if (!loadRecords(report, &records, progress))
            return false;
        if (!direct) {
            sheets.setPageLayout(printer.pageLayout());
            if (!render(&sheets, 0, 0, report, records, progress))
                return false;
        }
    }
    if (direct)
        return print(&printer);

    ReportPreview preview(sheets.sheets(), qobject_cast<QWidget*>(parent()));
    const int previewFailures = m_failedScripts;
    const QString previewFailure = m_firstScriptFailure;
    const int previewCuts = m_cutBands;
    const QString previewCut = m_firstCutBand;
    // Parts that came out empty or cut short are told while the user can still decide not to
    // print them.
    QStringList warnings;
    if (previewFailures > 0)
        warnings << tr("Scripts failed in %1 part(s) of the report; those parts are empty or unstyled. "
                       "The first: %2")
                        .arg(previewFailures)
                        .arg(previewFailure);
    if (previewCuts > 0)
        warnings << tr("%1 band(s) did not fit on their page and are cut at its end; what lies below is not "
                       "printed. The first: %2")
                        .arg(previewCuts)
                        .arg(previewCut);
    preview.setWarning(warnings.join(QLatin1Char('\n')));
    bool printed = false;
    preview.setPrintAction([this, &printer, &preview, &printed]() {
        QPrintDialog dialog(&printer, &preview);
        dialog.setMinMax(1, preview.pageCount());
        if (!choosePrinter(dialog))
            return false;
        // Rendered again on the printer by the same renderer: the same sheets as shown.
        printed = print(&printer);
        // A print the user cancelled goes back to the preview.
        return printed || !m_error.isEmpty();
    });
    if (maximized) {
        QWidget* owner = preview.parentWidget();
        if (QScreen* screen = owner ? owner->screen() : QGuiApplication::primaryScreen())
            preview.setGeometry(screen->availableGeometry());
    }
    preview.exec();
    if (!printed && m_error.isEmpty()) {
        // Closed without printing: what the user saw is what the failures speak of.
        m_failedScripts = previewFailures;
        m_firstScriptFailure = previewFailure;
        m_cutBands = previewCuts;
        m_firstCutBand = previewCut;
    }
    return printed;
}

bool ReportEngine::print(QPrinter* printer)
{
    const RenderHeap heap;
    if (!printer || !startWork())
        return false;
    const auto done = qScopeGuard([this] { m_working = false; });
    // Copies: a slot may load another template while this one renders.
    const ReportTemplate report = m_template;
    ReportProgress progress(progressOwner(), m_progressDelayMs);
    QVector<ReportRecords> records;
    if (!loadRecords(report, &records, progress))
        return false;

    // A printer keeps the pages it was given when the user cancels, so the report is first
    // rendered whole where nothing comes out (the user may cancel there), and only then on
    // the printer.
    NullDevice discard;
    discard.open(QIODevice::WriteOnly);
    QPdfWriter rehearsal(&discard);
    rehearsal.setResolution(printer->resolution());
    if (!render(&rehearsal, printer->fromPage(), printer->toPage(), report, records, progress))
        return false;
    progress.setCancellable(false);
    return render(printer, printer->fromPage(), printer->toPage(), report, records, progress);
}

bool ReportEngine::startWork()
{
    // The progress dialog lets events through while a report is read and rendered; a preview
    // asking for its pages again meanwhile would start a second report inside this one.
    if (m_working) {
        m_error = tr("The report is being rendered already");
        return false;
    }
    if (!checkLoaded())
        return false;
    m_working = true;
    m_failedScripts = 0;
    m_firstScriptFailure.clear();
    m_cutBands = 0;
    m_firstCutBand.clear();
    return true;
}

bool ReportEngine::checkLoaded()
{
    if (isLoaded()) {
        m_error.clear();
        return true;
    }
    // The reason the template did not load says more than that it did not.
    if (m_error.isEmpty())
        m_error = tr("No report template is loaded");
    return false;
}

bool ReportEngine::loadRecords(const ReportTemplate& report, QVector<ReportRecords>* records,
                               ReportProgress& progress)
{
    records->clear();
    records->resize(report.pages().size());
    // One budget for all sources: a report of many pages must not hold many times one's share.
    ReportDataBudget budget;
    budget.limit = m_dataBudget;
    for (int index = 0; index < report.pages().size(); ++index) {
        const std::optional<ReportDataSource>& source = report.pages().at(index).dataSource;
        if (!source)
            continue;
        if (!source->isSql()) {
            qCWarning(lcReport).noquote()
                << QStringLiteral("page %1: a data source of type \"%2\" is not read").arg(index).arg(reportQuote(source->type));
            continue;
        }
        if (!(*records)[index].load(*source, [&progress](int rows) { return progress.reading(rows); }, &budget)) {
            const QString reason = (*records)[index].errorString();
            // Without a reason the user cancelled.
            m_error = reason.isEmpty() ? QString() : tr("The report's data could not be read: %1").arg(reason);
            return false;
        }
    }
    return true;
}

QWidget* ReportEngine::progressOwner() const
{
    if (QWidget* modal = QApplication::activeModalWidget())
        return modal;
    return qobject_cast<QWidget*>(parent());
}

bool ReportEngine::render(QPagedPaintDevice* device, int fromPage, int toPage, const ReportTemplate& report,
                          const QVector<ReportRecords>& records, ReportProgress& progress)
{
    QList<int> counts = recordCount;
    for (int index = 0; index < report.pages().size(); ++index) {
        if (!report.pages().at(index).dataSource || !report.pages().at(index).dataSource->isSql())
            continue;
        while (counts.size() <= index)
            counts.append(0);
        counts[index] = records.at(index).count();
    }

    const auto values = [this, &records](int recNo, const QString& name, int reportPage) {
        QString column;
        if (reportPage >= 0 && reportPage < records.size() && records.at(reportPage).value(recNo, name, &column))
            return column;
        int record = recNo;
        QString paramName = name;
        QVariant paramValue;
        emit setValue(record, paramName, paramValue, reportPage);
        return paramValue.toString();
    };
    const auto images = [this](int recNo, const QString& name, int reportPage) {
        int record = recNo;
        QString paramName = name;
        QImage paramValue(ImageRequestSide, ImageRequestSide, QImage::Format_ARGB32);
        paramValue.fill(Qt::transparent);
        emit setValueImage(record, paramName, paramValue, reportPage);
        return paramValue;
    };

    // Pictures the program's answers read from files are decoded once in this render.
    ReportRenderPictures pictures;
    ReportRenderer renderer(report, counts, values, images);
    // The scripts take their share of what the records leave of the data's budget.
    qint64 held = 0;
    for (const ReportRecords& source : records)
        held += source.heldBytes();
    renderer.setScriptMemory(std::max<qint64>(0, m_dataBudget - held));
    renderer.setDataColumns([&records](int page, const QString& name) {
        return page >= 0 && page < records.size() && records.at(page).hasColumn(name);
    });
    renderer.setProgressSink([&progress](const ReportRenderer::Progress& step) { return progress.rendering(step); });
    // Long work inside one band keeps the dialog painted and can be cancelled too.
    renderer.setStillWorkingSink(
        [&progress](const ReportRenderer::Progress& step) { return progress.stillRendering(step); });
    // So does decoding a large picture, which takes seconds.
    pictures.setStillWorking([&renderer] { return renderer.stillWorking(); });
    const bool rendered = renderer.render(device, fromPage, toPage);
    m_pageCount = renderer.pageCount();
    // A cancelled render leaves nothing, nor anything missing from it.
    m_failedScripts = renderer.cancelled() ? 0 : renderer.failedScripts();
    m_firstScriptFailure = renderer.cancelled() ? QString() : renderer.firstScriptFailure();
    m_cutBands = renderer.cancelled() ? 0 : renderer.cutBands();
    m_firstCutBand = renderer.cancelled() ? QString() : renderer.firstCutBand();
    if (renderer.cancelled())
        m_error.clear();
    else if (renderer.scriptTimeExhausted())
        m_error = tr("The report's scripts took longer than %1 s in all").arg(ReportScript::TotalTimeLimitMs / 1000);
    else if (!rendered)
        m_error = renderer.errorString().isEmpty()
            ? tr("The report could not be rendered")
            : tr("The report could not be rendered: %1").arg(renderer.errorString());
    return rendered;
}
