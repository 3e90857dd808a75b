// Speed of a report whose records come from an SQLite query, with one SUM in its summary,
// against the same records answered by the program with no scripts at all; of diagrams that
// fill themselves from many records, each bar labelled with its share, which must grow with
// their bars no faster than the bars do; and of answers of millions of characters.

#include "BenchRatios.h"

#include "report/ReportEngine.h"

#include <QApplication>
#include <QFile>
#include <QRegularExpression>
#include <QSqlDatabase>
#include <QSqlQuery>
#include <QTemporaryDir>
#include <QVariant>

#include <benchmark/benchmark.h>

#include <cstdio>

namespace {

constexpr int RecordCount = 10000;

const char* const Bands =
    R"t(<ReportBand type="MasterData" height="30"><TContainerField left="0" top="0" width="400" height="30" )t"
    R"t(value="[name]"/><TContainerField left="400" top="0" width="300" height="30" value="[value]"/></ReportBand>)t"
    R"t(<ReportBand type="ReportSummary" height="30"><TContainerField left="0" top="0" width="700" height="30" )t"
    R"t(value="%1"/></ReportBand>)t";

QString recordName(int recNo)
{
    return QStringLiteral("rail-%1").arg(recNo, 5, 10, QLatin1Char('0'));
}

QString recordValue(int recNo)
{
    return QString::number(recNo * 0.125 - 300.0);
}

struct Fixture
{
    QTemporaryDir dir;
    QString sqlTemplate;
    QString programTemplate;
    bool ready = false;

    Fixture()
    {
        const QString database = dir.filePath(QStringLiteral("rails.sqlite"));
        {
            QSqlDatabase db = QSqlDatabase::addDatabase(QStringLiteral("QSQLITE"), QStringLiteral("bench"));
            db.setDatabaseName(database);
            if (!db.open())
                return;
            QSqlQuery query(db);
            query.exec(QStringLiteral("CREATE TABLE rails (name TEXT, value REAL)"));
            db.transaction();
            for (int recNo = 0; recNo < RecordCount; ++recNo) {
                query.prepare(QStringLiteral("INSERT INTO rails VALUES (?, ?)"));
                query.addBindValue(recordName(recNo));
                query.addBindValue(recordValue(recNo).toDouble());
                query.exec();
            }
            db.commit();
            db.close();
        }
        QSqlDatabase::removeDatabase(QStringLiteral("bench"));

        const QString page = QStringLiteral(R"t(pageWidth="840" pageHeight="1188" marginsLeft="40" marginsRight="40" )t"
                                            R"t(marginsTop="40" marginsBottom="40")t");
        sqlTemplate = write(QStringLiteral("sql.xml"),
                            QStringLiteral(R"t(<Reports><Report %1><DataSource type="SQL" dbType="QSQLITE" dbName="%2">)t"
                                           R"t(SELECT name, value FROM rails ORDER BY name</DataSource>%3</Report></Reports>)t")
                                .arg(page, database.toHtmlEscaped(),
                                     QString::fromLatin1(Bands).arg(QStringLiteral("total &lt;SUM(&quot;value&quot;)&gt;"))));
        programTemplate = write(QStringLiteral("program.xml"),
                                QStringLiteral("<Reports><Report %1>%2</Report></Reports>")
                                    .arg(page, QString::fromLatin1(Bands).arg(QStringLiteral("total"))));
        ready = !sqlTemplate.isEmpty() && !programTemplate.isEmpty();
    }

