#pragma once

// Helpers shared by the report tests: the poppler tools that read a written
// PDF back, a stand-in for the desktop's viewer, and an answer to the print
// dialog of the print preview.

#include "report/ReportPreview.h"

#include <QApplication>
#include <QPrintDialog>
#include <QProgressDialog>
#include <QPushButton>
#include <QPrinter>
#include <QToolBar>
#include <QtTest>

#include <QByteArray>
#include <QDesktopServices>
#include <QFile>
#include <QImage>
#include <QList>
#include <QObject>
#include <QProcess>
#include <QRectF>
#include <QSizeF>
#include <QRegularExpression>
#include <QString>
#include <QStringList>
#include <QTemporaryDir>
#include <QUrl>
#include <QVector>

// The program's own report template, as its installer puts it into the data folder.
inline QString programReportTemplate()
{
    return QStringLiteral(KV_TEST_DATA_DIR "/../../data/report.xml");
}

// A4 with 10 mm margins on every side.
inline const QString A4Page = QStringLiteral(
    R"t(pageWidth="840" pageHeight="1188" marginsLeft="40" marginsRight="40" marginsTop="40" marginsBottom="40")t");

// A template of one page definition holding the given bands, written into dir;
// its path, or an empty string when it could not be written.
inline QString writeReportTemplate(const QTemporaryDir& dir, const QString& bands,
                                   const QString& pageAttributes = A4Page)
{
    const QString path = dir.filePath(QStringLiteral("template.xml"));
    QFile file(path);
    if (!file.open(QIODevice::WriteOnly))
        return QString();
    file.write(QStringLiteral("<Reports><Report %1>%2</Report></Reports>").arg(pageAttributes, bands).toUtf8());
    return path;
}

// Stands for a report saved before: a report that fails must leave it as it was.
inline const QByteArray EarlierReport("earlier report");

inline bool writeEarlierReport(const QString& path)
{
    QFile file(path);
    return file.open(QIODevice::WriteOnly) && file.write(EarlierReport) == EarlierReport.size();
}

// The whole file; empty when it cannot be read.
inline QByteArray fileBytes(const QString& path)
{
    QFile file(path);
    return file.open(QIODevice::ReadOnly) ? file.readAll() : QByteArray();
}

// Standard output of a tool; empty when it fails or does not finish.
inline QString runTool(const QString& program, const QStringList& arguments)
{
    QProcess process;
    process.start(program, arguments);
    if (!process.waitForFinished(120000) || process.exitCode() != 0)
        return QString();
    return QString::fromUtf8(process.readAllStandardOutput());
}

inline QStringList nonEmptyLines(const QString& text)
{
    QStringList lines;
    for (const QString& line : text.split(QLatin1Char('\n'))) {
        if (!line.trimmed().isEmpty())
            lines.append(line.trimmed());
    }
    return lines;
}

// The text of the whole report, laid out as on the page.
inline QString pdfText(const QString& path)
{
    return runTool(QStringLiteral("pdftotext"), {QStringLiteral("-layout"), path, QStringLiteral("-")});
}

// The text of each page; pdftotext ends every page with a form feed.
inline QStringList pdfPages(const QString& path)
{
    QStringList pages = pdfText(path).split(QLatin1Char('\f'));
    pages.removeLast();
    return pages;
}

// A word of a PDF as pdftotext finds it: its page (from 1), its box in points from the page's
// top-left corner, and its text.
struct PdfWord
{
    int page = 0;
    QRectF box;
    QString text;
};

