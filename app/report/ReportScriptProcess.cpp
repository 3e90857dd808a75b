#include "report/ReportScriptProcess.h"

#include <QCoreApplication>
#include <QFile>
#include <QFileInfo>

#include <algorithm>
#include <cerrno>
#include <csignal>
#include <cstring>
#include <spawn.h>
#include <sys/socket.h>
#include <sys/wait.h>
#include <unistd.h>

extern char** environ;

using namespace ReportScriptProtocol;

const char* const ReportScriptProcess::HostName = "conicity-script";

namespace {

QString& hostOverride()
{
    static QString path;
    return path;
}

bool isProgram(const QString& path)
{
    const QFileInfo info(path);
    return info.isFile() && info.isExecutable();
}

QString builtHostProgram()
{
    if (!hostOverride().isNull())
        return hostOverride();
#ifdef KV_SCRIPT_HOST_PATH
    return QStringLiteral(KV_SCRIPT_HOST_PATH);
#else
    return QString();
#endif
}

QString besideThisProgram()
{
    return QCoreApplication::applicationDirPath() + QLatin1Char('/') + QLatin1String(ReportScriptProcess::HostName);
}

// How often a waiting program looks up from the engine: the render's own question asks
// the progress dialog every few milliseconds.
constexpr int LookUpMs = 10;

} // namespace

ReportScriptProcess::~ReportScriptProcess()
{
    end();
}

QString ReportScriptProcess::hostProgram()
{
    const QString beside = besideThisProgram();
    if (isProgram(beside))
        return beside;
    const QString built = builtHostProgram();
    return !built.isEmpty() && isProgram(built) ? built : QString();
}

void ReportScriptProcess::setHostProgramForTesting(const QString& path)
{
    hostOverride() = path;
}

ReportScriptProcess::Status ReportScriptProcess::start(QString* failure)
{
    if (m_pid > 0)
        return Status::Ran;
    const QString program = hostProgram();
    if (program.isEmpty()) {
        const QString built = builtHostProgram();
        // A file that is there but cannot be run says why, rather than that it is missing.
        for (const QString& candidate : {besideThisProgram(), built}) {
            if (candidate.isEmpty() || !QFileInfo(candidate).isFile())
                continue;
            const int denied = ::access(QFile::encodeName(candidate).constData(), X_OK) == 0 ? EACCES : errno;
            *failure = QStringLiteral("the script engine %1 cannot be run: %2")
                           .arg(candidate, QString::fromLocal8Bit(std::strerror(denied)));
            return Status::NotStarted;
        }
        *failure = built.isEmpty()
            ? QStringLiteral("the script engine \"%1\" is not beside the program in %2")
                  .arg(QLatin1String(HostName), QCoreApplication::applicationDirPath())
            : QStringLiteral("the script engine \"%1\" is neither beside the program in %2 nor at %3")
                  .arg(QLatin1String(HostName), QCoreApplication::applicationDirPath(), built);
        return Status::NotStarted;
    }

    int fds[2];
    if (::socketpair(AF_UNIX, SOCK_STREAM | SOCK_CLOEXEC, 0, fds) != 0) {
        *failure = QStringLiteral("the script engine could not be started: %1").arg(QString::fromLocal8Bit(std::strerror(errno)));
        return Status::NotStarted;
    }
    // The engine's end of the socket becomes its standard input; nothing else of ours is
    // passed on (our descriptors are closed on exec).
    posix_spawn_file_actions_t actions;
    posix_spawn_file_actions_init(&actions);
    posix_spawn_file_actions_adddup2(&actions, fds[1], STDIN_FILENO);
    QByteArray path = QFile::encodeName(program);
    char* argv[] = {path.data(), nullptr};
    pid_t pid = -1;
    const int spawned = ::posix_spawn(&pid, path.constData(), &actions, nullptr, argv, environ);
    posix_spawn_file_actions_destroy(&actions);
    ::close(fds[1]);
    if (spawned != 0) {
        ::close(fds[0]);
        *failure = QStringLiteral("the script engine %1 could not be started: %2")
                       .arg(program, QString::fromLocal8Bit(std::strerror(spawned)));
        return Status::NotStarted;
    }
    m_pid = pid;
    m_fd = fds[0];
    const timeval lookUp{0, LookUpMs * 1000};
    ::setsockopt(m_fd, SOL_SOCKET, SO_RCVTIMEO, &lookUp, sizeof lookUp);
    m_reader = FrameReader(m_maxAnswerBytes);

    QByteArray body;
    const Wait wait = await(Message::Ready, &body, Clock::now() + std::chrono::milliseconds(StartTimeoutMs), Clock::time_point::max(), {});
    if (wait == Wait::Done) {
        m_freeSince = Clock::now();
        m_used = false;
        return Status::Ran;
    }
    end();
    if (wait == Wait::Stopped) {
        *failure = QStringLiteral("stopped");
        return Status::Stopped;
    }
    *failure = wait == Wait::TooLong
        ? QStringLiteral("the script engine could not be started: it did not answer within %1 s").arg(StartTimeoutMs / 1000)
        : QStringLiteral("the script engine could not be started");
    return Status::NotStarted;
}

