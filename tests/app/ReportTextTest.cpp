/*
 * Tests three report text helpers with Qt Test's data-driven slots: splitReportText, which cuts a
 * value into plain text, "[...]" placeholders and "<...>" expressions; formatReportNumber, which
 * formats a numeric text by an "N" pattern; and reportQuote, which shortens a text for warnings.
 * Each *_data slot adds named rows of inputs and expected results, and the slot of the same name
 * without the suffix runs once per row, fetching the columns by name. The splitter is also
 * compared with the reference scan below on many generated strings.
 */
#include "report/ReportLog.h"
#include "report/ReportText.h"

#include <QRandomGenerator>
#include <QtTest>

using Part = ReportTextPart;
using Kind = ReportTextPart::Kind;
// Registers the part vector as a meta-type, which QTest::addColumn and QFETCH require for a column
// of this type.
Q_DECLARE_METATYPE(QVector<ReportTextPart>)

namespace {

// The plain definition of an expression's end: a scan from its "<" for the first ">" outside
// literals and parentheses with no blank before it, else the first ">".
int scannedExpressionEnd(const QString& value, int open)
{
    // quote holds the delimiter of the literal being read; a null QChar means outside any literal.
    QChar quote;
    int depth = 0;
    for (int i = open + 1; i < value.size(); ++i) {
        const QChar c = value.at(i);
        if (!quote.isNull()) {
            // A backslash skips the next character, so an escaped delimiter does not end the
            // literal.
            if (c == QLatin1Char('\\'))
                ++i;
            else if (c == quote)
                quote = QChar();
        } else if (c == QLatin1Char('"') || c == QLatin1Char('\'')) {
            quote = c;
        } else if (c == QLatin1Char('(')) {
            ++depth;
        } else if (c == QLatin1Char(')')) {
            // Clamped at zero so a stray ")" cannot leave depth negative and stop later closers
            // from counting.
            depth = qMax(0, depth - 1);
        } else if (c == QLatin1Char('>') && depth == 0 && !value.at(i - 1).isSpace()) {
            return i;
        }
    }
    // Fallback when no closer qualified: the first ">" after the opener, or -1 if there is none.
    // For "<(>" depth stays 1, so this returns 2.
    return value.indexOf(QLatin1Char('>'), open + 1);
}

// Reference splitter: at each "[" or "<" it looks for the closer (the next "]", or
// scannedExpressionEnd) and emits a token if one is found; otherwise it keeps the opener as plain
// text and moves on one character, so every later opener is tried in turn.
QVector<Part> scannedSplit(const QString& value)
{
    QVector<Part> parts;
    QString plain;
    for (int i = 0; i < value.size();) {
        const QChar c = value.at(i);
        const bool placeholder = c == QLatin1Char('[');
        if (placeholder || c == QLatin1Char('<')) {
            const int close = placeholder ? value.indexOf(QLatin1Char(']'), i + 1) : scannedExpressionEnd(value, i);
            // At least one character must lie between opener and closer, so "[]", "<>" and
            // unclosed openers (close is -1) stay plain.
            if (close > i + 1) {
                // Pending plain text is flushed before each token, so neighbouring plain
                // characters form one part and no empty plain part appears.
                if (!plain.isEmpty())
                    parts.append({Kind::Plain, plain});
                plain.clear();
                parts.append({placeholder ? Kind::Placeholder : Kind::Expression, value.mid(i + 1, close - i - 1)});
                i = close + 1;
                continue;
            }
        }
        plain.append(c);
        ++i;
    }
    if (!plain.isEmpty())
        parts.append({Kind::Plain, plain});
    return parts;
}

} // namespace

class ReportTextTest : public QObject
{
    Q_OBJECT

private slots:
    void split_data();
    void split();
    void splitAgreesWithAScanFromEachOpener();
    void numberFormat_data();
    void numberFormat();
    void warningsQuoteAShortBeginning_data();
    void warningsQuoteAShortBeginning();
};

