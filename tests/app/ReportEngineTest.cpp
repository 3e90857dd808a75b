/*
 * Drives ReportEngine, and under it ReportTemplate, ReportRenderer, ReportProgress, ReportPreview
 * and the picture loaders, through whole renders and checks what comes out. Each test loads a
 * template, either a fixture or XML written into a fresh temporary folder. Through the engine's
 * setValue and setValueImage signals it answers placeholders, then renders to PDF, to a QPrinter
 * or into the preview. The results are read back with pdfinfo, pdftotext and pdfimages, by
 * sampling rasterised pages, and from error strings, captured warnings, memory peaks and
 * address-space limits. init() recreates m_dir before every test and clears the URLs m_viewer has
 * recorded. Tests that cancel press the Cancel button of the modal QProgressDialog from a signal
 * slot or a zero timer: such a timer only fires once the engine lets events through.
 */
#include "ChildProcess.h"
#include "ProcessMemory.h"
#include "ReportTestSupport.h"

#include "report/ReportEngine.h"
#include "report/ReportImage.h"
#include "report/ReportPreview.h"
#include "report/ReportProgress.h"
#include "report/ReportRenderer.h"
#include "report/ReportTemplate.h"

#include <QAction>
#include <QBuffer>
#include <QDataStream>
#include <QDate>
#include <QDesktopServices>
#include <QFile>
#include <QGuiApplication>
#include <QHash>
#include <QImage>
#include <QPdfWriter>
#include <QPrinter>
#include <QProgressBar>
#include <QProgressDialog>
#include <QProcess>
#include <QRandomGenerator>
#include <QPushButton>
#include <QRegularExpression>
#include <QScrollArea>
#include <QScrollBar>
#include <QSet>
#include <QSpinBox>
#include <QTemporaryDir>
#include <QTimer>
#include <QUrl>
#include <QtTest>

#include <algorithm>
#include <functional>

#include <sys/stat.h>
#include <unistd.h>

namespace {

// Makes path a pipe, a folder or (a link to) a device, as kind says.
bool makeNoRegularFile(const QString& kind, const QString& path)
{
    // Any kind other than "pipe" or "folder", "device" included, falls through to a symbolic link
    // to /dev/zero. Each branch returns whether the call succeeded, so a test whose path already
    // exists fails at its QVERIFY instead of going on with the wrong kind of file.
    if (kind == QLatin1String("pipe"))
        return mkfifo(QFile::encodeName(path).constData(), 0600) == 0;
    if (kind == QLatin1String("folder"))
        return QDir().mkdir(path);
    return QFile::link(QStringLiteral("/dev/zero"), path);
}

// KV_TEST_DATA_DIR must expand to a string literal: the preprocessor joins it to "/report/" inside
// QStringLiteral, so the folder is fixed when the test is built.
QString fixture(const QString& name)
{
    return QStringLiteral(KV_TEST_DATA_DIR "/report/") + name;
}

// Pixel of a template position on a page with 10 mm margins.
QPoint pixelAt(int left, int top, int dpi)
{
    // Both coordinates go through pagePixels with the same dpi. That dpi must match the resolution
    // the sampled page image was rendered at, or the point lands elsewhere on the sheet.
    return QPoint(pagePixels(left, dpi), pagePixels(top, dpi));
}

// Rasterising may shift a colour channel by a step.
bool nearColor(const QColor& actual, const QColor& expected)
{
    // Red, green and blue may each differ by up to 2, so (1, 126, 2) still matches darkGreen (0,
    // 128, 0). Alpha is not compared, so a transparent pixel of the right colour passes.
    return qAbs(actual.red() - expected.red()) <= 2 && qAbs(actual.green() - expected.green()) <= 2
        && qAbs(actual.blue() - expected.blue()) <= 2;
}

// Callbacks that the slots made by answerFrom consult. An empty function leaves the engine's value
// or image as it came, while asked logs every value question in call order.
struct Answers
{
    std::function<QVariant(int recNo, const QString& name)> value;
    // Gets the image the engine put in the signal's reference before asking, and returns what
    // replaces it. Returning a null QImage leaves the field without a picture.
    std::function<QImage(int recNo, const QString& name, const QImage& offered)> image;
    // Each entry reads name:recNo:page. A question for y on record 2 with page 0 is logged as
    // "y:2:0".
    QStringList asked;
};

void answerFrom(ReportEngine& engine, Answers& answers)
{
    // The lambdas capture answers by reference, so answers must outlive every render of engine.
    // Slots connected later run after these, in connection order.
    QObject::connect(&engine, &ReportEngine::setValue,
                     [&answers](int& recNo, QString& name, QVariant& value, int page) {
                         // Logged before any later slot can change recNo, so a slot that moves the
                         // record number does not alter what is recorded here.
                         answers.asked.append(QStringLiteral("%1:%2:%3").arg(name).arg(recNo).arg(page));
                         // Without a value callback the reference is left untouched, and the
                         // engine sees whatever it put there before emitting.
                         if (answers.value)
                             value = answers.value(recNo, name);
                     });
    QObject::connect(&engine, &ReportEngine::setValueImage, [&answers](int& recNo, QString& name, QImage& image, int) {
        if (answers.image)
            image = answers.image(recNo, name, image);
    });
}

quint32 crc32(const QByteArray& bytes)
{
    // A bitwise CRC-32 with the reflected polynomial 0xedb88320, starting from all ones and
    // inverted at the end. This is the checksum PNG puts after each chunk.
    quint32 crc = 0xffffffffu;
    for (const char byte : bytes) {
        crc ^= quint8(byte);
        // For each of the eight bits, 0u - (crc & 1u) is all ones when the low bit is set and zero
        // otherwise. The polynomial is therefore XORed in only for odd values, without a branch.
        for (int bit = 0; bit < 8; ++bit)
            crc = (crc >> 1) ^ (0xedb88320u & (0u - (crc & 1u)));
    }
    return ~crc;
}

// A square PNG of one colour, as bytes.
QByteArray pngOf(int side, const QColor& color)
{
    // Format_RGB32 has no alpha, so the saved PNG is opaque. The buffer is opened on bytes, so
    // save() writes straight into the array that is returned.
    QImage image(side, side, QImage::Format_RGB32);
    image.fill(color);
    QByteArray bytes;
    QBuffer buffer(&bytes);
    buffer.open(QIODevice::WriteOnly);
    image.save(&buffer, "PNG");
    return bytes;
}

// A 10,000 x 10,000 PNG of one colour: 400 MB once decoded, a few hundred kilobytes as a
// file. Made once; it takes a while.
QByteArray hugePicture()
{
    // The function-local static is built on the first call only, and every later call in the
    // process returns a copy of the same bytes. Its side comes from ReportImageMaxSide.
    static const QByteArray png = pngOf(ReportImageMaxSide, Qt::darkCyan);
    return png;
}

// The same pixels in a different file: a text chunk after the header tells them apart.
QByteArray variantOf(const QByteArray& png, int number)
{
    // A tEXt chunk holds a keyword, a NUL separator and the text. Numbering the text makes the
    // file bytes of each variant differ while the decoded pixels stay the same, so caching by
    // content cannot merge two variants.
    const QByteArray data = "Comment" + QByteArray(1, '\0') + QByteArray::number(number);
    QByteArray chunk;
    QDataStream out(&chunk, QIODevice::WriteOnly);
    out << quint32(data.size());
    out.writeRawData("tEXt", 4);
    out.writeRawData(data.constData(), data.size());
    // The CRC covers the chunk type and data but not the length, as PNG requires. A wrong CRC
    // could make a decoder reject the file.
    out << crc32("tEXt" + data);
    // IHDR takes 4 bytes of length, 4 of type, 13 of data and 4 of CRC, 25 in all, after the
    // 8-byte signature. So 33 bytes in, the new chunk lands right after IHDR.
    constexpr int HeaderEnd = 8 + 25; // signature, then the IHDR chunk
    return png.left(HeaderEnd) + chunk + png.mid(HeaderEnd);
}

QByteArray pngChunk(const QByteArray& type, const QByteArray& data)
{
    // QDataStream writes big-endian by default, as PNG wants for the length and CRC. type must
    // hold at least four bytes, since exactly four are copied.
    QByteArray chunk;
    QDataStream out(&chunk, QIODevice::WriteOnly);
    out << quint32(data.size());
    out.writeRawData(type.constData(), 4);
    out.writeRawData(data.constData(), data.size());
    out << crc32(type + data);
    return chunk;
}

// A 1 x 1 RGBA PNG whose pixel data is a zlib stream of inflated zero bytes: its first row
// is the one pixel, the rest is more data than the picture can hold. number tells pictures
// of the same data apart.
QByteArray inflatingPng(int inflated, int number = 0)
{
    QByteArray header;
    QDataStream out(&header, QIODevice::WriteOnly);
    // IHDR data: width 1 and height 1 as 32-bit values, 8 bits a sample, colour type 6, then zero
    // for compression, filter and interlace methods.
    out << quint32(1) << quint32(1) << quint8(8) << quint8(6) << quint8(0) << quint8(0) << quint8(0);
    // qCompress puts the inflated size before the zlib stream. Compressing takes a while.
    static QHash<int, QByteArray> streams;
    // The stream depends only on inflated, so it is compressed once per size and shared by every
    // number. The mid(4) strips qCompress's size prefix, leaving the bare zlib stream that IDAT
    // carries.
    if (!streams.contains(inflated))
        streams.insert(inflated, qCompress(QByteArray(inflated, '\0'), 9).mid(4));
    const QByteArray stream = streams.value(inflated);
    // Chunks go signature, IHDR, tEXt, IDAT, IEND. One RGBA pixel needs a filter byte and four
    // samples, so all but the first five inflated bytes are surplus: 16,777,211 of them for
    // inflated = 16 << 20.
    return QByteArray("\x89PNG\r\n\x1a\n", 8) + pngChunk("IHDR", header)
        + pngChunk("tEXt", "Comment" + QByteArray(1, '\0') + QByteArray::number(number))
        + pngChunk("IDAT", stream) + pngChunk("IEND", QByteArray());
}

// A square PNG of random pixels, as incompressible as pictures come, in the given format.
QByteArray noisePng(int side, QImage::Format format)
{
    // The fixed seed 7 makes the noise, and so the PNG's bytes and size, the same on every run.
    // Each channel, alpha included, gets its own random 16-bit value; an 8-bit format drops the
    // extra precision when the pixel is stored.
    QImage image(side, side, format);
    QRandomGenerator random(7);
    for (int y = 0; y < side; ++y) {
        for (int x = 0; x < side; ++x)
            image.setPixelColor(x, y, QColor::fromRgba64(quint16(random.generate()), quint16(random.generate()),
                                                        quint16(random.generate()), quint16(random.generate())));
    }
    QByteArray bytes;
    QBuffer buffer(&bytes);
    buffer.open(QIODevice::WriteOnly);
    image.save(&buffer, "PNG");
    return bytes;
}

// A GIF whose logical screen of width x height pixels holds one 1 x 1 frame: 35 bytes, however
// large the screen. number tells pictures of the same size apart.
QByteArray screenGif(int width, int height, int number = 0)
{
    QByteArray gif;
    QDataStream out(&gif, QIODevice::WriteOnly);
    // GIF stores its 16-bit fields little-endian, unlike PNG.
    out.setByteOrder(QDataStream::LittleEndian);
    out.writeRawData("GIF89a", 6);
    // The screen, with a global table of two colours.
    out << quint16(width) << quint16(height) << quint8(0x80) << quint8(0) << quint8(0);
    // number goes into the first colour of the global table through quint8, so it changes the
    // file's bytes but not its length. Numbers 256 apart give identical files.
    out << quint8(0) << quint8(0) << quint8(number) << quint8(255) << quint8(255) << quint8(255);
    // The frame, and its pixel in LZW codes of three bits: clear, colour 0, end.
    out << quint8(',') << quint16(0) << quint16(0) << quint16(1) << quint16(1) << quint8(0);
    out << quint8(2) << quint8(2) << quint8(0x44) << quint8(0x01) << quint8(0);
    // The single 1 x 1 frame does not depend on the screen size, so the file stays 35 bytes for
    // any width or height. quint16 truncates values above 65535.
    out << quint8(';');
    return gif;
}

// The images a PDF holds, however often its pages draw them: the distinct objects that
// pdfimages lists.
int pdfImageObjectCount(const QString& path)
{
    // The set holds object references, so one image drawn on many records or pages counts once.
    QSet<QString> objects;
    const QStringList lines = nonEmptyLines(runTool(QStringLiteral("pdfimages"), {QStringLiteral("-list"), path}));
    // pdfimages -list prints a heading line and a rule before the table, so rows start at index 2.
    for (int i = 2; i < lines.size(); ++i) {
        // page, num, type, width, height, color, comp, bpc, enc, interp, object, ID, ...
        const QStringList columns = lines.at(i).split(QLatin1Char(' '), Qt::SkipEmptyParts);
        // Rows too short to hold the object and generation columns are skipped. Joining columns 10
        // and 11 gives a reference such as "12 0".
        if (columns.size() > 11)
            objects.insert(columns.at(10) + QLatin1Char(' ') + columns.at(11));
    }
    return objects.size();
}

// A template whose data band shows the program's image1 beside the record's number.
const QString PictureBand = QStringLiteral(
    R"t(<ReportBand type="MasterData" height="40">)t"
    R"t(<TContainerField type="labelImage" left="0" top="0" width="60" height="40" value="[image1]"/>)t"
    R"t(<TContainerField left="100" top="0" width="300" height="40" value="record &lt;LineNo&gt;"/></ReportBand>)t");

// A template of two page definitions, each with its attributes and bands.
QString writeTwoDefinitions(const QTemporaryDir& dir, const QString& firstPage, const QString& firstBands,
                            const QString& secondPage, const QString& secondBands)
{
    const QString path = dir.filePath(QStringLiteral("two.xml"));
    QFile file(path);
    // On failure the path comes back empty, so the caller's loadReport fails rather than the test
    // stopping here.
    if (!file.open(QIODevice::WriteOnly))
        return QString();
    // QString::arg with four strings fills %1 to %4 in a single pass, so a % sign inside a band's
    // XML is not taken for a later placeholder.
    file.write(QStringLiteral("<Reports><Report %1>%2</Report><Report %3>%4</Report></Reports>")
                   .arg(firstPage, firstBands, secondPage, secondBands)
                   .toUtf8());
    return path;
}

// A title band holding one word in a field wide enough for it.
QString titleWord(const QString& word)
{
    // The word goes into the attribute unescaped, so it must hold no XML special characters. The
    // 700-unit field leaves room for the long headings the tests use.
    return QStringLiteral(R"t(<ReportBand type="ReportTitle" height="40"><TContainerField left="0" top="0" )t"
                          R"t(width="700" height="40" value="%1"/></ReportBand>)t")
        .arg(word);
}

// Where a word stands on a page (from 1), in points from the top-left corner; empty when absent.
QRectF wordBox(const QString& pdf, int page, const QString& word)
{
    // pdftotext -bbox writes one element per word carrying its box. -f and -l keep to the one
    // page, and "-" sends the output to standard output.
    const QString box = runTool(QStringLiteral("pdftotext"), {QStringLiteral("-bbox"), QStringLiteral("-f"), QString::number(page),
                                                              QStringLiteral("-l"), QString::number(page), pdf, QStringLiteral("-")});
    // The word is escaped and must be the whole element text between > and <, so "first" does not
    // match inside "Firstsheetheading". Only the first match on the page counts.
    const QRegularExpressionMatch found =
        QRegularExpression(QStringLiteral(R"re(xMin="([\d.]+)" yMin="([\d.]+)" xMax="([\d.]+)" yMax="([\d.]+)">%1<)re")
                               .arg(QRegularExpression::escape(word)))
            .match(box);
    // A default QRectF is null with zero width and height, so a caller's width > height check
    // fails for a word that is absent.
    if (!found.hasMatch())
        return QRectF();
    return QRectF(QPointF(found.captured(1).toDouble(), found.captured(2).toDouble()),
                  QPointF(found.captured(3).toDouble(), found.captured(4).toDouble()));
}

// A template of as many A4 page definitions, each with a title, a data band of 30 units and a
// summary, all asking for a value; grouped, the records also fall into groups by the answer for g.
QString definitionsWithRecords(int definitions, bool grouped = false)
{
    // [t], [y], [s] and [g] are placeholders, filled by whatever callback the caller gives. Every
    // definition gets the same bands.
    QString bands = QStringLiteral(
        R"t(<ReportBand type="ReportTitle" height="40"><TContainerField width="400" height="40" value="[t]"/></ReportBand>)t"
        R"t(<ReportBand type="MasterData" height="30"><TContainerField width="400" height="30" value="[y]"/></ReportBand>)t"
        R"t(<ReportBand type="ReportSummary" height="40"><TContainerField width="400" height="40" value="[s]"/></ReportBand>)t");
    // The group header groups on the answer for [g], and its footer repeats that answer after
    // "end".
    if (grouped)
        bands += QStringLiteral(
            R"t(<ReportBand type="DataGroupHeader" height="30" groupingField="[g]"><TContainerField width="400" height="30" value="[g]"/></ReportBand>)t"
            R"t(<ReportBand type="DataGroupFooter" height="30"><TContainerField width="400" height="30" value="end [g]"/></ReportBand>)t");
    QString pages;
    // With definitions = 0 the Reports element comes out empty. Each definition pairs with one
    // entry of the record counts a test gives.
    for (int definition = 0; definition < definitions; ++definition)
        pages += QStringLiteral("<Report %1>%2</Report>").arg(A4Page, bands);
    return QStringLiteral("<Reports>%1</Reports>").arg(pages);
}

// Portrait A4, landscape A4 written wide and written upright, and portrait A5, all with 10 mm margins.
const QString Margins = QStringLiteral(R"t(marginsLeft="40" marginsRight="40" marginsTop="40" marginsBottom="40")t");
// Template units are quarter millimetres: 400 units make pageSetUp's 100 mm square. So 1188 x 840
// is 297 x 210 mm, and each 40-unit margin is 10 mm. WideLandscape and UprightLandscape give the
// same paper written both ways with orientation 1, and both must come out as the same landscape
// sheet.
const QString WideLandscape = QStringLiteral(R"t(pageWidth="1188" pageHeight="840" orientation="1" )t") + Margins;
const QString UprightLandscape = QStringLiteral(R"t(pageWidth="840" pageHeight="1188" orientation="1" )t") + Margins;
// 592 x 840 units is 148 x 210 mm, which pdfinfo reports as 420 x 595 pt.
const QString A5Page = QStringLiteral(R"t(pageWidth="592" pageHeight="840" )t") + Margins;

// Counts the previews that show while it lives; each goes to the handler once its exec() runs,
// and is closed after it if still open.
class PreviewWatch : public QObject
{
public:
    // The filter is installed on the application, so it sees the Show event of every widget,
    // previews created deep inside the engine included. The watch must be alive, on the stack,
    // around the call that opens previews.
    explicit PreviewWatch(std::function<void(ReportPreview*)> handler = nullptr) : m_handler(std::move(handler))
    {
        qApp->installEventFilter(this);
    }
    // Removing the filter on destruction keeps a dead watch from receiving events once its test
    // ends.
    ~PreviewWatch() override { qApp->removeEventFilter(this); }

