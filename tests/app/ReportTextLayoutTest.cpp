#include "ChildProcess.h"
#include "ProcessMemory.h"

#include "report/ReportPulse.h"
#include "report/ReportTextLayout.h"

#include <QBuffer>
#include <QFontMetrics>
#include <QImage>
#include <QPainter>
#include <QPdfWriter>
#include <QtTest>

#include <functional>

namespace {

// Words, numbers, punctuation and breaks of every kind, over and over: long enough to be laid out
// in many windows, with a word wider than most fields among them.
QString longText(int size, const QString& extra = QString())
{
    const QStringList pieces = {
        QStringLiteral("The wheel"),  QStringLiteral("rolls on"),        QStringLiteral("rail 1,234.56"),
        QStringLiteral("mm;"),         QStringLiteral("state-of-the-art"), QStringLiteral("(conicity)"),
        QStringLiteral("0.25\n"),      QStringLiteral("колесо"),           QStringLiteral("Κωνικότητα,"),
        QStringLiteral("\tgauge"),     QStringLiteral("x2"),               QStringLiteral("  spaced  out"),
        QString(70, QLatin1Char('w')), QStringLiteral("end.\n\n"),         QStringLiteral("e\u0301te\u0301"),
        QStringLiteral("no\u00A0break"), QStringLiteral("hy\u00ADphen"),   QStringLiteral("42%"),
    };
    QString text;
    for (int i = 0; text.size() < size; ++i) {
        text += pieces.at((i * 7) % pieces.size());
        text += i % 13 == 5 ? QStringLiteral(", ") : QStringLiteral(" ");
        if (i == 400)
            text += extra;
    }
    return text;
}

QFont font(const QString& family, int points, bool bold = false, bool italic = false)
{
    QFont font(family);
    font.setPointSize(points);
    font.setBold(bold);
    font.setItalic(italic);
    return font;
}

// A few of every kind the report draws with, and one whose lines are not whole pixels high.
QVector<QFont> fonts()
{
    QFont underlined = font(QStringLiteral("DejaVu Sans"), 14);
    underlined.setUnderline(true);
    QFont unhinted = font(QStringLiteral("DejaVu Serif"), 9);
    unhinted.setPointSizeF(9.3);
    unhinted.setHintingPreference(QFont::PreferNoHinting);
    return {font(QStringLiteral("DejaVu Sans"), 10), unhinted, font(QStringLiteral("DejaVu Serif"), 24, true, true),
            font(QStringLiteral("DejaVu Sans Mono"), 7), underlined};
}

const QVector<int> Alignments = {
    int(Qt::AlignLeft | Qt::AlignTop),
    int(Qt::AlignHCenter | Qt::AlignTop),
    int(Qt::AlignRight | Qt::AlignTop),
    int(Qt::AlignJustify | Qt::AlignTop),
    int(Qt::AlignHCenter | Qt::AlignVCenter),
    int(Qt::AlignRight | Qt::AlignBottom),
};

// The report's PDF at its resolution, and an image at the screen's.
struct Devices
{
    QByteArray pdf;
    QBuffer buffer{&pdf};
    std::unique_ptr<QPdfWriter> writer;
    QImage image{10, 10, QImage::Format_RGB32};

