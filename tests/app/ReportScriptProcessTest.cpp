#include "ChildProcess.h"
#include "ReportScriptTestSupport.h"
#include "ReportTestSupport.h"

#include "report/ReportScript.h"
#include "report/ReportScriptProcess.h"
#include "script/ReportScriptHost.h"

#include <QScopeGuard>
#include <QSet>
#include <QTemporaryDir>
#include <QThread>
#include <QtTest>

#include <algorithm>
#include <cerrno>
#include <chrono>
#include <cstdio>
#include <cstring>

namespace {

// A stand-in for the script engine's program: a shell script that speaks on its standard
// input, the socket, as commands says; its path, or nothing.
QString writeHost(const QTemporaryDir& dir, const QString& name, const QString& commands)
{
    const QString path = dir.filePath(name);
    QFile file(path);
    if (!file.open(QIODevice::WriteOnly))
        return QString();
    file.write(QStringLiteral("#!/bin/sh\n%1\n").arg(commands).toUtf8());
    file.close();
    return file.setPermissions(QFileDevice::ReadOwner | QFileDevice::WriteOwner | QFileDevice::ExeOwner) ? path : QString();
}

} // namespace

// The scripts' engine in its process: what a script does to it costs that process and its
// own time, and the scripts after it see what the report's rules say, in every pass.
class ReportScriptProcessTest : public QObject
{
    Q_OBJECT

private slots:
    void scriptsTheEngineCannotSurviveFailAlone_data();
    void scriptsTheEngineCannotSurviveFailAlone();
    void deferredScriptsRunInTheirTurn();
    void engineThatEndsIsReplaced();
    void engineThatSpeaksGarbageIsLeft();
    void scriptsFailWhereTheEngineCannotStart();
    void engineThatCannotBeRunSaysWhy();
    void endlessScriptIsStoppedByTheEngine();
    void programBusyMeanwhileIsNotTheScriptsTime();
    void laterScriptsSeeTheSameEngineInEveryPass_data();
    void laterScriptsSeeTheSameEngineInEveryPass();
    void totalsAreNeverTheScriptsTime();
    void totalsOfOtherNamesAreTheScriptsTime_data();
    void totalsOfOtherNamesAreTheScriptsTime();
    void scriptsAskingForTotalsEndInTime_data();
    void scriptsAskingForTotalsEndInTime();
    void totalsEndWithinTheBoundOnTheScriptsTime_data();
    void totalsEndWithinTheBoundOnTheScriptsTime();
    void scriptThatEndedItsEngineIsNotRunAgain();
    void answersPastTheMemoryLeftAreRefused();
};

void ReportScriptProcessTest::scriptsTheEngineCannotSurviveFailAlone_data()
{
    QTest::addColumn<QString>("expression");
    QTest::addColumn<QStringList>("reasons"); // what the failure may say

    const QStringList memory = {QStringLiteral("the script ran out of memory")};
    // Each builds a huge value inside one built-in call, where Qt's engine aborts or runs out
    // of its memory; on a slow machine the call may still be on its way at its deadline.
    const QStringList memoryOrTime = memory + QStringList{QStringLiteral("the script took too long")};
    const QString big = QStringLiteral("'x'.repeat(1 << 28)");
    QTest::newRow("encodeURIComponent") << "encodeURIComponent('\\u0800'.repeat(1 << 27)).length" << memoryOrTime;
    QTest::newRow("JSON.stringify of a long text") << QStringLiteral("JSON.stringify(%1).length").arg(big) << memoryOrTime;
    QTest::newRow("replace that quadruples") << QStringLiteral("%1.replace(/./g, '$&$&$&$&').length").arg(big)
                                             << memoryOrTime;
    QTest::newRow("concat of four") << QStringLiteral("var s = %1; s.concat(s, s, s).length").arg(big) << memoryOrTime;
    QTest::newRow("split into characters") << QStringLiteral("%1.split('').length").arg(big) << memoryOrTime;
    QTest::newRow("a billion elements") << "new Array(1e9).fill(0).length" << memoryOrTime;
    // One built-in call that runs for minutes (quadratic inside Qt): ended at its deadline.
    QTest::newRow("toUpperCase of sharp s") << "'\\u00df'.repeat(1 << 21).toUpperCase().length"
                                            << QStringList{QStringLiteral("the script took too long")};
}

