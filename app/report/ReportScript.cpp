#include "report/ReportScript.h"

#include "report/ReportLog.h"
#include "report/ReportScriptProcess.h"
#include "report/ReportText.h"

#include <QCoreApplication>
#include <QRegularExpression>
#include <QScopeGuard>

#include <algorithm>
#include <chrono>
#include <cmath>

namespace {

// Where a character of an expression stands, as the engine reads it.
enum class Context {
    Code,
    SingleQuoted,
    DoubleQuoted,
    Template,     // the text of a template literal, outside its ${ }
    RegExp,
    LineComment,
    BlockComment,
};

// An answer as literal text: every character that is no ASCII letter or digit is written as
// \uXXXX, which stands for that character in strings, template literals and regular
// expressions alike and closes none of them. Should it ever land in code, it is a syntax
// error or at most a name.
QString literalText(const QString& text)
{
    static const char digits[] = "0123456789abcdef";
    QString literal;
    literal.reserve(text.size());
    for (const QChar c : text) {
        const ushort u = c.unicode();
        if ((u >= 'a' && u <= 'z') || (u >= 'A' && u <= 'Z') || (u >= '0' && u <= '9')) {
            literal += c;
        } else {
            literal += QLatin1String("\\u");
            for (int shift = 12; shift >= 0; shift -= 4)
                literal += QLatin1Char(digits[(u >> shift) & 0xf]);
        }
    }
    return literal;
}

QString stringLiteral(const QString& text)
{
    return QLatin1Char('"') + literalText(text) + QLatin1Char('"');
}

QString scriptValue(const QString& answer)
{
    double number = 0.0;
    if (!parseReportNumber(answer, &number))
        return stringLiteral(answer);
    const QString digits = QString::number(number, 'g', 17);
    // "2 - -3" must not become "2--3".
    return number < 0.0 ? QLatin1Char('(') + digits + QLatin1Char(')') : digits;
}

// True when [..] spanning from open to close is the whole argument of an aggregate.
bool isAggregateArgument(const QString& script, const QString& expression, int close)
{
    static const QRegularExpression call(QStringLiteral("\\b(SUM|AVG|COUNT)\\s*\\(\\s*$"));
    static const QRegularExpression end(QStringLiteral("^\\s*\\)"));
    return call.match(script).hasMatch() && end.match(expression.midRef(close + 1)).hasMatch();
}

bool isWordCharacter(QChar c)
{
    return c.isLetterOrNumber() || c == QLatin1Char('_') || c == QLatin1Char('$');
}

bool isLineEnd(QChar c)
{
    return c == QLatin1Char('\n') || c == QLatin1Char('\r') || c.unicode() == 0x2028 || c.unicode() == 0x2029;
}

// After these words an expression begins, so a "/" starts a regular expression.
bool precedesExpression(const QStringRef& word)
{
    static const QSet<QString> words = {
        QStringLiteral("return"), QStringLiteral("typeof"), QStringLiteral("instanceof"), QStringLiteral("in"),
        QStringLiteral("of"),     QStringLiteral("new"),    QStringLiteral("delete"),     QStringLiteral("void"),
        QStringLiteral("throw"),  QStringLiteral("case"),   QStringLiteral("do"),         QStringLiteral("else"),
        QStringLiteral("yield"),  QStringLiteral("await"),
    };
    return words.contains(word.toString());
}

} // namespace

ReportScript::ReportScript(RecordValue recordValue)
    : m_recordValue(std::move(recordValue))
{
    // The engine's process is found and started through the application object; without one
    // every script fails.
    if (QCoreApplication::instance())
        m_process = std::make_unique<ReportScriptProcess>();
}

ReportScript::~ReportScript() = default;

void ReportScript::restart()
{
    finishAll();
    m_totals.clear();
    if (m_process)
        m_process->restart();
}

void ReportScript::setAggregateRange(int first, int last, int page)
{
    finishAll();
    m_first = first;
    m_last = last;
    m_page = page;
}