    // One count per Show event of a ReportPreview, so a preview shown, hidden and shown again
    // counts twice.
    int shown = 0;

protected:
    bool eventFilter(QObject* watched, QEvent* event) override
    {
        // Only Show events are looked at; every other event passes untouched.
        if (event->type() == QEvent::Show) {
            if (auto* preview = qobject_cast<ReportPreview*>(watched)) {
                ++shown;
                // The zero timer runs the handler once the event loop of the preview's exec()
                // processes events, not inside the Show event itself. The preview is the timer's
                // context, so the call is dropped if the preview is destroyed first.
                QTimer::singleShot(0, preview, [this, preview]() {
                    if (m_handler)
                        m_handler(preview);
                    // A handler that failed half-way must not leave the test waiting.
                    if (preview->isVisible())
                        preview->reject();
                });
            }
        }
        // Returning false lets every event, Show included, reach its target.
        return false;
    }

private:
    std::function<void(ReportPreview*)> m_handler;
};

} // namespace

// Each private slot is one test or the data table named after it. QtTest runs init() before each
// test, so every test gets a fresh folder and an empty viewer log.
class ReportEngineTest : public QObject
{
    Q_OBJECT

private slots:
    void init();

    void pageSetUp_data();
    void pageSetUp();
    void dataBandListsEveryRecordInOrder();
    void pageBreaksRepeatHeaderAndFooter();
    void pageDefinitionsFollowEachOther();
    void bandTallerThanAPage();
    void pageWithoutRoomIsRefused_data();
    void pageWithoutRoomIsRefused();
    void failedScriptWarningQuotesAShortBeginning_data();
    void failedScriptWarningQuotesAShortBeginning();
    void printingDecidesPerRecord_data();
    void printingDecidesPerRecord();
    void textTokensAndFormats_data();
    void textTokensAndFormats();
    void autoHeightGrowsTheBand();
    void groupsStartNewNumeration();
    void imagesAnsweredByTheProgram();
    void embeddedPicture();
    void embeddedPicturesWithinABudget_data();
    void embeddedPicturesWithinABudget();
    void bordersFillsAndLines();
    void everyPlaceholderIsAskedOncePerPass();
    void unloadedTemplateRendersNothing();
    void failedReportKeepsEarlierFile();
    void openShowsTheFileInTheViewer();
    void printerPageRange();
    void printPreviewRendersTheReport();
    void previewCancelledWhileDrawnOpensNone_data();
    void previewCancelledWhileDrawnOpensNone();
    void cancelledRenderLeavesNothing_data();
    void cancelledRenderLeavesNothing();
    void cancelWhileReadingTheData();
    void renderProgressCountsEachPassFromOne_data();
    void renderProgressCountsEachPassFromOne();
    void progressBarSharesItselfBetweenThePasses_data();
    void progressBarSharesItselfBetweenThePasses();
    void progressBarNeverGoesBackInARender_data();
    void progressBarNeverGoesBackInARender();
    void cancelInsideOneLongBand_data();
    void cancelInsideOneLongBand();
    void answerWithoutBlanksTakesLittleMemory_data();
    void answerWithoutBlanksTakesLittleMemory();
    void cancelWhileGatheringRowsOfADataSource();
    void sheetsTakeTheirDefinitionsPaper_data();
    void sheetsTakeTheirDefinitionsPaper();
    void printerRangeOverDefinitions_data();
    void printerRangeOverDefinitions();
    void printPreviewTurnsALaterSheet();
    void printPreviewReportsAFailedPrint();
    void previewZoomsAndTurnsPages();
    void cancelledPrintKeepsThePreview_data();
    void cancelledPrintKeepsThePreview();
    void picturesNoLargerThanTheirPixelsNeed_data();
    void picturesNoLargerThanTheirPixelsNeed();
    void picturesOfEightBytesAPixelLoad();
    void inflatingPicturesAreRefused();
    void reportGoesOnlyIntoARegularFile_data();
    void reportGoesOnlyIntoARegularFile();
    void pictureFilesThatAreNoRegularFile_data();
    void pictureFilesThatAreNoRegularFile();
    void pictureFileOnEveryRecordIsDecodedOnce();
    void pictureFilesRefusedBeforeDecoding_data();
    void pictureFilesRefusedBeforeDecoding();
    void pictureFilesOfOneRenderWithinABudget_data();
    void pictureFilesOfOneRenderWithinABudget();
    void pictureDecodingAsksAsItReads_data();
    void pictureDecodingAsksAsItReads();

private:
    // The name is always out.pdf, but inside the current test's folder, so the path changes each
    // time init() replaces m_dir.
    QString pdfPath() const { return m_dir->filePath(QStringLiteral("out.pdf")); }

    // Reset in init(). Dropping the previous QTemporaryDir deletes its folder and every file a
    // test left there.
    QScopedPointer<QTemporaryDir> m_dir;
    // Collects the URLs handed to the desktop viewer, so tests can check whether a render opened
    // its file. opened is cleared in init().
    ViewerCatcher m_viewer;
};

void ReportEngineTest::init()
{
    // Replacing the folder deletes the previous one, so no test reads another's output.
    m_dir.reset(new QTemporaryDir);
    QVERIFY(m_dir->isValid());
    m_viewer.opened.clear();
}

void ReportEngineTest::pageSetUp_data()
{
    QTest::addColumn<QString>("page");
    QTest::addColumn<QSizeF>("points");
    // A negative margin would skip the text-position check in pageSetUp. Every row here gives one,
    // so the check always runs.
    QTest::addColumn<double>("leftMarginPoints");

    QTest::newRow("A4 portrait") << A4Page << QSizeF(595, 842) << 28.37;
    // orientation="1" turns the portrait A4 paper to landscape, so the expected points swap to 842
    // x 595.
    QTest::newRow("A4 landscape") << A4Page + QStringLiteral(R"t( orientation="1")t") << QSizeF(842, 595) << 28.37;
    QTest::newRow("A4 landscape written wide") << WideLandscape << QSizeF(842, 595) << 28.37;
    // 400 units a side make 100 mm, 283.46 pt. With no margin attributes the text starts almost at
    // the page's left edge.
    QTest::newRow("10 cm square, no margins")
        << QStringLiteral(R"t(pageWidth="400" pageHeight="400")t") << QSizeF(283.46, 283.46) << 0.03;
}

void ReportEngineTest::pageSetUp()
{
    QFETCH(QString, page);
    QFETCH(QSizeF, points);
    QFETCH(double, leftMarginPoints);

    ReportEngine engine;
    QVERIFY(engine.loadReport(writeReportTemplate(*m_dir,
        QStringLiteral(R"t(<ReportBand type="ReportTitle" height="40"><TContainerField left="0" top="0" width="300" )t"
                       R"t(height="40" value="Corner"/></ReportBand>)t"),
        page)));
    // The template has a single title field reading Corner, so pdftotext finds exactly one word to
    // locate.
    QVERIFY(engine.printPDF(pdfPath()));

    // pdfinfo's page size reads like "595 x 842 pts (A4)", so after the split the width is the
    // first word and the height the third.
    const QStringList size = pdfInfo(pdfPath(), QStringLiteral("Page size")).split(QLatin1Char(' '));
    QVERIFY2(size.size() >= 3, qPrintable(size.join(' ')));
    // Half a point of slack takes up the rounding of millimetres to points, such as 842 pt against
    // 841.89 for 297 mm.
    QVERIFY(qAbs(size.at(0).toDouble() - points.width()) < 0.5);
    QVERIFY(qAbs(size.at(2).toDouble() - points.height()) < 0.5);

    if (leftMarginPoints >= 0.0) {
        // The text starts at the margin plus the field's 10-device-unit indent (1.2 pt at 600 dpi).
        const QString box = runTool(QStringLiteral("pdftotext"), {QStringLiteral("-bbox"), pdfPath(), QStringLiteral("-")});
        const QRegularExpressionMatch word =
            QRegularExpression(QStringLiteral(R"re(xMin="([\d.]+)" yMin="[\d.]+" xMax="[\d.]+" yMax="[\d.]+">Corner<)re"))
                .match(box);
        QVERIFY2(word.hasMatch(), qPrintable(box));
        // For 28.37 the word must start between 28.57 and 30.57 pt: the margin plus the 1.2 pt
        // indent, give or take 1.0.
        QVERIFY2(qAbs(word.captured(1).toDouble() - (leftMarginPoints + 1.2)) < 1.0, qPrintable(word.captured(1)));
    }
    // Upright on every sheet: the word runs along the page's width.
    const QRectF corner = wordBox(pdfPath(), 1, QStringLiteral("Corner"));
    // wordBox works in points from the top-left corner. A word turned on its side would be taller
    // than wide.
    QVERIFY2(corner.width() > corner.height(), qPrintable(QStringLiteral("%1 x %2").arg(corner.width()).arg(corner.height())));
}

void ReportEngineTest::dataBandListsEveryRecordInOrder()
{
    ReportEngine engine;
    // recordCount holds one record count per page definition, so << 24 gives the only definition
    // 24 records.
    engine.recordCount << 24;
    Answers answers;
    // Only y on records 0 to 12 is answered, as a quarter of the record number, so record 6 gives
    // "1.5". Records 13 to 23 get an empty QVariant.
    answers.value = [](int recNo, const QString& name) {
        return name == QLatin1String("y") && recNo <= 12 ? QVariant(QString::number(recNo * 0.25)) : QVariant();
    };
    answerFrom(engine, answers);
    QVERIFY(engine.loadReport(fixture(QStringLiteral("records.xml"))));
    QVERIFY(engine.printPDF(pdfPath()));

    QStringList expected;
    // QString::arg(double) and QString::number(double) both write the shortest form here: record 0
    // gives "0" and record 2 gives "0.5". Records past 12 expect "v=" with nothing after it.
    for (int recNo = 0; recNo < 24; ++recNo)
        expected << (recNo <= 12 ? QStringLiteral("v=%1").arg(recNo * 0.25) : QStringLiteral("v="));
    const QStringList pages = pdfPages(pdfPath());
    // All 24 lines fit one page, so the comparison covers every record in order.
    QCOMPARE(pages.size(), 1);
    QCOMPARE(nonEmptyLines(pages.first()), expected);
}

void ReportEngineTest::pageBreaksRepeatHeaderAndFooter()
{
    ReportEngine engine;
    engine.recordCount << 12;
    QVERIFY(engine.loadReport(fixture(QStringLiteral("paging.xml"))));
    QVERIFY(engine.printPDF(pdfPath()));
    // pageCount is the engine's own count and is checked against what pdfinfo finds in the file,
    // so the two cannot drift apart.
    QCOMPARE(engine.pageCount(), 2);
    QCOMPARE(pdfInfo(pdfPath(), QStringLiteral("Pages")), QStringLiteral("2"));

    // Title, header, table head and nine 100-unit rows fill the first page above its footer.
    QStringList first = {QStringLiteral("Title"), QStringLiteral("Header on page 1"), QStringLiteral("Table")};
    for (int row = 1; row <= 9; ++row)
        first << QStringLiteral("row %1").arg(row);
    first << QStringLiteral("Page 1 of 2");
    // The second page repeats the header but not the title or the table head. It carries the last
    // three rows, the table's end, the summary and the footer.
    const QStringList second = {QStringLiteral("Header on page 2"), QStringLiteral("row 10"), QStringLiteral("row 11"),
                                QStringLiteral("row 12"), QStringLiteral("End of table"), QStringLiteral("Summary"),
                                QStringLiteral("Page 2 of 2")};
    const QStringList pages = pdfPages(pdfPath());
    QCOMPARE(pages.size(), 2);
    QCOMPARE(nonEmptyLines(pages.at(0)), first);
    QCOMPARE(nonEmptyLines(pages.at(1)), second);
}

void ReportEngineTest::pageDefinitionsFollowEachOther()
{
    // The second definition has its own paper and no record count of its own.
    const QString path = m_dir->filePath(QStringLiteral("two.xml"));
    QFile file(path);
    QVERIFY(file.open(QIODevice::WriteOnly));
    // The second definition's data band would print "never", but it gets no records, so only its
    // title shows.
    file.write(QStringLiteral(
                   R"t(<Reports><Report %1><ReportBand type="MasterData" height="30">)t"
                   R"t(<TContainerField left="0" top="0" width="300" height="30" value="one [v]"/></ReportBand>)t"
                   R"t(<ReportBand type="PageFooter" height="30"><TContainerField left="0" top="0" width="300" height="30" )t"
                   R"t(value="page &lt;Page&gt;/&lt;TotalPages&gt;"/></ReportBand></Report>)t"
                   R"t(<Report pageWidth="592" pageHeight="840"><ReportBand type="ReportTitle" height="30">)t"
                   R"t(<TContainerField left="0" top="0" width="300" height="30" value="two [v]"/></ReportBand>)t"
                   R"t(<ReportBand type="MasterData" height="30"><TContainerField value="never"/></ReportBand></Report></Reports>)t")
                   .arg(A4Page)
                   .toUtf8());
    file.close();

    ReportEngine engine;
    // A single count: the first definition has two records and the second, without a count of its
    // own, has none.
    engine.recordCount << 2;
    Answers answers;
    // Every placeholder, titles included, reads "answered", so the pages show where each band came
    // from.
    answers.value = [](int, const QString&) { return QVariant(QStringLiteral("answered")); };
    answerFrom(engine, answers);
    QVERIFY(engine.loadReport(path));
    QVERIFY(engine.printPDF(pdfPath()));

    const QStringList pages = pdfPages(pdfPath());
    QCOMPARE(pages.size(), 2);
    // The footer reads 2 for TotalPages though it shows only on the first definition's page, so
    // the total counts the sheets of every definition.
    QCOMPARE(nonEmptyLines(pages.at(0)), QStringList({"one answered", "one answered", "page 1/2"}));
    QCOMPARE(nonEmptyLines(pages.at(1)), QStringList({"two answered"}));
    // "v:1:0" is the second record of the first definition. "v:0:1" is the second definition's
    // title, asked with record 0 and a last number of 1.
    QVERIFY(answers.asked.contains(QStringLiteral("v:1:0")));
    QVERIFY(answers.asked.contains(QStringLiteral("v:0:1")));
    // pdfinfo with -f 1 and -l 2 prints one size line per page of that range.
    const QString sizes = runTool(QStringLiteral("pdfinfo"), {QStringLiteral("-f"), QStringLiteral("1"), QStringLiteral("-l"),
                                                              QStringLiteral("2"), pdfPath()});
    QVERIFY2(sizes.contains(QRegularExpression(QStringLiteral("Page\\s+1 size:\\s+595 x 842"))), qPrintable(sizes));
    QVERIFY2(sizes.contains(QRegularExpression(QStringLiteral("Page\\s+2 size:\\s+420 x 595"))), qPrintable(sizes));
}

void ReportEngineTest::bandTallerThanAPage()
{
    // Each record goes on a page of its own, cut where the footer begins, and the report still ends.
    ReportEngine engine;
    engine.recordCount << 3;
    QVERIFY(engine.loadReport(writeReportTemplate(*m_dir, QStringLiteral(
        R"t(<ReportBand type="MasterData" height="2000"><TContainerField left="0" top="0" width="300" height="30" )t"
        R"t(value="record &lt;LineNo&gt;"/></ReportBand>)t"
        R"t(<ReportBand type="PageFooter" height="60"><TContainerField left="0" top="0" width="300" height="30" )t"
        R"t(value="footer"/></ReportBand>)t"))));
    QVERIFY(engine.printPDF(pdfPath()));
    // Each record's 2000 units exceed the 1108-unit body of an A4 page with 10 mm margins, so
    // every record takes one page and is cut there. Three records give three pages, not more.
    QCOMPARE(engine.pageCount(), 3);
    QCOMPARE(pdfPages(pdfPath()).size(), 3);
}

