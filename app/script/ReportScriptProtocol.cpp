/*
 * Encodes the messages between the program and the script host and moves them over a socket as
 * length-prefixed frames. Bodies are written and read through a QDataStream pinned to one version
 * and little-endian order; each reader insists the whole body is consumed and every text is within
 * MaxTextLength. FrameReader collects bytes that arrive in pieces and hands out whole frames,
 * refusing a bad or oversized header before its body arrives. FrameStream feeds it from a blocking
 * descriptor and can set aside frames of a given kind while it waits for an answer. Writes loop
 * until every byte is sent, and writeRun sends a script straight from the string's memory.
 */
#include "script/ReportScriptProtocol.h"

#include <QDataStream>
#include <QtEndian>

#include <algorithm>
#include <cerrno>
#include <chrono>
#include <sys/socket.h>
#include <sys/uio.h>
#include <unistd.h>

namespace ReportScriptProtocol {

namespace {

// The length it holds counts the message byte plus the body, so an empty body gives 1.
constexpr int HeaderBytes = 4;

bool knownMessage(quint8 byte)
{
    // Relies on the kinds running without gaps from Ready to Restart; a kind added after Restart
    // is garbage until this bound moves.
    return byte >= quint8(Message::Ready) && byte <= quint8(Message::Restart);
}

QDataStream& setUp(QDataStream& stream)
{
    // Both processes must encode identically, so the format is fixed here rather than left to the
    // library's default.
    stream.setVersion(QDataStream::Qt_5_15);
    // A text then crosses in the machine's own order of bytes, so a script is sent as it lies
    // in memory.
    stream.setByteOrder(QDataStream::LittleEndian);
    return stream;
}

template<typename Write>
QByteArray written(Write write)
{
    QByteArray body;
    QDataStream stream(&body, QIODevice::WriteOnly);
    write(setUp(stream));
    return body;
}

// Reads a body whole: anything short, long or malformed is garbage.
template<typename Read>
bool read(const QByteArray& body, Read readFields)
{
    QDataStream stream(body);
    readFields(setUp(stream));
    // A status other than Ok means the body ran short; not being at the end means bytes were left
    // over. Either fails the read.
    return stream.status() == QDataStream::Ok && stream.atEnd();
}

bool readTextWithin(QDataStream& stream, QString* text)
{
    // QDataStream trusts the length it reads; the frame's own bound has limited it already.
    stream >> *text;
    return text->size() <= MaxTextLength;
}

} // namespace

qint64 monotonicUs()
{
    return std::chrono::duration_cast<std::chrono::microseconds>(std::chrono::steady_clock::now().time_since_epoch())
        .count();
}

QByteArray frame(Message message, const QByteArray& body)
{
    QByteArray bytes(HeaderBytes, Qt::Uninitialized);
    // A 10-byte body gives a length of 11.
    qToLittleEndian<quint32>(quint32(body.size() + 1), bytes.data());
    bytes.append(char(message));
    bytes.append(body);
    return bytes;
}

QByteArray runBody(const QString& script, bool asNumber, int limitMs)
{
    return written([&](QDataStream& s) { s << script << asNumber << qint32(limitMs); });
}

bool readRun(const QByteArray& body, QString* script, bool* asNumber, int* limitMs)
{
    qint32 limit = 0;
    bool textOk = true;
    const bool ok = read(body, [&](QDataStream& s) {
        // A text that is too long does not stop the read; the flag is combined with the stream's
        // result afterwards.
        textOk = readTextWithin(s, script);
        s >> *asNumber >> limit;
    });
    *limitMs = limit;
    // A negative limit is refused even when the body parses.
    return ok && textOk && limit >= 0;
}

QByteArray textBody(const QString& text)
{
    return written([&](QDataStream& s) { s << text; });
}

bool readText(const QByteArray& body, QString* text)
{
    bool textOk = true;
    return read(body, [&](QDataStream& s) { textOk = readTextWithin(s, text); }) && textOk;
}

QByteArray totalsBody(const ReportScriptTotals& totals, qint64 programUs)
{
    return written([&](QDataStream& s) {
        s << totals.sum << totals.average << qint32(totals.numbers) << qint32(totals.filled) << programUs;
    });
}

bool readTotals(const QByteArray& body, ReportScriptTotals* totals, qint64* programUs)
{
    qint32 numbers = 0;
    qint32 filled = 0;
    qint64 program = 0;
    const bool ok = read(body, [&](QDataStream& s) { s >> totals->sum >> totals->average >> numbers >> filled >> program; });
    // The fields are filled even when reading fails, so callers must check the result before using
    // them.
    totals->numbers = numbers;
    totals->filled = filled;
    if (programUs)
        *programUs = program;
    return ok && program >= 0;
}

QByteArray outcomeBody(const ReportScriptOutcome& outcome)
{
    return written([&](QDataStream& s) {
        s << outcome.ran << outcome.isNumber << outcome.number << outcome.text << outcome.interrupted
          << outcome.elapsedUs << outcome.endedAtUs;
    });
}

bool readOutcome(const QByteArray& body, ReportScriptOutcome* outcome)
{
    bool textOk = true;
    return read(body, [&](QDataStream& s) {
               s >> outcome->ran >> outcome->isNumber >> outcome->number;
               textOk = readTextWithin(s, &outcome->text);
               s >> outcome->interrupted >> outcome->elapsedUs >> outcome->endedAtUs;
           })
        && textOk && outcome->elapsedUs >= 0;
}

// The limit can only be lowered below MaxFrameBytes, never raised past it.
FrameReader::FrameReader(quint32 maxFrameBytes)
    : m_maxFrameBytes(std::min(maxFrameBytes, MaxFrameBytes))
{
}

void FrameReader::setMaxFrameBytes(quint32 maxFrameBytes)
{
    m_maxFrameBytes = std::min(maxFrameBytes, MaxFrameBytes);
}

bool FrameReader::append(const char* data, qint64 size)
{
    // What was taken is dropped before the buffer grows, so it holds at most one frame.
    if (m_start > 0) {
        m_buffer.remove(0, m_start);
        m_start = 0;
    }
    m_buffer.append(data, int(size));
    // Fails as soon as a bad or oversized header is complete, without waiting for the body.
    return !broken() && !tooLong();
}

quint32 FrameReader::declaredLength() const
{
    // Gives 0 while the header is incomplete; callers check the available bytes first, so this 0
    // is never taken for a length.
    if (m_buffer.size() - m_start < HeaderBytes)
        return 0;
    return qFromLittleEndian<quint32>(m_buffer.constData() + m_start);
}

bool FrameReader::broken() const
{
    // Nothing is decided until the message byte has arrived too, so a partial header is not
    // broken.
    if (m_buffer.size() - m_start < HeaderBytes + 1)
        return false;
    const quint32 length = declaredLength();
    // A length of 0 leaves no room for the message byte; one past MaxFrameBytes is garbage
    // whatever the reader's own limit.
    return length < 1 || length > MaxFrameBytes || !knownMessage(quint8(m_buffer.at(m_start + HeaderBytes)));
}

bool FrameReader::tooLong() const
{
    // Only a well-formed header can be too long, so broken and tooLong never both hold.
    return m_buffer.size() - m_start >= HeaderBytes + 1 && !broken() && declaredLength() > m_maxFrameBytes;
}

bool FrameReader::take(Message* message, QByteArray* body)
{
    const int available = m_buffer.size() - m_start;
    if (available < HeaderBytes + 1 || broken() || tooLong())
        return false;
    const quint32 length = declaredLength();
    // Both sides count the message byte plus the body: a length of 11 needs 15 bytes available.
    if (quint32(available - HeaderBytes) < length)
        return false;
    *message = Message(quint8(m_buffer.at(m_start + HeaderBytes)));
    if (m_start == 0 && quint32(available - HeaderBytes) == length) {
        // The frame is all there is: its body is the buffer itself, moved down in place.
        m_buffer.remove(0, HeaderBytes + 1);
        *body = std::move(m_buffer);
        m_buffer = QByteArray();
        return true;
    }
    *body = m_buffer.mid(m_start + HeaderBytes + 1, int(length - 1));
    m_start += HeaderBytes + int(length);
    // Once everything is taken the buffer is emptied, so the next append has nothing to remove.
    if (m_start == m_buffer.size()) {
        m_buffer.clear();
        m_start = 0;
    }
    return true;
}

namespace {

bool writeAll(int fd, const char* data, qint64 size)
{
    while (size > 0) {
        // A socket: the peer's death is an error, not a signal.
        const ssize_t n = ::send(fd, data, size_t(size), MSG_NOSIGNAL);
        // Interrupted before anything was sent: the same bytes are tried again.
        if (n < 0 && errno == EINTR)
            continue;
        // A send of zero bytes counts as failure, so the loop cannot spin without progress.
        if (n <= 0)
            return false;
        data += n;
        size -= n;
    }
    return true;
}

// Every piece in turn, gathered into as few writes as the socket takes.
bool writeAll(int fd, iovec* pieces, int count)
{
    while (count > 0) {
        msghdr message{};
        message.msg_iov = pieces;
        message.msg_iovlen = size_t(count);
        // The socket may take only part of the pieces in one call.
        ssize_t n = ::sendmsg(fd, &message, MSG_NOSIGNAL);
        if (n < 0 && errno == EINTR)
            continue;
        if (n <= 0)
            return false;
        // Skips the pieces fully sent and trims the next. Pieces of 9, 100 and 5 bytes with 50
        // sent: the first goes, 41 remain of n, and the second is left with 59. The caller's array
        // is changed in place.
        while (count > 0 && size_t(n) >= pieces->iov_len) {
            n -= ssize_t(pieces->iov_len);
            ++pieces;
            --count;
        }
        if (count > 0) {
            pieces->iov_base = static_cast<char*>(pieces->iov_base) + n;
            pieces->iov_len -= size_t(n);
        }
    }
    return true;
}

} // namespace

bool writeFrame(int fd, Message message, const QByteArray& body)
{
    const QByteArray bytes = frame(message, body);
    return writeAll(fd, bytes.constData(), bytes.size());
}

bool writeRun(int fd, const QString& script, bool asNumber, int limitMs)
{
#if Q_BYTE_ORDER == Q_LITTLE_ENDIAN
    // As runBody writes it: the text's length in bytes (all ones for a null text), its
    // characters, then the flag and the limit.
    const quint32 textBytes = script.isNull() ? 0xffffffffu : quint32(script.size()) * 2;
    // A 4-byte text length, the UTF-16 bytes, a flag byte and a 4-byte limit: the script "1+2"
    // gives 4 + 6 + 1 + 4 = 15 body bytes and a frame length of 16.
    const quint32 bodyBytes = 4 + (script.isNull() ? 0 : textBytes) + 1 + 4;
    char head[HeaderBytes + 1 + 4];
    qToLittleEndian<quint32>(bodyBytes + 1, head);
    head[HeaderBytes] = char(Message::Run);
    qToLittleEndian<quint32>(textBytes, head + HeaderBytes + 1);
    char tail[1 + 4];
    tail[0] = asNumber ? 1 : 0;
    qToLittleEndian<qint32>(qint32(limitMs), tail + 1);
    // The characters go straight from the string's storage; sending only reads them, and the cast
    // exists because iovec's base is not const.
    iovec pieces[3] = {{head, sizeof head},
                       {const_cast<QChar*>(script.constData()), script.isNull() ? 0 : size_t(textBytes)},
                       {tail, sizeof tail}};
    return writeAll(fd, pieces, 3);
#else
    // Here the characters are not in the stream's byte order, so the body is built by runBody and
    // copied.
    return writeFrame(fd, Message::Run, runBody(script, asNumber, limitMs));
#endif
}

bool FrameStream::read(Message* message, QByteArray* body)
{
    // Frames set aside by readAnswer come back first, in the order they arrived.
    if (!m_held.isEmpty()) {
        const QPair<Message, QByteArray> frame = m_held.takeFirst();
        *message = frame.first;
        *body = frame.second;
        return true;
    }
    return readArrived(message, body);
}

bool FrameStream::readAnswer(Message wanted, Message held, QByteArray* body)
{
    for (;;) {
        Message message = Message::Ready;
        // Reads past m_held, so a kept frame is never taken for the answer.
        if (!readArrived(&message, body))
            return false;
        if (message == wanted)
            return true;
        // Any kind other than the two named ends the wait as a failure.
        if (message != held)
            return false;
        // The body is copied, since the next read overwrites it.
        m_held.append({message, *body});
    }
}

bool FrameStream::readArrived(Message* message, QByteArray* body)
{
    char buffer[64 * 1024];
    // Frames already buffered are taken before any read, so several that arrived together cost one
    // read.
    while (!m_reader.take(message, body)) {
        // A broken stream can yield no frame, so reading more would only wait.
        if (m_reader.broken())
            return false;
        const ssize_t n = ::read(m_fd, buffer, sizeof buffer);
        if (n < 0 && errno == EINTR)
            continue;
        // Zero bytes read means the other side closed its end.
        if (n <= 0 || !m_reader.append(buffer, n))
            return false;
    }
    return true;
}

} // namespace ReportScriptProtocol
