/*
 * Tests how the report engine lays out and draws reports. Each test writes an XML template into a
 * fresh temporary directory, prints it to a PDF, and reads back the text, word boxes, pages or a
 * rasterised page image to check placement. Template lengths are quarter millimetres: 1108 units
 * fill the page between its margins, so a 60-unit footer begins at 1048. The diagram tests also
 * build charts directly with buildReportDiagram and paintReportDiagram and compare images pixel by
 * pixel. A few helpers count the questions the engine asks through its setValue signal, or stop
 * chart work through a ReportPulse.
 */
#include "ReportTestSupport.h"

#include "report/ReportBarLabels.h"
#include "report/ReportDiagram.h"
#include "report/ReportEngine.h"
#include "report/ReportPulse.h"
#include "report/ReportTemplate.h"

#include <QFile>
#include <QHash>
#include <QImage>
#include <QPainter>
#include <QPicture>
#include <QSet>
#include <QTemporaryDir>
#include <QtTest>
#include <qcustomplot.h>

#include <functional>

namespace {

// Every page image is rasterised at 100 dots per inch, and pixelsAt converts template units at
// this same resolution, so pixel positions and unit positions agree.
constexpr int Dpi = 100;

// At the resolution every page here is looked at.
int pixelsAt(int units)
{
    return pagePixels(units, Dpi);
}

bool isInk(QRgb pixel)
{
    // A pixel counts as ink when its grey level is below the midpoint of 0..255. Anti-aliased
    // edges lighter than that are ignored.
    return qGray(pixel) < 128;
}

// Words that pdftotext gives back one by one: no two alike, none a part of another.
QStringList numberedWords(int count)
{
    QStringList words;
    // The trailing x keeps word1x from matching inside word10x or word100x. For example,
    // numberedWords(3) gives word1x, word2x and word3x.
    for (int i = 1; i <= count; ++i)
        words << QStringLiteral("word%1x").arg(i);
    return words;
}

QStringList missingWords(const QStringList& words, const QString& text)
{
    // simplified() turns newlines and runs of spaces into single spaces, so splitting on a space
    // gives whole words. An empty text yields one empty entry, and then every word is reported
    // missing.
    const QStringList found = text.simplified().split(QLatin1Char(' '));
    QStringList missing;
    for (const QString& word : words) {
        // The match is on whole words, so a word that was cut short with an ellipsis counts as
        // missing.
        if (!found.contains(word))
            missing << word;
    }
    return missing;
}

bool nearColor(QRgb pixel, const QColor& expected)
{
    // Each channel may differ by at most 8, which absorbs small colour shifts from rendering. A
    // pixel of 250,5,3 still counts as red.
    return qAbs(qRed(pixel) - expected.red()) <= 8 && qAbs(qGreen(pixel) - expected.green()) <= 8
        && qAbs(qBlue(pixel) - expected.blue()) <= 8;
}

// A bar as it came out on the page, in pixels.
struct DrawnBar
{
    // Pixel columns and rows of the bar, all inclusive.
    int left = 0;
    int right = 0;
    int top = 0;
    int bottom = 0;
    // The rows are inclusive, so a bar from row 10 to row 19 is 10 pixels high.
    int height() const { return bottom - top + 1; }
};

// The bars of one colour from left to right: runs of columns that hold the colour.
QVector<DrawnBar> barsOfColor(const QImage& page, const QColor& color)
{
    QVector<DrawnBar> bars;
    bool inBar = false;
    // Scans column by column, so the cost is width times height pixel reads. Bars of the same
    // colour that touch each other, with no empty column between them, merge into one.
    for (int x = 0; x < page.width(); ++x) {
        int top = -1;
        int bottom = -1;
        for (int y = 0; y < page.height(); ++y) {
            if (nearColor(page.pixel(x, y), color)) {
                if (top < 0)
                    top = y;
                bottom = y;
            }
        }
        // A column without the colour ends the current run, so the next coloured column starts a
        // new bar.
        if (top < 0) {
            inBar = false;
            continue;
        }
        if (!inBar)
            bars.append({x, x, top, bottom});
        inBar = true;
        DrawnBar& bar = bars.last();
        bar.right = x;
        // The top and bottom become the extremes over all the run's columns, so a bar with a
        // ragged top reports its highest pixel.
        bar.top = qMin(bar.top, top);
        bar.bottom = qMax(bar.bottom, bottom);
    }
    return bars;
}

QString graph(const QString& color, const QString& value, const QString& caption = QString())
{
    // Attributes are inserted as given, without escaping, so callers pass text that is already
    // escaped for XML, such as "&lt;1 + 2&gt;". With no caption, the attribute is written empty.
    return QStringLiteral(R"t(<graph color="%1" value="%2" caption="%3"/>)t").arg(color, value, caption);
}

// The colour spellings the template reader accepts. The pixel checks use the matching Qt::red,
// Qt::green, Qt::blue and Qt::yellow.
const QString Red = QStringLiteral("rgba(255,0,0,255)");
const QString Green = QStringLiteral("rgba(0,255,0,255)");
const QString Blue = QStringLiteral("rgba(0,0,255,255)");
const QString Yellow = QStringLiteral("rgba(255,255,0,255)");

// A chart drawn as the report records it, straight onto an image of its size.
QImage chartImage(QCustomPlot& plot, const QSize& size)
{
    QImage image(size, QImage::Format_RGB32);
    image.fill(Qt::white);
    // Each setMode call turns on one flag, so vectorized and non-cosmetic drawing are both on, as
    // when the chart is recorded for the report.
    QCPPainter painter(&image);
    painter.setMode(QCPPainter::pmVectorized);
    painter.setMode(QCPPainter::pmNonCosmetic);
    // Draws the plot at exactly the image's size onto a white background, so two plots built alike
    // give images that can be compared pixel by pixel.
    plot.toPainter(&painter, size.width(), size.height());
    return image;
}

// The labels of a chart as they were drawn before, a text item of the plot each, standing where
// the labels stood among the bars.
void labelsToTextItems(QCustomPlot& plot)
{
    QCPLayer* layer = plot.layer(QStringLiteral("main"));
    // The children are copied first because setLayer below reorders the layer's list while the
    // loop runs.
    const QList<QCPLayerable*> members = layer->children();
    for (QCPLayerable* member : members) {
        auto* labels = dynamic_cast<ReportBarLabels*>(member);
        if (!labels) {
            // Moving each other member to the end in turn keeps their order among themselves. It
            // also puts each one after any text items made for labels that came before it. With
            // members A, L and B, the result is A, then the items, then B.
            member->setLayer(layer); // to the end, after what stood before it
            continue;
        }
        // The labels are hidden rather than removed, so the plot keeps them but only the new items
        // draw.
        labels->setVisible(false);
        for (const ReportBarLabels::Label& label : labels->labels()) {
            auto* item = new QCPItemText(&plot); // owned by the plot
            item->setClipToAxisRect(false);
            // Label coordinates are in axis key and value, so each item stands at its bar's top.
            item->position->setCoords(label.key, label.value);
            // A label below zero hangs under its point and the others sit on it. This matches bars
            // growing down for negative values and up for positive ones.
            item->setPositionAlignment(Qt::AlignHCenter | (label.value < 0.0 ? Qt::AlignTop : Qt::AlignBottom));
            item->setTextAlignment(Qt::AlignHCenter);
            item->setFont(labels->font());
            item->setColor(labels->color());
            item->setText(label.text);
        }
    }
}

int differingPixels(const QImage& one, const QImage& other)
{
    // A size mismatch gives -1. That never equals 0 and never passes a "greater than" check, so
    // the comparing tests fail on it.
    if (one.size() != other.size())
        return -1;
    int count = 0;
    for (int y = 0; y < one.height(); ++y) {
        for (int x = 0; x < one.width(); ++x)
            count += one.pixel(x, y) != other.pixel(x, y) ? 1 : 0;
    }
    return count;
}

// A diagram of one graph per row of values, each with a caption.
ReportDiagram diagramOf(const ReportDiagramValues& values, bool autoFill)
{
    // Colours repeat every four graphs, so graph 5 is red again. Only the number of rows in values
    // matters here; the values themselves are passed separately to the builder.
    const QVector<QColor> colors = {Qt::red, Qt::blue, Qt::darkGreen, Qt::magenta};
    ReportDiagram diagram;
    diagram.autoFillData = autoFill;
    for (int g = 0; g < values.size(); ++g)
        diagram.graphs.append({colors.at(g % colors.size()), QString(), QStringLiteral("Graph %1").arg(g + 1)});
    return diagram;
}

// Values that rise and fall over the records, some of them below zero.
QVector<double> wave(int records, double offset)
{
    QVector<double> values(records);
    // The offset is the level the values swing around by 3 either way. wave(7, 0.5) runs from
    // about -2.5 to 3.5, and record 0 is the offset itself.
    for (int record = 0; record < records; ++record)
        values[record] = offset + 3.0 * std::sin(record * 0.7);
    return values;
}

void answerWith(ReportEngine& engine, std::function<QVariant(int recNo, const QString& name)> answer)
{
    // Every setValue signal is answered by overwriting the value with the callback's result. The
    // callback gets copies of the record number and the name, and the last signal argument is
    // ignored. Names it does not know get an invalid QVariant.
    QObject::connect(&engine, &ReportEngine::setValue, [answer](int& recNo, QString& name, QVariant& value, int) {
        value = answer(recNo, name);
    });
}

// Bands of the page-footer tests: the footer begins 1048 units below the top margin, the header
// ends 100 units below it, on a page that holds 1108.
const QString CutFooter = QStringLiteral(
    R"t(<ReportBand type="PageFooter" height="60"><TContainerField left="0" top="20" width="760" height="40" )t"
    R"t(value="Page &lt;Page&gt; of &lt;TotalPages&gt;"/></ReportBand>)t");
// A header 100 units high with one line of text. A band placed after it starts 100 units below the
// top margin.
const QString CutHeader = QStringLiteral(
    R"t(<ReportBand type="PageHeader" height="100"><TContainerField left="0" top="0" width="760" height="40" )t"
    R"t(value="Header &lt;Page&gt;"/></ReportBand>)t");
// A 40-unit summary band. The footer tests expect its word on the second page after a band that
// was cut.
const QString CutSummary = QStringLiteral(
    R"t(<ReportBand type="ReportSummary" height="40"><TContainerField left="0" top="0" width="760" height="40" )t"
    R"t(value="Summary"/></ReportBand>)t");

// Points from the top of a page with 10 mm margins to a template length below the top margin.
double pointsDown(int units)
{
    // 72/25.4 converts millimetres to points, units/4 converts units to millimetres, and 10.01 mm
    // is the top margin. pointsDown(1048) is (10.01 + 262) × 72 / 25.4 ≈ 771.05 pt.
    return (10.01 + units / 4.0) * 72.0 / 25.4;
}

} // namespace

