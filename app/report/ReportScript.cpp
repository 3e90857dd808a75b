#include "report/ReportScript.h"

#include "report/ReportLog.h"
#include "report/ReportText.h"

#include <QCoreApplication>
#include <QJSEngine>
#include <QObject>
#include <QQmlEngine>
#include <QRegularExpression>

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

    void setRange(int first, int last)
    {
        m_first = first;
        m_last = last;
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
    Totals totalsOf(const QString& field)
    {
        const QString key = QStringLiteral("%1:%2:%3").arg(m_first).arg(m_last).arg(field);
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
    QHash<QString, Totals> m_totals;
};

namespace {

const QLatin1String AggregateNames[] = {QLatin1String("SUM"), QLatin1String("AVG"), QLatin1String("COUNT")};

QString stringLiteral(const QString& text)
{
    QString literal;
    literal.reserve(text.size() + 2);
    literal += QLatin1Char('"');
    for (const QChar c : text) {
        if (c == QLatin1Char('"') || c == QLatin1Char('\\'))
            literal += QLatin1Char('\\') + c;
        else if (c.unicode() < 0x20 || c.unicode() == 0x2028 || c.unicode() == 0x2029)
            literal += QStringLiteral("\\u%1").arg(c.unicode(), 4, 16, QLatin1Char('0'));
        else
            literal += c;
    }
    literal += QLatin1Char('"');
    return literal;
}

// The answer inside a string literal opened by quote.
QString inStringLiteral(const QString& text, QChar quote)
{
    const QString literal = stringLiteral(text);
    QString inner = literal.mid(1, literal.size() - 2);
    if (quote != QLatin1Char('"')) {
        inner.replace(QLatin1String("\\\""), QLatin1String("\""));
        inner.replace(quote, QStringLiteral("\\") + quote);
    }
    return inner;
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

} // namespace

ReportScript::ReportScript(RecordValue recordValue)
    : m_aggregates(std::make_unique<ReportScriptAggregates>(std::move(recordValue)))
{
    // The engine cannot live without an application object; without one every script fails.
    if (!QCoreApplication::instance())
        return;
    m_engine = std::make_unique<QJSEngine>();
    // Owned here; the engine must never collect it.
    QQmlEngine::setObjectOwnership(m_aggregates.get(), QQmlEngine::CppOwnership);
    QJSValue install = m_engine->evaluate(QStringLiteral(
        "(function (report) {"
        "    function aggregate(kind) { return function (field) { return report.aggregate(kind, String(field)); }; }"
        "    return [aggregate(0), aggregate(1), aggregate(2)];"
        "})"));
    const QJSValue functions = install.call({m_engine->newQObject(m_aggregates.get())});
    for (int kind = 0; kind < 3; ++kind)
        m_engine->globalObject().setProperty(AggregateNames[kind], functions.property(quint32(kind)));
    m_watchdog = std::make_unique<ReportScriptWatchdog>(m_engine.get());
}

ReportScript::~ReportScript() = default;

void ReportScript::setAggregateRange(int first, int last)
{
    m_aggregates->setRange(first, last);
}

QString ReportScript::substitute(const QString& expression, const Lookup& lookup)
{
    QString script;
    script.reserve(expression.size());
    QChar quote; // null outside string literals
    int i = 0;
    while (i < expression.size()) {
        const QChar c = expression.at(i);
        if (!quote.isNull() && c == QLatin1Char('\\') && i + 1 < expression.size()) {
            script += c;
            script += expression.at(i + 1);
            i += 2;
            continue;
        }
        if (c == QLatin1Char('[')) {
            const int close = expression.indexOf(QLatin1Char(']'), i + 1);
            if (close > i + 1) {
                const QString name = expression.mid(i + 1, close - i - 1);
                if (!quote.isNull())
                    script += inStringLiteral(lookup(name), quote);
                else if (isAggregateArgument(script, expression, close))
                    script += stringLiteral(name);
                else
                    script += scriptValue(lookup(name));
                i = close + 1;
                continue;
            }
        }
        if (c == QLatin1Char('"') || c == QLatin1Char('\'') || c == QLatin1Char('`')) {
            if (quote.isNull())
                quote = c;
            else if (quote == c)
                quote = QChar();
        }
        script += c;
        ++i;
    }
    return script;
}

std::optional<QJSValue> ReportScript::run(const QString& expression, const Lookup& lookup, const Site& site)
{
    if (!m_engine) {
        warn(site, QStringLiteral("scripts need an application object"));
        return std::nullopt;
    }
    if (m_interrupted.contains(expression)) {
        warn(site, QStringLiteral("the script did not end within %1 ms").arg(TimeLimitMs));
        return std::nullopt;
    }
    const QString script = substitute(expression, lookup);
    m_watchdog->arm(std::chrono::milliseconds(TimeLimitMs));
    const QJSValue value = m_engine->evaluate(script);
    const bool interrupted = m_watchdog->disarm();
    if (value.isError()) {
        if (interrupted) {
            m_interrupted.insert(expression);
            warn(site, QStringLiteral("the script did not end within %1 ms").arg(TimeLimitMs));
        } else {
            warn(site, value.toString());
        }
        return std::nullopt;
    }
    return value;
}

std::optional<QString> ReportScript::text(const QString& expression, const Lookup& lookup, const Site& site)
{
    const std::optional<QJSValue> value = run(expression, lookup, site);
    if (!value)
        return std::nullopt;
    if (value->isUndefined() || value->isNull())
        return QString();
    if (value->isNumber() && std::isfinite(value->toNumber()))
        return QString::number(value->toNumber(), 'g', 15);
    return value->toString();
}

std::optional<double> ReportScript::number(const QString& expression, const Lookup& lookup, const Site& site)
{
    const std::optional<QJSValue> value = run(expression, lookup, site);
    if (!value)
        return std::nullopt;
    const double number = value->toNumber();
    if (!std::isfinite(number))
        return std::nullopt;
    return number;
}

void ReportScript::warn(const Site& site, const QString& error)
{
    const QString where = site ? site() : QString();
    const QString key = where + QLatin1Char('\n') + error;
    if (m_warned.contains(key))
        return;
    m_warned.insert(key);
    qCWarning(lcReport).noquote() << QStringLiteral("%1: %2").arg(where, error);
}

#include "ReportScript.moc"
