#include "report/ReportDataSource.h"

#include <QAtomicInt>
#include <QDir>
#include <QDomElement>
#include <QFileInfo>
#include <QRegularExpression>
#include <QSqlDatabase>
#include <QSqlError>
#include <QSqlQuery>
#include <QSqlRecord>
#include <QUrl>

namespace {

// Everything is held in memory: a query beyond this is no report's data.
constexpr qint64 MaxCells = 20 * 1000 * 1000;
constexpr qint64 MaxTextBytes = qint64(256) << 20; // of the values' text, as held
// Rows read between two reports of progress.
constexpr int ProgressRows = 1024;
// The driver holds a whole row before it is handed over, so the text bound alone cannot keep
// one huge value out. SQLite's own heap is held below this instead: a value that needs more
// fails inside SQLite, before Qt copies it. The ceiling is process-wide and SQLite lets it
// only be lowered; the program uses SQLite for nothing but report data.
constexpr qint64 SqliteHeapLimit = qint64(512) << 20;
constexpr int SqliteNoMemory = 7; // SQLITE_NOMEM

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

bool isSqliteFile(const ReportDataSource& source)
{
    return isSqlite(source) && source.dbName != QLatin1String(":memory:")
        && !source.dbName.startsWith(QLatin1String("file:"));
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

// True when sql is one statement that begins with SELECT, WITH or VALUES. A ";" inside a
// literal, a quoted name or a comment does not end the statement; one ";" may close it.
// The database is opened read-only besides: this keeps out the statements that write
// elsewhere even so (VACUUM INTO, ATTACH) and a second statement after the first.
bool isSingleReadingStatement(const QString& sql)
{
    int at = skipBlanksAndComments(sql, 0);
    int wordEnd = at;
    while (wordEnd < sql.size() && sql.at(wordEnd).isLetter())
        ++wordEnd;
    const QString first = sql.mid(at, wordEnd - at).toUpper();
    if (first != QLatin1String("SELECT") && first != QLatin1String("WITH") && first != QLatin1String("VALUES"))
        return false;
    for (at = wordEnd; at < sql.size();) {
        const QChar c = sql.at(at);
        if (c == QLatin1Char('\'') || c == QLatin1Char('"') || c == QLatin1Char('`') || c == QLatin1Char('[')) {
            const QChar close = c == QLatin1Char('[') ? QLatin1Char(']') : c;
            const int end = sql.indexOf(close, at + 1);
            at = end < 0 ? sql.size() : end + 1; // a doubled quote reopens at once
        } else if (sql.midRef(at, 2) == QLatin1String("--") || sql.midRef(at, 2) == QLatin1String("/*")) {
            at = skipBlanksAndComments(sql, at);
        } else if (c == QLatin1Char(';')) {
            return skipBlanksAndComments(sql, at + 1) == sql.size();
        } else {
            ++at;
        }
    }
    return true;
}

QString queryError(const QSqlError& error)
{
    if (error.nativeErrorCode() == QString::number(SqliteNoMemory))
        return QStringLiteral("the query needs more than the %1 MiB of memory a report's data may take")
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
    m_cells.clear();
    m_columnCount = 0;
    m_rowCount = 0;
}

bool ReportRecords::fail(const ReportDataSource& source, const QString& error)
{
    clearRows();
    const QString name = source.name.isEmpty() ? QString() : QStringLiteral(" \"%1\"").arg(source.name);
    m_error = withoutPassword(QStringLiteral("data source%1 (%2, %3): %4").arg(name, source.dbType, source.dbName, error),
                              source.dbPassword);
    return false;
}

bool ReportRecords::load(const ReportDataSource& source, const std::function<bool(int rows)>& progress)
{
    clearRows();
    m_error.clear();

    if (source.dbType.isEmpty())
        return fail(source, QStringLiteral("no database driver is named"));
    if (!QSqlDatabase::isDriverAvailable(source.dbType))
        return fail(source, QStringLiteral("the database driver %1 is not available").arg(source.dbType));
    if (isSqliteFile(source) && !QFileInfo(source.dbName).isFile())
        return fail(source, QStringLiteral("the database file %1 does not exist").arg(QFileInfo(source.dbName).absoluteFilePath()));
    if (source.query.isEmpty())
        return fail(source, QStringLiteral("the data source has no query"));

    const QString encoding = encodingOf(source);
    static QAtomicInt serial;
    const QString connection = QStringLiteral("conicity-report-%1").arg(serial.fetchAndAddRelaxed(1));
    bool loaded = false;
    {
        QSqlDatabase database = QSqlDatabase::addDatabase(source.dbType, connection);
        database.setDatabaseName(isSqliteFile(source) ? immutableUri(source.dbName) : source.dbName);
        database.setHostName(source.dbHost);
        database.setUserName(source.dbUser);
        database.setPassword(source.dbPassword);
        // A report reads; the template's query must not change the database.
        if (isSqliteFile(source))
            database.setConnectOptions(QStringLiteral("QSQLITE_OPEN_READONLY;QSQLITE_OPEN_URI"));
        else if (isSqlite(source))
            database.setConnectOptions(QStringLiteral("QSQLITE_OPEN_READONLY"));
        else if (source.dbType.startsWith(QLatin1String("QPSQL")) && !encoding.isEmpty())
            database.setConnectOptions(QStringLiteral("client_encoding=%1").arg(encoding));

        if (!database.open()) {
            fail(source, QStringLiteral("cannot open the database: %1").arg(driverError(database.lastError())));
        } else {
            if (isSqlite(source))
                QSqlQuery(database).exec(QStringLiteral("PRAGMA hard_heap_limit=%1").arg(SqliteHeapLimit));
            QSqlQuery query(database);
            query.setForwardOnly(true);
            // Prepared first: the driver names what it cannot parse, and nothing has run yet
            // when the statement is refused.
            if (!query.prepare(source.query)) {
                fail(source, QStringLiteral("the query failed: %1").arg(driverError(query.lastError())));
            } else if (!isSingleReadingStatement(source.query)) {
                fail(source, QStringLiteral("the query is not one readonly statement: only SELECT, WITH or VALUES is run"));
            } else if (!query.exec()) {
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
                qint64 textBytes = 0;
                while (loaded && query.next()) {
                    if (qint64(m_rowCount + 1) * qMax(columns, 1) > MaxCells) {
                        loaded = fail(source, QStringLiteral("the query returns more than %1 values").arg(MaxCells));
                        break;
                    }
                    for (int column = 0; column < columns; ++column) {
                        const QVariant value = query.value(column);
                        const QString text = value.isNull() ? QString() : value.toString();
                        textBytes += qint64(text.size()) * qint64(sizeof(QChar));
                        if (textBytes > MaxTextBytes) {
                            loaded = fail(source, QStringLiteral("the query returns more than %1 MiB of text")
                                                      .arg(MaxTextBytes >> 20));
                            break;
                        }
                        m_cells.append(text);
                    }
                    if (loaded)
                        ++m_rowCount;
                    if (loaded && progress && m_rowCount % ProgressRows == 0 && !progress(m_rowCount)) {
                        clearRows();
                        loaded = false;
                    }
                }
                if (loaded && query.lastError().isValid())
                    loaded = fail(source, queryError(query.lastError()));
            }
        }
        database.close();
    }
    QSqlDatabase::removeDatabase(connection);
    return loaded;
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
    *text = m_cells.at(recNo * m_columnCount + *found);
    return true;
}