void ReportTextTest::warningsQuoteAShortBeginning_data()
{
    QTest::addColumn<QString>("text");
    QTest::addColumn<QString>("quoted");

    // Appended only when the text is cut; the rows show a bound of 80 UTF-16 units.
    const QString ellipsis(QChar(0x2026));
    const QString a79(79, QLatin1Char('a'));
    QTest::newRow("empty") << QString() << QString();
    QTest::newRow("as long as the bound") << a79 + QLatin1Char('b') << a79 + QLatin1Char('b');
    QTest::newRow("a character more") << a79 + QStringLiteral("bc") << a79 + QLatin1Char('b') + ellipsis;
    QTest::newRow("eight million characters") << QString(1 << 23, QLatin1Char('z')) << QString(80, QLatin1Char('z')) + ellipsis;
    // Never inside a character as the user sees it.
    QTest::newRow("a mark across the bound") << a79 + QStringLiteral("e\u0301f") << a79 + ellipsis;
    // The pair would take units 79 and 80, crossing the bound, so the cut falls before it at 79
    // units.
    QTest::newRow("a pair of surrogates across the bound") << a79 + QStringLiteral("\U0001D518f") << a79 + ellipsis;
    // With 78 letters the pair ends at unit 79, inside the bound, so 80 units are kept.
    QTest::newRow("a pair of surrogates just within") << a79.left(78) + QStringLiteral("\U0001D518f")
                                                      << a79.left(78) + QStringLiteral("\U0001D518") + ellipsis;
    // One such character longer than the bound: between code points, but never inside a pair.
    QTest::newRow("a letter under a hundred marks")
        << QLatin1Char('a') + QString(100, QChar(0x0301)) << QLatin1Char('a') + QString(79, QChar(0x0301)) + ellipsis;
    // The letter and fifty pairs are 101 units; keeping 80 would split the 40th pair, so 39 pairs
    // (79 units) remain.
    QTest::newRow("a letter under marks of surrogate pairs")
        << QLatin1Char('a') + QStringLiteral("\U0001D167").repeated(50)
        << QLatin1Char('a') + QStringLiteral("\U0001D167").repeated(39) + ellipsis;
}

void ReportTextTest::warningsQuoteAShortBeginning()
{
    QFETCH(QString, text);
    QFETCH(QString, quoted);
    QCOMPARE(reportQuote(text), quoted);
}

