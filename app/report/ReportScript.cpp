#include "report/ReportScript.h"

#include "report/ReportLog.h"
#include "report/ReportText.h"

#include <QCoreApplication>
#include <QJSEngine>
#include <QJSValue>
#include <QObject>
#include <QQmlEngine>
#include <QRegularExpression>
#include <QThread>

#include <algorithm>
#include <chrono>
#include <cmath>
#include <condition_variable>
#include <mutex>

class ReportScriptEngine;

// The aggregates' side in C++, on the engine's thread. Scripts reach it only through the
// closures that the installer gives them, never by a name of its own.
class ReportScriptAggregates : public QObject
{
    Q_OBJECT

public:
    enum Kind { Sum, Average, Count };

    explicit ReportScriptAggregates(ReportScriptEngine* engine)
        : m_engine(engine)
    {
    }

    Q_INVOKABLE QJSValue aggregate(int kind, const QString& field);

private:
    ReportScriptEngine* m_engine;
};

// The engine's own thread, and the calling thread's side of it. The engine is created, used
// and destroyed on that thread; the calling thread hands it one task at a time and waits,
// answering meanwhile what the aggregates ask and interrupting the engine at the deadline
// (a script that does not end holds the engine's thread, not the caller's).
class ReportScriptEngine
{
public:
    using TotalsOf = std::function<ReportScript::Totals(const QString& field)>;

    ReportScriptEngine()
        : m_thread(QThread::create([this]() { serve(); }))
    {
        m_thread->setStackSize(ReportScript::EngineStackBytes);
        m_thread->start();
        // Where the stack cannot be had, the thread does not start.
        m_started = m_thread->isRunning();
        if (m_started)
            restart();
    }

    ~ReportScriptEngine()
    {
        if (m_started) {
            {
                std::lock_guard<std::mutex> lock(m_mutex);
                m_task = Task::Stop;
            }
            m_toEngine.notify_all();
            m_thread->wait();
        }
    }

    ReportScriptEngine(const ReportScriptEngine&) = delete;
    ReportScriptEngine& operator=(const ReportScriptEngine&) = delete;

    bool started() const { return m_started; }

    // A fresh engine in place of the one that was.
    void restart() { perform(Task::Restart, QString(), false, std::chrono::steady_clock::time_point::max(), {}); }

    ReportScript::Outcome run(const QString& script, bool asNumber, std::chrono::steady_clock::time_point deadline,
                              const TotalsOf& totalsOf)
    {
        return perform(Task::Run, script, asNumber, deadline, totalsOf);
    }

    // On the engine's thread, inside a script: the totals of a field, from the calling thread.
    ReportScript::Totals totals(const QString& field)
    {
        std::unique_lock<std::mutex> lock(m_mutex);
        m_totalsField = field;
        m_totalsAsked = true;
        m_totalsAnswered = false;
        m_toCaller.notify_all();
        m_toEngine.wait(lock, [this]() { return m_totalsAnswered; });
        m_totalsAnswered = false;
        return m_totalsAnswer;
    }

private:
    enum class Task { None, Restart, Run, Stop };

    ReportScript::Outcome perform(Task task, const QString& script, bool asNumber,
                                  std::chrono::steady_clock::time_point deadline, const TotalsOf& totalsOf)
    {
        std::unique_lock<std::mutex> lock(m_mutex);
        m_script = script;
        m_asNumber = asNumber;
        m_done = false;
        m_task = task;
        m_toEngine.notify_all();
        bool interrupting = false;
        while (!m_done) {
            if (m_totalsAsked) {
                m_totalsAsked = false;
                const QString field = m_totalsField;
                lock.unlock();
                const ReportScript::Totals answer = totalsOf ? totalsOf(field) : ReportScript::Totals();
                lock.lock();
                m_totalsAnswer = answer;
                m_totalsAnswered = true;
                m_toEngine.notify_all();
                continue;
            }
            if (interrupting || deadline == std::chrono::steady_clock::time_point::max()) {
                m_toCaller.wait(lock);
            } else if (m_toCaller.wait_until(lock, deadline) == std::cv_status::timeout && !m_done && !m_totalsAsked) {
                // Thread-safe in the engine; it stops the script at its next step.
                m_engine->setInterrupted(true);
                interrupting = true;
            }
        }
        return m_outcome;
    }

