#include "report/ReportText.h"

#include <QLocale>

#include <algorithm>
#include <cmath>
#include <functional>
#include <optional>
#include <vector>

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

// Where each expression opened by a "<" ends. A ">" inside a string literal or inside
// parentheses, or one with a blank before it ("[a] > 2"), compares; the first ">" that does
// neither ends the expression, and failing one, the first ">" after the "<" does.
//
// The ends are worked out for every position at once, from the right: a scan from each "<"
// in turn would make a text of many unfinished expressions quadratic.
class ExpressionEnds
{
public:
    explicit ExpressionEnds(const QString& value)
        : m_end(value.size() + 2, -1)
        , m_closeParen(value.size() + 2, -1)
        , m_closeDouble(value.size() + 2, -1)
        , m_closeSingle(value.size() + 2, -1)
        , m_nextAngle(value.size() + 2, -1)
    {
        for (int t = int(value.size()) - 1; t >= 0; --t) {
            const QChar c = value.at(t);
            const bool escape = c == QLatin1Char('\\');
            // Inside a literal: a backslash skips the next character, the same quote ends it.
            m_closeDouble[t] = escape ? m_closeDouble[t + 2] : c == QLatin1Char('"') ? t : m_closeDouble[t + 1];
            m_closeSingle[t] = escape ? m_closeSingle[t + 2] : c == QLatin1Char('\'') ? t : m_closeSingle[t + 1];
            m_nextAngle[t] = c == QLatin1Char('>') ? t : m_nextAngle[t + 1];
            if (c == QLatin1Char('"') || c == QLatin1Char('\'')) {
                // The rest goes on after the literal, as it would have gone on before it.
                const int close = c == QLatin1Char('"') ? m_closeDouble[t + 1] : m_closeSingle[t + 1];
                m_closeParen[t] = after(m_closeParen, close);
                m_end[t] = after(m_end, close);
            } else if (c == QLatin1Char('(')) {
                const int close = m_closeParen[t + 1];
                m_closeParen[t] = after(m_closeParen, close);
                m_end[t] = after(m_end, close);
            } else {
                m_closeParen[t] = c == QLatin1Char(')') ? t : m_closeParen[t + 1];
                m_end[t] = c == QLatin1Char('>') && t > 0 && !value.at(t - 1).isSpace() ? t : m_end[t + 1];
            }
        }
    }

    // The ">" that ends the expression opened at open; -1 when there is no ">" after it.
    int end(int open) const
    {
        const int end = m_end[open + 1];
        return end >= 0 ? end : m_nextAngle[open + 1];
    }

private:
    // What a table says right after position close; nothing when close is none.
    static int after(const std::vector<int>& table, int close) { return close < 0 ? -1 : table[close + 1]; }

    // For a scan starting at each position: the ">" that ends an expression, the ")" that
    // closes one more open parenthesis, the quote that closes a literal of either kind, and
    // the next ">" of all.
    std::vector<int> m_end;
    std::vector<int> m_closeParen;
    std::vector<int> m_closeDouble;
    std::vector<int> m_closeSingle;
    std::vector<int> m_nextAngle;
};

} // namespace

bool forEachReportTextPart(const QString& value, const std::function<bool(const ReportTextPart& part)>& visit)
{
    QString plain;
    auto flushPlain = [&]() {
        if (plain.isEmpty())
            return true;
        const bool goOn = visit({ReportTextPart::Kind::Plain, plain});
        plain.clear();
        return goOn;
    };

    // The next "]" is kept until the split passes it: a search from every unclosed "[" would
    // make splitting quadratic.
    std::optional<ExpressionEnds> expressionEnds;
    int nextSquare = value.indexOf(QLatin1Char(']'));
    int i = 0;
    while (i < value.size()) {
        const QChar c = value.at(i);
        const bool placeholder = c == QLatin1Char('[');
        if (placeholder || c == QLatin1Char('<')) {
            if (placeholder && nextSquare >= 0 && nextSquare <= i)
                nextSquare = value.indexOf(QLatin1Char(']'), i + 1);
            if (!placeholder && !expressionEnds)
                expressionEnds.emplace(value);
            const int close = placeholder ? nextSquare : expressionEnds->end(i);
            // An unclosed or empty bracket is ordinary text.
            if (close > i + 1) {
                if (!flushPlain()
                    || !visit({placeholder ? ReportTextPart::Kind::Placeholder : ReportTextPart::Kind::Expression,
                               value.mid(i + 1, close - i - 1)}))
                    return false;
                i = close + 1;
                continue;
            }
        }
        plain.append(c);
        ++i;
    }
    return flushPlain();
}

QVector<ReportTextPart> splitReportText(const QString& value)
{
    QVector<ReportTextPart> parts;
    forEachReportTextPart(value, [&parts](const ReportTextPart& part) {
        parts.append(part);
        return true;
    });
    return parts;
}

bool parseReportNumber(const QString& text, double* value)
{
    // Qt reads a text in both locales at some 30 ns a character: a value of a hundred million
    // characters would hold every use of it for seconds, and no number is written so long.
    constexpr int MaxNumberLength = 1 << 16;
    if (text.size() > MaxNumberLength)
        return false;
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
