/*
 * Qt Test cases for ConicityReport, which answers a ReportEngine's field requests with form texts,
 * result-table cells and plot images, and for the PDF that engine prints. Image fields read PNGs
 * that writePlotImages saves into a temporary data folder, created fresh for each case. The full
 * cases copy the program's template into that folder and connect the engine's setValue and
 * setValueImage signals to the report's slots. They then print and inspect the PDF with the
 * support header's pdfInfo, pdfText and pdfWords. init also clears the viewer record, and cleanup
 * drops the plots.
 */
#include "ReportTestSupport.h"

#include "report/ConicityReport.h"
#include "report/ReportEngine.h"

#include <QDesktopServices>
#include <QFile>
#include <QImage>
#include <QProcess>
#include <QRegularExpression>
#include <QTableWidget>
#include <QTemporaryDir>
#include <QUrl>
#include <QtTest>

#include <qcustomplot.h>

#include <algorithm>
#include <climits>
#include <memory>

namespace {

// Short, distinct texts. formFields_data expects each one back unchanged, except resultFilePath,
// of which only the file name is answered.
ConicityReportForm sampleForm()
{
    ConicityReportForm form;
    form.operatorName = QStringLiteral("Dorin VK");
    form.company = QStringLiteral("KORVAN");
    form.fileName = QStringLiteral("Appendix 3.1.1");
    form.resultFilePath = QStringLiteral("/home/user/Documents/Result.csv");
    form.leftRollingRadius = QStringLiteral("460.00");
    form.rightRollingRadius = QStringLiteral("459.50");
    form.trackGauge = QStringLiteral("1435.16");
    form.backToBack = QStringLiteral("1360.00");
    form.railType = QStringLiteral("R65");
    form.wheelType = QStringLiteral("ITM-73");
    form.leftRailInclination = QStringLiteral("0.050");
    form.rightRailInclination = QStringLiteral("0.025");
    return form;
}

// Row i: conicity, amplitude; texts as the calculation writes them.
std::unique_ptr<QTableWidget> resultTable(int rows)
{
    // Row r holds conicity 0.05 + 0.001r in column 0 and amplitude 0.1(r+1) in column 1, written
    // with 6 significant digits. For example, row 92 gives "0.142" and "9.3".
    auto table = std::make_unique<QTableWidget>(rows, 2);
    for (int row = 0; row < rows; ++row) {
        table->setItem(row, 0, new QTableWidgetItem(QString::number(0.05 + row * 0.001, 'g', 6)));
        table->setItem(row, 1, new QTableWidgetItem(QString::number(0.1 * (row + 1), 'g', 6)));
    }
    return table;
}

// A text of exactly length characters of words of several lengths, all beginning with tag, so that
// the words of every field can be told apart.
QString longText(const QString& tag, int length)
{
    // Appends the words tag1, tag2k, tag3kk and so on (i % 7 letters k after the number) until
    // length is reached, then cuts the text to exactly length characters. With tag "op" and length
    // 9, the text is "op1 op2k " before the check below.
    QString text;
    for (int i = 1; text.size() < length; ++i)
        text += tag + QString::number(i) + QString(i % 7, QLatin1Char('k')) + QLatin1Char(' ');
    text.truncate(length);
    // A trailing blank would vanish when the text is split into words, so it becomes 'z'. The text
    // keeps its exact length and ends in a word: "op1 op2k " becomes "op1 op2kz".
    if (text.endsWith(QLatin1Char(' ')))
        text[length - 1] = QLatin1Char('z');
    return text;
}

// Whether the words of text stand, in their order, among the words of one page.
bool printedWhole(const QVector<PdfWord>& words, const QString& text)
{
    // Goes page by page through the words in order, advancing through wanted each time the next
    // wanted word appears; other words may come in between. Pages run from 1 to the last word's
    // page, so the words are taken as ordered by page. An empty word list gives false.
    const QStringList wanted = text.split(QLatin1Char(' '), Qt::SkipEmptyParts);
    const int pages = words.isEmpty() ? 0 : words.last().page;
    for (int page = 1; page <= pages; ++page) {
        int next = 0;
        for (const PdfWord& word : words) {
            if (word.page == page && next < wanted.size() && word.text == wanted.at(next))
                ++next;
        }
        if (next == wanted.size())
            return true;
    }
    return false;
}

// Pixels must match the colour exactly, so an antialiased curve passes as long as at least one
// pixel has the pure pen colour.
bool containsColour(const QImage& image, const QColor& colour)
{
    for (int y = 0; y < image.height(); ++y) {
        for (int x = 0; x < image.width(); ++x) {
            if (image.pixelColor(x, y) == colour)
                return true;
        }
    }
    return false;
}

} // namespace

