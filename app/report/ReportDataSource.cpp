#include "report/ReportDataSource.h"

#include <QAtomicInt>
#include <QDir>
#include <QDomElement>
#include <QElapsedTimer>
#include <QFileInfo>
#include <QRegularExpression>
#include <QSqlDatabase>
#include <QSqlDriver>
#include <QSqlError>
#include <QSqlQuery>
#include <QSqlRecord>
#include <QUrl>

#include <sqlite3.h>

#include <algorithm>
#include <limits>

namespace {

// More values than one array indexed by int could hold are refused, whatever the budget allows.
constexpr qint64 MaxValues = (std::numeric_limits<int>::max() - 4096) / qint64(sizeof(QString));
// Slots of one block of the table: 64 KiB, few enough that the unfilled end of the last block
// hardly counts, and enough that the index of blocks stays small.
constexpr qint64 BlockValues = 8192;
// Rows read between two reports of progress.
constexpr int ProgressRows = 1024;
// While SQLite computes it calls back every so many steps of its virtual machine, a few
// microseconds apart; the clock is read there, the progress asked only every few milliseconds.
constexpr int WatchSteps = 1000;
constexpr qint64 WatchMs = 10;
// The driver holds a whole row before it is handed over, so the report's memory budget,
// counted as the values come, cannot keep one huge value out. SQLite's own heap is held
// below this instead: a value that needs more fails inside SQLite, before Qt copies it. The ceiling is process-wide and SQLite lets it
// only be lowered; the program uses SQLite for nothing but report data.
constexpr qint64 SqliteHeapLimit = qint64(512) << 20;

constexpr qint64 MiB = qint64(1) << 20;

QString mebibytes(qint64 bytes)
{
    return QString::number(double(bytes) / MiB, 'f', bytes % MiB == 0 ? 0 : 1);
}

// The block the heap gives a request of bytes (glibc): 8 bytes of its own beside them,
// rounded up to 16, never less than 32.
qint64 heapBlock(qint64 bytes)
{
    return std::max<qint64>(32, (bytes + 8 + 15) & ~qint64(15));
}

// Memory a value's text holds of its own: none for Qt's shared empty string, else the heap
// block of the array header with the characters and their terminator, as allocated (a
// number's text may be given more room than it fills).
qint64 textBytes(QString& text)
{
    const QString::Data* data = text.data_ptr();
    if (data->ref.isStatic())
        return 0;
    return heapBlock(qint64(sizeof(QString::Data)) + qint64(data->alloc) * qint64(sizeof(QChar)));
}

// The connection's SQLite handle; null for any other driver. Qt's SQLite driver here uses the
// system's SQLite, the library linked here, so the handle may be given to its functions.
sqlite3* sqliteHandle(const QSqlDatabase& database)
{
    const QVariant handle = database.driver() ? database.driver()->handle() : QVariant();
    if (!handle.isValid() || qstrcmp(handle.typeName(), "sqlite3*") != 0)
        return nullptr;
    return *static_cast<sqlite3* const*>(handle.constData());
}

// Asks the progress while SQLite computes, also where no row comes for a long time (a count
// over a huge join, an endless recursion). Cancelling interrupts the running statement.
struct QueryWatch
{
    const std::function<bool(int rows)>* progress = nullptr;
    const int* rows = nullptr;
    QElapsedTimer sinceAsked;
    bool cancelled = false;

