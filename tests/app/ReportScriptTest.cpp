/*
 * Qt Test cases for ReportScript, which evaluates report expressions whose [name] placeholders are
 * filled from a lookup callback and returns the result as text or as a number, or no value on
 * failure. A script object takes a record callback for SUM, AVG and COUNT over the range set by
 * setAggregateRange, plus an optional still-working callback that can stop it. Across calls it
 * keeps lastFailure, the warnings already given per site, sites given up and a time limit; restart
 * drops what scripts defined but keeps fetched aggregate answers and given-up sites. The static
 * substitute returns the script text built from an expression, writing each answer as a literal
 * suited to where its placeholder stands. Most tests build their own script, the
 * answersStayTheirText rows share one through sharedScript, and the cases that unguarded could end
 * the process run in a child process.
 */
#include "ChildProcess.h"
#include "ProcessMemory.h"
#include "ReportScriptTestSupport.h"
#include "ReportTestSupport.h"

#include "report/ReportScript.h"

#include <QRandomGenerator>
#include <QThread>
#include <QtTest>

#include <algorithm>
#include <cmath>
#include <cstdio>
#include <memory>

// Each private slot is a Qt Test function; a slot with a _data partner runs once per row that
// partner adds, reading the row's columns with QFETCH.
class ReportScriptTest : public QObject
{
    Q_OBJECT

private slots:
    void text_data();
    void text();
    void numbersEnterUnchanged();
    void conditions_data();
    void conditions();
    void failureWarnsOncePerSite();
    void endlessScriptIsInterrupted();
    void endlessConversionIsInterrupted_data();
    void endlessConversionIsInterrupted();
    void restartForgetsWhatScriptsDefined();
    void aggregates_data();
    void aggregates();
    void aggregatesAskEachRecordOnce();
    void totalsStopWithTheRender();
    void aggregatesOfEachPageAreAskedApart();
    void answersStayTheirText_data();
    void answersStayTheirText();
    void answersAreWrittenAsLiterals_data();
    void answersAreWrittenAsLiterals();
    void guardedBuiltInsKeepTheirResults_data();
    void guardedBuiltInsKeepTheirResults();
    void guardedBuiltInsRefuse_data();
    void guardedBuiltInsRefuse();
    void substitutionAsksWhetherToGoOn_data();
    void substitutionAsksWhetherToGoOn();
    void stoppedSubstitutionFailsTheScript();
    void aggregatesAreAnsweredOnTheCallingThread();
    void scriptsTooLongFailBeforeTheyAreBuilt_data();
    void scriptsTooLongFailBeforeTheyAreBuilt();
    void hugeAnswersUsedOftenCostNothing();

private:
    // One script object for the rows of a long table: each row restarts its engine, which
    // costs far less than starting the engine's process for every row.
    ReportScript& sharedScript();

    // Created on first use by sharedScript and kept for the life of the test object, so one engine
    // serves every row that uses it.
    std::unique_ptr<ReportScript> m_shared;
};

ReportScript& ReportScriptTest::sharedScript()
{
    // The record callback answers nothing, so an aggregate in a row using this script sees only
    // empty answers.
    if (!m_shared)
        m_shared = std::make_unique<ReportScript>([](int, const QString&) { return QString(); });
    // Restarting on every call, the first included, drops whatever the previous row's script
    // defined, so rows stay independent although they share one engine.
    m_shared->restart();
    return *m_shared;
}

void ReportScriptTest::text_data()
{
    // Rows with valid false never compare their expected text; only rows that succeed compare
    // their value.
    QTest::addColumn<QString>("expression");
    QTest::addColumn<bool>("valid");
    QTest::addColumn<QString>("expected");

    // The rows read their placeholders through the answer lookup; from the rows themselves, [n] is
    // above 2, [a] is 2, [b] is 5 since [a] * [b] + [a] gives 12, and [neg] is -3 since [a] -
    // [neg] gives 5.
    QTest::newRow("precedence") << "1+2*3" << true << "7";
    QTest::newRow("ternary on an answer") << R"([n] > 2 ? "big" : "small")" << true << "big";
    QTest::newRow("library function") << "Math.max(2, 5)" << true << "5";
    QTest::newRow("parentheses and unary minus") << "-(1 + 2) * 3" << true << "-9";
    QTest::newRow("division and modulo") << "7 / 2 + 7 % 2" << true << "4.5";
    QTest::newRow("exponent notation") << "1.5e2 - 50" << true << "100";
    QTest::newRow("answers add as numbers") << "[a] * [b] + [a]" << true << "12";
    QTest::newRow("negative answer") << "[a] - [neg]" << true << "5";
    // With German as the default locale during the call, an answer written with a decimal comma
    // still reads as a number: doubling it gives 921, so it enters as 460.5.
    QTest::newRow("decimal comma answer") << "[comma] * 2" << true << "921";
    QTest::newRow("comparisons") << "([a] >= 2) + ([a] < 2) + ([b] == 5) + ([b] != 5)" << true << "2";
    // Text answers enter as strings, so + concatenates: wheel, then 1, then true from the
    // comparison.
    QTest::newRow("text answer is a string") << R"([text] + 1 + ([text] == "wheel"))" << true << "wheel1true";
    QTest::newRow("unanswered is an empty string") << "[missing] + 1" << true << "1";
    // Inside a string literal a placeholder is still replaced, by the answer's text, whichever
    // quote the literal uses.
    QTest::newRow("answer inside a string literal") << R"("[a] mm, " + '[text]')" << true << "2 mm, wheel";
    QTest::newRow("quotes and backslash in an answer") << R"([quote] + "|" + "[quote]".length)" << true
                                                       << R"(say "hi"\|9)";
    // Results are written with 15 significant digits, so the binary error of 0.1 + 0.2 does not
    // show.
    QTest::newRow("fraction keeps 15 digits") << "0.1 + 0.2" << true << "0.3";
    QTest::newRow("division by zero") << "1 / 0" << true << "Infinity";
    // A statement with no value succeeds with an empty text, unlike a failure, which gives no
    // value at all.
    QTest::newRow("statement without value") << "var kept = 3" << true << "";
    QTest::newRow("empty") << "" << true << "";
    // Each typeof must be undefined: none of these host objects may be reachable from a report
    // script.
    QTest::newRow("no program objects") << "typeof XMLHttpRequest + typeof require + typeof Qt + typeof print"
                                        << true << "undefinedundefinedundefinedundefined";
    // From here on every row must fail, so text() returns an empty optional.
    QTest::newRow("thrown text") << "throw 'no value'" << false << "";
    QTest::newRow("syntax error") << "1 +" << false << "";
    QTest::newRow("trailing garbage") << "1 + 2 )" << false << "";
    QTest::newRow("unclosed parenthesis") << "(1 + 2" << false << "";
    QTest::newRow("unknown name") << "nothing + 1" << false << "";
    QTest::newRow("endless recursion") << "function f() { return f(); } f()" << false << "";
    // Ten thousand nested parentheses must come back as a failure.
    QTest::newRow("nesting beyond reason") << QString(10000, '(') + "1" + QString(10000, ')') << false << "";
}

