/*
 * Renders report templates to PDF through ReportEngine and reads the text or pixels back to check
 * scripts, aggregates, highlighting and script failures. Each test builds its template from band
 * strings, answers the engine's placeholder look-ups through its setValue signal, then calls
 * loadReport and printPDF, in that order, and inspects the PDF written into a temporary directory
 * that init makes fresh for every test. Some tests reuse one engine for a second report to show
 * that failure counts and time budgets start again. Scripts that could end the process run their
 * whole render in a child process.
 */
#include "ChildProcess.h"
#include "ReportTestSupport.h"

#include "report/ReportEngine.h"

#include <QApplication>
#include <QFile>
#include <QProgressDialog>
#include <QPushButton>
#include <QThread>
#include <QTimer>
#include <QTemporaryDir>
#include <QtTest>

#include <algorithm>
#include <functional>

namespace {


// Builds one band holding a single field 700 wide and 20 high at the band's top left. The value
// and both attribute strings go into the XML as they are, so callers pass values already escaped,
// for example "&lt;SUM([y])&gt;" for a script in angle brackets.
QString band(const QString& type, const QString& value, const QString& bandAttributes = QString(),
             const QString& fieldAttributes = QString())
{
    // The four-argument arg fills %1 to %4 in one pass, so a "%2" inside the type is not replaced
    // again. The extra attributes land in the band tag (%3) and in the field tag (%4).
    return QStringLiteral(R"t(<ReportBand type="%1" height="20" %3><TContainerField left="0" top="0" width="700" )t"
                          R"t(height="20" value="%2" %4/></ReportBand>)t")
        .arg(type, value, bandAttributes, fieldAttributes);
}

// Every look-up the engine raises goes to answer with its record number and placeholder name; the
// page argument of the signal is ignored here.
void answerWith(ReportEngine& engine, std::function<QString(int recNo, const QString& name)> answer)
{
    QObject::connect(&engine, &ReportEngine::setValue,
                     [answer](int& recNo, QString& name, QVariant& value, int) {
                         const QString text = answer(recNo, name);
                         // A null string leaves the engine's value untouched, so answer functions
                         // return QString() for names they don't know. An empty but non-null
                         // string would set an empty value.
                         if (!text.isNull())
                             value = text;
                     });
}

// A template of several page definitions, each given as its bands; its path.
QString writeReportPages(const QTemporaryDir& dir, const QStringList& pages)
{
    // Each entry of pages becomes one Report element with the A4Page attributes, all inside a
    // single Reports root.
    QString xml = QStringLiteral("<Reports>");
    for (const QString& bands : pages)
        xml += QStringLiteral("<Report %1>%2</Report>").arg(A4Page, bands);
    xml += QStringLiteral("</Reports>");
    // Always pages.xml in the given directory, so a later call in the same test overwrites it;
    // failure sites from such templates name this file.
    const QString path = dir.filePath(QStringLiteral("pages.xml"));
    QFile file(path);
    // If the file can't be opened the path comes back empty.
    if (!file.open(QIODevice::WriteOnly))
        return QString();
    file.write(xml.toUtf8());
    return path;
}

// Every answer of page definition p is recNo * 1.5 + p * 100.
void answerPerPage(ReportEngine& engine)
{
    // The page argument tells the definitions apart. For 3 records on definition 0 the answers are
    // 0, 1.5 and 3, summing to 4.5; for 5 records on definition 1 they are 100, 101.5, 103, 104.5
    // and 106, summing to 515. The name g gives a new group every three records: records 0 to 2
    // answer 0, 3 to 5 answer 1.
    QObject::connect(&engine, &ReportEngine::setValue, [](int& recNo, QString& name, QVariant& value, int page) {
        if (name == QLatin1String("g"))
            value = QString::number(recNo / 3);
        else
            value = QString::number(recNo * 1.5 + page * 100);
    });
}

// y = 1 .. 24 for the records; g changes every six records.
QString measured(int recNo, const QString& name)
{
    // Record numbers start at 0, so record 0 answers y = 1. Integer division puts records 0 to 5
    // in group 0 and 18 to 23 in group 3, four groups for 24 records.
    if (name == QLatin1String("y"))
        return QString::number(recNo + 1);
    if (name == QLatin1String("g"))
        return QString::number(recNo / 6);
    return QString();
}

bool isRed(QRgb pixel)
{
    // A pixel counts as red only when red is strong and both other channels are low, so black text
    // and grey edges don't count.
    return qRed(pixel) > 150 && qGreen(pixel) < 110 && qBlue(pixel) < 110;
}

bool isInk(QRgb pixel)
{
    // The test counts a pixel as ink when it is either dark or red, so red text adds to the ink of
    // its row whatever its grey level.
    return qGray(pixel) < 160;
}

} // namespace

// Scripts, aggregates and highlighting as they come out in the PDF.
class ReportScriptingTest : public QObject
{
    Q_OBJECT

private slots:
    // QtTest calls init before each test slot, and each slot ending in _data supplies the rows
    // that its namesake test runs once each.
    void init();

    void aggregatesOverPageAndGroups();
    void aggregatesBelongToTheirPageDefinition_data();
    void aggregatesBelongToTheirPageDefinition();
    void repeatedPageHeaderAggregatesOverThePage();
    void drawingStartsFromFreshScriptState();
    void highlightingStylesItsRecords();
    void failingScriptsWarnOnceAndEndTheRender();
    void printingDecidedByScript();
    void endlessConversionsEndTheirPart_data();
    void endlessConversionsEndTheirPart();
    void scriptsShareATotalTimeLimit();
    void failedPartsAreCountedOnce_data();
    void failedPartsAreCountedOnce();
    void failureNamesTemplatePageAndField_data();
    void failureNamesTemplatePageAndField();
    void answersArePrintedAsTheirText_data();
    void answersArePrintedAsTheirText();
    void builtInsThatWouldEndTheProgram_data();
    void builtInsThatWouldEndTheProgram();
    void cancelEndsAScriptInsideOneBuiltInCall();
    void bothPassesSeeTheSameEngine_data();
    void bothPassesSeeTheSameEngine();
    void givenUpScriptKeepsTheRecordsBeforeIt_data();
    void givenUpScriptKeepsTheRecordsBeforeIt();
    void totalsOfTheTemplatesFieldsAreTheProgramsWork_data();
    void totalsOfTheTemplatesFieldsAreTheProgramsWork();

private:
    // The PDF always goes to out.pdf inside the current test's temporary directory.
    QString pdfPath() const { return m_dir->filePath(QStringLiteral("out.pdf")); }