// These let ReportDiagram and ReportDiagramValues go into QTest data columns and come back out
// through QFETCH.
Q_DECLARE_METATYPE(ReportDiagram)
Q_DECLARE_METATYPE(ReportDiagramValues)

class ReportDrawingTest : public QObject
{
    Q_OBJECT

private slots:
    void init();

    void textIsNotClipped_data();
    void textIsNotClipped();
    void elidedTextKeepsToItsField_data();
    void elidedTextKeepsToItsField();
    void autoHeightPushesTheNextBandOntoANewPage_data();
    void autoHeightPushesTheNextBandOntoANewPage();
    void bandTallerThanAPageIsCutAtTheFooter_data();
    void bandTallerThanAPageIsCutAtTheFooter();
    void bandIsCutOnlyPastItsRoom_data();
    void bandIsCutOnlyPastItsRoom();
    void cutBandWarningIsShort_data();
    void cutBandWarningIsShort();
    void growingFooterIsCutAtTheBottomMargin_data();
    void growingFooterIsCutAtTheBottomMargin();
    void pageHeaderGoesToTheNextPageWhenTheTitleLeavesNoRoom_data();
    void pageHeaderGoesToTheNextPageWhenTheTitleLeavesNoRoom();
    void diagramDefinitionIsRead();
    void diagramBarsStandInTheRatioOfTheirValues();
    void diagramFillsItselfFromTheRecords();
    void diagramTexts_data();
    void diagramTexts();
    void diagramGrid();
    void diagramLegendFrameIsWhole_data();
    void diagramLegendFrameIsWhole();
    void autoFilledDiagramsAskEachRecordOncePerPass_data();
    void autoFilledDiagramsAskEachRecordOncePerPass();
    void thousandAutoFilledGraphsInTheDataBand();
    void barLabelsStandWhereTextItemsStood_data();
    void barLabelsStandWhereTextItemsStood();
    void largeChartPlaysAsOnePicture();
    void chartWorkStopsAtThePulse();
    void hundredThousandLabelledRows();

private:
    // Renders bands around a data band that holds one autofilled 760 x 180 diagram of the graphs
    // for each record, counting every question the report asks, by name and record.
    bool renderDataBandDiagram(const QString& graphs, int records, const QString& moreBands,
                               QHash<QString, QVector<int>>* asked);
    // Renders a title band holding one 760 x 500 diagram with the given options and graphs.
    bool renderDiagram(const QString& options, const QString& graphs, int records = 0,
                       std::function<QVariant(int recNo, const QString& name)> answer = nullptr);
    // Every test writes its PDF to the same name inside the current temporary directory.
    QString pdfPath() const { return m_dir->filePath(QStringLiteral("out.pdf")); }

    // Replaced before every test function and every data row, so no output is left over from an
    // earlier run.
    QScopedPointer<QTemporaryDir> m_dir;
};

void ReportDrawingTest::init()
{
    // Resetting deletes the previous directory together with its files.
    m_dir.reset(new QTemporaryDir);
    QVERIFY(m_dir->isValid());
}

void ReportDrawingTest::textIsNotClipped_data()
{
    QTest::addColumn<QString>("alignment");
    // With top alignment, lines grow only downward. Centred lines overflow the 20-unit field both
    // above and below.
    QTest::addColumn<bool>("inkAbove"); // centred text spills over both edges

    QTest::newRow("top") << QString() << false;
    // The attribute names are written exactly as the template reader expects them.
    QTest::newRow("centred") << QStringLiteral(R"t(aligmentH="hCenter" aligmentV="vCenter")t") << true;
}

void ReportDrawingTest::textIsNotClipped()
{
    QFETCH(QString, alignment);
    QFETCH(bool, inkAbove);

    // 14 words of 20 pt in a field 5 mm high: several lines, each taller than the field.
    const QStringList words = numberedWords(14);
    ReportEngine engine;
    QVERIFY(engine.loadReport(writeReportTemplate(*m_dir,
        QStringLiteral(R"t(<ReportBand type="ReportTitle" height="400">)t"
                       R"t(<TContainerField left="0" top="200" width="400" height="20" fontSize="20" value="%1" %2/>)t"
                       R"t(</ReportBand>)t")
            .arg(words.join(QLatin1Char(' ')), alignment))));
    QVERIFY(engine.printPDF(pdfPath()));

    // Every word must come back from the PDF, which shows the text was not cut to the field's box.
    QCOMPARE(missingWords(words, pdfText(pdfPath())), QStringList());

    // Ink well below the field's bottom edge (and, when centred, above its top edge).
    const QImage page = pdfPageImage(pdfPath(), Dpi);
    QVERIFY(!page.isNull());
    const auto inkInRows = [&page](int firstRow, int lastRow) {
        for (int y = firstRow; y <= lastRow; ++y) {
            // Only the field's width is scanned, so nothing drawn elsewhere on the page can count.
            for (int x = pixelsAt(0); x < pixelsAt(400); ++x) {
                if (isInk(page.pixel(x, y)))
                    return true;
            }
        }
        return false;
    };
    // The field spans units 200 to 220. Rows 260 to 300 lie 40 to 80 units below its bottom, and
    // rows 140 to 180 lie 20 to 60 units above its top.
    QVERIFY(inkInRows(pixelsAt(260), pixelsAt(300)));
    QCOMPARE(inkInRows(pixelsAt(140), pixelsAt(180)), inkAbove);
}

void ReportDrawingTest::elidedTextKeepsToItsField_data()
{
    QTest::addColumn<QString>("text");
    // At fontSize 10, a 30-unit field has room for one line and a 60-unit field for three, as the
    // row names say.
    QTest::addColumn<int>("height"); // of the field, in template units
    QTest::addColumn<int>("lines");
    QTest::addColumn<bool>("shortened");

    const QString story = numberedWords(40).join(QLatin1Char(' '));
    QTest::newRow("fits") << QStringLiteral("word1x word2x word3x") << 30 << 1 << false;
    QTest::newRow("room for one line") << story << 30 << 1 << true;
    QTest::newRow("room for three lines") << story << 60 << 3 << true;
    // A single word of 120 letters cannot be broken at a space, so even one line has to end in an
    // ellipsis.
    QTest::newRow("a word wider than the field") << QString(120, QLatin1Char('w')) << 30 << 1 << true;
}

void ReportDrawingTest::elidedTextKeepsToItsField()
{
    QFETCH(QString, text);
    QFETCH(int, height);
    QFETCH(int, lines);
    QFETCH(bool, shortened);

    ReportEngine engine;
    answerWith(engine, [&text](int, const QString& name) {
        // Only [story] is filled in; any other name gets an invalid value.
        return name == QLatin1String("story") ? QVariant(text) : QVariant();
    });
    QVERIFY(engine.loadReport(writeReportTemplate(*m_dir,
        QStringLiteral(R"t(<ReportBand type="ReportTitle" height="400">)t"
                       R"t(<TContainerField left="40" top="200" width="400" height="%1" fontSize="10" value="[story]" )t"
                       R"t(elide="1"/></ReportBand>)t")
            .arg(height))));
    QVERIFY(engine.printPDF(pdfPath()));

    // Every word inside the field, on as many lines as it holds.
    const QVector<PdfWord> words = pdfWords(pdfPath());
    QVERIFY(!words.isEmpty());
    // The same conversion as pointsDown. The field runs from 40 to 440 units across and from 200
    // to 200 plus the row's height down.
    const auto points = [](int units) { return (10.01 + units / 4.0) * 72.0 / 25.4; };
    const QRectF field(QPointF(points(40), points(200)), QPointF(points(440), points(200 + height)));
    QSet<int> lineTops;
    for (const PdfWord& word : words) {
        // Half a point of slack allows for rounding in the reported word boxes.
        QVERIFY2(field.adjusted(-0.5, -0.5, 0.5, 0.5).contains(word.box), qPrintable(word.text));
        // Words on one line share their top, so the number of distinct rounded tops is the number
        // of lines drawn.
        lineTops.insert(qRound(word.box.top()));
    }
    QCOMPARE(lineTops.size(), lines);

    // The text from its beginning, the last word cut short with an ellipsis when it was.
    const QStringList expected = text.split(QLatin1Char(' '));
    QCOMPARE(words.last().text.endsWith(QChar(0x2026)), shortened);
    // Shortened means either fewer words came out, or the last word differs from the text's last
    // word because it was cut.
    QCOMPARE(words.size() < expected.size() || words.last().text != expected.last(), shortened);
    // The last word is not compared, because it may be a cut fragment. Every word before it must
    // match the text in order.
    for (int i = 0; i + 1 < words.size(); ++i)
        QCOMPARE(words.at(i).text, expected.at(i));
}