void ReportScriptTest::text()
{
    QFETCH(QString, expression);
    QFETCH(bool, valid);
    QFETCH(QString, expected);

    ReportScript script([](int, const QString&) { return QString(); });
    // The German default is set only around the call and put back to the C locale before any
    // QCOMPARE, which returns early on a mismatch and would otherwise leave the locale changed for
    // the tests after it.
    QLocale::setDefault(QLocale(QLocale::German));
    // The row's tag is given to site() as the place a failure is reported for.
    const std::optional<QString> value = script.text(expression, answer, site(QTest::currentDataTag()));
    QLocale::setDefault(QLocale::c());
    QCOMPARE(value.has_value(), valid);
    if (valid)
        QCOMPARE(*value, expected);
}

void ReportScriptTest::numbersEnterUnchanged()
{
    // Whatever the scale and sign, an answer enters the script as the same double.
    QRandomGenerator random(105);
    ReportScript script([](int, const QString&) { return QString(); });
    // A fixed seed gives the same 300 values on every run: five scales times three offsets times
    // twenty draws, each in [offset - 1, offset + 1) times the scale.
    for (const double scale : {1e-9, 1e-3, 1.0, 1e4, 1e12}) {
        for (const double offset : {0.0, -0.5, 1000.0}) {
            for (int i = 0; i < 20; ++i) {
                const double x = (random.generateDouble() * 2.0 - 1.0 + offset) * scale;
                // Seventeen significant digits write any double so that reading it back gives that
                // same double, so the lookup's text carries x bit for bit.
                const QString written = QString::number(x, 'g', 17);
                const auto lookup = [&written](const QString&) { return written; };
                // Multiplying by 1 forces the answer through arithmetic; number() must still
                // return x exactly, not a neighbour.
                const std::optional<double> back = script.number("[x] * 1", lookup, site("x"));
                QVERIFY2(back && *back == x, qPrintable(written));
                // As text the same value comes back with 15 significant digits, the precision
                // text() writes results with.
                QCOMPARE(script.text("[x]", lookup, site("x")).value_or("?"), QString::number(x, 'g', 15));
            }
        }
    }
}

void ReportScriptTest::conditions_data()
{
    QTest::addColumn<QString>("expression");
    QTest::addColumn<bool>("valid");
    QTest::addColumn<double>("expected");

    // The third row shows [n] is 4: true and false become 1 and 0, and 4 / 3 comes back unrounded.
    QTest::newRow("true") << "[n] >= 2" << true << 1.0;
    QTest::newRow("false") << "[n] < 2" << true << 0.0;
    QTest::newRow("number") << "[n] / 3" << true << 4.0 / 3.0;
    // A result that is text, infinite or not produced at all makes number() return no value.
    QTest::newRow("text is no number") << "[text]" << false << 0.0;
    QTest::newRow("not finite") << "[n] / 0" << false << 0.0;
    // Without brackets n is no placeholder, and the trailing + makes the line a syntax error.
    QTest::newRow("syntax error") << "n +" << false << 0.0;
}

void ReportScriptTest::conditions()
{
    QFETCH(QString, expression);
    QFETCH(bool, valid);
    QFETCH(double, expected);

    ReportScript script([](int, const QString&) { return QString(); });
    const std::optional<double> value = script.number(expression, answer, site("condition"));
    QCOMPARE(value.has_value(), valid);
    if (valid)
        QCOMPARE(*value, expected);
}

void ReportScriptTest::failureWarnsOncePerSite()
{
    MessageCapture warnings;
    ReportScript script([](int, const QString&) { return QString(); });
    // Three passes over the same three sites: the failing ones fail every time but warn only on
    // their first failure, and the working one never warns.
    for (int pass = 0; pass < 3; ++pass) {
        QVERIFY(!script.text("1 +", answer, site("field one")));
        QVERIFY(!script.text("1 +", answer, site("field two")));
        QCOMPARE(script.text("1 + 1", answer, site("field three")).value_or("?"), QStringLiteral("2"));
    }
    // Two warnings in all, one per failing site, each starting with the site's text and then the
    // engine's error name.
    QCOMPARE(warnings.reportWarnings.size(), 2);
    QVERIFY2(warnings.reportWarnings.at(0).startsWith("field one: SyntaxError"), qPrintable(warnings.reportWarnings.at(0)));
    QVERIFY2(warnings.reportWarnings.at(1).startsWith("field two: SyntaxError"), qPrintable(warnings.reportWarnings.at(1)));
}

void ReportScriptTest::endlessScriptIsInterrupted()
{
    MessageCapture warnings;
    ReportScript script([](int, const QString&) { return QString(); });
    // The loop is stopped after ReportScript::TimeLimitMs, and the warning names that limit.
    QVERIFY(!script.text("while (true) {}", answer, site("loop")));
    // Given up for good: it is not run again, and the engine goes on with other scripts.
    QVERIFY(!script.text("while (true) {}", answer, site("loop")));
    // [a] is 2, so an engine that still works answers 3.
    QCOMPARE(script.text("[a] + 1", answer, site("after")).value_or("?"), QStringLiteral("3"));
    // Only one warning, although the endless script was asked for twice.
    QCOMPARE(warnings.reportWarnings, QStringList({QStringLiteral("loop: the script took too long: it did not end within %1 ms")
                                                .arg(ReportScript::TimeLimitMs)}));
}

void ReportScriptTest::endlessConversionIsInterrupted_data()
{
    QTest::addColumn<QString>("expression");
    QTest::addColumn<bool>("asNumber");

    // Each row hides an endless loop in a function the engine calls while turning the result or a
    // thrown value into text or a number, not in the expression's own statements.
    const QString loop = QStringLiteral("function () { while (true) {} }");
    QTest::newRow("toString") << QStringLiteral("({toString: %1})").arg(loop) << false;
    // asNumber picks number() for rows whose loop is reached only by conversion to a number, such
    // as valueOf.
    QTest::newRow("valueOf") << QStringLiteral("({valueOf: %1})").arg(loop) << true;
    QTest::newRow("toString as a number") << QStringLiteral("({toString: %1})").arg(loop) << true;
    QTest::newRow("proxy") << QStringLiteral("new Proxy({}, {get: %1})").arg(loop) << false;
    QTest::newRow("thrown object") << QStringLiteral("throw {toString: %1}").arg(loop) << false;
    // The message getter loops only when the failure text is read from the thrown error.
    QTest::newRow("thrown error with endless message")
        << QStringLiteral("var e = new Error(); Object.defineProperty(e, 'message', {get: %1}); throw e").arg(loop)
        << true;
}

void ReportScriptTest::endlessConversionIsInterrupted()
{
    QFETCH(QString, expression);
    QFETCH(bool, asNumber);

    MessageCapture warnings;
    ReportScript script([](int, const QString&) { return QString(); });
    const bool failed = asNumber ? !script.number(expression, answer, site("loop"))
                                 : !script.text(expression, answer, site("loop"));
    QVERIFY(failed);
    // The failure is the time-out, not a conversion error, and that same text is the only warning.
    QCOMPARE(script.lastFailure(), QStringLiteral("loop: the script took too long: it did not end within %1 ms").arg(ReportScript::TimeLimitMs));
    QCOMPARE(warnings.reportWarnings, QStringList{script.lastFailure()});
    QCOMPARE(script.text("[a] + 1", answer, site("after")).value_or("?"), QStringLiteral("3"));
    // A script that succeeds clears lastFailure, so it describes only the latest call.
    QVERIFY(script.lastFailure().isEmpty());
}

