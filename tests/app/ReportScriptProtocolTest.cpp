#include "script/ReportScriptProtocol.h"

#include <QtEndian>
#include <QtTest>

using namespace ReportScriptProtocol;

namespace {

QByteArray header(quint32 length, quint8 message)
{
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
};

void ReportScriptProtocolTest::framesArriveInAnyPieces()
{
    ReportScriptOutcome outcome;
    outcome.ran = true;
    outcome.isNumber = true;
    outcome.number = 2.5;
    outcome.text = QStringLiteral("2.5 \u00df\U0001F600");
    outcome.elapsedUs = 1234;
    const QByteArray stream = frame(Message::Ready) + frame(Message::AskTotals, textBody(QStringLiteral("y")))
        + frame(Message::Outcome, outcomeBody(outcome));
    // Every split of the stream into two reads gives the same three frames.
    for (int cut = 0; cut <= stream.size(); ++cut) {
        FrameReader reader;
        QList<QPair<Message, QByteArray>> frames;
        for (const QByteArray& piece : {stream.left(cut), stream.mid(cut)}) {
            QVERIFY(reader.append(piece.constData(), piece.size()));
            Message message = Message::Ready;
            QByteArray body;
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
        QVERIFY(read.ran && read.isNumber && !read.interrupted);
    }
}

void ReportScriptProtocolTest::impossibleFramesAreGarbage_data()
{
    QTest::addColumn<QByteArray>("bytes");

    QTest::newRow("no message byte") << header(0, quint8(Message::Ready));
    QTest::newRow("unknown message") << header(1, 0);
    QTest::newRow("message past the last") << header(1, quint8(Message::Restart) + 1);
    QTest::newRow("longer than any text") << header(MaxFrameBytes + 1, quint8(Message::Outcome));
    QTest::newRow("four gibibytes") << header(0xffffffffu, quint8(Message::Outcome));
    QTest::newRow("garbage after a whole frame") << frame(Message::Ready) + header(0xffffffffu, 1);
}

void ReportScriptProtocolTest::impossibleFramesAreGarbage()
{
    QFETCH(QByteArray, bytes);

    FrameReader reader;
    reader.append(bytes.constData(), bytes.size());
    Message message = Message::Ready;
    QByteArray body;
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
    lying.append(QByteArray::fromHex("7ffffffe"));
    lying.append("ab");
    QTest::newRow("text longer than it is") << lying;
    ReportScriptOutcome negative;
    negative.elapsedUs = -1;
    QTest::newRow("negative time") << outcomeBody(negative);
}

void ReportScriptProtocolTest::bodiesAreReadWholeOrNotAtAll()
{
    QFETCH(QByteArray, body);

    ReportScriptOutcome outcome;
    QVERIFY(!readOutcome(body, &outcome));
}

QTEST_GUILESS_MAIN(ReportScriptProtocolTest)
#include "ReportScriptProtocolTest.moc"