    // True when the user cancelled.
    bool ask()
    {
        sinceAsked.restart();
        if (!cancelled && !(*progress)(*rows))
            cancelled = true;
        return cancelled;
    }
};

int watchQuery(void* data)
{
    auto* watch = static_cast<QueryWatch*>(data);
    if (!watch->cancelled && watch->sinceAsked.elapsed() < WatchMs)
        return 0;
    return watch->ask() ? 1 : 0; // non-zero: SQLite stops the statement with SQLITE_INTERRUPT
}

QString driverError(const QSqlError& error)
{
    const QString text = error.text().trimmed();
    return text.isEmpty() ? QStringLiteral("unknown error") : text;
}

// A driver may repeat what it was given; the password stays out of every message.
QString withoutPassword(QString text, const QString& password)
{
    if (!password.isEmpty())
        text.replace(password, QStringLiteral("****"));
    return text;
}

QString encodingOf(const ReportDataSource& source)
{
    const QString encoding = source.dbCoding.trimmed().isEmpty() ? source.charsetCoding.trimmed()
                                                                 : source.dbCoding.trimmed();
    // It goes into a connection string: a name, nothing that could add options.
    static const QRegularExpression name(QStringLiteral("^[A-Za-z0-9_-]+$"));
    return name.match(encoding).hasMatch() ? encoding : QString();
}

bool isSqlite(const ReportDataSource& source)
{
    return source.dbType.startsWith(QLatin1String("QSQLITE"));
}

bool isSqliteUri(const ReportDataSource& source)
{
    return isSqlite(source) && source.dbName.startsWith(QLatin1String("file:"));
}

bool isSqliteFile(const ReportDataSource& source)
{
    return isSqlite(source) && source.dbName != QLatin1String(":memory:") && !isSqliteUri(source);
}

// The file that SQLite opens for the source: a plain name as it is, and of a file: URI the
// path as SQLite reads it: after an authority that is empty or "localhost", up to "?" or "#",
// with %HH escapes decoded. Empty where no file is opened: a database in memory, a temporary
// one, or a URI whose authority SQLite refuses.
QString sqliteDatabaseFile(const ReportDataSource& source)
{
    if (isSqliteFile(source))
        return source.dbName;
    if (!isSqliteUri(source))
        return QString();
    QString rest = source.dbName.mid(5);
    if (rest.startsWith(QLatin1String("//"))) {
        const int slash = rest.indexOf(QLatin1Char('/'), 2);
        const QString authority = rest.mid(2, slash < 0 ? -1 : slash - 2);
        if (!authority.isEmpty() && authority != QLatin1String("localhost"))
            return QString();
        rest = slash < 0 ? QString() : rest.mid(slash);
    }
    const int fragment = rest.indexOf(QLatin1Char('#'));
    if (fragment >= 0)
        rest.truncate(fragment);
    const int queryStart = rest.indexOf(QLatin1Char('?'));
    const QString query = queryStart < 0 ? QString() : rest.mid(queryStart + 1);
    const QString path = QUrl::fromPercentEncoding(rest.left(queryStart).toUtf8());
    for (const QString& parameter : query.split(QLatin1Char('&'))) {
        const int equals = parameter.indexOf(QLatin1Char('='));
        if (equals >= 0 && QUrl::fromPercentEncoding(parameter.left(equals).toUtf8()) == QLatin1String("mode")
            && QUrl::fromPercentEncoding(parameter.mid(equals + 1).toUtf8()) == QLatin1String("memory"))
            return QString();
    }
    if (path.isEmpty() || path == QLatin1String(":memory:"))
        return QString();
    return path;
}

// The file as an SQLite URI that opens it read-only and immutable: SQLite then takes no
// locks and makes no -shm or -wal file, whatever the database's journal mode. A database
// changed by someone else while the report reads it may read inconsistently; a report is
// read in one go and the next one reads afresh.
QString immutableUri(const QString& file)
{
    QUrl url = QUrl::fromLocalFile(QFileInfo(file).absoluteFilePath());
    url.setQuery(QStringLiteral("mode=ro&immutable=1"));
    return url.toString(QUrl::FullyEncoded);
}

// Skips blanks and comments from at; returns the index of the next other character.
int skipBlanksAndComments(const QString& sql, int at)
{
    while (at < sql.size()) {
        if (sql.at(at).isSpace()) {
            ++at;
        } else if (sql.midRef(at, 2) == QLatin1String("--")) {
            const int end = sql.indexOf(QLatin1Char('\n'), at);
            at = end < 0 ? sql.size() : end + 1;
        } else if (sql.midRef(at, 2) == QLatin1String("/*")) {
            const int end = sql.indexOf(QLatin1String("*/"), at + 2);
            at = end < 0 ? sql.size() : end + 2;
        } else {
            break;
        }
    }
    return at;
}

// The end of sql's first statement: just past the ";" that closes it, or the end of sql. A
// ";" inside a literal, a quoted name or a comment does not end the statement.
int firstStatementEnd(const QString& sql)
{
    for (int at = 0; at < sql.size();) {
        const QChar c = sql.at(at);
        if (c == QLatin1Char('\'') || c == QLatin1Char('"') || c == QLatin1Char('`') || c == QLatin1Char('[')) {
            const QChar close = c == QLatin1Char('[') ? QLatin1Char(']') : c;
            const int end = sql.indexOf(close, at + 1);
            at = end < 0 ? sql.size() : end + 1; // a doubled quote reopens at once
        } else if (sql.midRef(at, 2) == QLatin1String("--") || sql.midRef(at, 2) == QLatin1String("/*")) {
            at = skipBlanksAndComments(sql, at);
        } else if (c == QLatin1Char(';')) {
            return at + 1;
        } else {
            ++at;
        }
    }
    return sql.size();
}

// True when sql holds a statement after its first one.
bool hasSecondStatement(const QString& sql)
{
    return skipBlanksAndComments(sql, firstStatementEnd(sql)) < sql.size();
}

// True when the statement begins with SELECT, WITH or VALUES. The database is opened
// read-only besides: this keeps out the statements that write elsewhere even so (VACUUM
// INTO, ATTACH).
bool isReadingStatement(const QString& sql)
{
    const int at = skipBlanksAndComments(sql, 0);
    int wordEnd = at;
    while (wordEnd < sql.size() && sql.at(wordEnd).isLetter())
        ++wordEnd;
    const QString first = sql.mid(at, wordEnd - at).toUpper();
    return first == QLatin1String("SELECT") || first == QLatin1String("WITH") || first == QLatin1String("VALUES");
}

QString oneStatementError()
{
    return QStringLiteral("a data source holds one SQL statement; this query has more");
}

QString prepareError(const ReportDataSource& source, const QSqlError& error)
{
    // Qt's SQLite driver refuses a second statement that SQLite found after the first.
    if (isSqlite(source) && error.nativeErrorCode() == QString::number(SQLITE_MISUSE))
        return oneStatementError();
    return QStringLiteral("the query failed: %1").arg(driverError(error));
}

QString budgetError(const ReportDataBudget& budget)
{
    QString text = QStringLiteral("the report's data need more than the %1 MiB of memory that one report may hold")
                       .arg(mebibytes(budget.limit));
    if (budget.used > 0)
        text += QStringLiteral(" (the data sources before this one hold %1 MiB of it)").arg(mebibytes(budget.used));
    return text;
}

QString queryError(const QSqlError& error)
{
    if (error.nativeErrorCode() == QString::number(SQLITE_NOMEM))
        return QStringLiteral("the query needs more than the %1 MiB of memory that SQLite may take")
            .arg(SqliteHeapLimit >> 20);
    return QStringLiteral("the query failed: %1").arg(driverError(error));
}

} // namespace