    Devices()
    {
        buffer.open(QIODevice::WriteOnly);
        writer = std::make_unique<QPdfWriter>(&buffer);
        writer->setResolution(600);
    }
    QVector<const QPaintDevice*> all() const { return {writer.get(), &image}; }
};

int qtHeight(const QFont& font, const QPaintDevice* device, int width, int flags, const QString& text)
{
    return QFontMetrics(font, device).boundingRect(QRect(0, 0, width, ReportTextUnbounded), flags, text).height();
}

// Qt's height of a text of millions of characters, which takes it seconds: asked once for the
// same text in the same font and width.
int hugeQtHeight(const QFont& font, const QPaintDevice* device, int width, int flags, const QString& text)
{
    static QString last;
    static int height = 0;
    static QString key;
    const QString now = QStringLiteral("%1 %2 %3 %4").arg(font.toString()).arg(device->logicalDpiY()).arg(width).arg(flags);
    if (text != last || now != key) {
        height = qtHeight(font, device, width, flags, text);
        last = text;
        key = now;
    }
    return height;
}

// How the text was shortened before it was done a line at a time: each try laid the whole
// candidate out.
QString elidedAsBefore(QPainter* painter, const QRect& room, int flags, const QString& text)
{
    const QFontMetrics metrics(painter->font(), painter->device());
    const QSize limit(room.width(), qMax(room.height(), metrics.height()));
    const auto fits = [&](const QString& candidate) {
        const QSize needed =
            painter->boundingRect(QRect(room.topLeft(), QSize(room.width(), ReportTextUnbounded)), flags, candidate)
                .size();
        return needed.width() <= limit.width() && needed.height() <= limit.height();
    };
    if (fits(text))
        return text;
    const auto shortened = [&text](int length) {
        if (length > 0 && text.at(length - 1).isHighSurrogate())
            --length;
        while (length > 0 && text.at(length - 1).isSpace())
            --length;
        return text.left(length) + QChar(0x2026);
    };
    int kept = 0;
    int tooLong = text.size();
    while (tooLong - kept > 1) {
        const int middle = (kept + tooLong) / 2;
        if (fits(shortened(middle)))
            kept = middle;
        else
            tooLong = middle;
    }
    return shortened(kept);
}

QString describe(const QFont& font, int width, int flags)
{
    return QStringLiteral("%1 %2pt, width %3, flags %4").arg(font.family()).arg(font.pointSize()).arg(width).arg(flags, 0, 16);
}

// Long enough to be laid out a line at a time.
constexpr int LongTextSize = 10000;

// The first font in which drawReportText draws ours into room otherwise than Qt's own drawing
// draws qts, described; empty when they look alike in every font (or in every hinted one, whose
// glyphs stand on whole pixels however far along a line).
QString drawnUnlikeQt(const QString& ours, const QString& qts, const QRect& room, int flags, bool hintedOnly = false)
{
    for (const QFont& font : fonts()) {
        if (hintedOnly && font.hintingPreference() == QFont::PreferNoHinting)
            continue;
        QImage expected(600, 400, QImage::Format_RGB32);
        expected.fill(Qt::white);
        QImage drawn = expected;
        {
            QPainter painter(&expected);
            painter.setFont(font);
            painter.drawText(room, flags, qts);
        }
        {
            QPainter painter(&drawn);
            painter.setFont(font);
            drawReportText(&painter, room, flags, ours, drawn.rect());
        }
        if (drawn != expected)
            return describe(font, room.width(), flags);
    }
    return QString();
}


// A pulse that is asked at every step, always goes on, and counts how often it was asked.
struct CountingPulse
{
    CountingPulse() = default;
    CountingPulse(const CountingPulse&) = delete;
    CountingPulse& operator=(const CountingPulse&) = delete;

    int asked = 0;
    ReportPulse pulse{[this]() {
                          ++asked;
                          return true;
                      },
                      0};
};
} // namespace

class ReportTextLayoutTest : public QObject
{
    Q_OBJECT

private slots:
    void heightsAreQtsOwn_data();
    void heightsAreQtsOwn();
    void longHeightsAreQtsOwn_data();
    void longHeightsAreQtsOwn();
    void elidingKeepsItsResult_data();
    void elidingKeepsItsResult();
    void longTextDrawsAsQtDrawsIt_data();
    void longTextDrawsAsQtDrawsIt();
    void wordsWiderThanTheSheetShowAlike_data();
    void wordsWiderThanTheSheetShowAlike();
    void rightToLeftTextIsWholeOnlyWhereShort_data();
    void rightToLeftTextIsWholeOnlyWhereShort();
    void pulseStopsTheWorkInsideAText();
    void pulseStopsARunOnLineBetweenItsParts();
    void hugeTextsWithoutBlanks_data();
    void hugeTextsWithoutBlanks();
    void marksAreLaidOutAFewAtATime_data();
    void marksAreLaidOutAFewAtATime();
};

