#include "report/ReportScript.h"

#include "report/ReportLog.h"
#include "report/ReportText.h"

#include <QCoreApplication>
#include <QJSEngine>
#include <QObject>
#include <QQmlEngine>
#include <QRegularExpression>

#include <algorithm>
#include <chrono>
#include <cmath>
#include <condition_variable>
#include <mutex>
#include <thread>

// Interrupts the engine from a thread of its own: a script that does not end holds the
// calling thread, so no timer of that thread could fire.
class ReportScriptWatchdog
{
public:
    explicit ReportScriptWatchdog(QJSEngine* engine)
        : m_engine(engine), m_thread([this]() { watch(); })
    {
    }

    ~ReportScriptWatchdog()
    {
        {
            std::lock_guard<std::mutex> lock(m_mutex);
            m_stop = true;
        }
        m_wake.notify_one();
        m_thread.join();
    }

    void arm(std::chrono::milliseconds limit)
    {
        {
            std::lock_guard<std::mutex> lock(m_mutex);
            m_deadline = std::chrono::steady_clock::now() + limit;
            m_armed = true;
            m_fired = false;
        }
        m_wake.notify_one();
    }

    // True when the script was interrupted; the engine is ready for the next one.
    bool disarm()
    {
        std::lock_guard<std::mutex> lock(m_mutex);
        m_armed = false;
        const bool fired = m_fired;
        if (fired)
            m_engine->setInterrupted(false);
        m_fired = false;
        return fired;
    }

private:
    void watch()
    {
        std::unique_lock<std::mutex> lock(m_mutex);
        while (!m_stop) {
            if (!m_armed) {
                m_wake.wait(lock);
                continue;
            }
            m_wake.wait_until(lock, m_deadline);
            if (m_armed && !m_stop && std::chrono::steady_clock::now() >= m_deadline) {
                m_engine->setInterrupted(true);
                m_fired = true;
                m_armed = false;
            }
        }
    }

    QJSEngine* m_engine;
    std::mutex m_mutex;
    std::condition_variable m_wake;
    std::chrono::steady_clock::time_point m_deadline;
    bool m_armed = false;
    bool m_fired = false;
    bool m_stop = false;
    std::thread m_thread; // last: it starts watching as soon as it is constructed
};

// The aggregates' side in C++. Scripts reach it only through the closures that
// ReportScript installs, never by a name of its own.
class ReportScriptAggregates : public QObject
{
    Q_OBJECT

public:
    enum Kind { Sum, Average, Count };

    explicit ReportScriptAggregates(ReportScript::RecordValue recordValue)
        : m_recordValue(std::move(recordValue))
    {
    }

    void setRange(int first, int last, int page)
    {
        m_first = first;
        m_last = last;
        m_page = page;
    }

    Q_INVOKABLE QJSValue aggregate(int kind, const QString& field)
    {
        const Totals totals = totalsOf(field);
        switch (kind) {
        case Sum:
            return QJSValue(totals.sum);
        case Average:
            return totals.numbers > 0 ? QJSValue(totals.sum / totals.numbers) : QJSValue();
        case Count:
            return QJSValue(totals.filled);
        default:
            return QJSValue();
        }
    }

private:
    struct Totals
    {
        double sum = 0.0;
        int numbers = 0;
        int filled = 0;
    };

    // Every record is asked once per field and range, however often the aggregate is used.
    // Page definitions answer for records of the same numbers differently.
    Totals totalsOf(const QString& field)
    {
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

    ReportScript::RecordValue m_recordValue;
    int m_first = 0;
    int m_last = -1;
    int m_page = 0;
    QHash<QString, Totals> m_totals;
};

namespace {

const QLatin1String AggregateNames[] = {QLatin1String("SUM"), QLatin1String("AVG"), QLatin1String("COUNT")};

// Gives the aggregates and a runner that evaluates a script in the global scope, as a
// program of its own, and converts its result in the same call: converting runs script
// code too (toString, valueOf, proxies), so it must stay under the time limit. The runner
// answers [true, result] with a string or number, or [false, the text of what was thrown].
// The language's functions are taken before any script could replace them.
const char* const Installer = R"js(
(function (report) {
    var evaluate = eval, toText = String, toNumber = Number;
    function aggregate(kind) { return function (field) { return report.aggregate(kind, toText(field)); }; }
    function describe(thrown) {
        try { return toText(thrown); } catch (e) { return "a value that cannot be shown was thrown"; }
    }
    function run(script, asNumber) {
        try {
            var value = evaluate(script);
            if (asNumber)
                return [true, toNumber(value)];
            if (value === undefined || value === null)
                return [true, ""];
            return [true, typeof value === "number" ? value : toText(value)];
        } catch (thrown) {
            return [false, describe(thrown)];
        }
    }
    return [aggregate(0), aggregate(1), aggregate(2), run];
})
)js";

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
    restart();
}