    // Replaced in init, which deletes the previous test's directory together with its templates
    // and PDF.
    QScopedPointer<QTemporaryDir> m_dir;
};

void ReportScriptingTest::init()
{
    // The reset creates a fresh directory before the old one is destroyed; QVERIFY fails the test
    // at once if the new one could not be made.
    m_dir.reset(new QTemporaryDir);
    QVERIFY(m_dir->isValid());
}

void ReportScriptingTest::aggregatesOverPageAndGroups()
{
    ReportEngine engine;
    // recordCount holds one record count per page definition; here the single definition gets 24
    // records.
    engine.recordCount << 24;
    answerWith(engine, measured);
    QVERIFY(engine.loadReport(writeReportTemplate(*m_dir,
        band("DataGroupHeader", "head &lt;SUM([y])&gt;", R"(groupingField="g")") + band("MasterData", "y=[y]")
        + band("DataGroupFooter", "sum &lt;SUM([y])&gt; avg &lt;AVG(&quot;y&quot;)&gt; n &lt;COUNT([y])&gt;")
        + band("MasterFooter", "all &lt;SUM([y])&gt; &lt;COUNT(&quot;y&quot;)&gt;")
        + band("ReportSummary", "&lt;SUM(&quot;y&quot;)&gt; &lt;AVG([y])&gt; &lt;COUNT([y])&gt;"))));
    QVERIFY(engine.printPDF(pdfPath()));

    const QStringList lines = nonEmptyLines(pdfPages(pdfPath()).value(0));
    // Four groups, each with a header, six records and a footer, make 32 lines, plus the master
    // footer and the summary.
    QCOMPARE(lines.size(), 4 * 8 + 2);
    QStringList totals;
    for (const QString& line : lines) {
        if (!line.startsWith(QLatin1String("y=")))
            totals << line;
    }
    // Group 0 has y from 1 to 6: sum 21, average 3.5. The following groups sum to 57, 93 and 129,
    // and over all 24 records y sums to 300 with average 12.5. The group header already shows its
    // group's sum although it comes before the group's records.
    QCOMPARE(totals, QStringList({"head 21", "sum 21 avg 3.5 n 6", "head 57", "sum 57 avg 9.5 n 6", "head 93",
                                  "sum 93 avg 15.5 n 6", "head 129", "sum 129 avg 21.5 n 6", "all 300 24",
                                  "300 12.5 24"}));
}

void ReportScriptingTest::aggregatesBelongToTheirPageDefinition_data()
{
    QTest::addColumn<QList<int>>("records");
    QTest::addColumn<QStringList>("expected"); // title and page header, then summary, of each definition

    // Definition 0 sums 0 + 1.5 + 3 = 4.5 over 3 records; definition 1 adds 100 to each of its 5
    // answers and sums to 515.
    QTest::newRow("3 and 5 records") << QList<int>{3, 5}
                                     << QStringList({"title 4.5 3", "header 4.5 3", "summary 4.5 3",
                                                     "title 515 5", "header 515 5", "summary 515 5"});
    // 14 records give 1.5 × (0 + … + 13) = 136.5; 3 records on definition 1 give 4.5 + 300 =
    // 304.5.
    QTest::newRow("14 and 3 records") << QList<int>{14, 3}
                                      << QStringList({"title 136.5 14", "header 136.5 14", "summary 136.5 14",
                                                      "title 304.5 3", "header 304.5 3", "summary 304.5 3"});
}

void ReportScriptingTest::aggregatesBelongToTheirPageDefinition()
{
    QFETCH(QList<int>, records);
    QFETCH(QStringList, expected);

    // Both definitions aggregate the same field over the same record numbers.
    const QString bands = band("ReportTitle", "title &lt;SUM([v])&gt; &lt;COUNT([v])&gt;")
        + band("PageHeader", "header &lt;SUM([v])&gt; &lt;COUNT([v])&gt;")
        + band("MasterData", "v=[v]")
        + band("ReportSummary", "summary &lt;SUM(&quot;v&quot;)&gt; &lt;COUNT(&quot;v&quot;)&gt;");
    ReportEngine engine;
    // One count per definition, in the order the definitions appear in the template.
    engine.recordCount = records;
    answerPerPage(engine);
    QVERIFY(engine.loadReport(writeReportPages(*m_dir, {bands, bands})));
    QVERIFY(engine.printPDF(pdfPath()));

    QStringList totals;
    // Lines are collected over every PDF page, so the order of totals follows the page order of
    // both definitions.
    for (const QString& page : pdfPages(pdfPath())) {
        for (const QString& line : nonEmptyLines(page)) {
            if (!line.startsWith(QLatin1String("v=")))
                totals << line;
        }
    }
    QCOMPARE(totals, expected);
}

void ReportScriptingTest::repeatedPageHeaderAggregatesOverThePage()
{
    // The second group's tall header starts a new page; the header repeated there still
    // sums the page definition's six records, not the group's three.
    ReportEngine engine;
    // The six answers are 0, 1.5, 3, 4.5, 6 and 7.5 (page 0), summing to 22.5. g splits them into
    // two groups of three, summing to 4.5 and 18.
    engine.recordCount << 6;
    answerPerPage(engine);
    QVERIFY(engine.loadReport(writeReportTemplate(*m_dir,
        band("PageHeader", "header &lt;SUM([v])&gt; &lt;COUNT([v])&gt;")
        + QStringLiteral(R"t(<ReportBand type="DataGroupHeader" height="600" groupingField="g">)t"
                         R"t(<TContainerField left="0" top="0" width="700" height="20" value="group &lt;SUM([v])&gt;"/>)t"
                         R"t(</ReportBand>)t")
        + band("MasterData", "v=[v]") + band("DataGroupFooter", "end &lt;SUM([v])&gt;"))));
    QVERIFY(engine.printPDF(pdfPath()));

    const QStringList pages = pdfPages(pdfPath());
    // The 600-high group header does not fit after the first group, so the second group begins on
    // page 2.
    QCOMPARE(pages.size(), 2);
    QCOMPARE(nonEmptyLines(pages.at(0)),
             QStringList({"header 22.5 6", "group 4.5", "v=0", "v=1.5", "v=3", "end 4.5"}));
    QCOMPARE(nonEmptyLines(pages.at(1)),
             QStringList({"header 22.5 6", "group 18", "v=4.5", "v=6", "v=7.5", "end 18"}));
}