void ReportScriptTest::restartForgetsWhatScriptsDefined()
{
    MessageCapture warnings;
    // The record callback answers every field with the record number, so the sum over records 0 to
    // 3 is 0 + 1 + 2 + 3 = 6.
    ReportScript script([](int recNo, const QString&) { return QString::number(recNo); });
    script.setAggregateRange(0, 3);
    // Three sites before the restart: one defines a variable, one times out and one has a syntax
    // error; the last two give the two warnings counted below.
    QVERIFY(script.text("var kept = 5", answer, site("define")));
    QVERIFY(!script.text("while (true) {}", answer, site("loop")));
    QVERIFY(!script.text("1 +", answer, site("broken")));

    script.restart();
    QCOMPARE(script.text("typeof kept", answer, site("gone")).value_or("?"), QStringLiteral("undefined"));
    // The aggregates still see the records they saw before.
    QCOMPARE(script.text("SUM([y])", answer, site("sum")).value_or("?"), QStringLiteral("6"));
    // Given up for good and said once, whatever the engine.
    QVERIFY(!script.text("while (true) {}", answer, site("loop")));
    QVERIFY(!script.text("1 +", answer, site("broken")));
    // No new warnings after the restart: the sites given up stay given up and silent.
    QCOMPARE(warnings.reportWarnings.size(), 2);
    // One time-out does not use up the time shared by all of the report's scripts.
    QVERIFY(!script.timeExhausted());
}

void ReportScriptTest::aggregates_data()
{
    QTest::addColumn<QString>("expression");
    QTest::addColumn<int>("first");
    QTest::addColumn<int>("last");
    QTest::addColumn<QString>("expected");

    // y = 1 .. 24 for records 0 .. 23; "odd" answers only odd records, "mixed" text on some.
    QTest::newRow("SUM") << R"(SUM("y"))" << 0 << 23 << "300";
    // Over records 0 to 23 y runs 1 to 24: sum 24 * 25 / 2 = 300, mean 12.5, count 24.
    QTest::newRow("AVG") << R"(AVG("y"))" << 0 << 23 << "12.5";
    QTest::newRow("COUNT") << R"(COUNT("y"))" << 0 << 23 << "24";
    // A placeholder that is an aggregate's whole argument, even with spaces around it, names the
    // field: 300 + 12.5 * 24 = 600.
    QTest::newRow("placeholder names the field") << "SUM([y]) + AVG( [y] ) * COUNT([y] )" << 0 << 23 << "600";
    // Here [y] is only part of the argument, so it is replaced by the lookup's answer 7 like any
    // placeholder, and the sum comes out 0.
    QTest::newRow("placeholder elsewhere is the value") << "SUM([y] + 1)" << 0 << 23 << "0";
    // Only the range set by setAggregateRange counts: records 0 to 5 give 1 + ... + 6 = 21,
    // records 18 to 23 give 19 + ... + 24 = 129.
    QTest::newRow("first group") << "SUM([y])" << 0 << 5 << "21";
    QTest::newRow("last group") << "SUM([y])" << 18 << 23 << "129";
    // Records with an empty answer are left out of all three: the 12 odd records answer 2, 4, ...
    // 24, summing to 156 with mean 13.
    QTest::newRow("unanswered records") << "COUNT([odd]) + ':' + SUM([odd]) + ':' + AVG([odd])" << 0 << 23
                                        << "12:156:13";
    // Records 0 to 3 answer n/a, 1, n/a, 3: all four are counted, but only 1 and 3 are added and
    // averaged, giving 4 and 2.
    QTest::newRow("text is counted, not added") << "COUNT([mixed]) + ':' + SUM([mixed]) + ':' + AVG([mixed])"
                                                << 0 << 3 << "4:4:2";
    // An empty range, last below first, gives sum 0, count 0 and an undefined mean.
    QTest::newRow("no records") << R"(SUM("y") + ':' + COUNT("y") + ':' + AVG("y"))" << 0 << -1 << "0:0:undefined";
    // Strict equality holds, so SUM, COUNT and AVG come back as plain numbers and AVG equals SUM
    // over COUNT here.
    QTest::newRow("in arithmetic") << R"(SUM("y") / COUNT("y") === AVG("y"))" << 0 << 23 << "true";
    // 1e16, 1, -1e16 over and over: a plain running sum loses every 1.
    QTest::newRow("no digits lost") << "SUM([big]) + ':' + AVG([big])" << 0 << 23 << "8:0.3333333333333333";
    // 1e308, 1e308, -1e308 over and over: a running sum overflows on the way.
    QTest::newRow("sum beyond any double") << "SUM([huge]) + ':' + AVG([huge])" << 0 << 1 << "Infinity:1e+308";
    // Over records 0 to 1 the sum 2e308 overflows to Infinity while the mean stays 1e308; the
    // third record, -1e308, brings the sum back to 1e308 and the mean to a third of it.
    QTest::newRow("sum back within doubles") << "SUM([huge]) + ':' + AVG([huge])" << 0 << 2
                                             << "1e+308:3.333333333333333e+307";
    // Every record gives -1e308, so two of them overflow past the most negative double.
    QTest::newRow("negative sum beyond any double") << "SUM([low]) + ':' + AVG([low])" << 0 << 1
                                                    << "-Infinity:-1e+308";
    // 17 times 1e307 is still a double, 18 times is past the largest.
    QTest::newRow("17 times 1e307") << "SUM([tenth]) + ':' + AVG([tenth])" << 0 << 16 << "1.7e+308:1e+307";
    // 1.8e308 exceeds the largest double, about 1.797e308, so the sum is Infinity while the mean
    // stays exactly 1e307.
    QTest::newRow("18 times 1e307") << "SUM([tenth]) + ':' + AVG([tenth])" << 0 << 17 << "Infinity:1e+307";
}

void ReportScriptTest::aggregates()
{
    QFETCH(QString, expression);
    QFETCH(int, first);
    QFETCH(int, last);
    QFETCH(QString, expected);

    // Unknown field names get an empty answer, while every placeholder outside an aggregate
    // answers 7.
    ReportScript script([](int recNo, const QString& name) {
        if (name == QLatin1String("y"))
            return QString::number(recNo + 1);
        if (name == QLatin1String("odd"))
            return recNo % 2 == 1 ? QString::number(recNo + 1) : QString();
        if (name == QLatin1String("mixed"))
            return recNo % 2 == 0 ? QStringLiteral("n/a") : QString::number(recNo);
        if (name == QLatin1String("big"))
            return QStringList({"1e16", "1", "-1e16"}).at(recNo % 3);
        if (name == QLatin1String("huge"))
            return QStringList({"1e308", "1e308", "-1e308"}).at(recNo % 3);
        if (name == QLatin1String("low"))
            return QStringLiteral("-1e308");
        if (name == QLatin1String("tenth"))
            return QStringLiteral("1e307");
        return QString();
    });
    script.setAggregateRange(first, last);
    QCOMPARE(script.text(expression, [](const QString&) { return QStringLiteral("7"); }, site("sum")).value_or("?"),
             expected);
}