ReportScript::Totals ReportScript::totalsOf(const QString& field)
{
    // Page definitions answer for records of the same numbers differently.
    const QString key = QStringLiteral("%1:%2:%3:%4").arg(m_page).arg(m_first).arg(m_last).arg(field);
    const auto known = m_totals.constFind(key);
    if (known != m_totals.constEnd())
        return *known;
    Totals totals;
    for (int recNo = m_first; recNo <= m_last; ++recNo) {
        const QString value = m_recordValue(recNo, field);
        if (!value.isEmpty())
            ++totals.filled;
        double number = 0.0;
        if (parseReportNumber(value, &number)) {
            totals.sum += number;
            ++totals.numbers;
        }
    }
    m_totals.insert(key, totals);
    return totals;
}

QString ReportScript::substitute(const QString& expression, const Lookup& lookup)
{
    QString script;
    script.reserve(expression.size());
    Context context = Context::Code;
    // For every ${ still open, the braces opened inside it and not yet closed.
    QVector<int> substitutions;
    // In code: a "/" here starts a regular expression rather than dividing.
    bool expressionStarts = true;
    const int size = expression.size();
    int i = 0;
    while (i < size) {
        const QChar c = expression.at(i);
        const QChar next = i + 1 < size ? expression.at(i + 1) : QChar();
        const bool literal = context != Context::Code && context != Context::LineComment
            && context != Context::BlockComment;
        // An escaped character in a literal is that character: "\[" is no placeholder.
        if (literal && c == QLatin1Char('\\') && i + 1 < size) {
            script += c;
            script += next;
            i += 2;
            continue;
        }
        if (c == QLatin1Char('[')) {
            const int close = expression.indexOf(QLatin1Char(']'), i + 1);
            if (close > i + 1) {
                const QString name = expression.mid(i + 1, close - i - 1);
                if (context != Context::Code) {
                    const QString text = literalText(lookup(name));
                    // An empty answer must not close the pattern into "//".
                    script += text.isEmpty() && context == Context::RegExp ? QStringLiteral("(?:)") : text;
                } else if (isAggregateArgument(script, expression, close)) {
                    script += stringLiteral(name);
                } else {
                    script += scriptValue(lookup(name));
                }
                expressionStarts = false;
                i = close + 1;
                continue;
            }
        }

        switch (context) {
        case Context::Code:
            if (isWordCharacter(c)) {
                // A name, a keyword or a number, read whole.
                int end = i + 1;
                while (end < size && isWordCharacter(expression.at(end)))
                    ++end;
                expressionStarts = precedesExpression(expression.midRef(i, end - i));
                script += expression.midRef(i, end - i);
                i = end;
                continue;
            }
            if (c == QLatin1Char('/') && next == QLatin1Char('/')) {
                context = Context::LineComment;
            } else if (c == QLatin1Char('/') && next == QLatin1Char('*')) {
                context = Context::BlockComment;
                script += QLatin1String("/*");
                i += 2;
                continue;
            } else if (c == QLatin1Char('/')) {
                if (expressionStarts)
                    context = Context::RegExp;
                expressionStarts = true;
            } else if (c == QLatin1Char('\'')) {
                context = Context::SingleQuoted;
            } else if (c == QLatin1Char('"')) {
                context = Context::DoubleQuoted;
            } else if (c == QLatin1Char('`')) {
                context = Context::Template;
            } else if (c == QLatin1Char('{')) {
                if (!substitutions.isEmpty())
                    ++substitutions.last();
                expressionStarts = true;
            } else if (c == QLatin1Char('}')) {
                if (!substitutions.isEmpty() && substitutions.last() == 0) {
                    substitutions.removeLast();
                    context = Context::Template;
                } else if (!substitutions.isEmpty()) {
                    --substitutions.last();
                }
                expressionStarts = true;
            } else if (c == QLatin1Char(')') || c == QLatin1Char(']')) {
                expressionStarts = false;
            } else if (!c.isSpace()) {
                expressionStarts = true;
            }
            break;
        case Context::SingleQuoted:
        case Context::DoubleQuoted:
            if (c == (context == Context::SingleQuoted ? QLatin1Char('\'') : QLatin1Char('"'))) {
                context = Context::Code;
                expressionStarts = false;
            }
            break;
        case Context::Template:
            if (c == QLatin1Char('`')) {
                context = Context::Code;
                expressionStarts = false;
            } else if (c == QLatin1Char('$') && next == QLatin1Char('{')) {
                substitutions.append(0);
                context = Context::Code;
                expressionStarts = true;
                script += QLatin1String("${");
                i += 2;
                continue;
            }
            break;
        case Context::RegExp:
            // Its flags follow as a word, after which "/" divides.
            if (c == QLatin1Char('/') || isLineEnd(c)) {
                context = Context::Code;
                expressionStarts = false;
            }
            break;
        case Context::LineComment:
            if (isLineEnd(c))
                context = Context::Code;
            break;
        case Context::BlockComment:
            if (c == QLatin1Char('*') && next == QLatin1Char('/')) {
                context = Context::Code;
                script += QLatin1String("*/");
                i += 2;
                continue;
            }
            break;
        }
        script += c;
        ++i;
    }
    return script;
}