// Each private slot is one test case, and each _data slot supplies the rows for its twin. The
// helpers below build a printed report and the plots.
class ReportConicityTest : public QObject
{
    Q_OBJECT

private slots:
    void init();
    void cleanup();

    void pdfFileName_data();
    void pdfFileName();
    void dateText();
    void formFields_data();
    void formFields();
    void tableFields_data();
    void tableFields();
    void imageFields();
    void plotImages();
    void reportFromTheProgramTemplate();
    void longTextsKeepApart_data();
    void longTextsKeepApart();
    void missingTemplate();
    void formTextsAreTextInScripts();

private:
    // The PDF of the program's template filled from form as the dialog does it; empty on failure.
    QString programReport(const ConicityReportForm& form);
    // Four plots with a curve each, as the calculation leaves them.
    void makePlots();

    // The data folder handed to every ConicityReport in a case; images, template copy and output
    // PDF all go into it.
    QScopedPointer<QTemporaryDir> m_dataFolder;
    // Its opened list is compared with the URLs a print asked to show.
    ViewerCatcher m_viewer;
    // Owns the plots made by makePlots. cleanup empties it, because each makePlots call appends
    // four more plots and the cases read indexes 0 to 3.
    std::vector<std::unique_ptr<QCustomPlot>> m_plots;
};

void ReportConicityTest::init()
{
    // reset deletes the previous case's folder before a fresh one is made.
    m_dataFolder.reset(new QTemporaryDir);
    QVERIFY(m_dataFolder->isValid());
    m_viewer.opened.clear();
}

void ReportConicityTest::cleanup()
{
    m_plots.clear();
}

void ReportConicityTest::makePlots()
{
    // Conicity, rolling-radius difference, contact angles, contact points.
    const QColor colours[] = {Qt::red, Qt::darkGreen, Qt::blue, Qt::magenta};
    // Each plot gets one graph of 101 points, x from 0 to 10 and y = 0.1 + 0.05·sin x. The graph
    // is drawn with a 2-pixel pen of the plot's own colour, which plotImages later looks for.
    for (const QColor& colour : colours) {
        auto plot = std::make_unique<QCustomPlot>();
        QCPGraph* graph = plot->addGraph();
        graph->setPen(QPen(colour, 2));
        for (int i = 0; i <= 100; ++i)
            graph->addData(i * 0.1, 0.1 + 0.05 * std::sin(i * 0.1));
        plot->rescaleAxes();
        m_plots.push_back(std::move(plot));
    }
}

// The rows expect ".pdf" to be added unless the name already ends with it, compared without regard
// to case. A ".pdf" earlier in the path does not count, and neither does "pdf" without a dot.
void ReportConicityTest::pdfFileName_data()
{
    QTest::addColumn<QString>("chosen");
    QTest::addColumn<QString>("written");

    QTest::newRow("plain name") << "out" << "out.pdf";
    QTest::newRow("with extension") << "out.pdf" << "out.pdf";
    QTest::newRow("extension in capitals") << "BIG.PDF" << "BIG.PDF";
    QTest::newRow("extension in mixed case") << "/tmp/wheel.Pdf" << "/tmp/wheel.Pdf";
    QTest::newRow("extension not at the end") << "out.pdf.bak" << "out.pdf.bak.pdf";
    QTest::newRow("ends in pdf without a dot") << "mypdf" << "mypdf.pdf";
    QTest::newRow("folder named like a PDF") << "/home/user/old.pdf/wheel" << "/home/user/old.pdf/wheel.pdf";
    QTest::newRow("folder with blanks") << "/home/user/my reports/wheel 7" << "/home/user/my reports/wheel 7.pdf";
}

void ReportConicityTest::pdfFileName()
{
    QFETCH(QString, chosen);
    QFETCH(QString, written);
    QCOMPARE(ConicityReport::pdfFileName(chosen), written);
}

void ReportConicityTest::dateText()
{
    // The expected text pads day and month to two digits and writes the year in four digits. Then
    // come three blanks, the hour, minute and second without padding, and a trailing blank.
    QCOMPARE(ConicityReport::dateText(QDateTime(QDate(2019, 3, 1), QTime(9, 5, 3))), QStringLiteral("01.03.2019   9:5:3 "));
    QCOMPARE(ConicityReport::dateText(QDateTime(QDate(2024, 12, 31), QTime(23, 59, 58))),
             QStringLiteral("31.12.2024   23:59:58 "));
}