bool ReportDataSource::isSql() const
{
    return type.compare(QLatin1String("SQL"), Qt::CaseInsensitive) == 0;
}

ReportDataSource readReportDataSource(const QDomElement& element, const QString& folder)
{
    ReportDataSource source;
    source.type = element.attribute(QStringLiteral("type"));
    source.name = element.attribute(QStringLiteral("name"));
    source.dbType = element.attribute(QStringLiteral("dbType")).trimmed();
    source.dbName = element.attribute(QStringLiteral("dbName"));
    source.dbHost = element.attribute(QStringLiteral("dbHost"));
    source.dbUser = element.attribute(QStringLiteral("dbUser"));
    source.dbPassword = element.attribute(QStringLiteral("dbPassword"));
    source.dbCoding = element.attribute(QStringLiteral("dbCoding"));
    source.charsetCoding = element.attribute(QStringLiteral("charsetCoding"));
    source.query = element.text().trimmed();
    // A database kept beside its template is named without a folder.
    if (!folder.isEmpty() && isSqliteFile(source) && !source.dbName.isEmpty() && QFileInfo(source.dbName).isRelative())
        source.dbName = QDir::cleanPath(QDir(folder).absoluteFilePath(source.dbName));
    return source;
}

void ReportRecords::clearRows()
{
    m_columns.clear();
    m_blocks = std::vector<std::vector<QString>>();
    m_valueCount = 0;
    m_textBytes = 0;
    m_columnCount = 0;
    m_rowCount = 0;
}