void ReportScriptProcessTest::scriptsTheEngineCannotSurviveFailAlone()
{
#if defined(__SANITIZE_ADDRESS__)
    QSKIP("without a limit on its memory the engine's process would take all of the machine's");
#endif
    QFETCH(QString, expression);
    QFETCH(QStringList, reasons);

    MessageCapture warnings;
    ReportScript script([](int, const QString&) { return QString(); });
    QVERIFY(script.text("var kept = 1", answer, site("define")));
    QVERIFY(!script.text(expression, answer, site("field")));
    const bool said = std::any_of(reasons.cbegin(), reasons.cend(), [&script](const QString& reason) {
        return script.lastFailure().startsWith(QStringLiteral("field: ") + reason);
    });
    QVERIFY2(said, qPrintable(script.lastFailure()));
    QCOMPARE(warnings.reportWarnings, QStringList{script.lastFailure()});
    // Not tried again, and said once.
    QVERIFY(!script.text(expression, answer, site("field")));
    QCOMPARE(warnings.reportWarnings.size(), 1);
    // The program lives, and so do the scripts after it.
    QCOMPARE(script.text("[a] + 1", answer, site("after")).value_or("?"), QStringLiteral("3"));
    QVERIFY(!script.timeExhausted());
}

void ReportScriptProcessTest::deferredScriptsRunInTheirTurn()
{
    // Scripts given ahead of their results run in the order given, on one engine, with their
    // aggregates answered meanwhile; one that is ended takes nothing after it along.
    MessageCapture warnings;
    ReportScript script([](int recNo, const QString&) { return QString::number(recNo); });
    script.setAggregateRange(0, 3);
    const QStringList expressions = {
        "var x = 1",
        "x += SUM([y])",
        "'\\u00df'.repeat(1 << 21).toUpperCase().length", // ended past its deadline
        "typeof x",                                       // so the engine after it is a fresh one
        "COUNT([y]) + [a]",
        "while (true) {}",                                // interrupted: the engine lives on
        "var z = 5; z",
        "z * 2",
    };
    QVector<ReportScript::Ticket> tickets;
    for (const QString& expression : expressions)
        tickets.append(script.deferText(expression, answer, site(expression)));
    QStringList results;
    QStringList failures;
    for (const ReportScript::Ticket ticket : tickets) {
        QString failure;
        results.append(script.deferredText(ticket, &failure).value_or(QStringLiteral("-")));
        failures.append(failure);
    }
    QCOMPARE(results, QStringList({"", "7", "-", "undefined", "6", "-", "5", "10"}));
    QVERIFY2(failures.at(2).startsWith(expressions.at(2) + QLatin1String(": the script took too long")), qPrintable(failures.at(2)));
    QVERIFY2(failures.at(5).startsWith(expressions.at(5) + QLatin1String(": the script took too long")), qPrintable(failures.at(5)));
    QCOMPARE(failures.count(QString()), 6);
    QCOMPARE(warnings.reportWarnings, QStringList({failures.at(2), failures.at(5)}));

    // A script longer than the socket holds, given while the engine is held in one built-in
    // call: it is sent once the engine is through, not into a socket nobody reads.
    const ReportScript::Ticket busy = script.deferText("'\\u00df'.repeat(3 << 20).toUpperCase().length", answer, site("busy"));
    const ReportScript::Ticket longOne =
        script.deferText(QStringLiteral("'%1'.length").arg(QString(1 << 20, QLatin1Char('x'))), answer, site("long"));
    QString failure;
    QVERIFY(!script.deferredText(busy, &failure));
    QCOMPARE(script.deferredText(longOne, &failure).value_or("-"), QString::number(1 << 20));

    QVERIFY(!script.timeExhausted());
}