    void serve()
    {
        std::unique_ptr<ReportScriptAggregates> aggregates;
        std::unique_ptr<QJSEngine> engine;
        QJSValue runner; // of engine

        std::unique_lock<std::mutex> lock(m_mutex);
        for (;;) {
            m_toEngine.wait(lock, [this]() { return m_task != Task::None; });
            const Task task = m_task;
            m_task = Task::None;
            if (task == Task::Stop)
                break;
            ReportScript::Outcome outcome;
            if (task == Task::Restart) {
                m_engine = nullptr;
                lock.unlock();
                runner = QJSValue();
                engine.reset();
                aggregates = std::make_unique<ReportScriptAggregates>(this);
                engine = std::make_unique<QJSEngine>();
                runner = install(*engine, aggregates.get());
                lock.lock();
                m_engine = engine.get();
            } else {
                lock.unlock();
                outcome = evaluate(runner, m_script, m_asNumber);
                lock.lock();
                // Read where the caller sets it: an interrupt comes before this or not at all.
                if (engine->isInterrupted()) {
                    engine->setInterrupted(false);
                    outcome.interrupted = true;
                }
            }
            m_outcome = outcome;
            m_done = true;
            m_toCaller.notify_all();
        }
        m_engine = nullptr;
        lock.unlock();
        runner = QJSValue();
        engine.reset();
        aggregates.reset();
    }

    static QJSValue install(QJSEngine& engine, ReportScriptAggregates* aggregates);
    static ReportScript::Outcome evaluate(QJSValue& runner, const QString& script, bool asNumber);

    std::mutex m_mutex;
    std::condition_variable m_toEngine; // a task, or the totals that a script asked for
    std::condition_variable m_toCaller; // a task done, or totals asked for by a script
    Task m_task = Task::None;
    QString m_script;
    bool m_asNumber = false;
    bool m_done = false;
    ReportScript::Outcome m_outcome;
    bool m_totalsAsked = false;
    QString m_totalsField;
    bool m_totalsAnswered = false;
    ReportScript::Totals m_totalsAnswer;
    QJSEngine* m_engine = nullptr; // owned by the engine's thread; set while it lives there
    std::unique_ptr<QThread> m_thread;
    bool m_started = false;
};