qint64 ReportRecords::heldBytes() const
{
    const qint64 blocks = qint64(m_blocks.size()) * heapBlock(BlockValues * qint64(sizeof(QString)));
    const qint64 index = m_blocks.capacity() == 0
        ? 0
        : heapBlock(qint64(m_blocks.capacity()) * qint64(sizeof(std::vector<QString>)));
    return m_textBytes + blocks + index;
}

bool ReportRecords::fail(const ReportDataSource& source, const QString& error)
{
    clearRows();
    const QString name = source.name.isEmpty() ? QString() : QStringLiteral(" \"%1\"").arg(source.name);
    m_error = withoutPassword(QStringLiteral("data source%1 (%2, %3): %4").arg(name, source.dbType, source.dbName, error),
                              source.dbPassword);
    return false;
}

bool ReportRecords::append(QString text, qint64 available)
{
    const qint64 bytes = textBytes(text);
    qint64 needed = heldBytes() + bytes;
    const bool newBlock = m_valueCount == qint64(m_blocks.size()) * BlockValues;
    if (newBlock) {
        needed += heapBlock(BlockValues * qint64(sizeof(QString)));
        // The index of blocks is copied when it grows: for that moment it is held twice.
        if (m_blocks.size() == m_blocks.capacity()) {
            const std::size_t grown = std::max<std::size_t>(64, m_blocks.capacity() * 2);
            if (needed + heapBlock(qint64(grown) * qint64(sizeof(std::vector<QString>))) > available)
                return false;
            m_blocks.reserve(grown);
            needed = heldBytes() + bytes + heapBlock(BlockValues * qint64(sizeof(QString)));
        }
    }
    if (needed > available)
        return false;
    if (newBlock) {
        m_blocks.emplace_back();
        m_blocks.back().reserve(std::size_t(BlockValues));
    }
    m_textBytes += bytes;
    m_blocks.back().push_back(std::move(text));
    ++m_valueCount;
    return true;
}