void ReportTextLayoutTest::heightsAreQtsOwn_data()
{
    QTest::addColumn<QString>("text");

    QTest::newRow("empty") << QString();
    QTest::newRow("one word") << QStringLiteral("Conicity");
    QTest::newRow("sentence") << QStringLiteral("The quick brown fox jumps over the lazy dog.");
    QTest::newRow("word wider than the field") << QString(300, QLatin1Char('w'));
    QTest::newRow("line feeds") << QStringLiteral("first line\nsecond line\r\nthird\n\nfifth\n");
    QTest::newRow("tabs and returns") << QStringLiteral("a\tb\t\tc\rd e");
    QTest::newRow("blanks") << QStringLiteral("   leading and trailing   and    inside   ");
    QTest::newRow("numbers") << QStringLiteral("1,234.56 7.890,12 -3.5e10 (42) 100% $5 0.000001");
    QTest::newRow("hyphens") << QStringLiteral("well-known state-of-the-art co-operation re-re-re-entry");
    QTest::newRow("cyrillic and greek") << QStringLiteral("Коническость колёсной пары — Κωνικότητα τροχού");
    QTest::newRow("hebrew in a left-to-right text") << QStringLiteral("rail שלום עולם wheel 123 מסילה end");
    QTest::newRow("arabic") << QStringLiteral("مرحبا بالعالم ١٢٣ عجلة");
    QTest::newRow("combining marks") << QStringLiteral("e\u0301te\u0301 cafe\u0301 n\u0303o a\u0308\u0304");
    QTest::newRow("outside the basic plane") << QStringLiteral("smile 😀 wave 👋 𝔘𝔫𝔦𝔠𝔬𝔡𝔢 done");
    QTest::newRow("soft hyphens") << QStringLiteral("hyphen\u00ADation super\u00ADcali\u00ADfragi\u00ADlistic");
    QTest::newRow("no-break spaces") << QStringLiteral("no\u00A0break\u00A0here at\u00A0all, none\u00A0at\u00A0all");
    QTest::newRow("length variants") << QStringLiteral("a long first variant\u009Cshort");
    QTest::newRow("ideographs") << QStringLiteral("漢字かな交じり文、句読点。全角ＡＢＣ");
    QTest::newRow("zero-width spaces") << QStringLiteral("a\u200Bb\u200Bc\u200Bdefghij\u200Bklm");
    QTest::newRow("a few thousand characters") << longText(3000);
}

void ReportTextLayoutTest::heightsAreQtsOwn()
{
    QFETCH(QString, text);

    const Devices devices;
    for (const QPaintDevice* device : devices.all()) {
        for (const QFont& font : fonts()) {
            for (const int width : {0, 1, 7, 40, 150, 600, 3000}) {
                for (const int alignment : Alignments) {
                    const int flags = alignment | Qt::TextWordWrap;
                    QCOMPARE(reportTextHeight(font, device, width, flags, text), qtHeight(font, device, width, flags, text));
                }
            }
        }
    }
}

void ReportTextLayoutTest::longHeightsAreQtsOwn_data()
{
    QTest::addColumn<QString>("text");

    QTest::newRow("words and numbers") << longText(60000);
    // Past the letters that read right to left, the rest of the text is laid out whole.
    QTest::newRow("with words read right to left") << longText(60000, QStringLiteral("שלום עולם ١٢٣ "));
    QTest::newRow("numbers only") << QStringLiteral("1.5 ").repeated(12000);
    QTest::newRow("one word") << QString(30000, QLatin1Char('x'));
    QTest::newRow("short lines") << QStringLiteral("ab\n").repeated(15000);
    // Past the length where a window stops growing to find a clean place: windows start where
    // lines start and end between characters, and a word runs on through them, cut where Qt's
    // limit on a line's width cuts it (after some 170,000 of these letters on the sheet).
    QTest::newRow("one word of 250,000 letters") << QString(250000, QLatin1Char('x'));
    QTest::newRow("digits after every blank") << QStringLiteral("1 ").repeated(60000);
    QTest::newRow("letters with combining marks") << QLatin1Char('a') + QStringLiteral("e\u0301").repeated(60000);
    QTest::newRow("pairs of surrogates") << QLatin1Char('a') + QStringLiteral("\U0001D518").repeated(60000);
    QTest::newRow("ideographs") << QStringLiteral("\u6F22\u5B57").repeated(60000);
    QTest::newRow("a word among words")
        << longText(20000) + QString(150000, QLatin1Char('w')) + QLatin1Char(' ') + longText(20000);
    QTest::newRow("hyphens and a long word")
        << QStringLiteral("ab-").repeated(20000) + QString(80000, QLatin1Char('y'))
               + QStringLiteral("-cd").repeated(20000);
    // Longer than a text laid out whole past letters read right to left.
    QTest::newRow("right to left, no blanks") << QStringLiteral("\u05E9\u05DC\u05D5\u05DD").repeated(30000);
    // One character longer than a window's end is looked for: cut between code points.
    QTest::newRow("a letter under 9,500 marks") << QLatin1Char('a') + QString(9500, QChar(0x0301));
    QTest::newRow("a word of letters under 2,500 marks each")
        << (QLatin1Char('a') + QString(2500, QChar(0x0301))).repeated(4);
    // Lines that run on through windows within the room.
    QTest::newRow("zero-width spaces") << QString(70000, QChar(0x200B));
    QTest::newRow("zero-width spaces, then words")
        << QString(70000, QChar(0x200B)) + QStringLiteral("x\u200B").repeated(40) + longText(2000);
    QTest::newRow("tabs") << QString(70000, QLatin1Char('\t'));
    QTest::newRow("tabs, then words") << QString(70001, QLatin1Char('\t')) + longText(2000);
}