QJSValue ReportScriptAggregates::aggregate(int kind, const QString& field)
{
    const ReportScript::Totals totals = m_engine->totals(field);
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

namespace {

const QLatin1String AggregateNames[] = {QLatin1String("SUM"), QLatin1String("AVG"), QLatin1String("COUNT")};

// Gives the aggregates and a runner that evaluates a script in the global scope, as a
// program of its own, and converts its result in the same call: converting runs script
// code too (toString, valueOf, proxies), so it must stay under the time limit. The runner
// answers [true, result] with a string or number, or [false, the text of what was thrown].
// The language's functions are taken before any script could replace them.
//
// It also guards the built-ins that would take the engine down. Those that recurse into
// data natively (arrays to text, proxies) get a script frame at every level, where the
// engine counts the depth of calls and throws a RangeError past its limit; JSON.stringify
// counts what it writes; those that would build a text past the engine's limit refuse.
const char* const Installer = R"js(
(function (report, global, maxObjects, maxText) {
    var evaluate = eval, toText = String, toNumber = Number;
    var apply = Reflect.apply, defineProperty = Object.defineProperty, create = Object.create;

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

    function replace(holder, name, make) {
        var original = holder[name];
        var replacement = make(original);
        defineProperty(replacement, "name", {value: name});
        defineProperty(replacement, "length", {value: original.length});
        defineProperty(holder, name, {value: replacement, writable: true, enumerable: false, configurable: true});
    }
    function textTooLong() { return new RangeError("a text longer than " + maxText + " characters"); }

    // Arrays nested (or holding themselves) pass through here at every level; the text of a
    // long one is refused before it is made. toLocaleString joins with commas and passes its
    // arguments on; join takes its separator, converted once.
    function joining(original, withCommas) {
        return function (separator) {
            if (this === undefined || this === null)
                return apply(original, this, arguments);
            var glue = withCommas || separator === undefined ? "," : toText(separator);
            if ((toNumber(this.length) - 1) * glue.length > maxText)
                throw textTooLong();
            return apply(original, this, withCommas ? arguments : [glue]);
        };
    }
    replace(Array.prototype, "toString", function (original) {
        return function () { return apply(original, this, arguments); };
    });
    replace(Array.prototype, "toLocaleString", function (original) { return joining(original, true); });
    replace(Array.prototype, "join", function (original) { return joining(original, false); });
    replace(Object.getPrototypeOf(Int8Array.prototype), "join", function (original) { return joining(original, false); });

    replace(String.prototype, "repeat", function (original) {
        return function (count) {
            if (this === undefined || this === null)
                return apply(original, this, arguments);
            var text = toText(this), times = toNumber(count);
            if (text.length * times > maxText)
                throw textTooLong();
            return apply(original, text, [times]);
        };
    });
    ["padStart", "padEnd"].forEach(function (name) {
        replace(String.prototype, name, function (original) {
            return function (length, filler) {
                if (this === undefined || this === null)
                    return apply(original, this, arguments);
                var text = toText(this), target = toNumber(length);
                var fill = filler === undefined ? undefined : toText(filler);
                if (target > maxText && fill !== "")
                    throw textTooLong();
                return apply(original, text, [target, fill]);
            };
        });
    });

    // The engine's JSON.stringify recurses natively into the data and calls the replacer for
    // every value on the way, but with no word of where the value lies. Nesting as deep as
    // the stack cannot hold takes as many objects and arrays: those are counted. (The engine
    // ignores a list of keys as the replacer; it is ignored here too.)
    replace(JSON, "stringify", function (original) {
        return function (value, replacer, space) {
            var own = typeof replacer === "function" ? replacer : undefined, objects = 0;
            function counted(key, item) {
                if (own !== undefined)
                    item = apply(own, this, [key, item]);
                if (item !== null && typeof item === "object" && ++objects > maxObjects)
                    throw new RangeError("more than " + maxObjects + " objects and arrays to write as JSON");
                return item;
            }
            return apply(original, undefined, [value, counted, space]);
        };
    });

    // Every proxy gets a handler of script traps that call the given handler's traps, or do
    // what the proxy would do without them; the given handler is looked up at each step.
    var NativeProxy = Proxy, nativeRevocable = Proxy.revocable;
    var traps = create(null);
    ["getPrototypeOf", "setPrototypeOf", "isExtensible", "preventExtensions", "getOwnPropertyDescriptor",
     "defineProperty", "has", "get", "set", "deleteProperty", "ownKeys", "apply", "construct"].forEach(function (name) {
        var fallback = Reflect[name];
        traps[name] = function () {
            var handler = this.handler, trap = handler[name];
            if (trap === undefined || trap === null)
                return apply(fallback, undefined, arguments);
            return apply(trap, handler, arguments);
        };
    });
    function guarded(handler) {
        if (handler === null || (typeof handler !== "object" && typeof handler !== "function"))
            return handler;
        var inner = create(traps);
        inner.handler = handler;
        return inner;
    }
    function GuardedProxy(target, handler) {
        if (new.target === undefined)
            throw new TypeError("Proxy must be called with new");
        return new NativeProxy(target, guarded(handler));
    }
    defineProperty(GuardedProxy, "name", {value: "Proxy"});
    defineProperty(GuardedProxy, "revocable", {
        value: function revocable(target, handler) { return apply(nativeRevocable, undefined, [target, guarded(handler)]); },
        writable: true, enumerable: false, configurable: true});
    defineProperty(global, "Proxy", {value: GuardedProxy, writable: true, enumerable: false, configurable: true});

    return [aggregate(0), aggregate(1), aggregate(2), run];
})
)js";

} // namespace