void ReportEngineTest::pageWithoutRoomIsRefused_data()
{
    QTest::addColumn<int>("header"); // height; 0: no page header
    QTest::addColumn<int>("footer");
    QTest::addColumn<QString>("others"); // the other bands
    QTest::addColumn<int>("records");
    QTest::addColumn<QString>("refusal"); // empty: rendered
    QTest::addColumn<int>("pages");
    QTest::addColumn<int>("cutBands");

    // The page holds 1108 units between its margins.
    const QString record = QStringLiteral(R"t(<ReportBand type="MasterData" height="40"><TContainerField left="0" )t"
                                          R"t(top="0" width="300" height="30" value="record"/></ReportBand>)t");
    const QString title = QStringLiteral(R"t(<ReportBand type="ReportTitle" height="40"><TContainerField left="0" )t"
                                         R"t(top="0" width="300" height="30" value="title"/></ReportBand>)t");
    // Each row fills %1 with the bands it names and the verb that follows. 554 units are 138.5 mm
    // at four units a millimetre, and 1108 units are 277 mm.
    const QString noRoom = QStringLiteral("template.xml, page 1: %1 no room for the report's other bands between the "
                                          "page's margins (277 mm)");
    // A unit of room: every record is cut to it, on a page of its own.
    QTest::newRow("header and footer leaving a unit") << 554 << 553 << record << 2 << QString() << 2 << 2;
    // 554 + 554 = 1108 leaves no room while records still wait, so nothing is rendered.
    QTest::newRow("header and footer filling the page")
        << 554 << 554 << record << 2 << noRoom.arg("the page header (138.5 mm) and page footer (138.5 mm) leave") << 0
        << 0;
    // 560 + 560 = 1120, twelve units past the page. 560 units are 140 mm.
    QTest::newRow("header and footer higher than the page")
        << 560 << 560 << record << 100 << noRoom.arg("the page header (140 mm) and page footer (140 mm) leave") << 0
        << 0;
    // A 1108-unit header leaves no room for the title band.
    QTest::newRow("a header filling the page") << 1108 << 0 << title << 0
                                               << noRoom.arg("the page header (277 mm) leaves") << 0 << 0;
    // A 1108-unit footer leaves no room for the single record.
    QTest::newRow("a footer filling the page") << 0 << 1108 << record << 1
                                               << noRoom.arg("the page footer (277 mm) leaves") << 0 << 0;
    // Nothing else to place: header and footer are the page.
    QTest::newRow("header and footer filling a page without records")
        << 554 << 554 << record << 0 << QString() << 1 << 0;
    // With no other bands to place, a footer exactly as high as the body is allowed and still
    // yields one page.
    QTest::newRow("a footer as high as the page alone") << 0 << 1108 << QString() << 0 << QString() << 1 << 0;
    // 1109 units is 277.25 mm, one unit past the body. This refusal names only the footer, with a
    // message of its own.
    QTest::newRow("a footer higher than the page")
        << 0 << 1109 << QString() << 0
        << QStringLiteral("template.xml, page 1: the page footer (277.25 mm) is higher than the room between the "
                          "page's margins (277 mm)")
        << 0 << 0;
}

void ReportEngineTest::pageWithoutRoomIsRefused()
{
    QFETCH(int, header);
    QFETCH(int, footer);
    QFETCH(QString, others);
    QFETCH(int, records);
    QFETCH(QString, refusal);
    QFETCH(int, pages);
    QFETCH(int, cutBands);

    // A height of zero or less drops the band, so 0 means the template has no header or footer.
    // Otherwise the field's text is the band type, which the page checks below look for.
    const auto band = [](const char* kind, int height) {
        return height <= 0 ? QString()
                           : QStringLiteral(R"t(<ReportBand type="%1" height="%2"><TContainerField left="0" top="0" )t"
                                            R"t(width="300" height="30" value="%1"/></ReportBand>)t")
                                 .arg(QLatin1String(kind))
                                 .arg(height);
    };
    ReportEngine engine;
    engine.recordCount << records;
    QVERIFY(engine.loadReport(
        writeReportTemplate(*m_dir, band("PageHeader", header) + others + band("PageFooter", footer))));
    // A file is put in place first, so the refused rows can show that it was left byte for byte.
    QVERIFY(writeEarlierReport(pdfPath()));

    // printPDF succeeds exactly when the row expects no refusal.
    QCOMPARE(engine.printPDF(pdfPath()), refusal.isEmpty());
    if (!refusal.isEmpty()) {
        // Nothing is drawn: the earlier report stays, and the preview says the same and opens not.
        QCOMPARE(engine.errorString(), QStringLiteral("The report could not be rendered: ") + refusal);
        QCOMPARE(fileBytes(pdfPath()), EarlierReport);
        int previews = 0;
        // The handler counts any preview that reaches its event loop. The refusal must come before
        // a preview is made, so the count stays 0.
        PreviewWatch watch([&previews](ReportPreview* preview) {
            ++previews;
            preview->reject();
        });
        // The preview path meets the same refusal: it returns false and leaves the same error
        // string.
        QCOMPARE(engine.printExec(false, false, QString()), false);
        QCOMPARE(previews, 0);
        QCOMPARE(engine.errorString(), QStringLiteral("The report could not be rendered: ") + refusal);
        return;
    }
    QCOMPARE(engine.pageCount(), pages);
    const QStringList text = pdfPages(pdfPath());
    QCOMPARE(text.size(), pages);
    // cutBands counts the bands cut to fit their page, two in the one-unit row and none elsewhere.
    QCOMPARE(engine.cutBands(), cutBands);
    // Every page keeps its header and footer whole, on the sheet.
    for (const QString& page : text) {
        if (header > 0)
            QVERIFY2(page.contains(QLatin1String("PageHeader")), qPrintable(page));
        if (footer > 0)
            QVERIFY2(page.contains(QLatin1String("PageFooter")), qPrintable(page));
    }
}

void ReportEngineTest::failedScriptWarningQuotesAShortBeginning_data()
{
    QTest::addColumn<QString>("value"); // of the title's field
    QTest::addColumn<QString>("warning");

    // U+2026, the horizontal ellipsis, marks where a quote was cut.
    const QString ellipsis(QChar(0x2026));
    const QString site = QStringLiteral("template.xml, page 1, ReportTitle band, field 1 \"%1\": %2");
    const QString syntax = QStringLiteral("SyntaxError: Expected token `numeric literal'");
    // "<1 +>" plus 75 letters is exactly 80 characters, the bound the rows probe. At 80 the field
    // is quoted whole; at 81 the first 80 are quoted, then the ellipsis.
    const QString failing = QStringLiteral("<1 +>") + QString(75, QLatin1Char('p'));
    QTest::newRow("a field as long as the bound") << failing << site.arg(failing, syntax);
    QTest::newRow("a field a character longer")
        << failing + QLatin1Char('q') << site.arg(failing + ellipsis, syntax);
    // A million extra characters still give a quote of 80 and an ellipsis, so the warning stays
    // small however long the field.
    QTest::newRow("a field of a million characters")
        << failing + QString(1000000, QLatin1Char('q')) << site.arg(failing + ellipsis, syntax);
    const QString thrown = QStringLiteral("<throw \"x\".repeat(%1)>");
    // The field itself is short; the thrown text of 80 x's is what the bound applies to, and it is
    // quoted whole.
    QTest::newRow("a thrown text as long as the bound")
        << thrown.arg(80) << site.arg(thrown.arg(80), QString(80, QLatin1Char('x')));
    QTest::newRow("a thrown text a character longer")
        << thrown.arg(81) << site.arg(thrown.arg(81), QString(80, QLatin1Char('x')) + ellipsis);
    // Ten million x's are cut to 80 as well, so a thrown text cannot bloat the warning.
    QTest::newRow("a thrown text of ten million characters")
        << thrown.arg(10000000) << site.arg(thrown.arg(10000000), QString(80, QLatin1Char('x')) + ellipsis);
}

void ReportEngineTest::failedScriptWarningQuotesAShortBeginning()
{
    QFETCH(QString, value);
    QFETCH(QString, warning);

    ReportEngine engine;
    // toHtmlEscaped turns <, >, & and " into entities, so the value survives as one XML attribute
    // and reaches the engine unchanged.
    QVERIFY(engine.loadReport(writeReportTemplate(*m_dir,
        QStringLiteral(R"t(<ReportBand type="ReportTitle" height="40"><TContainerField left="0" top="0" width="300" )t"
                       R"t(height="30" value="%1"/></ReportBand>)t")
            .arg(value.toHtmlEscaped()))));
    // Captures messages from here on; exactly one report warning is expected.
    MessageCapture messages;
    QVERIFY(engine.printPDF(pdfPath()));

    QCOMPARE(messages.reportWarnings, QStringList{warning});
    // The field fails once, so failedScripts is 1 and firstScriptFailure holds the same text as
    // the warning.
    QCOMPARE(engine.failedScripts(), 1);
    QCOMPARE(engine.firstScriptFailure(), warning);
}

void ReportEngineTest::printingDecidesPerRecord_data()
{
    QTest::addColumn<QString>("printing");
    QTest::addColumn<QString>("expected"); // one letter per record: x printed, . hidden

    // Without the attribute, every record prints.
    QTest::newRow("missing") << QString() << "xxxx";
    QTest::newRow("1") << "printing=\"1\"" << "xxxx";
    QTest::newRow("0") << "printing=\"0\"" << "....";
    // &gt; is > inside the XML attribute, so [n] >= 2 holds for records 2 and 3.
    QTest::newRow("expression") << "printing=\"[n] &gt;= 2\"" << "..xx";
    // [n] / 3 gives 0, 0.33, 0.67 and 1 for records 0 to 3. Truncated to an integer, only record 3
    // is nonzero, so only it shows.
    QTest::newRow("fraction truncated") << "printing=\"[n] / 3\"" << "...x";
    // An expression that cannot be evaluated leaves the field printed on every record.
    QTest::newRow("not evaluable") << "printing=\"n +\"" << "xxxx";
}

void ReportEngineTest::printingDecidesPerRecord()
{
    QFETCH(QString, printing);
    QFETCH(QString, expected);

    ReportEngine engine;
    engine.recordCount << 4;
    Answers answers;
    // Every placeholder answers the record number, so [n] runs from 0 to 3.
    answers.value = [](int recNo, const QString&) { return QVariant(recNo); };
    answerFrom(engine, answers);
    QVERIFY(engine.loadReport(writeReportTemplate(*m_dir,
        QStringLiteral(R"t(<ReportBand type="MasterData" height="30">)t"
                       R"t(<TContainerField left="0" top="0" width="200" height="30" value="rec&lt;LineNo&gt;"/>)t"
                       R"t(<TContainerField left="300" top="0" width="200" height="30" value="shown" %1/>)t"
                       R"t(</ReportBand>)t")
            .arg(printing))));
    QVERIFY(engine.printPDF(pdfPath()));

    // value(0) gives an empty string when the PDF has no page, so the size check fails instead of
    // the test crashing.
    const QStringList printed = nonEmptyLines(pdfPages(pdfPath()).value(0));
    QCOMPARE(printed.size(), expected.size());
    for (int recNo = 0; recNo < expected.size(); ++recNo) {
        // LineNo counts from 1, so record 0 reads "rec1".
        QVERIFY(printed.at(recNo).startsWith(QStringLiteral("rec%1").arg(recNo + 1)));
        // Both fields of one record share a line, and "shown" ends it only when that field
        // printed.
        QCOMPARE(printed.at(recNo).endsWith(QLatin1String("shown")), expected.at(recNo) == QLatin1Char('x'));
    }
}

void ReportEngineTest::textTokensAndFormats_data()
{
    QTest::addColumn<QString>("value");
    QTest::addColumn<QString>("format");
    QTest::addColumn<QString>("expected"); // a regular expression for the whole line

    // Escaped so the date's dots match only dots.
    const QString today = QRegularExpression::escape(QDate::currentDate().toString(QStringLiteral("dd.MM.yyyy")));
    QTest::newRow("date") << "&lt;Date&gt;" << QString() << today;
    QTest::newRow("time") << "at &lt;Time&gt;" << QString() << "at \\d\\d:\\d\\d:\\d\\d";
    // [a] answers "2.5", so [a] * 2 + 1 gives 6.
    QTest::newRow("arithmetic on answers") << "&lt;[a] * 2 + 1&gt; mm" << QString() << "6 mm";
    // 1+2*3 gives 7, and Math.max(2, 2.5) gives 2.5.
    QTest::newRow("script") << "&lt;1+2*3&gt;, &lt;Math.max(2, [a])&gt;" << QString() << "7, 2.5";
    // After XML parsing, both the comparison and the script's end are > characters. The expected
    // "big" shows the comparison stays inside the script: 2.5 > 2.
    QTest::newRow("comparison in a script") << "&lt;[a] > 2 ? &quot;big&quot; : &quot;small&quot;&gt;" << QString()
                                            << "big";
    // A script that fails to parse empties only its own part; the text around it stays.
    QTest::newRow("script error leaves its part empty") << "x=&lt;[a] +&gt;;" << QString() << "x=;";
    // The format's N, grouping separator and trailing 2 give two decimals, so 1234.5 reads 1
    // 234.50.
    QTest::newRow("grouping with blanks") << "[big]" << "N# ###.##2" << "1 234.50";
    QTest::newRow("grouping with commas") << "[big]" << "N#,###.##2" << "1,234.50";
    QTest::newRow("French") << "[big]" << "N# ###,##2" << "1 234,50";
    // One decimal, a dot to group and a comma before the decimals: 1.234,5.
    QTest::newRow("German") << "v=[big]" << "N#.###,##1" << "v=1.234,5";
    // An unanswered placeholder formats to nothing, not to 0.00.
    QTest::newRow("unanswered stays empty") << "v=[nothing];" << "N# ###.##2" << "v=;";
}

void ReportEngineTest::textTokensAndFormats()
{
    QFETCH(QString, value);
    QFETCH(QString, format);
    QFETCH(QString, expected);

    ReportEngine engine;
    Answers answers;
    // a is answered as text and big as a number, so the formats work on both kinds of value.
    answers.value = [](int, const QString& name) {
        if (name == QLatin1String("a"))
            return QVariant(QStringLiteral("2.5"));
        return name == QLatin1String("big") ? QVariant(1234.5) : QVariant();
    };
    answerFrom(engine, answers);
    QVERIFY(engine.loadReport(writeReportTemplate(*m_dir,
        QStringLiteral(R"t(<ReportBand type="ReportTitle" height="40">)t"
                       R"t(<TContainerField left="0" top="0" width="700" height="40" value="%1" format="%2"/></ReportBand>)t")
            .arg(value, format))));
    QVERIFY(engine.printPDF(pdfPath()));

    const QStringList lines = nonEmptyLines(pdfPages(pdfPath()).value(0));
    QCOMPARE(lines.size(), 1);
    // The expected text is anchored at both ends, so the single line must match whole.
    QVERIFY2(QRegularExpression(QStringLiteral("^%1$").arg(expected)).match(lines.first()).hasMatch(),
             qPrintable(lines.first()));
}

void ReportEngineTest::autoHeightGrowsTheBand()
{
    // Twenty records of a 40-unit band fit one page; a wrapped text three times as high does not.
    const QString bands = QStringLiteral(
        R"t(<ReportBand type="MasterData" height="40">)t"
        R"t(<TContainerField left="0" top="0" width="200" height="40" value="[text]" autoHeight="%1" fontSize="10"/>)t"
        R"t(<TContainerField left="300" top="0" width="200" height="40" value="#&lt;LineNo&gt;"/>)t"
        R"t(</ReportBand>)t");
    const QString longText = QStringLiteral("several words that cannot stand on a single line of a narrow field, "
                                            "nor on two or three lines of it, because there are too many of them");

    // The same template is rendered twice, fixed and then growing. Both runs write pdfPath, so
    // each check reads the file just made.
    for (const bool grow : {false, true}) {
        ReportEngine engine;
        engine.recordCount << 20;
        Answers answers;
        // Only [text] is a placeholder here; LineNo is a token the engine fills itself.
        answers.value = [&](int, const QString&) { return QVariant(longText); };
        answerFrom(engine, answers);
        QVERIFY(engine.loadReport(writeReportTemplate(*m_dir, bands.arg(grow ? 1 : 0))));
        QVERIFY(engine.printPDF(pdfPath()));
        // Twenty fixed bands take 800 of the 1108 units. Growing to fit the wrapped text makes
        // them too tall for one page.
        if (grow)
            QVERIFY2(engine.pageCount() >= 2, qPrintable(QString::number(engine.pageCount())));
        else
            QCOMPARE(engine.pageCount(), 1);
        // Nothing is lost either way: every record is there, in order.
        const QString text = pdfPages(pdfPath()).join(QString());
        // Each record's second field is #N, and the long text holds no #, so 20 hash signs mean no
        // record was lost.
        QCOMPARE(text.count(QStringLiteral("#")), 20);
        // Checks that order holds across a page break: record 19 comes before record 20.
        QVERIFY(text.indexOf(QStringLiteral("#19")) < text.indexOf(QStringLiteral("#20")));
    }
}

void ReportEngineTest::groupsStartNewNumeration()
{
    ReportEngine engine;
    engine.recordCount << 5;
    Answers answers;
    // Records 0 to 2 answer "left" and records 3 and 4 "right", giving two groups of three and
    // two.
    answers.value = [](int recNo, const QString& name) {
        return name == QLatin1String("side") ? QVariant(recNo < 3 ? "left" : "right") : QVariant();
    };
    answerFrom(engine, answers);
    QVERIFY(engine.loadReport(writeReportTemplate(*m_dir, QStringLiteral(
        R"t(<ReportBand type="DataGroupHeader" height="30" groupingField="side">)t"
        R"t(<TContainerField left="0" top="0" width="300" height="30" value="group [side]"/></ReportBand>)t"
        R"t(<ReportBand type="MasterData" height="30" startNewNumeration="1">)t"
        R"t(<TContainerField left="0" top="0" width="300" height="30" value="line &lt;LineNo&gt;"/></ReportBand>)t"
        R"t(<ReportBand type="DataGroupFooter" height="30">)t"
        R"t(<TContainerField left="0" top="0" width="300" height="30" value="end [side]"/></ReportBand>)t"))));
    QVERIFY(engine.printPDF(pdfPath()));

    const QStringList expected = {"group left",  "line 1", "line 2", "line 3", "end left",
                                  "group right", "line 1", "line 2", "end right"};
    QCOMPARE(nonEmptyLines(pdfPages(pdfPath()).value(0)), expected);
}