void ReportTextLayoutTest::longHeightsAreQtsOwn()
{
    QFETCH(QString, text);

    const Devices devices;
    const QVector<QFont> all = fonts();
    for (const QPaintDevice* device : devices.all()) {
        for (const QFont& font : {all.at(0), all.at(1)}) {
            for (const int width : {90, 2000}) {
                for (const int alignment : {Alignments.at(0), Alignments.at(3)}) {
                    const int flags = alignment | Qt::TextWordWrap;
                    QVERIFY2(reportTextHeight(font, device, width, flags, text) == qtHeight(font, device, width, flags, text),
                             qPrintable(describe(font, width, flags)));
                }
            }
        }
    }
}

void ReportTextLayoutTest::elidingKeepsItsResult_data()
{
    QTest::addColumn<QString>("text");
    QTest::addColumn<QSize>("room");

    QStringList words;
    for (int i = 1; i <= 60; ++i)
        words << QStringLiteral("word%1x").arg(i);
    const QString story = words.join(QLatin1Char(' '));
    QTest::newRow("fits") << QStringLiteral("word1x word2x") << QSize(400, 40);
    QTest::newRow("one line of a story") << story << QSize(400, 30);
    QTest::newRow("three lines of a story") << story << QSize(400, 90);
    QTest::newRow("a word wider than the room") << QString(200, QLatin1Char('w')) << QSize(300, 30);
    QTest::newRow("blanks where it is cut") << QStringLiteral("alpha      beta      gamma      delta") << QSize(120, 20);
    QTest::newRow("line feeds") << QStringLiteral("one\ntwo\nthree\nfour\nfive\nsix") << QSize(200, 50);
    QTest::newRow("room lower than a line") << story << QSize(400, 3);
    QTest::newRow("a long text in a small room") << longText(12000) << QSize(300, 60);
    QTest::newRow("a long text in a page") << longText(12000) << QSize(700, 900);
    // Laid out in windows that start where lines start and end between characters.
    QTest::newRow("a word of 100,000 letters") << QString(100000, QLatin1Char('x')) << QSize(300, 30);
    QTest::newRow("digits after every blank") << QStringLiteral("1 ").repeated(50000) << QSize(300, 60);
    QTest::newRow("words, then a word of 100,000 letters")
        << longText(500) + QString(100000, QLatin1Char('w')) << QSize(700, 900);
}

void ReportTextLayoutTest::elidingKeepsItsResult()
{
    QFETCH(QString, text);
    QFETCH(QSize, room);

    Devices devices;
    QImage image(1000, 1000, QImage::Format_RGB32);
    for (QPaintDevice* device : {static_cast<QPaintDevice*>(devices.writer.get()), static_cast<QPaintDevice*>(&image)}) {
        QPainter painter(device);
        const double scale = device->logicalDpiX() / 96.0;
        const QRect field(QPoint(10, 20) * scale, room * scale);
        for (const QFont& font : fonts()) {
            painter.setFont(font);
            for (const int alignment : Alignments) {
                const int flags = alignment | Qt::TextWordWrap | Qt::TextDontClip;
                QVERIFY2(elideReportText(&painter, field, flags, text) == elidedAsBefore(&painter, field, flags, text),
                         qPrintable(describe(font, field.width(), flags)));
            }
        }
    }
}