void ReportScriptTest::aggregatesAskEachRecordOnce()
{
    QStringList asked;
    // Logs each call as name:record so the test can tell which records were fetched and how often.
    ReportScript script([&asked](int recNo, const QString& name) {
        asked << QStringLiteral("%1:%2").arg(name).arg(recNo);
        return QString::number(recNo);
    });
    script.setAggregateRange(0, 2);
    const auto none = [](const QString&) { return QString(); };
    // Three aggregates of v over records 0 to 2 fetch each record once between them: 3 + 1 + 3 =
    // 7.
    QCOMPARE(script.text(R"(SUM("v") + AVG("v") + COUNT("v"))", none, site("a")).value_or("?"), QStringLiteral("7"));
    // A second script over the same range fetches nothing more.
    QCOMPARE(script.text(R"(SUM("v"))", none, site("b")).value_or("?"), QStringLiteral("3"));
    QCOMPARE(asked, QStringList({"v:0", "v:1", "v:2"}));
    // A new range fetches its records again, even ones fetched for the old range: two more calls,
    // five in all.
    script.setAggregateRange(1, 2);
    QCOMPARE(script.text(R"(SUM("v"))", none, site("c")).value_or("?"), QStringLiteral("3"));
    QCOMPARE(asked.size(), 5);
    // The next pass of the render has them already.
    script.restart();
    // After the restart the earlier range 0 to 2 is served from what was fetched before, so the
    // mean 1 costs no call.
    script.setAggregateRange(0, 2);
    QCOMPARE(script.text(R"(AVG("v"))", none, site("a")).value_or("?"), QStringLiteral("1"));
    QCOMPARE(asked.size(), 5);
}

void ReportScriptTest::totalsStopWithTheRender()
{
    // A render stopped while totals are made stops them at the next record, and the script
    // with them.
    int asked = 0;
    // looks counts calls of the still-working callback, which reports false once ten records have
    // been fetched.
    int looks = 0;
    ReportScript script([&asked](int recNo, const QString&) {
        ++asked;
        return QString::number(recNo);
    });
    script.setStillWorking([&asked, &looks] {
        ++looks;
        return asked < 10;
    });
    // A range of a million records, so only the stop can end the sum early.
    script.setAggregateRange(0, 999999);
    MessageCapture warnings;
    QVERIFY(!script.text(R"(SUM("v"))", answer, site("total")));
    QCOMPARE(script.lastFailure(), QStringLiteral("total: stopped"));
    // The callback is consulted more often than there are records fetched, and once ten are
    // fetched it says stop, so no eleventh is fetched.
    QCOMPARE(asked, 10);
    QVERIFY(looks > 10);
    // Once stopped, later scripts fail too, and a stop is never warned about.
    QVERIFY(!script.text("1 + 1", answer, site("after")));
    QCOMPARE(warnings.reportWarnings, QStringList());
}

void ReportScriptTest::aggregatesOfEachPageAreAskedApart()
{
    // The records of every page definition are numbered from 0: the same numbers, other answers.
    int page = 0;
    // The answers depend on page, so the same record numbers answer differently for page 1: 100 +
    // 101 + 102 = 303.
    ReportScript script([&page](int recNo, const QString&) { return QString::number(recNo + page * 100); });
    const auto none = [](const QString&) { return QString(); };
    script.setAggregateRange(0, 2, 0);
    QCOMPARE(script.text(R"(SUM("v"))", none, site("first")).value_or("?"), QStringLiteral("3"));
    page = 1;
    // The third argument names the page definition, so records 0 to 2 of page 1 are fetched anew
    // rather than taken from those of page 0.
    script.setAggregateRange(0, 2, 1);
    QCOMPARE(script.text(R"(SUM("v"))", none, site("second")).value_or("?"), QStringLiteral("303"));
}