namespace {

// Scripts given ahead of their results are sent at once; beyond these bounds the caller waits
// for the answers first, so that neither side ever blocks on a full socket.
constexpr std::size_t MaxPending = 64;
constexpr qint64 MaxPendingCharacters = 16 * 1024;

QString tooLongText()
{
    return QStringLiteral("the script took too long: it did not end within %1 ms").arg(ReportScript::TimeLimitMs);
}

QString tooLongInAllText()
{
    return QStringLiteral("the report's scripts took longer than %1 ms in all").arg(ReportScript::TotalTimeLimitMs);
}

const QString Stopped = QStringLiteral("stopped");

} // namespace

ReportScript::Ticket ReportScript::give(const QString& expression, Result result, const Lookup& lookup,
                                        const Site& site)
{
    // A script given up on is not run again: a second one of it waits for the first.
    const bool again = std::any_of(m_pending.cbegin(), m_pending.cend(),
                                   [&expression](const Pending& pending) { return pending.expression == expression; });
    if (again || m_pending.size() >= MaxPending || m_pendingCharacters > MaxPendingCharacters)
        finishAll();

    Pending pending;
    pending.ticket = m_nextTicket++;
    pending.expression = expression;
    pending.result = result;
    pending.site = site;
    const auto ended = m_ended.constFind(expression);
    if (!m_process) {
        pending.failure = QStringLiteral("scripts need an application object");
    } else if (!m_unavailable.isEmpty()) {
        pending.failure = m_unavailable;
    } else if (m_stopped) {
        // A render that stops says so itself; its scripts need not.
        pending.failure = Stopped;
        pending.warn = false;
    } else if (m_timeExhausted) {
        // Said once, by the script that used the time up.
        pending.failure = tooLongInAllText();
        pending.warn = false;
    } else if (m_interrupted.contains(expression)) {
        pending.failure = tooLongText();
    } else if (ended != m_ended.constEnd()) {
        pending.failure = *ended;
    } else {
        pending.script = substitute(expression, lookup);
        send(pending);
    }
    m_pendingCharacters += pending.script.size();
    m_pending.push_back(std::move(pending));
    return m_pending.back().ticket;
}

bool ReportScript::send(Pending& pending)
{
    m_process->setStillWorking(m_stillWorking);
    QString failure;
    // Starting the engine is not the script's time.
    switch (m_process->start(&failure)) {
    case ReportScriptProcess::Status::Ran:
        break;
    case ReportScriptProcess::Status::Stopped:
        m_stopped = true;
        pending.failure = Stopped;
        pending.warn = false;
        return false;
    default:
        m_unavailable = failure;
        pending.failure = failure;
        return false;
    }
    const auto left = std::chrono::ceil<std::chrono::milliseconds>(std::chrono::milliseconds(TotalTimeLimitMs) - m_spent);
    pending.limitMs = int(qBound<qint64>(0, std::min<qint64>(left.count(), TimeLimitMs), TimeLimitMs));
    pending.sentAt = Clock::now();
    pending.sent = true;
    // A process that is gone answers for it as for any other: receive() says why.
    m_process->send(pending.script, pending.result == Result::Number, pending.limitMs);
    return true;
}

void ReportScript::sendAgain()
{
    for (Pending& pending : m_pending) {
        if (!pending.sent || m_stopped || m_timeExhausted)
            continue;
        pending.sent = false;
        send(pending);
    }
}