bool ReportScriptProcess::send(const QString& script, bool asNumber, int limitMs)
{
    if (m_pid <= 0)
        return false;
    m_used = true;
    if (writeRun(m_fd, script, asNumber, limitMs))
        return true;
    m_lostReason = end();
    return false;
}

void ReportScriptProcess::setMaxAnswerBytes(quint32 bytes)
{
    m_maxAnswerBytes = bytes;
    m_reader.setMaxFrameBytes(bytes);
}

ReportScriptProcess::Status ReportScriptProcess::receive(Clock::time_point giveUpAt, Clock::time_point wallGiveUpAt,
                                                         int limitMs, const TotalsOf& totalsOf,
                                                         ReportScriptOutcome* outcome, QString* failure)
{
    QByteArray body;
    Wait wait = Wait::Ended;
    quint32 answerBytes = 0;
    m_answering = Clock::duration::zero();
    if (m_pid > 0) {
        wait = await(Message::Outcome, &body, giveUpAt, wallGiveUpAt, totalsOf);
        if (wait == Wait::Done && readOutcome(body, outcome)) {
            // The engine's word for when it ended, never later than now.
            const Clock::time_point now = Clock::now();
            const Clock::time_point ended{std::chrono::microseconds(outcome->endedAtUs)};
            m_freeSince = std::min(now, std::max(m_freeSince, ended));
            // An engine that interrupted its script sets up a fresh one before the next.
            if (outcome->interrupted) {
                if (await(Message::Ready, &body, now + std::chrono::milliseconds(StartTimeoutMs), Clock::time_point::max(), {}) == Wait::Done)
                    m_freeSince = Clock::now();
                else
                    m_lostReason = end();
            }
            return Status::Ran;
        }
        answerBytes = m_reader.declaredLength();
        m_lostReason = end();
    }
    switch (wait) {
    case Wait::AnswerTooLong:
        *failure = QStringLiteral("the script's result of %1 MiB is more than the report's memory leaves room for")
                       .arg(std::max<quint32>(1, answerBytes >> 20));
        return Status::Ended;
    case Wait::TooLong:
        *failure = QStringLiteral("the script took too long: it did not end within %1 ms").arg(limitMs);
        return Status::TooLong;
    case Wait::TooLongWithTotals:
        *failure = QStringLiteral("the script took too long with the totals it asked for");
        return Status::TooLongWithTotals;
    case Wait::Stopped:
        *failure = QStringLiteral("stopped");
        return Status::Stopped;
    case Wait::Done:
    case Wait::Garbage:
        *failure = QStringLiteral("the script engine gave an answer that cannot be read");
        return Status::Ended;
    case Wait::Ended:
        break;
    }
    *failure = m_lostReason;
    return Status::Ended;
}

void ReportScriptProcess::restart()
{
    if (m_pid <= 0)
        return;
    QByteArray body;
    if (!writeFrame(m_fd, Message::Restart)
        || await(Message::Ready, &body, Clock::now() + std::chrono::milliseconds(StartTimeoutMs), Clock::time_point::max(), {}) != Wait::Done)
        end(); // the next script starts a fresh process, which is as fresh an engine
    else {
        m_freeSince = Clock::now();
        m_used = false;
    }
}