void ReportScriptingTest::bothPassesSeeTheSameEngine_data()
{
    QTest::addColumn<QString>("failing");

    // An endless loop that the engine itself can interrupt.
    QTest::newRow("interrupted by the engine") << "while (true) {}";
    // Upper-casing 2^21 sharp s characters, one built-in call that the engine can't interrupt, so
    // it only ends with its engine.
    QTest::newRow("ended with its engine") << "'\\u00df'.repeat(1 << 21).toUpperCase().length";
}

void ReportScriptingTest::bothPassesSeeTheSameEngine()
{
    // After a script that took too long, the scripts see a fresh engine in the measuring pass
    // and in the drawing pass alike: the band measured is the band drawn, and "of N" counts
    // the pages there are.
    QFETCH(QString, failing);

    ReportEngine engine;
    engine.recordCount << 1;
    // The title's first field sets k and its second field fails. The record prints "fresh" while k
    // is undefined and otherwise a text of 799 repetitions that autoHeight would grow into more
    // pages; the 600-high summary and the page footer make the page count depend on which text was
    // measured.
    QVERIFY(engine.loadReport(writeReportTemplate(*m_dir,
        QStringLiteral(R"t(<ReportBand type="ReportTitle" height="40">)t"
                       R"t(<TContainerField left="0" top="0" width="700" height="20" value="&lt;var k = 5; 'set'&gt;"/>)t"
                       R"t(<TContainerField left="0" top="20" width="700" height="20" value="&lt;%1&gt;"/>)t"
                       R"t(</ReportBand>)t"
                       R"t(<ReportBand type="MasterData" height="40"><TContainerField left="0" top="0" width="760" )t"
                       R"t(height="40" autoHeight="1" )t"
                       R"t(value="&lt;typeof k == 'undefined' ? 'fresh' : Array(800).join('wheel rail ')&gt;"/>)t"
                       R"t(</ReportBand>)t"
                       R"t(<ReportBand type="ReportSummary" height="600">)t"
                       R"t(<TContainerField left="0" top="0" width="760" height="40" value="Summary"/></ReportBand>)t"
                       R"t(<ReportBand type="PageFooter" height="40"><TContainerField left="0" top="0" width="760" )t"
                       R"t(height="40" value="page &lt;Page&gt; of &lt;TotalPages&gt;"/></ReportBand>)t")
            .arg(failing.toHtmlEscaped()))));
    MessageCapture warnings;
    QVERIFY(engine.printPDF(pdfPath()));
    QCOMPARE(engine.failedScripts(), 1);

    const QStringList pages = pdfPages(pdfPath());
    // The page count the engine reports has to match the pages in the file, and each footer must
    // name its own number and that same total.
    QCOMPARE(pages.size(), engine.pageCount());
    for (int page = 1; page <= pages.size(); ++page)
        QVERIFY2(pages.at(page - 1).contains(QStringLiteral("page %1 of %2").arg(page).arg(pages.size())),
                 qPrintable(pages.at(page - 1)));
    // "fresh" present and "wheel" absent on every page shows that no pass kept k from before the
    // failure.
    QVERIFY(pages.join(QString()).contains(QLatin1String("fresh")));
    QVERIFY(!pages.join(QString()).contains(QLatin1String("wheel")));
}

void ReportScriptingTest::givenUpScriptKeepsTheRecordsBeforeIt_data()
{
    QTest::addColumn<QString>("endlessAt"); // the value of y where the script never ends
    QTest::addColumn<int>("printed");       // records before it

    // Record k answers y = k / 100, so the fifth record answers 0.05 and its script never ends;
    // the four records before it print.
    QTest::newRow("the fifth of 20 records") << "0.05" << 4;
    // The twentieth and last record answers 0.2, leaving 19 printed.
    QTest::newRow("the last of 20 records") << "0.2" << 19;
}

void ReportScriptingTest::givenUpScriptKeepsTheRecordsBeforeIt()
{
    // The records before the one where the script is given up printed in the measuring pass;
    // the drawing pass prints them too, and refuses the script only from there on.
    QFETCH(QString, endlessAt);
    QFETCH(int, printed);

    ReportEngine engine;
    engine.recordCount << 20;
    // The name is ignored: every placeholder answers the record's y.
    answerWith(engine, [](int recNo, const QString&) { return QString::number((recNo + 1) / 100.0); });
    QVERIFY(engine.loadReport(writeReportTemplate(
        *m_dir, band("MasterData", QStringLiteral("&lt;[y] == %1 ? (function () { for (;;); })() : [y] * 100&gt;")
                                       .arg(endlessAt)))));
    MessageCapture messages;
    QVERIFY(engine.printPDF(pdfPath()));
    QStringList expected;
    for (int record = 1; record <= printed; ++record)
        expected << QString::number(record);
    // Only the records before the given-up one print; the given-up record and any after it leave
    // no line.
    QCOMPARE(nonEmptyLines(pdfText(pdfPath())), expected);
    QVERIFY2(engine.firstScriptFailure().endsWith(QLatin1String("did not end within 1000 ms")),
             qPrintable(engine.firstScriptFailure()));
    // One warning although both passes reach the endless script.
    QCOMPARE(messages.reportWarnings.size(), 1);
}

void ReportScriptingTest::totalsOfTheTemplatesFieldsAreTheProgramsWork_data()
{
    QTest::addColumn<QString>("expression");
    QTest::addColumn<QString>("expected"); // printed, or how the script failed

    // Summing y from 1 to 24 gives 300.
    QTest::newRow("a field in brackets") << "SUM([slow])" << "300";
    // The same sum asked for by a name in quotes is expected to fail on the per-script limit.
    QTest::newRow("a name the template does not show") << "SUM('slow')" << "did not end within 1000 ms";
}