    QString write(const QString& name, const QString& xml)
    {
        QFile file(dir.filePath(name));
        if (!file.open(QIODevice::WriteOnly) || file.write(xml.toUtf8()) < 0)
            return QString();
        return file.fileName();
    }
};

Fixture& fixture()
{
    static Fixture f;
    return f;
}

// The program's answers: a name and a value for every record.
void answerNamesAndValues(ReportEngine& engine, int records)
{
    engine.recordCount << records;
    QObject::connect(&engine, &ReportEngine::setValue, [](int& recNo, QString& name, QVariant& value, int) {
        if (name == QLatin1String("name"))
            value = recordName(recNo);
        else if (name == QLatin1String("value"))
            value = recordValue(recNo);
    });
}

void render(benchmark::State& state, ReportEngine& engine)
{
    const QString pdf = fixture().dir.filePath(QStringLiteral("out.pdf"));
    for (auto _ : state) {
        if (!engine.printPDF(pdf)) {
            state.SkipWithError(qPrintable(engine.errorString()));
            return;
        }
    }
    state.counters["pages"] = engine.pageCount();
}

void BM_ReportFromSqlWithSum(benchmark::State& state)
{
    ReportEngine engine;
    if (!fixture().ready || !engine.loadReport(fixture().sqlTemplate)) {
        state.SkipWithError("no fixture");
        return;
    }
    render(state, engine);
}
BENCHMARK(BM_ReportFromSqlWithSum)->Unit(benchmark::kMillisecond)->Iterations(3);

void BM_ReportAnsweredByProgram(benchmark::State& state)
{
    ReportEngine engine;
    if (!fixture().ready || !engine.loadReport(fixture().programTemplate)) {
        state.SkipWithError("no fixture");
        return;
    }
    answerNamesAndValues(engine, RecordCount);
    render(state, engine);
}
BENCHMARK(BM_ReportAnsweredByProgram)->Unit(benchmark::kMillisecond)->Iterations(3);

// A report of one autofilled diagram with every bar's share shown: one diagram of a graph over
// all records in the title, or one diagram of many graphs for each record of the data band.
void renderLabelledDiagram(benchmark::State& state, int records, int graphs, bool inDataBand)
{
    QString children;
    for (int g = 0; g < graphs; ++g)
        children += QStringLiteral(R"t(<graph color="rgba(%1,0,%2,255)" value="[v]" caption="Graph %3"/>)t")
                        .arg(g * 37 % 256)
                        .arg(g * 91 % 256)
                        .arg(g + 1);
    const QString band = inDataBand ? QStringLiteral("MasterData") : QStringLiteral("ReportTitle");
    const QString xml = QStringLiteral(R"t(<Reports><Report pageWidth="840" pageHeight="1188" marginsLeft="40" )t"
                                       R"t(marginsRight="40" marginsTop="40" marginsBottom="40">)t"
                                       R"t(<ReportBand type="%1" height="200"><TContainerField type="diagram" )t"
                                       R"t(autoFillData="1" showPercent="1" left="0" top="0" width="760" height="180">)t"
                                       R"t(%2</TContainerField></ReportBand></Report></Reports>)t")
                              .arg(band, children);
    ReportEngine engine;
    const QString path = fixture().write(QStringLiteral("diagram.xml"), xml);
    if (path.isEmpty() || !engine.loadReport(path)) {
        state.SkipWithError("no fixture");
        return;
    }
    engine.recordCount << records;
    QObject::connect(&engine, &ReportEngine::setValue, [](int& recNo, QString& name, QVariant& value, int) {
        if (name == QLatin1String("v"))
            value = recNo % 7 - 2 + 0.5;
    });
    render(state, engine);
}

void BM_TenThousandLabelledRows(benchmark::State& state)
{
    renderLabelledDiagram(state, 10000, 1, false);
}
BENCHMARK(BM_TenThousandLabelledRows)->Unit(benchmark::kMillisecond)->Iterations(2);

void BM_HundredThousandLabelledRows(benchmark::State& state)
{
    renderLabelledDiagram(state, 100000, 1, false);
}
BENCHMARK(BM_HundredThousandLabelledRows)->Unit(benchmark::kMillisecond)->Iterations(2);

// The program's 24 records, each with a diagram of all graphs over all of them.
void BM_HundredLabelledGraphs(benchmark::State& state)
{
    renderLabelledDiagram(state, 24, 100, true);
}
BENCHMARK(BM_HundredLabelledGraphs)->Unit(benchmark::kMillisecond)->Iterations(2);

void BM_ThousandLabelledGraphs(benchmark::State& state)
{
    renderLabelledDiagram(state, 24, 1000, true);
}
BENCHMARK(BM_ThousandLabelledGraphs)->Unit(benchmark::kMillisecond)->Iterations(2);

// A data band of ten fields, each an expression over the record's answers (or, as the
// baseline, the same answers without scripts), for every one of a thousand records: twenty
// thousand scripts in the two passes. Ten thousand records would take the scripts past the
// five seconds a report's scripts may take in all.
constexpr int ScriptedRecords = 1000;

void renderTenFields(benchmark::State& state, bool scripted)
{
    QString fields;
    for (int f = 0; f < 10; ++f) {
        const QString value = scripted ? QStringLiteral("&lt;[value] * %1 + [name].length&gt;").arg(f + 1)
                                       : QStringLiteral("[value] [name]");
        fields += QStringLiteral(R"t(<TContainerField left="%1" top="0" width="76" height="30" value="%2"/>)t")
                      .arg(f * 76)
                      .arg(value);
    }
    const QString xml = QStringLiteral(R"t(<Reports><Report pageWidth="840" pageHeight="1188" marginsLeft="40" )t"
                                       R"t(marginsRight="40" marginsTop="40" marginsBottom="40">)t"
                                       R"t(<ReportBand type="MasterData" height="30">%1</ReportBand></Report></Reports>)t")
                              .arg(fields);
    ReportEngine engine;
    const QString path = fixture().write(scripted ? QStringLiteral("scripted.xml") : QStringLiteral("plain.xml"), xml);
    if (path.isEmpty() || !engine.loadReport(path)) {
        state.SkipWithError("no fixture");
        return;
    }
    answerNamesAndValues(engine, ScriptedRecords);
    render(state, engine);
}

void BM_TenScriptedFieldsPerRecord(benchmark::State& state)
{
    renderTenFields(state, true);
}
BENCHMARK(BM_TenScriptedFieldsPerRecord)->Unit(benchmark::kMillisecond)->Iterations(2);

void BM_TenPlainFieldsPerRecord(benchmark::State& state)
{
    renderTenFields(state, false);
}
BENCHMARK(BM_TenPlainFieldsPerRecord)->Unit(benchmark::kMillisecond)->Iterations(2);

// One answer in a field of the title.
void renderAnswerInTitle(benchmark::State& state, const QString& big)
{
    const QString xml = QStringLiteral(R"t(<Reports><Report pageWidth="840" pageHeight="1188" marginsLeft="40" )t"
                                       R"t(marginsRight="40" marginsTop="40" marginsBottom="40">)t"
                                       R"t(<ReportBand type="ReportTitle" height="20"><TContainerField )t"
                                       R"t(left="0" top="0" width="700" height="20" value="[big]"/></ReportBand>)t"
                                       R"t(</Report></Reports>)t");
    ReportEngine engine;
    const QString path = fixture().write(QStringLiteral("unbroken.xml"), xml);
    if (path.isEmpty() || !engine.loadReport(path)) {
        state.SkipWithError("no fixture");
        return;
    }
    QObject::connect(&engine, &ReportEngine::setValue, [&big](int&, QString& name, QVariant& value, int) {
        if (name == QLatin1String("big"))
            value = big;
    });
    render(state, engine);
}

// An answer with no place to break: Qt cuts it into lines only where they grow too wide for its
// widths, so every line that shows on the sheet is laid out up to its end.
void BM_EightMillionCharactersWithoutBlanks(benchmark::State& state)
{
    renderAnswerInTitle(state, QString(1 << 23, QLatin1Char('x')));
}
BENCHMARK(BM_EightMillionCharactersWithoutBlanks)->Unit(benchmark::kMillisecond)->Iterations(2);

void BM_OneMillionCharactersWithoutBlanks(benchmark::State& state)
{
    renderAnswerInTitle(state, QString(1 << 20, QLatin1Char('x')));
}
BENCHMARK(BM_OneMillionCharactersWithoutBlanks)->Unit(benchmark::kMillisecond)->Iterations(2);

// Bands grown taller than their page by a long answer, cut where the page ends. Whatever the
// answer holds beyond the page, a cut band costs about what a band that fits costs.
constexpr int CutPages = 200;
constexpr int CutStoryCharacters = 48000;

// Words of ten characters, blank included, up to the length.
QString story(int characters)
{
    QString text;
    text.reserve(characters);
    for (int word = 0; text.size() < characters; ++word)
        text += QStringLiteral("w%1 ").arg(word % 100000000, 8, 10, QLatin1Char('0'));
    text.truncate(characters);
    return text;
}

// How many characters of text a cut band showed, as its warning says: the text that fits.
int shownCharacters(const QString& warning)
{
    const QRegularExpressionMatch shown = QRegularExpression(QStringLiteral("shows (\\d+) of its")).match(warning);
    return shown.hasMatch() ? shown.captured(1).toInt() : -1;
}

QString s_lastWarning;

void keepLastWarning(QtMsgType type, const QMessageLogContext&, const QString& message)
{
    if (type == QtWarningMsg)
        s_lastWarning = message;
}

// A data band holding one growing field answered by text, once for each record.
void renderGrowingField(benchmark::State& state, const QString& band, int records, const QString& text)
{
    const QString xml = QStringLiteral(R"t(<Reports><Report pageWidth="840" pageHeight="1188" marginsLeft="40" )t"
                                       R"t(marginsRight="40" marginsTop="40" marginsBottom="40">)t"
                                       R"t(<ReportBand type="%1" height="40"><TContainerField left="0" top="0" )t"
                                       R"t(width="760" height="40" fontSize="10" autoHeight="1" value="[story]"/>)t"
                                       R"t(</ReportBand></Report></Reports>)t")
                              .arg(band);
    ReportEngine engine;
    const QString path = fixture().write(QStringLiteral("growing.xml"), xml);
    if (path.isEmpty() || !engine.loadReport(path)) {
        state.SkipWithError("no fixture");
        return;
    }
    engine.recordCount << records;
    QObject::connect(&engine, &ReportEngine::setValue, [&text](int&, QString& name, QVariant& value, int) {
        if (name == QLatin1String("story"))
            value = text;
    });
    // Two hundred warnings a render are not what is measured.
    const QtMessageHandler previous = qInstallMessageHandler(&keepLastWarning);
    render(state, engine);
    qInstallMessageHandler(previous);
}

void BM_CutBandOnEachOfTwoHundredPages(benchmark::State& state)
{
    renderGrowingField(state, QStringLiteral("MasterData"), CutPages, story(CutStoryCharacters));
}
BENCHMARK(BM_CutBandOnEachOfTwoHundredPages)->Unit(benchmark::kMillisecond)->Iterations(2);

// The same band holding what the cut band shows of the text: a band that fits its page.
void BM_FittingBandOnEachOfTwoHundredPages(benchmark::State& state)
{
    const QString text = story(CutStoryCharacters);
    s_lastWarning.clear();
    ReportEngine probe;
    const QString path = fixture().write(
        QStringLiteral("probe.xml"),
        QStringLiteral(R"t(<Reports><Report pageWidth="840" pageHeight="1188" marginsLeft="40" )t"
                       R"t(marginsRight="40" marginsTop="40" marginsBottom="40">)t"
                       R"t(<ReportBand type="ReportTitle" height="40"><TContainerField left="0" top="0" )t"
                       R"t(width="760" height="40" fontSize="10" autoHeight="1" value="[story]"/>)t"
                       R"t(</ReportBand></Report></Reports>)t"));
    probe.loadReport(path);
    QObject::connect(&probe, &ReportEngine::setValue, [&text](int&, QString& name, QVariant& value, int) {
        if (name == QLatin1String("story"))
            value = text;
    });
    const QtMessageHandler previous = qInstallMessageHandler(&keepLastWarning);
    probe.printPDF(fixture().dir.filePath(QStringLiteral("probe.pdf")));
    qInstallMessageHandler(previous);
    const int shown = shownCharacters(s_lastWarning);
    if (shown <= 0) {
        state.SkipWithError("the band was not cut");
        return;
    }
    state.counters["characters"] = shown;
    renderGrowingField(state, QStringLiteral("MasterData"), CutPages, text.left(shown));
}
BENCHMARK(BM_FittingBandOnEachOfTwoHundredPages)->Unit(benchmark::kMillisecond)->Iterations(2);

// A growing field of 2,097,152 short lines, and one of 4,194,304 line separators, in the title.
void BM_TwoMillionLinesCut(benchmark::State& state)
{
    renderGrowingField(state, QStringLiteral("ReportTitle"), 0, QStringLiteral("x\n").repeated(1 << 21));
}
BENCHMARK(BM_TwoMillionLinesCut)->Unit(benchmark::kMillisecond)->Iterations(2);

void BM_FourMillionLineSeparatorsCut(benchmark::State& state)
{
    renderGrowingField(state, QStringLiteral("ReportTitle"), 0, QString(1 << 22, QChar(0x2028)));
}
BENCHMARK(BM_FourMillionLineSeparatorsCut)->Unit(benchmark::kMillisecond)->Iterations(2);

// One letter under as many marks as the argument, in the title: one character as the user sees
// it, laid out in windows cut between its code points. Every script should take a few seconds.
void BM_OneLetterUnderMarks(benchmark::State& state, ushort letter, ushort mark)
{
    renderAnswerInTitle(state, QChar(letter) + QString(int(state.range(0)), QChar(mark)));
}
BENCHMARK_CAPTURE(BM_OneLetterUnderMarks, latin, ushort(0x0061), ushort(0x0301))
    ->Arg(1 << 18)->Arg(1 << 19)->Arg((1 << 20) - 1)->Unit(benchmark::kMillisecond)->Iterations(1);
BENCHMARK_CAPTURE(BM_OneLetterUnderMarks, hebrew, ushort(0x05D0), ushort(0x05B7))
    ->Arg(1 << 18)->Arg(1 << 19)->Arg((1 << 20) - 1)->Unit(benchmark::kMillisecond)->Iterations(1);
BENCHMARK_CAPTURE(BM_OneLetterUnderMarks, arabic, ushort(0x0628), ushort(0x064E))
    ->Arg(1 << 18)->Arg(1 << 19)->Arg((1 << 20) - 1)->Unit(benchmark::kMillisecond)->Iterations(1);

} // namespace