void ReportDrawingTest::autoHeightPushesTheNextBandOntoANewPage_data()
{
    QTest::addColumn<bool>("autoHeight");
    QTest::addColumn<int>("pages");

    QTest::newRow("fixed height") << false << 1;
    QTest::newRow("auto height") << true << 2;
}

void ReportDrawingTest::autoHeightPushesTheNextBandOntoANewPage()
{
    QFETCH(bool, autoHeight);
    QFETCH(int, pages);

    // The summary fits below the label's 40 units, not below the 200 words grown to their height.
    const QStringList words = numberedWords(200);
    ReportEngine engine;
    answerWith(engine, [&words](int, const QString& name) {
        return name == QLatin1String("story") ? QVariant(words.join(QLatin1Char(' '))) : QVariant();
    });
    QVERIFY(engine.loadReport(writeReportTemplate(*m_dir,
        QStringLiteral(R"t(<ReportBand type="ReportTitle" height="40">)t"
                       R"t(<TContainerField left="0" top="0" width="760" height="40" fontSize="12" value="[story]" )t"
                       R"t(autoHeight="%1"/>)t"
                       R"t(</ReportBand>)t"
                       R"t(<ReportBand type="ReportSummary" height="800">)t"
                       R"t(<TContainerField left="0" top="760" width="760" height="40" value="Summary"/></ReportBand>)t"
                       R"t(<ReportBand type="PageFooter" height="40">)t"
                       R"t(<TContainerField left="0" top="0" width="760" height="40" )t"
                       R"t(value="page &lt;Page&gt; of &lt;TotalPages&gt;"/>)t"
                       R"t(</ReportBand>)t")
            .arg(autoHeight ? 1 : 0))));
    QVERIFY(engine.printPDF(pdfPath()));
    // With a fixed height, the title keeps its 40 units, so the story is clipped to the field, and
    // title and summary share one page.
    QCOMPARE(engine.pageCount(), pages);

    const QStringList text = pdfPages(pdfPath());
    QCOMPARE(text.size(), pages);
    // With either setting, every word of the story is on page 1, because clipping to a fixed field
    // does not drop words from the text layer.
    QCOMPARE(missingWords(words, text.first()), QStringList());
    QVERIFY(text.last().contains(QLatin1String("Summary")));
    for (int page = 1; page <= pages; ++page)
        QVERIFY(text.at(page - 1).contains(QStringLiteral("page %1 of %2").arg(page).arg(pages)));
    if (!autoHeight)
        return;

    // The summary band starts at the top of the new page: its text 760 units below the margin.
    const QString box = runTool(QStringLiteral("pdftotext"), {QStringLiteral("-bbox"), QStringLiteral("-f"),
                                                              QStringLiteral("2"), pdfPath(), QStringLiteral("-")});
    // The regex reads the top edge, in points, of the word "Summary" from pdftotext's box output
    // for page 2 only.
    const QRegularExpressionMatch summary =
        QRegularExpression(QStringLiteral(R"re(yMin="([\d.]+)"[^>]*>Summary<)re")).match(box);
    QVERIFY2(summary.hasMatch(), qPrintable(box));
    const double expectedPoints = (10.01 + 760 / 4.0) * 72.0 / 25.4;
    // 760 units below the top margin is about 567.1 pt. Six points of slack allow for the gap
    // between the field's top and the word's glyph box.
    QVERIFY2(qAbs(summary.captured(1).toDouble() - expectedPoints) < 6.0, qPrintable(summary.captured(1)));
}

void ReportDrawingTest::bandTallerThanAPageIsCutAtTheFooter_data()
{
    QTest::addColumn<QString>("bands");
    QTest::addColumn<int>("records");
    QTest::addColumn<QString>("cutBand");
    // roomTop to roomBottom is where the cut band may draw. For example, 100 to 1048 lies between
    // the header and the footer.
    QTest::addColumn<int>("roomTop"); // template units below the top margin
    QTest::addColumn<int>("roomBottom");
    QTest::addColumn<QStringList>("firstPage"); // lines besides the band's words
    QTest::addColumn<QStringList>("secondPage");

    const QString title = QStringLiteral(R"t(<ReportBand type="ReportTitle" height="40">%1</ReportBand>)t");
    const QString record = QStringLiteral(R"t(<ReportBand type="MasterData" height="40">%1</ReportBand>)t");
    QTest::newRow("title above the footer")
        << title + CutSummary + CutFooter << 0 << QStringLiteral("ReportTitle") << 0 << 1048
        << QStringList{"Page 1 of 2"} << QStringList{"Summary", "Page 2 of 2"};
    QTest::newRow("record between header and footer")
        << CutHeader + record + CutSummary + CutFooter << 1 << QStringLiteral("MasterData") << 100 << 1048
        << QStringList{"Header 1", "Page 1 of 2"} << QStringList{"Header 2", "Summary", "Page 2 of 2"};
    QTest::newRow("title without a footer")
        << title + CutSummary << 0 << QStringLiteral("ReportTitle") << 0 << 1108 << QStringList()
        << QStringList{"Summary"};
}

void ReportDrawingTest::bandTallerThanAPageIsCutAtTheFooter()
{
    QFETCH(QString, bands);
    QFETCH(int, records);
    QFETCH(QString, cutBand);
    QFETCH(int, roomTop);
    QFETCH(int, roomBottom);
    QFETCH(QStringList, firstPage);
    QFETCH(QStringList, secondPage);

    // Twenty thousand words grown to their height: some ten pages of them.
    const QStringList words = numberedWords(20000);
    const QString story = words.join(QLatin1Char(' '));
    ReportEngine engine;
    // Rows without a MasterData band pass 0.
    engine.recordCount << records;
    answerWith(engine, [&story](int, const QString& name) {
        return name == QLatin1String("story") ? QVariant(story) : QVariant();
    });
    QVERIFY(engine.loadReport(writeReportTemplate(*m_dir,
        bands.arg(QStringLiteral(R"t(<TContainerField left="0" top="0" width="760" height="40" fontSize="12" )t"
                                 R"t(value="[story]" autoHeight="1"/>)t")))));
    // Set up before printing so that the warnings raised while printing are collected.
    MessageCapture messages;
    QVERIFY(engine.printPDF(pdfPath()));

    // The pages counted while measuring are the pages drawn, the footer readable on each.
    QCOMPARE(engine.pageCount(), 2);
    const QStringList pages = pdfPages(pdfPath());
    QCOMPARE(pages.size(), 2);
    // The band's text is cut short, perhaps inside a word, with an ellipsis.
    const auto ofTheBand = [](const QString& text) {
        // A cut can land inside a word. A fragment such as "wor…" does not start with "word", so a
        // trailing ellipsis also marks a line as part of the band.
        return text.startsWith(QLatin1String("word")) || text.endsWith(QChar(0x2026));
    };
    QStringList others;
    for (const QString& line : nonEmptyLines(pages.at(0))) {
        if (!ofTheBand(line))
            others << line;
    }
    // Besides the band's text, page 1 holds only the row's header and footer lines, in order.
    QCOMPARE(others, firstPage);
    QCOMPARE(nonEmptyLines(pages.at(1)), secondPage);

    // The band's words stay within its room, from the first on.
    QStringList printed;
    for (const PdfWord& word : pdfWords(pdfPath())) {
        // Only the band's words on page 1 are checked. The second page has only the summary and
        // the page furniture.
        if (word.page != 1 || !ofTheBand(word.text))
            continue;
        QVERIFY2(word.box.top() >= pointsDown(roomTop) - 0.5 && word.box.bottom() <= pointsDown(roomBottom) + 0.5,
                 qPrintable(QStringLiteral("%1 at %2..%3").arg(word.text).arg(word.box.top()).arg(word.box.bottom())));
        printed << word.text;
    }
    // More than 100 words shows the band filled its room. Fewer than 20000 shows it was cut.
    QVERIFY2(printed.size() > 100 && printed.size() < words.size(), qPrintable(QString::number(printed.size())));
    QVERIFY2(printed.last().endsWith(QChar(0x2026)), qPrintable(printed.last()));
    // After the ellipsis is removed, the last entry is a prefix of some word, so it is left out of
    // the comparison below.
    printed.last().chop(1);
    QVERIFY(printed.mid(0, printed.size() - 1) == words.mid(0, printed.size() - 1));

    // One warning says which band and field were cut, and how much of the text is not printed.
    // The text is measured only until it is known to pass a whole page: the band is at least a
    // line higher than its page, where the whole text would be some ten pages high.
    QCOMPARE(messages.reportWarnings.size(), 1);
    const QString warning = messages.reportWarnings.first();
    const QRegularExpressionMatch said =
        QRegularExpression(QStringLiteral("^template\\.xml, page 1, %1 band: the band is at least ([\\d.]+) mm high but "
                                          "the page has room for ([\\d.]+) mm of it; its lower ([\\d.]+) mm or more "
                                          "are not printed; field 1 \"\\[story\\]\" shows (\\d+) of its (\\d+) "
                                          "characters$")
                               .arg(cutBand))
            .match(warning);
    QVERIFY2(said.hasMatch(), qPrintable(warning));
    // The room is the row's span in millimetres. For the title row that is 1048 / 4 = 262 mm.
    QCOMPARE(said.captured(2).toDouble(), (roomBottom - roomTop) / 4.0);
    // The part left unprinted is the measured height minus the room, in the same rounding as the
    // message.
    QCOMPARE(said.captured(1).toDouble() - said.captured(2).toDouble(), said.captured(3).toDouble());
    // Measuring stops shortly after the room is passed. For the title row, the reported height
    // lies above 262 mm and at most 272 mm.
    QVERIFY2(said.captured(1).toDouble() > (roomBottom - roomTop) / 4.0
                 && said.captured(1).toDouble() <= (roomBottom + 40) / 4.0,
             qPrintable(said.captured(1)));
    // The total counts every character of the story, including the spaces between words.
    QCOMPARE(said.captured(5).toInt(), story.size());
    // The shown count covers the printed words with their spaces and the fragment before its
    // ellipsis. So the story's first characters equal the printed text joined by spaces.
    QCOMPARE(story.left(said.captured(4).toInt()), printed.join(QLatin1Char(' ')));
}