void ReportScriptTest::answersStayTheirText_data()
{
    QTest::addColumn<QString>("answer");
    QTest::addColumn<QString>("expression"); // [x] is the answer; [two] is 2
    QTest::addColumn<QString>("expected");

    // What a program or a database may answer: every way out of a literal, and some ways back.
    const QList<QPair<const char*, QString>> answers = {
        {"single quote", QStringLiteral("it's")},
        {"double quotes", QStringLiteral("say \"hi\"")},
        {"backtick", QStringLiteral("a`b")},
        {"backslash at the end", QStringLiteral("C:\\temp\\")},
        {"backslash escape as text", QStringLiteral("\\u0041\\n\\x41")},
        {"substitution", QStringLiteral("${6*7}")},
        {"substitution that would end the program", QStringLiteral("${\"x\".repeat(1<<30)}")},
        {"closing brace", QStringLiteral("}`+(6*7)+`${")},
        {"string break-outs", QStringLiteral("')+(6*7)+(' \")+(6*7)+(\"")},
        {"comment end", QStringLiteral("*/ 6*7 /*")},
        {"line break", QStringLiteral("line\n6*7")},
        {"carriage return", QStringLiteral("a\r\nb\rc")},
        {"line separators", QStringLiteral("a\u2028b\u2029c")},
        {"regular expression end", QStringLiteral("/; 6*7; /")},
        {"nul", QString::fromUtf16(u"a\u0000b", 3)},
        {"astral", QString::fromUtf8("wheel \xF0\x9F\x9A\x86")},
        {"lone surrogate", QString(QChar(0xd800))},
        {"brackets", QStringLiteral("[two] [] ]")},
        {"empty", QString()},
        {"spaces", QStringLiteral("  ")},
        {"letters and digits", QStringLiteral("abc123")},
    };
    // name labels the row and expression holds the placeholder; the result must be the answer with
    // before and after around it.
    struct Place
    {
        const char* name;
        QString expression;
        QString before; // the text around the answer in the result
        QString after;
    };
    // Each line on its own, the answer after each: one line misread breaks the whole.
    const auto alike = [](const QString& setup, const QStringList& lines) {
        // Builds setup plus one var per line, each line's value plus [x], then yields v0 if all
        // agree and 'differ' otherwise, so a line whose / is misread changes the result.
        QString expression = setup;
        QString same;
        for (int n = 0; n < lines.size(); ++n) {
            // For the lines i++ / 2 and j-- / 2 with i and j both 4 this gives v0 and v1 as 2
            // followed by the answer.
            expression += QStringLiteral("\nvar v%1 = %2 + [x]").arg(QString::number(n), lines.at(n));
            same += QStringLiteral("v%1 === v0 && ").arg(n);
        }
        // The comparisons each end in &&, so the trailing true closes the chain.
        return expression + QStringLiteral("\n%1true ? v0 : 'differ'").arg(same);
    };
    // Beyond the basic plane, with a combining mark, a connector and a joiner.
    const QStringList names = {QString::fromUtf8("\xF0\x9D\x91\xA5"), QString::fromUtf8("e\xCC\x81"),
                               QString::fromUtf8("a\xE2\x80\xBF" "b"), QString::fromUtf8("x\xE2\x80\x8D"),
                               QString::fromUtf8("\xF0\x90\x90\x80")};
    // Each name divided by 2; declared as 4, every line gives 2.
    QStringList dividedNames;
    for (const QString& name : names)
        dividedNames << name + QStringLiteral(" / 2");
    // The places cover quoted and template strings, ${} nested in templates, plain code, regular
    // expression literals and comments, each expecting the answer's exact text back.
    const QList<Place> places = {
        {"'...'", QStringLiteral("'[x]'"), QString(), QString()},
        {"\"...\"", QStringLiteral("\"[x]\""), QString(), QString()},
        {"`...`", QStringLiteral("`[x]`"), QString(), QString()},
        {"`...` after an escaped quote", QStringLiteral("`\\`[x]`"), QStringLiteral("`"), QString()},
        {"'...' in ${}", QStringLiteral("`<${'[x]'}>`"), QStringLiteral("<"), QStringLiteral(">")},
        {"\"...\" in ${} in ${}", QStringLiteral("`(${`<${\"[x]\"}>`})`"), QStringLiteral("(<"), QStringLiteral(">)")},
        {"`...` in ${} after braces", QStringLiteral("`${ {a: 1}.a + `[x]` }!`"), QStringLiteral("1"), QStringLiteral("!")},
        {"code in ${}", QStringLiteral("`<${[x]}>`"), QStringLiteral("<"), QStringLiteral(">")},
        {"code", QStringLiteral("[x]"), QString(), QString()},
        {"after a division", QStringLiteral("[two] / [two] / 1 + '[x]'"), QStringLiteral("1"), QString()},
        {"after a keyword", QStringLiteral("typeof /[x]/ + '[x]'"), QStringLiteral("object"), QString()},
        {"regular expression", QStringLiteral("(/^[x]$/.exec([x]) || Array.of('no match')).shift()"), QString(), QString()},
        {"line comment", QStringLiteral("'k' // [x]"), QStringLiteral("k"), QString()},
        {"block comment", QStringLiteral("/* [x] */ 'k'"), QStringLiteral("k"), QString()},
        // Where "/" divides and where it starts a regular expression, and where a template's
        // text goes on.
        {"code after postfix ++ and --", alike(QStringLiteral("var i = 4, j = 4;"), {"i++ / 2", "j-- / 2"}),
         QStringLiteral("2"), QString()},
        {"regular expression after prefix ++", QStringLiteral("++/[x]'/.lastIndex + '[x]'"), QStringLiteral("1"),
         QString()},
        {"code after an object literal",
         QStringLiteral("var v = {valueOf: function () { return 8 }} / 2; v + [x]"), QStringLiteral("4"), QString()},
        {"regular expression after a block", QStringLiteral("if (1) {} /^[x]$/.test([x]) ? [x] : 'no match'"),
         QString(), QString()},
        {"regular expression after an arrow function's block",
         QStringLiteral("var f = () => {}\n/^[x]$/.test([x]) ? [x] : 'no match'"), QString(), QString()},
        {"code after keywords as property names",
         alike(QStringLiteral("var o = {in: 8, of: 8, return: 8, await: 8, typeof: 8, new: 8};"),
               {"o.in / 4", "o.of / 4", "o.return / 4", "o.await / 4", "o. typeof / 4", "o./* c */new / 4"}),
         QStringLiteral("2"), QString()},
        {"code after numbers", alike(QString(), {"1. / 2", ".5 / 1", "1.5e+3 / 3e3", "0x1F / 62", "5e-1 / 1"}),
         QStringLiteral("0.5"), QString()},
        {"code after names beyond the basic plane and with marks",
         alike(QStringLiteral("var %1 = 4;").arg(names.join(QStringLiteral(" = 4, "))), dividedNames),
         QStringLiteral("2"), QString()},
        {"`...` after ${}", QStringLiteral("`${1}[x]`"), QStringLiteral("1"), QString()},
        {"`...` after ${} with braces", QStringLiteral("`${ {a: 2}.a }<[x]>`"), QStringLiteral("2<"),
         QStringLiteral(">")},
        {"String.raw`...`", QStringLiteral("String.raw`[x]`"), QString(), QString()},
        {"tagged `...`", QStringLiteral("(function (s, v) { return s.join('|') + '|' + v })`<[x]>`"),
         QStringLiteral("<|>|"), QString()},
    };
    // Every answer is tried in every place, one row each.
    for (const auto& answer : answers) {
        for (const Place& place : places) {
            // A placeholder in a comment has no effect on the value, so the expected result leaves
            // the answer out.
            const bool comment = QString::fromLatin1(place.name).endsWith(QLatin1String("comment"));
            QTest::addRow("%s in %s", answer.first, place.name)
                << answer.second << place.expression
                << place.before + (comment ? QString() : answer.second) + place.after;
        }
    }
}

void ReportScriptTest::answersStayTheirText()
{
    QFETCH(QString, answer);
    QFETCH(QString, expression);
    QFETCH(QString, expected);

    // All these rows share one engine, restarted for each row by sharedScript.
    ReportScript& script = sharedScript();
    const auto lookup = [&answer](const QString& name) {
        // [two] answers 2 for the division rows; every other name gets the row's answer.
        return name == QLatin1String("two") ? QStringLiteral("2") : answer;
    };
    MessageCapture warnings;
    const std::optional<QString> value = script.text(expression, lookup, site("field"));
    // On failure the message shows why the script failed.
    QVERIFY2(value, qPrintable(script.lastFailure()));
    QCOMPARE(*value, expected);
    // The row passes only if nothing was warned.
    QVERIFY(warnings.reportWarnings.isEmpty());
}

void ReportScriptTest::answersAreWrittenAsLiterals_data()
{
    QTest::addColumn<QString>("expression");
    QTest::addColumn<QString>("answer");
    QTest::addColumn<QString>("script");

    // The answer is trimmed and written as a number, so the engine gets 2.5 and not text.
    QTest::newRow("number in code") << "[x] + 1" << " 2.5 " << "2.5 + 1";
    // A negative number goes in parentheses, and negative zero is written as 0.
    QTest::newRow("negative number in code") << "2 - [x]" << "-3" << "2 - (-3)";
    QTest::newRow("negative zero in code") << "2 - [x]" << "-0" << "2 - 0";
    QTest::newRow("text in code") << "[x]" << "a \"b\"" << R"("a\u0020\u0022b\u0022")";
    // Inside an existing string the answer is escaped the same way and not read as a number: -2.50
    // keeps its trailing zero.
    QTest::newRow("number in a string") << "'[x]'" << "-2.50" << R"('\u002d2\u002e50')";
    // In a template the answer becomes a ${...} holding a string, so the answer's own ${ starts
    // nothing.
    QTest::newRow("text in a template") << "`[x]`" << "${1}" << R"(`${"\u0024\u007b1\u007d"}`)";
    QTest::newRow("empty in a template") << "`<[x]>`" << "" << R"(`<${""}>`)";
    // An empty answer in a regular expression becomes (?:), since two slashes in a row would start
    // a line comment.
    QTest::newRow("empty in a regular expression") << "/[x]/" << "" << "/(?:)/";
    // As an aggregate's whole argument the placeholder becomes the field name as a string, not the
    // answer.
    QTest::newRow("aggregate names its field") << "SUM( [a b] )" << "7" << R"(SUM( "a\u0020b" ))";
    // Comments between the aggregate's name, its parenthesis and the placeholder do not hide the
    // aggregate.
    QTest::newRow("aggregate between comments") << "COUNT /* c */ (// d\n[a] /* e */)" << "7"
                                                << "COUNT /* c */ (// d\n\"a\" /* e */)";
    // After a dot SUM is a method, so its placeholder is an ordinary answer.
    QTest::newRow("method named like an aggregate") << "o.SUM([a])" << "7" << "o.SUM(7)";
    // A backslash before the bracket leaves it as text, and brackets without a name or without a
    // close stay as written.
    QTest::newRow("escaped bracket in a string") << R"("\[x]")" << "7" << R"("\[x]")";
    QTest::newRow("no placeholder") << "[] + [" << "7" << "[] + [";
}