void ReportTextLayoutTest::longTextDrawsAsQtDrawsIt_data()
{
    QTest::addColumn<QString>("text");
    QTest::addColumn<QRect>("room"); // on a 600 x 400 image
    QTest::addColumn<int>("alignment");
    // A text that Qt draws as the text shows on the sheet; empty for the text itself.
    QTest::addColumn<QString>("asQtDraws");

    const QString text = longText(30000);
    const QRect tall(15, -2500, 560, 8000);
    QTest::newRow("top, running below") << text << QRect(15, 30, 560, 100) << int(Qt::AlignLeft | Qt::AlignTop) << QString();
    QTest::newRow("centred, running over both edges") << text << tall << int(Qt::AlignHCenter | Qt::AlignVCenter) << QString();
    QTest::newRow("bottom right, running above") << text << QRect(15, 0, 560, 350) << int(Qt::AlignRight | Qt::AlignBottom) << QString();
    QTest::newRow("justified, centred") << text << tall << int(Qt::AlignJustify | Qt::AlignVCenter) << QString();
    QTest::newRow("wholly off the sheet") << text << QRect(15, 20000, 560, 100) << int(Qt::AlignLeft | Qt::AlignTop) << QString();
    QTest::newRow("short lines") << QStringLiteral("ab cd\n").repeated(2000) << tall << int(Qt::AlignLeft | Qt::AlignVCenter) << QString();

    // A word laid out in many windows shows where it meets the sheet: its start, its end or its
    // middle.
    const QString word = QString(300000, QLatin1Char('x'));
    const QRect top(15, 30, 560, 100);
    QTest::newRow("a long word, left") << word << top << int(Qt::AlignLeft | Qt::AlignTop) << QString();
    QTest::newRow("a long word, right") << word << top << int(Qt::AlignRight | Qt::AlignTop) << QString();
    QTest::newRow("a long word, centred") << word << top << int(Qt::AlignHCenter | Qt::AlignVCenter) << QString();
    // Qt cuts the word after some 1,013,000 of these letters at 10 points.
    const QString cut = QString(1100000, QLatin1Char('x'));
    QTest::newRow("a word cut by Qt's limit, left") << cut << top << int(Qt::AlignLeft | Qt::AlignTop) << QString();
    QTest::newRow("a word cut by Qt's limit, right") << cut << top << int(Qt::AlignRight | Qt::AlignBottom) << QString();
    const QString between = longText(800) + QString(100000, QLatin1Char('w')) + QLatin1Char(' ') + longText(2000);
    QTest::newRow("a long word between words, right") << between << top << int(Qt::AlignRight | Qt::AlignTop) << QString();
    QTest::newRow("digits after every blank") << QStringLiteral("1 ").repeated(100000) << tall
                                              << int(Qt::AlignHCenter | Qt::AlignVCenter) << QString();
    // Windows of such words end between characters as the user sees them.
    QTest::newRow("letters with combining marks") << QLatin1Char('a') + QStringLiteral("e\u0301").repeated(100000)
                                                  << top << int(Qt::AlignHCenter | Qt::AlignTop) << QString();
    QTest::newRow("pairs of surrogates") << QStringLiteral("\U0001D518").repeated(100000) << top
                                         << int(Qt::AlignHCenter | Qt::AlignTop) << QString();
    // A window of such a word ends in its middle (after 57,345 code units, the last but one at a
    // step of 8,192 that leaves more than 65,536 after it), which shows centred: the next window
    // starts with a whole character. Around its middle the word looks as a short one of the
    // same characters does, in the fonts whose glyphs stand on whole pixels.
    const QString accented = QLatin1Char('a') + QStringLiteral("e\u0301").repeated(57345);
    QTest::newRow("a window's end on the sheet, combining marks")
        << accented << top << int(Qt::AlignHCenter | Qt::AlignTop) << accented.left(1 + 2 * 201);
}

void ReportTextLayoutTest::longTextDrawsAsQtDrawsIt()
{
    QFETCH(QString, text);
    QFETCH(QRect, room);
    QFETCH(int, alignment);
    QFETCH(QString, asQtDraws);

    const int flags = alignment | Qt::TextWordWrap | Qt::TextDontClip;
    const QString unlike = asQtDraws.isEmpty() ? drawnUnlikeQt(text, text, room, flags)
                                               : drawnUnlikeQt(text, asQtDraws, room, flags, true);
    QVERIFY2(unlike.isEmpty(), qPrintable(unlike));
}

void ReportTextLayoutTest::wordsWiderThanTheSheetShowAlike_data()
{
    QTest::addColumn<int>("alignment");

    QTest::newRow("justified") << int(Qt::AlignJustify | Qt::AlignTop);
    QTest::newRow("justified, centred") << int(Qt::AlignJustify | Qt::AlignVCenter);
    QTest::newRow("left") << int(Qt::AlignLeft | Qt::AlignTop);
}