void ReportDrawingTest::bandIsCutOnlyPastItsRoom_data()
{
    QTest::addColumn<QString>("bands");
    QTest::addColumn<int>("records");
    // An empty warning means the row expects the warnings list to be empty.
    QTest::addColumn<QString>("warning"); // empty: none

    // A band of fixed height whose last line of text touches its bottom.
    const auto band = [](const char* kind, int height) {
        // The field's top is the band's height minus 40, so its 40-unit bottom edge meets the
        // band's bottom.
        return QStringLiteral(R"t(<ReportBand type="%1" height="%2"><TContainerField left="0" top="%3" width="760" )t"
                              R"t(height="40" fontSize="10" value="Last line"/></ReportBand>)t")
            .arg(QLatin1String(kind))
            .arg(height)
            .arg(height - 40);
    };
    // The warnings here carry no field clause.
    const QString cut = QStringLiteral("template.xml, page 1, %1 band: the band is %2 mm high but the page has room "
                                       "for %3 mm of it; its lower 0.25 mm are not printed");
    // 1048 units is exactly the room above the footer. One unit more is 262.25 mm against 262 mm
    // of room, which leaves 0.25 mm unprinted.
    QTest::newRow("title filling the room above the footer") << band("ReportTitle", 1048) + CutFooter << 0 << QString();
    QTest::newRow("title a unit taller")
        << band("ReportTitle", 1049) + CutFooter << 0 << cut.arg("ReportTitle", "262.25", "262");
    // Header 100 plus record 948 reaches the footer's 1048. At 949 units the band is 237.25 mm
    // high with 237 mm of room.
    QTest::newRow("record filling the room between header and footer")
        << CutHeader + band("MasterData", 948) + CutFooter << 1 << QString();
    QTest::newRow("record a unit taller")
        << CutHeader + band("MasterData", 949) + CutFooter << 1 << cut.arg("MasterData", "237.25", "237");
    // 1108 units is the whole page between the margins, or 277 mm.
    QTest::newRow("title filling the page without a footer") << band("ReportTitle", 1108) << 0 << QString();
    QTest::newRow("title a unit taller than the page")
        << band("ReportTitle", 1109) << 0 << cut.arg("ReportTitle", "277.25", "277");
}

void ReportDrawingTest::bandIsCutOnlyPastItsRoom()
{
    QFETCH(QString, bands);
    QFETCH(int, records);
    QFETCH(QString, warning);

    ReportEngine engine;
    engine.recordCount << records;
    QVERIFY(engine.loadReport(writeReportTemplate(*m_dir, bands)));
    MessageCapture messages;
    QVERIFY(engine.printPDF(pdfPath()));

    // The list must be exactly as expected: empty, or that one warning.
    QCOMPARE(messages.reportWarnings, warning.isEmpty() ? QStringList() : QStringList{warning});
    // The band's last line is printed whole either way, and the footer below it.
    QCOMPARE(engine.pageCount(), 1);
    const QStringList lines = nonEmptyLines(pdfPages(pdfPath()).value(0));
    // Even a band one unit too tall keeps its last line, because only a quarter millimetre below
    // the text is lost.
    QVERIFY2(lines.contains(QLatin1String("Last line")), qPrintable(lines.join(QLatin1Char('\n'))));
    if (bands.contains(QLatin1String("PageFooter")))
        QCOMPARE(lines.last(), QStringLiteral("Page 1 of 1"));
}

void ReportDrawingTest::cutBandWarningIsShort_data()
{
    QTest::addColumn<int>("height"); // of the band
    // The field sits at the bottom of a 2000-unit band, far below the page, so none of it shows.
    QTest::addColumn<QString>("value"); // of its one field, which lies below the page
    QTest::addColumn<QString>("warning");

    // The band is cut at the bottom margin, 1108 units below the top one.
    const QString cut = QStringLiteral("template.xml, page 1, ReportTitle band: the band is %1 mm high but the page "
                                       "has room for 277 mm of it; its lower %2 mm are not printed; field 1 \"%3\" "
                                       "shows 0 of its %4 characters");
    // Up to 80 characters of a field's value are quoted whole.
    const QString atBound(80, QLatin1Char('q'));
    QTest::newRow("a field of as many characters as are quoted")
        << 2000 << atBound << cut.arg("500", "223", atBound, "80");
    // At 81 characters, the quote keeps the first 80 and adds an ellipsis, while the count still
    // says 81.
    QTest::newRow("a field of one character more")
        << 2000 << atBound + QLatin1Char('r') << cut.arg("500", "223", atBound + QChar(0x2026), "81");
    QStringList words;
    for (int i = 1; i <= 20000; ++i)
        words << QStringLiteral("word%1x").arg(i);
    // The first .arg fills the height, the cut and the quote. The second fills the character
    // count, which is the joined text's full length.
    QTest::newRow("a remark of 20,000 words")
        << 2000 << words.join(QLatin1Char(' '))
        << cut.arg("500", "223", words.join(QLatin1Char(' ')).left(80) + QChar(0x2026)).arg(words.join(' ').size());
    // Quarter millimetres in plain millimetres, however high.
    QTest::newRow("the highest band") << 100000 << QStringLiteral("x") << cut.arg("25000", "24723", "x", "1");
    QTest::newRow("a quarter millimetre lower") << 99999 << QStringLiteral("x")
                                                << cut.arg("24999.75", "24722.75", "x", "1");
}

void ReportDrawingTest::cutBandWarningIsShort()
{
    QFETCH(int, height);
    QFETCH(QString, value);
    QFETCH(QString, warning);

    ReportEngine engine;
    QVERIFY(engine.loadReport(writeReportTemplate(*m_dir,
        QStringLiteral(R"t(<ReportBand type="ReportTitle" height="%1"><TContainerField left="0" top="%2" )t"
                       R"t(width="760" height="40" value="%3"/></ReportBand>)t")
            .arg(height)
            .arg(height - 40)
            .arg(value.toHtmlEscaped()))));
    MessageCapture messages;
    QVERIFY(engine.printPDF(pdfPath()));

    QCOMPARE(messages.reportWarnings, QStringList{warning});
    // The engine also reports the cut through its own count and first message, matching the
    // warning word for word.
    QCOMPARE(engine.cutBands(), 1);
    QCOMPARE(engine.firstCutBand(), warning);
}

void ReportDrawingTest::growingFooterIsCutAtTheBottomMargin_data()
{
    QTest::addColumn<int>("words");
    QTest::addColumn<bool>("cut");

    // Three words fit on one line of the 60-unit footer. Twenty thousand words grow it far past
    // the bottom margin.
    QTest::newRow("a line that fits") << 3 << false;
    QTest::newRow("twenty thousand words") << 20000 << true;
}

