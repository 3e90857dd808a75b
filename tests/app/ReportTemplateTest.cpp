/*
 * Tests how report templates are read from XML, and how a page is turned into a printer layout.
 * Each test builds a document in memory or in a temporary file. It parses or loads that document
 * into a ReportTemplate and checks the pages, bands, fields and lines that come out. page() wraps
 * content in a one-page document with a ReportTitle band, and onlyField() takes the single field
 * back out of it. The failure tests first parse a valid page, so they can show that a rejected
 * document empties the template and leaves an error text.
 */
#include "report/ReportRenderer.h"
#include "report/ReportTemplate.h"

#include <QPainter>
#include <QTemporaryDir>
#include <QtTest>

#include <sys/stat.h>

// Lets the field kind and QMarginsF serve as columns of test data, which addColumn and QFETCH
// need.
Q_DECLARE_METATYPE(ReportField::Kind)
Q_DECLARE_METATYPE(QMarginsF)

namespace {

// One page of the given attributes holding one title band of the given content.
QByteArray page(const QString& content, const QString& attributes = QStringLiteral(
                                            R"t(pageWidth="840" pageHeight="1188" marginsLeft="40" marginsRight="40" )t"
                                            R"t(marginsTop="40" marginsBottom="40")t"))
{
    // The two-argument arg() fills %1 and %2 in one pass, so a "%1" inside the content is not
    // replaced a second time.
    return QStringLiteral(R"t(<Reports><Report %1><ReportBand type="ReportTitle" height="50">%2</ReportBand></Report></Reports>)t")
        .arg(attributes, content)
        .toUtf8();
}

// Gives a default ReportField unless the title band holds exactly one field, so a bad parse fails
// the comparisons instead of crashing.
ReportField onlyField(const ReportTemplate& report)
{
    // An empty template yields a default field before pages().first() is reached.
    if (report.isEmpty())
        return ReportField();
    const ReportBand* band = report.pages().first().band(ReportBandKind::ReportTitle);
    return band && band->fields.size() == 1 ? band->fields.first() : ReportField();
}

} // namespace

class ReportTemplateTest : public QObject
{
    Q_OBJECT

private slots:
    void fieldAttributes();
    void fieldDefaults();
    // Each *_data slot supplies rows to the test of the same name, which runs once per row and
    // reads them with QFETCH.
    void colours_data();
    void colours();
    void fieldKinds_data();
    void fieldKinds();
    void lines();
    void bandsAndPages();
    void rejectedTemplates_data();
    void rejectedTemplates();
    void nestingDepth_data();
    void nestingDepth();
    void pageLayout_data();
    void pageLayout();
    void fileNameIsThatOfTheLoadedFile();
    void fontFamilyListsAreBounded_data();
    void fontFamilyListsAreBounded();
    void pipeIsNoTemplate();
};