void ReportTextTest::split_data()
{
    QTest::addColumn<QString>("value");
    QTest::addColumn<QVector<ReportTextPart>>("parts");

    QTest::newRow("empty") << QString() << QVector<Part>();
    QTest::newRow("plain") << "Track gauge" << QVector<Part>{{Kind::Plain, "Track gauge"}};
    QTest::newRow("text and placeholder") << "v=[y]" << QVector<Part>{{Kind::Plain, "v="}, {Kind::Placeholder, "y"}};
    QTest::newRow("tokens") << "Page <Page> of <TotalPages>"
                            << QVector<Part>{{Kind::Plain, "Page "},
                                             {Kind::Expression, "Page"},
                                             {Kind::Plain, " of "},
                                             {Kind::Expression, "TotalPages"}};
    // A placeholder inside an expression stays part of the expression text.
    QTest::newRow("placeholder inside expression")
        << "<[a]*2>" << QVector<Part>{{Kind::Expression, "[a]*2"}};
    QTest::newRow("adjacent placeholders") << "[a][b]"
                                           << QVector<Part>{{Kind::Placeholder, "a"}, {Kind::Placeholder, "b"}};
    // The ">" after a blank in "[a] > 2" is skipped, so the expression ends at the last ">" and
    // "!" is plain.
    QTest::newRow("comparison inside a script")
        << R"(<[a] > 2 ? "big" : "small">!)"
        << QVector<Part>{{Kind::Expression, R"([a] > 2 ? "big" : "small")"}, {Kind::Plain, "!"}};
    // A ">" inside a quoted literal or inside parentheses does not close; the first one outside
    // both does.
    QTest::newRow("closing bracket in a string and in parentheses")
        << R"(<"a>b" + ([n]>1)> <Page>)"
        << QVector<Part>{{Kind::Expression, R"("a>b" + ([n]>1))"}, {Kind::Plain, " "}, {Kind::Expression, "Page"}};
    // Both ">" follow blanks, so the fallback takes the first, at index 3, giving the expression
    // "a ".
    QTest::newRow("only blank-led closers: the first one ends it")
        << "<a > b > c" << QVector<Part>{{Kind::Expression, "a "}, {Kind::Plain, " b > c"}};
    QTest::newRow("unclosed and empty brackets stay text")
        << "a < b, [] and [c" << QVector<Part>{{Kind::Plain, "a < b, [] and [c"}};
    // Hundreds of thousands of openers without a closer (an 800 KB value) stay text, and what
    // follows them is still split.
    const QString angles = QString(200000, QLatin1Char('<'));
    const QString squares = QString(200000, QLatin1Char('['));
    QTest::newRow("many unclosed <") << angles << QVector<Part>{{Kind::Plain, angles}};
    QTest::newRow("many unclosed [") << squares << QVector<Part>{{Kind::Plain, squares}};
    QTest::newRow("many unclosed < before a placeholder")
        << angles + "[y]" << QVector<Part>{{Kind::Plain, angles}, {Kind::Placeholder, "y"}};
    QTest::newRow("many unclosed [ before an expression")
        << squares + "<Page>" << QVector<Part>{{Kind::Plain, squares}, {Kind::Expression, "Page"}};
    // No "]" or ">" follows the repeated block, so every opener in it stays text and the whole run
    // after "[a]" is one plain part.
    QTest::newRow("many unclosed [ and < between parts")
        << "[a]" + QString("x[<").repeated(100000) + "y"
        << QVector<Part>{{Kind::Placeholder, "a"}, {Kind::Plain, QString("x[<").repeated(100000) + "y"}};
    // Expressions whose end is never found close at their first ">", each of them.
    QTest::newRow("many expressions open in parentheses")
        << QString("<(>").repeated(40000) << QVector<Part>(40000, Part{Kind::Expression, "("});
}

void ReportTextTest::split()
{
    QFETCH(QString, value);
    QFETCH(QVector<ReportTextPart>, parts);
    QCOMPARE(splitReportText(value), parts);
}

void ReportTextTest::splitAgreesWithAScanFromEachOpener()
{
    // Short texts from the characters that matter, many of them, in a fixed order.
    const QString alphabet = QStringLiteral("<>[]()\"'\\ a");
    // A fixed seed generates the same 50,000 strings on every run, so a disagreement reproduces.
    QRandomGenerator random(20261215);
    for (int n = 0; n < 50000; ++n) {
        QString value;
        const int length = random.bounded(1, 24);
        for (int i = 0; i < length; ++i)
            value.append(alphabet.at(random.bounded(alphabet.size())));
        QCOMPARE(splitReportText(value), scannedSplit(value));
    }
}