void ReportEngineTest::imagesAnsweredByTheProgram()
{
    ReportEngine engine;
    QStringList requested;
    QImage offered;
    Answers answers;
    // Only image1 gets an image; image2 gets a null one, so its field stays empty.
    answers.image = [&](int, const QString& name, const QImage& image) {
        requested << name;
        offered = image;
        if (name != QLatin1String("image1"))
            return QImage();
        QImage plot(40, 30, QImage::Format_RGB32);
        plot.fill(Qt::darkGreen);
        return plot;
    };
    answerFrom(engine, answers);
    QVERIFY(engine.loadReport(writeReportTemplate(*m_dir, QStringLiteral(
        R"t(<ReportBand type="ReportTitle" height="400">)t"
        R"t(<TContainerField type="labelImage" left="0" top="0" width="300" height="200" value="[image1]"/>)t"
        R"t(<TContainerField type="labelImage" left="400" top="0" width="300" height="200" value="[image2]"/>)t"
        R"t(</ReportBand>)t"))));
    QVERIFY(engine.printPDF(pdfPath()));

    // Each image field is asked once in each of the two passes, in field order.
    QCOMPARE(requested, QStringList({"image1", "image2", "image1", "image2"}));
    // offered keeps what the engine put in the reference before its last question: a 500 x 500
    // image with an alpha channel.
    QCOMPARE(offered.size(), QSize(500, 500));
    QVERIFY(offered.hasAlphaChannel());
    // Only image1 produced a picture in the PDF.
    QCOMPARE(pdfImageCount(pdfPath()), 1);

    // Scaled into the field: its middle is the image's colour.
    const QImage page = pdfPageImage(pdfPath(), 96);
    // The middle of the first field, (150, 100), shows the green plot scaled to 300 x 200 units.
    // The middle of the second field, (550, 100), is bare paper.
    QVERIFY(nearColor(page.pixelColor(pixelAt(150, 100, 96)), QColor(Qt::darkGreen)));
    QVERIFY(nearColor(page.pixelColor(pixelAt(550, 100, 96)), QColor(Qt::white)));
}

void ReportEngineTest::embeddedPicture()
{
    // Eight blue pixels a side, embedded in the attribute as base64.
    const QByteArray png = pngOf(8, Qt::blue);

    ReportEngine engine;
    QVERIFY(engine.loadReport(writeReportTemplate(*m_dir,
        QStringLiteral(R"t(<ReportBand type="ReportTitle" height="400">)t"
                       R"t(<TContainerField type="image" left="0" top="0" width="200" height="200" picture="%1"/>)t"
                       R"t(<TContainerField type="image" left="300" top="0" width="200" height="200" picture="bm90IGEgcG5n"/>)t"
                       R"t(</ReportBand>)t")
            .arg(QString::fromLatin1(png.toBase64())))));
    QVERIFY(engine.printPDF(pdfPath()));
    // Only the first field's picture attribute yields an image, so the PDF holds one.
    QCOMPARE(pdfImageCount(pdfPath()), 1);
    // (100, 100) is the middle of the 200 x 200 field, where the 8-pixel picture is scaled up.
    QVERIFY(nearColor(pdfPageImage(pdfPath(), 96).pixelColor(pixelAt(100, 100, 96)), QColor(Qt::blue)));
}

void ReportEngineTest::embeddedPicturesWithinABudget_data()
{
    QTest::addColumn<int>("distinct"); // pictures among the twenty fields

    // i % 1 is always 0, so all twenty fields carry the same variant's bytes.
    QTest::newRow("one picture twenty times") << 1;
    QTest::newRow("twenty different pictures") << 20;
}

void ReportEngineTest::embeddedPicturesWithinABudget()
{
#if defined(__SANITIZE_ADDRESS__)
    // Skipped under the sanitizer, since its own reservations alone would break the address-space
    // limit.
    QSKIP("the address sanitizer reserves more address space than the limit allows");
#endif
    QFETCH(int, distinct);

    QString fields;
    // Twenty fields 35 units apart, each holding a 10,000 x 10,000 picture. variantOf gives
    // distinct pictures distinct bytes but the same decoded size.
    for (int i = 0; i < 20; ++i) {
        fields += QStringLiteral(R"t(<TContainerField type="image" left="%1" top="0" width="30" height="30" picture="%2"/>)t")
                      .arg(i * 35)
                      .arg(QString::fromLatin1(variantOf(hugePicture(), i % distinct).toBase64()));
    }
    const QString path = writeReportTemplate(
        *m_dir, QStringLiteral(R"t(<ReportBand type="ReportTitle" height="30">%1</ReportBand>)t").arg(fields));
    // The earlier file lets the refused case show that nothing overwrote it.
    QVERIFY(writeEarlierReport(pdfPath()));

    // As on a machine with 4 GB.
    const bool shared = distinct == 1;
    // The render runs inside the address-space limit. The test expects 1 from a lambda that
    // returned true.
    const int answer = testsupport::underAddressSpaceLimit(qint64(4) << 30, [&] {
        ReportEngine engine;
        const bool loaded = engine.loadReport(path);
        // A load that goes the unexpected way prints its error string and fails the check.
        if (loaded != shared) {
            qWarning("%s", qPrintable(engine.errorString()));
            return false;
        }
        if (!loaded) {
            // The refusal must name the template's path and its reason, and printPDF must refuse
            // as well.
            return engine.errorString().contains(path)
                && engine.errorString().contains(QLatin1String("more than 100 megapixels"))
                && !engine.printPDF(pdfPath());
        }
        return engine.printPDF(pdfPath());
    });
    QCOMPARE(answer, 1);
    if (shared) {
        // pdfImageCount counts placements: the one shared picture is drawn twenty times.
        QCOMPARE(pdfImageCount(pdfPath()), 20);
    } else {
        // After the refused load, the earlier file is still there byte for byte.
        QCOMPARE(fileBytes(pdfPath()), EarlierReport);
    }
}

void ReportEngineTest::bordersFillsAndLines()
{
    // Each field 200 x 100 units; only the top side is framed, 5 units wide (3 pt).
    ReportEngine engine;
    QVERIFY(engine.loadReport(writeReportTemplate(*m_dir, QStringLiteral(
        R"t(<ReportBand type="ReportTitle" height="600">)t"
        R"t(<TContainerField left="0" top="100" width="200" height="100" borderTop="rgba(0,0,0,255)" borderWidth="5px"/>)t"
        R"t(<TContainerField left="300" top="100" width="200" height="100" borderTop="rgba(255,255,255,0)" borderWidth="5"/>)t"
        R"t(<TContainerField left="0" top="300" width="200" height="100" backgroundColor="rgba(255,0,0,255)"/>)t"
        R"t(<TContainerField type="reactangle" left="300" top="300" width="200" height="100" )t"
        R"t(backgroundColor="rgba(0,0,255,255)" borderColor="rgba(0,0,0,255)"/>)t"
        R"t(<TContainerLine lineStartX="0" lineStartY="500" lineEndX="760" lineEndY="500" borderWidth="5" )t"
        R"t(borderColor="rgba(0,128,0,255)" arrowEnd="1"/>)t"
        R"t(</ReportBand>)t"))));
    QVERIFY(engine.printPDF(pdfPath()));

    const int dpi = 96;
    const QImage page = pdfPageImage(pdfPath(), dpi);
    QVERIFY(!page.isNull());
    // (100, 100) lies on the first field's top edge, inside its 5-unit black border.
    QVERIFY(nearColor(page.pixelColor(pixelAt(100, 100, dpi)), QColor(Qt::black)));
    QVERIFY(nearColor(page.pixelColor(pixelAt(100, 150, dpi)), QColor(Qt::white))); // no side but the top
    // The second field's top border is fully transparent, so its top edge stays white.
    QVERIFY(nearColor(page.pixelColor(pixelAt(400, 100, dpi)), QColor(Qt::white)));
    // The third field has only a red fill, sampled at its middle.
    QVERIFY(nearColor(page.pixelColor(pixelAt(100, 350, dpi)), QColor(Qt::red)));
    // The rectangle field is filled blue inside its black border.
    QVERIFY(nearColor(page.pixelColor(pixelAt(400, 350, dpi)), QColor(Qt::blue)));
    // (300, 500) lies on the 5-unit green line drawn from x 0 to 760 at y 500.
    QVERIFY(nearColor(page.pixelColor(pixelAt(300, 500, dpi)), QColor(0, 128, 0)));
}

void ReportEngineTest::everyPlaceholderIsAskedOncePerPass()
{
    ReportEngine engine;
    engine.recordCount << 2;
    Answers answers;
    answerFrom(engine, answers);
    // A slot that moves the record number must not move the report's own counter.
    connect(&engine, &ReportEngine::setValue, [](int& recNo, QString&, QVariant&, int) { recNo += 100; });
    QVERIFY(engine.loadReport(writeReportTemplate(*m_dir, QStringLiteral(
        R"t(<ReportBand type="ReportTitle" height="30"><TContainerField left="0" top="0" width="300" height="30" value="[a]"/></ReportBand>)t"
        R"t(<ReportBand type="MasterData" height="30"><TContainerField left="0" top="0" width="300" height="30" value="[b] [c]"/></ReportBand>)t"))));
    QVERIFY(engine.printPDF(pdfPath()));

    // The title asks a once, then each of the two records asks b and c. recNo is logged before the
    // +100 slot runs, since slots run in connection order.
    const QStringList onePass = {"a:0:0", "b:0:0", "c:0:0", "b:1:0", "c:1:0"};
    // The sequence repeats for the second pass. Its record numbers are still 0 and 1, so the +100
    // never reached the engine's own counter.
    QCOMPARE(answers.asked, onePass + onePass);
}

void ReportEngineTest::unloadedTemplateRendersNothing()
{
    ReportEngine engine;
    engine.recordCount << 24;
    // The file does not exist, so the load fails and sets an error string.
    QCOMPARE(engine.loadReport(m_dir->filePath(QStringLiteral("missing.xml"))), false);
    QVERIFY(!engine.errorString().isEmpty());
    // The true argument asks printPDF to open the viewer. Without a template nothing is written
    // and nothing is opened.
    QCOMPARE(engine.printPDF(pdfPath(), true), false);
    QVERIFY(!QFile::exists(pdfPath()));
    // printExec, the preview path, refuses as well without a template.
    QCOMPARE(engine.printExec(true, false, QString()), false);
    QVERIFY(m_viewer.opened.isEmpty());

    // A template that loaded once and then failed to load renders nothing either.
    QVERIFY(engine.loadReport(fixture(QStringLiteral("records.xml"))));
    const QString broken = m_dir->filePath(QStringLiteral("broken.xml"));
    QFile file(broken);
    QVERIFY(file.open(QIODevice::WriteOnly));
    // Truncated mid-attribute, the XML cannot be parsed.
    file.write("<Reports><Report pageWidth=");
    file.close();
    // The failed load drops the template loaded before it instead of keeping it for the next
    // render.
    QCOMPARE(engine.loadReport(broken), false);
    QCOMPARE(engine.printPDF(pdfPath(), true), false);
    QVERIFY(!QFile::exists(pdfPath()));
    QVERIFY(m_viewer.opened.isEmpty());
}

void ReportEngineTest::failedReportKeepsEarlierFile()
{
    QVERIFY(writeEarlierReport(pdfPath()));

    ReportEngine engine;
    // No template is loaded, so printPDF fails and must leave the existing file alone.
    QCOMPARE(engine.printPDF(pdfPath()), false);
    QCOMPARE(fileBytes(pdfPath()), EarlierReport);

    QVERIFY(engine.loadReport(fixture(QStringLiteral("records.xml"))));
    // A path inside folders that do not exist cannot be written. The error is set and no viewer
    // opens, though one was asked for.
    QCOMPARE(engine.printPDF(m_dir->filePath(QStringLiteral("no/such/folder/out.pdf")), true), false);
    QVERIFY(!engine.errorString().isEmpty());
    QVERIFY(m_viewer.opened.isEmpty());
}

void ReportEngineTest::openShowsTheFileInTheViewer()
{
    ReportEngine engine;
    QVERIFY(engine.loadReport(fixture(QStringLiteral("records.xml"))));
    // With false, the PDF is written but not handed to the viewer.
    QVERIFY(engine.printPDF(pdfPath(), false));
    QVERIFY(m_viewer.opened.isEmpty());
    QVERIFY(!engine.viewerOpened());
    QVERIFY(engine.printPDF(pdfPath(), true));
    // With true, the viewer gets exactly one URL, the local file just written.
    QCOMPARE(m_viewer.opened, QList<QUrl>({QUrl::fromLocalFile(pdfPath())}));
    QVERIFY(engine.viewerOpened());

    if (QGuiApplication::platformName() != QLatin1String("offscreen"))
        QSKIP("Only the offscreen platform is sure to have no viewer");
    // With no viewer present, the PDF is still written and printPDF still succeeds, but
    // viewerOpened reports false.
    m_viewer.setPresent(false);
    const bool written = engine.printPDF(pdfPath(), true);
    // Restored before any check, so a failing QVERIFY below cannot leave later tests without a
    // viewer.
    m_viewer.setPresent(true);
    QVERIFY(written);
    QVERIFY(!engine.viewerOpened());
}

void ReportEngineTest::printerPageRange()
{
    ReportEngine engine;
    engine.recordCount << 12;
    QVERIFY(engine.loadReport(fixture(QStringLiteral("paging.xml"))));

    QPrinter printer(QPrinter::HighResolution);
    printer.setOutputFormat(QPrinter::PdfFormat);
    printer.setOutputFileName(pdfPath());
    // setFromTo(2, 2) asks for the second page only. The footer on it still reads "of 2", so the
    // range cuts the printout, not the report.
    printer.setFromTo(2, 2);
    QVERIFY(engine.print(&printer));

    const QStringList pages = pdfPages(pdfPath());
    QCOMPARE(pages.size(), 1);
    QVERIFY(pages.first().contains(QLatin1String("Page 2 of 2")));
    // left(9) keeps the "595 x 842" of pdfinfo's size line, dropping the unit and paper name.
    QCOMPARE(pdfInfo(pdfPath(), QStringLiteral("Page size")).left(9), QStringLiteral("595 x 842"));
}

void ReportEngineTest::printPreviewRendersTheReport()
{
    ReportEngine engine;
    engine.recordCount << 3;
    Answers answers;
    answerFrom(engine, answers);
    QVERIFY(engine.loadReport(fixture(QStringLiteral("records.xml"))));

    bool previewShown = false;
    QStringList askedBeforeShown;
    // Closes the preview as soon as the event loop of its exec() runs.
    PreviewWatch watch([&](ReportPreview* preview) {
        previewShown = preview->isVisible();
        askedBeforeShown = answers.asked;
        preview->reject();
    });
    // Closing the preview makes printExec return false, but leaves no error string.
    QCOMPARE(engine.printExec(true, false, QString()), false);
    QVERIFY(previewShown);
    QVERIFY2(engine.errorString().isEmpty(), qPrintable(engine.errorString()));
    // The pages are drawn before the preview shows.
    QVERIFY(askedBeforeShown.contains(QStringLiteral("y:2:0")));
    // No question came after the preview showed, so closing it rendered nothing more.
    QCOMPARE(answers.asked, askedBeforeShown);
}

void ReportEngineTest::previewCancelledWhileDrawnOpensNone_data()
{
    QTest::addColumn<QString>("passLabel");
    // The label each pass's progress dialog starts with: measuring lays the report out and drawing
    // paints the pages.
    QTest::newRow("measuring") << QStringLiteral("Laying out the report: record ");
    QTest::newRow("drawing") << QStringLiteral("Drawing page ");
}

void ReportEngineTest::previewCancelledWhileDrawnOpensNone()
{
    QFETCH(QString, passLabel);

    ReportEngine engine;
    // A zero delay lets the progress dialog show from the first steps, so the cancel can land in
    // either pass.
    engine.setProgressDelay(0);
    // An in-memory recursive SQLite query yields 500,000 rows, so the cancel comes long before the
    // end. The title's script is deliberately broken so failedScripts can show it was never
    // counted.
    QVERIFY(engine.loadReport(writeReportTemplate(*m_dir,
        QStringLiteral(R"t(<DataSource type="SQL" dbType="QSQLITE" dbName=":memory:">WITH RECURSIVE c(x) AS )t"
                       R"t((VALUES(1) UNION ALL SELECT x + 1 FROM c WHERE x &lt; 500000) SELECT x AS y FROM c</DataSource>)t"
                       R"t(<ReportBand type="ReportTitle" height="30"><TContainerField width="300" height="30" )t"
                       R"t(value="&lt;1 +&gt;"/></ReportBand><ReportBand type="MasterData" height="30"><TContainerField width="400" height="30" )t"
                       R"t(value="[y] [note]"/></ReportBand>)t"))));
    // The user cancels as soon as the progress of the pass shows.
    QString label;
    QObject::connect(&engine, &ReportEngine::setValue, [&](int&, QString&, QVariant&, int) {
        auto* progress = qobject_cast<QProgressDialog*>(QApplication::activeModalWidget());
        // Acts only on the first question asked while a visible progress dialog shows this pass's
        // label. Once label is set, every later question returns at once.
        if (!label.isEmpty() || !progress || !progress->isVisible() || !progress->labelText().startsWith(passLabel))
            return;
        label = progress->labelText();
        if (QPushButton* cancel = progress->findChild<QPushButton*>())
            cancel->click();
    });
    // Any preview that shows at all is seen, and closed so that the test ends.
    PreviewWatch watch;
    // Answers any print dialog with pdfPath; shownCount must stay 0, since no print may start.
    PrintDialogAnswer print(pdfPath());

    QCOMPARE(engine.printExec(true, false, QString()), false);

    QVERIFY2(engine.errorString().isEmpty(), qPrintable(engine.errorString()));
    QVERIFY2(label.startsWith(passLabel), qPrintable(label));
    // The PreviewWatch saw no Show event at all, so no preview flashed up before the cancel took
    // effect.
    QCOMPARE(watch.shown, 0);
    QVERIFY(!openPreview());
    QVERIFY(!QApplication::activeModalWidget());
    QCOMPARE(print.shownCount, 0);
    // No PDF reached pdfPath either.
    QVERIFY(!QFile::exists(pdfPath()));
    // Nothing was shown, so nothing is missing from it.
    QCOMPARE(engine.failedScripts(), 0);
}

void ReportEngineTest::cancelledRenderLeavesNothing_data()
{
    QTest::addColumn<bool>("onPrinter");
    QTest::addColumn<QString>("passLabel");
    const QString measuring = QStringLiteral("Laying out the report: record ");
    const QString drawing = QStringLiteral("Drawing page ");
    QTest::newRow("PDF, measuring") << false << measuring;
    QTest::newRow("PDF, drawing") << false << drawing;
    QTest::newRow("printer, measuring") << true << measuring;
    QTest::newRow("printer, drawing") << true << drawing;
}