void ReportScriptProcessTest::engineThatEndsIsReplaced()
{
    // An engine that ends while its script runs (as one does where its memory runs out): the
    // script fails, and the next one runs on a fresh engine.
    QTemporaryDir dir;
    QVERIFY(dir.isValid());
    // Ready; then it ends as soon as it is asked to run something.
    const QString dying = writeHost(dir, QStringLiteral("dying"),
                                    QStringLiteral("printf '\\001\\000\\000\\000\\001' >&0; head -c 1 >/dev/null; kill -ABRT $$"));
    QVERIFY(!dying.isEmpty());
    const auto restore = qScopeGuard([] { ReportScriptProcess::setHostProgramForTesting(QString()); });

    ReportScriptProcess::setHostProgramForTesting(dying);
    MessageCapture warnings;
    ReportScript script([](int, const QString&) { return QString(); });
    QVERIFY(!script.text("1 + 1", answer, site("field")));
    QCOMPARE(script.lastFailure(), QStringLiteral("field: the script ran out of memory and ended the script engine"));
    // Not tried again; the next script starts a fresh engine.
    QVERIFY(!script.text("1 + 1", answer, site("field")));
    ReportScriptProcess::setHostProgramForTesting(QString());
    QCOMPARE(script.text("[a] + 1", answer, site("after")).value_or("?"), QStringLiteral("3"));
    QCOMPARE(warnings.reportWarnings.size(), 1);
}

void ReportScriptProcessTest::engineThatSpeaksGarbageIsLeft()
{
    // An engine whose answers are no frames, or frames of nothing we asked for, is ended, and
    // its script fails: nothing it says is believed.
    QTemporaryDir dir;
    QVERIFY(dir.isValid());
    const QStringList hosts = {
        // A length no frame can have.
        QStringLiteral("printf '\\377\\377\\377\\377\\001' >&0"),
        // Ready, then an answer of a kind that never comes from the engine.
        QStringLiteral("printf '\\001\\000\\000\\000\\001' >&0; head -c 1 >/dev/null; printf '\\001\\000\\000\\000\\002' >&0"),
        // Ready, then an outcome that cannot be read.
        QStringLiteral("printf '\\001\\000\\000\\000\\001' >&0; head -c 1 >/dev/null; printf '\\003\\000\\000\\000\\005ab' >&0"),
    };
    for (int i = 0; i < hosts.size(); ++i) {
        const QString path = writeHost(dir, QStringLiteral("host%1").arg(i), hosts.at(i) + QStringLiteral("; exec cat >/dev/null"));
        QVERIFY(!path.isEmpty());
        ReportScriptProcess::setHostProgramForTesting(path);
        const auto restore = qScopeGuard([] { ReportScriptProcess::setHostProgramForTesting(QString()); });

        MessageCapture warnings;
        ReportScript script([](int, const QString&) { return QString(); });
        QVERIFY2(!script.text("1 + 1", answer, site("field")), qPrintable(path));
        const QString expected = i == 0 ? QStringLiteral("field: the script engine could not be started")
                                        : QStringLiteral("field: the script engine gave an answer that cannot be read");
        QCOMPARE(script.lastFailure(), expected);
    }
}

void ReportScriptProcessTest::scriptsFailWhereTheEngineCannotStart()
{
    // No engine program where it is looked for: every script fails, saying where it was
    // looked for, and the program is not looked for again and again.
    const QString missing = QStringLiteral("/nonexistent/conicity-script");
    ReportScriptProcess::setHostProgramForTesting(missing);
    const auto restore = qScopeGuard([] { ReportScriptProcess::setHostProgramForTesting(QString()); });
    {
        MessageCapture warnings;
        ReportScript script([](int, const QString&) { return QString(); });
        QVERIFY(!script.text("1 + 1", answer, site("field")));
        QVERIFY2(script.lastFailure().startsWith(QLatin1String("field: the script engine \"conicity-script\" is neither beside the program in "))
                     && script.lastFailure().endsWith(QLatin1String(" nor at ") + missing),
                 qPrintable(script.lastFailure()));
        script.restart();
        QVERIFY(!script.number("2", answer, site("field")));
        QCOMPARE(warnings.reportWarnings.size(), 1);
    }
    ReportScriptProcess::setHostProgramForTesting(QString());

#if defined(__SANITIZE_ADDRESS__)
    QSKIP("the address sanitizer reserves more address space than the limit allows");
#endif
    // The engine's process inherits a limit on its address space too small for the engine's
    // stack: it cannot set up its engine, and every script fails instead of waiting for it.
    const int failed = testsupport::underAddressSpaceLimit(qint64(ReportScriptHost::EngineStackBytes) * 3 / 4, [] {
        MessageCapture warnings;
        ReportScript script([](int, const QString&) { return QString(); });
        const bool refused = !script.text("1 + 1", answer, site("field"))
            && script.lastFailure().startsWith(QLatin1String("field: the script engine"))
            && script.lastFailure().contains(QLatin1String("could not be started"));
        script.restart();
        const bool again = !script.number("2", answer, site("field"));
        if (!refused || !again || warnings.reportWarnings.size() != 1)
            std::fprintf(stderr, "%s\n", qPrintable(warnings.all.join(QLatin1Char('\n'))));
        return refused && again && warnings.reportWarnings.size() == 1;
    });
    QCOMPARE(failed, 1);
}