// Every word of a PDF in the order of its pages.
inline QVector<PdfWord> pdfWords(const QString& path)
{
    const QString html = runTool(QStringLiteral("pdftotext"), {QStringLiteral("-bbox"), path, QStringLiteral("-")});
    const QRegularExpression token(QStringLiteral(
        R"re(<page |<word xMin="([\d.]+)" yMin="([\d.]+)" xMax="([\d.]+)" yMax="([\d.]+)">([^<]*)</word>)re"));
    QVector<PdfWord> words;
    int page = 0;
    for (auto match = token.globalMatch(html); match.hasNext();) {
        const QRegularExpressionMatch found = match.next();
        if (found.captured(1).isEmpty()) {
            ++page;
            continue;
        }
        QString text = found.captured(5);
        text.replace(QLatin1String("&lt;"), QLatin1String("<"))
            .replace(QLatin1String("&gt;"), QLatin1String(">"))
            .replace(QLatin1String("&quot;"), QLatin1String("\""))
            .replace(QLatin1String("&apos;"), QLatin1String("'"))
            .replace(QLatin1String("&amp;"), QLatin1String("&"));
        const QPointF topLeft(found.captured(1).toDouble(), found.captured(2).toDouble());
        const QPointF bottomRight(found.captured(3).toDouble(), found.captured(4).toDouble());
        words.append({page, QRectF(topLeft, bottomRight), text});
    }
    return words;
}

inline QString pdfInfo(const QString& path, const QString& key)
{
    const QRegularExpression line(QStringLiteral("^%1:\\s*(.*)$").arg(key), QRegularExpression::MultilineOption);
    return line.match(runTool(QStringLiteral("pdfinfo"), {path})).captured(1).trimmed();
}

// The media box of every page, in points.
inline QVector<QSizeF> pdfPageSizes(const QString& path)
{
    const QString boxes = runTool(QStringLiteral("pdfinfo"), {QStringLiteral("-box"), QStringLiteral("-f"), QStringLiteral("1"),
                                                              QStringLiteral("-l"), QStringLiteral("1000"), path});
    const QRegularExpression mediaBox(
        QStringLiteral(R"re(MediaBox:\s+([-\d.]+)\s+([-\d.]+)\s+([-\d.]+)\s+([-\d.]+))re"));
    QVector<QSizeF> sizes;
    for (auto match = mediaBox.globalMatch(boxes); match.hasNext();) {
        const QRegularExpressionMatch box = match.next();
        sizes.append(QSizeF(box.captured(3).toDouble() - box.captured(1).toDouble(),
                            box.captured(4).toDouble() - box.captured(2).toDouble()));
    }
    return sizes;
}

inline bool nearSize(const QSizeF& actual, const QSizeF& expected)
{
    return qAbs(actual.width() - expected.width()) < 0.6 && qAbs(actual.height() - expected.height()) < 0.6;
}

inline QString sizeText(const QVector<QSizeF>& sizes)
{
    QStringList texts;
    for (const QSizeF& size : sizes)
        texts << QStringLiteral("%1 x %2").arg(size.width()).arg(size.height());
    return texts.join(QStringLiteral(", "));
}

inline int pdfImageCount(const QString& path)
{
    // Two heading lines, then one line per image.
    return nonEmptyLines(runTool(QStringLiteral("pdfimages"), {QStringLiteral("-list"), path})).size() - 2;
}

// The first page of a PDF as an image, rasterised at dpi.
inline QImage pdfPageImage(const QString& pdf, int dpi)
{
    const QString base = pdf + QStringLiteral(".page");
    runTool(QStringLiteral("pdftoppm"), {QStringLiteral("-r"), QString::number(dpi), QStringLiteral("-png"),
                                         QStringLiteral("-singlefile"), pdf, base});
    return QImage(base + QStringLiteral(".png"));
}

// Pixel row or column, at dpi, of a template length from the corner of a page with 10 mm margins.
inline int pagePixels(double units, int dpi)
{
    return qRound((10.01 + units / 4.0) * dpi / 25.4);
}

// Every message written while it lives, as "category: text"; the report layer's warnings
// are also kept apart.
class MessageCapture
{
public:
    MessageCapture()
    {
        s_capture = this;
        m_previous = qInstallMessageHandler(&MessageCapture::handle);
    }
    ~MessageCapture()
    {
        qInstallMessageHandler(m_previous);
        s_capture = nullptr;
    }
    MessageCapture(const MessageCapture&) = delete;
    MessageCapture& operator=(const MessageCapture&) = delete;