QString ReportScriptProcess::end()
{
    if (m_pid <= 0)
        return QString();
    ::close(m_fd);
    m_fd = -1;
    // Also where it ended by itself: a process on its way out is reaped at once.
    ::kill(m_pid, SIGKILL);
    int status = 0;
    pid_t waited = -1;
    do {
        waited = ::waitpid(m_pid, &status, 0);
    } while (waited < 0 && errno == EINTR);
    m_pid = -1;
    m_reader = FrameReader(m_maxAnswerBytes);
    if (waited > 0 && WIFEXITED(status) && WEXITSTATUS(status) == EngineNotStarted)
        return QStringLiteral("the script engine could not be started");
    // Under its limit on memory, that is how a script brings the engine down: a built-in
    // that builds a huge value aborts, or its allocation fails.
    return QStringLiteral("the script ran out of memory and ended the script engine");
}

ReportScriptProcess::Wait ReportScriptProcess::await(Message message, QByteArray* body, Clock::time_point giveUpAt,
                                                     Clock::time_point wallGiveUpAt, const TotalsOf& totalsOf)
{
    using Answer = TotalsAnswer::Status;
    for (;;) {
        Message arrived = Message::Ready;
        QByteArray arrivedBody;
        while (m_reader.take(&arrived, &arrivedBody)) {
            if (arrived == message) {
                *body = arrivedBody;
                return Wait::Done;
            }
            QString field;
            if (arrived != Message::AskTotals || !totalsOf || !readText(arrivedBody, &field))
                return Wait::Garbage;
            const Clock::time_point asked = Clock::now();
            const TotalsAnswer answer = totalsOf(field, giveUpAt, wallGiveUpAt);
            switch (answer.status) {
            case Answer::Made:
                break;
            case Answer::Stopped:
                return Wait::Stopped;
            case Answer::TooLong:
                return Wait::TooLong;
            case Answer::TooLongWithTotals:
                return Wait::TooLongWithTotals;
            }
            // The time the program took for its own work is not the script's to make up.
            const Clock::duration programs = answer.programsWork ? Clock::now() - asked : Clock::duration::zero();
            const qint64 programUs = std::chrono::duration_cast<std::chrono::microseconds>(programs).count();
            if (!writeFrame(m_fd, Message::Totals, totalsBody(answer.totals, programUs)))
                return Wait::Ended;
            const Clock::time_point answered = Clock::now();
            m_answering += programs;
            giveUpAt = std::min(wallGiveUpAt,
                                std::max(giveUpAt + programs, answered + std::chrono::milliseconds(GraceMs)));
        }
        if (m_reader.broken())
            return Wait::Garbage;
        if (m_reader.tooLong())
            return Wait::AnswerTooLong;
        if (m_stillWorking && !m_stillWorking())
            return Wait::Stopped;
        // Past the deadline, what has arrived meanwhile is still read before the script is
        // given up on: the program may have been busy elsewhere while the engine answered.
        const bool late = Clock::now() >= giveUpAt;
        // Waits at most LookUpMs (the socket's receive timeout).
        char buffer[64 * 1024];
        const ssize_t n = ::recv(m_fd, buffer, sizeof buffer, late ? MSG_DONTWAIT : 0);
        if (n < 0 && errno == EINTR)
            continue;
        if (n < 0 && (errno == EAGAIN || errno == EWOULDBLOCK)) {
            if (late)
                return Clock::now() >= wallGiveUpAt ? Wait::TooLongWithTotals : Wait::TooLong;
            continue;
        }
        if (n <= 0)
            return Wait::Ended;
        // An answer on its way is not cut off at the deadline: it has only so far to come.
        if (late)
            giveUpAt = Clock::now() + std::chrono::milliseconds(GraceMs);
        if (!m_reader.append(buffer, n))
            return m_reader.tooLong() ? Wait::AnswerTooLong : Wait::Garbage;
    }
}
