#include "report/ReportEngine.h"

#include "report/ReportRenderer.h"

#include "ReplaceFile.h"

#include <QCoreApplication>
#include <QDesktopServices>
#include <QFileInfo>
#include <QGuiApplication>
#include <QPdfWriter>
#include <QPrintPreviewDialog>
#include <QPrinter>
#include <QScreen>
#include <QUrl>
#include <QWidget>

namespace {

// Fine enough for print, coarse enough that frames and text indents stay visible.
constexpr int PdfResolution = 600;
// A fresh image request hands the slot a transparent canvas of this size.
constexpr int ImageRequestSide = 500;

} // namespace

ReportEngine::ReportEngine(QWidget* parent)
    : QObject(parent)
{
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
    if (!isLoaded()) {
        m_error = tr("No report template is loaded");
        return false;
    }
    if (path.isEmpty()) {
        m_error = tr("No file name for the report");
        return false;
    }

    // Written beside the target and renamed at the end: an earlier file of that name
    // survives a report that fails half-way.
    QString failure;
    bool renderFailed = false;
    const bool saved = kvcommon::replaceFile(
        path,
        [&](QIODevice& file) {
            QPdfWriter writer(&file);
            writer.setResolution(PdfResolution);
            writer.setCreator(QCoreApplication::applicationName());
            writer.setTitle(QFileInfo(path).completeBaseName());
            renderFailed = !render(&writer, 0, 0);
            return !renderFailed;
        },
        &failure);
    if (!saved) {
        // A failed render has said why already.
        if (!renderFailed)
            m_error = tr("Cannot write %1: %2").arg(path, failure);
        return false;
    }

    if (open)
        QDesktopServices::openUrl(QUrl::fromLocalFile(QFileInfo(path).absoluteFilePath()));
    return true;
}

bool ReportEngine::printExec(bool maximized, bool direct, const QString& printerName)
{
    if (!isLoaded()) {
        m_error = tr("No report template is loaded");
        return false;
    }
    QPrinter printer(QPrinter::HighResolution);
    if (!printerName.isEmpty())
        printer.setPrinterName(printerName);
    printer.setPageLayout(ReportRenderer::pageLayout(m_template.pages().first()));
    if (direct)
        return print(&printer);

    auto* owner = qobject_cast<QWidget*>(parent());
    QPrintPreviewDialog preview(&printer, owner);
    connect(&preview, &QPrintPreviewDialog::paintRequested, this, [this](QPrinter* target) { print(target); });
    if (maximized) {
        if (QScreen* screen = owner ? owner->screen() : QGuiApplication::primaryScreen())
            preview.setGeometry(screen->availableGeometry());
    }
    return preview.exec() == QDialog::Accepted;
}

bool ReportEngine::print(QPrinter* printer)
{
    if (!printer)
        return false;
    return render(printer, printer->fromPage(), printer->toPage());
}

bool ReportEngine::render(QPagedPaintDevice* device, int fromPage, int toPage)
{
    if (!isLoaded()) {
        m_error = tr("No report template is loaded");
        return false;
    }
    // Copies: a slot may load another template or change the counts while this one renders.
    const ReportTemplate report = m_template;
    const QList<int> counts = recordCount;

    const auto values = [this](int recNo, const QString& name, int reportPage) {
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

    ReportRenderer renderer(report, counts, values, images);
    const bool rendered = renderer.render(device, fromPage, toPage);
    m_pageCount = renderer.pageCount();
    if (!rendered)
        m_error = tr("The report could not be rendered");
    return rendered;
}
