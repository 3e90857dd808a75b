#include "ReportTestSupport.h"

#include "report/ReportEngine.h"

#include <QFile>
#include <QImage>
#include <QTemporaryDir>
#include <QtTest>

#include <functional>

namespace {

const QString A4Page = QStringLiteral(
    R"t(pageWidth="840" pageHeight="1188" marginsLeft="40" marginsRight="40" marginsTop="40" marginsBottom="40")t");
constexpr int Dpi = 100;

QImage rasterise(const QString& pdf, int page = 1)
{
    const QString base = pdf + QStringLiteral(".raster");
    runTool(QStringLiteral("pdftoppm"), {QStringLiteral("-r"), QString::number(Dpi), QStringLiteral("-f"),
                                         QString::number(page), QStringLiteral("-l"), QString::number(page),
                                         QStringLiteral("-png"), QStringLiteral("-singlefile"), pdf, base});
    return QImage(base + QStringLiteral(".png")).convertToFormat(QImage::Format_RGB32);
}

// Pixel row or column of a template length from the page's corner, on a page with 10 mm margins.
int pixelsAt(int units)
{
    return qRound((10.01 + units / 4.0) * Dpi / 25.4);
}

bool isInk(QRgb pixel)
{
    return qGray(pixel) < 128;
}

// Words that pdftotext gives back one by one: no two alike, none a part of another.
QStringList numberedWords(int count)
{
    QStringList words;
    for (int i = 1; i <= count; ++i)
        words << QStringLiteral("word%1x").arg(i);
    return words;
}

QStringList missingWords(const QStringList& words, const QString& text)
{
    const QStringList found = text.simplified().split(QLatin1Char(' '));
    QStringList missing;
    for (const QString& word : words) {
        if (!found.contains(word))
            missing << word;
    }
    return missing;
}

void answerWith(ReportEngine& engine, std::function<QVariant(int recNo, const QString& name)> answer)
{
    QObject::connect(&engine, &ReportEngine::setValue, [answer](int& recNo, QString& name, QVariant& value, int) {
        value = answer(recNo, name);
    });
}

} // namespace

class ReportDrawingTest : public QObject
{
    Q_OBJECT

private slots:
    void init();

    void textIsNotClipped_data();
    void textIsNotClipped();
    void autoHeightPushesTheNextBandOntoANewPage_data();
    void autoHeightPushesTheNextBandOntoANewPage();

private:
    QString writeTemplate(const QString& bands);
    QString pdfPath() const { return m_dir->filePath(QStringLiteral("out.pdf")); }

    QScopedPointer<QTemporaryDir> m_dir;
};

void ReportDrawingTest::init()
{
    m_dir.reset(new QTemporaryDir);
    QVERIFY(m_dir->isValid());
}

QString ReportDrawingTest::writeTemplate(const QString& bands)
{
    const QString path = m_dir->filePath(QStringLiteral("template.xml"));
    QFile file(path);
    if (!file.open(QIODevice::WriteOnly))
        return QString();
    file.write(QStringLiteral("<Reports><Report %1>%2</Report></Reports>").arg(A4Page, bands).toUtf8());
    return path;
}

void ReportDrawingTest::textIsNotClipped_data()
{
    QTest::addColumn<QString>("alignment");
    QTest::addColumn<bool>("inkAbove"); // centred text spills over both edges

    QTest::newRow("top") << QString() << false;
    QTest::newRow("centred") << QStringLiteral(R"t(aligmentH="hCenter" aligmentV="vCenter")t") << true;
}

void ReportDrawingTest::textIsNotClipped()
{
    QFETCH(QString, alignment);
    QFETCH(bool, inkAbove);

    // 14 words of 20 pt in a field 5 mm high: several lines, each taller than the field.
    const QStringList words = numberedWords(14);
    ReportEngine engine;
    QVERIFY(engine.loadReport(writeTemplate(
        QStringLiteral(R"t(<ReportBand type="ReportTitle" height="400">)t"
                       R"t(<TContainerField left="0" top="200" width="400" height="20" fontSize="20" value="%1" %2/>)t"
                       R"t(</ReportBand>)t")
            .arg(words.join(QLatin1Char(' ')), alignment))));
    QVERIFY(engine.printPDF(pdfPath()));

    QCOMPARE(missingWords(words, pdfText(pdfPath())), QStringList());

    // Ink well below the field's bottom edge (and, when centred, above its top edge).
    const QImage page = rasterise(pdfPath());
    QVERIFY(!page.isNull());
    const auto inkInRows = [&page](int firstRow, int lastRow) {
        for (int y = firstRow; y <= lastRow; ++y) {
            for (int x = pixelsAt(0); x < pixelsAt(400); ++x) {
                if (isInk(page.pixel(x, y)))
                    return true;
            }
        }
        return false;
    };
    QVERIFY(inkInRows(pixelsAt(260), pixelsAt(300)));
    QCOMPARE(inkInRows(pixelsAt(140), pixelsAt(180)), inkAbove);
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
    QVERIFY(engine.loadReport(writeTemplate(
        QStringLiteral(R"t(<ReportBand type="ReportTitle" height="40">)t"
                       R"t(<TContainerField left="0" top="0" width="760" height="40" fontSize="12" value="[story]" autoHeight="%1"/>)t"
                       R"t(</ReportBand>)t"
                       R"t(<ReportBand type="ReportSummary" height="800">)t"
                       R"t(<TContainerField left="0" top="760" width="760" height="40" value="Summary"/></ReportBand>)t"
                       R"t(<ReportBand type="PageFooter" height="40">)t"
                       R"t(<TContainerField left="0" top="0" width="760" height="40" value="page &lt;Page&gt; of &lt;TotalPages&gt;"/>)t"
                       R"t(</ReportBand>)t")
            .arg(autoHeight ? 1 : 0))));
    QVERIFY(engine.printPDF(pdfPath()));
    QCOMPARE(engine.pageCount(), pages);

    const QStringList text = pdfPages(pdfPath());
    QCOMPARE(text.size(), pages);
    QCOMPARE(missingWords(words, text.first()), QStringList());
    QVERIFY(text.last().contains(QLatin1String("Summary")));
    for (int page = 1; page <= pages; ++page)
        QVERIFY(text.at(page - 1).contains(QStringLiteral("page %1 of %2").arg(page).arg(pages)));
    if (!autoHeight)
        return;

    // The summary band starts at the top of the new page: its text 760 units below the margin.
    const QString box = runTool(QStringLiteral("pdftotext"), {QStringLiteral("-bbox"), QStringLiteral("-f"),
                                                              QStringLiteral("2"), pdfPath(), QStringLiteral("-")});
    const QRegularExpressionMatch summary =
        QRegularExpression(QStringLiteral(R"re(yMin="([\d.]+)"[^>]*>Summary<)re")).match(box);
    QVERIFY2(summary.hasMatch(), qPrintable(box));
    const double expectedPoints = (10.01 + 760 / 4.0) * 72.0 / 25.4;
    QVERIFY2(qAbs(summary.captured(1).toDouble() - expectedPoints) < 6.0, qPrintable(summary.captured(1)));
}

QTEST_MAIN(ReportDrawingTest)
#include "ReportDrawingTest.moc"