void ReportScriptProcessTest::engineThatCannotBeRunSaysWhy()
{
    // There, but not to be run: the failure says so and why, not that it is missing.
    QTemporaryDir dir;
    QVERIFY(dir.isValid());
    const QString path = writeHost(dir, QStringLiteral("engine"), QStringLiteral("exit 0"));
    QVERIFY(!path.isEmpty());
    QVERIFY(QFile::setPermissions(path, QFileDevice::ReadOwner | QFileDevice::WriteOwner));
    ReportScriptProcess::setHostProgramForTesting(path);
    const auto restore = qScopeGuard([] { ReportScriptProcess::setHostProgramForTesting(QString()); });

    MessageCapture warnings;
    ReportScript script([](int, const QString&) { return QString(); });
    QVERIFY(!script.text("1 + 1", answer, site("field")));
    QCOMPARE(script.lastFailure(),
             QStringLiteral("field: the script engine %1 cannot be run: %2").arg(path, QString::fromLocal8Bit(std::strerror(EACCES))));
}

void ReportScriptProcessTest::endlessScriptIsStoppedByTheEngine()
{
    // The engine interrupts a script at its limit and says so; the program need not end the
    // process, which goes on with a fresh engine.
    ReportScriptProcess process;
    QString failure;
    QCOMPARE(process.start(&failure), ReportScriptProcess::Status::Ran);
    QVERIFY(process.send(QStringLiteral("var kept = 1; while (true) {}"), false, 100));
    QVERIFY(process.send(QStringLiteral("typeof kept"), false, 100));
    ReportScriptOutcome outcome;
    // Long past the limit: only the engine itself ends the script before then.
    const auto farAway = ReportScriptProcess::Clock::now() + std::chrono::seconds(3);
    QCOMPARE(process.receive(farAway, farAway, 100, {}, &outcome, &failure), ReportScriptProcess::Status::Ran);
    QVERIFY(outcome.interrupted);
    QVERIFY(process.running());
    QCOMPARE(process.receive(farAway, farAway, 100, {}, &outcome, &failure), ReportScriptProcess::Status::Ran);
    QVERIFY(!outcome.interrupted);
    QCOMPARE(outcome.text, QStringLiteral("undefined"));
}