void ReportEngineTest::cancelledRenderLeavesNothing()
{
    QFETCH(bool, onPrinter);
    QFETCH(QString, passLabel);
    QVERIFY(writeEarlierReport(pdfPath()));

    ReportEngine engine;
    // 2000 records make both passes long enough for the cancel to land in the one the row wants.
    engine.recordCount << 2000;
    engine.setProgressDelay(0);
    QVERIFY(engine.loadReport(fixture(QStringLiteral("records.xml"))));
    // The user cancels as soon as the progress shows; the render goes on only to the end of
    // the band it is placing.
    QString label;
    // Stays -1 until the cancel, then counts the questions that follow; it must end at 0. The band
    // being placed had already asked its one question, so the render stops without asking again.
    int answersAfterCancel = -1;
    QObject::connect(&engine, &ReportEngine::setValue, [&](int&, QString&, QVariant& value, int) {
        // Every question gets 1.5, cancelled or not, so the engine always has a value.
        value = 1.5;
        if (answersAfterCancel >= 0) {
            ++answersAfterCancel;
            return;
        }
        auto* progress = qobject_cast<QProgressDialog*>(QApplication::activeModalWidget());
        if (!progress || !progress->isVisible() || !progress->labelText().startsWith(passLabel))
            return;
        label = progress->labelText();
        QPushButton* cancel = progress->findChild<QPushButton*>();
        // QVERIFY inside the lambda only returns from it, but a failure still marks the test
        // failed.
        QVERIFY(cancel);
        cancel->click();
        // From here on the slot only counts.
        answersAfterCancel = 0;
    });

    bool done = false;
    const QString printed = m_dir->filePath(QStringLiteral("printed.pdf"));
    // The printer writes printed.pdf, a separate file, so its absence shows the printer's output
    // was dropped too.
    if (onPrinter) {
        QPrinter printer(QPrinter::HighResolution);
        printer.setOutputFormat(QPrinter::PdfFormat);
        printer.setOutputFileName(printed);
        done = engine.print(&printer);
    } else {
        done = engine.printPDF(pdfPath(), true);
    }

    QVERIFY(!done);
    QVERIFY2(engine.errorString().isEmpty(), qPrintable(engine.errorString()));
    QVERIFY2(label.startsWith(passLabel), qPrintable(label));
    // 2000 records of 30 units, 36 to a body of 1108, fill 56 pages.
    const bool measuring = passLabel.startsWith(QLatin1String("Laying out"));
    // 1108 / 30 rounds down to 36 records a page, and 2000 / 36 rounds up to 56 pages, so the
    // drawing label ends "of 56".
    QVERIFY2(label.endsWith(measuring ? QLatin1String(" of 2000") : QLatin1String(" of 56")), qPrintable(label));
    QCOMPARE(answersAfterCancel, 0);
    QVERIFY(!QFile::exists(printed));
    QCOMPARE(fileBytes(pdfPath()), EarlierReport);
    // Only out.pdf is left in the folder, hidden files included: no temporary or half-written file
    // remains.
    QCOMPARE(QDir(m_dir->path()).entryList(QDir::Files | QDir::Hidden), QStringList{QStringLiteral("out.pdf")});
    QVERIFY(m_viewer.opened.isEmpty());
    // The progress dialog is closed as well.
    QVERIFY(!QApplication::activeModalWidget());
}

void ReportEngineTest::cancelWhileReadingTheData()
{
    QVERIFY(writeEarlierReport(pdfPath()));

    ReportEngine engine;
    engine.setProgressDelay(0);
    // 50,000 rows from an in-memory recursive query; the data band asks nothing until the rows are
    // read.
    QVERIFY(engine.loadReport(writeReportTemplate(*m_dir,
        QStringLiteral(R"t(<DataSource type="SQL" dbType="QSQLITE" dbName=":memory:">WITH RECURSIVE c(x) AS )t"
                       R"t((VALUES(1) UNION ALL SELECT x + 1 FROM c WHERE x &lt; 50000) SELECT x AS y FROM c</DataSource>)t"
                       R"t(<ReportBand type="MasterData" height="30"><TContainerField width="400" height="30" value="[y]"/>)t"
                       R"t(</ReportBand>)t"))));
    bool asked = false;
    QObject::connect(&engine, &ReportEngine::setValue, [&asked](int&, QString&, QVariant&, int) { asked = true; });
    // Events are let through only once the progress shows: this runs with the dialog up.
    QString label;
    // The zero timer fires at the first chance the event loop gets. By then the modal dialog is
    // the reading progress, whose label is recorded before Cancel is clicked.
    QTimer::singleShot(0, [&label]() {
        auto* progress = qobject_cast<QProgressDialog*>(QApplication::activeModalWidget());
        if (!progress)
            return;
        label = progress->labelText();
        if (QPushButton* cancel = progress->findChild<QPushButton*>())
            cancel->click();
    });

    QVERIFY(!engine.printPDF(pdfPath(), true));

    QVERIFY2(engine.errorString().isEmpty(), qPrintable(engine.errorString()));
    // Told while the rows come and while the database computes between them.
    QVERIFY2(QRegularExpression(QStringLiteral("^Reading the report's data: \\d+ rows$")).match(label).hasMatch(),
             qPrintable(label));
    // Cancelled before any record was placed, so no question was asked.
    QVERIFY(!asked);
    QCOMPARE(fileBytes(pdfPath()), EarlierReport);
    QVERIFY(m_viewer.opened.isEmpty());
}

void ReportEngineTest::renderProgressCountsEachPassFromOne_data()
{
    QTest::addColumn<int>("definitions");
    QTest::addColumn<bool>("grouped");
    QTest::addColumn<QList<int>>("counts");
    QTest::addColumn<int>("total");
    // Counts 3, 0 and 4: the middle definition has no records, and the total is 7.
    QTest::newRow("three definitions, the middle one without records") << 3 << false << QList<int>{3, 0, 4} << 7;
    QTest::newRow("two definitions over several pages") << 2 << false << QList<int>{50, 40} << 90;
    // The negative count adds nothing and the third count has no definition, so only the 5 of the
    // second count are told.
    QTest::newRow("a negative count, and a count without a definition") << 2 << false << QList<int>{-4, 5, 6} << 5;
    // Grouping adds header and footer bands around the records, but the record total stays 5 + 3 =
    // 8.
    QTest::newRow("groups in both definitions") << 2 << true << QList<int>{5, 3} << 8;
}

void ReportEngineTest::renderProgressCountsEachPassFromOne()
{
    QFETCH(int, definitions);
    QFETCH(bool, grouped);
    QFETCH(QList<int>, counts);
    QFETCH(int, total);

    // The template and renderer are driven directly, without the engine or its dialog.
    ReportTemplate report;
    QVERIFY(report.parse(definitionsWithRecords(definitions, grouped).toUtf8()));
    // The renderer takes the template, the counts and two callbacks. g answers recNo / 2, pairing
    // records (0, 1), (2, 3) and so on, and every other name answers x. Images are always null.
    ReportRenderer renderer(
        report, counts,
        [](int recNo, const QString& name, int) {
            return name == QLatin1String("g") ? QString::number(recNo / 2) : QStringLiteral("x");
        },
        [](int, const QString&, int) { return QImage(); });
    QVector<ReportRenderer::Progress> told;
    // The sink records every step; returning true lets the render go on.
    renderer.setProgressSink([&told](const ReportRenderer::Progress& step) {
        told.append(step);
        return true;
    });
    QByteArray pdf;
    QBuffer buffer(&pdf);
    QVERIFY(buffer.open(QIODevice::WriteOnly));
    // The PDF is written into memory, since only the progress is checked.
    QPdfWriter writer(&buffer);
    QVERIFY2(renderer.render(&writer), qPrintable(renderer.errorString()));

    // The measuring pass is over before the drawing pass begins.
    QVERIFY(std::is_sorted(told.cbegin(), told.cend(), [](const ReportRenderer::Progress& a, const ReportRenderer::Progress& b) {
        return a.pass < b.pass;
    }));
    QVector<int> oneToTotal;
    for (int record = 1; record <= total; ++record)
        oneToTotal << record;
    // Each pass counts its own records, from the first of the first definition to the last of the
    // last, whatever the counts without a definition. Only their order is pinned: not how often a
    // count is told, nor whether a pass first tells that it has placed none.
    for (const int pass : {0, 1}) {
        QVector<int> counted;
        for (const ReportRenderer::Progress& step : told) {
            if (step.pass != pass)
                continue;
            // Both passes tell the same total, the records of every definition together.
            QCOMPARE(step.totalRecords, total);
            if (pass == 0) {
                // The measuring pass knows no pages yet, so it tells page 0 of 0.
                QCOMPARE(step.page, 0);
                QCOMPARE(step.totalPages, 0);
            } else {
                QCOMPARE(step.totalPages, renderer.pageCount());
                QVERIFY2(step.page >= 1 && step.page <= step.totalPages, qPrintable(QString::number(step.page)));
            }
            // A count told several times is kept once. Because counted starts empty and is
            // compared with 0, a first step telling 0 records is dropped.
            if (step.records != (counted.isEmpty() ? 0 : counted.last()))
                counted << step.records;
        }
        // For a total of 7 the counts must read 1 to 7, with no gap and no repeat.
        QCOMPARE(counted, oneToTotal);
    }
}

void ReportEngineTest::progressBarSharesItselfBetweenThePasses_data()
{
    QTest::addColumn<int>("pass");
    QTest::addColumn<int>("records");
    QTest::addColumn<int>("total");
    QTest::addColumn<int>("value");
    QTest::addColumn<int>("maximum");
    // Eight records take sixteen steps: the measuring pass fills the first eight.
    QTest::newRow("measuring the first of 8") << 0 << 1 << 8 << 1 << 16;
    QTest::newRow("measuring the last of 8") << 0 << 8 << 8 << 8 << 16;
    // The drawing pass starts at value total, the half the measuring pass filled: 8 of 16.
    QTest::newRow("drawing none of 8 yet") << 1 << 0 << 8 << 8 << 16;
    QTest::newRow("drawing the first of 8") << 1 << 1 << 8 << 9 << 16;
    QTest::newRow("drawing the last of 8") << 1 << 8 << 8 << 16 << 16;
    // A count past the total is held at the maximum.
    QTest::newRow("a count past the total") << 1 << 9 << 8 << 16 << 16;
    QTest::newRow("measuring the last of 3") << 0 << 3 << 3 << 3 << 6;
    QTest::newRow("drawing the first of 3") << 1 << 1 << 3 << 4 << 6;
    QTest::newRow("drawing the last of 3") << 1 << 3 << 3 << 6 << 6;
    // Twice the records would not fit into the bar's int: it keeps the largest even range it can.
    const int many = 2000000000;
    // 2 x 2e9 would overflow int, so the maximum becomes 2147483646, the largest even int, and
    // each pass gets half of it, 1073741823. Measuring the last record lands exactly on that half.
    QTest::newRow("measuring the last of 2e9") << 0 << many << many << 1073741823 << 2147483646;
    // One record of 2e9 is less than one step of 1073741823 over 2e9, so the value stays at the
    // half.
    QTest::newRow("drawing the first of 2e9") << 1 << 1 << many << 1073741823 << 2147483646;
    // Half the records fill half of the drawing half: 1073741823 + 536870911 = 1610612734.
    QTest::newRow("drawing half of 2e9") << 1 << many / 2 << many << 1610612734 << 2147483646;
    QTest::newRow("drawing the last of 2e9") << 1 << many << many << 2147483646 << 2147483646;
}

void ReportEngineTest::progressBarSharesItselfBetweenThePasses()
{
    QFETCH(int, pass);
    QFETCH(int, records);
    QFETCH(int, total);
    QFETCH(int, value);
    QFETCH(int, maximum);

    // A new pass is always shown, so a fresh progress shows this one step whatever the time.
    QWidget owner;
    // The dialog is made as a child of owner, where findChild looks for it; the second argument is
    // the delay.
    ReportProgress progress(&owner, 0);
    ReportRenderer::Progress step;
    step.pass = pass;
    step.records = records;
    step.totalRecords = total;
    // page and totalPages only mirror pass, so a drawing step reads page 1 of 1.
    step.page = pass;
    step.totalPages = pass;
    // rendering returns whether the render may go on, and nothing has cancelled it.
    QVERIFY(progress.rendering(step));
    auto* dialog = owner.findChild<QProgressDialog*>();
    QVERIFY(dialog);
    QVERIFY(dialog->isVisible());
    QCOMPARE(dialog->maximum(), maximum);
    QCOMPARE(dialog->value(), value);
}

void ReportEngineTest::progressBarNeverGoesBackInARender_data()
{
    QTest::addColumn<int>("definitions");
    QTest::addColumn<QList<int>>("counts");
    QTest::addColumn<int>("total");
    // A single record is drawn in the drawing pass's first step, which always shows: the end.
    QTest::newRow("one record, after a definition without") << 2 << QList<int>{0, 1} << 1;
    QTest::newRow("three definitions") << 3 << QList<int>{2, 0, 3} << 5;
    QTest::newRow("hundreds of records") << 2 << QList<int>{300, 200} << 500;
}

void ReportEngineTest::progressBarNeverGoesBackInARender()
{
    QFETCH(int, definitions);
    QFETCH(QList<int>, counts);
    QFETCH(int, total);

    const QString path = m_dir->filePath(QStringLiteral("definitions.xml"));
    {
        // Scoped so the file is flushed and closed before loadReport reads it.
        QFile file(path);
        QVERIFY(file.open(QIODevice::WriteOnly));
        file.write(definitionsWithRecords(definitions).toUtf8());
    }
    QWidget owner;
    // With the engine under owner, its progress dialog is searched among owner's children.
    ReportEngine engine(&owner);
    engine.recordCount = counts;
    engine.setProgressDelay(0);
    QVERIFY(engine.loadReport(path));

    // Every value the bar takes, watched from the first question on: the dialog is there, not
    // yet shown, before the first step is told. Which steps show between the first of each pass
    // depends on the time they take; what holds for every one of them is checked.
    struct Shown
    {
        int value;
        int maximum;
        bool drawing;
    };
    QVector<Shown> shown;
    bool watching = false;
    // On the first question after the dialog and its bar exist, the bar's valueChanged is
    // connected once. watching keeps further questions from connecting again, and every question
    // answers x.
    QObject::connect(&engine, &ReportEngine::setValue, [&](int&, QString&, QVariant& value, int) {
        value = QStringLiteral("x");
        if (watching)
            return;
        auto* dialog = owner.findChild<QProgressDialog*>();
        auto* bar = dialog ? dialog->findChild<QProgressBar*>() : nullptr;
        if (!bar)
            return;
        watching = true;
        // bar is the context, so the connection ends with the bar.
        QObject::connect(bar, &QProgressBar::valueChanged, bar, [&shown, dialog](int changed) {
            shown.append({changed, dialog->maximum(), dialog->labelText().startsWith(QLatin1String("Drawing page "))});
        });
    });
    QVERIFY(engine.printPDF(pdfPath()));
    QVERIFY(watching);

    const auto drawing = std::find_if(shown.cbegin(), shown.cend(), [](const Shown& s) { return s.drawing; });
    // At least one measuring value came before the first drawing value.
    QVERIFY2(drawing != shown.cbegin(), "the bar showed no measuring step");
    QVERIFY2(drawing != shown.cend(), "the bar showed no drawing step of its own");
    // The drawing pass starts on from the half the measuring pass filled.
    QCOMPARE(drawing->value, total + 1);
    for (int i = 0; i < shown.size(); ++i) {
        const Shown& s = shown.at(i);
        const QString where = QStringLiteral("step %1: %2 of %3").arg(i).arg(s.value).arg(s.maximum);
        // The maximum is twice the total throughout the render, so the two passes share one bar.
        QCOMPARE(s.maximum, 2 * total);
        if (s.drawing)
            QVERIFY2(s.value > total && s.value <= 2 * total, qPrintable(where));
        else if (i == 0)
            // Work before the first record (the title, say) may show where the render starts.
            QVERIFY2(s.value >= 0 && s.value <= total, qPrintable(where));
        else
            QVERIFY2(s.value >= 1 && s.value <= total, qPrintable(where));
        // Values never fall, and once a drawing value has shown, no measuring value follows it.
        if (i > 0) {
            QVERIFY2(s.value >= shown.at(i - 1).value, qPrintable(where));
            QVERIFY2(s.drawing || !shown.at(i - 1).drawing, qPrintable(where));
        }
    }
}

// Words of every length, to size.
QString wordsOf(int size)
{
    QString text;
    // The last word can overrun size by up to eight characters, as "word996 " is, so a little more
    // is reserved.
    text.reserve(size + 16);
    // Words cycle from word0 to word996, each followed by a space, until the text reaches size.
    // The result may exceed size by less than one word.
    for (int i = 0; text.size() < size; ++i)
        text += QStringLiteral("word%1 ").arg(i % 997);
    return text;
}