void ReportTemplateTest::fieldAttributes()
{
    ReportTemplate report;
    // Every attribute is given a value that differs from its default, so each comparison below
    // proves the attribute was read.
    QVERIFY(report.parse(page(QStringLiteral(
        R"t(<TContainerField type="label" left="12" top="3" width="200" height="40" value="v=[y]" format="N# ###.##2" )t"
        R"t(printing="[y] &gt; 0" autoHeight="1" fontFamily="DejaVu Serif" fontSize="14" fontBold="1" fontItalic="1" )t"
        R"t(fontUnderline="1" fontStrikeout="1" fontColor="rgba(10,20,30,255)" backgroundColor="rgba(200,210,220,128)" )t"
        R"t(aligmentH="hCenter" aligmentV="vBottom" borderTop="rgba(0,0,0,255)" borderBottom="rgba(1,1,1,255)" )t"
        R"t(borderLeft="rgba(2,2,2,255)" borderRight="rgba(255,255,255,0)" borderColor="rgba(9,9,9,255)" )t"
        R"t(borderWidth="3px" borderStyle="dot-dash"/>)t"))));

    const ReportField field = onlyField(report);
    QCOMPARE(field.kind, ReportField::Kind::Text);
    QCOMPARE(QRect(field.left, field.top, field.width, field.height), QRect(12, 3, 200, 40));
    QCOMPARE(field.value, QStringLiteral("v=[y]"));
    QCOMPARE(field.format, QStringLiteral("N# ###.##2"));
    // The XML entity &gt; in the attribute arrives unescaped as ">".
    QCOMPARE(field.printing, QStringLiteral("[y] > 0"));
    QVERIFY(field.autoHeight);
    QCOMPARE(field.font.family(), QStringLiteral("DejaVu Serif"));
    QCOMPARE(field.font.pointSize(), 14);
    // fontBold="1" gives weight 75, which is Qt 5's bold.
    QCOMPARE(field.font.weight(), 75);
    QVERIFY(field.font.italic() && field.font.underline() && field.font.strikeOut());
    QCOMPARE(field.fontColor, QColor(10, 20, 30));
    QCOMPARE(field.backgroundColor, QColor(200, 210, 220, 128));
    QCOMPARE(field.alignment, Qt::AlignHCenter | Qt::AlignBottom);
    QCOMPARE(field.borderTop, QColor(0, 0, 0));
    QCOMPARE(field.borderBottom, QColor(1, 1, 1));
    QCOMPARE(field.borderLeft, QColor(2, 2, 2));
    QVERIFY(isNoColor(field.borderRight));
    QCOMPARE(field.borderColor, QColor(9, 9, 9));
    // The "px" suffix of borderWidth="3px" is accepted, and the number is kept.
    QCOMPARE(field.borderWidth, 3);
    QCOMPARE(field.borderStyle, Qt::DashDotLine);
}

void ReportTemplateTest::fieldDefaults()
{
    ReportTemplate report;
    // Unreadable values fall back to defaults instead of rejecting the page: "x" as a number, an
    // unknown alignment name, border style and width.
    QVERIFY(report.parse(page(QStringLiteral(R"t(<TContainerField left="x" aligmentH="middle" borderStyle="wavy" borderWidth="thick"/>)t"))));

    const ReportField field = onlyField(report);
    QCOMPARE(field.kind, ReportField::Kind::Text);
    QCOMPARE(field.left, 0); // unreadable numbers count as 0
    // A field with no printing condition gets "1".
    QCOMPARE(field.printing, QStringLiteral("1"));
    QVERIFY(!field.autoHeight);
    QCOMPARE(field.font.pointSize(), 10);
    QCOMPARE(field.font.weight(), 50);
    QCOMPARE(field.fontColor, QColor(Qt::black));
    QVERIFY(isNoColor(field.backgroundColor));
    QVERIFY(isNoColor(field.borderTop) && isNoColor(field.borderBottom));
    QVERIFY(isNoColor(field.borderLeft) && isNoColor(field.borderRight));
    // The unknown aligmentH="middle" sets no alignment flag at all.
    QCOMPARE(field.alignment, Qt::Alignment());
    QCOMPARE(field.borderStyle, Qt::SolidLine);
    QCOMPARE(field.borderWidth, 0);
}

void ReportTemplateTest::colours_data()
{
    QTest::addColumn<QString>("text");
    QTest::addColumn<QColor>("colour"); // invalid: the default remains

    QTest::newRow("opaque") << "rgba(255,0,0,255)" << QColor(255, 0, 0);
    QTest::newRow("blanks inside") << " rgba( 1 , 2 , 3 , 4 ) " << QColor(1, 2, 3, 4);
    QTest::newRow("transparent white") << "rgba(255,255,255,0)" << QColor(255, 255, 255, 0);
    // Exactly four parts are needed, each 0 to 255: "rgba(1,2,3)" and 256 are both refused.
    QTest::newRow("three parts") << "rgba(1,2,3)" << QColor();
    QTest::newRow("out of range") << "rgba(256,0,0,255)" << QColor();
    QTest::newRow("not a number") << "rgba(red,0,0,255)" << QColor();
    QTest::newRow("no parenthesis") << "black" << QColor();
    QTest::newRow("unclosed") << "rgba(0,0,0,255" << QColor();
}

