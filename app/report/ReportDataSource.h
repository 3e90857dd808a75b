#pragma once

#include <QHash>
#include <QString>
#include <QVector>

#include <functional>
#include <vector>

class QDomElement;

// A page's DataSource: a database query whose rows are the page's records. Only the type
// "SQL" is read; the driver is one of Qt SQL's ("QSQLITE", "QPSQL", "QMYSQL", ...).
struct ReportDataSource
{
    QString type;
    QString name;
    QString dbType; // Qt SQL driver
    QString dbName; // for SQLite the database file, opened read-only and left untouched
    QString dbHost;
    QString dbUser;
    QString dbPassword;
    QString dbCoding;      // client encoding, for the drivers that take one (QPSQL)
    QString charsetCoding; // the same, when dbCoding is empty
    QString query;         // the element's text

    bool isSql() const;
};

// A relative SQLite file name is taken from folder (the template's), when one is given.
ReportDataSource readReportDataSource(const QDomElement& element, const QString& folder = QString());

// What the records of one report may hold in memory together, over all its data sources.
// Each source's rows take their share as they are read; a source that would take more than
// is left fails the report.
struct ReportDataBudget
{
    // Measured against a 4 GiB address space (a 32-bit build, or a machine with 4 GB). Beside
    // the records the program holds SQLite's own heap of at most 512 MiB, the report's
    // pictures (ReportImage.h) and its layout, and Qt with its plug-ins, fonts and libraries.
    // A gibibyte of records leaves some 2.5 GiB for all of them together.
    static constexpr qint64 DefaultLimit = qint64(1) << 30;

    qint64 limit = DefaultLimit; // bytes
    qint64 used = 0;             // bytes held by the sources read so far
};

// The rows of a data source's query, read whole before the report is laid out (both passes
// and the aggregates ask for records in any order). Values are kept as text; NULL is empty.
class ReportRecords
{
public:
    // Opens the database, runs the query and keeps its rows. False when the driver is
    // missing, the database cannot be opened, the query is not one statement that only
    // reads (SELECT, WITH or VALUES), fails, or its rows would take more memory than budget
    // leaves (the whole budget when none is given); then errorString() says why. On success
    // the rows' memory is added to budget's use. No message ever holds the password. An
    // SQLite database is opened read-only; a file named plainly also immutable: nothing is
    // written beside it, not even the lock files of a database in WAL mode.
    //
    // Told the number of rows read now and then, progress stops the reading when it returns
    // false: load then fails with no reason and keeps no rows. With SQLite it is also told
    // while the database computes, before the first row and between rows, so that a query
    // that runs long without a row can be stopped too.
    bool load(const ReportDataSource& source, const std::function<bool(int rows)>& progress = nullptr,
              ReportDataBudget* budget = nullptr);

    int count() const { return m_rowCount; }
    bool hasColumn(const QString& name) const { return m_columns.contains(name); }
    // False when the query has no column of that name. A record outside the rows is empty.
    bool value(int recNo, const QString& column, QString* text) const;
    QString errorString() const { return m_error; }
    // Memory the rows take: the values' text with the allocations that hold it, and the
    // blocks of slots of the table with their index.
    qint64 heldBytes() const;

private:
    void clearRows();
    bool fail(const ReportDataSource& source, const QString& error);
    // Takes text as the next value, when the budget leaves room for it, also for the blocks
    // that hold it while they grow.
    bool append(QString text, qint64 available);

    QHash<QString, int> m_columns;
    // The values row by row, in blocks of a fixed number of slots. A block is made whole and
    // never moves, so the table grows without copying: a growing array copies its slots and
    // for that moment holds the old ones and the new ones at once.
    std::vector<std::vector<QString>> m_blocks;
    qint64 m_valueCount = 0;
    qint64 m_textBytes = 0; // the values' own allocations
    int m_columnCount = 0;
    int m_rowCount = 0;
    QString m_error;
};