void ReportEngineTest::cancelInsideOneLongBand_data()
{
    QTest::addColumn<QString>("attributes"); // of the title's one field
    QTest::addColumn<QString>("children");
    QTest::addColumn<int>("records");
    QTest::addColumn<QString>("text");       // the answer for [big]
    QTest::addColumn<QByteArray>("picture"); // the file the program answers image1 with

    // One field of ten million [a] placeholders in a single band, with no records.
    QTest::newRow("ten million placeholders")
        << QStringLiteral(R"t(value="%1")t").arg(QStringLiteral("[a]").repeated(10000000)) << QString() << 0 << QString()
        << QByteArray();
    // The script adds 200,000 answers and then 0, which closes the last +.
    QTest::newRow("a script of 200,000 placeholders")
        << QStringLiteral(R"t(value="&lt;%1 0&gt;")t").arg(QStringLiteral("[a] +").repeated(200000)) << QString() << 0
        << QString() << QByteArray();
    // 4 MiB of words, grown to their height.
    QTest::newRow("four megabytes grown to their height")
        << QStringLiteral(R"t(value="[big]" autoHeight="1")t") << QString() << 0 << wordsOf(4 << 20) << QByteArray();
    QTest::newRow("one megabyte shortened")
        << QStringLiteral(R"t(value="[big]" elide="1")t") << QString() << 0 << wordsOf(1 << 20) << QByteArray();
    // Aligned to the bottom, every line is laid out before the first one is placed.
    QTest::newRow("200 KB at 400 pt")
        << QStringLiteral(R"t(value="[big]" fontSize="400" aligmentV="vBottom")t") << QString() << 0
        << wordsOf(200 << 10) << QByteArray();
    // One million rows feed the diagram through [y], all inside one band.
    QTest::newRow("a million rows of a diagram")
        << QStringLiteral(R"t(type="diagram" autoFillData="1" showPercent="1")t")
        << QStringLiteral(R"t(<graph color="rgba(255,0,0,255)" value="[y]" caption="y"/>)t") << 1000000 << QString()
        << QByteArray();
    // A 5000 x 5000 picture answered for image1 is decoded while the band is placed.
    QTest::newRow("a picture of 25 megapixels decoded")
        << QStringLiteral(R"t(type="labelImage" value="[image1]")t") << QString() << 0 << QString()
        << pngOf(5000, Qt::darkRed);
}

void ReportEngineTest::cancelInsideOneLongBand()
{
    QFETCH(QString, attributes);
    QFETCH(QString, children);
    QFETCH(int, records);
    QFETCH(QString, text);
    QFETCH(QByteArray, picture);
    QVERIFY(writeEarlierReport(pdfPath()));
    // The picture file is written for every row; rows without one write an empty file that no
    // question reads.
    const QString picturePath = m_dir->filePath(QStringLiteral("image1.png"));
    QFile pictureFile(picturePath);
    QVERIFY(pictureFile.open(QIODevice::WriteOnly));
    QCOMPARE(pictureFile.write(picture), qint64(picture.size()));
    pictureFile.close();

    // The report's one band does all its work in one piece: no record ends before it is done.
    ReportEngine engine;
    engine.recordCount << records;
    engine.setProgressDelay(0);
    QVERIFY(engine.loadReport(writeReportTemplate(
        *m_dir, QStringLiteral(R"t(<ReportBand type="ReportTitle" height="200"><TContainerField left="0" top="0" )t"
                               R"t(width="700" height="200" %1>%2</TContainerField></ReportBand>)t")
                    .arg(attributes, children))));
    int answers = 0;
    // Counts every question. [big] gets the row's text, and anything else recNo % 7 + 0.5, such as
    // 0.5 for record 0.
    QObject::connect(&engine, &ReportEngine::setValue, [&](int& recNo, QString& name, QVariant& value, int) {
        ++answers;
        value = name == QLatin1String("big") ? QVariant(text) : QVariant(recNo % 7 + 0.5);
    });
    QStringList pictures; // how each answered picture came back
    // The picture is decoded inside the render, so a cancel can stop it part way; each outcome is
    // recorded as "decoded" or the reason.
    QObject::connect(&engine, &ReportEngine::setValueImage, [&](int&, QString&, QImage& image, int) {
        QString reason;
        image = reportImageFromFile(picturePath, &reason);
        pictures << (image.isNull() ? reason : QStringLiteral("decoded"));
    });
    // The user cancels as soon as the progress shows; events are let through only then.
    QString label;
    // The helper records the shown dialog's label and presses its Cancel.
    QTimer::singleShot(0, [&label]() { cancelShownProgress(&label); });
    MessageCapture messages;

    QVERIFY(!engine.printPDF(pdfPath(), true));

    QVERIFY2(engine.errorString().isEmpty(), qPrintable(engine.errorString()));
    QVERIFY(!label.isEmpty());
    // A picture stops half-decoded, and is not said to be left out.
    const QStringList stopped{picturePath + QStringLiteral(" is not decoded: the report was stopped")};
    // Rows without a picture ask no image question, so pictures stays empty.
    QCOMPARE(pictures, picture.isEmpty() ? QStringList() : stopped);
    if (!picture.isEmpty())
        QCOMPARE(messages.reportWarnings, QStringList());
    // Cut short long before the first pass of the millions was through.
    QVERIFY2(answers < 1000, qPrintable(QString::number(answers)));
    QCOMPARE(fileBytes(pdfPath()), EarlierReport);
    QVERIFY(m_viewer.opened.isEmpty());
    QVERIFY(!QApplication::activeModalWidget());
}

void ReportEngineTest::answerWithoutBlanksTakesLittleMemory_data()
{
    QTest::addColumn<QString>("band");
    QTest::addColumn<QString>("attributes"); // of its one field, which shows [big]
    // When the user cancels: at the how-manieth answer for the first record (the measuring pass
    // asks first, then the drawing pass); 0 for never.
    QTest::addColumn<int>("cancelAt");
    QTest::addColumn<QString>("big");
    // What each line of text on the sheet reads; empty where none shows.
    QTest::addColumn<QString>("shown");

    // Eight million characters with no place to break: Qt alone would lay them out whole, in
    // some 300 MB and seconds before the user's Cancel could act.
    const QString letters(1 << 23, QLatin1Char('x'));
    // A run of x's, optionally followed by the ellipsis where the line was cut.
    const QString lettersShown = QStringLiteral("^x+\\x{2026}?$");
    QTest::newRow("in the title") << QStringLiteral("ReportTitle") << QString() << 0 << letters << lettersShown;
    QTest::newRow("grown to its height") << QStringLiteral("ReportTitle") << QStringLiteral(R"(autoHeight="1")") << 0
                                         << letters << lettersShown;
    QTest::newRow("shortened") << QStringLiteral("ReportTitle") << QStringLiteral(R"(elide="1")") << 0 << letters
                               << lettersShown;
    QTest::newRow("aligned to the bottom right")
        << QStringLiteral("ReportTitle") << QStringLiteral(R"(aligmentH="hRight" aligmentV="vBottom")") << 0 << letters
        << lettersShown;
    // cancelAt 2 is the second question for record 0, the one the drawing pass asks.
    QTest::newRow("on every record, cancelled while drawn")
        << QStringLiteral("MasterData") << QString() << 2 << letters << lettersShown;
    // cancelAt 1 is the first question for record 0, asked while measuring.
    QTest::newRow("grown on every record, cancelled while measured")
        << QStringLiteral("MasterData") << QStringLiteral(R"(autoHeight="1")") << 1 << letters << lettersShown;

    // Texts that Qt would lay out whole all the same: one character of a million code units,
    // one letter read right to left, lines that never grow wider than the room, and a text
    // read right to left.
    const QString marks = QLatin1Char('a') + QString((1 << 20) - 1, QChar(0x0301));
    // 2^23 zero-width spaces: a break is allowed at every character, yet none takes any width.
    const QString spaces(1 << 23, QChar(0x200B));
    // The same Hebrew words repeated 2^19 times. The expected text checks only for Hebrew letters
    // and spaces.
    const QString hebrew = QStringLiteral("\u05E9\u05DC\u05D5\u05DD \u05E2\u05D5\u05DC\u05DD ").repeated(1 << 19);
    QTest::newRow("one letter under a million marks, grown to its height")
        << QStringLiteral("ReportTitle") << QStringLiteral(R"(autoHeight="1")") << 0 << marks
        << QStringLiteral("^[a\\x{E1}]?\\x{301}*$");
    QTest::newRow("one letter under a million marks on every record, cancelled while drawn")
        << QStringLiteral("MasterData") << QString() << 2 << marks << QString();
    // One Hebrew letter followed by 2^20 - 1 combining points.
    const QString points = QChar(0x05D0) + QString((1 << 20) - 1, QChar(0x05B7));
    QTest::newRow("one Hebrew letter under a million points, grown to its height")
        << QStringLiteral("ReportTitle") << QStringLiteral(R"(autoHeight="1")") << 0 << points
        << QStringLiteral("^\\x{202B}?\\x{5D0}\\x{5B7}*\\x{202C}?$");
    QTest::newRow("one Hebrew letter under a million points on every record, cancelled while drawn")
        << QStringLiteral("MasterData") << QString() << 2 << points << QString();
    QTest::newRow("eight million letters and a right-to-left mark, aligned to the bottom right")
        << QStringLiteral("ReportTitle") << QStringLiteral(R"(aligmentH="hRight" aligmentV="vBottom")") << 0
        << QString((1 << 23) - 1, QLatin1Char('x')) + QChar(0x200F) << QStringLiteral("^x+\\x{200F}?$");
    QTest::newRow("eight million zero-width spaces, shortened")
        << QStringLiteral("ReportTitle") << QStringLiteral(R"(elide="1")") << 0 << spaces << QString();
    QTest::newRow("eight million zero-width spaces grown on every record, cancelled while measured")
        << QStringLiteral("MasterData") << QStringLiteral(R"(autoHeight="1")") << 1 << spaces << QString();
    // Grown taller than the page, it is cut at the page's end: the ellipsis shows.
    QTest::newRow("eight million tabs, grown to its height")
        << QStringLiteral("ReportTitle") << QStringLiteral(R"(autoHeight="1")") << 0
        << QString(1 << 23, QLatin1Char('\t')) << QStringLiteral("^\\s*\\x{2026}$");
    QTest::newRow("Hebrew words of eight million characters, centred")
        << QStringLiteral("ReportTitle") << QStringLiteral(R"(aligmentH="hCenter" aligmentV="vCenter")") << 0 << hebrew
        << QStringLiteral("^\\x{202B}?[\\x{5D0}-\\x{5EA} ]+\\x{202C}?$");
    QTest::newRow("Hebrew words on every record, cancelled while drawn")
        << QStringLiteral("MasterData") << QString() << 2 << hebrew << QString();
}

void ReportEngineTest::answerWithoutBlanksTakesLittleMemory()
{
#if defined(__SANITIZE_ADDRESS__)
    QSKIP("the address sanitizer keeps freed memory away from reuse");
#endif
    QFETCH(QString, band);
    QFETCH(QString, attributes);
    QFETCH(int, cancelAt);
    QFETCH(QString, big);
    QFETCH(QString, shown);
    QVERIFY(writeEarlierReport(pdfPath()));

    ReportEngine engine;
    engine.recordCount << 24;
    engine.setProgressDelay(0);
    // The band and its field are 20 units high, so only one line can show.
    QVERIFY(engine.loadReport(writeReportTemplate(
        *m_dir, QStringLiteral(R"t(<ReportBand type="%1" height="20"><TContainerField left="0" top="0" width="700" )t"
                               R"t(height="20" value="[big]" %2/></ReportBand>)t")
                    .arg(band, attributes))));
    // Events are let through only at the next step of the work after the Cancel.
    QString label;
    int firstAnswers = 0;
    QObject::connect(&engine, &ReportEngine::setValue, [&](int& recNo, QString& name, QVariant& value, int) {
        if (name != QLatin1String("big"))
            return;
        value = big;
        // Counts questions for record 0 only, and queues the cancel at the cancelAt-th. With
        // cancelAt 0 this never fires, since the count starts at 1.
        if (recNo == 0 && ++firstAnswers == cancelAt)
            QTimer::singleShot(0, [&label]() { cancelShownProgress(&label); });
    });
    {
        // Fonts and the like are loaded before.
        ReportEngine warmUp;
        QVERIFY(warmUp.loadReport(writeReportTemplate(*m_dir, QStringLiteral(
            R"t(<ReportBand type="ReportTitle" height="20"><TContainerField width="700" height="20" value="x"/>)t"
            R"t(</ReportBand>)t"))));
        QVERIFY(warmUp.printPDF(m_dir->filePath(QStringLiteral("warm.pdf"))));
    }

    // In a child, where what the render took stays out of the peak of the other tests.
    const int rendered = testsupport::inChild([&] {
        // The peak is reset inside the child so it measures this render alone; a failed reset
        // fails the check.
        if (!testsupport::resetPeakResident())
            return false;
        const qint64 resident = testsupport::residentBytes();
        const bool printed = engine.printPDF(pdfPath());
        // The growth of the peak over the resident size before printing. More than 100 MiB fails.
        const qint64 peak = testsupport::peakResidentBytes() - resident;
        if (!engine.errorString().isEmpty() || peak > (100 << 20)) {
            qWarning("%s; %lld MB more at the peak", qPrintable(engine.errorString()), peak >> 20);
            return false;
        }
        // Cancelled rows must leave no file and must have met the dialog; the others must print.
        return cancelAt > 0 ? !printed && !label.isEmpty() : printed;
    });
    // 1 is what the test expects from a child whose check passed.
    QCOMPARE(rendered, 1);
    if (cancelAt > 0) {
        // The cancelled render in the child left the earlier file on disk as it was.
        QCOMPARE(fileBytes(pdfPath()), EarlierReport);
        return;
    }
    // Only what shows on the sheet is drawn: the beginnings of lines that Qt cuts where they
    // grow too wide for it, or their ends.
    const QStringList lines = nonEmptyLines(pdfPages(pdfPath()).value(0));
    // Rows with an empty pattern expect no text at all; the others need at least one line.
    QCOMPARE(lines.isEmpty(), shown.isEmpty());
    const QRegularExpression reads(shown);
    for (const QString& line : lines)
        QVERIFY2(reads.match(line).hasMatch(), qPrintable(line.left(200)));
    // Under 100 KiB: only the visible part of the text went into the PDF.
    QVERIFY2(QFileInfo(pdfPath()).size() < (100 << 10), qPrintable(QString::number(QFileInfo(pdfPath()).size())));
}

void ReportEngineTest::cancelWhileGatheringRowsOfADataSource()
{
    QVERIFY(writeEarlierReport(pdfPath()));

    ReportEngine engine;
    engine.setProgressDelay(0);
    // A million rows feed a diagram in the title through y, so the rows must all be read before
    // the layout begins.
    QVERIFY(engine.loadReport(writeReportTemplate(*m_dir,
        QStringLiteral(R"t(<DataSource type="SQL" dbType="QSQLITE" dbName=":memory:">WITH RECURSIVE c(x) AS )t"
                       R"t((VALUES(1) UNION ALL SELECT x + 1 FROM c WHERE x &lt; 1000000) SELECT x AS y FROM c)t"
                       R"t(</DataSource><ReportBand type="ReportTitle" height="200"><TContainerField type="diagram" )t"
                       R"t(autoFillData="1" showPercent="1" width="700" height="200">)t"
                       R"t(<graph color="rgba(0,0,255,255)" value="y"/></TContainerField></ReportBand>)t"))));
    // The rows are read first; the user cancels once the report is being laid out.
    QString label;
    // A zero-interval timer checks on every turn of the event loop until the layout pass's dialog
    // shows.
    QTimer watch;
    QObject::connect(&watch, &QTimer::timeout, [&]() {
        auto* progress = qobject_cast<QProgressDialog*>(QApplication::activeModalWidget());
        if (!progress || !progress->labelText().startsWith(QLatin1String("Laying out")))
            return;
        label = progress->labelText();
        // Stopped before the click, so the events it brings do not run the check again.
        watch.stop();
        if (QPushButton* cancel = progress->findChild<QPushButton*>())
            cancel->click();
    });
    watch.start(0);

    QVERIFY(!engine.printPDF(pdfPath(), true));

    QVERIFY2(engine.errorString().isEmpty(), qPrintable(engine.errorString()));
    // Cancelled before the first record: all million rows are read and none placed.
    QCOMPARE(label, QStringLiteral("Laying out the report: record 0 of 1000000"));
    QCOMPARE(fileBytes(pdfPath()), EarlierReport);
    QVERIFY(m_viewer.opened.isEmpty());
}

void ReportEngineTest::sheetsTakeTheirDefinitionsPaper_data()
{
    QTest::addColumn<bool>("printer"); // through print() on a printer writing PDF, or printPDF
    QTest::addColumn<QString>("firstPage");
    QTest::addColumn<QString>("secondPage");
    QTest::addColumn<QSizeF>("firstPoints");
    QTest::addColumn<QSizeF>("secondPoints");

    const QSizeF portrait(595, 842);
    const QSizeF landscape(842, 595);
    // Each pair of papers is run through both printPDF and a printer.
    for (const bool printer : {false, true}) {
        const char* const via = printer ? "printer" : "file";
        QTest::addRow("%s: portrait, then landscape written wide", via)
            << printer << A4Page << WideLandscape << portrait << landscape;
        QTest::addRow("%s: portrait, then landscape written upright", via)
            << printer << A4Page << UprightLandscape << portrait << landscape;
        QTest::addRow("%s: landscape, then portrait", via) << printer << WideLandscape << A4Page << landscape << portrait;
        // A5 comes out as 420 x 595 pt.
        QTest::addRow("%s: landscape, then A5", via) << printer << UprightLandscape << A5Page << landscape << QSizeF(420, 595);
    }
}

void ReportEngineTest::sheetsTakeTheirDefinitionsPaper()
{
    QFETCH(bool, printer);
    QFETCH(QString, firstPage);
    QFETCH(QString, secondPage);
    QFETCH(QSizeF, firstPoints);
    QFETCH(QSizeF, secondPoints);

    // Each heading is one long word, so pdftotext sees it whole and its box is clearly wider than
    // tall.
    const QStringList words = {QStringLiteral("Firstsheetheading"), QStringLiteral("Secondsheetheading")};
    ReportEngine engine;
    QVERIFY(engine.loadReport(
        writeTwoDefinitions(*m_dir, firstPage, titleWord(words.at(0)), secondPage, titleWord(words.at(1)))));
    if (printer) {
        QPrinter target(QPrinter::HighResolution);
        target.setOutputFormat(QPrinter::PdfFormat);
        target.setOutputFileName(pdfPath());
        QVERIFY2(engine.print(&target), qPrintable(engine.errorString()));
    } else {
        QVERIFY2(engine.printPDF(pdfPath()), qPrintable(engine.errorString()));
    }

    const QVector<QSizeF> sizes = pdfPageSizes(pdfPath());
    QCOMPARE(sizes.size(), 2);
    QVERIFY2(nearSize(sizes.at(0), firstPoints) && nearSize(sizes.at(1), secondPoints), qPrintable(sizeText(sizes)));
    // Each heading reads upright in the top-left corner of its own sheet, 10 mm in.
    for (int page = 1; page <= 2; ++page) {
        const QRectF word = wordBox(pdfPath(), page, words.at(page - 1));
        const QString where = QStringLiteral("page %1: %2, %3 %4 x %5")
                                  .arg(page)
                                  .arg(word.left())
                                  .arg(word.top())
                                  .arg(word.width())
                                  .arg(word.height());
        // A heading read upright is more than three times wider than high; turned, it would be
        // taller than wide.
        QVERIFY2(word.width() > 3 * word.height(), qPrintable(where));
        // The left edge sits near 28.35 pt, the 10 mm margin, plus the field's small indent, and
        // the top sits near the top margin.
        QVERIFY2(word.left() > 27.0 && word.left() < 31.0 && word.top() > 25.0 && word.top() < 31.0, qPrintable(where));
    }
}

