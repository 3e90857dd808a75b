/*
 * Tests the framing of messages between the program and the script engine's process. Byte streams
 * are built with frame and the body writers (textBody, outcomeBody, runBody, totalsBody) and fed
 * to a FrameReader, which gathers appended bytes and hands out whole frames through take; from a
 * header alone it can report a frame as broken or as too long. Other tests send real bytes through
 * a Unix socket pair with writeRun and writeFrame and read them back with FrameStream, whose
 * readAnswer waits for one kind of message while keeping frames of another kind for later read
 * calls.
 */
#include "script/ReportScriptProtocol.h"

#include <QThread>
#include <QtEndian>
#include <QtTest>

#include <memory>

#include <sys/socket.h>
#include <unistd.h>

using namespace ReportScriptProtocol;

namespace {

// Builds only the five-byte head of a frame, with no body, so a test can announce any length,
// including ones no real frame could have: the length as four little-endian bytes, then the
// message byte. For example, header(1, 0) gives 01 00 00 00 00.
QByteArray header(quint32 length, quint8 message)
{
    // Leaving the bytes uninitialized is harmless because qToLittleEndian overwrites all four.
    QByteArray bytes(4, Qt::Uninitialized);
    qToLittleEndian<quint32>(length, bytes.data());
    bytes.append(char(message));
    return bytes;
}

} // namespace

// What crosses between the program and the script engine's process: the program believes no
// frame that could not have been sent whole.
class ReportScriptProtocolTest : public QObject
{
    Q_OBJECT

private slots:
    void framesArriveInAnyPieces();
    void impossibleFramesAreGarbage_data();
    void impossibleFramesAreGarbage();
    void bodiesAreReadWholeOrNotAtAll_data();
    void bodiesAreReadWholeOrNotAtAll();
    void framesUpToTheLimitAreTaken_data();
    void framesUpToTheLimitAreTaken();
    void scriptsAreWrittenAsTheirFrame_data();
    void scriptsAreWrittenAsTheirFrame();
    void answersWaitedForKeepWhatComesBefore();
};

void ReportScriptProtocolTest::framesArriveInAnyPieces()
{
    ReportScriptOutcome outcome;
    outcome.ran = true;
    outcome.isNumber = true;
    outcome.number = 2.5;
    outcome.text = QStringLiteral("2.5 \u00df\U0001F600");
    outcome.elapsedUs = 1234;
    outcome.endedAtUs = monotonicUs();
    const QByteArray stream = frame(Message::Ready) + frame(Message::AskTotals, textBody(QStringLiteral("y")))
        + frame(Message::Outcome, outcomeBody(outcome));
    // Every split of the stream into two reads gives the same three frames.
    for (int cut = 0; cut <= stream.size(); ++cut) {
        // Each cut gets a fresh reader, so nothing left over from the previous split carries over.
        // Because cut runs from 0 to the stream's size inclusive, both an empty first piece and an
        // empty last piece are tried.
        FrameReader reader;
        QList<QPair<Message, QByteArray>> frames;
        for (const QByteArray& piece : {stream.left(cut), stream.mid(cut)}) {
            QVERIFY(reader.append(piece.constData(), piece.size()));
            Message message = Message::Ready;
            QByteArray body;
            // Frames are drained after every piece, because a piece may end partway through a
            // frame (take then returns false) or may hold several whole frames.
            while (reader.take(&message, &body))
                frames.append({message, body});
        }
        QCOMPARE(frames.size(), 3);
        QCOMPARE(frames.at(0).first, Message::Ready);
        QString field;
        QVERIFY(readText(frames.at(1).second, &field));
        QCOMPARE(field, QStringLiteral("y"));
        ReportScriptOutcome read;
        QVERIFY(readOutcome(frames.at(2).second, &read));
        QCOMPARE(read.text, outcome.text);
        QCOMPARE(read.number, 2.5);
        QCOMPARE(read.elapsedUs, qint64(1234));
        // The end time is a real monotonic clock value, and it must come back unchanged.
        QCOMPARE(read.endedAtUs, outcome.endedAtUs);
        QVERIFY(read.ran && read.isNumber && !read.interrupted);
    }
}

void ReportScriptProtocolTest::impossibleFramesAreGarbage_data()
{
    QTest::addColumn<QByteArray>("bytes");

    // The length counts the message byte, so a length of 0 leaves no room for it.
    QTest::newRow("no message byte") << header(0, quint8(Message::Ready));
    QTest::newRow("unknown message") << header(1, 0);
    QTest::newRow("message past the last") << header(1, quint8(Message::Restart) + 1);
    QTest::newRow("longer than any text") << header(MaxFrameBytes + 1, quint8(Message::Outcome));
    QTest::newRow("four gibibytes") << header(0xffffffffu, quint8(Message::Outcome));
    // The whole Ready frame may still be taken first; only the header after it has to mark the
    // reader broken.
    QTest::newRow("garbage after a whole frame") << frame(Message::Ready) + header(0xffffffffu, 1);
}

