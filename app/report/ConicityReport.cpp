/*
 * Answers a report engine's requests for field values and images while it renders. Form texts come
 * from the copy stored by setForm, and the "y" and "tany" fields come from the result table, where
 * record n reads row n × RowStep. Images are read back from PNG files that writePlotImages renders
 * into the data folder. Nothing is cached, so setForm, setResultTable and writePlotImages must all
 * run before the report renders. A table deleted meanwhile reads as null through the QPointer and
 * leaves its fields unanswered.
 */
#include "report/ConicityReport.h"

#include "report/ReportEngine.h"
#include "report/ReportImage.h"

#include <QDateTime>
#include <QDebug>
#include <QFileInfo>
#include <QHash>
#include <QImage>
#include <QTableWidget>
#include <QVariant>

#include <qcustomplot.h>

#include <climits>

namespace {

constexpr int ConicityColumn = 0;
constexpr int AmplitudeColumn = 1;
// setValueImage answers only "image1" to "image4"; any other image name leaves the request
// unanswered.
constexpr int ImageCount = 4;

} // namespace

ConicityReport::ConicityReport(const QString& dataFolder, QObject* parent)
    : QObject(parent), m_dataFolder(dataFolder)
{
}

void ConicityReport::setForm(const ConicityReportForm& form)
{
    m_form = form;
}

void ConicityReport::setResultTable(const QTableWidget* table)
{
    m_table = table;
}

QString ConicityReport::templatePath() const
{
    return m_dataFolder + QStringLiteral("/report.xml");
}

QString ConicityReport::imagePath(int number) const
{
    return m_dataFolder + QStringLiteral("/image%1.png").arg(number);
}

bool ConicityReport::writePlotImages(QCustomPlot* conicity, QCustomPlot* radiusDifference,
                                     QCustomPlot* contactAngles, QCustomPlot* contactPoints) const
{
    // The numbers do not follow argument order: contact points go to image4, at a wider size, and
    // contact angles go to image3.
    const struct
    {
        QCustomPlot* plot;
        int number;
        QSize size;
    } images[] = {
        {conicity, 1, QSize(380, 350)},
        {radiusDifference, 2, QSize(380, 350)},
        {contactPoints, 4, QSize(713, 307)},
        {contactAngles, 3, QSize(380, 350)},
    };
    bool written = true;
    for (const auto& image : images) {
        // A missing plot counts as a failure but does not stop the other plots from being saved.
        if (!image.plot) {
            written = false;
            continue;
        }
        // savePng is called before the "&& written" test, so a failed plot does not keep later
        // plots from being written.
        written = image.plot->savePng(imagePath(image.number), image.size.width(), image.size.height(), 1.0, -1)
            && written;
    }
    return written;
}

ReportEngine* ConicityReport::createReport(QWidget* parent) const
{
    auto* report = new ReportEngine(parent);
    report->recordCount.append(RecordCount);
    // The report is returned even when loading fails, so the caller connects and owns it in either
    // case.
    if (!report->loadReport(templatePath())) {
        qDebug("Report's file not found");
        qDebug().noquote() << report->errorString();
    }
    return report;
}

QString ConicityReport::pdfFileName(const QString& chosenName)
{
    const QString extension = QStringLiteral(".pdf");
    // Examples: "Run.PDF" stays as it is, "run" becomes "run.pdf", and "run.pdf.txt" becomes
    // "run.pdf.txt.pdf".
    if (chosenName.endsWith(extension, Qt::CaseInsensitive))
        return chosenName;
    return chosenName + extension;
}

QString ConicityReport::dateText(const QDateTime& when)
{
    return when.toString(QStringLiteral("dd.MM.yyyy   h:m:s "));
}

void ConicityReport::setValue(int& recNo, QString& paramName, QVariant& paramValue, int /*reportPage*/) const
{
    // Built once and shared by every call; each key names the form field that is read at the
    // moment of the request.
    static const QHash<QString, QString ConicityReportForm::*> formTexts = {
        {QStringLiteral("value1"), &ConicityReportForm::operatorName},
        {QStringLiteral("value2"), &ConicityReportForm::company},
        {QStringLiteral("value3"), &ConicityReportForm::fileName},
        {QStringLiteral("value11"), &ConicityReportForm::leftRollingRadius},
        {QStringLiteral("value12"), &ConicityReportForm::rightRollingRadius},
        {QStringLiteral("value13"), &ConicityReportForm::trackGauge},
        {QStringLiteral("value14"), &ConicityReportForm::backToBack},
        {QStringLiteral("value15"), &ConicityReportForm::railType},
        {QStringLiteral("value16"), &ConicityReportForm::wheelType},
        {QStringLiteral("value17"), &ConicityReportForm::leftRailInclination},
        {QStringLiteral("value18"), &ConicityReportForm::rightRailInclination},
    };

    // Unknown names leave paramValue as the engine passed it.
    const auto formText = formTexts.constFind(paramName);
    QString text;
    if (formText != formTexts.constEnd())
        paramValue = QVariant(m_form.**formText);
    else if (paramName == QLatin1String("value9"))
        paramValue = QVariant(QFileInfo(m_form.resultFilePath).fileName());
    else if (paramName == QLatin1String("date"))
        paramValue = QVariant(dateText(QDateTime::currentDateTime()));
    else if (paramName == QLatin1String("y") && tableText(recNo, ConicityColumn, &text))
        paramValue = QVariant(text);
    else if (paramName == QLatin1String("tany") && tableText(recNo, AmplitudeColumn, &text))
        paramValue = QVariant(text);
}

void ConicityReport::setValueImage(int& /*recNo*/, QString& paramName, QImage& paramValue, int /*reportPage*/) const
{
    for (int number = 1; number <= ImageCount; ++number) {
        if (paramName == QStringLiteral("image%1").arg(number)) {
            paramValue = reportImageFromFile(imagePath(number));
            return;
        }
    }
}

bool ConicityReport::tableText(int recNo, int column, QString* text) const
{
    // The bound keeps recNo × RowStep within int. For example, the last of RecordCount records,
    // 23, reads row 92.
    if (!m_table || recNo < 0 || recNo > INT_MAX / RowStep)
        return false;
    const QTableWidgetItem* item = m_table->item(recNo * RowStep, column);
    if (!item)
        return false;
    *text = item->text();
    return true;
}