void ReportEngineTest::printerRangeOverDefinitions_data()
{
    QTest::addColumn<int>("fromPage");
    QTest::addColumn<int>("toPage");
    QTest::addColumn<QStringList>("printed"); // the heading on each printed page; empty: nothing printed
    QTest::addColumn<QVector<QSizeF>>("points");

    const QSizeF a4(595, 842);
    // A5 in points; nearSize accepts the rounding pdfinfo applies.
    const QSizeF a5(419.5, 595.3);
    QTest::newRow("whole report") << 1 << 2 << QStringList{"Firstsheetheading", "Secondsheetheading"}
                                  << QVector<QSizeF>{a4, a5};
    QTest::newRow("second definition alone") << 2 << 2 << QStringList{"Secondsheetheading"} << QVector<QSizeF>{a5};
    // A range running past the end prints only the pages that exist.
    QTest::newRow("running past the end") << 2 << 5 << QStringList{"Secondsheetheading"} << QVector<QSizeF>{a5};
    QTest::newRow("first definition alone") << 1 << 1 << QStringList{"Firstsheetheading"} << QVector<QSizeF>{a4};
    // A range that starts after the last page prints nothing, and print() fails.
    QTest::newRow("just past the end") << 3 << 3 << QStringList() << QVector<QSizeF>();
    QTest::newRow("wholly past the end") << 7 << 9 << QStringList() << QVector<QSizeF>();
}

void ReportEngineTest::printerRangeOverDefinitions()
{
    QFETCH(int, fromPage);
    QFETCH(int, toPage);
    QFETCH(QStringList, printed);
    QFETCH(QVector<QSizeF>, points);

    ReportEngine engine;
    Answers answers;
    answerFrom(engine, answers);
    QVERIFY(engine.loadReport(writeTwoDefinitions(*m_dir, A4Page, titleWord(QStringLiteral("Firstsheetheading")),
                                                  A5Page, titleWord(QStringLiteral("Secondsheetheading")))));
    QPrinter printer(QPrinter::HighResolution);
    printer.setOutputFormat(QPrinter::PdfFormat);
    printer.setOutputFileName(pdfPath());
    printer.setFromTo(fromPage, toPage);
    const bool ok = engine.print(&printer);
    // The report has two pages whatever range was asked for.
    QCOMPARE(engine.pageCount(), 2);

    if (printed.isEmpty()) {
        QVERIFY(!ok);
        QVERIFY(!QFile::exists(pdfPath()));
        const QString reason = engine.errorString();
        // The reason names the first page asked for and the report's two pages.
        QVERIFY2(reason.contains(QString::number(fromPage)) && reason.contains(QLatin1String("2 pages")),
                 qPrintable(reason));
        return;
    }
    QVERIFY2(ok, qPrintable(engine.errorString()));
    const QStringList pages = pdfPages(pdfPath());
    QCOMPARE(pages.size(), printed.size());
    for (int page = 0; page < pages.size(); ++page)
        QCOMPARE(nonEmptyLines(pages.at(page)), QStringList{printed.at(page)});
    const QVector<QSizeF> sizes = pdfPageSizes(pdfPath());
    QCOMPARE(sizes.size(), points.size());
    for (int page = 0; page < sizes.size(); ++page)
        QVERIFY2(nearSize(sizes.at(page), points.at(page)), qPrintable(sizeText(sizes)));
}

void ReportEngineTest::printPreviewTurnsALaterSheet()
{
    // The preview keeps the paper each sheet was painted on.
    ReportEngine engine;
    QVERIFY(engine.loadReport(
        writeTwoDefinitions(*m_dir, A4Page, titleWord(QStringLiteral("first")), WideLandscape,
                            QStringLiteral(R"t(<ReportBand type="ReportTitle" height="40"><TContainerField left="0" )t"
                                           R"t(top="0" width="700" height="40" value="second [v]"/></ReportBand>)t"))));
    int previewPages = 0;
    QPageLayout firstSheet;
    QPageLayout secondSheet;
    PreviewWatch watch([&](ReportPreview* preview) {
        previewPages = preview->pageCount();
        // sheet() counts from 1, and the layouts are read only when both sheets exist.
        if (previewPages == 2) {
            firstSheet = preview->sheet(1).layout;
            secondSheet = preview->sheet(2).layout;
        }
        preview->reject();
    });
    MessageCapture messages;
    QCOMPARE(engine.printExec(false, false, QString()), false);

    QCOMPARE(previewPages, 2);
    QCOMPARE(firstSheet.orientation(), QPageLayout::Portrait);
    QVERIFY2(nearSize(firstSheet.fullRectPoints().size(), QSizeF(595, 842)),
             qPrintable(sizeText({firstSheet.fullRectPoints().size()})));
    QCOMPARE(secondSheet.orientation(), QPageLayout::Landscape);
    QVERIFY2(nearSize(secondSheet.fullRectPoints().size(), QSizeF(842, 595)),
             qPrintable(sizeText({secondSheet.fullRectPoints().size()})));
    // No message containing "Cannot be changed" came while the sheets were set up.
    QVERIFY2(messages.all.filter(QStringLiteral("Cannot be changed")).isEmpty(), qPrintable(messages.all.join('\n')));
}

void ReportEngineTest::printPreviewReportsAFailedPrint()
{
    ReportEngine engine;
    QVERIFY(engine.loadReport(writeTwoDefinitions(*m_dir, A4Page, titleWord(QStringLiteral("first")), A5Page,
                                                  titleWord(QStringLiteral("second")))));

    // From the preview the user prints pages 7 to 9 of the two into a PDF file.
    const QString target = pdfPath();
    // The print dialog answers with pages 7 to 9 of a two-page report, into pdfPath.
    PrintDialogAnswer print(target, 7, 9);
    bool closedByPrinting = false;
    PreviewWatch watch([&closedByPrinting](ReportPreview* preview) {
        // A failing QVERIFY returns from the handler, and PreviewWatch then rejects the preview so
        // the test ends.
        QVERIFY(pressPreviewButton(preview, "print"));
        closedByPrinting = !preview->isVisible();
        if (preview->isVisible())
            preview->reject();
    });
    QCOMPARE(engine.printExec(false, false, QString()), false);
    QCOMPARE(print.shownCount, 1);
    // Printing closed the preview although it failed.
    QVERIFY(closedByPrinting);
    // The error names the first page asked for, 7.
    QVERIFY2(engine.errorString().contains(QLatin1String("7")), qPrintable(engine.errorString()));
    QVERIFY(!QFile::exists(target));
}

void ReportEngineTest::previewZoomsAndTurnsPages()
{
    // An A3 sheet with a black square 100 units from its top-left corner, then an A4 sheet.
    const QString square = QStringLiteral(
        R"t(<ReportBand type="ReportTitle" height="200"><TContainerField type="reactangle" left="60" top="60" )t"
        R"t(width="101" height="100" backgroundColor="rgba(0,0,0,255)" borderColor="rgba(0,0,0,255)"/></ReportBand>)t");
    ReportEngine engine;
    // 1188 x 1680 units is 297 x 420 mm, an A3 sheet, followed by an A4 one.
    QVERIFY(engine.loadReport(writeTwoDefinitions(
        *m_dir, QStringLiteral(R"t(pageWidth="1188" pageHeight="1680" )t") + Margins, square, A4Page,
        titleWord(QStringLiteral("second")))));

    QStringList faults;
    // Failures are collected instead of QVERIFY'd, since a QVERIFY would return from the handler
    // and skip the later checks; the list is checked after printExec.
    const auto expect = [&faults](bool condition, const QString& what) {
        if (!condition)
            faults << what;
    };
    PreviewWatch watch([&](ReportPreview* preview) {
        QWidget* view = preview->sheetView();
        auto* area = preview->findChild<QScrollArea*>();
        auto* pageNumber = preview->findChild<QSpinBox*>(QStringLiteral("pageNumber"));
        // Both scroll bars at maximum 0 mean the whole sheet is in view.
        const auto whole = [&]() {
            return area->horizontalScrollBar()->maximum() == 0 && area->verticalScrollBar()->maximum() == 0;
        };
        // Reports whether the named action is enabled.
        const auto button = [preview](const char* name) {
            return preview->findChild<QAction*>(QLatin1String(name))->isEnabled();
        };
        expect(preview->fitsPage() && whole(), QStringLiteral("opens fitted"));
        expect(preview->currentPage() == 1 && pageNumber->value() == 1, QStringLiteral("opens on page 1"));
        expect(!button("previousPage") && button("nextPage"), QStringLiteral("page buttons on page 1"));

        const int fittedWidth = view->width();
        const double fitted = preview->zoom();
        expect(pressPreviewButton(preview, "zoomIn"), QStringLiteral("zoom in pressed"));
        // Each zoom-in multiplies the zoom by 1.25, and leaves fit-page mode.
        expect(!preview->fitsPage() && qAbs(preview->zoom() - fitted * 1.25) < 1e-9,
               QStringLiteral("zoom %1 after %2").arg(preview->zoom()).arg(fitted));
        // The view widget grows with the zoom, within 2 pixels for rounding.
        expect(qAbs(view->width() - fittedWidth * 1.25) <= 2,
               QStringLiteral("width %1 after %2").arg(view->width()).arg(fittedWidth));
        expect(!whole(), QStringLiteral("scrolls once zoomed in"));

        // At the largest zoom an A3 sheet is played part by part; the square is where it belongs.
        while (pressPreviewButton(preview, "zoomIn")) {
        }
        // Zoom-in is pressed until it no longer acts, which must be at 4.
        expect(preview->zoom() == 4.0, QStringLiteral("largest zoom %1").arg(preview->zoom()));
        // The view's pixels an inch at this zoom, so pixelAt finds the same points as on a printed
        // page.
        const int dpi = qRound(view->logicalDpiX() * preview->zoom());
        // Near the square's far corner, and short of its near one: off by the margin, both would be wrong.
        const QImage inside = view->grab(QRect(pixelAt(150, 150, dpi) - QPoint(10, 10), QSize(20, 20))).toImage();
        const QImage outside = view->grab(QRect(pixelAt(40, 40, dpi) - QPoint(10, 10), QSize(20, 20))).toImage();
        // Darker than 40 grey inside the square, lighter than 215 outside.
        expect(qGray(inside.pixel(10, 10)) < 40, QStringLiteral("square inside %1").arg(qGray(inside.pixel(10, 10))));
        expect(qGray(outside.pixel(10, 10)) > 215, QStringLiteral("paper outside %1").arg(qGray(outside.pixel(10, 10))));

        expect(pressPreviewButton(preview, "fitPage"), QStringLiteral("fit pressed"));
        // Fitting again restores exactly the first fitted width.
        expect(preview->fitsPage() && whole() && view->width() == fittedWidth, QStringLiteral("fitted again"));

        expect(pressPreviewButton(preview, "nextPage"), QStringLiteral("next pressed"));
        expect(preview->currentPage() == 2 && pageNumber->value() == 2, QStringLiteral("turned to page 2"));
        expect(button("previousPage") && !button("nextPage"), QStringLiteral("page buttons on page 2"));
        expect(whole(), QStringLiteral("page 2 whole"));
        // Setting the spin box turns the page just as the buttons do.
        pageNumber->setValue(1);
        expect(preview->currentPage() == 1, QStringLiteral("page chosen by number"));
        expect(pressPreviewButton(preview, "close"), QStringLiteral("close pressed"));
    });
    QCOMPARE(engine.printExec(false, false, QString()), false);
    // Exactly one preview was shown.
    QCOMPARE(watch.shown, 1);
    QVERIFY2(faults.isEmpty(), qPrintable(faults.join(QStringLiteral("; "))));
}

void ReportEngineTest::cancelledPrintKeepsThePreview_data()
{
    QTest::addColumn<bool>("dialogCancelled"); // else the printing is cancelled in its progress
    QTest::newRow("print dialog cancelled") << true;
    QTest::newRow("printing cancelled") << false;
}

void ReportEngineTest::cancelledPrintKeepsThePreview()
{
    QFETCH(bool, dialogCancelled);

    ReportEngine engine;
    engine.recordCount << 3;
    engine.setProgressDelay(0);
    // The title's script fails: the preview shows it empty.
    QVERIFY(engine.loadReport(writeReportTemplate(*m_dir, QStringLiteral(
        R"t(<ReportBand type="ReportTitle" height="30"><TContainerField width="300" height="30" value="&lt;1 +&gt;"/></ReportBand>)t"
        R"t(<ReportBand type="MasterData" height="30"><TContainerField width="300" height="30" value="v=[y]"/></ReportBand>)t"))));
    // While the preview is open, the user cancels the printing as soon as its progress shows.
    int cancelled = 0;
    QObject::connect(&engine, &ReportEngine::setValue, [&](int&, QString&, QVariant&, int) {
        auto* progress = qobject_cast<QProgressDialog*>(QApplication::activeModalWidget());
        // Clicks only while a preview is open and a progress dialog shows, that is, during
        // printing from the preview. The dialog-cancelled row never clicks.
        if (dialogCancelled || !openPreview() || !progress || !progress->isVisible())
            return;
        if (QPushButton* cancel = progress->findChild<QPushButton*>()) {
            ++cancelled;
            cancel->click();
        }
    });
    // Answers the print dialog for the row; shownCount counts the dialogs shown.
    PrintDialogAnswer answer(dialogCancelled ? QString() : pdfPath());
    bool openAfterCancel = false;
    PreviewWatch watch([&openAfterCancel](ReportPreview* preview) {
        QVERIFY(pressPreviewButton(preview, "print"));
        // Whether the dialog or the printing was cancelled, the preview is still open afterwards.
        openAfterCancel = preview->isVisible();
        QVERIFY(pressPreviewButton(preview, "close"));
    });
    QCOMPARE(engine.printExec(false, false, QString()), false);
    QCOMPARE(watch.shown, 1);
    QCOMPARE(answer.shownCount, 1);
    // The printing row cancels once; the dialog row never reaches printing.
    QCOMPARE(cancelled, dialogCancelled ? 0 : 1);
    QVERIFY(openAfterCancel);
    QVERIFY2(engine.errorString().isEmpty(), qPrintable(engine.errorString()));
    QVERIFY(!QFile::exists(pdfPath()));
    // What failed is that of the preview the user saw.
    QCOMPARE(engine.failedScripts(), 1);
    QVERIFY2(engine.firstScriptFailure().contains(QLatin1String("ReportTitle band")),
             qPrintable(engine.firstScriptFailure()));
}

void ReportEngineTest::picturesNoLargerThanTheirPixelsNeed_data()
{
    QTest::addColumn<QByteArray>("png");
    QTest::addColumn<QSize>("size"); // invalid: refused

    QTest::newRow("plain picture") << pngOf(40, Qt::blue) << QSize(40, 40);
    QTest::newRow("noise") << noisePng(300, QImage::Format_ARGB32) << QSize(300, 300);
    QTest::newRow("16-bit noise") << noisePng(120, QImage::Format_RGBA64) << QSize(120, 120);
    // 16 MiB of inflated data is within the allowance, so the picture decodes to 1 x 1.
    QTest::newRow("pixel data within the allowance") << inflatingPng(16 << 20) << QSize(1, 1);
    // 128 MiB is beyond it, so the picture is refused and its size comes back invalid.
    QTest::newRow("pixel data beyond the allowance") << inflatingPng(128 << 20) << QSize();
}

void ReportEngineTest::picturesNoLargerThanTheirPixelsNeed()
{
    QFETCH(QByteArray, png);
    QFETCH(QSize, size);

    // As embedded in a template and as a file beside it.
    const QSize decoded = size.isValid() ? size : QSize(0, 0);
    QCOMPARE(reportImageSize(png, "PNG"), size);
    QCOMPARE(reportImageFromData(png, "PNG").size(), decoded);
    // Without a format, the kind is found from the data.
    QCOMPARE(reportImageFromData(png).size(), decoded);
    const QString path = m_dir->filePath(QStringLiteral("image1.png"));
    QFile file(path);
    QVERIFY(file.open(QIODevice::WriteOnly));
    file.write(png);
    file.close();
    QCOMPARE(reportImageFromFile(path).size(), decoded);
}

