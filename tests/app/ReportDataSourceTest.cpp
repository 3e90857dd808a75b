/*
 * Tests how a report engine reads records from an SQL data source in a report template. They cover
 * parsing the element, filling fields from query rows, refusing broken or writing queries,
 * resolving file names, a memory budget shared by all sources, cancelling a long query, and
 * refusing database names that are no regular file. Before each test, init makes a fresh temporary
 * folder with an SQLite fixture of thirty rails. Tests then write a template through writeTemplate
 * or writePagesOfSources, load it with loadReport and print it to out.pdf beside it. Many tests
 * first write an earlier report and check that a refused print leaves its bytes unchanged, and the
 * memory tests run the engine in a child process under an address-space limit.
 */
#include "ChildProcess.h"
#include "ProcessMemory.h"
#include "ReportTestSupport.h"

#include "report/ReportDataSource.h"
#include "report/ReportEngine.h"

#include <QApplication>
#include <QDir>
#include <QDomDocument>
#include <QFile>
#include <QProgressDialog>
#include <QPushButton>
#include <QRandomGenerator>
#include <QSqlDatabase>
#include <QSqlError>
#include <QSqlQuery>
#include <QTemporaryDir>
#include <QTimer>
#include <QUrl>
#include <QWidget>
#include <QtTest>

#include <sys/resource.h>
#include <sys/stat.h>
#include <unistd.h>

namespace {

// Sent as dbPassword in templates; refusedSources checks that it never shows in an error string or
// a captured message, even when it is part of a file name the engine reports as missing.
const QString Password = QStringLiteral("Pw-9x!s3cret");

// One row of the fixture's rails table; tests recompute their expected report text from these.
struct Rail
{
    QString name;
    double value;
};

// Thirty rails in an order of their own; the values are random doubles of several scales.
QVector<Rail> rails()
{
    // A fixed seed gives the same thirty values in every run, so m_rails and the database file
    // always agree.
    QRandomGenerator random(3105);
    QVector<Rail> rows;
    for (int i = 0; i < 30; ++i) {
        // The scale cycles with i % 3 through 1e-3, 1.0 and 1e4, and a value is (u - 0.3) * scale
        // for u in [0, 1), so for i = 2 it lies in [-3000, 7000).
        const double scale = i % 3 == 0 ? 1e-3 : (i % 3 == 1 ? 1.0 : 1e4);
        // Because 7 and 30 share no factor, (i * 7) % 30 hits each of 0..29 exactly once: names
        // are unique but inserted out of name order (i = 1 gives rail-07, i = 2 gives rail-14).
        // Two-digit padding makes text order match number order.
        rows.append({QStringLiteral("rail-%1").arg((i * 7) % 30, 2, 10, QLatin1Char('0')),
                     (random.generateDouble() - 0.3) * scale});
    }
    return rows;
}

// Creates the rails table in a new SQLite file and inserts every row; true only if the CREATE and
// all inserts succeeded.
bool writeDatabase(const QString& path, const QVector<Rail>& rows)
{
    bool written = false;
    {
        // The inner block ends the QSqlDatabase handle before removeDatabase below runs, so the
        // named connection "fixture" is no longer in use when it is removed; each helper here does
        // the same with its own connection name.
        QSqlDatabase database = QSqlDatabase::addDatabase(QStringLiteral("QSQLITE"), QStringLiteral("fixture"));
        database.setDatabaseName(path);
        if (database.open()) {
            QSqlQuery query(database);
            // A failed CREATE leaves written false for good, since the inserts below only AND into
            // it.
            written = query.exec(QStringLiteral("CREATE TABLE rails (name TEXT, value REAL)"));
            for (const Rail& rail : rows) {
                query.prepare(QStringLiteral("INSERT INTO rails (name, value) VALUES (?, ?)"));
                query.addBindValue(rail.name);
                query.addBindValue(rail.value);
                // exec() comes before && so every row is still inserted after one fails, while any
                // failure keeps the result false.
                written = query.exec() && written;
            }
            database.close();
        }
    }
    QSqlDatabase::removeDatabase(QStringLiteral("fixture"));
    return written;
}

// Escapes text for the template's XML, both in attribute values (database paths) and in element
// text (queries); for example & becomes &amp; and < becomes &lt;.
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

// Runs statements on a database file, creating it; false when one fails.
bool execAll(const QString& path, const QStringList& statements)
{
    // Starts true only once the database opens; each statement then runs even after an earlier one
    // failed, and any failure makes the result false.
    bool done = false;
    {
        QSqlDatabase database = QSqlDatabase::addDatabase(QStringLiteral("QSQLITE"), QStringLiteral("exec"));
        database.setDatabaseName(path);
        if (database.open()) {
            done = true;
            for (const QString& statement : statements)
                done = QSqlQuery(database).exec(statement) && done;
            database.close();
        }
    }
    QSqlDatabase::removeDatabase(QStringLiteral("exec"));
    return done;
}

// Counts the rows of the rails table, giving -1 when the file cannot be opened or the query yields
// no row, so a missing or dropped table never reads as a valid count.
int railCount(const QString& path)
{
    int count = -1;
    {
        QSqlDatabase database = QSqlDatabase::addDatabase(QStringLiteral("QSQLITE"), QStringLiteral("count"));
        database.setDatabaseName(path);
        if (database.open()) {
            QSqlQuery query(QStringLiteral("SELECT COUNT(*) FROM rails"), database);
            if (query.next())
                count = query.value(0).toInt();
            database.close();
        }
    }
    QSqlDatabase::removeDatabase(QStringLiteral("count"));
    return count;
}

// The rows 1 .. count of a recursive generator, each giving the value sql makes from i.
QString generated(int count, const QString& sql)
{
    // For example generated(3, "i % 10") yields three rows named 1, 2 and 3. The column is always
    // called name, so NameBand prints one line per row.
    return QStringLiteral("WITH RECURSIVE n(i) AS (SELECT 1 UNION ALL SELECT i + 1 FROM n WHERE i < %1) "
                          "SELECT %2 AS name FROM n")
        .arg(count)
        .arg(sql);
}

// A window that counts how often it is painted.
class PaintedWindow : public QWidget
{
public:
    // Raised by each paint event; the cancel test sets it to zero before printing.
    int paints = 0;

protected:
    void paintEvent(QPaintEvent*) override { ++paints; }
};

// 1,048,576 bytes; budgets and address-space limits below are given in these units.
constexpr qint64 MiB = qint64(1) << 20;

// A detail band printing the current record's name column, one line per record.
const QString NameBand = QStringLiteral(
    R"t(<ReportBand type="MasterData" height="30"><TContainerField left="0" top="0" width="700" )t"
    R"t(height="30" value="[name]"/></ReportBand>)t");
// A detail band printing the fixed word record, so its rows produce output whatever the query's
// columns are.
const QString WordBand = QStringLiteral(
    R"t(<ReportBand type="MasterData" height="30"><TContainerField left="0" top="0" width="700" )t"
    R"t(height="30" value="record"/></ReportBand>)t");

} // namespace