void ReportScriptProcessTest::programBusyMeanwhileIsNotTheScriptsTime()
{
    // Scripts of a band are answered while the program goes on with the band; whatever the
    // program spends meanwhile (here an answer that takes it longer than a script's limit and
    // its grace) is not the scripts' time, neither each one's nor theirs in all.
    MessageCapture warnings;
    ReportScript script([](int, const QString&) { return QString(); });
    const auto slowAnswer = [](const QString& name) {
        if (name == QLatin1String("slow"))
            QThread::msleep(ReportScript::TimeLimitMs + ReportScriptProcess::GraceMs + 100);
        return QStringLiteral("1");
    };
    QVector<ReportScript::Ticket> tickets;
    for (const QString& expression : QStringList{"1 + 1", "[slow] + 1", "[slow] + 2", "[slow] + 3"})
        tickets.append(script.deferText(expression, slowAnswer, site(expression)));
    QStringList results;
    for (const ReportScript::Ticket ticket : tickets) {
        QString failure;
        results.append(script.deferredText(ticket, &failure).value_or(QStringLiteral("-")));
        QVERIFY2(failure.isEmpty(), qPrintable(failure));
    }
    QCOMPARE(results, QStringList({"2", "2", "3", "4"}));

    // A script given behind another is timed from when the engine is through with the one
    // before: two of 800 ms each, given together, both end within their limit.
    const QString busy = QStringLiteral("var t = Date.now(); while (Date.now() - t < 800) {} %1");
    const ReportScript::Ticket first = script.deferText(busy.arg(1), answer, site("first"));
    const ReportScript::Ticket second = script.deferText(busy.arg(2), answer, site("second"));
    QString failure;
    QCOMPARE(script.deferredText(first, &failure).value_or(failure), QStringLiteral("1"));
    QCOMPARE(script.deferredText(second, &failure).value_or(failure), QStringLiteral("2"));
    QVERIFY(!script.timeExhausted());
    QCOMPARE(warnings.reportWarnings, QStringList());
}

void ReportScriptProcessTest::laterScriptsSeeTheSameEngineInEveryPass_data()
{
    QTest::addColumn<QString>("failing");
    QTest::addColumn<QString>("reason");

    QTest::newRow("interrupted by the engine") << "while (true) {}" << "the script took too long";
    QTest::newRow("ended with the engine at its deadline")
        << "'\\u00df'.repeat(1 << 21).toUpperCase().length" << "the script took too long";
}

void ReportScriptProcessTest::laterScriptsSeeTheSameEngineInEveryPass()
{
    // A report is laid out twice, and what its fields show must not differ between the two: a
    // script that took too long leaves a fresh engine behind it where it ran, and a later pass
    // renews the engine in the same place. Its other uses are refused and cost nothing: what
    // the scripts around them define stays, once per record of a long band as well.
    QFETCH(QString, failing);
    QFETCH(QString, reason);

    MessageCapture warnings;
    ReportScript script([](int, const QString&) { return QString(); });
    const QString count = QStringLiteral("var n = (typeof n == 'number' ? n : 0) + 1; n");
    constexpr int Records = 1000;
    for (int pass = 0; pass < 3; ++pass) {
        if (pass > 0)
            script.restart();
        QVERIFY(script.text("var k = 5", answer, site("define")));
        QVERIFY(!script.text(failing, answer, site("failing")));
        QVERIFY2(script.lastFailure().startsWith(QStringLiteral("failing: ") + reason), qPrintable(script.lastFailure()));
        QCOMPARE(script.text("typeof k", answer, site("after")).value_or("?"), QStringLiteral("undefined"));
        QCOMPARE(script.text("var k = 6; k", answer, site("again")).value_or("?"), QStringLiteral("6"));
        for (int record = 1; record <= Records; ++record) {
            const ReportScript::Ticket refused = script.deferText(failing, answer, site("failing"));
            const ReportScript::Ticket counted = script.deferText(count, answer, site("count"));
            QString failure;
            QVERIFY(!script.deferredText(refused, &failure));
            QCOMPARE(script.deferredText(counted, &failure).value_or(failure), QString::number(record));
        }
        QCOMPARE(script.text("k", answer, site("after")).value_or("?"), QStringLiteral("6"));
    }
    QCOMPARE(warnings.reportWarnings.size(), 1);
    QVERIFY(!script.timeExhausted());
}

void ReportScriptProcessTest::totalsAreNeverTheScriptsTime()
{
    // Totals over a slow data source take the program longer than a script's limit and than
    // all scripts' time together; they are the program's work, and the scripts that asked
    // for them neither fail nor use the time up. The script's own time goes on after them.
    constexpr int Records = 26;
    constexpr int PerRecordMs = (ReportScript::TotalTimeLimitMs + 200) / Records;
    ReportScript script([](int recNo, const QString& name) {
        if (name == QLatin1String("slow"))
            QThread::msleep(PerRecordMs);
        return QString::number(recNo + 1);
    });
    script.setAggregateRange(0, Records - 1);
    MessageCapture warnings;
    const QString busy = QStringLiteral("(function () { var t = Date.now(); while (Date.now() - t < 300) {} return 0; })()");
    QCOMPARE(script.text(busy + R"( + SUM("slow") + )" + busy + R"( + AVG("slow"))", answer, site("totals"))
                 .value_or(script.lastFailure()),
             QStringLiteral("364.5"));
    QCOMPARE(warnings.reportWarnings, QStringList());
    QVERIFY(!script.timeExhausted());
}