void ReportDrawingTest::growingFooterIsCutAtTheBottomMargin()
{
    QFETCH(int, words);
    QFETCH(bool, cut);

    // The footer begins 60 units above the bottom margin; its text grows it downwards.
    const QStringList story = numberedWords(words);
    ReportEngine engine;
    answerWith(engine, [&story](int, const QString& name) {
        return name == QLatin1String("story") ? QVariant(story.join(QLatin1Char(' '))) : QVariant();
    });
    QVERIFY(engine.loadReport(writeReportTemplate(*m_dir,
        QStringLiteral(R"t(<ReportBand type="ReportTitle" height="40"><TContainerField left="0" top="0" width="760" )t"
                       R"t(height="40" value="Title"/></ReportBand>)t"
                       R"t(<ReportBand type="PageFooter" height="60"><TContainerField left="0" top="0" width="760" )t"
                       R"t(height="40" fontSize="12" value="[story]" autoHeight="1"/></ReportBand>)t"))));
    MessageCapture messages;
    QVERIFY(engine.printPDF(pdfPath()));

    QCOMPARE(engine.pageCount(), 1);
    // The footer grows on the only page. It is cut there rather than moved to another page.
    QCOMPARE(engine.cutBands(), cut ? 1 : 0);
    QCOMPARE(messages.reportWarnings.size(), cut ? 1 : 0);
    if (cut)
        QVERIFY2(messages.reportWarnings.first().startsWith(
                     QLatin1String("template.xml, page 1, PageFooter band: the band is at least ")),
                 qPrintable(messages.reportWarnings.first()));
    // The footer's words from the first on, none below the bottom margin.
    QStringList printed;
    for (const PdfWord& word : pdfWords(pdfPath())) {
        // The title is the only word not in the footer.
        if (word.text == QLatin1String("Title"))
            continue;
        // From the footer's top at 1048 units down to the bottom margin at 1108 units.
        QVERIFY2(word.box.top() >= pointsDown(1048) - 0.5 && word.box.bottom() <= pointsDown(1108) + 0.5,
                 qPrintable(QStringLiteral("%1 at %2..%3").arg(word.text).arg(word.box.top()).arg(word.box.bottom())));
        printed << word.text;
    }
    QVERIFY(!printed.isEmpty());
    if (!cut) {
        // When nothing is cut, the footer shows the whole story, word for word.
        QCOMPARE(printed, story);
        return;
    }
    QVERIFY2(printed.last().endsWith(QChar(0x2026)), qPrintable(printed.last()));
    // When cut, every word before the last matches the story in order, and the last ends with an
    // ellipsis.
    QVERIFY(printed.mid(0, printed.size() - 1) == story.mid(0, printed.size() - 1));
}

void ReportDrawingTest::pageHeaderGoesToTheNextPageWhenTheTitleLeavesNoRoom_data()
{
    QTest::addColumn<int>("titleHeight");
    QTest::addColumn<QStringList>("firstPage");
    QTest::addColumn<QStringList>("secondPage"); // empty: no second page
    QTest::addColumn<int>("warnings");

    // Title 948 plus header 100 reaches exactly the footer's top at 1048, so the header still fits
    // on page 1.
    QTest::newRow("room for the header") << 948 << QStringList{"Title", "Header 1", "Page 1 of 1"} << QStringList()
                                         << 0;
    // One unit more and the header goes to page 2, showing that page's number. Nothing is cut, so
    // there is no warning.
    QTest::newRow("a unit too little") << 949 << QStringList{"Title", "Page 1 of 2"}
                                       << QStringList{"Header 2", "Page 2 of 2"} << 0;
    // A title longer than the page is cut at the footer with one warning, and the header starts
    // page 2.
    QTest::newRow("title cut at the footer") << 2000 << QStringList{"Title", "Page 1 of 2"}
                                             << QStringList{"Header 2", "Page 2 of 2"} << 1;
}

void ReportDrawingTest::pageHeaderGoesToTheNextPageWhenTheTitleLeavesNoRoom()
{
    QFETCH(int, titleHeight);
    QFETCH(QStringList, firstPage);
    QFETCH(QStringList, secondPage);
    QFETCH(int, warnings);

    ReportEngine engine;
    QVERIFY(engine.loadReport(writeReportTemplate(*m_dir,
        QStringLiteral(R"t(<ReportBand type="ReportTitle" height="%1"><TContainerField left="0" top="0" width="760" )t"
                       R"t(height="40" value="Title"/></ReportBand>)t")
                .arg(titleHeight)
            + CutHeader + CutFooter)));
    MessageCapture messages;
    QVERIFY(engine.printPDF(pdfPath()));

    QCOMPARE(messages.reportWarnings.size(), warnings);
    const QStringList pages = pdfPages(pdfPath());
    // An empty secondPage means the row expects a single page.
    QCOMPARE(pages.size(), secondPage.isEmpty() ? 1 : 2);
    QCOMPARE(engine.pageCount(), pages.size());
    // Lines are compared in order, so the header must come after the title and before the footer.
    QCOMPARE(nonEmptyLines(pages.at(0)), firstPage);
    if (!secondPage.isEmpty())
        QCOMPARE(nonEmptyLines(pages.at(1)), secondPage);
}

bool ReportDrawingTest::renderDiagram(const QString& options, const QString& graphs, int records,
                                      std::function<QVariant(int recNo, const QString& name)> answer)
{
    ReportEngine engine;
    // Templates without a data band get 0 records.
    engine.recordCount << records;
    // Without a callback, no slot is connected, so every name goes unanswered.
    if (answer)
        answerWith(engine, answer);
    // A 600-unit title band with one 760 × 500 diagram at its top-left corner. Options become
    // attributes of the field, and graphs become its children.
    const QString path = writeReportTemplate(*m_dir,
        QStringLiteral(R"t(<ReportBand type="ReportTitle" height="600">)t"
                       R"t(<TContainerField type="diagram" left="0" top="0" width="760" height="500" %1>)t"
                       R"t(%2</TContainerField>)t"
                       R"t(</ReportBand>)t")
            .arg(options, graphs));
    // Fails on either step. The engine is local, so each call starts from a fresh engine.
    return engine.loadReport(path) && engine.printPDF(pdfPath());
}

void ReportDrawingTest::diagramDefinitionIsRead()
{
    ReportTemplate report;
    // Each flag is spelled in a different way, so the check covers which spellings mean true.
    QVERIFY(report.parse(QStringLiteral(
        R"t(<Reports><Report pageWidth="840" pageHeight="1188"><ReportBand type="ReportSummary" height="500">)t"
        R"t(<TContainerField type="diagram" name="wear" caption="Wear" autoFillData="1" showCaption="1" )t"
        R"t(showGraphCaption="0" showPercent="true" showLegend="1" showGrid="yes">)t"
        R"t(<graph color="rgba(255,0,0,255)" value="[y]" caption="Left"/><any value="3.5"/></TContainerField>)t"
        R"t(</ReportBand></Report></Reports>)t").toUtf8()));
    const ReportField& field = report.pages().first().band(ReportBandKind::ReportSummary)->fields.first();
    QCOMPARE(field.kind, ReportField::Kind::Diagram);
    const ReportDiagram& diagram = field.diagram;
    QCOMPARE(diagram.name, QStringLiteral("wear"));
    QCOMPARE(diagram.caption, QStringLiteral("Wear"));
    QVERIFY(diagram.autoFillData);
    QVERIFY(diagram.showCaption);
    QVERIFY(!diagram.showGraphCaption);
    QVERIFY(diagram.showPercent);
    QVERIFY(diagram.showLegend);
    // "1" and "true" are read as true. "yes" is not, so the grid stays off.
    QVERIFY(!diagram.showGrid); // neither "1" nor "true"
    QCOMPARE(diagram.graphs.size(), 2);
    QCOMPARE(diagram.graphs.at(0).color, QColor(Qt::red));
    QCOMPARE(diagram.graphs.at(0).value, QStringLiteral("[y]"));
    QCOMPARE(diagram.graphs.at(0).caption, QStringLiteral("Left"));
    // A child element of any name is read as a graph. This one gives no colour and so is black.
    QCOMPARE(diagram.graphs.at(1).color, QColor(Qt::black));
    QCOMPARE(diagram.graphs.at(1).value, QStringLiteral("3.5"));
}

void ReportDrawingTest::diagramBarsStandInTheRatioOfTheirValues()
{
    // The yellow graph's value is no number: it has no bar.
    QVERIFY(renderDiagram(QString(), graph(Red, QStringLiteral("1")) + graph(Green, QStringLiteral("[two]"))
                                         + graph(Blue, QStringLiteral("&lt;1 + 2&gt;"))
                                         + graph(Yellow, QStringLiteral("[none]")),
                          0, [](int, const QString& name) {
                              return name == QLatin1String("two") ? QVariant(2) : QVariant();
                          }));
    const QImage page = pdfPageImage(pdfPath(), Dpi);
    QVERIFY(!page.isNull());

    const QVector<DrawnBar> red = barsOfColor(page, Qt::red);
    const QVector<DrawnBar> green = barsOfColor(page, Qt::green);
    const QVector<DrawnBar> blue = barsOfColor(page, Qt::blue);
    QCOMPARE(red.size(), 1);
    QCOMPARE(green.size(), 1);
    QCOMPARE(blue.size(), 1);
    QVERIFY(barsOfColor(page, Qt::yellow).isEmpty());

    // Inside the field, side by side in graph order, on one base line.
    QVERIFY(red.first().left >= pixelsAt(0) && blue.first().right <= pixelsAt(760));
    QVERIFY(red.first().bottom <= pixelsAt(500));
    QVERIFY(red.first().right < green.first().left && green.first().right < blue.first().left);
    // A shared baseline within one pixel means all bars grow from the same zero line.
    QVERIFY(qAbs(red.first().bottom - blue.first().bottom) <= 1);
    const int unit = red.first().height();
    // The 1-unit bar must be over 50 pixels high, so the 3-pixel tolerance below is small next to
    // the heights being compared.
    QVERIFY2(unit > 50, qPrintable(QString::number(unit)));
    QVERIFY2(qAbs(green.first().height() - 2 * unit) <= 3, qPrintable(QString::number(green.first().height())));
    QVERIFY2(qAbs(blue.first().height() - 3 * unit) <= 3, qPrintable(QString::number(blue.first().height())));
}