// Each slot is one test function or data row. QtTest runs init before each, so every test starts
// with a new folder, database and row list.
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
    void sourcesShareOneBudget();
    void twentyLargeSourcesAreRefused();
    void budgetCountsWhatIsHeld_data();
    void budgetCountsWhatIsHeld();
    void cancelReachesAQueryWithoutRows_data();
    void cancelReachesAQueryWithoutRows();
    void uriSourcesAreReadOnly_data();
    void uriSourcesAreReadOnly();
    void cellsAreTextInScripts();
    void sourcesThatAreNoRegularFile_data();
    void sourcesThatAreNoRegularFile();
    void oneStatementPerSource_data();
    void oneStatementPerSource();
    void growingTableIsCountedWhole_data();
    void growingTableIsCountedWhole();

private:
    // Wraps the attributes and the query in a DataSource named "rails" followed by the given
    // bands. The query is escaped here, but the attributes go in unchanged, so callers escape the
    // values they put into them.
    QString writeTemplate(const QString& sourceAttributes, const QString& query, const QString& bands);
    // One page definition for each query, its source named "s<index>", all in memory; each
    // record shows a fixed word.
    QString writePagesOfSources(const QStringList& queries);
    // The report's output file, inside the per-test folder next to the template.
    QString pdfPath() const { return m_dir->filePath(QStringLiteral("out.pdf")); }

    // Replaced by init before each test; resetting it deletes the previous folder with everything
    // written there.
    QScopedPointer<QTemporaryDir> m_dir;
    // Absolute path of the fixture database inside m_dir.
    QString m_database;
    // The rows written to m_database, kept to compute expected report lines and row counts.
    QVector<Rail> m_rails;
};

// Runs before every test function and data row, so a test that changed files or the database
// cannot affect the next one.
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

QString ReportDataSourceTest::writePagesOfSources(const QStringList& queries)
{
    // Returns an empty path when the file cannot be created; loadReport is then handed that empty
    // path.
    const QString path = m_dir->filePath(QStringLiteral("pages.xml"));
    QFile file(path);
    if (!file.open(QIODevice::WriteOnly))
        return QString();
    QString pages;
    // The source on page n is named "s" + n, so the third source is s2, the name
    // sourcesShareOneBudget expects in its error.
    for (int index = 0; index < queries.size(); ++index)
        pages += QStringLiteral(R"t(<Report %1><DataSource type="SQL" name="s%2" dbType="QSQLITE" dbName=":memory:">)t"
                                R"t(%3</DataSource>%4</Report>)t")
                     .arg(A4Page)
                     .arg(index)
                     .arg(escaped(queries.at(index)), WordBand);
    file.write(QStringLiteral("<Reports>%1</Reports>").arg(pages).toUtf8());
    return path;
}

// Every attribute must land in its own field, and the query text must come back trimmed: "  SELECT
// 1  " reads as "SELECT 1".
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

// Field names that are columns of the query must come from the rows, in query order, while other
// names still reach the program through setValue.
void ReportDataSourceTest::recordsComeFromTheQuery()
{
    ReportEngine engine;
    engine.recordCount << 5; // the query's rows count instead
    QStringList asked;
    // Records every name the engine asks for, with its record number. Answering "program" for
    // anything but unit makes a wrongly asked column show up in the report text as well.
    connect(&engine, &ReportEngine::setValue, [&asked](int& recNo, QString& name, QVariant& value, int) {
        asked << QStringLiteral("%1:%2").arg(name).arg(recNo);
        value = name == QLatin1String("unit") ? QStringLiteral("mm") : QStringLiteral("program");
    });
    // Rows are sorted by value in descending order. The WHERE clause keeps all thirty, since no
    // value is below -3000.
    QVERIFY(engine.loadReport(writeTemplate(
        QStringLiteral(R"t(dbType="QSQLITE" dbName="%1" dbPassword="%2")t").arg(escaped(m_database), Password),
        QStringLiteral("SELECT name, value FROM rails WHERE value > -1e9 ORDER BY value DESC"),
        QStringLiteral(R"t(<ReportBand type="MasterData" height="30"><TContainerField left="0" top="0" width="700" )t"
                       R"t(height="30" value="[name] [value] [unit]"/></ReportBand>)t"
                       R"t(<ReportBand type="ReportSummary" height="30"><TContainerField left="0" top="0" width="700" )t"
                       R"t(height="30" value="&lt;COUNT(&quot;name&quot;)&gt; &lt;SUM([value])&gt;"/></ReportBand>)t"))));
    QVERIFY2(engine.printPDF(pdfPath()), qPrintable(engine.errorString()));

    // stable_sort on value, descending, recomputes the order the query's ORDER BY produces.
    QVector<Rail> ordered = m_rails;
    std::stable_sort(ordered.begin(), ordered.end(), [](const Rail& a, const Rail& b) { return a.value > b.value; });
    QStringList expected;
    double sum = 0.0;
    for (const Rail& rail : ordered) {
        // Each line is name, value as QVariant formats the double, and the unit from the program.
        expected << QStringLiteral("%1 %2 mm").arg(rail.name, QVariant(rail.value).toString());
        sum += rail.value;
    }
    // The summary line: COUNT gives 30 and SUM is printed with 15 significant digits, computed
    // here in the same row order.
    expected << QStringLiteral("30 %1").arg(QString::number(sum, 'g', 15));
    QCOMPARE(nonEmptyLines(pdfPages(pdfPath()).value(0)), expected);
    // Columns are answered from the row; the program is asked only for the rest.
    QVERIFY(asked.contains(QStringLiteral("unit:29")));
    QVERIFY(!asked.contains(QStringLiteral("name:0")) && !asked.contains(QStringLiteral("value:0")));
}