// A 16-bit RGBA picture of noise keeps close to its eight bytes a pixel when compressed:
// the bound on a picture's data must allow that much, embedded and as a file.
void ReportEngineTest::picturesOfEightBytesAPixelLoad()
{
    constexpr int Side = 300;
    const QByteArray png = noisePng(Side, QImage::Format_RGBA64);
    // The header says 16 bits a sample, colour type 6 (RGBA): eight bytes a pixel.
    QCOMPARE(png.mid(12, 4), QByteArray("IHDR"));
    QCOMPARE(quint8(png.at(24)), quint8(16));
    QCOMPARE(quint8(png.at(25)), quint8(6));
    // Well past four bytes a pixel with their filter bytes: a bound that allowed only four
    // bytes a pixel would refuse it.
    const int fourBytesAPixel = Side * (1 + Side * 4);
    // The PNG must exceed 450,375 bytes, a quarter more than that.
    QVERIFY2(png.size() > fourBytesAPixel + fourBytesAPixel / 4, qPrintable(QString::number(png.size())));

    const QSize size(Side, Side);
    QCOMPARE(reportImageSize(png, "PNG"), size);
    QCOMPARE(reportImageFromData(png, "PNG").size(), size);
    const QString path = m_dir->filePath(QStringLiteral("image1.png"));
    QFile file(path);
    QVERIFY(file.open(QIODevice::WriteOnly));
    QCOMPARE(file.write(png), qint64(png.size()));
    file.close();
    QCOMPARE(reportImageFromFile(path).size(), size);

    // Embedded in an image field, it is drawn into the report whole.
    ReportEngine engine;
    QVERIFY2(engine.loadReport(writeReportTemplate(
                 *m_dir, QStringLiteral(R"t(<ReportBand type="ReportTitle" height="400">)t"
                                        R"t(<TContainerField type="image" left="0" top="0" width="300" height="300" picture="%1"/>)t"
                                        R"t(</ReportBand>)t")
                             .arg(QString::fromLatin1(png.toBase64())))),
             qPrintable(engine.errorString()));
    QVERIFY(engine.printPDF(pdfPath()));
    // pdfimages lists each image as: page, number, type, width, height, ...
    const QStringList images =
        nonEmptyLines(runTool(QStringLiteral("pdfimages"), {QStringLiteral("-list"), pdfPath()}));
    const int drawn = int(std::count_if(images.cbegin(), images.cend(), [](const QString& line) {
        const QStringList fields = line.split(QLatin1Char(' '), Qt::SkipEmptyParts);
        // Only entries of type image at 300 x 300 are counted, so masks and other entries are left
        // out.
        return fields.size() > 4 && fields.at(2) == QLatin1String("image")
            && fields.at(3) == QLatin1String("300") && fields.at(4) == QLatin1String("300");
    }));
    QCOMPARE(drawn, 1);
}

void ReportEngineTest::inflatingPicturesAreRefused()
{
    // Eleven different 1 x 1 pictures, each of pixel data that inflates far beyond one pixel,
    // and a plain one: the plain one is drawn, the others are no pictures.
    QString fields;
    for (int i = 0; i < 11; ++i) {
        // Each gets its own number, so the eleven are distinct pictures and none shares another's
        // decoding.
        fields += QStringLiteral(R"t(<TContainerField type="image" left="%1" top="0" width="30" height="30" picture="%2"/>)t")
                      .arg(i * 35)
                      .arg(QString::fromLatin1(inflatingPng(128 << 20, i).toBase64()));
    }
    // A plain 8-pixel blue picture, 200 x 200 units at 0 to 200 and 100 to 300.
    fields += QStringLiteral(R"t(<TContainerField type="image" left="0" top="100" width="200" height="200" picture="%1"/>)t")
                  .arg(QString::fromLatin1(pngOf(8, Qt::blue).toBase64()));
    ReportEngine engine;
    QVERIFY2(engine.loadReport(writeReportTemplate(
                 *m_dir, QStringLiteral(R"t(<ReportBand type="ReportTitle" height="300">%1</ReportBand>)t").arg(fields))),
             qPrintable(engine.errorString()));
    QVERIFY(engine.printPDF(pdfPath()));
    QCOMPARE(pdfImageCount(pdfPath()), 1);
    // (100, 200) is the middle of the plain picture.
    QVERIFY(nearColor(pdfPageImage(pdfPath(), 96).pixelColor(pixelAt(100, 200, 96)), QColor(Qt::blue)));
}

void ReportEngineTest::reportGoesOnlyIntoARegularFile_data()
{
    QTest::addColumn<QString>("kind");

    QTest::newRow("pipe") << "pipe";
    QTest::newRow("folder") << "folder";
}

void ReportEngineTest::reportGoesOnlyIntoARegularFile()
{
    QFETCH(QString, kind);

    // Opening a pipe for writing waits for a reader: this would never end if it were opened.
    const QString target = m_dir->filePath(QStringLiteral("target"));
    // The target is made as a pipe or a folder before the render tries to write there.
    QVERIFY(makeNoRegularFile(kind, target));

    ReportEngine engine;
    QVERIFY(engine.loadReport(fixture(QStringLiteral("records.xml"))));
    // Refused before the file is opened, with the exact message below.
    QCOMPARE(engine.printPDF(target, true), false);
    QCOMPARE(engine.errorString(), QStringLiteral("Cannot write %1: it is no regular file").arg(target));
    QVERIFY(m_viewer.opened.isEmpty());
    // The pipe or folder is still not a regular file: nothing replaced it.
    QCOMPARE(QFileInfo(target).isFile(), false);

    // A file that is not there yet is made.
    QVERIFY(engine.printPDF(pdfPath()));
    // The same engine writes a file that did not exist before, so only the kind of the existing
    // target was refused.
    QVERIFY(QFileInfo(pdfPath()).isFile());
}

void ReportEngineTest::pictureFilesThatAreNoRegularFile_data()
{
    QTest::addColumn<QString>("kind");

    QTest::newRow("pipe") << "pipe";
    QTest::newRow("folder") << "folder";
    QTest::newRow("device") << "device";
}

void ReportEngineTest::pictureFilesThatAreNoRegularFile()
{
    QFETCH(QString, kind);

    // Opening a pipe for reading waits for a writer: this would never end if it were opened.
    const QString path = m_dir->filePath(QStringLiteral("image1.png"));
    QVERIFY(makeNoRegularFile(kind, path));

    QString reason;
    // Checked alone first, the reason gives the text the report's warning must carry.
    QVERIFY(reportImageFromFile(path, &reason).isNull());
    QCOMPARE(reason, QStringLiteral("%1 is no regular file").arg(path));

    // A report that shows it on every record is made without it, and says why once.
    MessageCapture messages;
    ReportEngine engine;
    engine.recordCount << 24;
    Answers answers;
    // Every record answers image1 from the same path.
    answers.image = [&path](int, const QString&, const QImage&) { return reportImageFromFile(path); };
    answerFrom(engine, answers);
    QVERIFY(engine.loadReport(writeReportTemplate(*m_dir, PictureBand)));
    QVERIFY2(engine.printPDF(pdfPath()), qPrintable(engine.errorString()));
    // 24 records, one line of text each.
    QCOMPARE(nonEmptyLines(pdfText(pdfPath())).size(), 24);
    QCOMPARE(pdfImageCount(pdfPath()), 0);
    // One warning for the whole report, though all 24 records ask in both passes.
    QCOMPARE(messages.reportWarnings, QStringList{QStringLiteral("a picture is left out: %1").arg(reason)});
}

void ReportEngineTest::pictureFileOnEveryRecordIsDecodedOnce()
{
    const QString path = m_dir->filePath(QStringLiteral("image1.png"));
    QFile file(path);
    QVERIFY(file.open(QIODevice::WriteOnly));
    file.write(pngOf(40, Qt::darkGreen));
    file.close();

    ReportEngine engine;
    engine.recordCount << 24;
    Answers answers;
    int asked = 0;
    answers.image = [&](int, const QString&, const QImage&) {
        ++asked;
        return reportImageFromFile(path);
    };
    answerFrom(engine, answers);
    QVERIFY(engine.loadReport(writeReportTemplate(*m_dir, PictureBand)));
    QVERIFY2(engine.printPDF(pdfPath()), qPrintable(engine.errorString()));

    // Asked for in both passes, decoded once: every record shows the same image, which the
    // PDF holds once.
    QCOMPARE(asked, 48);
    // 24 placements, but one image object in the PDF.
    QCOMPARE(pdfImageCount(pdfPath()), 24);
    QCOMPARE(pdfImageObjectCount(pdfPath()), 1);
    // (30, 220) is the middle of the sixth record's 60 x 40 picture, with 40 units a band.
    QVERIFY(nearColor(pdfPageImage(pdfPath(), 96).pixelColor(pixelAt(30, 20 + 40 * 5, 96)), QColor(Qt::darkGreen)));

    // The next render reads the file afresh.
    QImage replaced(40, 40, QImage::Format_RGB32);
    replaced.fill(Qt::darkBlue);
    // Same path, new pixels: whatever was decoded in the first render is not reused in the next.
    QVERIFY(replaced.save(path, "PNG"));
    QVERIFY2(engine.printPDF(pdfPath()), qPrintable(engine.errorString()));
    QCOMPARE(pdfImageObjectCount(pdfPath()), 1);
    QVERIFY(nearColor(pdfPageImage(pdfPath(), 96).pixelColor(pixelAt(30, 20, 96)), QColor(Qt::darkBlue)));
}

void ReportEngineTest::pictureFilesRefusedBeforeDecoding_data()
{
    QTest::addColumn<QByteArray>("picture");
    QTest::addColumn<QString>("reason"); // after the path

    // 10000 x 10000 is 100 megapixels, over the limit of 64 for one picture.
    QTest::newRow("35-byte GIF of 10000 x 10000 pixels")
        << screenGif(10000, 10000) << "is a picture of 10000 x 10000 pixels, more than the 64 megapixels that one picture may have";
    // 8001 x 8000 is 64,008,000 pixels, just over 64 million.
    QTest::newRow("GIF of 8001 x 8000 pixels")
        << screenGif(8001, 8000) << "is a picture of 8001 x 8000 pixels, more than the 64 megapixels that one picture may have";
    // 12,000 a side breaks the side limit, though 12000 x 100 is only 1.2 megapixels.
    QTest::newRow("GIF wider than 10000 pixels")
        << screenGif(12000, 100) << "is a picture of 12000 x 100 pixels, larger than 10000 pixels a side";
    // Text is refused as no known kind of picture.
    QTest::newRow("no picture") << QByteArray("just some text") << "is no picture of a known kind";
}

void ReportEngineTest::pictureFilesRefusedBeforeDecoding()
{
#if defined(__SANITIZE_ADDRESS__)
    QSKIP("the address sanitizer reserves more address space than the limit allows");
#endif
    QFETCH(QByteArray, picture);
    QFETCH(QString, reason);

    const QString path = m_dir->filePath(QStringLiteral("image1.png"));
    QFile file(path);
    QVERIFY(file.open(QIODevice::WriteOnly));
    file.write(picture);
    file.close();
    // Every file here is at most 35 bytes, so its size alone says nothing about its pixels.
    QVERIFY(QFileInfo(path).size() <= 35);
    const QString expected = path + QLatin1Char(' ') + reason;

    // Shown on 24 records, it is refused from its header, before any pixel is allocated: far
    // less memory than one decoding would take does.
    ReportEngine engine;
    engine.recordCount << 24;
    Answers answers;
    answers.image = [&path](int, const QString&, const QImage&) { return reportImageFromFile(path); };
    answerFrom(engine, answers);
    QVERIFY(engine.loadReport(writeReportTemplate(*m_dir, PictureBand)));
    QVERIFY(engine.printPDF(pdfPath())); // fonts and the like are loaded before the limit
    // 128 MiB beyond what is mapped now. A 10000 x 10000 decoding, 400 MB at four bytes a pixel,
    // could not fit.
    const int made = testsupport::underAddressSpaceLimit(testsupport::mappedBytes() + (128 << 20), [&] {
        MessageCapture messages;
        const bool printed = engine.printPDF(pdfPath());
        const QStringList told = {QStringLiteral("a picture is left out: %1").arg(expected)};
        if (!printed || messages.reportWarnings != told)
            qWarning("%s / %s", qPrintable(engine.errorString()), qPrintable(messages.reportWarnings.join(" | ")));
        // Printing must succeed, with exactly the one warning.
        return printed && messages.reportWarnings == told;
    });
    QCOMPARE(made, 1);
    QCOMPARE(nonEmptyLines(pdfText(pdfPath())).size(), 24);
    QCOMPARE(pdfImageCount(pdfPath()), 0);

    QString said;
    // Outside a render, the loader gives the same reason.
    QVERIFY(reportImageFromFile(path, &said).isNull());
    QCOMPARE(said, expected);
}

void ReportEngineTest::pictureFilesOfOneRenderWithinABudget_data()
{
    QTest::addColumn<QSize>("first");
    QTest::addColumn<QSize>("second");
    QTest::addColumn<bool>("bothFit");

    // 56 + 56 = 112 megapixels exceed the 100 of one render, though each fits alone.
    QTest::newRow("56 and 56 megapixels") << QSize(8000, 7000) << QSize(8000, 7000) << false;
    // 36,012,000 and 63,988,000 pixels: the second uses up exactly what the first leaves.
    QTest::newRow("exactly the budget") << QSize(6000, 6002) << QSize(7528, 8500) << true;
    // 6001 x 6001 is 36,012,001 pixels, one more than 6000 x 6002, so the second picture no longer
    // fits.
    QTest::newRow("one pixel past the budget") << QSize(6001, 6001) << QSize(7528, 8500) << false;
}

void ReportEngineTest::pictureFilesOfOneRenderWithinABudget()
{
#if defined(__SANITIZE_ADDRESS__)
    QSKIP("the address sanitizer reserves more address space than the limit allows");
#endif
    QFETCH(QSize, first);
    QFETCH(QSize, second);
    QFETCH(bool, bothFit);

    // Either fits one render alone.
    QStringList paths;
    for (const QSize& size : {first, second}) {
        // image1.gif and image2.gif, numbered 1 and 2 so their bytes differ.
        paths << m_dir->filePath(QStringLiteral("image%1.gif").arg(paths.size() + 1));
        QFile file(paths.last());
        QVERIFY(file.open(QIODevice::WriteOnly));
        file.write(screenGif(size.width(), size.height(), paths.size()));
    }

    // Both decoded at once: 400 MB.
    const int answer = testsupport::underAddressSpaceLimit(testsupport::mappedBytes() + (qint64(768) << 20), [&] {
        MessageCapture messages;
        bool expected = true;
        {
            // Each ReportRenderPictures scope is one render; its budget and cache last until the
            // block ends.
            ReportRenderPictures render;
            QImage firstImage = reportImageFromFile(paths.at(0));
            // Asked again, it is the image decoded before.
            expected = firstImage.size() == first
                && reportImageFromFile(paths.at(0)).cacheKey() == firstImage.cacheKey();
            QString reason;
            const QImage secondImage = reportImageFromFile(paths.at(1), &reason);
            if (bothFit) {
                expected = expected && secondImage.size() == second && reason.isEmpty();
            } else {
                expected = expected && secondImage.isNull()
                    && reason == paths.at(1) + QStringLiteral(" is a picture of %1 x %2 pixels, more than is left "
                                                               "of the 100 megapixels that the pictures of one report may have")
                                                   .arg(second.width())
                                                   .arg(second.height());
                // Refused once, it is not read again in the same render.
                expected = expected && reportImageFromFile(paths.at(1)).isNull() && messages.reportWarnings.size() == 1;
            }
        }
        // The next render has a budget of its own.
        {
            ReportRenderPictures render;
            // A new scope starts with a fresh budget, so the second picture now decodes.
            expected = expected && reportImageFromFile(paths.at(1)).size() == second;
        }
        if (!expected)
            qWarning("%s", qPrintable(messages.reportWarnings.join(" | ")));
        return expected;
    });
    QCOMPARE(answer, 1);
}

void ReportEngineTest::pictureDecodingAsksAsItReads_data()
{
    QTest::addColumn<QByteArray>("png");
    QTest::addColumn<int>("stopAt"); // the ask that says no; 0: none does

    const QByteArray noise = noisePng(600, QImage::Format_ARGB32);
    const QByteArray plain = pngOf(4000, Qt::darkCyan);
    QTest::newRow("noise") << noise << 0;
    QTest::newRow("one colour") << plain << 0;
    // stopAt 1 stops the decoding at its very first ask.
    QTest::newRow("noise, stopped at the first read") << noise << 1;
    QTest::newRow("noise, stopped part way") << noise << 10;
    QTest::newRow("one colour, stopped part way") << plain << 10;
}

// Decoding a picture asks whether the render goes on as it reads, often enough that a
// picture of seconds keeps the progress dialog live and can be cancelled at once.
void ReportEngineTest::pictureDecodingAsksAsItReads()
{
    QFETCH(QByteArray, png);
    QFETCH(int, stopAt);

    const QString path = m_dir->filePath(QStringLiteral("image1.png"));
    QFile file(path);
    QVERIFY(file.open(QIODevice::WriteOnly));
    QCOMPARE(file.write(png), qint64(png.size()));
    file.close();
    const QSize size = reportImageSize(png, "PNG");
    QVERIFY(size.isValid());

    MessageCapture messages;
    ReportRenderPictures render;
    int asks = 0;
    // Says no only on the stopAt-th ask. With 0 it never does, since asks counts from 1.
    render.setStillWorking([&] { return ++asks != stopAt; });
    QString reason;
    const QImage image = reportImageFromFile(path, &reason);
    if (stopAt > 0) {
        QVERIFY(image.isNull());
        QCOMPARE(reason, path + QStringLiteral(" is not decoded: the report was stopped"));
        // Stopped at once, neither said to be left out nor kept as refused: asked again, it is decoded.
        QCOMPARE(asks, stopAt);
        QCOMPARE(messages.reportWarnings, QStringList());
        render.setStillWorking([] { return true; });
        // Asked again with the render going on, the picture decodes at full size.
        QCOMPARE(reportImageFromFile(path).size(), size);
        return;
    }
    QCOMPARE(image.size(), size);
    QVERIFY(reason.isEmpty());
    // At least once for every 64 KiB read and for every 4 MiB decoded.
    QVERIFY2(asks >= png.size() / (64 << 10), qPrintable(QString::number(asks)));
    // For the 4000 x 4000 picture, 64,000,000 decoded bytes mean at least 15 asks.
    QVERIFY2(asks >= qint64(size.width()) * size.height() * 4 / (4 << 20), qPrintable(QString::number(asks)));
    // A stop at the tenth ask comes before half of them.
    QVERIFY2(asks > 2 * 10, qPrintable(QString::number(asks)));
}

// Creates the application object and runs the private slots in declaration order, each _data slot
// feeding the test of its name.
QTEST_MAIN(ReportEngineTest)
#include "ReportEngineTest.moc"
