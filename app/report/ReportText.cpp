#include "report/ReportText.h"

#include <QLocale>

#include <algorithm>
#include <cmath>

namespace {

struct NumberStyle
{
    QString group; // empty: no grouping
    QChar point;
};

NumberStyle numberStyle(const QString& pattern)
{
    if (pattern == QLatin1String("# ###.##"))
        return {QStringLiteral(" "), QLatin1Char('.')};
    if (pattern == QLatin1String("#,###.##"))
        return {QStringLiteral(","), QLatin1Char('.')};
    if (pattern == QLatin1String("# ###,##"))
        return {QStringLiteral(" "), QLatin1Char(',')};
    if (pattern == QLatin1String("#.###,##"))
        return {QStringLiteral("."), QLatin1Char(',')};
    return {QString(), QLatin1Char('.')};
}

// The ">" that ends the expression opened at open. A ">" inside a string literal or inside
// parentheses, or one with a blank before it ("[a] > 2"), compares; failing any other, the
// first ">" ends it.
int expressionEnd(const QString& value, int open)
{
    QChar quote;
    int depth = 0;
    for (int i = open + 1; i < value.size(); ++i) {
        const QChar c = value.at(i);
        if (!quote.isNull()) {
            if (c == QLatin1Char('\\'))
                ++i;
            else if (c == quote)
                quote = QChar();
        } else if (c == QLatin1Char('"') || c == QLatin1Char('\'')) {
            quote = c;
        } else if (c == QLatin1Char('(')) {
            ++depth;
        } else if (c == QLatin1Char(')')) {
            depth = qMax(0, depth - 1);
        } else if (c == QLatin1Char('>') && depth == 0 && !value.at(i - 1).isSpace()) {
            return i;
        }
    }
    return value.indexOf(QLatin1Char('>'), open + 1);
}

} // namespace

QVector<ReportTextPart> splitReportText(const QString& value)
{
    QVector<ReportTextPart> parts;
    QString plain;
    auto flushPlain = [&]() {
        if (!plain.isEmpty())
            parts.append({ReportTextPart::Kind::Plain, plain});
        plain.clear();
    };

    // Without a closer to the right, no bracket can close: an unclosed bracket is then
    // answered at once instead of by a search to the end (many of them made splitting
    // quadratic). The next "]" is kept until the split passes it.
    const int lastAngle = value.lastIndexOf(QLatin1Char('>'));
    int nextSquare = value.indexOf(QLatin1Char(']'));
    int i = 0;
    while (i < value.size()) {
        const QChar c = value.at(i);
        const bool placeholder = c == QLatin1Char('[');
        if (placeholder || c == QLatin1Char('<')) {
            if (placeholder && nextSquare >= 0 && nextSquare <= i)
                nextSquare = value.indexOf(QLatin1Char(']'), i + 1);
            const int close = placeholder ? nextSquare : (i < lastAngle ? expressionEnd(value, i) : -1);
            // An unclosed or empty bracket is ordinary text.
            if (close > i + 1) {
                flushPlain();
                parts.append({placeholder ? ReportTextPart::Kind::Placeholder : ReportTextPart::Kind::Expression,
                              value.mid(i + 1, close - i - 1)});
                i = close + 1;
                continue;
            }
        }
        plain.append(c);
        ++i;
    }
    flushPlain();
    return parts;
}

bool parseReportNumber(const QString& text, double* value)
{
    const QString trimmed = text.trimmed();
    if (trimmed.isEmpty())
        return false;
    bool ok = false;
    double number = QLocale::c().toDouble(trimmed, &ok);
    if (!ok)
        number = QLocale().toDouble(trimmed, &ok);
    if (!ok || !std::isfinite(number))
        return false;
    *value = number;
    return true;
}

QString formatReportNumber(const QString& text, const QString& format)
{
    if (format.size() < 2 || format.at(0) != QLatin1Char('N') || !format.back().isDigit())
        return text;
    double number = 0.0;
    if (!parseReportNumber(text, &number))
        return text;

    const int decimals = format.back().digitValue();
    const NumberStyle style = numberStyle(format.mid(1, format.size() - 2));

    QString digits = QString::number(std::fabs(number), 'f', decimals);
    // A value that rounds to zero prints without a sign.
    const bool negative = number < 0.0
        && std::any_of(digits.cbegin(), digits.cend(), [](QChar ch) { return ch >= QLatin1Char('1') && ch <= QLatin1Char('9'); });
    const int point = digits.indexOf(QLatin1Char('.'));
    QString integer = point < 0 ? digits : digits.left(point);
    const QString fraction = point < 0 ? QString() : digits.mid(point + 1);

    if (!style.group.isEmpty()) {
        for (int at = integer.size() - 3; at > 0; at -= 3)
            integer.insert(at, style.group);
    }
    QString result = negative ? QStringLiteral("-") + integer : integer;
    if (!fraction.isEmpty())
        result += style.point + fraction;
    return result;
}
