#include "ReportTestSupport.h"

#include "report/ReportDataSource.h"
#include "report/ReportEngine.h"

#include <QDir>
#include <QDomDocument>
#include <QFile>
#include <QRandomGenerator>
#include <QSqlDatabase>
#include <QSqlError>
#include <QSqlQuery>
#include <QTemporaryDir>
#include <QtTest>

namespace {

const QString Password = QStringLiteral("Pw-9x!s3cret");

struct Rail
{
    QString name;
    double value;
};

// Thirty rails in an order of their own; the values are random doubles of several scales.
QVector<Rail> rails()
{
    QRandomGenerator random(3105);
    QVector<Rail> rows;
    for (int i = 0; i < 30; ++i) {
        const double scale = i % 3 == 0 ? 1e-3 : (i % 3 == 1 ? 1.0 : 1e4);
        rows.append({QStringLiteral("rail-%1").arg((i * 7) % 30, 2, 10, QLatin1Char('0')),
                     (random.generateDouble() - 0.3) * scale});
    }
    return rows;
}

bool writeDatabase(const QString& path, const QVector<Rail>& rows)
{
    bool written = false;
    {
        QSqlDatabase database = QSqlDatabase::addDatabase(QStringLiteral("QSQLITE"), QStringLiteral("fixture"));
        database.setDatabaseName(path);
        if (database.open()) {
            QSqlQuery query(database);
            written = query.exec(QStringLiteral("CREATE TABLE rails (name TEXT, value REAL)"));
            for (const Rail& rail : rows) {
                query.prepare(QStringLiteral("INSERT INTO rails (name, value) VALUES (?, ?)"));
                query.addBindValue(rail.name);
                query.addBindValue(rail.value);
                written = query.exec() && written;
            }
            database.close();
        }
    }
    QSqlDatabase::removeDatabase(QStringLiteral("fixture"));
    return written;
}

QString escaped(const QString& text)
{
    return text.toHtmlEscaped();
}

} // namespace

class ReportDataSourceTest : public QObject
{
    Q_OBJECT

private slots:
    void init();

    void readsTheElement();
    void recordsComeFromTheQuery();
    void refusedSources_data();
    void refusedSources();

private:
    QString writeTemplate(const QString& sourceAttributes, const QString& query, const QString& bands);
    QString pdfPath() const { return m_dir->filePath(QStringLiteral("out.pdf")); }

    QScopedPointer<QTemporaryDir> m_dir;
    QString m_database;
    QVector<Rail> m_rails;
};

void ReportDataSourceTest::init()
{
    m_dir.reset(new QTemporaryDir);
    QVERIFY(m_dir->isValid());
    m_database = m_dir->filePath(QStringLiteral("rails.sqlite"));
    m_rails = rails();
    QVERIFY(writeDatabase(m_database, m_rails));
}

QString ReportDataSourceTest::writeTemplate(const QString& sourceAttributes, const QString& query, const QString& bands)
{
    return writeReportTemplate(*m_dir, QStringLiteral(R"t(<DataSource type="SQL" name="rails" %1>%2</DataSource>%3)t")
                                           .arg(sourceAttributes, escaped(query), bands));
}

void ReportDataSourceTest::readsTheElement()
{
    QDomDocument document;
    QVERIFY(document.setContent(QStringLiteral(
        R"t(<DataSource type="SQL" name="n" dbType="QPSQL" dbName="db" dbHost="h" dbUser="u" dbPassword="p" )t"
        R"t(dbCoding="UTF8" charsetCoding="latin1">  SELECT 1  </DataSource>)t")));
    const ReportDataSource source = readReportDataSource(document.documentElement());
    QVERIFY(source.isSql());
    const QStringList read = {source.name,   source.dbType,   source.dbName,        source.dbHost, source.dbUser,
                              source.dbPassword, source.dbCoding, source.charsetCoding, source.query};
    QCOMPARE(read, QStringList({"n", "QPSQL", "db", "h", "u", "p", "UTF8", "latin1", "SELECT 1"}));
}

