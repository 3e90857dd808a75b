#pragma once

#include <QByteArray>
#include <QList>
#include <QPair>
#include <QString>

// The report's scripts run in a process of their own (conicity-script), so that a script the
// engine cannot survive ends that process and not the program. The two speak in frames over
// one socket: a 4-byte little-endian length, then a message byte and its body.
//
//   host → program   Ready                    the engine is set up (after a start or Restart)
//   program → host   Run(script, asNumber, limitMs)
//   host → program   AskTotals(field) ...     while the script runs; each answered by Totals,
//                                             which says how much of the wait was the
//                                             program's own work and not the script's time
//   host → program   Outcome                  the script ended
//   host → program   Ready                    after the Outcome of a script it interrupted:
//                                             a fresh engine is set up for the scripts after it
//   program → host   Restart                  a fresh engine in place of the one that was
//
// The program may send further Runs before the Outcome of the first: they run in their turn,
// and a host that waits for Totals keeps them until then.
// Both sides read the machine's monotonic clock, so the host says when each script ended in the
// program's own time.
// Nothing but plain values crosses: no object of the engine leaves its process.

// What an aggregate sums up over the records of one field.
struct ReportScriptTotals
{
    double sum = 0.0;
    // The mean of the numbers, finite whenever they are, even where their sum overflows;
    // meaningless while numbers is 0.
    double average = 0.0;
    int numbers = 0;
    int filled = 0;
};

// What a script came to.
struct ReportScriptOutcome
{
    bool ran = false;         // false: the script threw (text says what) or could not run
    bool isNumber = false;
    double number = 0.0;
    QString text;             // a number's text too: "Infinity", "NaN"
    bool interrupted = false; // the deadline passed while it ran
    qint64 elapsedUs = 0;     // how long it ran in the engine
    qint64 endedAtUs = 0;     // when it ended, on the machine's monotonic clock (monotonicUs)
};

namespace ReportScriptProtocol {

enum class Message : quint8 {
    Ready = 1,
    Run,
    AskTotals,
    Totals,
    Outcome,
    Restart,
};

// The engine aborts on a text of 2^30 characters; scripts are kept to a quarter of that, and
// so are the texts that cross.
constexpr int MaxTextLength = 1 << 28;
// The longest frame either side takes: such a text in UTF-16 and a little more. A longer
// length is garbage, and nothing is allocated for it.
constexpr quint32 MaxFrameBytes = quint32(MaxTextLength) * 2 + 4096;

// The exit code of a host whose engine could not be set up.
constexpr int EngineNotStarted = 3;

// The machine's monotonic clock, the same in both processes, in microseconds.
qint64 monotonicUs();

QByteArray frame(Message message, const QByteArray& body = QByteArray());

QByteArray runBody(const QString& script, bool asNumber, int limitMs);
bool readRun(const QByteArray& body, QString* script, bool* asNumber, int* limitMs);
QByteArray textBody(const QString& text);
bool readText(const QByteArray& body, QString* text);
// programUs: how long of the script's wait for the totals the program spent on its own work,
// which is not the script's time.
QByteArray totalsBody(const ReportScriptTotals& totals, qint64 programUs = 0);
bool readTotals(const QByteArray& body, ReportScriptTotals* totals, qint64* programUs = nullptr);
QByteArray outcomeBody(const ReportScriptOutcome& outcome);
bool readOutcome(const QByteArray& body, ReportScriptOutcome* outcome);

// Collects frames from what arrives in pieces.
class FrameReader
{
public:
    // Frames longer than maxFrameBytes (at most MaxFrameBytes) are refused before their body
    // is read: the reader holds no more than the longest frame it takes.
    explicit FrameReader(quint32 maxFrameBytes = MaxFrameBytes);
    void setMaxFrameBytes(quint32 maxFrameBytes);
    // Adds what arrived. False when the stream holds no frame that could be valid, or one
    // longer than the reader takes.
    bool append(const char* data, qint64 size);
    // The next whole frame, if one has arrived.
    bool take(Message* message, QByteArray* body);
    // True when what arrived can be no frame.
    bool broken() const;
    // True when the next frame is a valid one, but longer than the reader takes; its length
    // is then declaredLength().
    bool tooLong() const;
    quint32 declaredLength() const;
    // True while part of a frame has arrived.
    bool partial() const { return m_buffer.size() > m_start; }

private:
    QByteArray m_buffer;
    int m_start = 0;
    quint32 m_maxFrameBytes;
};

// Blocking, on a descriptor: false when the other side is gone.
bool writeFrame(int fd, Message message, const QByteArray& body = QByteArray());
// The frame of Message::Run with runBody(script, asNumber, limitMs), written without copying
// the script.
bool writeRun(int fd, const QString& script, bool asNumber, int limitMs);

// Blocking reads of whole frames from a descriptor, as many at a time as have arrived.
class FrameStream
{
public:
    explicit FrameStream(int fd) : m_fd(fd) {}
    // False when the other side is gone or sent garbage.
    bool read(Message* message, QByteArray* body);
    // The next frame of kind wanted; frames of kind held that come first are kept for read().
    bool readAnswer(Message wanted, Message held, QByteArray* body);
    int fd() const { return m_fd; }

private:
    bool readArrived(Message* message, QByteArray* body);

    int m_fd;
    FrameReader m_reader;
    QList<QPair<Message, QByteArray>> m_held;
};

} // namespace ReportScriptProtocol