    QStringList all;
    QStringList reportWarnings;

private:
    static void handle(QtMsgType type, const QMessageLogContext& context, const QString& message)
    {
        if (!s_capture)
            return;
        const QString category = QString::fromLatin1(context.category ? context.category : "default");
        s_capture->all.append(category + QStringLiteral(": ") + message);
        if (type == QtWarningMsg && category == QLatin1String("conicity.report"))
            s_capture->reportWarnings.append(message);
    }

    inline static MessageCapture* s_capture = nullptr;
    QtMessageHandler m_previous = nullptr;
};

// The user's Cancel on the report's progress dialog, if it shows; *label gets what it said then.
inline void cancelShownProgress(QString* label)
{
    auto* progress = qobject_cast<QProgressDialog*>(QApplication::activeModalWidget());
    if (!progress || !progress->isVisible())
        return;
    *label = progress->labelText();
    if (QPushButton* cancel = progress->findChild<QPushButton*>())
        cancel->click();
}

// Takes the place of the desktop's viewer while it lives: every file the
// report asks to open is recorded instead of shown.
class ViewerCatcher : public QObject
{
    Q_OBJECT

public:
    ViewerCatcher() { setPresent(true); }
    ~ViewerCatcher() override { setPresent(false); }

    // Stepping aside leaves the platform's own desktop services, which on the offscreen
    // platform open nothing: a desktop without a viewer.
    void setPresent(bool present)
    {
        if (present)
            QDesktopServices::setUrlHandler(QStringLiteral("file"), this, "openUrl");
        else
            QDesktopServices::unsetUrlHandler(QStringLiteral("file"));
    }

    QList<QUrl> opened;

public slots:
    void openUrl(const QUrl& url) { opened.append(url); }
};

// Answers every print dialog while it lives, without showing it: with a file name, the
// chosen printer writes PDF into that file; with none, the dialog is cancelled.
class PrintDialogAnswer
{
public:
    explicit PrintDialogAnswer(const QString& pdfPath = QString(), int fromPage = 0, int toPage = 0)
        : m_previous(setPrintChooser([this, pdfPath, fromPage, toPage](QPrintDialog& dialog) {
            ++shownCount;
            if (pdfPath.isEmpty())
                return false;
            QPrinter* printer = dialog.printer();
            printer->setOutputFormat(QPrinter::PdfFormat);
            printer->setOutputFileName(pdfPath);
            printer->setPrintRange(fromPage > 0 ? QPrinter::PageRange : QPrinter::AllPages);
            printer->setFromTo(fromPage, toPage);
            return true;
        }))
    {
    }
    ~PrintDialogAnswer() { setPrintChooser(std::move(m_previous)); }
    PrintDialogAnswer(const PrintDialogAnswer&) = delete;
    PrintDialogAnswer& operator=(const PrintDialogAnswer&) = delete;

    int shownCount = 0;

private:
    PrintChooser m_previous;
};

// The print preview that is open, if any.
inline ReportPreview* openPreview()
{
    for (QWidget* widget : QApplication::topLevelWidgets()) {
        if (auto* preview = qobject_cast<ReportPreview*>(widget); preview && preview->isVisible())
            return preview;
    }
    return nullptr;
}

// Presses the preview's tool button of the action with this object name, as the user would;
// false when there is no such button or it cannot be pressed.
inline bool pressPreviewButton(ReportPreview* preview, const char* action)
{
    auto* pressed = preview ? preview->findChild<QAction*>(QLatin1String(action)) : nullptr;
    auto* tools = preview ? preview->findChild<QToolBar*>() : nullptr;
    QWidget* button = pressed && tools ? tools->widgetForAction(pressed) : nullptr;
    if (!button || !button->isVisible() || !button->isEnabled())
        return false;
    QTest::mouseClick(button, Qt::LeftButton);
    return true;
}