int main(int argc, char** argv)
{
    // Fonts and the PDF writer need a GUI application, diagrams a widget one; no display is needed.
    if (qEnvironmentVariableIsEmpty("QT_QPA_PLATFORM"))
        qputenv("QT_QPA_PLATFORM", "offscreen");
    QApplication app(argc, argv);
    benchmark::Initialize(&argc, argv);
    if (benchmark::ReportUnrecognizedArguments(argc, argv))
        return 1;
    // Ten times the bars in ten times the time, give or take: a hundred times would be the square.
    RatioReporter reporter({
        {"SQL with SUM / program", "BM_ReportFromSqlWithSum", "BM_ReportAnsweredByProgram", 3.0},
        {"100,000 rows / 10,000", "BM_HundredThousandLabelledRows", "BM_TenThousandLabelledRows", 15.0},
        {"1,000 graphs / 100", "BM_ThousandLabelledGraphs", "BM_HundredLabelledGraphs", 15.0},
        // What a script costs per field and record, against the same fields without scripts.
        {"ten scripted fields / plain", "BM_TenScriptedFieldsPerRecord", "BM_TenPlainFieldsPerRecord", 0.0},
        // Laid out a window at a time, eight times the text takes eight times the time.
        {"8M characters unbroken / 1M", "BM_EightMillionCharactersWithoutBlanks",
         "BM_OneMillionCharactersWithoutBlanks", 10.0},
        // Measured and laid out only as far as the page shows.
        {"cut band / band that fits", "BM_CutBandOnEachOfTwoHundredPages", "BM_FittingBandOnEachOfTwoHundredPages",
         2.0},
        // A Hebrew letter under its points in about the time of a Latin one under its marks: of
        // each script's runs the last counts, the one with the most marks.
        {"Hebrew points / Latin marks", "BM_OneLetterUnderMarks/hebrew", "BM_OneLetterUnderMarks/latin", 2.5},
    });
    benchmark::RunSpecifiedBenchmarks(&reporter);
    benchmark::Shutdown();
    return 0;
}