void ReportTextTest::numberFormat_data()
{
    // A format is "N", a pattern whose characters give the group separator and decimal point, then
    // the number of decimals; the last column sets the default locale for the row.
    QTest::addColumn<QString>("text");
    QTest::addColumn<QString>("format");
    QTest::addColumn<QString>("expected");
    QTest::addColumn<QString>("userLocale");

    QTest::newRow("blank groups, point") << "1234.5" << "N# ###.##2" << "1 234.50" << "C";
    QTest::newRow("comma groups, point") << "1234.5" << "N#,###.##2" << "1,234.50" << "C";
    QTest::newRow("French") << "1234.5" << "N# ###,##2" << "1 234,50" << "C";
    QTest::newRow("German") << "1234.5" << "N#.###,##2" << "1.234,50" << "C";
    // Zero decimals round 1234.5 up to "1,235".
    QTest::newRow("no decimals") << "1234.5" << "N#,###.##0" << "1,235" << "C";
    QTest::newRow("millions, negative") << "-1234567.891" << "N# ###.##3" << "-1 234 567.891" << "C";
    QTest::newRow("below a thousand") << "0.25" << "N#.###,##4" << "0,2500" << "C";
    // Integer parts of a whole number of groups, and negative numbers, get no
    // separator in front.
    const struct
    {
        const char* name;
        const char* pattern;
        const char* group;
        const char* point;
    } conventions[] = {
        {"blank groups, point", "# ###.##", " ", "."},
        {"comma groups, point", "#,###.##", ",", "."},
        {"French", "# ###,##", " ", ","},
        {"German", "#.###,##", ".", ","},
    };
    // Each convention yields six rows, built from its group and point strings, that probe the
    // separator at group boundaries and after a minus sign.
    for (const auto& c : conventions) {
        const QString format = QStringLiteral("N") + c.pattern;
        const QString g = c.group;
        const QString p = c.point;
        QTest::addRow("%s: three digits", c.name) << "123.4" << format + "1" << "123" + p + "4" << "C";
        QTest::addRow("%s: six digits", c.name) << "123456.7" << format + "1" << "123" + g + "456" + p + "7" << "C";
        QTest::addRow("%s: nine digits", c.name) << "123456789" << format + "0" << "123" + g + "456" + g + "789" << "C";
        QTest::addRow("%s: negative, three digits", c.name) << "-999" << format + "0" << "-999" << "C";
        QTest::addRow("%s: negative, six digits", c.name)
            << "-999999.25" << format + "2" << "-999" + g + "999" + p + "25" << "C";
        // In -1000 the first separator follows the leading 1, not the sign.
        QTest::addRow("%s: negative, four digits", c.name) << "-1000" << format + "0" << "-1" + g + "000" << "C";
    }
    // -0.001 rounds to zero at two decimals and is written without a minus sign.
    QTest::newRow("negative rounding to zero") << "-0.001" << "N#,###.##2" << "0.00" << "C";
    QTest::newRow("unknown pattern: no groups") << "1234.5" << "N2" << "1234.50" << "C";
    // Under a German default locale the comma text is read as 1234.5, while the output still
    // follows the format's separators.
    QTest::newRow("decimal comma answer") << "1234,5" << "N#,###.##1" << "1,234.5" << "de_DE";
    // Non-numeric text, an empty text, an empty format and a format without a trailing decimals
    // count all come back unchanged.
    QTest::newRow("text passes") << "v=" << "N# ###.##2" << "v=" << "C";
    QTest::newRow("empty passes") << "" << "N# ###.##2" << "" << "C";
    QTest::newRow("no format") << "1234.5" << "" << "1234.5" << "C";
    QTest::newRow("format without decimals digit") << "1234.5" << "N# ###.##" << "1234.5" << "C";
    // Numbers are read up to 65,536 characters; a longer text is text.
    const QString longest = QString(65535, QLatin1Char('0')) + QLatin1Char('5');
    QTest::newRow("number of 65536 characters") << longest << "N# ###.##2" << "5.00" << "C";
    QTest::newRow("number of 65537 characters passes") << QLatin1Char('0') + longest << "N# ###.##2"
                                                        << QLatin1Char('0') + longest << "C";
    QTest::newRow("other kind of format") << "1234.5" << "D2" << "1234.5" << "C";
}

void ReportTextTest::numberFormat()
{
    QFETCH(QString, text);
    QFETCH(QString, format);
    QFETCH(QString, expected);
    QFETCH(QString, userLocale);
    // The locale is set for this call only and reset before QCOMPARE, which returns from the slot
    // on failure and would otherwise leave it changed for later rows.
    QLocale::setDefault(QLocale(userLocale));
    const QString formatted = formatReportNumber(text, format);
    QLocale::setDefault(QLocale::c());
    QCOMPARE(formatted, expected);
}

// Builds the test runner without creating an application object.
QTEST_APPLESS_MAIN(ReportTextTest)
#include "ReportTextTest.moc"