void ReportTextLayoutTest::wordsWiderThanTheSheetShowAlike()
{
    QFETCH(int, alignment);

    // Justifying the lines around a word of 100,000 letters takes Qt minutes: what it draws is
    // what it draws with a word of 2,000, which runs off the sheet all the same.
    const auto around = [](int letters) {
        return longText(800) + QString(letters, QLatin1Char('w')) + QLatin1Char(' ') + longText(2000);
    };
    const QString drawnWord = around(100000);
    const QString qtsWord = around(2000);
    const QRect room(15, 30, 560, 300);
    const QString unlike = drawnUnlikeQt(drawnWord, qtsWord, room, alignment | Qt::TextWordWrap | Qt::TextDontClip);
    QVERIFY2(unlike.isEmpty(), qPrintable(unlike));
}

void ReportTextLayoutTest::rightToLeftTextIsWholeOnlyWhereShort_data()
{
    QTest::addColumn<QString>("text");
    QTest::addColumn<int>("alignment");
    QTest::addColumn<bool>("whole"); // drawn by Qt in one call, without a step

    // Texts that hold letters read right to left are Qt's whole up to 65,536 characters.
    const int bound = 65536;
    const QString mixed = longText(bound + 1, QStringLiteral("\u05E9\u05DC\u05D5\u05DD \u05E2\u05D5\u05DC\u05DD \u0661\u0662\u0663 "));
    const QString hebrew = QStringLiteral("\u05E9\u05DC\u05D5\u05DD \u05E2\u05D5\u05DC\u05DD, \u05DE\u05E1\u05D9\u05DC\u05D4 "
                                          "123 (\u05D2\u05DC\u05D2\u05DC) rail \u05E7\u05D5\u05E0\u05D9\u05D5\u05EA.\n")
                               .repeated(bound / 40 + 1);
    const int right = int(Qt::AlignRight | Qt::AlignVCenter);
    const int left = int(Qt::AlignLeft | Qt::AlignTop);
    QTest::newRow("words read right to left, at the bound") << mixed.left(bound) << right << true;
    QTest::newRow("words read right to left, one past") << mixed.left(bound + 1) << right << false;
    QTest::newRow("a text read right to left, at the bound") << hebrew.left(bound) << left << true;
    QTest::newRow("a text read right to left, one past") << hebrew.left(bound + 1) << left << false;
    QTest::newRow("a text read right to left, one past, centred")
        << hebrew.left(bound + 1) << int(Qt::AlignHCenter | Qt::AlignVCenter) << false;
}

void ReportTextLayoutTest::rightToLeftTextIsWholeOnlyWhereShort()
{
    QFETCH(QString, text);
    QFETCH(int, alignment);
    QFETCH(bool, whole);

    const int flags = alignment | Qt::TextWordWrap | Qt::TextDontClip;
    const QRect room(15, 30, 560, 300);
    const QString unlike = drawnUnlikeQt(text, text, room, flags);
    QVERIFY2(unlike.isEmpty(), qPrintable(unlike));

    // Laid out in windows, the work asks whether to go on.
    QImage image(600, 400, QImage::Format_RGB32);
    QPainter painter(&image);
    painter.setFont(fonts().first());
    CountingPulse counted;
    drawReportText(&painter, room, flags, text, image.rect(), &counted.pulse);
    QCOMPARE(counted.asked == 0, whole);
}

void ReportTextLayoutTest::pulseStopsTheWorkInsideAText()
{
    // Four megabytes: laid out whole, any of these takes far longer than a few lines do.
    const QString text = longText(4 << 20);
    const QFont plain = fonts().first();
    const Devices devices;
    int asked = 0;
    const auto stopAtOnce = [&asked]() {
        ++asked;
        return false;
    };
    const int flags = Qt::AlignLeft | Qt::AlignTop | Qt::TextWordWrap | Qt::TextDontClip;

    ReportPulse measuring(stopAtOnce, 0);
    QCOMPARE(reportTextHeight(plain, devices.writer.get(), 500, flags, text, &measuring), -1);
    QCOMPARE(asked, 1);

    QImage image(600, 400, QImage::Format_RGB32);
    image.fill(Qt::white);
    const QImage blank = image;
    {
        QPainter painter(&image);
        painter.setFont(plain);
        ReportPulse eliding(stopAtOnce, 0);
        elideReportText(&painter, QRect(10, 10, 500, 300), flags, text, &eliding);
        QCOMPARE(asked, 2);
        QVERIFY(eliding.stopped());

        // Centred: every line must be laid out before the first is placed.
        ReportPulse drawing(stopAtOnce, 0);
        drawReportText(&painter, QRect(10, 10, 500, 300), Qt::AlignHCenter | Qt::AlignVCenter | Qt::TextWordWrap
                           | Qt::TextDontClip, text, image.rect(), &drawing);
        QCOMPARE(asked, 3);
    }
    QCOMPARE(image, blank);
}