// value1 to value3, value9 and value11 to value18 are answered from the form. Any other name is
// left alone, including one that differs only in case and an image name.
void ReportConicityTest::formFields_data()
{
    QTest::addColumn<QString>("name");
    QTest::addColumn<QString>("value"); // "untouched": not answered

    QTest::newRow("value1") << "value1" << "Dorin VK";
    QTest::newRow("value2") << "value2" << "KORVAN";
    QTest::newRow("value3") << "value3" << "Appendix 3.1.1";
    QTest::newRow("value9: file name only") << "value9" << "Result.csv";
    QTest::newRow("value11") << "value11" << "460.00";
    QTest::newRow("value12") << "value12" << "459.50";
    QTest::newRow("value13") << "value13" << "1435.16";
    QTest::newRow("value14") << "value14" << "1360.00";
    QTest::newRow("value15") << "value15" << "R65";
    QTest::newRow("value16") << "value16" << "ITM-73";
    QTest::newRow("value17") << "value17" << "0.050";
    QTest::newRow("value18") << "value18" << "0.025";
    QTest::newRow("not a field of the program") << "value4" << "untouched";
    QTest::newRow("names are case-sensitive") << "Value1" << "untouched";
    QTest::newRow("images are not values") << "image1" << "untouched";
}

// setValue answers through its QVariant reference. "untouched" shows that nothing was written, and
// recNo must come back unchanged.
void ReportConicityTest::formFields()
{
    QFETCH(QString, name);
    QFETCH(QString, value);

    ConicityReport report(m_dataFolder->path());
    report.setForm(sampleForm());
    int recNo = 0;
    QVariant answer(QStringLiteral("untouched"));
    report.setValue(recNo, name, answer, 0);
    QCOMPARE(answer.toString(), value);
    QCOMPARE(recNo, 0);
}

// The rows put record r at row 4r, so record 23 is row 92 and record 12 is row 48. Record 13 of a
// 50-row table would be row 52, past the end, so it stays unanswered. A missing table, a negative
// record and INT_MAX also stay unanswered.
void ReportConicityTest::tableFields_data()
{
    QTest::addColumn<int>("rows"); // 0: no calculation yet
    QTest::addColumn<int>("recNo");
    QTest::addColumn<int>("row"); // -1: unanswered

    QTest::newRow("first record") << 101 << 0 << 0;
    QTest::newRow("last record of a long curve") << 101 << 23 << 92;
    QTest::newRow("50 points, record 12") << 50 << 12 << 48;
    QTest::newRow("50 points, record 13") << 50 << 13 << -1;
    QTest::newRow("no calculation yet") << 0 << 0 << -1;
    QTest::newRow("negative record") << 101 << -1 << -1;
    QTest::newRow("record beyond every table") << 101 << INT_MAX << -1;
}

void ReportConicityTest::tableFields()
{
    QFETCH(int, rows);
    QFETCH(int, recNo);
    QFETCH(int, row);

    ConicityReport report(m_dataFolder->path());
    // A null table stands for no calculation yet. The table lives in this scope across every
    // setValue call below.
    const std::unique_ptr<QTableWidget> table = rows > 0 ? resultTable(rows) : nullptr;
    report.setResultTable(table.get());

    // The field "y" reads column 0 and "tany" reads column 1 of the same row.
    for (const int column : {0, 1}) {
        QString name = column == 0 ? QStringLiteral("y") : QStringLiteral("tany");
        QVariant answer(QStringLiteral("untouched"));
        // The record number is passed by reference, so a copy is used for each column; both
        // columns then ask about the same record.
        int askedRecNo = recNo;
        report.setValue(askedRecNo, name, answer, 0);
        QCOMPARE(answer.toString(), row < 0 ? QStringLiteral("untouched") : table->item(row, column)->text());
    }
}