void ReportScriptingTest::totalsOfTheTemplatesFieldsAreTheProgramsWork()
{
    // The program answers slowly: its totals take longer than a script's limit and its grace.
    // For a field the template shows, they are the program's work; for any other name, the
    // script pays for them.
    QFETCH(QString, expression);
    QFETCH(QString, expected);

    constexpr int Records = 24;
    ReportEngine engine;
    engine.recordCount << Records;
    answerWith(engine, [](int recNo, const QString&) {
        // 1700 / 24 is 70 ms in integer division, so 24 look-ups take about 1680 ms, past the 1000
        // ms limit of one script.
        QThread::msleep(1700 / Records);
        return QString::number(recNo + 1);
    });
    QVERIFY(engine.loadReport(writeReportTemplate(
        *m_dir, band("ReportTitle", QStringLiteral("&lt;%1&gt;").arg(expression.toHtmlEscaped())))));
    MessageCapture messages;
    QVERIFY(engine.printPDF(pdfPath()));
    // Which branch runs is decided by the engine's failure count, so each row states either the
    // printed text or the ending of the failure message.
    if (engine.failedScripts() == 0) {
        QCOMPARE(nonEmptyLines(pdfText(pdfPath())), QStringList{expected});
    } else {
        QVERIFY2(engine.firstScriptFailure().endsWith(expected), qPrintable(engine.firstScriptFailure()));
        QCOMPARE(nonEmptyLines(pdfText(pdfPath())), QStringList());
    }
}

void ReportScriptingTest::drawingStartsFromFreshScriptState()
{
    // A running total kept in a script variable: the measuring pass must not have added to it.
    ReportEngine engine;
    engine.recordCount << 5;
    answerWith(engine, measured);
    QVERIFY(engine.loadReport(writeReportTemplate(*m_dir,
        band("MasterData", "&lt;LineNo&gt;: &lt;var t = (typeof t === 'undefined' ? 0 : t) + [y]; t&gt;")
        + band("ReportSummary", "total &lt;t&gt;"))));
    QVERIFY(engine.printPDF(pdfPath()));
    // Running totals 1, 3, 6, 10 and 15; had the measuring pass already added, drawing would start
    // from 15.
    QCOMPARE(nonEmptyLines(pdfPages(pdfPath()).value(0)),
             QStringList({"1: 1", "2: 3", "3: 6", "4: 10", "5: 15", "total 15"}));
}

void ReportScriptingTest::highlightingStylesItsRecords()
{
    // 24 rows of 40 units, all the same word; records with y > 20 bold and red.
    ReportEngine engine;
    engine.recordCount << 24;
    answerWith(engine, measured);
    QVERIFY(engine.loadReport(writeReportTemplate(*m_dir, QStringLiteral(
        R"t(<ReportBand type="MasterData" height="40"><TContainerField left="0" top="0" width="400" height="40" )t"
        R"t(value="Wheelset" fontSize="16" highlighting="bold: [y] &gt; 20; fontColor=rgba(255,0,0,255): [y] &gt; 20"/>)t"
        R"t(</ReportBand>)t"))));
    QVERIFY(engine.printPDF(pdfPath()));

    const int dpi = 96;
    const QImage page = pdfPageImage(pdfPath(), dpi);
    QVERIFY(!page.isNull());
    // Per-row counts of red and of inked pixels, indexed by record number from 0.
    QVector<int> red(24);
    QVector<int> ink(24);
    for (int row = 0; row < 24; ++row) {
        // pagePixels is used to map template units to pixel coordinates at the given dpi; the +1
        // and −1 keep one pixel away from each row's edges, so each count stays inside its own
        // 40-unit row.
        for (int y = pagePixels(row * 40, dpi) + 1; y < pagePixels((row + 1) * 40, dpi) - 1; ++y) {
            for (int x = pagePixels(0, dpi); x < pagePixels(400, dpi); ++x) {
                const QRgb pixel = page.pixel(x, y);
                red[row] += isRed(pixel) ? 1 : 0;
                ink[row] += isInk(pixel) || isRed(pixel) ? 1 : 0;
            }
        }
    }
    for (int row = 0; row < 24; ++row) {
        // Row index 20 is the first with y = 21, so rows 20 to 23 must carry red and the others
        // none.
        const bool highlighted = row + 1 > 20;
        QVERIFY2((red.at(row) > 0) == highlighted, qPrintable(QStringLiteral("row %1: %2 red").arg(row).arg(red.at(row))));
        QVERIFY(ink.at(row) > 0);
        // Bold lays down more ink than the same word in plain weight.
        if (highlighted)
            QVERIFY2(ink.at(row) > ink.at(0) * 1.1, qPrintable(QStringLiteral("%1 vs %2").arg(ink.at(row)).arg(ink.at(0))));
    }
}

void ReportScriptingTest::failingScriptsWarnOnceAndEndTheRender()
{
    ReportEngine engine;
    engine.recordCount << 3;
    // "1 +" is a syntax error, and the records' loop never ends.
    QVERIFY(engine.loadReport(writeReportTemplate(*m_dir, band("ReportTitle", "t=&lt;1 +&gt;;")
                                                          + band("MasterData", "r&lt;LineNo&gt;=&lt;while(true){}&gt;;"))));
    MessageCapture messages;
    QVERIFY(engine.printPDF(pdfPath()));

    // A failed script prints as empty text while the text around it stays, and all three records
    // still print.
    QCOMPARE(nonEmptyLines(pdfPages(pdfPath()).value(0)), QStringList({"t=;", "r1=;", "r2=;", "r3=;"}));
    // One warning per failing site, the title's first and then the record's, although the loop
    // runs for three records.
    QCOMPARE(messages.reportWarnings.size(), 2);
    QVERIFY2(messages.reportWarnings.at(0).contains(QLatin1String("ReportTitle band"))
                 && messages.reportWarnings.at(0).contains(QLatin1String("SyntaxError")),
             qPrintable(messages.reportWarnings.at(0)));
    QVERIFY2(messages.reportWarnings.at(1).contains(QLatin1String("MasterData band"))
                 && messages.reportWarnings.at(1).contains(QLatin1String("did not end")),
             qPrintable(messages.reportWarnings.at(1)));
}