bool ReportRecords::load(const ReportDataSource& source, const std::function<bool(int rows)>& progress,
                         ReportDataBudget* budget)
{
    clearRows();
    m_error.clear();
    ReportDataBudget ownBudget;
    if (!budget)
        budget = &ownBudget;

    if (source.dbType.isEmpty())
        return fail(source, QStringLiteral("no database driver is named"));
    if (!QSqlDatabase::isDriverAvailable(source.dbType))
        return fail(source, QStringLiteral("the database driver %1 is not available").arg(source.dbType));
    const QFileInfo databaseFile(sqliteDatabaseFile(source));
    // SQLite would read from a pipe, waiting for a writer for ever, or from a device that never
    // ends.
    if (!databaseFile.filePath().isEmpty() && databaseFile.exists() && !databaseFile.isFile())
        return fail(source, QStringLiteral("the database file %1 is no regular file").arg(databaseFile.absoluteFilePath()));
    if (isSqliteFile(source) && !databaseFile.isFile())
        return fail(source, QStringLiteral("the database file %1 does not exist").arg(databaseFile.absoluteFilePath()));
    if (source.query.isEmpty())
        return fail(source, QStringLiteral("the data source has no query"));
    // A statement after the first might write; drivers run them all, or refuse to with a
    // message that says little.
    if (hasSecondStatement(source.query))
        return fail(source, oneStatementError());
    // What follows the first statement is blanks and comments, which some drivers take for
    // another statement.
    const QString statement = source.query.left(firstStatementEnd(source.query));

    const QString encoding = encodingOf(source);
    static QAtomicInt serial;
    const QString connection = QStringLiteral("conicity-report-%1").arg(serial.fetchAndAddRelaxed(1));
    QueryWatch watch;
    watch.progress = &progress;
    watch.rows = &m_rowCount;
    bool loaded = false;
    {
        QSqlDatabase database = QSqlDatabase::addDatabase(source.dbType, connection);
        database.setDatabaseName(isSqliteFile(source) ? immutableUri(source.dbName) : source.dbName);
        database.setHostName(source.dbHost);
        database.setUserName(source.dbUser);
        database.setPassword(source.dbPassword);
        // A report reads; the template's query must not change the database.
        if (isSqliteFile(source) || isSqliteUri(source))
            database.setConnectOptions(QStringLiteral("QSQLITE_OPEN_READONLY;QSQLITE_OPEN_URI"));
        else if (isSqlite(source))
            database.setConnectOptions(QStringLiteral("QSQLITE_OPEN_READONLY"));
        else if (source.dbType.startsWith(QLatin1String("QPSQL")) && !encoding.isEmpty())
            database.setConnectOptions(QStringLiteral("client_encoding=%1").arg(encoding));

        sqlite3* handle = nullptr;
        if (!database.open()) {
            fail(source, QStringLiteral("cannot open the database: %1").arg(driverError(database.lastError())));
        } else {
            if (isSqlite(source))
                QSqlQuery(database).exec(QStringLiteral("PRAGMA hard_heap_limit=%1").arg(SqliteHeapLimit));
            handle = progress ? sqliteHandle(database) : nullptr;
            if (handle) {
                watch.sinceAsked.start();
                sqlite3_progress_handler(handle, WatchSteps, &watchQuery, &watch);
            }
            const qint64 available = budget->limit - budget->used;
            QSqlQuery query(database);
            query.setForwardOnly(true);
            // Prepared first: the driver names what it cannot parse, and nothing has run yet
            // when the statement is refused.
            if (!query.prepare(statement)) {
                if (!watch.cancelled)
                    fail(source, prepareError(source, query.lastError()));
            } else if (!isReadingStatement(statement)) {
                fail(source, QStringLiteral("the query is not one readonly statement: only SELECT, WITH or VALUES is run"));
            } else if (!query.exec()) {
                if (!watch.cancelled)
                    fail(source, queryError(query.lastError()));
            } else if (!query.isSelect()) {
                fail(source, QStringLiteral("the query returns no rows"));
            } else {
                const QSqlRecord record = query.record();
                const int columns = record.count();
                for (int column = columns - 1; column >= 0; --column)
                    m_columns.insert(record.fieldName(column), column); // the first of equal names wins
                m_columnCount = columns;
                loaded = true;
                while (loaded && query.next()) {
                    for (int column = 0; loaded && column < columns; ++column) {
                        const QVariant value = query.value(column);
                        QString text = value.toString();
                        // Every empty value shares Qt's empty string (NULL stays null).
                        if (text.isEmpty())
                            text = value.isNull() ? QString() : QString(QLatin1String(""));
                        if (m_valueCount >= MaxValues)
                            loaded = fail(source, QStringLiteral("the query returns more than %1 values").arg(MaxValues));
                        else if (!append(std::move(text), available))
                            loaded = fail(source, budgetError(*budget));
                    }
                    if (!loaded)
                        break;
                    ++m_rowCount;
                    if (progress && m_rowCount % ProgressRows == 0 && watch.ask())
                        loaded = false;
                }
                if (loaded && query.lastError().isValid() && !watch.cancelled)
                    loaded = fail(source, queryError(query.lastError()));
            }
        }
        if (handle)
            sqlite3_progress_handler(handle, 0, nullptr, nullptr);
        database.close();
    }
    QSqlDatabase::removeDatabase(connection);
    // A cancelled load keeps nothing and says nothing, also where the statement it
    // interrupted reported the interruption as its error.
    if (watch.cancelled) {
        loaded = false;
        m_error.clear();
    }
    if (!loaded) {
        clearRows();
        return false;
    }
    budget->used += heldBytes();
    return true;
}

bool ReportRecords::value(int recNo, const QString& column, QString* text) const
{
    const auto found = m_columns.constFind(column);
    if (found == m_columns.constEnd())
        return false;
    if (recNo < 0 || recNo >= m_rowCount) {
        text->clear();
        return true;
    }
    const qint64 index = qint64(recNo) * m_columnCount + *found;
    *text = m_blocks[std::size_t(index / BlockValues)][std::size_t(index % BlockValues)];
    return true;
}
