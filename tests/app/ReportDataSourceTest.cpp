#include "ChildProcess.h"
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

// Every file of a folder with its bytes.
QMap<QString, QByteArray> folderContents(const QString& path)
{
    QMap<QString, QByteArray> contents;
    const QDir dir(path);
    for (const QString& name : dir.entryList(QDir::Files | QDir::Hidden)) {
        QFile file(dir.filePath(name));
        contents.insert(name, file.open(QIODevice::ReadOnly) ? file.readAll() : QByteArray("unreadable"));
    }
    return contents;
}

bool setWalMode(const QString& path)
{
    bool set = false;
    {
        QSqlDatabase database = QSqlDatabase::addDatabase(QStringLiteral("QSQLITE"), QStringLiteral("wal"));
        database.setDatabaseName(path);
        if (database.open()) {
            QSqlQuery query(QStringLiteral("PRAGMA journal_mode=WAL"), database);
            set = query.next() && query.value(0).toString() == QLatin1String("wal");
            database.close();
        }
    }
    QSqlDatabase::removeDatabase(QStringLiteral("wal"));
    return set;
}

const QString NameBand = QStringLiteral(
    R"t(<ReportBand type="MasterData" height="30"><TContainerField left="0" top="0" width="700" )t"
    R"t(height="30" value="[name]"/></ReportBand>)t");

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
    void relativeDatabaseNameIsBesideTheTemplate();
    void nothingIsWrittenBesideTheDatabase_data();
    void nothingIsWrittenBesideTheDatabase();
    void queriesBeyondTheMemoryBound_data();
    void queriesBeyondTheMemoryBound();
    void cellsAreTextInScripts();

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

    QVERIFY(writeEarlierReport(pdfPath()));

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
    QCOMPARE(fileBytes(pdfPath()), EarlierReport);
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