void ReportDataSourceTest::recordsComeFromTheQuery()
{
    ReportEngine engine;
    engine.recordCount << 5; // the query's rows count instead
    QStringList asked;
    connect(&engine, &ReportEngine::setValue, [&asked](int& recNo, QString& name, QVariant& value, int) {
        asked << QStringLiteral("%1:%2").arg(name).arg(recNo);
        value = name == QLatin1String("unit") ? QStringLiteral("mm") : QStringLiteral("program");
    });
    QVERIFY(engine.loadReport(writeTemplate(
        QStringLiteral(R"t(dbType="QSQLITE" dbName="%1" dbPassword="%2")t").arg(escaped(m_database), Password),
        QStringLiteral("SELECT name, value FROM rails WHERE value > -1e9 ORDER BY value DESC"),
        QStringLiteral(R"t(<ReportBand type="MasterData" height="30"><TContainerField left="0" top="0" width="700" )t"
                       R"t(height="30" value="[name] [value] [unit]"/></ReportBand>)t"
                       R"t(<ReportBand type="ReportSummary" height="30"><TContainerField left="0" top="0" width="700" )t"
                       R"t(height="30" value="&lt;COUNT(&quot;name&quot;)&gt; &lt;SUM([value])&gt;"/></ReportBand>)t"))));
    QVERIFY2(engine.printPDF(pdfPath()), qPrintable(engine.errorString()));

    QVector<Rail> ordered = m_rails;
    std::stable_sort(ordered.begin(), ordered.end(), [](const Rail& a, const Rail& b) { return a.value > b.value; });
    QStringList expected;
    double sum = 0.0;
    for (const Rail& rail : ordered) {
        expected << QStringLiteral("%1 %2 mm").arg(rail.name, QVariant(rail.value).toString());
        sum += rail.value;
    }
    expected << QStringLiteral("30 %1").arg(QString::number(sum, 'g', 15));
    QCOMPARE(nonEmptyLines(pdfPages(pdfPath()).value(0)), expected);
    // Columns are answered from the row; the program is asked only for the rest.
    QVERIFY(asked.contains(QStringLiteral("unit:29")));
    QVERIFY(!asked.contains(QStringLiteral("name:0")) && !asked.contains(QStringLiteral("value:0")));
}

void ReportDataSourceTest::refusedSources_data()
{
    QTest::addColumn<QString>("attributes"); // %1: the fixture's database file
    QTest::addColumn<QString>("query");
    QTest::addColumn<QString>("reason");

    const QString sqlite = QStringLiteral(R"t(dbType="QSQLITE" dbName="%1")t");
    QTest::newRow("query syntax error") << sqlite << "SELEC name FROM rails" << "syntax error";
    QTest::newRow("unknown table") << sqlite << "SELECT name FROM wheels" << "no such table";
    QTest::newRow("query that writes") << sqlite << "DELETE FROM rails" << "readonly";
    QTest::newRow("no query") << sqlite << "" << "no query";
    QTest::newRow("database file missing") << R"t(dbType="QSQLITE" dbName="%1.missing")t" << "SELECT 1"
                                           << "does not exist";
    QTest::newRow("driver missing") << R"t(dbType="QNOSUCHDB" dbName="%1")t" << "SELECT 1" << "not available";
    QTest::newRow("no driver named") << R"t(dbName="%1")t" << "SELECT 1" << "no database driver";
    QTest::newRow("password in a file name") << QStringLiteral(R"t(dbType="QSQLITE" dbName="%1.%2")t").replace("%2", Password)
                                             << "SELECT 1" << "does not exist";
}

void ReportDataSourceTest::refusedSources()
{
    QFETCH(QString, attributes);
    QFETCH(QString, query);
    QFETCH(QString, reason);

    QFile earlier(pdfPath());
    QVERIFY(earlier.open(QIODevice::WriteOnly));
    earlier.write("earlier report");
    earlier.close();

    MessageCapture messages;
    ReportEngine engine;
    bool asked = false;
    connect(&engine, &ReportEngine::setValue, [&asked](int&, QString&, QVariant&, int) { asked = true; });
    QVERIFY(engine.loadReport(writeTemplate(
        attributes.arg(escaped(m_database)) + QStringLiteral(R"t( dbUser="reader" dbPassword="%1")t").arg(Password), query,
        QStringLiteral(R"t(<ReportBand type="MasterData" height="30"><TContainerField left="0" top="0" width="700" )t"
                       R"t(height="30" value="[name]"/></ReportBand>)t"))));
    const QStringList before = QDir(m_dir->path()).entryList(QDir::Files);
    QVERIFY(!engine.printPDF(pdfPath(), true));

    QVERIFY2(engine.errorString().contains(reason, Qt::CaseInsensitive), qPrintable(engine.errorString()));
    QVERIFY2(!engine.errorString().contains(Password), qPrintable(engine.errorString()));
    for (const QString& line : messages.all)
        QVERIFY2(!line.contains(Password), qPrintable(line));
    QVERIFY(!asked);
    // Nothing new in the folder, and the earlier report as it was.
    QCOMPARE(QDir(m_dir->path()).entryList(QDir::Files), before);
    QVERIFY(earlier.open(QIODevice::ReadOnly));
    QCOMPARE(earlier.readAll(), QByteArray("earlier report"));
    // The database is as the fixture wrote it.
    QCOMPARE(engine.printExec(false, true, QString()), false);
    QVERIFY(!engine.errorString().isEmpty());
    {
        QSqlDatabase database = QSqlDatabase::addDatabase(QStringLiteral("QSQLITE"), QStringLiteral("check"));
        database.setDatabaseName(m_database);
        QVERIFY(database.open());
        QSqlQuery count(QStringLiteral("SELECT COUNT(*) FROM rails"), database);
        QVERIFY(count.next());
        QCOMPARE(count.value(0).toInt(), 30);
    }
    QSqlDatabase::removeDatabase(QStringLiteral("check"));
}

QTEST_MAIN(ReportDataSourceTest)
#include "ReportDataSourceTest.moc"
