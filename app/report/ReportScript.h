#pragma once

#include "report/ReportScriptProcess.h"
#include "script/ReportScriptProtocol.h"

#include <QHash>
#include <QSet>
#include <QString>

#include <chrono>
#include <deque>
#include <functional>
#include <memory>
#include <optional>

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
// The engine runs in a process of its own (ReportScriptProcess.h), under a limit on its
// memory: a built-in call that the engine cannot interrupt, or that brings it down, costs
// that process and not the program. Such a script fails ("took too long" once it is a
// moment past its time, "ran out of memory" where the engine ended) and is not run again by
// the same object; the next script gets a fresh engine, without what earlier scripts
// defined. Inside the engine the built-ins that recurse into data or build long texts are
// guarded as well (ReportScriptHost.h), so that most such scripts fail with a RangeError and
// the engine lives on.
//
// A script's time is what the engine spends on it, from when the engine is free for it to its
// answer; the program's own work meanwhile is not the script's.
//
// A script is at most MaxScriptLength characters long once its placeholders are answered, and
// it and its answer together take at most the memory that setMemoryLimit leaves: a longer one
// fails, naming the answer that made it too long, before it is built.
//
// One object serves one render: variables that a script defines are seen by the scripts
// after it, until restart(). A script that took too long or ended its engine leaves a fresh
// engine behind it; every later use of it fails at once without running. In every pass (a
// use counted since restart()) the uses before the one where it first failed run as they did,
// and there the engine is renewed in its place as well: the scripts before and after it see
// the same however often the report is laid out, and a refusal costs nothing elsewhere.
//
// Totals are made once per field and range for the whole render, while the engine waits. The
// pass over the records for a field of the data (setDataFields) is the program's work and
// stops the script's clock; the totals of any other name, and a question answered from what
// was made before, are the script's time. With all its totals a script ends within
// WallTimeLimitMs, whatever it asks.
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
    // A script's time with the totals that the program makes for it as its own work.
    static constexpr int WallTimeLimitMs = 60000;
    // Qt's engine takes about a second to read a script of some ten million characters.
    static constexpr int MaxScriptLength = 1 << 22;
    static constexpr qint64 DefaultMemoryBytes = qint64(1) << 30;

    explicit ReportScript(RecordValue recordValue);
    ~ReportScript();
    ReportScript(const ReportScript&) = delete;
    ReportScript& operator=(const ReportScript&) = delete;

    // A fresh engine for the next pass of the same render: what scripts defined is gone.
    // Expressions given up on stay given up, warnings are not written twice, the time spent
    // so far still counts, and the totals made so far are kept.
    void restart();

    // Asked every few milliseconds while a script is prepared or runs; once it answers false
    // the script stops and fails, and so does every script after it.
    using StillWorking = std::function<bool()>;
    void setStillWorking(StillWorking stillWorking) { m_stillWorking = std::move(stillWorking); }

    // What a script and its answer may take in the program's memory together, in bytes: a
    // script whose characters would take more than half of it fails before it is built, an
    // answer whose reading would take more than half before it is read. DefaultMemoryBytes
    // unless set.
    void setMemoryLimit(qint64 bytes);

    // Records first..last (inclusive; none when last < first) of page definition page are
    // what the aggregates see.
    void setAggregateRange(int first, int last, int page = 0);
    // Answers whether a name is a field of the report's data, whose totals are the program's
    // work; asked while the page definition of the aggregate range is the current one. Unset,
    // every name is.
    using DataField = std::function<bool(const QString& field)>;
    void setDataFields(DataField isDataField) { m_isDataField = std::move(isDataField); }
    // For tests: the bound on a script's time with its totals, in place of WallTimeLimitMs.
    void setWallTimeLimitForTesting(int ms) { m_wallTimeLimitMs = ms; }

    // The result as text: numbers with up to 15 significant digits, undefined and null empty.
    // A script that fails gives nullopt and a warning, one per site and error.
    std::optional<QString> text(const QString& expression, const Lookup& lookup, const Site& site);
    // The result as a number (true 1, false 0); nullopt when the script fails or its result
    // is no finite number.
    std::optional<double> number(const QString& expression, const Lookup& lookup, const Site& site);

    // A text script given now and run in its turn, while the caller goes on; its result is
    // asked for with deferredText(). Scripts run in the order they are given, deferred or
    // not, and an answer for the aggregates is asked while a script runs: ask for the results
    // before the aggregate range or the records change (setAggregateRange and restart wait
    // for what is pending).
    using Ticket = int;
    Ticket deferText(const QString& expression, const Lookup& lookup, const Site& site);
    // The deferred script's text, or nullopt with *failure ("site: reason") when it failed.
    std::optional<QString> deferredText(Ticket ticket, QString* failure);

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
    // The same, for a script of at most maxLength characters: nullopt with *tooLong saying
    // which answer would make it longer, before that answer is written; nullopt with
    // *tooLong empty once goOn answered false.
    static std::optional<QString> substitute(const QString& expression, const Lookup& lookup,
                                             const StillWorking& goOn, int maxLength, QString* tooLong);

    using Totals = ReportScriptTotals;
    using Outcome = ReportScriptOutcome;