void ReportDrawingTest::diagramFillsItselfFromTheRecords()
{
    // y rises and z falls over three records; y is named bare, z as a placeholder. The graphs have
    // no captions, so the legend has nothing to show and takes no room.
    QStringList asked;
    QVERIFY(renderDiagram(QStringLiteral(R"t(autoFillData="1" showLegend="1")t"),
                          graph(Red, QStringLiteral("y")) + graph(Blue, QStringLiteral("[z]")), 3,
                          [&asked](int recNo, const QString& name) {
                              asked << QStringLiteral("%1:%2").arg(name).arg(recNo);
                              // y answers 1, 2 and 3 for records 0 to 2, and z answers 3, 2 and 1.
                              // Both are asked by their bare name, without brackets.
                              return QVariant(name == QLatin1String("y") ? recNo + 1 : 3 - recNo);
                          }));
    for (int recNo = 0; recNo < 3; ++recNo) {
        QVERIFY(asked.contains(QStringLiteral("y:%1").arg(recNo)));
        QVERIFY(asked.contains(QStringLiteral("z:%1").arg(recNo)));
    }

    const QImage page = pdfPageImage(pdfPath(), Dpi);
    const QVector<DrawnBar> red = barsOfColor(page, Qt::red);
    const QVector<DrawnBar> blue = barsOfColor(page, Qt::blue);
    // One bar per record for each graph. barsOfColor keeps the colours apart even where a red and
    // a blue bar touch.
    QCOMPARE(red.size(), 3);
    QCOMPARE(blue.size(), 3);
    const int unit = red.first().height();
    QVERIFY(unit > 30);
    // The bars reach past 600 of the 760 units, so the empty legend has left them the width.
    QVERIFY(blue.last().right > pixelsAt(600));
    for (int recNo = 0; recNo < 3; ++recNo) {
        // Each record's two bars stand together, the first graph's on the left.
        QVERIFY(red.at(recNo).right <= blue.at(recNo).left);
        QVERIFY(red.at(recNo).left < blue.at(recNo).left);
        if (recNo > 0)
            QVERIFY(blue.at(recNo - 1).right < red.at(recNo).left);
        QVERIFY(qAbs(red.at(recNo).height() - (recNo + 1) * unit) <= 3);
        QVERIFY(qAbs(blue.at(recNo).height() - (3 - recNo) * unit) <= 3);
    }
}

void ReportDrawingTest::diagramTexts_data()
{
    QTest::addColumn<QString>("options");
    QTest::addColumn<QStringList>("shown");
    QTest::addColumn<QStringList>("hidden");
    QTest::addColumn<QString>("gamma"); // the value of the third bar

    const QStringList captions = {"Alpha", "Beta", "Gamma"};
    // Values 1, 2 and 3 sum to 6, so 1/6 shows as 16.7%, 2/6 as 33.3% and 3/6 as 50.0%.
    const QStringList percents = {"16.7%", "33.3%", "50.0%"};
    const QString title = QStringLiteral("Wear");
    const QString three = QStringLiteral("3");
    // With no options, none of the captions, shares or title appear. Only the axis numbers may
    // show.
    QTest::newRow("no options") << QString() << QStringList() << captions + percents + QStringList{title} << three;
    QTest::newRow("caption") << QStringLiteral(R"t(showCaption="1")t") << QStringList{title} << captions + percents
                             << three;
    QTest::newRow("graph captions") << QStringLiteral(R"t(showGraphCaption="1")t") << captions
                                    << percents + QStringList{title} << three;
    QTest::newRow("percent") << QStringLiteral(R"t(showPercent="1")t") << percents << captions + QStringList{title}
                             << three;
    QTest::newRow("legend") << QStringLiteral(R"t(showLegend="1")t") << captions << percents + QStringList{title}
                            << three;
    QTest::newRow("everything") << QStringLiteral(
        R"t(showCaption="1" showGraphCaption="1" showPercent="1" showLegend="1" showGrid="1")t")
                                << captions + percents + QStringList{title} << QStringList() << three;
    // A bar below zero has its share of the sum of all bars' sizes, without a sign.
    QTest::newRow("percent, a bar below zero") << QStringLiteral(R"t(showPercent="1")t") << percents
                                               << captions + QStringList{title, QStringLiteral("-50.0%")}
                                               << QStringLiteral("-3");
}

void ReportDrawingTest::diagramTexts()
{
    QFETCH(QString, options);
    QFETCH(QStringList, shown);
    QFETCH(QStringList, hidden);
    QFETCH(QString, gamma);

    QVERIFY(renderDiagram(QStringLiteral(R"t(caption="Wear" fontSize="12" %1)t").arg(options),
                          graph(Red, QStringLiteral("1"), QStringLiteral("Alpha"))
                              + graph(Green, QStringLiteral("2"), QStringLiteral("Beta"))
                              + graph(Blue, gamma, QStringLiteral("Gamma"))));
    // Matching on single words keeps "Beta" from being found inside another word.
    const QStringList words = pdfText(pdfPath()).simplified().split(QLatin1Char(' '));
    for (const QString& text : shown)
        QVERIFY2(words.contains(text), qPrintable(text));
    for (const QString& text : hidden)
        QVERIFY2(!words.contains(text), qPrintable(text));

    // Every text stays inside the field, the label of the tallest bar too.
    const auto points = [](int units) { return (10.01 + units / 4.0) * 72.0 / 25.4; };
    const QString box = runTool(QStringLiteral("pdftotext"), {QStringLiteral("-bbox"), pdfPath(), QStringLiteral("-")});
    const QRegularExpression word(
        QStringLiteral(R"re(xMin="([\d.]+)" yMin="([\d.]+)" xMax="([\d.]+)" yMax="([\d.]+)">([^<]+)<)re"));
    for (auto match = word.globalMatch(box); match.hasNext();) {
        const QRegularExpressionMatch found = match.next();
        // Names the word and its top edge in the failure message.
        const QString where = found.captured(5) + QLatin1Char(' ') + found.captured(2);
        QVERIFY2(found.captured(1).toDouble() >= points(0) && found.captured(3).toDouble() <= points(760),
                 qPrintable(where));
        // The field runs from 0 to 500 units down, so a label above the tallest bar must not rise
        // out of it.
        QVERIFY2(found.captured(2).toDouble() >= points(0) && found.captured(4).toDouble() <= points(500),
                 qPrintable(where));
    }
}

void ReportDrawingTest::diagramGrid()
{
    // Grid lines are light grey; without them only the edges of the axis texts are.
    const auto greyPixels = [this](bool grid) {
        // Both runs draw the same two bars, with the grid on in one and off in the other.
        if (!renderDiagram(grid ? QStringLiteral(R"t(showGrid="1")t") : QString(),
                           graph(Red, QStringLiteral("1")) + graph(Blue, QStringLiteral("4"))))
            return -1;
        const QImage page = pdfPageImage(pdfPath(), Dpi);
        int count = 0;
        for (int y = pixelsAt(0); y < pixelsAt(500); ++y) {
            for (int x = pixelsAt(0); x < pixelsAt(760); ++x) {
                const QRgb pixel = page.pixel(x, y);
                // Only neutral greys between 150 and 240 are counted: lighter than text ink and
                // darker than white.
                if (qRed(pixel) == qGreen(pixel) && qGreen(pixel) == qBlue(pixel) && qRed(pixel) > 150
                    && qRed(pixel) < 240)
                    ++count;
            }
        }
        return count;
    };
    const int without = greyPixels(false);
    const int with = greyPixels(true);
    QVERIFY(without >= 0);
    // The grid must add over 500 such pixels, more than the axis texts' edges can vary.
    QVERIFY2(with > without + 500, qPrintable(QStringLiteral("%1 %2").arg(with).arg(without)));
}

void ReportDrawingTest::diagramLegendFrameIsWhole_data()
{
    // A scale of 4 lays the chart out at the picture's resolution and paints it four times finer.
    QTest::addColumn<int>("scale"); // device pixels per pixel of the chart's layout
    QTest::addColumn<bool>("caption");

    QTest::newRow("screen") << 1 << false;
    QTest::newRow("screen, with caption") << 1 << true;
    QTest::newRow("four times finer") << 4 << false;
}