// imagePath(n) names imageN.png in the data folder. image2 exists and comes back at its saved
// 30×20 size. Images 1, 3 and 4 are program images not yet written, so they come back null.
void ReportConicityTest::imageFields()
{
    QImage saved(30, 20, QImage::Format_RGB32);
    saved.fill(Qt::red);
    ConicityReport report(m_dataFolder->path());
    QVERIFY(saved.save(report.imagePath(2)));
    QCOMPARE(report.imagePath(2), m_dataFolder->filePath(QStringLiteral("image2.png")));

    int recNo = 0;
    const QImage offered(500, 500, QImage::Format_ARGB32);
    for (int number = 1; number <= 5; ++number) {
        QString name = QStringLiteral("image%1").arg(number);
        QImage answer = offered;
        report.setValueImage(recNo, name, answer, 0);
        if (number == 2)
            QCOMPARE(answer.size(), saved.size());
        else if (number == 5)
            QCOMPARE(answer.size(), offered.size()); // not one of the program's images
        else
            QVERIFY(answer.isNull()); // not written yet
    }
}

// Three images are expected at 380×350 and the fourth at 713×307.
void ReportConicityTest::plotImages()
{
    makePlots();
    ConicityReport report(m_dataFolder->path());
    QVERIFY(report.writePlotImages(m_plots[0].get(), m_plots[1].get(), m_plots[2].get(), m_plots[3].get()));

    const QSize sizes[] = {QSize(380, 350), QSize(380, 350), QSize(380, 350), QSize(713, 307)};
    for (int number = 1; number <= 4; ++number)
        QCOMPARE(QImage(report.imagePath(number)).size(), sizes[number - 1]);
    // Each image shows its own plot's curve.
    const QColor curves[] = {Qt::red, Qt::darkGreen, Qt::blue, Qt::magenta};
    for (int number = 1; number <= 4; ++number)
        QVERIFY2(containsColour(QImage(report.imagePath(number)), curves[number - 1]), qPrintable(QString::number(number)));

    // A plot that is missing leaves its earlier image in place.
    QVERIFY(QFile::remove(report.imagePath(4)));
    // writePlotImages reports failure when the fourth plot is null. That image is not recreated,
    // while the third is still present.
    QVERIFY(!report.writePlotImages(m_plots[0].get(), m_plots[1].get(), m_plots[2].get(), nullptr));
    QVERIFY(!QFile::exists(report.imagePath(4)));
    QVERIFY(QFile::exists(report.imagePath(3)));
}

// Runs the whole path the dialog takes. The engine is expected to be parented to the dialog, to
// have one record count and to have the template loaded. printPDF with true is expected to ask the
// viewer once for the written file.
void ReportConicityTest::reportFromTheProgramTemplate()
{
    ConicityReport fields(m_dataFolder->path());
    QVERIFY(QFile::copy(programReportTemplate(), fields.templatePath()));
    makePlots();
    QVERIFY(fields.writePlotImages(m_plots[0].get(), m_plots[1].get(), m_plots[2].get(), m_plots[3].get()));
    fields.setForm(sampleForm());
    const std::unique_ptr<QTableWidget> table = resultTable(101);
    fields.setResultTable(table.get());

    QWidget dialog;
    ReportEngine* report = fields.createReport(&dialog);
    QCOMPARE(report->parent(), &dialog);
    QCOMPARE(report->recordCount, QList<int>{ConicityReport::RecordCount});
    QVERIFY(report->isLoaded());
    connect(report, &ReportEngine::setValue, &fields, &ConicityReport::setValue);
    connect(report, &ReportEngine::setValueImage, &fields, &ConicityReport::setValueImage);

    const QString pdf = ConicityReport::pdfFileName(m_dataFolder->filePath(QStringLiteral("out")));
    QVERIFY(report->printPDF(pdf, true));
    QCOMPARE(pdf, m_dataFolder->filePath(QStringLiteral("out.pdf")));
    QCOMPARE(m_viewer.opened, QList<QUrl>({QUrl::fromLocalFile(pdf)}));

    // Two A4 pages, 595 × 842 points.
    QCOMPARE(pdfInfo(pdf, QStringLiteral("Pages")), QStringLiteral("2"));
    QCOMPARE(pdfInfo(pdf, QStringLiteral("Page size")).left(13), QStringLiteral("595 x 842 pts"));
    // Four plots, each once.
    QCOMPARE(pdfImageCount(pdf), 4);

    const QString text = pdfText(pdf);
    // The numbers appear with units after them: mm for the radii, gauge and back-to-back distance,
    // and rad for the inclinations.
    for (const char* value : {"Dorin VK", "KORVAN", "Appendix 3.1.1", "Result.csv", "460.00 mm", "459.50 mm",
                                 "1435.16 mm", "1360.00 mm", "R65", "ITM-73", "0.050 rad", "0.025 rad", "Page 1 of 2",
                                 "Page 2 of 2"})
        QVERIFY2(text.contains(QString::fromUtf8(value)), value);
    // The date is matched by pattern, since it is the printing time.
    QVERIFY(text.contains(QRegularExpression(QStringLiteral("Date: \\d\\d\\.\\d\\d\\.\\d{4}\\s+\\d{1,2}:\\d{1,2}:\\d{1,2}"))));

    // Table rows 0, 4, ..., 92 in order: number, amplitude (2 decimals), conicity (4 decimals).
    int from = 0;
    // Each record's line is searched from just past the previous match, so the rows must appear in
    // order. For example, record 1 is row 4, printed as "2 0.50 0.0540".
    for (int recNo = 0; recNo < ConicityReport::RecordCount; ++recNo) {
        const int row = recNo * ConicityReport::RowStep;
        const QRegularExpression line(QStringLiteral("\\n\\s*%1\\s+%2\\s+%3\\s*\\n")
                                          .arg(recNo + 1)
                                          .arg(0.1 * (row + 1), 0, 'f', 2)
                                          .arg(0.05 + row * 0.001, 0, 'f', 4));
        const QRegularExpressionMatch match = line.match(text, from);
        QVERIFY2(match.hasMatch(), qPrintable(line.pattern()));
        // The next search starts just after this match's start rather than its end. Each pattern
        // consumes the newline that begins the following line, which the next pattern needs.
        from = match.capturedStart() + 1;
    }
}