private:
    enum class Result { Text, Number };
    using Clock = std::chrono::steady_clock;

    // A script given and not yet answered for.
    struct Pending
    {
        Ticket ticket = 0;
        QString expression;
        Result result = Result::Text;
        Site site;
        QString script;         // as sent
        bool sent = false;      // false: it fails with failure, in its turn
        int limitMs = 0;
        Clock::time_point sentAt;
        QString failure;
        bool warn = true;
        int use = 0;         // how often the expression was given before it since restart()
        bool renews = false; // refused for what it did before: the engine is renewed in its place
    };
    struct Finished
    {
        std::optional<Outcome> outcome;
        QString failure;
    };

    Ticket give(const QString& expression, Result result, const Lookup& lookup, const Site& site);
    std::optional<Outcome> take(Ticket ticket);
    void finishFirst();
    void finishAll();
    // Sends what waits to an engine that was ended before it ran it.
    void sendAgain();
    // True, with its failure set, when the script is not to be run now.
    bool refuse(Pending& pending) const;
    // refuse, and where the script took too long or ended its engine before, the engine is
    // renewed in its place, as it was then.
    bool refuseInTurn(Pending& pending);
    void send(Pending& pending);
    void fail(const Site& site, const QString& error, bool warn = true);
    // Every record is asked once per field and range, however often the aggregate is used and
    // however often the report is laid out. Totals that are the script's time are made by
    // scriptGiveUpAt, all by giveUpAt.
    ReportScriptProcess::TotalsAnswer totalsOf(const QString& field, Clock::time_point scriptGiveUpAt,
                                               Clock::time_point giveUpAt);

    RecordValue m_recordValue;
    DataField m_isDataField;
    int m_wallTimeLimitMs = WallTimeLimitMs;
    StillWorking m_stillWorking;
    qint64 m_memoryLimit = DefaultMemoryBytes;
    int m_first = 0;
    int m_last = -1;
    int m_page = 0;
    QHash<QString, Totals> m_totals;
    std::unique_ptr<ReportScriptProcess> m_process;
    // Why the engine cannot be had, once it could not be started.
    QString m_unavailable;
    // Expressions that took too long or ended the engine, with why, and at which use since
    // restart() they failed: the uses before it run in every pass, there the engine was
    // renewed, and there alone it is renewed again in a later pass.
    struct GivenUp
    {
        QString failure;
        int use = 0;
    };
    QHash<QString, GivenUp> m_givenUp;
    QHash<QString, int> m_uses;
    bool m_stopped = false;
    std::deque<Pending> m_pending;
    qint64 m_pendingCharacters = 0;
    QHash<Ticket, Finished> m_finished;
    Ticket m_nextTicket = 0;
    QSet<QString> m_warned;
    QString m_lastFailure;
    std::chrono::steady_clock::duration m_spent{};
    bool m_timeExhausted = false;
};
