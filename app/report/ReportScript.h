#pragma once

#include <QHash>
#include <QSet>
#include <QString>

#include <chrono>
#include <functional>
#include <memory>
#include <optional>

class ReportScriptEngine;

// The script expressions of a template, run on Qt's ECMAScript engine.
//
// Placeholders are answered first: every [name] of an expression is replaced by the answer
// for that name. An answer is data, never script. In code, an answer that reads as a number
// enters the script as that number and any other answer as a string, so <[a] + [b]> adds and
// <[side] == "left"> compares. Inside a literal (a string in any quotes, a template literal,
// a regular expression) and inside a comment the answer stands for its own text, whatever
// quotes, backslashes, "${" or line breaks it holds: <"[a] mm">. In a template literal it
// enters as a substitution of that text, so that tags and String.raw see the text itself.
// Square brackets are always placeholders (except after a backslash inside a literal);
// arrays are written Array.of(1, 2) or new Array(n).
//
// Aggregates over a field of the data band's records: SUM("y"), AVG("y") and COUNT("y"); the
// field may also be written as a placeholder, SUM([y]): a placeholder that is the whole
// argument of an aggregate names the field instead of giving its value. SUM and AVG take the
// record values that read as numbers (AVG of none is empty), COUNT the records whose value is
// not empty. They run over the records of setAggregateRange.
//
// Scripts see the language's own objects (Math, JSON, String, Date, ...) and the three
// aggregates, nothing else: no files, no network, no program objects. A script runs for at
// most TimeLimitMs and is then interrupted; an expression that was interrupted once is not
// run again by the same object. All scripts of one object together run for at most
// TotalTimeLimitMs; past it every script fails. The limits cover everything that runs script
// code, the conversion of a result to text or number and the text of a thrown value
// included. A thrown value of any kind is a failure.
//
// The engine checks how deep script calls nest but not how deep its own built-ins recurse,
// and ends the program where they overrun the stack or a text outgrows it. It therefore runs
// on a thread of its own with a large stack (EngineStackBytes), and the built-ins that
// recurse into data or build long texts are guarded: arrays nested (or held in themselves)
// and proxies chained deeper than the engine's limit of nested calls, JSON.stringify of more
// than MaxJsonObjects objects and arrays, and repeat, padStart, padEnd or join asked for a
// text longer than MaxTextLength fail the script with a RangeError. The calling thread waits
// for each script and answers the aggregates' record requests itself, so the answers are
// asked on the thread that owns them.
//
// One object serves one render: variables that a script defines are seen by the scripts
// after it, until restart().
class ReportScript
{
public:
    using Lookup = std::function<QString(const QString& name)>;
    // The answer for a field of a record of the data band.
    using RecordValue = std::function<QString(int recNo, const QString& name)>;
    // Names the place of an expression in warnings, asked only when one is written.
    using Site = std::function<QString()>;

    static constexpr int TimeLimitMs = 1000;
    static constexpr int TotalTimeLimitMs = 5000;
    // Deep enough for the longest regular expression the engine accepts (half a million
    // nested groups). The whole stack is reserved when the thread starts and counts against
    // a limit on the process's address space: a quarter of a gibibyte leaves a 4 GiB limit
    // room for the template's pictures and the rendered pages.
    static constexpr unsigned EngineStackBytes = 256u * 1024 * 1024;
    // JSON.stringify recurses once for every level of the data, some 3 KiB of stack each:
    // this many levels fit the stack four times over.
    static constexpr int MaxJsonObjects = 20000;
    // The engine aborts the program on a text of 2^30 characters; a quarter of that keeps
    // clear of it together with the copies a script makes.
    static constexpr int MaxTextLength = 1 << 28;

    explicit ReportScript(RecordValue recordValue);
    ~ReportScript();
    ReportScript(const ReportScript&) = delete;
    ReportScript& operator=(const ReportScript&) = delete;

    // A fresh engine: what scripts defined is gone and the aggregates ask the records again.
    // Expressions given up on stay given up, warnings are not written twice, and the time
    // spent so far still counts.
    void restart();

    // Asked every few milliseconds while a script is prepared or runs; once it answers false
    // the script stops and fails, and so does every script after it.
    using StillWorking = std::function<bool()>;
    void setStillWorking(StillWorking stillWorking) { m_stillWorking = std::move(stillWorking); }

    // Records first..last (inclusive; none when last < first) of page definition page are
    // what the aggregates see.
    void setAggregateRange(int first, int last, int page = 0);

    // The result as text: numbers with up to 15 significant digits, undefined and null empty.
    // A script that fails gives nullopt and a warning, one per site and error.
    std::optional<QString> text(const QString& expression, const Lookup& lookup, const Site& site);
    // The result as a number (true 1, false 0); nullopt when the script fails or its result
    // is no finite number.
    std::optional<double> number(const QString& expression, const Lookup& lookup, const Site& site);

    // Why the latest text() or number() failed as a script, as "site: reason"; empty when
    // it ran (also when its result was no number).
    QString lastFailure() const { return m_lastFailure; }
    // True once the scripts together have run for TotalTimeLimitMs.
    bool timeExhausted() const { return m_timeExhausted; }

    // The script that runs for an expression: its placeholders replaced by their answers.
    static QString substitute(const QString& expression, const Lookup& lookup);
    // The same, asking goOn now and then on the way (an expression may hold hundreds of
    // thousands of placeholders); nullopt once goOn answers false.
    static std::optional<QString> substitute(const QString& expression, const Lookup& lookup,
                                             const StillWorking& goOn);

    // What an aggregate sums up over the records of one field.
    struct Totals
    {
        double sum = 0.0;
        int numbers = 0;
        int filled = 0;
    };
    // What a script came to, in plain values: nothing of the engine leaves its thread.
    struct Outcome
    {
        bool ran = false;         // false: the script threw (text says what) or could not run
        bool isNumber = false;
        double number = 0.0;
        QString text;             // a number's text too: "Infinity", "NaN"
        bool interrupted = false; // the deadline passed while it ran
    };

private:
    enum class Result { Text, Number };

    std::optional<Outcome> run(const QString& expression, Result result, const Lookup& lookup, const Site& site);
    void fail(const Site& site, const QString& error, bool warn = true);
    // Every record is asked once per field and range, however often the aggregate is used.
    Totals totalsOf(const QString& field);

    RecordValue m_recordValue;
    StillWorking m_stillWorking;
    int m_first = 0;
    int m_last = -1;
    int m_page = 0;
    QHash<QString, Totals> m_totals;
    std::unique_ptr<ReportScriptEngine> m_engine;
    QSet<QString> m_interrupted;
    QSet<QString> m_warned;
    QString m_lastFailure;
    std::chrono::steady_clock::duration m_spent{};
    bool m_timeExhausted = false;
};