void ReportScriptTest::answersAreWrittenAsLiterals()
{
    QFETCH(QString, expression);
    QFETCH(QString, answer);
    QFETCH(QString, script);

    // substitute runs nothing, so these rows check the script text itself.
    QCOMPARE(ReportScript::substitute(expression, [&answer](const QString&) { return answer; }), script);
}

void ReportScriptTest::guardedBuiltInsKeepTheirResults_data()
{
    QTest::addColumn<QString>("expression");
    QTest::addColumn<QString>("expected");

    // Nested below the limits, in every form a script may ask for it.
    const QString nested = QStringLiteral("var d = Array.of('x'); for (var i = 0; i < 300; ++i) d = Array.of(d); ");
    QTest::newRow("array to text") << "String(Array.of(1, Array.of(2, 3), 'a')) + '|' + Array.of(1, 2).join('-')"
                                   << "1,2,3,a|1-2";
    // d is 'x' wrapped in 300 arrays; each way of turning it into text flattens it to x.
    QTest::newRow("nested arrays to text") << nested + "String(d) + d.join() + d.toLocaleString()" << "xxx";
    QTest::newRow("join of typed and array-like") << "new Int8Array(Array.of(1, 2)).join(Array.of('+')) + ':'"
                                                     " + Array.prototype.join.call({length: 2, 0: 'a', 1: 'b'})"
                                                     " + ':' + Array.of(1, 2).toLocaleString()"
                                                  << "1+2:a,b:1,2";
    // Functions keep the names and lengths scripts may read from them.
    QTest::newRow("array functions as they were") << "Array.prototype.join.name + Array.prototype.join.length"
                                                     " + Array.prototype.toString.name + String.prototype.padEnd.length"
                                                  << "join1toString1";
    // An empty filler makes padStart add nothing, so a length of 1e9 costs nothing and gives y.
    QTest::newRow("repeat and padding") << "'ab'.repeat(3) + '5'.padStart(3, '0') + 'x'.padEnd(3) + '|'"
                                           " + String.prototype.repeat.call(7, 2) + 'y'.padStart(1e9, '')"
                                        << "ababab005x  |77y";
    QTest::newRow("repeat keeps its errors") << "var r = ''; try { 'a'.repeat(-1) } catch (e) { r = e.name } r"
                                             << "RangeError";
    QTest::newRow("JSON") << R"(JSON.stringify({a: Array.of(1, {b: 'c'}), d: null}, null, 1))"
                          << "{\n \"a\": [\n  1,\n  {\n   \"b\": \"c\"\n  }\n ],\n \"d\": null\n}";
    QTest::newRow("JSON with a replacer")
        << R"(JSON.stringify({a: 1, b: {c: 2}}, function (k, v) { return typeof v === 'number' ? v * 10 : v }))"
        << R"({"a":10,"b":{"c":20}})";
    // This engine ignores a list of keys.
    QTest::newRow("JSON with a key list") << R"(JSON.stringify({a: 1, b: 2, c: {a: 3, d: 4}}, Array.of('c', 'a')))"
                                          << R"({"a":1,"b":2,"c":{"a":3,"d":4}})";
    // 19999 objects written as {"v":1} take 7 characters each, plus 19998 commas and two brackets:
    // 19999 * 8 + 1; likewise 30000 sevens with 29999 commas and two brackets make 60001.
    QTest::newRow("JSON of as many objects as allowed") << "JSON.stringify(new Array(19999).fill({v: 1})).length"
                                                        << QString::number(19999 * 8 + 1);
    // More values than objects may be written, but numbers are no objects.
    QTest::newRow("JSON of a long array of numbers") << "JSON.stringify(new Array(30000).fill(7)).length"
                                                     << QString::number(2 * 30000 + 1);
    // Data reached twice is no cycle: s is written in full both times.
    QTest::newRow("JSON of shared data") << "var s = {k: 1}; JSON.stringify(Array.of(s, {t: s}))"
                                         << R"([{"k":1},{"t":{"k":1}}])";
    // Traps still receive the handler as this, and in, Object.keys and Proxy.revocable keep
    // working.
    QTest::newRow("proxy traps") << "var p = new Proxy({a: 1}, {get: function (t, k) { return k + this.s }, s: '!'});"
                                    " p.a + ('a' in p) + Object.keys(p) + typeof Proxy.revocable"
                                 << "a!trueafunction";
    QTest::newRow("proxy without traps") << "var f = new Proxy(function (a) { return a * 2 }, {});"
                                            " f(21) + new (new Proxy(Date, {}))(0).getTime()"
                                         << "42";
    QTest::newRow("revoked proxy") << "var r = Proxy.revocable({a: 2}, {}); var a = r.proxy.a; r.revoke();"
                                      " try { r.proxy.a } catch (e) { a += e.name } a"
                                   << "2TypeError";
    // Calling Proxy without new still throws TypeError.
    QTest::newRow("proxy needs new") << "try { Proxy({}, {}) } catch (e) { e.name }" << "TypeError";
    // A trap added to the handler after the proxy is made is still used.
    QTest::newRow("trap added later") << "var h = {}; var p = new Proxy({}, h); h.get = function () { return 5 }; p.z"
                                      << "5";
}

void ReportScriptTest::guardedBuiltInsKeepTheirResults()
{
    QFETCH(QString, expression);
    QFETCH(QString, expected);

    ReportScript script([](int, const QString&) { return QString(); });
    const std::optional<QString> value = script.text(expression, answer, site("field"));
    QVERIFY2(value, qPrintable(script.lastFailure()));
    QCOMPARE(*value, expected);
}