void ReportScriptProcessTest::totalsOfOtherNamesAreTheScriptsTime_data()
{
    QTest::addColumn<QString>("field");
    QTest::addColumn<QString>("expected"); // the result, or how the script failed

    QTest::newRow("a field of the data") << "slow" << "78";
    QTest::newRow("any other name") << "other" << "the script took too long: it did not end within 1000 ms";
}

void ReportScriptProcessTest::totalsOfOtherNamesAreTheScriptsTime()
{
    // The same slow pass over the records, longer than a script's limit and its grace: the
    // program's work for a field of the data, the script's own time for any other name.
    QFETCH(QString, field);
    QFETCH(QString, expected);

    constexpr int Records = 12;
    constexpr int PerRecordMs = (ReportScript::TimeLimitMs + ReportScriptProcess::GraceMs + 300) / Records;
    ReportScript script([](int recNo, const QString&) {
        QThread::msleep(PerRecordMs);
        return QString::number(recNo + 1);
    });
    script.setDataFields([](const QString& name) { return name == QLatin1String("slow"); });
    script.setAggregateRange(0, Records - 1);
    MessageCapture warnings;
    const std::optional<QString> total = script.text(QStringLiteral("SUM(\"%1\")").arg(field), answer, site("total"));
    QCOMPARE(total.value_or(script.lastFailure().mid(QStringLiteral("total: ").size())), expected);
    QCOMPARE(script.text("1 + 1", answer, site("after")).value_or("?"), QStringLiteral("2"));
    QVERIFY(!script.timeExhausted());
}

void ReportScriptProcessTest::scriptsAskingForTotalsEndInTime_data()
{
    QTest::addColumn<QString>("expression");

    QTest::newRow("ever new names") << "(function () { for (var i = 0;; i++) SUM('f' + i); })()";
    QTest::newRow("ever new names of the data") << "(function () { for (var i = 0;; i++) SUM('y' + i % 4); })()";
    QTest::newRow("the same field over and over") << "(function () { var s = 0; for (;;) s += SUM('y0'); })()";
}

void ReportScriptProcessTest::scriptsAskingForTotalsEndInTime()
{
    // Whatever totals a script asks for, it ends at its own limit: a pass over the records for
    // a field of the data is made once and is the program's work, every other question the
    // script's time. Far from that limit, a script's bound with its totals is not reached.
    QFETCH(QString, expression);

    QStringList asked;
    ReportScript script([&asked](int recNo, const QString& name) {
        if (recNo == 0)
            asked << name;
        return QString::number(recNo);
    });
    script.setDataFields([](const QString& name) { return name.startsWith(QLatin1Char('y')); });
    // A pass over these takes the program a few milliseconds.
    script.setAggregateRange(0, 19999);
    script.setWallTimeLimitForTesting(10 * ReportScript::TimeLimitMs);
    MessageCapture warnings;
    QVERIFY(!script.text(expression, answer, site("loop")));
    QCOMPARE(script.lastFailure(), QStringLiteral("loop: the script took too long: it did not end within 1000 ms"));
    QCOMPARE(script.text("1 + 1", answer, site("after")).value_or("?"), QStringLiteral("2"));
    // Each field's pass is made once.
    QCOMPARE(asked.size(), QSet<QString>(asked.begin(), asked.end()).size());
    QVERIFY(!script.timeExhausted());
}

void ReportScriptProcessTest::totalsEndWithinTheBoundOnTheScriptsTime_data()
{
    QTest::addColumn<int>("records"); // of 100 ms each
    QTest::addColumn<QString>("expected");

    // With a bound of 2 s.
    QTest::newRow("totals of 1.2 s") << 12 << "78";
    QTest::newRow("totals of 3 s")
        << 30 << "the script took too long: with the totals it asked for, it did not end within 2 s";
}