void ReportScriptProtocolTest::impossibleFramesAreGarbage()
{
    QFETCH(QByteArray, bytes);

    FrameReader reader;
    reader.append(bytes.constData(), bytes.size());
    Message message = Message::Ready;
    QByteArray body;
    // Any whole frames are drained before the state is checked, so the check is on what is left
    // after them.
    while (reader.take(&message, &body)) {
    }
    // Known at once, without waiting for (or keeping room for) the body it announces.
    QVERIFY(reader.broken());
}

void ReportScriptProtocolTest::bodiesAreReadWholeOrNotAtAll_data()
{
    QTest::addColumn<QByteArray>("body");

    ReportScriptOutcome outcome;
    outcome.text = QStringLiteral("text");
    const QByteArray whole = outcomeBody(outcome);
    QTest::newRow("empty") << QByteArray();
    QTest::newRow("cut short") << whole.left(whole.size() - 1);
    QTest::newRow("cut in its text") << whole.left(12);
    QTest::newRow("with more after it") << whole + QByteArray("x");
    // ran, isNumber, number, and then a text that says it is two gigabytes long.
    QByteArray lying(10, '\0');
    lying.append(QByteArray::fromHex("feffff7f"));
    lying.append("ab");
    QTest::newRow("text longer than it is") << lying;
    ReportScriptOutcome negative;
    negative.elapsedUs = -1;
    // The bytes are well formed, but a negative elapsed time is still refused.
    QTest::newRow("negative time") << outcomeBody(negative);
}

void ReportScriptProtocolTest::bodiesAreReadWholeOrNotAtAll()
{
    QFETCH(QByteArray, body);

    ReportScriptOutcome outcome;
    // Only the refusal is checked; nothing is asserted about what the outcome holds afterwards.
    QVERIFY(!readOutcome(body, &outcome));
}

void ReportScriptProtocolTest::framesUpToTheLimitAreTaken_data()
{
    QTest::addColumn<quint32>("limit");  // the reader's; 0: none but the protocol's own
    QTest::addColumn<quint32>("length"); // the frame's, its message byte included
    QTest::addColumn<bool>("taken");

    QTest::newRow("the protocol's longest") << 0u << MaxFrameBytes << true;
    QTest::newRow("a reader's longest") << 4096u << 4096u << true;
    QTest::newRow("one past a reader's longest") << 4096u << 4097u << false;
    QTest::newRow("the protocol's longest, past a reader's") << 4096u << MaxFrameBytes << false;
}

void ReportScriptProtocolTest::framesUpToTheLimitAreTaken()
{
    QFETCH(quint32, limit);
    QFETCH(quint32, length);
    QFETCH(bool, taken);

    // A limit of 0 selects the default constructor, which applies only the protocol's own maximum.
    FrameReader reader = limit == 0 ? FrameReader() : FrameReader(limit);
    // The header alone tells: a frame too long is refused before its body is read.
    const QByteArray head = header(length, quint8(Message::Outcome));
    // A frame that is too long makes append return false, yet the reader is not marked broken.
    // tooLong is a separate state, and declaredLength reports the header's length either way.
    QCOMPARE(reader.append(head.constData(), head.size()), taken);
    QVERIFY(!reader.broken());
    QCOMPARE(reader.tooLong(), !taken);
    QCOMPARE(reader.declaredLength(), length);
    // Rows whose frames are longer than 1 MiB stop here, so the body allocated below stays at most
    // that size.
    if (!taken || length > (1u << 20))
        return;
    // A frame of just the reader's longest comes whole.
    const QByteArray body(int(length - 1), 'b');
    QVERIFY(reader.append(body.constData(), body.size()));
    Message message = Message::Ready;
    QByteArray read;
    QVERIFY(reader.take(&message, &read));
    QCOMPARE(message, Message::Outcome);
    QCOMPARE(read, body);
    // Once the whole frame has been taken, no partial frame remains buffered.
    QVERIFY(!reader.partial());
}

void ReportScriptProtocolTest::scriptsAreWrittenAsTheirFrame_data()
{
    QTest::addColumn<QString>("script");
    QTest::addColumn<bool>("asNumber");
    QTest::addColumn<int>("limitMs");

    // A null script and an empty one are both tried, and the null-ness must survive the round
    // trip.
    QTest::newRow("null") << QString() << false << 0;
    QTest::newRow("empty") << QStringLiteral("") << true << 1000;
    QTest::newRow("beyond the basic plane") << QStringLiteral("'\u00df\U0001F600' + 1") << false << 250;
    // A megabyte is more than the socket buffers, so the writer blocks until the loop below drains
    // the socket.
    QTest::newRow("longer than a socket holds") << QString(1 << 20, QLatin1Char('x')) << true << 999;
}

