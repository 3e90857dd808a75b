#include "report/ReportDataSource.h"

#include <QAtomicInt>
#include <QDomElement>
#include <QFileInfo>
#include <QRegularExpression>
#include <QSqlDatabase>
#include <QSqlError>
#include <QSqlQuery>
#include <QSqlRecord>

namespace {

// Everything is held in memory: a query beyond this is no report's data.
constexpr qint64 MaxCells = 20 * 1000 * 1000;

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

bool isSqliteFile(const ReportDataSource& source)
{
    return source.dbType.startsWith(QLatin1String("QSQLITE")) && source.dbName != QLatin1String(":memory:")
        && !source.dbName.startsWith(QLatin1String("file:"));
}

} // namespace

bool ReportDataSource::isSql() const
{
    return type.compare(QLatin1String("SQL"), Qt::CaseInsensitive) == 0;
}

ReportDataSource readReportDataSource(const QDomElement& element)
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

bool ReportRecords::load(const ReportDataSource& source)
{
    clearRows();
    m_error.clear();

    if (source.dbType.isEmpty())
        return fail(source, QStringLiteral("no database driver is named"));
    if (!QSqlDatabase::isDriverAvailable(source.dbType))
        return fail(source, QStringLiteral("the database driver %1 is not available").arg(source.dbType));
    if (isSqliteFile(source) && !QFileInfo(source.dbName).isFile())
        return fail(source, QStringLiteral("the database file does not exist"));
    if (source.query.isEmpty())
        return fail(source, QStringLiteral("the data source has no query"));

    const QString encoding = encodingOf(source);
    static QAtomicInt serial;
    const QString connection = QStringLiteral("conicity-report-%1").arg(serial.fetchAndAddRelaxed(1));
    bool loaded = false;
    {
        QSqlDatabase database = QSqlDatabase::addDatabase(source.dbType, connection);
        database.setDatabaseName(source.dbName);
        database.setHostName(source.dbHost);
        database.setUserName(source.dbUser);
        database.setPassword(source.dbPassword);
        // A report reads; the template's query must not change the database.
        if (source.dbType.startsWith(QLatin1String("QSQLITE")))
            database.setConnectOptions(QStringLiteral("QSQLITE_OPEN_READONLY"));
        else if (source.dbType.startsWith(QLatin1String("QPSQL")) && !encoding.isEmpty())
            database.setConnectOptions(QStringLiteral("client_encoding=%1").arg(encoding));

        if (!database.open()) {
            fail(source, QStringLiteral("cannot open the database: %1").arg(driverError(database.lastError())));
        } else {
            QSqlQuery query(database);
            query.setForwardOnly(true);
            if (!query.exec(source.query)) {
                fail(source, QStringLiteral("the query failed: %1").arg(driverError(query.lastError())));
            } else if (!query.isSelect()) {
                fail(source, QStringLiteral("the query returns no rows"));
            } else {
                const QSqlRecord record = query.record();
                const int columns = record.count();
                for (int column = columns - 1; column >= 0; --column)
                    m_columns.insert(record.fieldName(column), column); // the first of equal names wins
                m_columnCount = columns;
                loaded = true;
                while (query.next()) {
                    if (qint64(m_rowCount + 1) * qMax(columns, 1) > MaxCells) {
                        loaded = fail(source, QStringLiteral("the query returns more than %1 values").arg(MaxCells));
                        break;
                    }
                    for (int column = 0; column < columns; ++column) {
                        const QVariant value = query.value(column);
                        m_cells.append(value.isNull() ? QString() : value.toString());
                    }
                    ++m_rowCount;
                }
                if (loaded && query.lastError().isValid())
                    loaded = fail(source, QStringLiteral("the query failed: %1").arg(driverError(query.lastError())));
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