void ReportDataSourceTest::refusedSources_data()
{
    // Each row gives the source attributes, where %1 becomes the fixture's database path, the
    // query, and a piece of text the error must contain.
    QTest::addColumn<QString>("attributes"); // %1: the fixture's database file
    QTest::addColumn<QString>("query");
    QTest::addColumn<QString>("reason");

    const QString sqlite = QStringLiteral(R"t(dbType="QSQLITE" dbName="%1")t");
    QTest::newRow("query syntax error") << sqlite << "SELEC name FROM rails" << "syntax error";
    QTest::newRow("unknown table") << sqlite << "SELECT name FROM wheels" << "no such table";
    // A statement that changes data is refused, and the table keeps its 30 rows, as checked at the
    // end of refusedSources.
    QTest::newRow("query that writes") << sqlite << "DELETE FROM rails" << "readonly";
    QTest::newRow("no query") << sqlite << "" << "no query";
    QTest::newRow("database file missing") << R"t(dbType="QSQLITE" dbName="%1.missing")t" << "SELECT 1"
                                           << "does not exist";
    QTest::newRow("driver missing") << R"t(dbType="QNOSUCHDB" dbName="%1")t" << "SELECT 1" << "not available";
    QTest::newRow("no driver named") << R"t(dbName="%1")t" << "SELECT 1" << "no database driver";
    // The file name ends in the password, so the missing-file error must name the file without
    // repeating the password.
    QTest::newRow("password in a file name") << QStringLiteral(R"t(dbType="QSQLITE" dbName="%1.%2")t").replace("%2", Password)
                                             << "SELECT 1" << "does not exist";
}

// Each row makes printPDF fail: no field value is asked, no file is added or changed in the
// folder, and the password shows nowhere.
void ReportDataSourceTest::refusedSources()
{
    QFETCH(QString, attributes);
    QFETCH(QString, query);
    QFETCH(QString, reason);

    QVERIFY(writeEarlierReport(pdfPath()));

    MessageCapture messages;
    ReportEngine engine;
    bool asked = false;
    // Set when the engine asks the program for a field value; a refused source must fail before
    // any record is shown.
    connect(&engine, &ReportEngine::setValue, [&asked](int&, QString&, QVariant&, int) { asked = true; });
    QVERIFY(engine.loadReport(writeTemplate(
        attributes.arg(escaped(m_database)) + QStringLiteral(R"t( dbUser="reader" dbPassword="%1")t").arg(Password), query,
        QStringLiteral(R"t(<ReportBand type="MasterData" height="30"><TContainerField left="0" top="0" width="700" )t"
                       R"t(height="30" value="[name]"/></ReportBand>)t"))));
    // Listing taken after the template is written and before printing, so only files made by
    // printPDF would differ.
    const QStringList before = QDir(m_dir->path()).entryList(QDir::Files);
    QVERIFY(!engine.printPDF(pdfPath(), true));

    QVERIFY2(engine.errorString().contains(reason, Qt::CaseInsensitive), qPrintable(engine.errorString()));
    QVERIFY2(!engine.errorString().contains(Password), qPrintable(engine.errorString()));
    for (const QString& line : messages.all)
        QVERIFY2(!line.contains(Password), qPrintable(line));
    // The engine must stop before any record is shown, so setValue was never reached.
    QVERIFY(!asked);
    // Nothing new in the folder, and the earlier report as it was.
    QCOMPARE(QDir(m_dir->path()).entryList(QDir::Files), before);
    QCOMPARE(fileBytes(pdfPath()), EarlierReport);
    // The database is as the fixture wrote it.
    QCOMPARE(engine.printExec(false, true, QString()), false);
    QVERIFY(!engine.errorString().isEmpty());
    // Thirty rows: even the DELETE row left the fixture table unchanged.
    QCOMPARE(railCount(m_database), 30);
}