void ReportScriptingTest::printingDecidedByScript()
{
    // Only the group footer whose sum passes 100 shows its mark.
    ReportEngine engine;
    engine.recordCount << 24;
    answerWith(engine, measured);
    // Only footers print here. Group sums are 21, 57, 93 and 129, so only group 3 passes 100.
    QVERIFY(engine.loadReport(writeReportTemplate(*m_dir,
        band("DataGroupHeader", "group [g]", R"(groupingField="g")")
        + band("DataGroupFooter", "large", QString(), R"(printing="SUM([y]) &gt; 100")"))));
    QVERIFY(engine.printPDF(pdfPath()));
    QCOMPARE(nonEmptyLines(pdfPages(pdfPath()).value(0)),
             QStringList({"group 0", "group 1", "group 2", "group 3", "large"}));
}

void ReportScriptingTest::endlessConversionsEndTheirPart_data()
{
    QTest::addColumn<QString>("field"); // attributes of the field under test
    QTest::addColumn<QString>("expected");

    const QString loop = QStringLiteral("function () { while (true) {} }");
    const auto value = [](const QString& expression) {
        // The expression is wrapped in angle brackets and the whole is escaped for the XML
        // attribute.
        return QStringLiteral(R"(value="x=%1;")").arg(QString(QLatin1Char('<') + expression + QLatin1Char('>')).toHtmlEscaped());
    };
    // The result is an object whose toString never returns, so converting it to text hangs.
    QTest::newRow("field converted to text") << value(QStringLiteral("({toString: %1})").arg(loop)) << "x=;";
    // The thrown object hangs when the failure is turned into text.
    QTest::newRow("thrown object") << value(QStringLiteral("throw {toString: %1}").arg(loop)) << "x=;";
    // Every property read on the proxy calls the endless get trap.
    QTest::newRow("proxy") << value(QStringLiteral("new Proxy({}, {get: %1})").arg(loop)) << "x=;";
    // valueOf never returns when the printing condition is read; the field still prints its value.
    QTest::newRow("printing") << QStringLiteral(R"t(value="shown" printing="({valueOf: %1})")t").arg(loop) << "shown";
    QTest::newRow("highlighting") << QStringLiteral(R"t(value="styled" highlighting="bold: ({valueOf: %1})")t").arg(loop)
                                  << "styled";
}

void ReportScriptingTest::endlessConversionsEndTheirPart()
{
    QFETCH(QString, field);
    QFETCH(QString, expected);

    ReportEngine engine;
    QVERIFY(engine.loadReport(writeReportTemplate(*m_dir, QStringLiteral(
        R"t(<ReportBand type="ReportTitle" height="40"><TContainerField left="0" top="0" width="700" height="20" %1/>)t"
        R"t(<TContainerField left="0" top="20" width="700" height="20" value="after"/></ReportBand>)t").arg(field))));
    MessageCapture messages;
    QVERIFY(engine.printPDF(pdfPath()));
    // The second field "after" shows that the band went on after the hung field.
    QCOMPARE(nonEmptyLines(pdfPages(pdfPath()).value(0)), QStringList({expected, "after"}));
    QCOMPARE(engine.failedScripts(), 1);
    QVERIFY2(engine.firstScriptFailure().endsWith(QLatin1String("did not end within 1000 ms")),
             qPrintable(engine.firstScriptFailure()));

    // The engine goes on with the next report.
    QVERIFY(engine.loadReport(writeReportTemplate(*m_dir, band("ReportTitle", "&lt;6 * 7&gt;"))));
    // The same engine renders a new report: 6 * 7 prints as 42.
    QVERIFY(engine.printPDF(pdfPath()));
    QCOMPARE(nonEmptyLines(pdfPages(pdfPath()).value(0)), QStringList{"42"});
    // The failure count and the first failure message start again with each render.
    QCOMPARE(engine.failedScripts(), 0);
    QVERIFY(engine.firstScriptFailure().isEmpty());
}

void ReportScriptingTest::scriptsShareATotalTimeLimit()
{
    // A known earlier PDF sits at the output path, so the test can tell whether a failed render
    // replaced it.
    QVERIFY(writeEarlierReport(pdfPath()));

    // Each record's script keeps well within its own limit; 24 of them do not keep within the total.
    ViewerCatcher viewer;
    ReportEngine engine;
    engine.recordCount << 24;
    answerWith(engine, measured);
    QVERIFY(engine.loadReport(writeReportTemplate(*m_dir,
        band("MasterData", "&lt;var s = Date.now(); while (Date.now() - s &lt; 600) {} [y]&gt;"))));
    MessageCapture messages;
    // printPDF is asked with its second argument true, and ViewerCatcher records anything opened.
    QCOMPARE(engine.printPDF(pdfPath(), true), false);
    QCOMPARE(engine.errorString(), QStringLiteral("The report's scripts took longer than 5 s in all"));
    // The failed render leaves the earlier file byte for byte and nothing is opened.
    QCOMPARE(fileBytes(pdfPath()), EarlierReport);
    QVERIFY(viewer.opened.isEmpty());
    QCOMPARE(messages.reportWarnings.size(), 1);
    QVERIFY2(messages.reportWarnings.first().endsWith(QLatin1String("took longer than 5000 ms in all")),
             qPrintable(messages.reportWarnings.first()));

    // The next render has its own time.
    QVERIFY(engine.loadReport(writeReportTemplate(*m_dir, band("MasterData", "&lt;[y] * 2&gt;"))));
    // Doubling y costs almost nothing, so all 24 records print within the new render's budget.
    QVERIFY(engine.printPDF(pdfPath()));
    QCOMPARE(nonEmptyLines(pdfPages(pdfPath()).value(0)).size(), 24);
}

void ReportScriptingTest::failedPartsAreCountedOnce_data()
{
    QTest::addColumn<int>("bandHeight");
    QTest::addColumn<int>("pages");

    // 400-unit records break the page; the record that moves is evaluated again on the new page.
    QTest::newRow("one page") << 20 << 1;
    // Three 400-unit records can't share one page, so one moves and is run again on the next page.
    QTest::newRow("page breaks") << 400 << 2;
}