QJSValue ReportScriptEngine::install(QJSEngine& engine, ReportScriptAggregates* aggregates)
{
    // Owned here; the engine must never collect it.
    QQmlEngine::setObjectOwnership(aggregates, QQmlEngine::CppOwnership);
    // A fresh engine holds no script code yet: installing needs no deadline.
    QJSValue installer = engine.evaluate(QString::fromUtf8(Installer));
    const QJSValue functions = installer.call({engine.newQObject(aggregates), engine.globalObject(),
                                               QJSValue(ReportScript::MaxJsonObjects),
                                               QJSValue(ReportScript::MaxTextLength)});
    for (int kind = 0; kind < 3; ++kind)
        engine.globalObject().setProperty(AggregateNames[kind], functions.property(quint32(kind)));
    return functions.property(3);
}

ReportScript::Outcome ReportScriptEngine::evaluate(QJSValue& runner, const QString& script, bool asNumber)
{
    ReportScript::Outcome outcome;
    const QJSValue answer = runner.call({QJSValue(script), QJSValue(asNumber)});
    // Anything but the runner's own answer: nothing of it is read, it might run script code.
    if (!answer.isArray()) {
        outcome.text = QStringLiteral("the script could not be run");
        return outcome;
    }
    // The result is a string or a number, never an object: reading it runs no script code.
    const QJSValue value = answer.property(1);
    outcome.ran = answer.property(0).toBool();
    outcome.isNumber = value.isNumber();
    outcome.number = value.toNumber();
    outcome.text = value.toString();
    return outcome;
}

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

// What the code read so far lets come next, as far as "/" and "{" are concerned.
enum class Expect {
    Statement,  // a statement may begin: "/" starts a regular expression, "{" a block
    Expression, // an operand must come: "/" starts a regular expression, "{" an object literal
    Operator,   // an operand ended: "/" divides, and "{" opens a block (after "if (...)", a class name)
    Property,   // after ".": the next word names a property, whatever word it is
};

// What a "{" opened, which says what its "}" ends.
enum class Brace { Block, Object, Substitution };

// How far the code has come towards an aggregate's call: SUM or SUM(, with only blanks and
// comments between.
enum class Aggregate { None, Name, Open };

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

bool isLineEnd(QChar c)
{
    return c == QLatin1Char('\n') || c == QLatin1Char('\r') || c.unicode() == 0x2028 || c.unicode() == 0x2029;
}

// True when only blanks and comments stand between from and a ")". Whatever it passes over
// follows one placeholder only, so the whole expression is looked at no more than twice.
bool closesCall(const QString& expression, int from)
{
    const int size = expression.size();
    int i = from;
    while (i < size) {
        const QChar c = expression.at(i);
        const QChar next = i + 1 < size ? expression.at(i + 1) : QChar();
        if (c.isSpace()) {
            ++i;
        } else if (c == QLatin1Char('/') && next == QLatin1Char('*')) {
            const int end = expression.indexOf(QLatin1String("*/"), i + 2);
            if (end < 0)
                return false;
            i = end + 2;
        } else if (c == QLatin1Char('/') && next == QLatin1Char('/')) {
            i += 2;
            while (i < size && !isLineEnd(expression.at(i)))
                ++i;
        } else {
            return c == QLatin1Char(')');
        }
    }
    return false;
}

// True when [..] ending at close is the whole argument of an aggregate: the code before it
// opened the call, and the call closes after it.
bool isAggregateArgument(Aggregate aggregate, const QString& expression, int close)
{
    return aggregate == Aggregate::Open && closesCall(expression, close + 1);
}

bool isAggregateName(const QStringRef& word)
{
    return word == QLatin1String("SUM") || word == QLatin1String("AVG") || word == QLatin1String("COUNT");
}

// The character at i, a pair of surrogates taken together; length is set to its UTF-16 units.
uint codePointAt(const QString& text, int i, int* length)
{
    const QChar c = text.at(i);
    if (c.isHighSurrogate() && i + 1 < text.size() && text.at(i + 1).isLowSurrogate()) {
        *length = 2;
        return QChar::surrogateToUcs4(c, text.at(i + 1));
    }
    *length = 1;
    return c.unicode();
}

