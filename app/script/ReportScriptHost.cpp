#include "script/ReportScriptHost.h"

#include "script/ReportScriptProtocol.h"

#include <QCoreApplication>
#include <QJSEngine>
#include <QJSValue>
#include <QObject>
#include <QQmlEngine>
#include <QThread>

#include <algorithm>
#include <chrono>
#include <condition_variable>
#include <functional>
#include <memory>
#include <mutex>
#include <thread>

#include <unistd.h>

using namespace ReportScriptHost;

namespace {

using Clock = std::chrono::steady_clock;

// Interrupts the engine at a script's deadline. It sleeps until the deadline it last saw: a
// script that starts before then moves the deadline without waking it, so that many short
// scripts cost no switch to this thread.
class Watchdog
{
public:
    Watchdog()
        : m_thread([this]() { watch(); })
    {
    }
    ~Watchdog()
    {
        {
            std::lock_guard<std::mutex> lock(m_mutex);
            m_stop = true;
        }
        m_wake.notify_all();
        m_thread.join();
    }

    void arm(QJSEngine* engine, Clock::time_point deadline)
    {
        std::lock_guard<std::mutex> lock(m_mutex);
        m_engine = engine;
        m_deadline = deadline;
        m_held = Clock::duration::zero();
        if (m_idle)
            m_wake.notify_all();
    }
    // While the engine waits for the program (an aggregate's totals) nothing interrupts it.
    // What the program says was its own work is not the script's time: the deadline moves on
    // by that much, and the rest of the wait counts as the script's.
    void hold()
    {
        std::lock_guard<std::mutex> lock(m_mutex);
        m_heldAt = Clock::now();
        m_heldDeadline = m_deadline;
        m_deadline = Clock::time_point::max();
    }
    void release(Clock::duration programs)
    {
        std::lock_guard<std::mutex> lock(m_mutex);
        const Clock::duration held = std::clamp(programs, Clock::duration::zero(), Clock::now() - m_heldAt);
        m_held += held;
        if (m_heldDeadline != Clock::time_point::max())
            m_deadline = m_heldDeadline + held;
        if (m_idle)
            m_wake.notify_all();
    }
    // How long the script held since it was armed: the program's work it waited for.
    Clock::duration held()
    {
        std::lock_guard<std::mutex> lock(m_mutex);
        return m_held;
    }
    // True when the engine was interrupted; none comes after this.
    bool disarm()
    {
        std::lock_guard<std::mutex> lock(m_mutex);
        m_deadline = Clock::time_point::max();
        const bool interrupted = m_engine && m_engine->isInterrupted();
        if (interrupted)
            m_engine->setInterrupted(false);
        m_engine = nullptr;
        return interrupted;
    }

private:
    void watch()
    {
        std::unique_lock<std::mutex> lock(m_mutex);
        while (!m_stop) {
            if (m_deadline == Clock::time_point::max()) {
                m_idle = true;
                m_wake.wait(lock);
                m_idle = false;
            } else if (Clock::now() >= m_deadline) {
                // Thread-safe in the engine; it stops the script at its next step.
                m_engine->setInterrupted(true);
                m_deadline = Clock::time_point::max();
            } else {
                m_wake.wait_until(lock, m_deadline);
            }
        }
    }

    std::mutex m_mutex;
    std::condition_variable m_wake;
    QJSEngine* m_engine = nullptr;
    Clock::time_point m_deadline = Clock::time_point::max();
    Clock::time_point m_heldAt;
    Clock::time_point m_heldDeadline = Clock::time_point::max();
    Clock::duration m_held{};
    bool m_idle = false;
    bool m_stop = false;
    std::thread m_thread;
};

} // namespace

// The aggregates' side in C++, on the engine's thread: it asks the program. Scripts reach it
// only through the closures that the installer gives them, never by a name of its own.
class ReportScriptAggregates : public QObject
{
    Q_OBJECT

public:
    enum Kind { Sum, Average, Count };

    ReportScriptAggregates(ReportScriptProtocol::FrameStream* program, Watchdog* watchdog)
        : m_program(program)
        , m_watchdog(watchdog)
    {
    }

    Q_INVOKABLE QJSValue aggregate(int kind, const QString& field);

private:
    ReportScriptProtocol::FrameStream* m_program;
    Watchdog* m_watchdog;
};