// A relative dbName is resolved against the template's folder, not the working folder.
void ReportDataSourceTest::relativeDatabaseNameIsBesideTheTemplate()
{
    // The test runs in another folder than the template's.
    QVERIFY(QDir::currentPath() != QDir(m_dir->path()).absolutePath());
    ReportEngine engine;
    QVERIFY(engine.loadReport(writeTemplate(QStringLiteral(R"t(dbType="QSQLITE" dbName="rails.sqlite")t"),
                                            QStringLiteral("SELECT name FROM rails ORDER BY name"), NameBand)));
    QVERIFY2(engine.printPDF(pdfPath()), qPrintable(engine.errorString()));
    // ORDER BY name puts rail-00 first, so the first printed line shows the fixture was found.
    QCOMPARE(nonEmptyLines(pdfPages(pdfPath()).value(0)).value(0), QStringLiteral("rail-00"));

    // Characters that mean something in a URI are part of the name.
    QVERIFY(QFile::copy(m_database, m_dir->filePath(QStringLiteral("odd #1 ?%20&.sqlite"))));
    // &amp; in the attribute is the XML escape for the & in the file's name.
    QVERIFY(engine.loadReport(writeTemplate(QStringLiteral(R"t(dbType="QSQLITE" dbName="odd #1 ?%20&amp;.sqlite")t"),
                                            QStringLiteral("SELECT name FROM rails ORDER BY name"), NameBand)));
    QVERIFY2(engine.printPDF(pdfPath()), qPrintable(engine.errorString()));
    QCOMPARE(nonEmptyLines(pdfPages(pdfPath()).value(0)).value(0), QStringLiteral("rail-00"));

    // A name that is not there is sought beside the template, and the message says where.
    QVERIFY(engine.loadReport(writeTemplate(QStringLiteral(R"t(dbType="QSQLITE" dbName="sub/items.db")t"),
                                            QStringLiteral("SELECT name FROM rails"), NameBand)));
    QVERIFY(!engine.printPDF(pdfPath()));
    // The error must give the absolute path tried beside the template, not the relative name as
    // written.
    const QString tried = QDir(m_dir->path()).absoluteFilePath(QStringLiteral("sub/items.db"));
    QVERIFY2(engine.errorString().contains(tried + QStringLiteral(" does not exist")), qPrintable(engine.errorString()));
}

void ReportDataSourceTest::nothingIsWrittenBesideTheDatabase_data()
{
    // Rows give a query with %1 standing for the database's folder, whether the file is first put
    // into WAL mode, and the text a refusal must contain; an empty refusal means the report must
    // be made.
    QTest::addColumn<bool>("wal");        // the database is in WAL mode
    QTest::addColumn<QString>("query");   // %1: the database's folder
    QTest::addColumn<QString>("refusal"); // empty: the report is made

    QTest::newRow("VACUUM INTO") << false << "VACUUM INTO '%1/copy.sqlite'" << "readonly statement";
    QTest::newRow("ATTACH of a new file") << false << "ATTACH DATABASE '%1/added.sqlite' AS added" << "readonly statement";
    // Only "statement" is required here, since the second statement is refused for being there,
    // whatever it does.
    QTest::newRow("a second statement") << false << "SELECT name FROM rails; VACUUM INTO '%1/copy.sqlite'" << "statement";
    QTest::newRow("a statement hidden in a comment") << false << "/* ; */ VACUUM INTO '%1/copy.sqlite'"
                                                     << "readonly statement";
    QTest::newRow("semicolons in a literal and a comment")
        << false << "SELECT name /* ; VACUUM */ FROM rails WHERE name <> ';' ORDER BY name;" << "";
    QTest::newRow("WAL mode") << true << "SELECT name FROM rails ORDER BY name" << "";
    QTest::newRow("WAL mode, VACUUM INTO") << true << "VACUUM INTO '%1/copy.sqlite'" << "readonly statement";
}

// Whatever the query, printing must leave the database's folder byte-for-byte as it was: no copy,
// no attached file, no journal or WAL side files.
void ReportDataSourceTest::nothingIsWrittenBesideTheDatabase()
{
    QFETCH(bool, wal);
    QFETCH(QString, query);
    QFETCH(QString, refusal);

    // A folder of its own, so the comparison sees only the database and not the template or PDF
    // written into m_dir.
    QTemporaryDir databaseDir;
    const QString database = databaseDir.filePath(QStringLiteral("rails.sqlite"));
    QVERIFY(writeDatabase(database, m_rails));
    if (wal)
        QVERIFY(setWalMode(database));
    const QMap<QString, QByteArray> before = folderContents(databaseDir.path());
    // The folder starts with just the database file, even after the switch to WAL mode.
    QCOMPARE(before.keys(), QStringList{QStringLiteral("rails.sqlite")});

    ReportEngine engine;
    QVERIFY(engine.loadReport(writeTemplate(QStringLiteral(R"t(dbType="QSQLITE" dbName="%1")t").arg(escaped(database)),
                                            QString(query).replace(QStringLiteral("%1"), databaseDir.path()), NameBand)));
    const bool made = engine.printPDF(pdfPath());
    if (refusal.isEmpty()) {
        QVERIFY2(made, qPrintable(engine.errorString()));
        // One printed line for each of the 30 rails.
        QCOMPARE(nonEmptyLines(pdfPages(pdfPath()).value(0)).size(), m_rails.size());
    } else {
        QVERIFY(!made);
        QVERIFY2(engine.errorString().contains(refusal), qPrintable(engine.errorString()));
    }
    QCOMPARE(folderContents(databaseDir.path()), before);
}

void ReportDataSourceTest::queriesBeyondTheMemoryBound_data()
{
    // Each row is a query whose result is far beyond the budget, together with the text the
    // refusal must contain.
    QTest::addColumn<QString>("query");
    QTest::addColumn<QString>("reason");

    QTest::newRow("one value of 500 million characters")
        << "SELECT printf('%.*c', 500000000, 'x') AS name" << "MiB of memory";
    // 6,000 rows of 100,000 characters each are 600 million characters, far over the default 1024
    // MiB budget.
    QTest::newRow("6,000 rows of 100,000 characters")
        << "WITH RECURSIVE n(i) AS (SELECT 1 UNION ALL SELECT i + 1 FROM n WHERE i < 6000) "
           "SELECT printf('%.*c', 100000, 'x') AS name FROM n"
        << "1024 MiB of memory that one report may hold";
}

// Under a 4 GiB address-space limit, the engine must fail with the budget message rather than by
// running out of memory, and the earlier report stays.
void ReportDataSourceTest::queriesBeyondTheMemoryBound()
{
#if defined(__SANITIZE_ADDRESS__)
    // The address sanitizer reserves more address space than the limit allows, so this test cannot
    // run under it.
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
    // The test passes only if the helper reports 1 for the run under the limit.
    QCOMPARE(refused, 1);
    QCOMPARE(fileBytes(pdfPath()), EarlierReport);
}

// Three sources on three pages draw on one 48 MiB budget; the third is refused, and the message
// says what the first two already hold.
void ReportDataSourceTest::sourcesShareOneBudget()
{
    QVERIFY(writeEarlierReport(pdfPath()));
    // Each source holds about 20 MB (100 values of 200 KB and a block of 64 KiB of slots); 48 MiB
    // take two, not three.
    const QString query = generated(100, QStringLiteral("printf('%.*c', 100000, 'x')"));
    ReportEngine engine;
    // Below the default 1024 MiB, so three sources of this size run past the budget.
    engine.setDataBudget(48 * MiB);
    QVERIFY(engine.loadReport(writePagesOfSources({query, query, query})));

    QVERIFY(!engine.printPDF(pdfPath()));
    const QString error = engine.errorString();
    QVERIFY2(error.contains(QStringLiteral("data source \"s2\"")), qPrintable(error));
    QVERIFY2(error.contains(QStringLiteral("48 MiB of memory that one report may hold")), qPrintable(error));
    // 100 values of 100,000 UTF-16 characters are 20,000,000 bytes, about 19.07 MiB, and with a 64
    // KiB block of slots about 19.14 MiB; two sources are about 38.3 MiB, and a third would bring
    // that to about 57 MiB.
    QVERIFY2(error.contains(QStringLiteral("the data sources before this one hold 38.3 MiB")), qPrintable(error));
    QCOMPARE(fileBytes(pdfPath()), EarlierReport);

    // Two of them fit.
    QVERIFY(engine.loadReport(writePagesOfSources({query, query})));
    QVERIFY2(engine.printPDF(pdfPath()), qPrintable(engine.errorString()));
}

// With the default budget and a 4 GiB address-space limit, the fifth of twenty large sources is
// refused before memory runs out.
void ReportDataSourceTest::twentyLargeSourcesAreRefused()
{
#if defined(__SANITIZE_ADDRESS__)
    QSKIP("the address sanitizer reserves more address space than the limit allows");
#endif
    QVERIFY(writeEarlierReport(pdfPath()));
    // 1,258 values of 100,000 characters: 240 MiB held by each source, 4.7 GiB by all twenty.
    const QString query = generated(1258, QStringLiteral("printf('%.*c', 100000, 'x')"));
    QStringList queries;
    for (int index = 0; index < 20; ++index)
        queries << query;
    ReportEngine engine;
    // The default budget is 1024 MiB: four sources hold about 960 MiB and fit, and a fifth would
    // bring the total to about 1200 MiB.
    QCOMPARE(engine.dataBudget(), qint64(1024) * MiB);
    QVERIFY(engine.loadReport(writePagesOfSources(queries)));

    // As on a machine with 4 GB: four sources fit in the budget, the fifth is refused.
    const int refused = testsupport::underAddressSpaceLimit(qint64(4) << 30, [&] {
        const bool made = engine.printPDF(pdfPath());
        const QString error = engine.errorString();
        // Sources are numbered from 0, so s4 is the fifth.
        const bool expected = !made && error.contains(QStringLiteral("data source \"s4\""))
            && error.contains(QStringLiteral("1024 MiB of memory that one report may hold"));
        if (!expected)
            qWarning("%s", qPrintable(error));
        return expected;
    });
    QCOMPARE(refused, 1);
    QCOMPARE(fileBytes(pdfPath()), EarlierReport);
}

void ReportDataSourceTest::budgetCountsWhatIsHeld_data()
{
    // Rows give the SQL of each value, the row count, the budget in MiB, the expected heap bytes
    // of each value's text, and whether the load must succeed.
    QTest::addColumn<QString>("value"); // the SQL of the value of row i
    QTest::addColumn<int>("count");
    QTest::addColumn<int>("budgetMiB");
    QTest::addColumn<qint64>("textBytes"); // the heap block of each value's text
    QTest::addColumn<bool>("loaded");

    // A one-digit value holds a slot of 8 bytes and a heap block of 48 (array header 24,
    // the digit and the terminator 4, the allocator's 8, rounded up to 16): 28 MB for
    // 500,000, though their text is 1 MB.
    QTest::newRow("500,000 one-digit values over 24 MiB") << "i % 10" << 500000 << 24 << qint64(48) << false;
    // 500,000 values at 8 + 48 bytes each are 28,000,000 bytes, about 26.7 MiB: over 24 MiB,
    // within 36.
    QTest::newRow("500,000 one-digit values within 36 MiB") << "i % 10" << 500000 << 36 << qint64(48) << true;
    // 50 million characters, 95 MiB as text, held in 118 MiB.
    QTest::newRow("500,000 100-character values over 100 MiB")
        << "printf('%.*c', 100, 'x')" << 500000 << 100 << qint64(240) << false;
    // Empty values share Qt's empty string: only their slots are held.
    QTest::newRow("a million NULLs") << "NULL" << 1000000 << 24 << qint64(0) << true;
    // With no text block, a million values hold 8,000,000 bytes of slots, about 7.6 MiB, well
    // inside 24 MiB.
    QTest::newRow("a million empty texts") << "''" << 1000000 << 24 << qint64(0) << true;
    QTest::newRow("a million empty blobs") << "x''" << 1000000 << 24 << qint64(0) << true;
}

// Loads the records directly, checks the bytes held against the per-value estimate, and checks
// that a refused load gives back everything it had charged.
void ReportDataSourceTest::budgetCountsWhatIsHeld()
{
    QFETCH(QString, value);
    QFETCH(int, count);
    QFETCH(int, budgetMiB);
    QFETCH(qint64, textBytes);
    QFETCH(bool, loaded);

    // Built in code rather than read from a template, so the load is measured without an engine.
    ReportDataSource source;
    source.type = QStringLiteral("SQL");
    source.dbType = QStringLiteral("QSQLITE");
    source.dbName = QStringLiteral(":memory:");
    source.query = generated(count, value);
    ReportDataBudget budget;
    budget.limit = budgetMiB * MiB;
    ReportRecords records;
    QCOMPARE(records.load(source, nullptr, &budget), loaded);
    if (loaded) {
        QCOMPARE(records.count(), count);
        // The budget is charged exactly what the records report holding.
        QCOMPARE(budget.used, records.heldBytes());
        // The slots of the table come in blocks of 64 KiB, the last one filled in part.
        QVERIFY2(records.heldBytes() >= count * (8 + textBytes), qPrintable(QString::number(records.heldBytes())));
        // The upper bound leaves 80 KiB over the estimate for the partly filled last block of
        // slots.
        QVERIFY2(records.heldBytes() <= count * (8 + textBytes) + 80 * 1024, qPrintable(QString::number(records.heldBytes())));
        return;
    }
    QVERIFY2(records.errorString().contains(QStringLiteral("%1 MiB of memory that one report may hold").arg(budgetMiB)),
             qPrintable(records.errorString()));
    // A refused load keeps no rows and leaves nothing charged to the budget.
    QCOMPARE(records.count(), 0);
    QCOMPARE(budget.used, qint64(0));

    // The engine passes its budget down, and keeps the earlier report.
    QVERIFY(writeEarlierReport(pdfPath()));
    ReportEngine engine;
    engine.setDataBudget(budgetMiB * MiB);
    // The same query in a template, so the engine's own budget must produce the same refusal.
    QVERIFY(engine.loadReport(writeTemplate(QStringLiteral(R"t(dbType="QSQLITE" dbName=":memory:")t"), source.query, NameBand)));
    QVERIFY(!engine.printPDF(pdfPath()));
    QVERIFY2(engine.errorString().contains(QStringLiteral("%1 MiB of memory").arg(budgetMiB)), qPrintable(engine.errorString()));
    QCOMPARE(fileBytes(pdfPath()), EarlierReport);
}

void ReportDataSourceTest::cancelReachesAQueryWithoutRows_data()
{
    // Rows give where the database lives, a query that yields no row or one row and then runs on,
    // and the number of rows the progress must show when the user cancels.
    QTest::addColumn<QString>("database"); // beside the template, or in memory
    QTest::addColumn<QString>("query");
    QTest::addColumn<int>("rows"); // read when the user cancels

    // A recursive count with no stop condition never ends, so count(*) over it never returns a
    // row.
    const QString endless = QStringLiteral("WITH RECURSIVE c(x) AS (SELECT 1 UNION ALL SELECT x + 1 FROM c) ");
    QTest::newRow("endless recursive count") << ":memory:" << endless + "SELECT count(*) AS name FROM c" << 0;
    // 200,000 rows joined with themselves are 40 billion pairs, so the count takes far longer than
    // the test waits.
    QTest::newRow("count over a 200,000 x 200,000 join") << "join.sqlite" << "SELECT count(*) AS name FROM a, a AS b" << 0;
    // The first row arrives at once; the second waits for the endless count, so the progress stops
    // at 1 row.
    QTest::newRow("a second row that never comes")
        << ":memory:" << endless + "SELECT 'first' AS name UNION ALL SELECT count(*) FROM c" << 1;
}

// Cancelling from the progress dialog must stop a query that is busy without giving rows, keep the
// event loop painting other windows, and leave the output and the folder as they were.
void ReportDataSourceTest::cancelReachesAQueryWithoutRows()
{
    QFETCH(QString, database);
    QFETCH(QString, query);
    QFETCH(int, rows);

    if (database != QLatin1String(":memory:")) {
        // The join.sqlite row needs a file with a 200,000-row table a beside the template; the
        // in-memory rows need nothing.
        QVERIFY(execAll(m_dir->filePath(database),
                        {QStringLiteral("CREATE TABLE a (x INTEGER)"),
                         QStringLiteral("INSERT INTO a ") + generated(200000, QStringLiteral("i"))}));
    }
    QVERIFY(writeEarlierReport(pdfPath()));
    ViewerCatcher viewer;
    // A separate window, repainted on every tick, shows whether events are handled while the query
    // runs.
    PaintedWindow window;
    window.resize(200, 100);
    window.show();
    QVERIFY(QTest::qWaitForWindowExposed(&window));

    ReportEngine engine;
    engine.setProgressDelay(0);
    bool asked = false;
    connect(&engine, &ReportEngine::setValue, [&asked](int&, QString&, QVariant&, int) { asked = true; });
    QVERIFY(engine.loadReport(
        writeTemplate(QStringLiteral(R"t(dbType="QSQLITE" dbName="%1")t").arg(database), query, NameBand)));
    // Files present before printing, to show the cancelled print adds none.
    const QStringList files = QDir(m_dir->path()).entryList(QDir::Files);

    // Runs whenever the report lets events through. The user cancels once the progress says
    // how many rows have come and the window has been painted again during the query.
    const QString expectedLabel = QStringLiteral("Reading the report's data: %1 rows").arg(rows);
    // Reset after the window was exposed, so only repaints during the print count.
    window.paints = 0;
    int ticks = 0;
    QString label;
    QTimer ticker;
    // A 0 ms timer fires whenever events are handled; it asks for a repaint, then looks for a
    // visible progress dialog among modal widgets.
    connect(&ticker, &QTimer::timeout, [&]() {
        ++ticks;
        window.update();
        auto* progress = qobject_cast<QProgressDialog*>(QApplication::activeModalWidget());
        if (!progress || !progress->isVisible())
            return;
        label = progress->labelText();
        // Without repaints the user gives up after a while; the checks below then fail.
        if ((label != expectedLabel || window.paints == 0 || ticks < 3) && ticks < 200)
            return;
        ticker.stop();
        // The dialog's button is found as a child widget and clicked, as a user would.
        if (QPushButton* cancel = progress->findChild<QPushButton*>())
            cancel->click();
    });
    ticker.start(0);

    // A cancelled print returns false.
    QVERIFY(!engine.printPDF(pdfPath(), true));

    // Cancelling is not an error, so no error text is set.
    QVERIFY2(engine.errorString().isEmpty(), qPrintable(engine.errorString()));
    QCOMPARE(label, expectedLabel);
    QVERIFY(ticks >= 3);
    QVERIFY(window.paints > 0);
    // The ticker stopped itself, so it did cancel rather than outlive the print.
    QVERIFY(!ticker.isActive());
    QVERIFY(!asked);
    QCOMPARE(fileBytes(pdfPath()), EarlierReport);
    QCOMPARE(QDir(m_dir->path()).entryList(QDir::Files), files);
    // A cancelled report opens no viewer.
    QVERIFY(viewer.opened.isEmpty());
    // The progress dialog is closed once printing returns.
    QVERIFY(!QApplication::activeModalWidget());
}

void ReportDataSourceTest::uriSourcesAreReadOnly_data()
{
    // Rows give a file: URI, where %1 stands for the fixture path, and whether the report may be
    // read through it.
    QTest::addColumn<QString>("uri"); // %1: the database file
    QTest::addColumn<bool>("readable");

    QTest::newRow("file: URI") << "file:%1" << true;
    // A URI that asks for read-write mode is refused, not opened.
    QTest::newRow("file: URI asking to write") << "file:%1?mode=rw" << false;
}

// A file: URI name is opened read-only, and a query that writes fails through it like any other.
void ReportDataSourceTest::uriSourcesAreReadOnly()
{
    QFETCH(QString, uri);
    QFETCH(bool, readable);

    const QString attributes = QStringLiteral(R"t(dbType="QSQLITE" dbName="%1")t").arg(escaped(uri.arg(m_database)));
    ReportEngine engine;
    QVERIFY(engine.loadReport(writeTemplate(attributes, QStringLiteral("SELECT name FROM rails ORDER BY name"), NameBand)));
    QCOMPARE(engine.printPDF(pdfPath()), readable);
    if (readable)
        QCOMPARE(nonEmptyLines(pdfPages(pdfPath()).value(0)).value(0), QStringLiteral("rail-00"));

    // A statement that begins as one that reads, and writes.
    QVERIFY(writeEarlierReport(pdfPath()));
    // The statement starts with WITH, as a reading query does, yet inserts a row.
    QVERIFY(engine.loadReport(
        writeTemplate(attributes, QStringLiteral("WITH a AS (SELECT 'rail-99', 2) INSERT INTO rails SELECT * FROM a"), NameBand)));
    QVERIFY(!engine.printPDF(pdfPath()));
    QVERIFY(!engine.errorString().isEmpty());
    QCOMPARE(fileBytes(pdfPath()), EarlierReport);
    // Still the fixture's row count, so nothing was inserted.
    QCOMPARE(railCount(m_database), m_rails.size());
}

// Cell values must be printed as text wherever the expression puts them, never run as script.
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
    // No script failed, so no cell was evaluated as code.
    QCOMPARE(engine.failedScripts(), 0);
}