void ReportScriptingTest::failedPartsAreCountedOnce()
{
    QFETCH(int, bandHeight);
    QFETCH(int, pages);

    // The title's script fails, as does record 1's text and every record's printing condition;
    // a condition that is no number is no failure.
    ReportEngine engine;
    engine.recordCount << 3;
    answerWith(engine, measured);
    // Failures counted: the title's syntax error, record 2's ReferenceError for "missing", and the
    // printing condition "[y] +" for each of three records, five in all. The condition 'text'
    // evaluates but is not a number, so it adds none.
    QVERIFY(engine.loadReport(writeReportTemplate(*m_dir,
        band("ReportTitle", "t=&lt;1 +&gt;;")
        + QStringLiteral(R"t(<ReportBand type="MasterData" height="%1">)t"
                         R"t(<TContainerField left="0" top="0" width="300" height="20" value="r=&lt;[y] == 2 ? missing : [y]&gt;;"/>)t"
                         R"t(<TContainerField left="400" top="0" width="300" height="20" value="p" printing="[y] +"/>)t"
                         R"t(<TContainerField left="0" top="20" width="300" height="20" value="q" printing="'text'"/>)t"
                         R"t(</ReportBand>)t").arg(bandHeight))));
    QVERIFY(engine.printPDF(pdfPath()));
    QCOMPARE(pdfPages(pdfPath()).size(), pages);
    // Five on both rows: re-running a moved record does not count its failures again.
    QCOMPARE(engine.failedScripts(), 5);
    QVERIFY2(engine.firstScriptFailure().contains(QLatin1String("ReportTitle band"))
                 && engine.firstScriptFailure().contains(QLatin1String("SyntaxError")),
             qPrintable(engine.firstScriptFailure()));
}

void ReportScriptingTest::failureNamesTemplatePageAndField_data()
{
    QTest::addColumn<QStringList>("pages"); // the bands of each page definition
    QTest::addColumn<int>("records");       // of the first page definition
    QTest::addColumn<QString>("site");      // how the first failure begins

    const QString broken = QStringLiteral("b=&lt;1 +&gt;;");
    // Site reads file, page, band type, field number counted from 1 and the field's value as
    // written with unescaped angle brackets, then the error name.
    QTest::newRow("title") << QStringList{band("ReportTitle", broken)} << 0
                           << R"(template.xml, page 1, ReportTitle band, field 1 "b=<1 +>;": SyntaxError)";
    QTest::newRow("second field of its band")
        << QStringList{QStringLiteral(R"t(<ReportBand type="PageHeader" height="40">)t"
                                      R"t(<TContainerField left="0" top="0" width="300" height="20" value="fine"/>)t"
                                      R"t(<TContainerField left="0" top="20" width="300" height="20" value="%1"/>)t"
                                      R"t(</ReportBand>)t").arg(broken)}
        << 0 << R"(template.xml, page 1, PageHeader band, field 2 "b=<1 +>;": SyntaxError)";
    // Each 700-unit record fills most of a page: the second record is on the second page.
    QTest::newRow("record on the second page")
        << QStringList{QStringLiteral(R"t(<ReportBand type="MasterData" height="700"><TContainerField left="0" top="0" )t"
                                      R"t(width="700" height="20" value="r=&lt;[y] == 2 ? missing : [y]&gt;;"/></ReportBand>)t")}
        << 2 << R"(template.xml, page 2, MasterData band, field 1 "r=<[y] == 2 ? missing : [y]>;": ReferenceError)";
    // Two definitions go to pages.xml instead of template.xml; the broken title belongs to the
    // second definition and is named page 2.
    QTest::newRow("second page definition") << QStringList{band("ReportTitle", "fine"), band("ReportTitle", broken)} << 0
                                            << R"(pages.xml, page 2, ReportTitle band, field 1 "b=<1 +>;": SyntaxError)";
}

void ReportScriptingTest::failureNamesTemplatePageAndField()
{
    QFETCH(QStringList, pages);
    QFETCH(int, records);
    QFETCH(QString, site);

    ReportEngine engine;
    engine.recordCount << records;
    answerWith(engine, measured);
    // A single definition goes through writeReportTemplate, more than one through
    // writeReportPages, which is what sets the file name in the expected site.
    const QString path = pages.size() == 1 ? writeReportTemplate(*m_dir, pages.first()) : writeReportPages(*m_dir, pages);
    QVERIFY(engine.loadReport(path));
    MessageCapture messages;
    QVERIFY(engine.printPDF(pdfPath()));

    // Each row has exactly one broken field, so one failure.
    QCOMPARE(engine.failedScripts(), 1);
    QVERIFY2(engine.firstScriptFailure().startsWith(site), qPrintable(engine.firstScriptFailure()));
    // The log says it alike.
    QVERIFY2(std::any_of(messages.reportWarnings.cbegin(), messages.reportWarnings.cend(),
                         [&site](const QString& warning) { return warning.startsWith(site); }),
             qPrintable(messages.reportWarnings.join(QLatin1Char('\n'))));
}

void ReportScriptingTest::answersArePrintedAsTheirText_data()
{
    QTest::addColumn<QStringList>("expressions"); // one field each
    QTest::addColumn<QStringList>("printed");     // each field's line, with the answers named in braces

    // The placeholders sit in template literals, double and single-quoted strings and a
    // concatenation; each must print as the answer's text with nothing evaluated inside it.
    QTest::newRow("in every kind of literal")
        << QStringList{"<`[x]`>", "<`[r]`>", "<`${'[q]'}`>", "<\"[q]\">", "<'[q]' + [x]>"}
        << QStringList{"{x}", "{r}", "{q}", "{q}", "{q}{x}"};
    // Where code around an answer makes "/" divide or start a regular expression, and where a
    // template's text goes on.
    QTest::newRow("in code and templates")
        << QStringList{"<var i = 4; i++ / 2 + [q]>",
                       "<var j = 4; j-- / 2 + [q]>",
                       "<var v = {valueOf: function () { return 8 }} / 2; v + [q]>",
                       "<var o = {in: 8}; o.in / 4 + [q]>",
                       "<var o = {await: 8}; o.await / 2 + [q]>",
                       "<1. / 2 + [q]>",
                       QString::fromUtf8("<var \xF0\x9D\x91\xA5 = 6; \xF0\x9D\x91\xA5 / 3 + [q]>"),
                       "<`${1}[q]`>",
                       "<String.raw`[q]`>",
                       "<if (1) {} /^a/.test('a') && [q]>"}
        << QStringList{"2{q}", "2{q}", "4{q}", "2{q}", "4{q}", "0.5{q}", "2{q}", "1{q}", "{q}", "{q}"};
}