QJSValue ReportScriptAggregates::aggregate(int kind, const QString& field)
{
    using namespace ReportScriptProtocol;
    ReportScriptTotals totals;
    QByteArray body;
    qint64 programUs = 0;
    // The program's pass over the records is its own work, not the script's: the clock stands
    // still for as long as the program says. Scripts sent meanwhile wait for their turn.
    m_watchdog->hold();
    if (!writeFrame(m_program->fd(), Message::AskTotals, textBody(field))
        || !m_program->readAnswer(Message::Totals, Message::Run, &body) || !readTotals(body, &totals, &programUs))
        ::_exit(0); // the program is gone or speaks no more sense: nobody waits for the script
    m_watchdog->release(std::chrono::microseconds(programUs));
    switch (kind) {
    case Sum:
        return QJSValue(totals.sum);
    case Average:
        return totals.numbers > 0 ? QJSValue(totals.average) : QJSValue();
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

static QJSValue install(QJSEngine& engine, ReportScriptAggregates* aggregates)
{
    // Owned here; the engine must never collect it.
    QQmlEngine::setObjectOwnership(aggregates, QQmlEngine::CppOwnership);
    // A fresh engine holds no script code yet: installing needs no deadline.
    QJSValue installer = engine.evaluate(QString::fromUtf8(Installer));
    const QJSValue functions = installer.call({engine.newQObject(aggregates), engine.globalObject(),
                                               QJSValue(MaxJsonObjects),
                                               QJSValue(ReportScriptProtocol::MaxTextLength)});
    for (int kind = 0; kind < 3; ++kind)
        engine.globalObject().setProperty(AggregateNames[kind], functions.property(quint32(kind)));
    return functions.property(3);
}

static ReportScriptOutcome evaluate(QJSValue& runner, const QString& script, bool asNumber)
{
    ReportScriptOutcome outcome;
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

// One engine with its aggregates and runner; a fresh one for every restart.
struct Engine
{
    Engine(ReportScriptProtocol::FrameStream* program, Watchdog* watchdog)
        : aggregates(program, watchdog)
    {
        runner = install(engine, &aggregates);
    }

    ReportScriptAggregates aggregates;
    QJSEngine engine;
    QJSValue runner; // of engine, so released before it
};

// On the engine's thread: reads what the program asks and answers, until it goes.
int serveOnThisThread(int fd)
{
    using namespace ReportScriptProtocol;
    Watchdog watchdog;
    FrameStream program(fd);
    auto engine = std::make_unique<Engine>(&program, &watchdog);
    if (!writeFrame(fd, Message::Ready))
        return 0;
    for (;;) {
        Message message = Message::Ready;
        QByteArray body;
        if (!program.read(&message, &body))
            return 0;
        if (message == Message::Restart) {
            engine.reset();
            engine = std::make_unique<Engine>(&program, &watchdog);
            if (!writeFrame(fd, Message::Ready))
                return 0;
        } else if (message == Message::Run) {
            QString script;
            bool asNumber = false;
            int limitMs = 0;
            if (!readRun(body, &script, &asNumber, &limitMs))
                return 0;
            const Clock::time_point start = Clock::now();
            watchdog.arm(&engine->engine, start + std::chrono::milliseconds(limitMs));
            ReportScriptOutcome outcome = evaluate(engine->runner, script, asNumber);
            outcome.interrupted = watchdog.disarm();
            const Clock::time_point end = Clock::now();
            outcome.elapsedUs = std::chrono::duration_cast<std::chrono::microseconds>(end - start - watchdog.held()).count();
            outcome.endedAtUs = std::chrono::duration_cast<std::chrono::microseconds>(end.time_since_epoch()).count();
            if (outcome.text.size() > MaxTextLength) {
                outcome.ran = false;
                outcome.text = QStringLiteral("the result is a text longer than %1 characters").arg(MaxTextLength);
            }
            if (!writeFrame(fd, Message::Outcome, outcomeBody(outcome)))
                return 0;
            // An interrupted script leaves its engine in whatever state it reached, as one the
            // program ends does: the scripts after either see a fresh engine.
            if (outcome.interrupted) {
                engine.reset();
                engine = std::make_unique<Engine>(&program, &watchdog);
                if (!writeFrame(fd, Message::Ready))
                    return 0;
            }
        } else {
            return 0;
        }
    }
}

} // namespace

int ReportScriptHost::serve(int fd)
{
    // The engine recurses natively on its thread's stack: it gets a large one.
    int exitCode = 0;
    std::unique_ptr<QThread> thread(QThread::create([fd, &exitCode]() { exitCode = serveOnThisThread(fd); }));
    thread->setStackSize(EngineStackBytes);
    thread->start();
    // Where the stack cannot be had, the thread does not start.
    if (!thread->isRunning() && !thread->isFinished())
        return ReportScriptProtocol::EngineNotStarted;
    thread->wait();
    return exitCode;
}

#include "ReportScriptHost.moc"