void ReportDataSourceTest::sourcesThatAreNoRegularFile_data()
{
    QTest::addColumn<QString>("dbName"); // %1: a pipe named "odd pipe #%.sqlite" beside the template
    QTest::addColumn<QString>("file");   // empty: the report is made
    QTest::addColumn<bool>("uri");       // %1 written with the escapes of a URI

    // The pipe's absolute path, named as it stands.
    QTest::newRow("plain name of a pipe") << "%1" << "%1" << false;
    QTest::newRow("name of a pipe beside the template") << "odd pipe #%.sqlite" << "%1" << false;
    QTest::newRow("file: URI of a pipe") << "file:%1?mode=ro" << "%1" << true;
    QTest::newRow("file:/// URI of a pipe") << "file://%1#top" << "%1" << true;
    QTest::newRow("file://localhost URI of a pipe") << "file://localhost%1?immutable=1" << "%1" << true;
    // A device file is refused the same way as a pipe.
    QTest::newRow("device") << "/dev/zero" << "/dev/zero" << false;
    QTest::newRow("file: URI of a device") << "file:/dev/zero" << "/dev/zero" << true;
    // A folder is no regular file either.
    QTest::newRow("folder") << "/" << "/" << false;
    // No file is opened for a database in memory, whatever its name.
    QTest::newRow("URI of a database in memory named as the pipe") << "file:%1?mode=memory" << "" << true;
}