void ReportTextLayoutTest::pulseStopsARunOnLineBetweenItsParts()
{
    // One letter under a million marks: a line that runs on through hundreds of parts, all of
    // them on the sheet, each drawn on its own.
    const QString letter = QLatin1Char('a') + QString(1000000, QChar(0x0301));
    QImage image(600, 400, QImage::Format_RGB32);
    image.fill(Qt::white);
    const QImage blank = image;
    QImage whenStopped;
    // Goes on while the text is laid out, and stops once the first part shows.
    ReportPulse drawing(
        [&]() {
            if (image == blank)
                return true;
            whenStopped = image.copy();
            return false;
        },
        0);
    {
        QPainter painter(&image);
        painter.setFont(fonts().first());
        drawReportText(&painter, QRect(10, 10, 500, 300), Qt::AlignLeft | Qt::AlignTop | Qt::TextWordWrap | Qt::TextDontClip,
                       letter, image.rect(), &drawing);
    }
    QVERIFY(!whenStopped.isNull());
    // Nothing is drawn after the stop; the parts left would darken the marks over the letter.
    QCOMPARE(image, whenStopped);
}

void ReportTextLayoutTest::hugeTextsWithoutBlanks_data()
{
    QTest::addColumn<QString>("text");
    // A text that Qt lays out as high as the text, short enough for Qt to lay it out whole;
    // empty for the text itself.
    QTest::addColumn<QString>("asHigh");
    // Whether the text fits the room whole, and whether it leaves a mark.
    QTest::addColumn<bool>("fits");
    QTest::addColumn<bool>("inked");

    // Millions of characters with no place where Qt lays the text out from the same as whole:
    // laid out whole, any of them takes Qt well over 100 MB and seconds without a step.
    QTest::newRow("one word of eight million letters") << QString(1 << 23, QLatin1Char('x')) << QString() << false
                                                       << true;
    // One mark that runs right to left in a text as long, as high as the one before.
    QTest::newRow("eight million letters and a right-to-left mark")
        << QString((1 << 23) - 1, QLatin1Char('x')) + QChar(0x200F) << QString(1 << 23, QLatin1Char('x')) << false
        << true;
    QTest::newRow("digits after every blank") << QStringLiteral("1 ").repeated(1 << 21) << QString() << false << true;
    QTest::newRow("letters with combining marks") << QStringLiteral("e\u0301").repeated(1 << 21) << QString() << false
                                                  << true;
    // One character of a million code units: cut between code points.
    QTest::newRow("one letter under a million marks")
        << QLatin1Char('a') + QString((1 << 20) - 1, QChar(0x0301)) << QLatin1Char('a') + QString(1000, QChar(0x0301))
        << true << true;
    QTest::newRow("one Hebrew letter under a million points")
        << QChar(0x05D0) + QString((1 << 20) - 1, QChar(0x05B7)) << QChar(0x05D0) + QString(1000, QChar(0x05B7)) << true
        << true;
    // Lines that never grow wider than the room.
    QTest::newRow("eight million zero-width spaces") << QString(1 << 23, QChar(0x200B)) << QString(1000, QChar(0x200B))
                                                     << true << false;
    // Qt ends a line of blanks after 4,096 of them: as high as 2,048 empty lines, more than the
    // room holds.
    QTest::newRow("eight million tabs") << QString(1 << 23, QLatin1Char('\t')) << QString(2047, QLatin1Char('\n'))
                                        << false << false;
}