void ReportScript::finishFirst()
{
    Pending pending = std::move(m_pending.front());
    m_pending.pop_front();
    m_pendingCharacters -= pending.script.size();
    m_lastFailure.clear();
    Finished finished;
    const auto done = [&](const QString& error, bool warn) {
        fail(pending.site, error, warn);
        finished.failure = m_lastFailure;
        m_finished.insert(pending.ticket, finished);
    };
    if (!pending.sent) {
        done(pending.failure, pending.warn);
        return;
    }
    if (m_stopped) {
        done(Stopped, false);
        return;
    }
    if (m_timeExhausted) {
        done(tooLongInAllText(), false);
        return;
    }

    const Clock::time_point began = std::max(pending.sentAt, m_lastAnswer);
    const Clock::time_point giveUpAt = began + std::chrono::milliseconds(pending.limitMs + ReportScriptProcess::GraceMs);
    Outcome outcome;
    QString failure;
    const ReportScriptProcess::Status status = m_process->receive(
        giveUpAt, pending.limitMs, [this](const QString& field) { return totalsOf(field); }, &outcome, &failure);
    m_lastAnswer = Clock::now();
    m_spent += status == ReportScriptProcess::Status::Ran ? std::chrono::microseconds(outcome.elapsedUs)
                                                            : m_lastAnswer - began;
    // An engine that was ended takes the scripts sent after this one with it: a fresh one
    // runs them.
    const auto goOn = qScopeGuard([this] {
        if (m_stopped || m_timeExhausted) {
            if (!m_pending.empty())
                m_process->stop();
        } else if (!m_process->running() && !m_pending.empty()) {
            sendAgain();
        }
    });

    if (status == ReportScriptProcess::Status::Stopped) {
        m_stopped = true;
        done(Stopped, false);
        return;
    }
    // The script that uses the time up fails too, whether it was interrupted or not.
    if (m_spent >= std::chrono::milliseconds(TotalTimeLimitMs)) {
        m_timeExhausted = true;
        done(tooLongInAllText(), true);
        return;
    }
    if (status == ReportScriptProcess::Status::TooLong
        || (status == ReportScriptProcess::Status::Ran && outcome.interrupted)) {
        m_interrupted.insert(pending.expression);
        done(tooLongText(), true);
        return;
    }
    if (status != ReportScriptProcess::Status::Ran) {
        m_ended.insert(pending.expression, failure);
        done(failure, true);
        return;
    }
    if (!outcome.ran) {
        done(outcome.text, true);
        return;
    }
    finished.outcome = outcome;
    m_finished.insert(pending.ticket, finished);
}

void ReportScript::finishAll()
{
    while (!m_pending.empty())
        finishFirst();
}

std::optional<ReportScript::Outcome> ReportScript::take(Ticket ticket)
{
    while (!m_finished.contains(ticket) && !m_pending.empty())
        finishFirst();
    const Finished finished = m_finished.take(ticket);
    m_lastFailure = finished.failure;
    return finished.outcome;
}

ReportScript::Ticket ReportScript::deferText(const QString& expression, const Lookup& lookup, const Site& site)
{
    return give(expression, Result::Text, lookup, site);
}

std::optional<QString> ReportScript::deferredText(Ticket ticket, QString* failure)
{
    const std::optional<Outcome> outcome = take(ticket);
    if (failure)
        *failure = m_lastFailure;
    if (!outcome)
        return std::nullopt;
    if (outcome->isNumber && std::isfinite(outcome->number))
        return QString::number(outcome->number, 'g', 15);
    return outcome->text;
}

std::optional<QString> ReportScript::text(const QString& expression, const Lookup& lookup, const Site& site)
{
    return deferredText(give(expression, Result::Text, lookup, site), nullptr);
}

std::optional<double> ReportScript::number(const QString& expression, const Lookup& lookup, const Site& site)
{
    const std::optional<Outcome> outcome = take(give(expression, Result::Number, lookup, site));
    if (!outcome || !std::isfinite(outcome->number))
        return std::nullopt;
    return outcome->number;
}

void ReportScript::fail(const Site& site, const QString& error, bool warn)
{
    const QString where = site ? site() : QString();
    m_lastFailure = QStringLiteral("%1: %2").arg(where, error);
    const QString key = where + QLatin1Char('\n') + error;
    if (!warn || m_warned.contains(key))
        return;
    m_warned.insert(key);
    qCWarning(lcReport).noquote() << m_lastFailure;
}