void ReportScriptTest::guardedBuiltInsRefuse_data()
{
    QTest::addColumn<QString>("expression");
    QTest::addColumn<QStringList>("reasons"); // what the failure may say

    // Each row lists what lastFailure may start with after the site; the limits are 20000 objects
    // for JSON and 268435456, that is 2^28, characters for a text.
    const QStringList tooMany = {QStringLiteral("RangeError: more than 20000 objects and arrays to write as JSON")};
    const QStringList tooLong = {QStringLiteral("RangeError: a text longer than 268435456 characters")};
    const QStringList tooDeep = {QStringLiteral("RangeError")};
    // One more object than the 19999 that worked above.
    QTest::newRow("JSON of one object too many") << "JSON.stringify(new Array(20000).fill({}))" << tooMany;
    QTest::newRow("JSON of one object too many, with a key list")
        << "JSON.stringify(new Array(20000).fill({}), Array.of('v'))" << tooMany;
    // Twenty thousand levels deep: the engine's own collector may take long enough on the way
    // that the script is stopped first, or (on a slow machine, inside the one built-in call)
    // uses up all the scripts' time, which is a failure too.
    QTest::newRow("JSON with a replacer that nests for ever")
        << "JSON.stringify(1, function () { return {v: 1} })"
        << tooMany + QStringList{QStringLiteral("the script took too long"), QStringLiteral("the report's scripts took longer")};
    // An array holding itself, or a proxy in its own prototype chain, recurses without end and
    // must end in a RangeError.
    QTest::newRow("array in itself") << "var a = Array.of(1); a.push(a); String(a)" << tooDeep;
    QTest::newRow("proxy in its own prototype chain") << "var o = {}; Object.setPrototypeOf(o, new Proxy(o, {})); o.x"
                                                     << tooDeep;
    // 2 * (2^27 + 1) = 2^28 + 2 characters, two past the limit; the padding row asks for 2^28 + 1.
    QTest::newRow("repeat beyond the text limit") << "'xy'.repeat((1 << 27) + 1)" << tooLong;
    QTest::newRow("padding beyond the text limit") << "'x'.padEnd(Math.pow(2, 28) + 1)" << tooLong;
    // 2^20 - 1 separators of 2^9 characters come to nearly 2^29 characters, about twice the limit;
    // with 2^29 elements the array-like's commas alone exceed it.
    QTest::newRow("join beyond the text limit") << "new Array(1 << 20).join('x'.repeat(1 << 9))" << tooLong;
    QTest::newRow("typed array joined beyond the text limit") << "new Int8Array(1 << 20).join('x'.repeat(1 << 9))"
                                                              << tooLong;
    QTest::newRow("array-like joined beyond the text limit")
        << "Array.prototype.toLocaleString.call({length: Math.pow(2, 29)})" << tooLong;
}

void ReportScriptTest::guardedBuiltInsRefuse()
{
    QFETCH(QString, expression);
    QFETCH(QStringList, reasons);

    // Unguarded, some of these end the process: in a child.
    const int refused = testsupport::inChild([&] {
        MessageCapture warnings;
        ReportScript script([](int, const QString&) { return QString(); });
        // A script that succeeds fails the row at once.
        if (script.text(expression, answer, site("field")))
            return false;
        // said holds only if the failure starts with one of the row's reasons and was warned
        // exactly once with the same text.
        const bool said = std::any_of(reasons.cbegin(), reasons.cend(), [&script](const QString& reason) {
                              return script.lastFailure().startsWith(QStringLiteral("field: ") + reason);
                          })
            && warnings.reportWarnings == QStringList{script.lastFailure()};
        // Printed so a mismatch shows the actual failure.
        if (!said)
            std::fprintf(stderr, "%s\n", qPrintable(script.lastFailure()));
        // The engine goes on, unless the time of all scripts is used up.
        if (said && script.timeExhausted())
            return true;
        // Otherwise the same engine must still run a later script: [a] + 1 gives 3.
        return said && script.text("[a] + 1", answer, site("after")) == QStringLiteral("3");
    });
    // The row passes when the child reports 1, the result expected from a lambda that returned
    // true.
    QCOMPARE(refused, 1);
}

void ReportScriptTest::substitutionAsksWhetherToGoOn_data()
{
    QTest::addColumn<QString>("expression");
    QTest::addColumn<int>("lookups"); // when it goes on to the end

    // 200000 placeholders, so a substitution that ignored the stop would make far more than 1000
    // lookups.
    const int many = 200000;
    QTest::newRow("placeholders in code") << QStringLiteral("[a] + ").repeated(many) + QStringLiteral("0") << many;
    const QString spaced = QStringLiteral("[a] ").repeated(many);
    QTest::newRow("placeholders in a template literal") << QStringLiteral("`%1`").arg(spaced) << many;
    // Placeholders in a comment are still answered: this row expects all 200000 lookups.
    QTest::newRow("placeholders in a comment") << QStringLiteral("/* %1 */ 0").arg(spaced) << many;
    // An aggregate's field is a name and is never looked up, and the last two rows have no
    // placeholder at all, so all three expect zero lookups.
    QTest::newRow("aggregates' fields") << QStringLiteral("SUM([a]) + ").repeated(many) + QStringLiteral("0") << 0;
    // A string of 4 << 20, that is 4194304, characters without placeholders must still ask once
    // whether to go on.
    QTest::newRow("a long string") << QStringLiteral("'%1'").arg(QString(4 << 20, QLatin1Char('x'))) << 0;
    QTest::newRow("brackets never closed") << QString(many, QLatin1Char('[')) << 0;
}

void ReportScriptTest::substitutionAsksWhetherToGoOn()
{
    QFETCH(QString, expression);
    QFETCH(int, lookups);

    int asked = 0;
    const auto lookup = [&asked](const QString&) {
        ++asked;
        return QStringLiteral("a b");
    };
    int calls = 0;
    // The go-on callback says no at its first call: substitute returns nothing, having asked once
    // and looked up few answers.
    const std::optional<QString> stopped = ReportScript::substitute(expression, lookup, [&calls]() {
        ++calls;
        return false;
    });
    QVERIFY(!stopped);
    QCOMPARE(calls, 1);
    // Stopped long before the end.
    QVERIFY2(asked < 1000, qPrintable(QString::number(asked)));

    // Let go on, it comes to the same script as without being asked.
    asked = 0;
    calls = 0;
    // Saying yes every time, it is asked more than once, and the result matches the two-argument
    // form exactly.
    const std::optional<QString> whole = ReportScript::substitute(expression, lookup, [&calls]() {
        ++calls;
        return true;
    });
    QVERIFY(whole);
    QCOMPARE(asked, lookups);
    QVERIFY(calls > 1);
    QCOMPARE(*whole, ReportScript::substitute(expression, lookup));
}

void ReportScriptTest::stoppedSubstitutionFailsTheScript()
{
    // The render is cancelled while the placeholders of a long expression are answered: the
    // script fails at once, and says nothing of it.
    MessageCapture warnings;
    int asked = 0;
    const auto lookup = [&asked](const QString&) {
        ++asked;
        return QStringLiteral("1");
    };
    int calls = 0;
    ReportScript script([](int, const QString&) { return QString(); });
    // The same kind of go-on callback, given to the script object; answering false stops the
    // substitution inside text().
    script.setStillWorking([&calls]() {
        ++calls;
        return false;
    });
    // A 200000-placeholder expression; the stop must come long before all its answers are fetched.
    QVERIFY(!script.text(QStringLiteral("[a] + ").repeated(200000) + QStringLiteral("0"), lookup, site("field")));
    QCOMPARE(script.lastFailure(), QStringLiteral("field: stopped"));
    QCOMPARE(calls, 1);
    QVERIFY2(asked < 1000, qPrintable(QString::number(asked)));
    QVERIFY(warnings.reportWarnings.isEmpty());
}