// A database name that leads to a pipe, a device or a folder is refused with a message naming the
// file. A memory URI opens no file, so its report is made.
void ReportDataSourceTest::sourcesThatAreNoRegularFile()
{
    QFETCH(QString, dbName);
    QFETCH(QString, file);
    QFETCH(bool, uri);

    // SQLite reading a pipe waits for a writer: this would never end if it were opened.
    const QString pipe = m_dir->filePath(QStringLiteral("odd pipe #%.sqlite"));
    // Makes the named pipe beside the template, with read and write for the owner only.
    QCOMPARE(mkfifo(QFile::encodeName(pipe).constData(), 0600), 0);
    // URI rows take the path percent-encoded with slashes kept, so the space, # and % in the
    // pipe's name become %20, %23 and %25.
    const QString name = uri ? QString::fromLatin1(QUrl::toPercentEncoding(pipe, "/")) : pipe;
    QVERIFY(writeEarlierReport(pdfPath()));

    ReportEngine engine;
    QVERIFY(engine.loadReport(writeTemplate(
        QStringLiteral(R"t(dbType="QSQLITE" dbName="%1")t").arg(escaped(QString(dbName).replace(QStringLiteral("%1"), name))),
        QStringLiteral("SELECT 'made' AS name"), NameBand)));
    const bool made = engine.printPDF(pdfPath());
    if (file.isEmpty()) {
        QVERIFY2(made, qPrintable(engine.errorString()));
        QCOMPARE(nonEmptyLines(pdfText(pdfPath())), QStringList{QStringLiteral("made")});
        return;
    }
    QVERIFY(!made);
    // The message names the file as a plain path, whatever form dbName had.
    const QString reason = QStringLiteral("the database file %1 is no regular file").arg(QString(file).replace(QStringLiteral("%1"), pipe));
    QVERIFY2(engine.errorString().contains(reason), qPrintable(engine.errorString()));
    QCOMPARE(fileBytes(pdfPath()), EarlierReport);
}