void ReportDrawingTest::diagramLegendFrameIsWhole()
{
    QFETCH(int, scale);
    QFETCH(bool, caption);

    ReportDiagram diagram;
    diagram.caption = QStringLiteral("Wear");
    diagram.showCaption = caption;
    diagram.showLegend = true;
    diagram.graphs = {{Qt::red, QStringLiteral("1"), QStringLiteral("Alpha")},
                      {Qt::blue, QStringLiteral("2"), QStringLiteral("Beta")}};

    // The chart is laid out at the resolution of a picture and played back at the image's.
    QImage image(QSize(640, 440) * scale, QImage::Format_RGB32);
    // dots per metre = logical dpi × scale / 0.0254 m per inch. With 96 dpi and scale 4, that is
    // about 15118.
    const int dotsPerMetre = qRound(QPicture().logicalDpiX() * scale / 0.0254);
    image.setDotsPerMeterX(dotsPerMetre);
    image.setDotsPerMeterY(dotsPerMetre);
    image.fill(Qt::white);
    // The field is inset 20 pixels at the chart's scale, which leaves a white border to check for
    // stray ink.
    const QRect field(QPoint(20, 20) * scale, QSize(600, 400) * scale);
    {
        QPainter painter(&image);
        // One value per graph. Red stands for 1 and blue for 2.
        paintReportDiagram(&painter, field, diagram, {{1.0}, {2.0}}, QFont(), Qt::black);
    }

    // Anything darker than grey 192 counts, so anti-aliased lines of the frame qualify.
    const auto dark = [&image](int x, int y) { return qGray(image.pixel(x, y)) < 192; };
    // The legend's colour boxes are the lowest coloured pixels; below them, inside the field, the
    // frame's bottom runs from its left side to its right.
    int legendBottom = -1;
    for (int y = field.top(); y <= field.bottom(); ++y) {
        for (int x = field.left(); x <= field.right(); ++x) {
            // The lowest red or blue pixel in the field is taken as the bottom of the legend's
            // colour boxes.
            if (nearColor(image.pixel(x, y), Qt::red) || nearColor(image.pixel(x, y), Qt::blue))
                legendBottom = y;
        }
    }
    // The legend must sit in the field's lower half, below the bars.
    QVERIFY(legendBottom > field.center().y());
    int frameRow = -1;
    for (int y = legendBottom + 1; y <= field.bottom(); ++y) {
        int inked = 0;
        for (int x = field.left(); x <= field.right(); ++x)
            inked += dark(x, y) ? 1 : 0;
        // A row counts as the frame's bottom when at least nine tenths of the field's width is
        // dark: 540 of 600 pixels at scale 1. The last such row is kept.
        if (inked >= field.width() * 9 / 10)
            frameRow = y;
    }
    QVERIFY2(frameRow >= 0, qPrintable(QStringLiteral("no frame below row %1").arg(legendBottom)));

    // Its sides reach down to it, and nothing of the chart lies outside the field.
    const auto sideNear = [&](int x, int step) {
        // Looks inward up to three layout pixels from the field's edge, two layout pixels above
        // the frame row. This finds a side line that reaches down to the bottom.
        for (int i = 0; i < 3 * scale; ++i, x += step) {
            if (dark(x, frameRow - 2 * scale))
                return true;
        }
        return false;
    };
    QVERIFY(sideNear(field.left(), 1));
    QVERIFY(sideNear(field.right(), -1));
    for (int y = 0; y < image.height(); ++y) {
        for (int x = 0; x < image.width(); ++x) {
            // Outside the field, every pixel must stay light. Any dark pixel there fails with its
            // position.
            if (!field.contains(x, y))
                QVERIFY2(!dark(x, y), qPrintable(QStringLiteral("ink at %1, %2").arg(x).arg(y)));
        }
    }
}

bool ReportDrawingTest::renderDataBandDiagram(const QString& graphs, int records, const QString& moreBands,
                                              QHash<QString, QVector<int>>* asked)
{
    ReportEngine engine;
    engine.recordCount << records;
    answerWith(engine, [asked, records](int recNo, const QString& name) {
        // Every name asked gets a row in the hash, even when the record number is out of range.
        // Then the name shows up as asked without any count.
        QVector<int>& times = (*asked)[name];
        // Sized to the record count, so records never asked stay at 0 in the comparison.
        times.resize(qMax(times.size(), records));
        if (recNo >= 0 && recNo < records)
            ++times[recNo];
        // Every name answers record + 1, so each record has a nonzero bar.
        return QVariant(recNo + 1);
    });
    const QString path = writeReportTemplate(*m_dir,
        QStringLiteral(R"t(<ReportBand type="MasterData" height="200">)t"
                       R"t(<TContainerField type="diagram" autoFillData="1" left="0" top="0" width="760" height="180">)t"
                       R"t(%1</TContainerField></ReportBand>%2)t")
            .arg(graphs, moreBands));
    return engine.loadReport(path) && engine.printPDF(pdfPath());
}

void ReportDrawingTest::autoFilledDiagramsAskEachRecordOncePerPass_data()
{
    QTest::addColumn<QString>("graphs");
    QTest::addColumn<QStringList>("names"); // every name the graphs ask for
    QTest::addColumn<QString>("moreBands");
    QTest::addColumn<int>("records");

    // Four graphs, but the fourth is the constant 2 and asks nothing, so the names asked are y, z
    // and w. "[w]0" asks for w, with text after the placeholder.
    const QString three = graph(Red, QStringLiteral("y")) + graph(Green, QStringLiteral("[z]"))
        + graph(Blue, QStringLiteral("[w]0")) + graph(Yellow, QStringLiteral("2"));
    // A summary diagram on the same page shows the rows the data band's diagrams have gathered.
    const QString summary = QStringLiteral(
        R"t(<ReportBand type="ReportSummary" height="200"><TContainerField type="diagram" autoFillData="1" left="0" )t"
        R"t(top="0" width="760" height="180">%1</TContainerField></ReportBand>)t").arg(graph(Red, QStringLiteral("[y]")));
    // Each kind of row is tried with 1, 4 and 24 records, giving nine rows.
    for (const int records : {1, 4, 24}) {
        QTest::addRow("one graph, %d records", records)
            << graph(Red, QStringLiteral("y")) << QStringList{"y"} << QString() << records;
        QTest::addRow("four graphs, %d records", records) << three << QStringList{"y", "z", "w"} << QString() << records;
        QTest::addRow("with a summary diagram, %d records", records)
            << three << QStringList{"y", "z", "w"} << summary << records;
    }
}

void ReportDrawingTest::autoFilledDiagramsAskEachRecordOncePerPass()
{
    QFETCH(QString, graphs);
    QFETCH(QStringList, names);
    QFETCH(QString, moreBands);
    QFETCH(int, records);

    // The diagram of every record shows every record: each answer is asked for once in the
    // measuring pass and once in the drawing pass, however many records there are.
    QHash<QString, QVector<int>> asked;
    QVERIFY(renderDataBandDiagram(graphs, records, moreBands, &asked));
    QStringList askedNames = asked.keys();
    askedNames.sort();
    // Both lists are sorted so that the hash's order does not matter.
    names.sort();
    QCOMPARE(askedNames, names);
    for (const QString& name : names)
        QCOMPARE(asked.value(name), QVector<int>(records, 2));
}

void ReportDrawingTest::thousandAutoFilledGraphsInTheDataBand()
{
    QString graphs;
    QStringList names;
    for (int g = 1; g <= 1000; ++g) {
        names << QStringLiteral("g%1").arg(g);
        // The red channel repeats every 256 graphs. Only the names matter here, not the colours.
        graphs += graph(QStringLiteral("rgba(%1,0,0,255)").arg(g % 256), names.last(), QStringLiteral("Graph %1").arg(g));
    }
    QHash<QString, QVector<int>> asked;
    QVERIFY(renderDataBandDiagram(graphs, 24, QString(), &asked));
    // Only the 1000 graph names were asked, each exactly twice for every one of the 24 records.
    QCOMPARE(asked.size(), names.size());
    for (const QString& name : names)
        QCOMPARE(asked.value(name), QVector<int>(24, 2));
    QVERIFY(pdfPages(pdfPath()).size() >= 1);
}


void ReportDrawingTest::barLabelsStandWhereTextItemsStood_data()
{
    QTest::addColumn<ReportDiagram>("diagram");
    QTest::addColumn<ReportDiagramValues>("values");

    // Three graphs of one value each, not filled from records.
    ReportDiagram single = diagramOf({{}, {}, {}}, false);
    single.showPercent = true;
    QTest::newRow("bars above zero, percent") << single << ReportDiagramValues{{1.0}, {2.5}, {4.0}};

    ReportDiagram both = diagramOf({{}, {}}, true);
    both.showGraphCaption = true;
    both.showPercent = true;
    // The second wave swings around -1, so its bars stand on both sides of zero.
    QTest::newRow("bars on both sides, captions and percent") << both << ReportDiagramValues{wave(7, 0.5), wave(7, -1.0)};

    ReportDiagram several = diagramOf({{}, {}, {}}, true);
    several.showPercent = true;
    several.showCaption = true;
    several.caption = QStringLiteral("Wear");
    several.showLegend = true;
    QTest::newRow("several graphs, caption and legend")
        << several << ReportDiagramValues{wave(12, 4.0), wave(12, 5.0), wave(12, 6.0)};

    ReportDiagram many = diagramOf({{}}, true);
    many.showPercent = true;
    // 3000 rows of one graph, with a label on every bar.
    QTest::newRow("a graph of many rows") << many << ReportDiagramValues{wave(3000, 0.0)};
}