// Follows the same steps as reportFromTheProgramTemplate but checks nothing and prints without the
// viewer flag. It returns an empty string at the first step that fails.
QString ReportConicityTest::programReport(const ConicityReportForm& form)
{
    ConicityReport fields(m_dataFolder->path());
    if (!QFile::copy(programReportTemplate(), fields.templatePath()))
        return QString();
    makePlots();
    if (!fields.writePlotImages(m_plots[0].get(), m_plots[1].get(), m_plots[2].get(), m_plots[3].get()))
        return QString();
    fields.setForm(form);
    const std::unique_ptr<QTableWidget> table = resultTable(101);
    fields.setResultTable(table.get());

    QWidget dialog;
    ReportEngine* report = fields.createReport(&dialog);
    connect(report, &ReportEngine::setValue, &fields, &ConicityReport::setValue);
    connect(report, &ReportEngine::setValueImage, &fields, &ConicityReport::setValueImage);
    const QString pdf = ConicityReport::pdfFileName(m_dataFolder->filePath(QStringLiteral("out")));
    return report->printPDF(pdf) ? pdf : QString();
}

void ReportConicityTest::longTextsKeepApart_data()
{
    QTest::addColumn<int>("length"); // of each of the user's texts; 0: the sample form's

    QTest::newRow("short texts") << 0;
    QTest::newRow("100 characters") << 100;
    QTest::newRow("120 characters") << 120;
}

// Long rows replace six texts. The result file's name part is length-4 characters plus ".csv", so
// the whole name is length characters long.
void ReportConicityTest::longTextsKeepApart()
{
    QFETCH(int, length);

    ConicityReportForm form = sampleForm();
    if (length > 0) {
        form.operatorName = longText(QStringLiteral("op"), length);
        form.company = longText(QStringLiteral("co"), length);
        form.fileName = longText(QStringLiteral("fn"), length);
        form.resultFilePath = QStringLiteral("/home/user/Documents/") + longText(QStringLiteral("re"), length - 4)
            + QStringLiteral(".csv");
        form.railType = longText(QStringLiteral("ra"), length);
        form.wheelType = longText(QStringLiteral("wh"), length);
    }
    const QString pdf = programReport(form);
    QVERIFY(!pdf.isEmpty());
    const QVector<PdfWord> words = pdfWords(pdf);
    QVERIFY(words.size() > 100);

    // No word covers another, and every one stays inside the 10 mm margins of its A4 page.
    constexpr double Touching = 0.05;
    // 10 mm is 10 × 72 / 25.4 ≈ 28.35 points.
    const double margin = 10.0 * 72.0 / 25.4;
    const QRectF body(QPointF(margin, margin), QPointF(595.0 - margin, 842.0 - margin));
    for (int i = 0; i < words.size(); ++i) {
        const PdfWord& word = words.at(i);
        // Each box is shrunk by 0.05 points so that words that merely touch an edge or each other
        // still pass.
        const QRectF inner = word.box.adjusted(Touching, Touching, -Touching, -Touching);
        QVERIFY2(body.contains(inner), qPrintable(QStringLiteral("%1 on page %2").arg(word.text).arg(word.page)));
        for (int j = i + 1; j < words.size(); ++j) {
            const PdfWord& other = words.at(j);
            // The shrunk box is tested against the other word's full box, and only for words on
            // the same page.
            QVERIFY2(other.page != word.page || !inner.intersects(other.box),
                     qPrintable(QStringLiteral("\"%1\" and \"%2\" on page %3").arg(word.text, other.text).arg(word.page)));
        }
    }

    // Rail and wheel type wrap and are printed whole; the identification is shortened visibly.
    QVERIFY(printedWhole(words, form.railType));
    QVERIFY(printedWhole(words, form.wheelType));
    // Counts words on page 1 that end in the ellipsis character; the long identification texts are
    // expected to give at least four of them.
    const int shortened = int(std::count_if(words.cbegin(), words.cend(), [](const PdfWord& word) {
        return word.page == 1 && word.text.endsWith(QChar(0x2026));
    }));
    if (length == 0) {
        QCOMPARE(shortened, 0);
        // Short texts are printed whole, and the result file appears by its name alone.
        for (const QString& text : {form.operatorName, form.company, form.fileName, QStringLiteral("Result.csv")})
            QVERIFY2(printedWhole(words, text), qPrintable(text));
    } else {
        QVERIFY2(shortened >= 4, qPrintable(QString::number(shortened)));
    }
}