void ReportScriptingTest::answersArePrintedAsTheirText()
{
    QFETCH(QStringList, expressions);
    QFETCH(QStringList, printed);

    // Answers that read as script print as the text they are.
    const QHash<QString, QString> answers = {
        {"x", "${6*7}"},
        {"r", "${\"x\".repeat(1<<30)}"},
        {"q", "'it''s' \"so\" `it` \\ ${1} a/b/"},
    };
    // One field per expression, stacked 20 units apart; the band is made just tall enough for all
    // of them.
    QString fields;
    for (int i = 0; i < expressions.size(); ++i) {
        fields += QStringLiteral(R"t(<TContainerField left="0" top="%1" width="700" height="20" value="%2"/>)t")
                      .arg(i * 20)
                      .arg(expressions.at(i).toHtmlEscaped());
    }
    ReportEngine engine;
    engine.recordCount << 2;
    // answers is captured by reference and outlives printPDF, which is the only time the engine
    // asks.
    answerWith(engine, [&answers](int, const QString& name) { return answers.value(name); });
    QVERIFY(engine.loadReport(writeReportTemplate(
        *m_dir, QStringLiteral(R"t(<ReportBand type="MasterData" height="%1">%2</ReportBand>)t")
                    .arg(expressions.size() * 20)
                    .arg(fields))));
    QVERIFY(engine.printPDF(pdfPath()));
    QStringList record;
    // The loop works on copies, replacing each {name} by the answer's exact text, so {x} expects
    // "${6*7}" literally, not 42.
    for (QString line : printed) {
        for (auto answer = answers.cbegin(); answer != answers.cend(); ++answer)
            line.replace(QLatin1Char('{') + answer.key() + QLatin1Char('}'), answer.value());
        record << line;
    }
    // Two records print the same lines twice; no script may fail.
    QCOMPARE(nonEmptyLines(pdfPages(pdfPath()).value(0)), record + record);
    QCOMPARE(engine.failedScripts(), 0);
}

void ReportScriptingTest::builtInsThatWouldEndTheProgram_data()
{
    QTest::addColumn<QString>("script");
    QTest::addColumn<QStringList>("outcomes"); // "ran", or what the failure says

    // 20,000 arrays each wrapping the previous one.
    const QString nested = QStringLiteral("var d = Array.of(); for (var i = 0; i < 20000; ++i) d = Array.of(d); ");
    const QString deepObjects = QStringLiteral("var o = {}; for (var i = 0; i < %1; ++i) o = {v: o}; ");
    const QStringList refused = {QStringLiteral("RangeError")};
    // Some take long enough (the engine's collector is slow on deep data) that a loaded machine
    // may stop them first: that is a failure too, and the program lives on either way.
    const QStringList refusedOrStopped = {QStringLiteral("RangeError"), QStringLiteral("did not end")};
    // Turning the nested arrays to text recurses past the engine's depth, which it refuses with a
    // RangeError.
    QTest::newRow("String of arrays nested 20,000 deep") << nested + "String(d)" << refused;
    // Joining an array that contains itself is expected to be refused with a RangeError.
    QTest::newRow("array holding itself") << "var a = Array.of(1); a.push(a); 'is ' + a" << refused;
    // 20,000 levels are refused or stopped, while 19,999 may run; the engine's depth limit sits
    // between them.
    QTest::newRow("JSON of objects nested 20,000 deep") << deepObjects.arg(20000) + "JSON.stringify(o)"
                                                        << refusedOrStopped;
    QTest::newRow("JSON of objects nested 19,999 deep") << deepObjects.arg(19999) + "JSON.stringify(o).length"
                                                        << QStringList{"ran", "did not end"};
    QTest::newRow("200,000 nested proxies") << "var p = {}; for (var i = 0; i < 200000; ++i) p = new Proxy(p, {}); p.x"
                                            << refusedOrStopped;
    QTest::newRow("proxy in its own prototype chain") << "var o = {}; Object.setPrototypeOf(o, new Proxy(o, {})); o.x"
                                                     << refused;
    QTest::newRow("regular expression of 25,000 nested groups")
        << "new RegExp('('.repeat(25000) + 'a' + ')'.repeat(25000)).test('a')"
        << QStringList{"ran", "did not end"};
    // The engine has no flat, so the call fails as a TypeError before any work.
    QTest::newRow("flat(Infinity), which this engine lacks") << nested + "d.flat(Infinity)" << QStringList{"TypeError"};
    // 2^29 repeats of two characters make 2^30 characters; padStart(2^30) and the join of 2^29 − 1
    // separators of two characters each are of that size too.
    QTest::newRow("repeat beyond any text") << R"("xy".repeat(1<<29))" << refused;
    QTest::newRow("padding beyond any text") << R"("x".padStart(1<<30))" << refused;
    QTest::newRow("join beyond any text") << "new Array(1<<29).join('xy')" << refused;

    // Built-ins the engine cannot interrupt, or that bring it down: they run in the engine's own
    // process, which is ended at the script's deadline or ends by itself.
    const QStringList endedOrOutOfMemory = {QStringLiteral("took too long"), QStringLiteral("ran out of memory")};
    // Outcomes of rows run in the engine's own process: ended at the deadline or out of memory.
    QTest::newRow("toUpperCase of two million sharp s") << R"("\u00df".repeat(1 << 21).toUpperCase().length)"
                                                       << endedOrOutOfMemory;
#if !defined(__SANITIZE_ADDRESS__)
    // Without its limit on memory (in the sanitizer build) these would take the machine's.
    const QString big = QStringLiteral(R"("x".repeat(1 << 28))");
    // GCC defines __SANITIZE_ADDRESS__ in AddressSanitizer builds, and there the rows up to the
    // #endif are left out.
    QTest::newRow("encodeURIComponent of 2^27 characters")
        << R"(encodeURIComponent("\u0800".repeat(1 << 27)).length)" << endedOrOutOfMemory;
    QTest::newRow("JSON of a text of 2^28 characters") << QStringLiteral("JSON.stringify(%1).length").arg(big)
                                                      << endedOrOutOfMemory;
    QTest::newRow("replace that quadruples 2^28 characters")
        << QStringLiteral(R"(%1.replace(/./g, "$&$&$&$&").length)").arg(big) << endedOrOutOfMemory;
    QTest::newRow("concat of four texts of 2^28 characters")
        << QStringLiteral("var s = %1; s.concat(s, s, s).length").arg(big) << endedOrOutOfMemory;
    QTest::newRow("split of 2^28 characters") << QStringLiteral(R"(%1.split("").length)").arg(big)
                                             << endedOrOutOfMemory;
    // A billion elements filled with zero.
    QTest::newRow("array of a billion") << "new Array(1e9).fill(0).length" << endedOrOutOfMemory;
#endif
}

