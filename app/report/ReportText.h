#pragma once

#include <QString>
#include <QVector>

#include <functional>

// The value of a text field is plain text interleaved with [placeholders], answered by the
// program, and <expressions>: the page tokens or scripts. An expression ends at the first ">"
// that stands outside its string literals and parentheses and has no blank before it, so
// <[a] > 2 ? "big" : "small"> is one expression.
struct ReportTextPart
{
    enum class Kind { Plain, Placeholder, Expression };
    Kind kind = Kind::Plain;
    QString text; // without the brackets

    bool operator==(const ReportTextPart& other) const { return kind == other.kind && text == other.text; }
};

QVector<ReportTextPart> splitReportText(const QString& value);
// The same parts one by one, as they are found: a value of millions of parts is never held
// split. False when visit said to stop.
bool forEachReportTextPart(const QString& value, const std::function<bool(const ReportTextPart& part)>& visit);

// Reads a value as the program may answer it: C notation first, then the user's locale
// (a spin box shows "460,00" under a decimal-comma locale). Empty and non-finite texts fail, and
// so do texts longer than 65,536 characters.
bool parseReportNumber(const QString& text, double* value);

// A format "N<pattern><decimals>" prints a number with that many decimals, grouped as the
// pattern shows: "# ###.##", "#,###.##", "# ###,##" or "#.###,##" (any other pattern: no
// grouping, decimal point). Texts that are no number, and other formats, pass unchanged.
QString formatReportNumber(const QString& text, const QString& format);