void ReportTemplateTest::colours()
{
    QFETCH(QString, text);
    QFETCH(QColor, colour);

    ReportTemplate report;
    QVERIFY(report.parse(page(QStringLiteral(R"t(<TContainerField fontColor="%1"/>)t").arg(text))));
    QCOMPARE(onlyField(report).fontColor, colour.isValid() ? colour : QColor(Qt::black));
}

void ReportTemplateTest::fieldKinds_data()
{
    QTest::addColumn<QString>("attributes");
    QTest::addColumn<ReportField::Kind>("kind");

    // Type names are matched as spelled in templates, including "reactangle".
    QTest::newRow("label") << R"t(type="label")t" << ReportField::Kind::Text;
    QTest::newRow("labelImage") << R"t(type="labelImage" value="[image1]")t" << ReportField::Kind::ProgramImage;
    QTest::newRow("image") << R"t(type="image")t" << ReportField::Kind::Picture;
    QTest::newRow("diagram") << R"t(type="diagram")t" << ReportField::Kind::Diagram;
    QTest::newRow("reactangle") << R"t(type="reactangle")t" << ReportField::Kind::Rectangle;
    QTest::newRow("roundedReactangle") << R"t(type="roundedReactangle")t" << ReportField::Kind::RoundedRectangle;
    QTest::newRow("circle") << R"t(type="circle")t" << ReportField::Kind::Circle;
    QTest::newRow("triangle") << R"t(type="triangle")t" << ReportField::Kind::Triangle;
    QTest::newRow("rhombus") << R"t(type="rhombus")t" << ReportField::Kind::Rhombus;
    // An unknown type falls back to Text. With a picture attribute present, even an empty one, it
    // becomes Picture instead.
    QTest::newRow("unknown") << R"t(type="barcode")t" << ReportField::Kind::Text;
    QTest::newRow("unknown with picture") << R"t(type="barcode" picture="")t" << ReportField::Kind::Picture;
}

void ReportTemplateTest::fieldKinds()
{
    QFETCH(QString, attributes);
    QFETCH(ReportField::Kind, kind);

    ReportTemplate report;
    QVERIFY(report.parse(page(QStringLiteral("<TContainerField %1/>").arg(attributes))));
    QCOMPARE(onlyField(report).kind, kind);
}

void ReportTemplateTest::lines()
{
    ReportTemplate report;
    // A TContainerLine and a field of type "line" both become band lines rather than fields. The
    // unknown element is skipped without failing the parse.
    QVERIFY(report.parse(page(QStringLiteral(
        R"t(<TContainerLine lineStartX="1" lineStartY="2" lineEndX="300" lineEndY="4" borderColor="rgba(0,0,255,255)" )t"
        R"t(borderWidth="2" borderStyle="dashed" arrowStart="1"/>)t"
        R"t(<TContainerField type="line" lineStartX="5" lineEndX="6" arrowEnd="1"/>)t"
        R"t(<Unknown/>)t"))));

    const ReportBand* band = report.pages().first().band(ReportBandKind::ReportTitle);
    QVERIFY(band);
    QVERIFY(band->fields.isEmpty());
    QCOMPARE(band->lines.size(), 2);
    const ReportLine& line = band->lines.at(0);
    QCOMPARE(QLine(line.startX, line.startY, line.endX, line.endY), QLine(1, 2, 300, 4));
    QCOMPARE(line.color, QColor(Qt::blue));
    QCOMPARE(line.width, 2);
    QCOMPARE(line.style, Qt::DashLine);
    QVERIFY(line.arrowStart && !line.arrowEnd);
    // The second line has no borderColor and is drawn black.
    QCOMPARE(band->lines.at(1).color, QColor(Qt::black));
    QVERIFY(!band->lines.at(1).arrowStart && band->lines.at(1).arrowEnd);
}