void ReportScriptingTest::builtInsThatWouldEndTheProgram()
{
    QFETCH(QString, script);
    QFETCH(QStringList, outcomes);

    // On the stack of the calling thread each of these ends the process: in a child.
    const QString path = writeReportTemplate(*m_dir, band("ReportTitle", QStringLiteral("x=<%1>;").arg(script).toHtmlEscaped())
                                                         + band("ReportSummary", QStringLiteral("after")));
    // An empty path would mean the template could not be written.
    QVERIFY(!path.isEmpty());
    // A built-in that a loaded machine keeps busy past all the scripts' time stops the render:
    // the program lives on, and says so.
    constexpr int StoppedInAll = 4;
    // The render runs in a child. Its lambda's true is compared as 1, and 4 comes from the child's
    // own _exit, so rendered tells success, failure and stopped apart. The child writes the PDF
    // that the parent reads afterwards.
    const int rendered = testsupport::inChild([&] {
        ReportEngine engine;
        if (!engine.loadReport(path))
            return false;
        if (!engine.printPDF(pdfPath())) {
            // A stop for the total time only counts when the row allows "did not end"; _exit ends
            // the child at once with code 4.
            if (outcomes.contains(QLatin1String("did not end"))
                && engine.errorString().contains(QLatin1String("took longer than")))
                _exit(StoppedInAll);
            return false;
        }
        // No failure is right only where the row lists "ran".
        if (engine.failedScripts() == 0)
            return outcomes.contains(QLatin1String("ran"));
        // Otherwise exactly one failure, whose message must contain one of the row's reasons.
        return engine.failedScripts() == 1
            && std::any_of(outcomes.cbegin(), outcomes.cend(), [&engine](const QString& reason) {
                   return engine.firstScriptFailure().contains(reason);
               });
    });
    // A render stopped in all leaves no PDF to check, so the test ends here as passed.
    if (rendered == StoppedInAll)
        return;
    QCOMPARE(rendered, 1);
    const QStringList lines = nonEmptyLines(pdfPages(pdfPath()).value(0));
    QCOMPARE(lines.size(), 2);
    // A failed script prints as empty, so "x=;"; where it may have run its printed length is not
    // checked.
    if (!outcomes.contains(QLatin1String("ran")))
        QCOMPARE(lines.first(), QStringLiteral("x=;"));
    QCOMPARE(lines.last(), QStringLiteral("after"));
}

void ReportScriptingTest::cancelEndsAScriptInsideOneBuiltInCall()
{
    QVERIFY(writeEarlierReport(pdfPath()));

    // The first field starts the engine; the second runs one built-in call for minutes, which
    // no deadline inside the engine reaches.
    ViewerCatcher viewer;
    ReportEngine engine;
    // Progress is given a delay of 0 for this render.
    engine.setProgressDelay(0);
    QVERIFY(engine.loadReport(writeReportTemplate(*m_dir, QStringLiteral(
        R"t(<ReportBand type="ReportTitle" height="40"><TContainerField left="0" top="0" width="700" height="20" )t"
        R"t(value="&lt;1&gt;"/><TContainerField left="0" top="20" width="700" height="20" value="&lt;[n]; )t"
        R"t(Array.from({length: 1e7}, function (v, i) { return (i * 7919) % 1e7; }).sort().length&gt;"/>)t"
        R"t(</ReportBand>)t"))));
    // The user cancels at the first look-up once the second script is on its way: its
    // placeholder is answered just before it runs.
    QString label;
    // Only the look-up of n is answered, with 0. The second script asks for n just before it
    // starts, so this marks that it is about to run.
    QObject::connect(&engine, &ReportEngine::setValue, [&label](int&, QString& name, QVariant& value, int) {
        if (name != QLatin1String("n"))
            return;
        value = 0;
        // A zero-time single shot runs only once an event loop turns, which is after this look-up
        // has returned and while the second script is busy in its sort.
        QTimer::singleShot(0, [&label]() { cancelShownProgress(&label); });
    });
    MessageCapture messages;
    // A cancelled render returns false.
    QVERIFY(!engine.printPDF(pdfPath(), true));

    // Cancelling is no error: errorString stays empty, no warning is logged, the earlier PDF is
    // kept and no viewer opens.
    QVERIFY2(engine.errorString().isEmpty(), qPrintable(engine.errorString()));
    QVERIFY(!label.isEmpty());
    // Ended by the cancel, not at its deadline, which would have said so.
    QVERIFY2(messages.reportWarnings.isEmpty(), qPrintable(messages.reportWarnings.join(QLatin1Char('\n'))));
    QCOMPARE(fileBytes(pdfPath()), EarlierReport);
    QVERIFY(viewer.opened.isEmpty());
}

// QTEST_MAIN builds the application object and runs each private slot as a test; the moc include
// after it is needed because the Q_OBJECT class is declared in this file.
QTEST_MAIN(ReportScriptingTest)
#include "ReportScriptingTest.moc"