void ReportDrawingTest::barLabelsStandWhereTextItemsStood()
{
    QFETCH(ReportDiagram, diagram);
    QFETCH(ReportDiagramValues, values);

    const QSize size(700, 450);
    // A fixed font, so that both plots lay out their text alike.
    QFont font(QStringLiteral("DejaVu Sans"));
    font.setPointSize(9);
    QCustomPlot labelled;
    // The two plots are built from the same input, and only the second is changed.
    QVERIFY(buildReportDiagram(&labelled, size, diagram, values, font, Qt::darkBlue));
    QCustomPlot itemised;
    QVERIFY(buildReportDiagram(&itemised, size, diagram, values, font, Qt::darkBlue));
    // The second plot draws its labels as plot text items at the same places.
    labelsToTextItems(itemised);
    QVERIFY(itemised.itemCount() > 0);

    const QImage expected = chartImage(itemised, size);
    const QImage drawn = chartImage(labelled, size);
    // Pixel for pixel, the labels must draw exactly what the text items drew.
    QCOMPARE(differingPixels(drawn, expected), 0);
    // The labels do show: without them the chart is another.
    for (QCPLayerable* member : labelled.layer(QStringLiteral("main"))->children()) {
        if (dynamic_cast<ReportBarLabels*>(member))
            member->setVisible(false);
    }
    // With the labels hidden, the image must differ. Otherwise the equality above would hold even
    // with no labels drawn.
    QVERIFY(differingPixels(chartImage(labelled, size), expected) > 0);
}

void ReportDrawingTest::largeChartPlaysAsOnePicture()
{
    // Thousands of labelled bars come as several pictures; together they draw what one did.
    ReportDiagram diagram = diagramOf({{}, {}}, true);
    diagram.showPercent = true;
    diagram.showGrid = true;
    diagram.showLegend = true;
    const ReportDiagramValues values = {wave(5000, 2.0), wave(5000, -1.0)};
    const QFont font(QStringLiteral("DejaVu Sans"), 8);

    // Twice the resolution the chart is laid out at, as on a page.
    const auto canvas = []() {
        QImage image(1500, 1000, QImage::Format_RGB32);
        const int dotsPerMetre = qRound(QPicture().logicalDpiX() * 2 / 0.0254);
        image.setDotsPerMeterX(dotsPerMetre);
        image.setDotsPerMeterY(dotsPerMetre);
        image.fill(Qt::white);
        return image;
    };
    const QRect field(50, 40, 1400, 900);
    QImage drawn = canvas();
    {
        QPainter painter(&drawn);
        // The engine's own path: laying out and playing the chart inside the 1400 × 900 field.
        paintReportDiagram(&painter, field, diagram, values, font, Qt::black);
    }

    QImage expected = canvas();
    {
        QCustomPlot plot;
        // 700 × 450: half the field, for the doubled resolution.
        const QSize size = field.size() / 2;
        QVERIFY(buildReportDiagram(&plot, size, diagram, values, font, Qt::black));
        // Each graph's bars come in pieces, and each graph once in the legend.
        QCOMPARE(plot.plottableCount(), 4);
        QCOMPARE(plot.legend->itemCount(), 2);
        QPicture picture;
        {
            // The picture is recorded as the report does it, then played with the field's top-left
            // corner as its origin.
            QCPPainter recorder(&picture);
            recorder.setMode(QCPPainter::pmVectorized);
            recorder.setMode(QCPPainter::pmNonCosmetic);
            plot.toPainter(&recorder, size.width(), size.height());
        }
        QPainter painter(&expected);
        painter.translate(field.topLeft());
        picture.play(&painter);
    }
    // More than 10000 changed pixels shows the chart drew something, so the equality below is not
    // two blank images.
    QVERIFY(differingPixels(expected, canvas()) > 10000);
    // Whatever pieces paintReportDiagram plays, the result must equal the one picture, pixel for
    // pixel.
    QCOMPARE(differingPixels(drawn, expected), 0);
}

void ReportDrawingTest::chartWorkStopsAtThePulse()
{
    // A million labelled bars: building and drawing them takes seconds, stopping is at once.
    ReportDiagram diagram = diagramOf({{}}, true);
    diagram.showPercent = true;
    const ReportDiagramValues values = {wave(1000000, 5.0)};
    const QFont font(QStringLiteral("DejaVu Sans"), 8);
    const QSize size(600, 400);

    int asked = 0;
    // The lambdas below read asked and stopAt by reference, so each pulse sees the values set just
    // before it is used.
    int stopAt = 1;
    // Asks at every look at the clock: as often as the work allows, the same on every machine.
    const auto pulse = [&]() { return ReportPulse([&]() { return ++asked < stopAt; }, 0); };

    QCustomPlot plot;
    ReportPulse building = pulse();
    // Building stops at its first ask and reports failure, after asking exactly once.
    QVERIFY(!buildReportDiagram(&plot, size, diagram, values, font, Qt::black, &building));
    QCOMPARE(asked, 1);

    // Drawing asks again between the parts of the chart: stopped before the first, it draws nothing.
    asked = 0;
    // The largest int means the pulse never says stop, so the build completes and its asks are
    // counted.
    stopAt = std::numeric_limits<int>::max();
    QCustomPlot counted;
    ReportPulse counting = pulse();
    QVERIFY(buildReportDiagram(&counted, size, diagram, values, font, Qt::black, &counting));
    const int askedWhileBuilding = asked;
    // Over 1000 asks for a million bars shows that building checks the pulse many times, not once.
    QVERIFY(askedWhileBuilding > 1000);

    QImage image(size, QImage::Format_RGB32);
    image.fill(Qt::white);
    const QImage blank = image;
    asked = 0;
    // The asks are budgeted: every ask the build made passes, and the first ask after them says
    // stop.
    stopAt = askedWhileBuilding + 1;
    {
        QPainter painter(&image);
        ReportPulse drawing = pulse();
        paintReportDiagram(&painter, image.rect(), diagram, values, font, Qt::black, &drawing);
        // The stop must be recorded on the pulse itself.
        QVERIFY(drawing.stopped());
    }
    // Exactly stopAt asks: painting stopped at the first ask after building, and did not go on
    // asking.
    QCOMPARE(asked, stopAt);
    // Stopped before its first part, the chart left the image as white as the copy taken before.
    QCOMPARE(image, blank);
}

void ReportDrawingTest::hundredThousandLabelledRows()
{
    // The first bar is as high as all the others together: half of the sum, the others nothing
    // to one decimal.
    const int records = 100000;
    // Record 0 is 99999 and the other 99999 records are 1 each, summing to 199998. Record 0 shows
    // 50.0%, and each other shows 1/199998, which rounds to 0.0%.
    const auto height = [records](int recNo) { return recNo == 0 ? double(records - 1) : 1.0; };
    QVector<int> answered(records, 0);
    QVERIFY(renderDiagram(QStringLiteral(R"t(autoFillData="1" showPercent="1" fontSize="6")t"),
                          graph(Red, QStringLiteral("[y]")), records, [&](int recNo, const QString& name) {
                              // Out-of-range record numbers are answered but not counted.
                              if (name == QLatin1String("y") && recNo >= 0 && recNo < records)
                                  ++answered[recNo];
                              return QVariant(height(recNo));
                          }));
    // Every one of the 100000 records is asked exactly twice, with no extra asks for the labels.
    QCOMPARE(answered, QVector<int>(records, 2));

    // Every bar has its label, at its top.
    ReportDiagram diagram = diagramOf({{}}, true);
    diagram.showPercent = true;
    QVector<double> values(records);
    for (int recNo = 0; recNo < records; ++recNo)
        values[recNo] = height(recNo);
    QCustomPlot plot;
    // The same values are built directly, so the labels can be read from the plot.
    QVERIFY(buildReportDiagram(&plot, QSize(700, 450), diagram, {values}, QFont(), Qt::black));
    QHash<QString, int> texts;
    int labelled = 0;
    for (QCPLayerable* member : plot.layer(QStringLiteral("main"))->children()) {
        if (const auto* labels = dynamic_cast<ReportBarLabels*>(member)) {
            for (const ReportBarLabels::Label& label : labels->labels()) {
                // Bar keys start at 1 for record 0, and each label carries its bar's own value.
                QCOMPARE(label.key, labelled + 1.0);
                QCOMPARE(label.value, values.at(labelled));
                ++texts[label.text];
                ++labelled;
            }
        }
    }
    QCOMPARE(labelled, records);
    // One label at half the sum, and all the others at zero to one decimal.
    QCOMPARE(texts.value(QStringLiteral("50.0%")), 1);
    QCOMPARE(texts.value(QStringLiteral("0.0%")), records - 1);
}

// Runs every private slot as one test program, calling init before each function and data row. The
// .moc include supplies the meta-object for the class declared in this file.
QTEST_MAIN(ReportDrawingTest)
#include "ReportDrawingTest.moc"