void ReportTemplateTest::bandsAndPages()
{
    ReportTemplate report;
    // The root element's name is not checked, and each of its children is read as a page, here
    // Report and Page2. The DataSource element adds nothing checked here.
    QVERIFY(report.parse(QByteArrayLiteral(
        R"t(<anything>
              <Report pageWidth="840" pageHeight="1188" orientation="1">
                <ReportBand type="MasterData" height="30" startNewPage="1" startNewNumeration="1">
                  <TContainerField value="first"/>
                </ReportBand>
                <ReportBand type="MasterData" height="99"><TContainerField value="second"/></ReportBand>
                <ReportBand type="Overlay" height="10"/>
                <ReportBand type="DataGroupHeader" height="x" groupingField="side"/>
                <DataSource type="SQL" name="db">select 1</DataSource>
              </Report>
              <Page2 pageWidth="400" pageHeight="400" marginsLeft="-8"/>
            </anything>)t")));

    QCOMPARE(report.pages().size(), 2);
    const ReportPage& first = report.pages().at(0);
    QVERIFY(first.landscape);
    // With two MasterData bands, band() returns the first: height 30 and value "first", not 99.
    const ReportBand* data = first.band(ReportBandKind::MasterData);
    QVERIFY(data);
    QCOMPARE(data->height, 30);
    QVERIFY(data->startNewPage && data->startNewNumeration);
    QCOMPARE(data->fields.first().value, QStringLiteral("first"));
    const ReportBand* group = first.band(ReportBandKind::DataGroupHeader);
    QVERIFY(group);
    // The unreadable height "x" counts as 0, and the band is still kept.
    QCOMPARE(group->height, 0);
    QCOMPARE(group->groupingField, QStringLiteral("side"));
    QVERIFY(!first.band(ReportBandKind::PageFooter));

    const ReportPage& second = report.pages().at(1);
    QVERIFY(!second.landscape);
    // A negative margin is raised to 0, so the body width equals the page width of 400.
    QCOMPARE(second.marginsLeft, 0);
    QCOMPARE(second.bodyWidth(), 400);
}

void ReportTemplateTest::rejectedTemplates_data()
{
    QTest::addColumn<QByteArray>("xml");

    QTest::newRow("not XML") << QByteArray("<Reports><Report");
    QTest::newRow("empty file") << QByteArray();
    QTest::newRow("no page") << QByteArray("<Reports><!-- nothing --></Reports>");
    QTest::newRow("no page size") << QByteArray("<Reports><Report/></Reports>");
    // 420 + 420 margins on an 840-wide page leave a body width of zero, which is refused.
    QTest::newRow("margins fill the page")
        << QByteArray(R"t(<Reports><Report pageWidth="840" pageHeight="1188" marginsLeft="420" marginsRight="420"/></Reports>)t");
    // One broken page rejects the whole document, even though the first page is valid.
    QTest::newRow("second page broken")
        << QByteArray(R"t(<Reports><Report pageWidth="840" pageHeight="1188"/><Report pageWidth="0"/></Reports>)t");
}

void ReportTemplateTest::rejectedTemplates()
{
    QFETCH(QByteArray, xml);

    ReportTemplate report;
    // A valid template is loaded first, so the failed parse visibly empties it.
    QVERIFY(report.parse(page(QString())));
    QVERIFY(!report.isEmpty());
    QVERIFY(!report.parse(xml));
    QVERIFY(report.isEmpty());
    QVERIFY(!report.errorString().isEmpty());

    // The same through a file, and a file that is not there.
    QTemporaryDir dir;
    QFile file(dir.filePath(QStringLiteral("report.xml")));
    QVERIFY(file.open(QIODevice::WriteOnly));
    file.write(xml);
    file.close();
    QVERIFY(!report.load(file.fileName()));
    // On load, the error text names the file, both for bad content and for a missing file.
    QVERIFY2(report.errorString().contains(file.fileName()), qPrintable(report.errorString()));
    QVERIFY(!report.load(dir.filePath(QStringLiteral("missing.xml"))));
    QVERIFY2(report.errorString().contains(dir.filePath(QStringLiteral("missing.xml"))), qPrintable(report.errorString()));
    QVERIFY(report.isEmpty());
}

void ReportTemplateTest::nestingDepth_data()
{
    QTest::addColumn<int>("depth"); // of the document's elements, the root counted
    QTest::addColumn<bool>("accepted");

    QTest::newRow("as deep as allowed") << 64 << true;
    QTest::newRow("one level deeper") << 65 << false;
    // Documents far beyond the limit are refused in the same way as one level too deep.
    QTest::newRow("30,000 levels") << 30000 << false;
}

void ReportTemplateTest::nestingDepth()
{
    QFETCH(int, depth);
    QFETCH(bool, accepted);

    // A valid page whose title band holds a field wrapped in as many unknown elements as
    // it takes (root, page, band and field are four levels).
    const int wrappers = depth - 4;
    const QByteArray xml = QByteArrayLiteral(R"t(<Reports><Report pageWidth="840" pageHeight="1188"><ReportBand type="ReportTitle" height="50">)t")
        + QByteArray("<w>").repeated(wrappers) + QByteArrayLiteral(R"t(<TContainerField value="deep"/>)t")
        + QByteArray("</w>").repeated(wrappers) + QByteArrayLiteral("</ReportBand></Report></Reports>");

    ReportTemplate report;
    QCOMPARE(report.parse(xml), accepted);
    QCOMPARE(report.isEmpty(), !accepted);

    QTemporaryDir dir;
    QFile file(dir.filePath(QStringLiteral("nested.xml")));
    QVERIFY(file.open(QIODevice::WriteOnly));
    file.write(xml);
    file.close();
    QCOMPARE(report.load(file.fileName()), accepted);
    if (!accepted) {
        QVERIFY2(report.errorString().contains(file.fileName()), qPrintable(report.errorString()));
        // The message also states the limit of 64.
        QVERIFY2(report.errorString().contains(QStringLiteral("deeper than 64")), qPrintable(report.errorString()));
    }
}

void ReportTemplateTest::pageLayout_data()
{
    QTest::addColumn<QString>("attributes");
    QTest::addColumn<QSizeF>("paperMillimetres");
    QTest::addColumn<QMarginsF>("marginsMillimetres");
    QTest::addColumn<bool>("landscape");

    // Template lengths are quarter millimetres: 840 by 1188 gives 210 by 297 mm. Each margin of 40
    // gives 10 mm, reported as 10.01.
    QTest::newRow("A4") << R"t(pageWidth="840" pageHeight="1188" marginsLeft="40" marginsRight="40" marginsTop="40" marginsBottom="40")t"
                        << QSizeF(210, 297) << QMarginsF(10.01, 10.01, 10.01, 10.01) << false;
    // 843 by 1190 quarters come to 210.75 by 297.5 mm, and the layout reports 210 by 297. A margin
    // of 7 quarters (1.75 mm) gives 1.01, and a missing margin gives 0.01.
    QTest::newRow("whole millimetres") << R"t(pageWidth="843" pageHeight="1190" marginsLeft="7" marginsTop="80" orientation="1")t"
                                       << QSizeF(210, 297) << QMarginsF(1.01, 20.01, 0.01, 0.01) << true;
}

void ReportTemplateTest::pageLayout()
{
    QFETCH(QString, attributes);
    QFETCH(QSizeF, paperMillimetres);
    QFETCH(QMarginsF, marginsMillimetres);
    QFETCH(bool, landscape);

    ReportTemplate report;
    QVERIFY(report.parse(page(QString(), attributes)));
    const QPageLayout layout = ReportRenderer::pageLayout(report.pages().first());
    QCOMPARE(layout.pageSize().size(QPageSize::Millimeter), paperMillimetres);
    QCOMPARE(layout.units(), QPageLayout::Millimeter);
    QCOMPARE(layout.margins(), marginsMillimetres);
    // The paper size stays 210 by 297 in landscape; orientation is carried separately.
    QCOMPARE(layout.orientation(), landscape ? QPageLayout::Landscape : QPageLayout::Portrait);
}

void ReportTemplateTest::fileNameIsThatOfTheLoadedFile()
{
    QTemporaryDir dir;
    QVERIFY(dir.isValid());
    // The space checks that a name with a blank is kept whole.
    const QString path = dir.filePath(QStringLiteral("wheel report.xml"));
    QFile file(path);
    QVERIFY(file.open(QIODevice::WriteOnly));
    file.write(page(QStringLiteral(R"t(<TContainerField width="100" height="20" value="x"/>)t")));
    file.close();

    ReportTemplate report;
    QVERIFY(report.fileName().isEmpty());
    QVERIFY(report.load(path));
    // fileName() gives the file's base name, not the full path.
    QCOMPARE(report.fileName(), QStringLiteral("wheel report.xml"));
    // A template that did not load, or that came from memory, has no file to name.
    QVERIFY(!report.load(dir.filePath(QStringLiteral("missing.xml"))));
    QVERIFY(report.fileName().isEmpty());
    QVERIFY(report.load(path));
    // Parsing from memory after a successful load also clears the file name.
    QVERIFY(report.parse(page(QStringLiteral(R"t(<TContainerField width="100" height="20" value="y"/>)t"))));
    QVERIFY(report.fileName().isEmpty());
}

void ReportTemplateTest::fontFamilyListsAreBounded_data()
{
    QTest::addColumn<int>("names");
    QTest::addColumn<int>("kept");

    QTest::newRow("one") << 1 << 1;
    QTest::newRow("as many as kept") << 32 << 32;
    // Lists longer than 32 names are cut to their first 32, in order.
    QTest::newRow("one more") << 33 << 32;
    QTest::newRow("100,000") << 100000 << 32;
}

void ReportTemplateTest::fontFamilyListsAreBounded()
{
    QFETCH(int, names);
    QFETCH(int, kept);

    QStringList families;
    for (int i = 0; i < names; ++i)
        families << QStringLiteral("Family %1").arg(i);
    ReportTemplate report;
    QVERIFY(report.parse(page(QStringLiteral(R"t(<TContainerField width="400" height="40" value="x" fontFamily="%1"/>)t")
                                  .arg(families.join(QLatin1Char(','))))));
    // The kept families are joined again with commas, as they stood in the attribute.
    QCOMPARE(onlyField(report).font.family(), QStringList(families.mid(0, kept)).join(QLatin1Char(',')));

    // Drawn with what is kept: Qt's lookup of the whole list would take minutes.
    QImage canvas(200, 50, QImage::Format_ARGB32);
    canvas.fill(Qt::white);
    QPainter painter(&canvas);
    painter.setFont(onlyField(report).font);
    painter.drawText(10, 30, QStringLiteral("wheel"));
    painter.end();
    QImage blank(canvas.size(), canvas.format());
    blank.fill(Qt::white);
    // The text must still leave marks on the canvas, so the cut list still finds a usable font.
    QVERIFY(canvas != blank);
}

void ReportTemplateTest::pipeIsNoTemplate()
{
    // Opening a pipe for reading waits for a writer: this would never end if it were opened.
    QTemporaryDir dir;
    const QString path = dir.filePath(QStringLiteral("report.xml"));
    // mkfifo creates a named pipe at the template's path; 0 means it was made.
    QCOMPARE(mkfifo(QFile::encodeName(path).constData(), 0600), 0);

    ReportTemplate report;
    QVERIFY(report.parse(page(QString())));
    // load() refuses anything that is not a regular file, and the template is emptied.
    QVERIFY(!report.load(path));
    QVERIFY(report.isEmpty());
    QCOMPARE(report.errorString(), QStringLiteral("%1 is no regular file").arg(path));
}

// QTEST_MAIN creates the application and runs each private slot. The moc include is needed because
// the Q_OBJECT class is declared in this source file.
QTEST_MAIN(ReportTemplateTest)
#include "ReportTemplateTest.moc"