ReportScript::~ReportScript() = default;

void ReportScript::restart()
{
    m_watchdog.reset();
    m_runner = QJSValue();
    m_engine.reset();
    m_aggregates = std::make_unique<ReportScriptAggregates>(m_recordValue);
    m_aggregates->setRange(m_first, m_last, m_page);

    // The engine cannot live without an application object; without one every script fails.
    if (!QCoreApplication::instance())
        return;
    m_engine = std::make_unique<QJSEngine>();
    // Owned here; the engine must never collect it.
    QQmlEngine::setObjectOwnership(m_aggregates.get(), QQmlEngine::CppOwnership);
    // A fresh engine holds no script code yet: installing needs no watchdog.
    QJSValue install = m_engine->evaluate(QString::fromUtf8(Installer));
    const QJSValue functions = install.call({m_engine->newQObject(m_aggregates.get())});
    for (int kind = 0; kind < 3; ++kind)
        m_engine->globalObject().setProperty(AggregateNames[kind], functions.property(quint32(kind)));
    m_runner = functions.property(3);
    m_watchdog = std::make_unique<ReportScriptWatchdog>(m_engine.get());
}

void ReportScript::setAggregateRange(int first, int last, int page)
{
    m_first = first;
    m_last = last;
    m_page = page;
    m_aggregates->setRange(first, last, page);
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

std::optional<QJSValue> ReportScript::run(const QString& expression, Result result, const Lookup& lookup,
                                          const Site& site)
{
    using Clock = std::chrono::steady_clock;
    const auto totalLimit = std::chrono::milliseconds(TotalTimeLimitMs);
    const QString tooLong = QStringLiteral("the script did not end within %1 ms").arg(TimeLimitMs);
    const QString tooLongInAll = QStringLiteral("the report's scripts took longer than %1 ms in all").arg(TotalTimeLimitMs);

    m_lastFailure.clear();
    if (!m_engine) {
        fail(site, QStringLiteral("scripts need an application object"));
        return std::nullopt;
    }
    if (m_timeExhausted) {
        // Said once, by the script that used the time up.
        fail(site, tooLongInAll, false);
        return std::nullopt;
    }
    if (m_interrupted.contains(expression)) {
        fail(site, tooLong);
        return std::nullopt;
    }
    const QString script = substitute(expression, lookup);
    const auto left = std::chrono::ceil<std::chrono::milliseconds>(totalLimit - m_spent);
    // Taken before arming: when the total limit interrupts, the time counted reaches it.
    const Clock::time_point start = Clock::now();
    m_watchdog->arm(std::min(left, std::chrono::milliseconds(TimeLimitMs)));
    const QJSValue answer = m_runner.call({QJSValue(script), QJSValue(result == Result::Number)});
    const bool interrupted = m_watchdog->disarm();
    m_spent += Clock::now() - start;
    // The script that uses the time up fails too, whether it was interrupted or not.
    if (m_spent >= totalLimit) {
        m_timeExhausted = true;
        fail(site, tooLongInAll);
        return std::nullopt;
    }
    if (interrupted) {
        m_interrupted.insert(expression);
        fail(site, tooLong);
        return std::nullopt;
    }
    // Anything but the runner's own answer: nothing of it is read, it might run script code.
    if (!answer.isArray()) {
        fail(site, QStringLiteral("the script could not be run"));
        return std::nullopt;
    }
    const QJSValue value = answer.property(1);
    if (!answer.property(0).toBool()) {
        fail(site, value.toString());
        return std::nullopt;
    }
    return value;
}

std::optional<QString> ReportScript::text(const QString& expression, const Lookup& lookup, const Site& site)
{
    const std::optional<QJSValue> value = run(expression, Result::Text, lookup, site);
    if (!value)
        return std::nullopt;
    if (value->isNumber() && std::isfinite(value->toNumber()))
        return QString::number(value->toNumber(), 'g', 15);
    return value->toString();
}

std::optional<double> ReportScript::number(const QString& expression, const Lookup& lookup, const Site& site)
{
    const std::optional<QJSValue> value = run(expression, Result::Number, lookup, site);
    if (!value)
        return std::nullopt;
    const double number = value->toNumber();
    if (!std::isfinite(number))
        return std::nullopt;
    return number;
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

#include "ReportScript.moc"