void ReportScriptProtocolTest::scriptsAreWrittenAsTheirFrame()
{
    QFETCH(QString, script);
    QFETCH(bool, asNumber);
    QFETCH(int, limitMs);

    int fds[2];
    QCOMPARE(::socketpair(AF_UNIX, SOCK_STREAM, 0, fds), 0);
    const QByteArray expected = frame(Message::Run, runBody(script, asNumber, limitMs));
    // Written from a thread of its own: a long script fills the socket before it is read.
    bool sent = false;
    // The writer closes its end once it is done, which gives the read loop its end of file.
    std::unique_ptr<QThread> writer(QThread::create([&] {
        sent = writeRun(fds[0], script, asNumber, limitMs);
        ::close(fds[0]);
    }));
    writer->start();
    QByteArray written;
    char buffer[64 * 1024];
    // Reading goes on until end of file or an error, whichever comes first.
    for (ssize_t n; (n = ::read(fds[1], buffer, sizeof buffer)) > 0;)
        written.append(buffer, int(n));
    writer->wait();
    ::close(fds[1]);
    QVERIFY(sent);
    // The sizes are compared before the bytes.
    QCOMPARE(written.size(), expected.size());
    QVERIFY(written == expected);

    FrameReader reader;
    QVERIFY(reader.append(written.constData(), written.size()));
    Message message = Message::Ready;
    QByteArray body;
    QVERIFY(reader.take(&message, &body));
    QString read;
    // The outputs are preset to values that differ from the expected ones, so passing proves that
    // readRun wrote them.
    bool readAsNumber = !asNumber;
    int readLimit = -1;
    QVERIFY(readRun(body, &read, &readAsNumber, &readLimit));
    QCOMPARE(read, script);
    QCOMPARE(read.isNull(), script.isNull());
    QCOMPARE(readAsNumber, asNumber);
    QCOMPARE(readLimit, limitMs);
}

void ReportScriptProtocolTest::answersWaitedForKeepWhatComesBefore()
{
    // The engine waits for the answer to an aggregate while the program goes on sending
    // scripts: those are kept for afterwards, in their order, and anything else is garbage.
    const auto stream = [](const QList<QPair<Message, QByteArray>>& frames, int* readEnd) {
        // All frames are written before anything is read. This works only because these frames are
        // small enough to sit in the socket's buffer.
        int fds[2];
        if (::socketpair(AF_UNIX, SOCK_STREAM, 0, fds) != 0)
            return false;
        // The result of writeFrame is ignored; a short stream would surface later as failed reads.
        for (const auto& f : frames)
            writeFrame(fds[0], f.first, f.second);
        ::close(fds[0]);
        *readEnd = fds[1];
        return true;
    };
    ReportScriptTotals totals;
    totals.sum = 7.5;
    totals.numbers = 3;
    totals.filled = 4;

    int fd = -1;
    QVERIFY(stream({{Message::Run, runBody("first", false, 10)},
                    {Message::Run, runBody("second", true, 20)},
                    {Message::Totals, totalsBody(totals)},
                    {Message::Restart, QByteArray()}},
                   &fd));
    {
        FrameStream program(fd);
        QByteArray body;
        // This waits for Totals while keeping any Run frames that arrive before it. The two Runs
        // queued ahead of Totals come back from the later read calls, in the order they were sent.
        QVERIFY(program.readAnswer(Message::Totals, Message::Run, &body));
        ReportScriptTotals read;
        QVERIFY(readTotals(body, &read));
        QCOMPARE(read.sum, 7.5);
        QCOMPARE(read.filled, 4);
        QStringList scripts;
        Message message = Message::Ready;
        for (int i = 0; i < 2; ++i) {
            QVERIFY(program.read(&message, &body));
            QCOMPARE(message, Message::Run);
            QString script;
            bool asNumber = false;
            int limitMs = 0;
            QVERIFY(readRun(body, &script, &asNumber, &limitMs));
            scripts.append(script);
        }
        QCOMPARE(scripts, QStringList({"first", "second"}));
        // Restart comes after the answer, so it is read in the ordinary way.
        QVERIFY(program.read(&message, &body));
        QCOMPARE(message, Message::Restart);
        // The write end was closed after the last frame, so one more read finds nothing.
        QVERIFY(!program.read(&message, &body)); // the other side is gone
    }
    ::close(fd);

    // A frame that is neither the answer nor one to keep: the answer is never reached.
    QVERIFY(stream({{Message::Run, runBody("first", false, 10)},
                    {Message::Restart, QByteArray()},
                    {Message::Totals, totalsBody(totals)}},
                   &fd));
    {
        FrameStream program(fd);
        QByteArray body;
        // Restart arrives before Totals and is neither the answer nor a kind to keep, so
        // readAnswer fails without ever reaching Totals.
        QVERIFY(!program.readAnswer(Message::Totals, Message::Run, &body));
    }
    ::close(fd);
}

QTEST_GUILESS_MAIN(ReportScriptProtocolTest)
#include "ReportScriptProtocolTest.moc"
