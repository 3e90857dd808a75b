#pragma once

#include "script/ReportScriptProtocol.h"

#include <QString>

#include <chrono>
#include <functional>
#include <optional>

#include <sys/types.h>

// The program's side of the script engine's process: starts it when first needed, hands it
// scripts and waits for their outcomes, answering what the aggregates ask. A script that outlives
// its deadline by Grace, or that the render gives up on, ends with the process; so does one
// that brings the process down itself. The next script gets a fresh process. One that the
// engine interrupted itself leaves a fresh engine behind in the same process.
// A script's time is the engine's: it starts when the engine is free for it, and an answer
// that has arrived is never late, however long the program was busy elsewhere. Totals that the
// program makes for a script as its own work are not the script's time either: the engine's
// clock stands still while it waits for them, and the deadline here moves on by as much. A
// script ends, whatever it asks, by the bound on its time with the totals.
class ReportScriptProcess
{
public:
    using Clock = std::chrono::steady_clock;
    // The program's answer to a script's question for totals.
    struct TotalsAnswer
    {
        enum class Status {
            Made,
            Stopped,           // the render stopped meanwhile
            TooLong,           // they would have taken the script past its deadline
            TooLongWithTotals, // they would have taken the script past its bound with the totals
        };
        Status status = Status::Made;
        ReportScriptTotals totals;
        // The time they took is the program's own work, not the script's.
        bool programsWork = false;
    };
    // Totals that are the script's time must be made by scriptGiveUpAt; all must be made by
    // giveUpAt, the bound on the script's time with its totals.
    using TotalsOf = std::function<TotalsAnswer(const QString& field, Clock::time_point scriptGiveUpAt,
                                                Clock::time_point giveUpAt)>;
    using StillWorking = std::function<bool()>;

    enum class Status {
        Ran,               // outcome holds what the script came to
        NotStarted,        // the engine's process could not be started: failure says why
        TooLong,           // ended past its deadline
        TooLongWithTotals, // ended past its bound with the totals it asked for
        Stopped,           // ended because the render stopped
        Ended,             // the process ended by itself (ran out of memory) or spoke garbage
    };

    // How long past its deadline a script may take to give up by itself.
    static constexpr int GraceMs = 500;
    // How long the process may take to set up its engine (slow on a loaded machine and under
    // the sanitizers).
    static constexpr int StartTimeoutMs = 30000;
    static const char* const HostName;

    ReportScriptProcess() = default;
    ~ReportScriptProcess();
    ReportScriptProcess(const ReportScriptProcess&) = delete;
    ReportScriptProcess& operator=(const ReportScriptProcess&) = delete;

    void setStillWorking(StillWorking stillWorking) { m_stillWorking = std::move(stillWorking); }

    // Starts the engine's process unless one runs; Ran when it runs.
    Status start(QString* failure);
    // Scripts sent one after another run in that order, each with its own limit of limitMs,
    // and their outcomes come in that order. A script sent while others wait runs as soon as
    // they are done. False when the process is gone (it has been ended then).
    bool send(const QString& script, bool asNumber, int limitMs);
    // The next outcome: on Ran, *outcome holds what the script came to, otherwise *failure says
    // why it has none. Given up on at giveUpAt (limitMs is the script's, for the reason), unless
    // its answer has arrived by then; the program's own work for it moves giveUpAt on, but never
    // past wallGiveUpAt.
    Status receive(Clock::time_point giveUpAt, Clock::time_point wallGiveUpAt, int limitMs, const TotalsOf& totalsOf,
                   ReportScriptOutcome* outcome, QString* failure);
    // How long the latest receive() spent making totals for the script as the program's own
    // work, which moved the script's deadline on as well.
    Clock::duration answeringTime() const { return m_answering; }
    // Since when the engine has been free for the next script: when it answered for the one
    // before, or was set up.
    Clock::time_point freeSince() const { return m_freeSince; }
    // Answers longer than this many bytes are refused before they are read: the script fails
    // and its engine is ended.
    void setMaxAnswerBytes(quint32 bytes);
    bool running() const { return m_pid > 0; }
    // True once a script was sent to the engine since it was set up: only then can a fresh
    // one differ from it.
    bool used() const { return m_used; }
    // Ends the process, with whatever it runs or was sent.
    void stop() { end(); }
    // A fresh engine for the next script; nothing to do while no process runs.
    void restart();

    // Where the engine's program is looked for: beside this program, then where it was built.
    static QString hostProgram();
    // For tests: the program looked for in place of the one that was built (a null string:
    // that one again).
    static void setHostProgramForTesting(const QString& path);

private:
    enum class Wait { Done, TooLong, TooLongWithTotals, Stopped, Ended, Garbage, AnswerTooLong };

    // Ends the process and forgets it; what it ended by, as far as it can be told.
    QString end();
    // Waits for message, answering totals meanwhile, until giveUpAt (with each answer, the
    // process gets another Grace), never past wallGiveUpAt.
    Wait await(ReportScriptProtocol::Message message, QByteArray* body, Clock::time_point giveUpAt,
               Clock::time_point wallGiveUpAt, const TotalsOf& totalsOf);

    pid_t m_pid = -1;
    int m_fd = -1;
    quint32 m_maxAnswerBytes = ReportScriptProtocol::MaxFrameBytes;
    ReportScriptProtocol::FrameReader m_reader;
    Clock::time_point m_freeSince;
    Clock::duration m_answering{};
    bool m_used = false;
    StillWorking m_stillWorking;
    // Why the process ended by itself, once it did.
    QString m_lostReason;
};