// What may stand in a name, in the whole of Unicode: letters and digits, and the marks,
// connectors and joiners that continue a name.
bool isWordCharacter(uint c)
{
    if (c == '$' || c == '_' || c == 0x200c || c == 0x200d || QChar::isLetterOrNumber(c))
        return true;
    switch (QChar::category(c)) {
    case QChar::Mark_NonSpacing:
    case QChar::Mark_SpacingCombining:
    case QChar::Punctuation_Connector:
        return true;
    default:
        return false;
    }
}

// Where the name, keyword or rest of a number that goes on at i ends.
int wordEnd(const QString& text, int i)
{
    int length = 1;
    while (i < text.size() && isWordCharacter(codePointAt(text, i, &length)))
        i += length;
    return i;
}

bool isDigitAt(const QString& text, int i)
{
    return i < text.size() && text.at(i) >= QLatin1Char('0') && text.at(i) <= QLatin1Char('9');
}

// Where the number that begins at i (a digit, or a "." before one) ends, its point and
// exponent included: "1.", ".5", "1.5e+3", "0x1F". Letters that stick to it (a BigInt's n,
// or what the engine will refuse) belong to it too.
int numberEnd(const QString& text, int i)
{
    const int size = text.size();
    const bool radix = text.at(i) == QLatin1Char('0') && i + 1 < size
        && QLatin1String("xXoObB").contains(text.at(i + 1));
    if (!radix) {
        const auto skipDigits = [&text, &i, size]() {
            while (isDigitAt(text, i) || (i < size && text.at(i) == QLatin1Char('_')))
                ++i;
        };
        skipDigits();
        if (i < size && text.at(i) == QLatin1Char('.')) {
            ++i;
            skipDigits();
        }
        if (i < size && (text.at(i) == QLatin1Char('e') || text.at(i) == QLatin1Char('E'))) {
            int exponent = i + 1;
            if (exponent < size && (text.at(exponent) == QLatin1Char('+') || text.at(exponent) == QLatin1Char('-')))
                ++exponent;
            if (isDigitAt(text, exponent))
                i = exponent;
        }
    }
    return wordEnd(text, i);
}

bool isOneOf(const QStringRef& word, std::initializer_list<const char*> words)
{
    return std::any_of(words.begin(), words.end(), [&word](const char* w) { return word == QLatin1String(w); });
}

// After these words an expression begins, so a "/" starts a regular expression.
bool precedesExpression(const QStringRef& word)
{
    return isOneOf(word, {"return", "typeof", "instanceof", "in", "of", "new", "delete", "void", "throw", "case",
                          "yield", "await"});
}

// After these words a statement begins, and a "{" opens a block.
bool precedesStatement(const QStringRef& word)
{
    return isOneOf(word, {"else", "do", "try", "finally"});
}

} // namespace

ReportScript::ReportScript(RecordValue recordValue)
    : m_recordValue(std::move(recordValue))
{
    // The engine cannot live without an application object; without one every script fails.
    if (!QCoreApplication::instance())
        return;
    m_engine = std::make_unique<ReportScriptEngine>();
}

ReportScript::~ReportScript() = default;

void ReportScript::restart()
{
    m_totals.clear();
    if (m_engine && m_engine->started())
        m_engine->restart();
}

void ReportScript::setAggregateRange(int first, int last, int page)
{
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
    return *substitute(expression, lookup, StillWorking());
}