void ReportTextLayoutTest::hugeTextsWithoutBlanks()
{
#if defined(__SANITIZE_ADDRESS__)
    QSKIP("the address sanitizer reserves more address space than the limit allows");
#endif
    QFETCH(QString, text);
    QFETCH(QString, asHigh);
    QFETCH(bool, fits);
    QFETCH(bool, inked);

    const Devices devices;
    const QFont plain = fonts().first();
    const int width = 500;
    const int flags = Qt::AlignLeft | Qt::AlignTop | Qt::TextWordWrap;
    const int expected = hugeQtHeight(plain, devices.writer.get(), width, flags, asHigh.isEmpty() ? text : asHigh);
    QImage image(600, 400, QImage::Format_RGB32);
    image.fill(Qt::white);
    const QImage blank = image;
    {
        // Fonts and the like are loaded before the limit.
        QPainter painter(&image);
        painter.setFont(plain);
        drawReportText(&painter, QRect(10, 10, 500, 300), flags | Qt::TextDontClip, longText(LongTextSize),
                       image.rect());
    }
    image = blank;

    // With its work in windows of bounded size, each a step of the pulse, it takes little
    // memory and is asked whether to go on at least once a megabyte.
    const qint64 asksWanted = text.size() >> 20;
    const int result = testsupport::underAddressSpaceLimit(testsupport::mappedBytes() + (64 << 20), [&] {
        CountingPulse measuring;
        const int height = reportTextHeight(plain, devices.writer.get(), width, flags, text, &measuring.pulse);
        if (height != expected || measuring.asked < asksWanted) {
            qWarning("height %d, Qt's %d; asked %d times", height, expected, measuring.asked);
            return false;
        }

        QPainter painter(&image);
        painter.setFont(plain);
        const QRect room(10, 10, 500, 300);
        const QString elided = elideReportText(&painter, room, flags | Qt::TextDontClip, text);
        const bool shortened = elided.endsWith(QChar(0x2026)) && elided.size() < text.size() / 100
            && text.startsWith(elided.chopped(1));
        if (fits ? elided != text : !shortened) {
            qWarning("shortened to %d characters", int(elided.size()));
            return false;
        }
        // Centred: every line is laid out before the first is placed.
        CountingPulse drawing;
        drawReportText(&painter, room, Qt::AlignHCenter | Qt::AlignVCenter | Qt::TextWordWrap | Qt::TextDontClip, text,
                       image.rect(), &drawing.pulse);
        painter.end();
        if ((image != blank) != inked || drawing.asked < asksWanted) {
            qWarning("drawn: %d; asked %d times", image != blank, drawing.asked);
            return false;
        }
        return true;
    });
    QCOMPARE(result, 1);
}

void ReportTextLayoutTest::marksAreLaidOutAFewAtATime_data()
{
    QTest::addColumn<QString>("text");
    // How often the pulse is asked while the text is measured: once a window.
    QTest::addColumn<int>("windows");

    // One character longer than a text laid out whole: its first window holds the letter and
    // 8,191 marks, every window after it 128 marks without their letter, and the last window the
    // last 1,025 to 1,152 (a window may end at the text's end, which is looked for as far past
    // its 128 marks as any place). Qt shapes marks without their letter in time that may grow as
    // the square of their number (Hebrew points in these fonts): a window of 1,024 of them took
    // nearly four times as long as eight windows of 128.
    const auto letterUnder = [](QChar letter, QChar mark, int marks) { return letter + QString(marks, mark); };
    const int atTheBound = 8191 + 128 * 440 + 1024 + 128; // the last window but one is 128 marks long
    const QChar alef(0x05D0);
    const QChar patah(0x05B7);
    QTest::newRow("a Hebrew letter, the last but one window at the bound")
        << letterUnder(alef, patah, atTheBound) << 1 + 440 + 1;
    QTest::newRow("a Hebrew letter, the last but one window one past")
        << letterUnder(alef, patah, atTheBound + 1) << 1 + 441 + 1;
    QTest::newRow("a Latin letter, the last but one window at the bound")
        << letterUnder(QLatin1Char('a'), QChar(0x0301), atTheBound) << 1 + 440 + 1;
    QTest::newRow("a Latin letter, the last but one window one past")
        << letterUnder(QLatin1Char('a'), QChar(0x0301), atTheBound + 1) << 1 + 441 + 1;
}

void ReportTextLayoutTest::marksAreLaidOutAFewAtATime()
{
    QFETCH(QString, text);
    QFETCH(int, windows);

    const Devices devices;
    const QFont plain = fonts().first();
    const int flags = Qt::AlignLeft | Qt::AlignTop | Qt::TextWordWrap;
    CountingPulse counted;
    const QString asHigh = text.left(1001);
    QCOMPARE(reportTextHeight(plain, devices.writer.get(), 500, flags, text, &counted.pulse),
             qtHeight(plain, devices.writer.get(), 500, flags, asHigh));
    QCOMPARE(counted.asked, windows);
}

QTEST_MAIN(ReportTextLayoutTest)
#include "ReportTextLayoutTest.moc"
