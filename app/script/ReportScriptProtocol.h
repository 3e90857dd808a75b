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
//   host → program   AskTotals(field) ...     while the script runs; each answered by Totals
//   host → program   Outcome                  the script ended
//   program → host   Restart                  a fresh engine in place of the one that was
//
// The program may send further Runs before the Outcome of the first: they run in their turn,
// and a host that waits for Totals keeps them until then.
// Nothing but plain values crosses: no object of the engine leaves its process.

// What an aggregate sums up over the records of one field.
struct ReportScriptTotals
{
    double sum = 0.0;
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

QByteArray frame(Message message, const QByteArray& body = QByteArray());

QByteArray runBody(const QString& script, bool asNumber, int limitMs);
bool readRun(const QByteArray& body, QString* script, bool* asNumber, int* limitMs);
QByteArray textBody(const QString& text);
bool readText(const QByteArray& body, QString* text);
QByteArray totalsBody(const ReportScriptTotals& totals);
bool readTotals(const QByteArray& body, ReportScriptTotals* totals);
QByteArray outcomeBody(const ReportScriptOutcome& outcome);
bool readOutcome(const QByteArray& body, ReportScriptOutcome* outcome);

// Collects frames from what arrives in pieces.
class FrameReader
{
public:
    // Adds what arrived. False when the stream holds no frame that could be valid.
    bool append(const char* data, qint64 size);
    // The next whole frame, if one has arrived.
    bool take(Message* message, QByteArray* body);
    // True when what arrived can be no frame.
    bool broken() const;

private:
    QByteArray m_buffer;
    int m_start = 0;
};

// Blocking, on a descriptor: false when the other side is gone.
bool writeFrame(int fd, Message message, const QByteArray& body = QByteArray());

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