void ReportDataSourceTest::oneStatementPerSource_data()
{
    // Rows give a query and whether it counts as a single statement that the report may run.
    QTest::addColumn<QString>("query");
    QTest::addColumn<bool>("made");

    QTest::newRow("two statements") << "SELECT name FROM rails ORDER BY name; SELECT 1" << false;
    QTest::newRow("a second statement after a comment") << "SELECT name FROM rails ORDER BY name; /* ; */ SELECT 1" << false;
    QTest::newRow("a second statement that writes") << "SELECT name FROM rails ORDER BY name;DELETE FROM rails;" << false;
    // A closing semicolon followed only by a comment is still one statement.
    QTest::newRow("a closing semicolon and a comment") << "SELECT name FROM rails ORDER BY name; -- the rails" << true;
    // Semicolons inside a quoted column name and a string literal do not split the statement.
    QTest::newRow("semicolons in a literal and a name")
        << "SELECT name AS \"a;b\", name FROM rails WHERE name <> ';' ORDER BY name;" << true;
}

// A query with a second statement is refused with the exact message, and the table keeps its rows.
void ReportDataSourceTest::oneStatementPerSource()
{
    QFETCH(QString, query);
    QFETCH(bool, made);

    QVERIFY(writeEarlierReport(pdfPath()));
    ReportEngine engine;
    QVERIFY(engine.loadReport(
        writeTemplate(QStringLiteral(R"t(dbType="QSQLITE" dbName="%1")t").arg(escaped(m_database)), query, NameBand)));
    QCOMPARE(engine.printPDF(pdfPath()), made);
    if (made) {
        QCOMPARE(nonEmptyLines(pdfPages(pdfPath()).value(0)).value(0), QStringLiteral("rail-00"));
    } else {
        // The message names the source, its driver and the database path.
        QCOMPARE(engine.errorString(), QStringLiteral("The report's data could not be read: data source \"rails\" "
                                                      "(QSQLITE, %1): a data source holds one SQL statement; "
                                                      "this query has more")
                                           .arg(m_database));
        QCOMPARE(fileBytes(pdfPath()), EarlierReport);
    }
    // Even the row with DELETE leaves all rows, since the query was refused before it ran.
    QCOMPARE(railCount(m_database), m_rails.size());
}

