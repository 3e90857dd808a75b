// Speed of a report whose records come from an SQLite query, with one SUM in its summary,
// against the same records answered by the program with no scripts at all.

#include "BenchRatios.h"

#include "report/ReportEngine.h"

#include <QFile>
#include <QGuiApplication>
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
    engine.recordCount << RecordCount;
    QObject::connect(&engine, &ReportEngine::setValue, [](int& recNo, QString& name, QVariant& value, int) {
        if (name == QLatin1String("name"))
            value = recordName(recNo);
        else if (name == QLatin1String("value"))
            value = recordValue(recNo);
    });
    render(state, engine);
}
BENCHMARK(BM_ReportAnsweredByProgram)->Unit(benchmark::kMillisecond)->Iterations(3);

} // namespace

int main(int argc, char** argv)
{
    // Fonts and the PDF writer need a GUI application; no display is needed.
    if (qEnvironmentVariableIsEmpty("QT_QPA_PLATFORM"))
        qputenv("QT_QPA_PLATFORM", "offscreen");
    QGuiApplication app(argc, argv);
    benchmark::Initialize(&argc, argv);
    if (benchmark::ReportUnrecognizedArguments(argc, argv))
        return 1;
    RatioReporter reporter({
        {"SQL with SUM / program", "BM_ReportFromSqlWithSum", "BM_ReportAnsweredByProgram", 3.0},
    });
    benchmark::RunSpecifiedBenchmarks(&reporter);
    benchmark::Shutdown();
    return 0;
}