void ReportDataSourceTest::relativeDatabaseNameIsBesideTheTemplate()
{
    // The test runs in another folder than the template's.
    QVERIFY(QDir::currentPath() != QDir(m_dir->path()).absolutePath());
    ReportEngine engine;
    QVERIFY(engine.loadReport(writeTemplate(QStringLiteral(R"t(dbType="QSQLITE" dbName="rails.sqlite")t"),
                                            QStringLiteral("SELECT name FROM rails ORDER BY name"), NameBand)));
    QVERIFY2(engine.printPDF(pdfPath()), qPrintable(engine.errorString()));
    QCOMPARE(nonEmptyLines(pdfPages(pdfPath()).value(0)).value(0), QStringLiteral("rail-00"));

    // Characters that mean something in a URI are part of the name.
    QVERIFY(QFile::copy(m_database, m_dir->filePath(QStringLiteral("odd #1 ?%20&.sqlite"))));
    QVERIFY(engine.loadReport(writeTemplate(QStringLiteral(R"t(dbType="QSQLITE" dbName="odd #1 ?%20&amp;.sqlite")t"),
                                            QStringLiteral("SELECT name FROM rails ORDER BY name"), NameBand)));
    QVERIFY2(engine.printPDF(pdfPath()), qPrintable(engine.errorString()));
    QCOMPARE(nonEmptyLines(pdfPages(pdfPath()).value(0)).value(0), QStringLiteral("rail-00"));

    // A name that is not there is sought beside the template, and the message says where.
    QVERIFY(engine.loadReport(writeTemplate(QStringLiteral(R"t(dbType="QSQLITE" dbName="sub/items.db")t"),
                                            QStringLiteral("SELECT name FROM rails"), NameBand)));
    QVERIFY(!engine.printPDF(pdfPath()));
    const QString tried = QDir(m_dir->path()).absoluteFilePath(QStringLiteral("sub/items.db"));
    QVERIFY2(engine.errorString().contains(tried + QStringLiteral(" does not exist")), qPrintable(engine.errorString()));
}

void ReportDataSourceTest::nothingIsWrittenBesideTheDatabase_data()
{
    QTest::addColumn<bool>("wal");        // the database is in WAL mode
    QTest::addColumn<QString>("query");   // %1: the database's folder
    QTest::addColumn<QString>("refusal"); // empty: the report is made

    QTest::newRow("VACUUM INTO") << false << "VACUUM INTO '%1/copy.sqlite'" << "readonly statement";
    QTest::newRow("ATTACH of a new file") << false << "ATTACH DATABASE '%1/added.sqlite' AS added" << "readonly statement";
    QTest::newRow("a second statement") << false << "SELECT name FROM rails; VACUUM INTO '%1/copy.sqlite'" << "statement";
    QTest::newRow("a statement hidden in a comment") << false << "/* ; */ VACUUM INTO '%1/copy.sqlite'"
                                                     << "readonly statement";
    QTest::newRow("semicolons in a literal and a comment")
        << false << "SELECT name /* ; VACUUM */ FROM rails WHERE name <> ';' ORDER BY name;" << "";
    QTest::newRow("WAL mode") << true << "SELECT name FROM rails ORDER BY name" << "";
    QTest::newRow("WAL mode, VACUUM INTO") << true << "VACUUM INTO '%1/copy.sqlite'" << "readonly statement";
}

void ReportDataSourceTest::nothingIsWrittenBesideTheDatabase()
{
    QFETCH(bool, wal);
    QFETCH(QString, query);
    QFETCH(QString, refusal);

    QTemporaryDir databaseDir;
    const QString database = databaseDir.filePath(QStringLiteral("rails.sqlite"));
    QVERIFY(writeDatabase(database, m_rails));
    if (wal)
        QVERIFY(setWalMode(database));
    const QMap<QString, QByteArray> before = folderContents(databaseDir.path());
    QCOMPARE(before.keys(), QStringList{QStringLiteral("rails.sqlite")});

    ReportEngine engine;
    QVERIFY(engine.loadReport(writeTemplate(QStringLiteral(R"t(dbType="QSQLITE" dbName="%1")t").arg(escaped(database)),
                                            QString(query).replace(QStringLiteral("%1"), databaseDir.path()), NameBand)));
    const bool made = engine.printPDF(pdfPath());
    if (refusal.isEmpty()) {
        QVERIFY2(made, qPrintable(engine.errorString()));
        QCOMPARE(nonEmptyLines(pdfPages(pdfPath()).value(0)).size(), m_rails.size());
    } else {
        QVERIFY(!made);
        QVERIFY2(engine.errorString().contains(refusal), qPrintable(engine.errorString()));
    }
    QCOMPARE(folderContents(databaseDir.path()), before);
}

void ReportDataSourceTest::queriesBeyondTheMemoryBound_data()
{
    QTest::addColumn<QString>("query");
    QTest::addColumn<QString>("reason");

    QTest::newRow("one value of 500 million characters")
        << "SELECT printf('%.*c', 500000000, 'x') AS name" << "MiB of memory";
    QTest::newRow("3,000 rows of 100,000 characters")
        << "WITH RECURSIVE n(i) AS (SELECT 1 UNION ALL SELECT i + 1 FROM n WHERE i < 3000) "
           "SELECT printf('%.*c', 100000, 'x') AS name FROM n"
        << "256 MiB of text";
}

void ReportDataSourceTest::queriesBeyondTheMemoryBound()
{
#if defined(__SANITIZE_ADDRESS__)
    QSKIP("the address sanitizer reserves more address space than the limit allows");
#endif
    QFETCH(QString, query);
    QFETCH(QString, reason);

    QVERIFY(writeEarlierReport(pdfPath()));

    ReportEngine engine;
    QVERIFY(engine.loadReport(writeTemplate(QStringLiteral(R"t(dbType="QSQLITE" dbName="rails.sqlite")t"), query, NameBand)));
    // As on a machine with 4 GB: the child either refuses with the reason or fails to.
    const int refused = testsupport::underAddressSpaceLimit(qint64(4) << 30, [&] {
        const bool made = engine.printPDF(pdfPath());
        if (!made && !engine.errorString().contains(reason))
            qWarning("%s", qPrintable(engine.errorString()));
        return !made && engine.errorString().contains(reason);
    });
    QCOMPARE(refused, 1);
    QCOMPARE(fileBytes(pdfPath()), EarlierReport);
}

void ReportDataSourceTest::cellsAreTextInScripts()
{
    // Cells that read as script, shown by expressions that put them into literals and code.
    const QStringList cells = {QStringLiteral("${6*7}"), QStringLiteral("${\"x\".repeat(1<<30)}"),
                               QStringLiteral("'); 6*7; ('"), QStringLiteral("a\\\"`b")};
    QStringList selects;
    for (const QString& cell : cells)
        selects << QStringLiteral("SELECT '%1' AS cell").arg(QString(cell).replace(QLatin1Char('\''), QLatin1String("''")));
    ReportEngine engine;
    QVERIFY(engine.loadReport(writeTemplate(
        QStringLiteral(R"t(dbType="QSQLITE" dbName="%1")t").arg(escaped(m_database)), selects.join(" UNION ALL "),
        QStringLiteral(R"t(<ReportBand type="MasterData" height="30"><TContainerField left="0" top="0" width="700" )t"
                       R"t(height="30" value="%1"/></ReportBand>)t")
            .arg(escaped(QStringLiteral("<`[cell]`>|<'[cell]'>|<[cell]>"))))));
    QVERIFY2(engine.printPDF(pdfPath()), qPrintable(engine.errorString()));

    QStringList expected;
    for (const QString& cell : cells)
        expected << cell + QLatin1Char('|') + cell + QLatin1Char('|') + cell;
    QCOMPARE(nonEmptyLines(pdfPages(pdfPath()).value(0)), expected);
    QCOMPARE(engine.failedScripts(), 0);
}

QTEST_MAIN(ReportDataSourceTest)
#include "ReportDataSourceTest.moc"