void ReportScriptTest::aggregatesAreAnsweredOnTheCallingThread()
{
    // The answers come from objects of the calling thread; the scripts run on another.
    QThread* const caller = QThread::currentThread();
    // Collects every thread the record callback ran on; it must end with the caller alone.
    QSet<QThread*> askedOn;
    QThread* lookedUpOn = nullptr;
    ReportScript script([&askedOn](int recNo, const QString&) {
        askedOn.insert(QThread::currentThread());
        return QString::number(recNo);
    });
    // Records 0 to 9 answer their numbers: SUM is 45, COUNT('z') is 10 since z is answered too,
    // and [q] appends the lookup's y, giving 55y.
    script.setAggregateRange(0, 9);
    const auto lookup = [&lookedUpOn](const QString&) {
        lookedUpOn = QThread::currentThread();
        return QStringLiteral("y");
    };
    QCOMPARE(script.text("SUM([y]) + COUNT('z') + [q]", lookup, site("sum")).value_or("?"), QStringLiteral("55y"));
    QCOMPARE(askedOn, QSet<QThread*>{caller});
    QCOMPARE(lookedUpOn, caller);
}

void ReportScriptTest::scriptsTooLongFailBeforeTheyAreBuilt_data()
{
    QTest::addColumn<QString>("expression");
    QTest::addColumn<QString>("answered"); // the answer for [v]
    QTest::addColumn<QString>("result");   // empty: refused
    QTest::addColumn<QString>("reason");   // what the refusal says after "field: "

    // With the memory limit below, a script is at most 1000 characters long.
    const QString longer = QStringLiteral("would make the script longer than 1000 characters");
    // longer ends a refusal caused by an answer, own one caused by the expression alone.
    const QString own = QStringLiteral("the script is longer than 1000 characters");
    const auto x = [](int n) { return QString(n, QLatin1Char('x')); };
    const QString sharp165(165, QChar(0xdf)); // six characters each as literal text
    const QString sharp166(166, QChar(0xdf));
    // Gives the refusal for [v], with the length the answer would take in the script.
    const auto named = [&longer](int length) {
        return QStringLiteral("the answer for [v] (%1 characters in the script) ").arg(length) + longer;
    };
    // An answer that fits, with the text after it too long, is named all the same.
    QTest::newRow("string in code that fits") << "[v].length" << x(991) << "991" << QString();
    // 991 x plus two quotes is 993, and .length brings the script to exactly 1000; one more x
    // makes 1001, refused as 994 characters of answer.
    QTest::newRow("string in code one too long") << "[v].length" << x(992) << QString() << named(994);
    QTest::newRow("literal text that fits") << "'[v]'.length" << sharp165 << "165" << QString();
    // Each ß takes six characters inside the existing quotes: 165 * 6 + 2 + 7 = 999 fits, while
    // 166 give 996 characters of answer and 1005 in all.
    QTest::newRow("literal text six too long") << "'[v]'.length" << sharp166 << QString() << named(996);
    QTest::newRow("substitution that fits") << "`[v]`.length" << x(986) << "986" << QString();
    // In a template the answer becomes ${"..."}, five characters over its own: 986 + 5 + 2
    // backticks + 7 = 1000 fits, while 987 take 992 characters.
    QTest::newRow("substitution one too long") << "`[v]`.length" << x(987) << QString() << named(992);
    // Refused before it is written: the room left is the bound.
    QTest::newRow("answer that exactly fills the room") << "0&&[v]" << x(995) << "0" << QString();
    // 0&& takes 3 characters, leaving 997 for the quoted answer: 995 x fit, while 996 would take
    // 998 and are refused without being written, although the answer would never be evaluated.
    QTest::newRow("answer one past the room") << "0&&[v]" << x(996) << QString() << named(998);
    QTest::newRow("answer that alone is too long") << "[v].length" << x(1000) << QString() << named(1002);
    // The answer is a number, so it is written short as 1, and 1 + 1 gives 2.
    QTest::newRow("a long number that is short in code") << "[v] + 1" << QStringLiteral("0").repeated(5000) + "1" << "2" << QString();
    // A quoted 999 x is 1001 characters of expression alone, refused with its own reason, even
    // beside a short answer.
    QTest::newRow("too long by its own text") << QStringLiteral("'%1'").arg(x(999)) << QString() << QString() << own;
    QTest::newRow("too long by its own text beside an answer")
        << QStringLiteral("[v] + '%1'").arg(x(999)) << QStringLiteral("1") << QString() << own;
}

void ReportScriptTest::scriptsTooLongFailBeforeTheyAreBuilt()
{
    QFETCH(QString, expression);
    QFETCH(QString, answered);
    QFETCH(QString, result);
    QFETCH(QString, reason);

    MessageCapture warnings;
    ReportScript script([](int, const QString&) { return QString(); });
    // This memory limit is what bounds the script to 1000 characters.
    script.setMemoryLimit(4 * 1000);
    const std::optional<QString> text = script.text(expression, [&answered](const QString&) { return answered; }, site("field"));
    if (!result.isEmpty()) {
        QCOMPARE(text.value_or("?"), result);
        return;
    }
    QVERIFY(!text);
    // A refusal starts with the site and ends with the row's reason.
    QVERIFY2(script.lastFailure().startsWith(QLatin1String("field: ")) && script.lastFailure().endsWith(reason),
             qPrintable(script.lastFailure()));
    // Not run, so nothing of the engine is lost.
    QCOMPARE(script.text("1 + 1", answer, site("after")).value_or("?"), QStringLiteral("2"));
}

void ReportScriptTest::hugeAnswersUsedOftenCostNothing()
{
    // A value of a hundred million characters (as a data source may hold) used many times in
    // one script: refused at the first use, before anything of the script is built.
    const QString huge(100 * 1000 * 1000, QLatin1Char('x'));
    MessageCapture warnings;
    ReportScript script([](int, const QString&) { return QString(); });
    QString uses = QStringLiteral("[v]");
    // The expression uses [v] eleven times: once, then ten more.
    for (int i = 1; i < 11; ++i)
        uses += QStringLiteral(" + [v]");
    for (const QString& expression : QStringList{uses, QStringLiteral("[v].length")}) {
        // The peak is reset for each expression so the growth measured belongs to that call alone.
        QVERIFY(testsupport::resetPeakResident());
        const qint64 before = testsupport::residentBytes();
        QVERIFY(!script.text(expression, [&huge](const QString&) { return huge; }, site("field")));
        const qint64 grown = testsupport::peakResidentBytes() - before;
        // Less than the value itself takes: no script was built of it.
        QVERIFY2(grown < qint64(huge.size()) * 2, qPrintable(QString::number(grown)));
        // 100000000 characters plus two quotes: refused at the first use.
        QVERIFY2(script.lastFailure().startsWith(QStringLiteral("field: the answer for [v] (100000002 characters in the script)")),
                 qPrintable(script.lastFailure()));
    }
    // Refused scripts do not use up the time of all scripts.
    QVERIFY(!script.timeExhausted());
}

// Builds main with a QCoreApplication, enough for these tests.
QTEST_GUILESS_MAIN(ReportScriptTest)
#include "ReportScriptTest.moc"
