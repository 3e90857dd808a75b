/*
 * Evaluates a report expression by recursive descent over the text: each precedence level (or,
 * and, comparison, sum, product, unary, primary) calls the next tighter one and folds its
 * operators left to right. One cursor, m_pos, is shared by all levels. Any error sets m_failed,
 * which stops every loop, and run then discards the value. Bracketed placeholders are answered
 * through the lookup and must parse as numbers.
 */
#include "report/ReportExpression.h"

#include "report/ReportText.h"

#include <cmath>

namespace {

// Deep nesting would only serve to exhaust the stack.
constexpr int MaxDepth = 64;

class Parser
{
public:
    Parser(const QString& text, const std::function<QString(const QString&)>& lookup)
        : m_text(text), m_lookup(lookup)
    {
    }

    std::optional<double> run()
    {
        const double value = logicalOr();
        skipBlanks();
        // Trailing text fails, as does a result such as 1/0 (infinite) or 5 % 0 (NaN).
        if (m_failed || m_pos != m_text.size() || !std::isfinite(value))
            return std::nullopt;
        return value;
    }

private:
    double fail()
    {
        m_failed = true;
        return 0.0;
    }

    void skipBlanks()
    {
        while (m_pos < m_text.size() && m_text.at(m_pos).isSpace())
            ++m_pos;
    }

    bool take(const char* token)
    {
        skipBlanks();
        // Blanks before a token are skipped, so "1 + 2" and "1+2" read alike.
        const QLatin1String literal(token);
        if (!m_text.midRef(m_pos).startsWith(literal))
            return false;
        m_pos += literal.size();
        return true;
    }

    double logicalOr()
    {
        double value = logicalAnd();
        while (!m_failed && take("||")) {
            const double right = logicalAnd();
            // Both operands are always evaluated, so placeholders on the right are looked up even
            // when the left already decides the result.
            value = (value != 0.0 || right != 0.0) ? 1.0 : 0.0;
        }
        return value;
    }

    double logicalAnd()
    {
        double value = comparison();
        while (!m_failed && take("&&")) {
            const double right = comparison();
            value = (value != 0.0 && right != 0.0) ? 1.0 : 0.0;
        }
        return value;
    }

    double comparison()
    {
        // Only one comparison is taken per level. In "1<2<3" the second "<" is left unread, and
        // run then fails on the remaining text.
        const double left = sum();
        if (m_failed)
            return 0.0;
        // Longer operators first, so that "<=" is not read as "<".
        if (take("==="))
            return left == sum() ? 1.0 : 0.0;
        if (take("!=="))
            return left != sum() ? 1.0 : 0.0;
        // "===" and "!==" are checked first and compare exactly like "==" and "!=".
        if (take("=="))
            return left == sum() ? 1.0 : 0.0;
        if (take("!="))
            return left != sum() ? 1.0 : 0.0;
        if (take("<="))
            return left <= sum() ? 1.0 : 0.0;
        if (take(">="))
            return left >= sum() ? 1.0 : 0.0;
        if (take("<"))
            return left < sum() ? 1.0 : 0.0;
        if (take(">"))
            return left > sum() ? 1.0 : 0.0;
        return left;
    }

    double sum()
    {
        double value = product();
        while (!m_failed) {
            if (take("+"))
                value += product();
            else if (take("-"))
                value -= product();
            else
                break;
        }
        return value;
    }

    double product()
    {
        double value = unary();
        while (!m_failed) {
            if (take("*"))
                value *= unary();
            else if (take("/"))
                value /= unary();
            else if (take("%"))
                value = std::fmod(value, unary());
            else
                break;
        }
        return value;
    }

    double unary()
    {
        // Every prefix sign and parenthesis passes through here. A chain deeper than MaxDepth
        // fails the parse instead of recursing further.
        if (++m_depth > MaxDepth)
            return fail();
        double value = 0.0;
        if (take("-"))
            value = -unary();
        else if (take("+"))
            value = unary();
        else if (take("!"))
            value = unary() == 0.0 ? 1.0 : 0.0;
        else
            value = primary();
        --m_depth;
        return value;
    }

    double primary()
    {
        if (take("(")) {
            const double value = logicalOr();
            return take(")") ? value : fail();
        }
        if (take("["))
            return placeholder();
        return number();
    }

    double placeholder()
    {
        const int close = m_text.indexOf(QLatin1Char(']'), m_pos);
        // This fails when there is no closing bracket (indexOf gives -1) or the name is empty, as
        // in "[]".
        if (close <= m_pos)
            return fail();
        const QString name = m_text.mid(m_pos, close - m_pos);
        m_pos = close + 1;
        double value = 0.0;
        return parseReportNumber(m_lookup(name), &value) ? value : fail();
    }

    double number()
    {
        skipBlanks();
        const int start = m_pos;
        while (m_pos < m_text.size() && (m_text.at(m_pos).isDigit() || m_text.at(m_pos) == QLatin1Char('.')))
            ++m_pos;
        // An exponent is taken only when digits follow it. In "2e" the 'e' stays unread and the
        // expression fails on it.
        if (m_pos < m_text.size() && (m_text.at(m_pos) == QLatin1Char('e') || m_text.at(m_pos) == QLatin1Char('E'))) {
            int end = m_pos + 1;
            if (end < m_text.size() && (m_text.at(end) == QLatin1Char('+') || m_text.at(end) == QLatin1Char('-')))
                ++end;
            if (end < m_text.size() && m_text.at(end).isDigit()) {
                m_pos = end;
                while (m_pos < m_text.size() && m_text.at(m_pos).isDigit())
                    ++m_pos;
            }
        }
        bool ok = false;
        const double value = m_text.midRef(start, m_pos - start).toDouble(&ok);
        return ok ? value : fail();
    }

    // Both members are references, valid only while evaluateReportExpression runs, which is the
    // Parser's whole lifetime.
    const QString& m_text;
    const std::function<QString(const QString&)>& m_lookup;
    int m_pos = 0;
    int m_depth = 0;
    bool m_failed = false;
};

} // namespace

std::optional<double> evaluateReportExpression(const QString& expression,
                                               const std::function<QString(const QString&)>& lookup)
{
    return Parser(expression, lookup).run();
}
