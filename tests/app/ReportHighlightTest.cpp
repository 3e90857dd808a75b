/*
 * Checks how highlighting text is parsed into ReportHighlight parts and how those parts change a
 * font and its colours. The grammar test is data-driven: each row gives a highlighting text, the
 * parts expected from parseReportHighlighting, and how many report warnings a MessageCapture must
 * collect while that text is parsed. laterPartsWin parses one text and applies its parts in order
 * through applyReportHighlight, then checks that each later part overrides an earlier part of the
 * same kind.
 */
#include "ReportTestSupport.h"

#include "report/ReportHighlight.h"

#include <QFont>
#include <QtTest>

using Style = ReportHighlight::Style;
// Lets a QVector<ReportHighlight> be stored as a QTest data column.
Q_DECLARE_METATYPE(QVector<ReportHighlight>)

class ReportHighlightTest : public QObject
{
    Q_OBJECT

private slots:
    void grammar_data();
    void grammar();
    void laterPartsWin();
};

void ReportHighlightTest::grammar_data()
{
    QTest::addColumn<QString>("text");
    QTest::addColumn<QVector<ReportHighlight>>("parts");
    // Number of report warnings the parse must raise, counted by the MessageCapture in grammar.
    QTest::addColumn<int>("warnings");

    const QColor red(255, 0, 0);
    QTest::newRow("empty") << QString() << QVector<ReportHighlight>() << 0;
    // Spacing around ':' and ';' varies from part to part, and the colon inside the quoted 'a:b'
    // must stay in the condition rather than split it.
    QTest::newRow("font styles") << "bold: [y] > 20; italic:[a]; underline : 1;strikeout: x == 'a:b'"
                                 << QVector<ReportHighlight>{{Style::Bold, QColor(), "[y] > 20"},
                                                             {Style::Italic, QColor(), "[a]"},
                                                             {Style::Underline, QColor(), "1"},
                                                             {Style::Strikeout, QColor(), "x == 'a:b'"}}
                                 << 0;
    // A colour is given after '=' in its style's name; the ' : ' of the ternary in the second
    // condition belongs to the condition, not to the separator.
    QTest::newRow("colours") << "fontColor=rgba(255,0,0,255): [y] > 20;backgroundColor = rgba(0,0,255,128) : [y] ? 1 : 0"
                             << QVector<ReportHighlight>{{Style::FontColor, red, "[y] > 20"},
                                                         {Style::BackgroundColor, QColor(0, 0, 255, 128), "[y] ? 1 : 0"}}
                             << 0;
    QTest::newRow("colour name") << "fontColor=red: 1" << QVector<ReportHighlight>{{Style::FontColor, red, "1"}} << 0;
    // A ';' with nothing after it adds no empty part and raises no warning.
    QTest::newRow("trailing separator") << "bold: 1;" << QVector<ReportHighlight>{{Style::Bold, QColor(), "1"}} << 0;
    // Six of the seven parts are malformed and dropped, and six warnings are expected; only the
    // well-formed underline part survives.
    QTest::newRow("unreadable parts are left out")
        << "bolder: 1; bold; italic: ; fontColor: 1; fontColor=rgba(1,2): 1; bold=red: 1; underline: 2"
        << QVector<ReportHighlight>{{Style::Underline, QColor(), "2"}} << 6;
}

void ReportHighlightTest::grammar()
{
    QFETCH(QString, text);
    QFETCH(QVector<ReportHighlight>, parts);
    QFETCH(int, warnings);

    // Collects the report warnings raised while it lives, so only this parse is counted.
    MessageCapture messages;
    const QVector<ReportHighlight> parsed = parseReportHighlighting(text);
    QCOMPARE(parsed, parts);
    QCOMPARE(messages.reportWarnings.size(), warnings);
}

void ReportHighlightTest::laterPartsWin()
{
    QFont font;
    // On Qt's weight scale, 50 is normal and 75 is bold.
    font.setWeight(50);
    QColor fontColor(Qt::black);
    // The background starts fully transparent, so the expected opaque blue can only come from the
    // backgroundColor part.
    QColor background(255, 255, 255, 0);
    for (const ReportHighlight& part :
         parseReportHighlighting("bold: 1; fontColor=rgba(255,0,0,255): 1; fontColor=rgba(0,128,0,255): 1; "
                                 "italic: 1; underline: 1; strikeout: 1; backgroundColor=rgba(0,0,255,255): 1"))
        applyReportHighlight(part, &font, &fontColor, &background);
    QCOMPARE(font.weight(), 75);
    QVERIFY(font.italic() && font.underline() && font.strikeOut());
    // Red is applied first and green second; the later colour wins.
    QCOMPARE(fontColor, QColor(0, 128, 0));
    QCOMPARE(background, QColor(0, 0, 255));
}

QTEST_MAIN(ReportHighlightTest)
#include "ReportHighlightTest.moc"