void ReportScriptProcessTest::totalsEndWithinTheBoundOnTheScriptsTime()
{
    // Totals of the data are the program's work, not the script's 1 s, but a script ends with
    // them within a bound of its own: a pass longer than that is not waited for.
    QFETCH(int, records);
    QFETCH(QString, expected);

    int asked = 0;
    ReportScript script([&asked](int recNo, const QString&) {
        ++asked;
        QThread::msleep(100);
        return QString::number(recNo + 1);
    });
    script.setAggregateRange(0, records - 1);
    script.setWallTimeLimitForTesting(2000);
    MessageCapture warnings;
    const std::optional<QString> total = script.text(R"(SUM("y"))", answer, site("total"));
    QCOMPARE(total.value_or(script.lastFailure().mid(QStringLiteral("total: ").size())), expected);
    QVERIFY2(asked <= 21, qPrintable(QString::number(asked)));
    QCOMPARE(script.text("1 + 1", answer, site("after")).value_or("?"), QStringLiteral("2"));
    QVERIFY(!script.timeExhausted());
}

void ReportScriptProcessTest::scriptThatEndedItsEngineIsNotRunAgain()
{
    // A script that ended its engine fails again at once, with the same reason: the engine is
    // not asked to run it, and no time is spent on it.
    QTemporaryDir dir;
    QVERIFY(dir.isValid());
    const QString ran = dir.filePath(QStringLiteral("ran"));
    // Ready; marks that it was asked to run something, and ends.
    const QString dying = writeHost(dir, QStringLiteral("dying"),
                                    QStringLiteral("printf '\\001\\000\\000\\000\\001' >&0; head -c 1 >/dev/null; : > '%1'; kill -ABRT $$")
                                        .arg(ran));
    QVERIFY(!dying.isEmpty());
    ReportScriptProcess::setHostProgramForTesting(dying);
    const auto restore = qScopeGuard([] { ReportScriptProcess::setHostProgramForTesting(QString()); });

    MessageCapture warnings;
    ReportScript script([](int, const QString&) { return QString(); });
    QVERIFY(!script.text("1 + 1", answer, site("field")));
    const QString failure = script.lastFailure();
    QCOMPARE(failure, QStringLiteral("field: the script ran out of memory and ended the script engine"));
    QVERIFY(QFile::remove(ran));
    for (int use = 0; use < 50; ++use) {
        const ReportScript::Ticket ticket = script.deferText("1 + 1", answer, site("field"));
        QString again;
        QVERIFY(!script.deferredText(ticket, &again));
        QCOMPARE(again, failure);
    }
    QVERIFY(!script.number("1 + 1", answer, site("field")));
    QCOMPARE(script.lastFailure(), failure);
    QVERIFY(!QFile::exists(ran));
    QVERIFY(!script.timeExhausted());
    QCOMPARE(warnings.reportWarnings, QStringList{failure});
}

void ReportScriptProcessTest::answersPastTheMemoryLeftAreRefused()
{
    // An answer longer than the memory left for it is refused before it is read; its engine
    // is ended, so the scripts after it run on a fresh one, and it is not run again.
    MessageCapture warnings;
    ReportScript script([](int, const QString&) { return QString(); });
    script.setMemoryLimit(4 * 1024 * 1024); // answers of at most a mebibyte
    QCOMPARE(script.text("var k = 1; 'x'.repeat(1 << 18)", answer, site("fits")).value_or("?").size(), 1 << 18);
    const QString tooLong = QStringLiteral("'x'.repeat(1 << 20)");
    QVERIFY(!script.text(tooLong, answer, site("long")));
    QCOMPARE(script.lastFailure(), QStringLiteral("long: the script's result of 2 MiB is more than the report's memory leaves room for"));
    QCOMPARE(script.text("typeof k", answer, site("after")).value_or("?"), QStringLiteral("undefined"));
    QVERIFY(!script.text(tooLong, answer, site("long")));
    QCOMPARE(warnings.reportWarnings.size(), 1);
}

QTEST_GUILESS_MAIN(ReportScriptProcessTest)
#include "ReportScriptProcessTest.moc"