// One pass over the expression, which keeps track of where each character stands as far as
// placeholders need to know: in code or in which literal, whether "/" divides there, and what
// each open brace opened.
std::optional<QString> ReportScript::substitute(const QString& expression, const Lookup& lookup,
                                                const StillWorking& goOn)
{
    // goOn reads a clock and asks further only every few milliseconds: asked this often, it
    // costs nothing next to the work in between.
    constexpr int PlaceholdersPerCheck = 256;
    constexpr int CharactersPerCheck = 1 << 16;

    QString script;
    script.reserve(expression.size());
    Context context = Context::Code;
    Expect expect = Expect::Statement;
    QVector<Brace> braces; // every "{" and "${" still open
    Aggregate aggregate = Aggregate::None;
    const int size = expression.size();
    // The first "]" after the "[" at hand, size when there is none: found once for all the
    // "[" before it, not searched for again from each of them.
    int close = -1;
    int placeholders = 0;
    int nextCheck = CharactersPerCheck;
    int i = 0;
    while (i < size) {
        if (i >= nextCheck) {
            if (goOn && !goOn())
                return std::nullopt;
            nextCheck = i + CharactersPerCheck;
        }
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
            if (close <= i) {
                close = expression.indexOf(QLatin1Char(']'), i + 1);
                if (close < 0)
                    close = size;
            }
            if (close < size && close > i + 1) {
                if (++placeholders % PlaceholdersPerCheck == 0 && goOn && !goOn())
                    return std::nullopt;
                const QString name = expression.mid(i + 1, close - i - 1);
                if (context == Context::Template) {
                    // A string in a substitution: tags and String.raw see the text itself,
                    // not the escapes that a string needs.
                    script += QLatin1String("${") + stringLiteral(lookup(name)) + QLatin1Char('}');
                } else if (context != Context::Code) {
                    const QString text = literalText(lookup(name));
                    // An empty answer must not close the pattern into "//".
                    script += text.isEmpty() && context == Context::RegExp ? QStringLiteral("(?:)") : text;
                } else {
                    script += isAggregateArgument(aggregate, expression, close) ? stringLiteral(name)
                                                                                : scriptValue(lookup(name));
                    expect = Expect::Operator;
                    aggregate = Aggregate::None;
                }
                i = close + 1;
                continue;
            }
        }

        switch (context) {
        case Context::Code: {
            if (c.isSpace())
                break;
            if (c == QLatin1Char('/') && next == QLatin1Char('/')) {
                context = Context::LineComment;
                break;
            }
            if (c == QLatin1Char('/') && next == QLatin1Char('*')) {
                context = Context::BlockComment;
                script += QLatin1String("/*");
                i += 2;
                continue;
            }
            // Blanks and comments keep an aggregate's call open; anything else ends it.
            const Aggregate before = aggregate;
            aggregate = Aggregate::None;
            int end = i;
            int length = 1;
            if (isDigitAt(expression, i) || (c == QLatin1Char('.') && isDigitAt(expression, i + 1))) {
                end = numberEnd(expression, i);
                expect = Expect::Operator;
            } else if (isWordCharacter(codePointAt(expression, i, &length))) {
                end = wordEnd(expression, i);
                const QStringRef word = expression.midRef(i, end - i);
                if (expect == Expect::Property) {
                    expect = Expect::Operator;
                } else if (precedesExpression(word)) {
                    expect = Expect::Expression;
                } else if (precedesStatement(word)) {
                    expect = Expect::Statement;
                } else {
                    expect = Expect::Operator;
                    if (isAggregateName(word))
                        aggregate = Aggregate::Name;
                }
            } else if ((c == QLatin1Char('+') || c == QLatin1Char('-')) && next == c) {
                // After an operand "++" and "--" are postfix and end it too; else they are
                // prefix, and an operand follows.
                end = i + 2;
                if (expect != Expect::Operator)
                    expect = Expect::Expression;
            } else if (c == QLatin1Char('=') && next == QLatin1Char('>')) {
                // An arrow function's body: a "{" here opens a block.
                end = i + 2;
                expect = Expect::Statement;
            } else if (expression.midRef(i, 3) == QLatin1String("...")) {
                end = i + 3;
                expect = Expect::Expression;
            }
            if (end > i) {
                script += expression.midRef(i, end - i);
                i = end;
                continue;
            }
            switch (c.unicode()) {
            case '/':
                if (expect == Expect::Operator)
                    expect = Expect::Expression;
                else
                    context = Context::RegExp;
                break;
            case '\'':
                context = Context::SingleQuoted;
                break;
            case '"':
                context = Context::DoubleQuoted;
                break;
            case '`':
                context = Context::Template;
                break;
            case '.':
                expect = Expect::Property;
                break;
            case '(':
                expect = Expect::Expression;
                if (before == Aggregate::Name)
                    aggregate = Aggregate::Open;
                break;
            case ')':
            case ']':
                expect = Expect::Operator;
                break;
            case ';':
                expect = Expect::Statement;
                break;
            case '{': {
                const Brace brace = expect == Expect::Expression ? Brace::Object : Brace::Block;
                braces.append(brace);
                expect = brace == Brace::Object ? Expect::Expression : Expect::Statement;
                break;
            }
            case '}':
                // An object literal is an operand; after a block a statement begins.
                if (braces.isEmpty()) {
                    expect = Expect::Statement;
                } else {
                    const Brace brace = braces.takeLast();
                    if (brace == Brace::Substitution)
                        context = Context::Template;
                    expect = brace == Brace::Object ? Expect::Operator : Expect::Statement;
                }
                break;
            default:
                expect = Expect::Expression;
                break;
            }
            break;
        }
        case Context::SingleQuoted:
        case Context::DoubleQuoted:
            if (c == (context == Context::SingleQuoted ? QLatin1Char('\'') : QLatin1Char('"'))) {
                context = Context::Code;
                expect = Expect::Operator;
            }
            break;
        case Context::Template:
            if (c == QLatin1Char('`')) {
                context = Context::Code;
                expect = Expect::Operator;
            } else if (c == QLatin1Char('$') && next == QLatin1Char('{')) {
                braces.append(Brace::Substitution);
                context = Context::Code;
                expect = Expect::Expression;
                script += QLatin1String("${");
                i += 2;
                continue;
            }
            break;
        case Context::RegExp:
            // Its flags follow as a word, after which "/" divides.
            if (c == QLatin1Char('/') || isLineEnd(c)) {
                context = Context::Code;
                expect = Expect::Operator;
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

std::optional<ReportScript::Outcome> ReportScript::run(const QString& expression, Result result,
                                                       const Lookup& lookup, const Site& site)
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
    if (!m_engine->started()) {
        fail(site, QStringLiteral("the script engine could not be started"));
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
    const std::optional<QString> substituted = substitute(expression, lookup, m_stillWorking);
    if (!substituted) {
        // The render is being cancelled: nothing to warn about.
        fail(site, QStringLiteral("stopped"), false);
        return std::nullopt;
    }
    const QString& script = *substituted;
    const auto left = std::chrono::ceil<std::chrono::milliseconds>(totalLimit - m_spent);
    // Taken before the deadline: when the total limit interrupts, the time counted reaches it.
    const Clock::time_point start = Clock::now();
    const Clock::time_point deadline = start + std::min(left, std::chrono::milliseconds(TimeLimitMs));
    const Outcome outcome = m_engine->run(script, result == Result::Number, deadline,
                                          [this](const QString& field) { return totalsOf(field); });
    m_spent += Clock::now() - start;
    // The script that uses the time up fails too, whether it was interrupted or not.
    if (m_spent >= totalLimit) {
        m_timeExhausted = true;
        fail(site, tooLongInAll);
        return std::nullopt;
    }
    if (outcome.interrupted) {
        m_interrupted.insert(expression);
        fail(site, tooLong);
        return std::nullopt;
    }
    if (!outcome.ran) {
        fail(site, outcome.text);
        return std::nullopt;
    }
    return outcome;
}

std::optional<QString> ReportScript::text(const QString& expression, const Lookup& lookup, const Site& site)
{
    const std::optional<Outcome> outcome = run(expression, Result::Text, lookup, site);
    if (!outcome)
        return std::nullopt;
    if (outcome->isNumber && std::isfinite(outcome->number))
        return QString::number(outcome->number, 'g', 15);
    return outcome->text;
}

std::optional<double> ReportScript::number(const QString& expression, const Lookup& lookup, const Site& site)
{
    const std::optional<Outcome> outcome = run(expression, Result::Number, lookup, site);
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

#include "ReportScript.moc"