// With no template in the folder, createReport still returns an engine with the record count set
// but nothing loaded; the two debug messages are expected. printPDF then fails without writing a
// file or opening anything, and printExec fails too.
void ReportConicityTest::missingTemplate()
{
    ConicityReport fields(m_dataFolder->path());
    QTest::ignoreMessage(QtDebugMsg, "Report's file not found");
    QTest::ignoreMessage(QtDebugMsg, QRegularExpression(QStringLiteral("report\\.xml")));
    QWidget dialog;
    ReportEngine* report = fields.createReport(&dialog);
    QVERIFY(report);
    QVERIFY(!report->isLoaded());
    QCOMPARE(report->recordCount, QList<int>{ConicityReport::RecordCount});

    const QString pdf = ConicityReport::pdfFileName(m_dataFolder->filePath(QStringLiteral("out")));
    QVERIFY(!report->printPDF(pdf, true));
    QVERIFY(!QFile::exists(pdf));
    QVERIFY(m_viewer.opened.isEmpty());
    QVERIFY(!report->printExec(true, false, QString()));
}

void ReportConicityTest::formTextsAreTextInScripts()
{
    // What the user types into the form is an answer like any other: text, never script.
    ConicityReport fields(m_dataFolder->path());
    // Each text looks like a script expression that would print 42 if it were evaluated.
    ConicityReportForm form = sampleForm();
    form.operatorName = QStringLiteral("${6*7}");
    form.company = QStringLiteral("\"); 6*7; (\"");
    form.fileName = QStringLiteral("`+(6*7)+`");
    fields.setForm(form);
    QFile file(fields.templatePath());
    QVERIFY(file.open(QIODevice::WriteOnly));
    // A one-field template whose value wraps value1 to value3 in backtick, quote and ${} forms.
    // The value is HTML-escaped so that it stays a valid XML attribute, and A4Page comes from the
    // support header.
    file.write(QStringLiteral(R"t(<Reports><Report %1><ReportBand type="ReportTitle" height="20">)t"
                              R"t(<TContainerField left="0" top="0" width="700" height="20" value="%2"/></ReportBand></Report></Reports>)t")
                   .arg(A4Page, QStringLiteral("<`[value1]`>|<\"[value2]\">|<`${[value3]}`>").toHtmlEscaped())
                   .toUtf8());
    file.close();

    QWidget dialog;
    ReportEngine* report = fields.createReport(&dialog);
    connect(report, &ReportEngine::setValue, &fields, &ConicityReport::setValue);
    const QString pdf = m_dataFolder->filePath(QStringLiteral("out.pdf"));
    QVERIFY(report->printPDF(pdf));
    // The printed line must be exactly the three form texts joined by "|", and no script may fail.
    QCOMPARE(nonEmptyLines(pdfText(pdf)), QStringList{form.operatorName + '|' + form.company + '|' + form.fileName});
    QCOMPARE(report->failedScripts(), 0);
}

QTEST_MAIN(ReportConicityTest)
#include "ReportConicityTest.moc"