void ReportDataSourceTest::growingTableIsCountedWhole_data()
{
    // Rows give the number of result rows, each with 200 NULL columns, and whether they fit a 64
    // MiB budget.
    QTest::addColumn<int>("rows"); // of 200 NULL values each
    QTest::addColumn<bool>("loaded");

    // 64 MiB hold 8.38 million slots. A table that grew by copying held its old slots beside the
    // new ones: up to twice as many, whatever it kept at the end.
    QTest::newRow("8 million values within the budget") << 40000 << true;
    // 44,000 rows of 200 values are 8.8 million slots, over the 8.38 million that fit in 64 MiB.
    QTest::newRow("8.8 million values beyond it") << 44000 << false;
}

// In a child process, the peak of resident memory while the rows are read must stay within the
// budget plus 8 MiB, whether the load is made or refused.
void ReportDataSourceTest::growingTableIsCountedWhole()
{
#if defined(__SANITIZE_ADDRESS__)
    QSKIP("the address sanitizer reserves more address space than the limit allows");
#endif
    QFETCH(int, rows);
    QFETCH(bool, loaded);

    QStringList columns;
    for (int column = 0; column < 200; ++column)
        columns << QStringLiteral("NULL AS c%1").arg(column);
    ReportDataSource source;
    source.type = QStringLiteral("SQL");
    source.dbType = QStringLiteral("QSQLITE");
    source.dbName = QStringLiteral(":memory:");
    // 200 NULL columns per row, so each row adds 200 slots and no text.
    source.query = QStringLiteral("WITH RECURSIVE n(i) AS (SELECT 1 UNION ALL SELECT i + 1 FROM n WHERE i < %1) SELECT %2 FROM n")
                       .arg(rows)
                       .arg(columns.join(QStringLiteral(", ")));

    // The peak of resident memory while the rows are read: the copy of a growing table shows
    // there, though it is gone by the end. An address-space limit keeps a table that grows
    // without bound from taking the machine.
    const int answer = testsupport::inChild([&] {
        // A small load runs before the peak is reset, so memory it takes once is not counted in
        // the peak measured below.
        ReportRecords warmUp;
        ReportDataSource small = source;
        small.query = QStringLiteral("SELECT 1 AS c");
        if (!warmUp.load(small) || !testsupport::resetPeakResident())
            _exit(2);
        const qint64 mapped = testsupport::mappedBytes();
        // Soft and hard limits allow 256 MiB more address space than is mapped now.
        const rlimit limit{rlim_t(mapped + 256 * MiB), rlim_t(mapped + 256 * MiB)};
        if (setrlimit(RLIMIT_AS, &limit) != 0)
            _exit(2);
        const qint64 resident = testsupport::residentBytes();
        ReportDataBudget budget;
        budget.limit = 64 * MiB;
        ReportRecords records;
        const bool done = records.load(source, nullptr, &budget);
        // Peak growth measured from the resident size just before the load.
        const qint64 peak = testsupport::peakResidentBytes() - resident;
        // With a 64 MiB budget the peak may grow by at most 72 MiB. A made load must have every
        // row and a charge equal to what it holds within the limit; a refused one must name the
        // budget and leave nothing charged.
        const bool expected = peak <= budget.limit + 8 * MiB
            && (loaded ? done && records.count() == rows && budget.used == records.heldBytes()
                         && budget.used <= budget.limit
                       : !done && records.errorString().contains(QStringLiteral("64 MiB of memory that one report may hold"))
                         && budget.used == 0);
        if (!expected)
            qWarning("peak %lld MiB: %s", peak / MiB, qPrintable(records.errorString()));
        return expected;
    });
    QCOMPARE(answer, 1);
}

// QTEST_MAIN creates the QApplication the cancel test needs for its window and progress dialog.
QTEST_MAIN(ReportDataSourceTest)
#include "ReportDataSourceTest.moc"
