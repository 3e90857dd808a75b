/*
 * Tests a ReportSheetPrinter paint device, which is expected to keep each image drawn on it as a
 * ReportSheet::Image and record the drawing around the images as small QPictures. Each test paints
 * a scene through a QPainter, ends it, and reads printer.sheets(). It then checks that images are
 * kept whole, that sheet.play() gives exactly the pixels of the same scene recorded as one
 * QPicture, and that ReportPreview shows a turned image in the right places at two zoom levels.
 * The scenes, the player and the pixel counter below are shared by these tests.
 */
#include "ReportTestSupport.h"

#include "report/ReportPreview.h"
#include "report/ReportSheetPrinter.h"

#include <QImage>
#include <QPageLayout>
#include <QPainter>
#include <QPainterPath>
#include <QPicture>
#include <QtTest>

#include <functional>

namespace {

// Dots per inch of both the printer and the whole-scene recording, so one inch is 300 scene
// pixels: 2 * Resolution means two inches.
constexpr int Resolution = 300;

// Paper, small unless said otherwise, with margins of unequal sides.
QPageLayout sheetLayout(QSizeF millimetres = QSizeF(60, 45))
{
    // Margins are left 3, top 4, right 5 and bottom 6 mm, so a mixed-up side moves the paint
    // rectangle. The default 60 by 45 mm sheet leaves 52 by 35 mm, about 614 by 413 pixels at 300
    // dpi.
    return QPageLayout(QPageSize(millimetres, QPageSize::Millimeter), QPageLayout::Portrait,
                       QMarginsF(3, 4, 5, 6), QPageLayout::Millimeter);
}

// A picture whose every pixel differs from its neighbours, a quarter of it see-through.
QImage patternImage(int width, int height, QImage::Format format = QImage::Format_ARGB32)
{
    // The image is always built as ARGB32 and converted only at the end, so Indexed8 and RGB32
    // variants start from the same pixels. Pixel (3,2) of a 64-wide image is rgba(21,22,5,128),
    // because 3 is less than 64/4.
    QImage image(width, height, QImage::Format_ARGB32);
    for (int y = 0; y < height; ++y) {
        for (int x = 0; x < width; ++x)
            image.setPixel(x, y, qRgba((x * 7) & 255, (y * 11) & 255, ((x ^ y) * 5) & 255, x < width / 4 ? 128 : 255));
    }
    return image.convertToFormat(format);
}

using Scene = std::function<void(QPainter&)>;

// What a report's page holds around its pictures: a filled field, shapes with a dashed
// outline and wrapped text.
void textAndShapes(QPainter& p)
{
    // The hints are part of the scene, so both recordings are drawn with the same smoothing.
    p.setRenderHints(QPainter::Antialiasing | QPainter::TextAntialiasing | QPainter::SmoothPixmapTransform);
    p.fillRect(QRect(10, 10, 300, 60), QColor(200, 220, 255));
    p.setPen(QPen(Qt::darkRed, 3, Qt::DashLine));
    p.setBrush(QColor(30, 160, 60));
    p.drawEllipse(QRect(330, 20, 150, 90));
    p.drawPolygon(QPolygonF({QPointF(520, 20), QPointF(600, 110), QPointF(480, 110)}));
    QFont font;
    font.setPointSizeF(9);
    p.setFont(font);
    p.setPen(Qt::black);
    p.drawText(QRect(20, 130, 400, 100), Qt::TextWordWrap,
               QStringLiteral("Equivalent conicity 0.1234 at 3 mm; the rows below hold the plots of the run."));
    // The brush is cleared so that later rectangles and ellipses in the scenes draw only outlines.
    p.setBrush(Qt::NoBrush);
}

// One test scene, together with the number of ReportSheet images that painting it must leave on
// the sheet.
struct NamedScene
{
    const char* name;
    int images; // drawn on the sheet
    Scene paint;
};

QVector<NamedScene> scenes()
{
    // Images count per drawImage call, including one made inside a played QPicture. The clip-path
    // scene makes four calls, so its count is four.
    return {
        {"text and shapes", 0, [](QPainter& p) { textAndShapes(p); }},
        {"pictures in table rows", 4,
         [](QPainter& p) {
             textAndShapes(p);
             const QImage image = patternImage(64, 48);
             for (int row = 0; row < 4; ++row) {
                 // Each row resets the transform, so the translations do not add up: row 2 starts
                 // at y = 240 + 110 = 350.
                 p.resetTransform();
                 p.translate(20, 240 + row * 55);
                 p.setPen(Qt::black);
                 p.drawText(QRect(0, 0, 150, 50), Qt::AlignVCenter, QStringLiteral("row %1").arg(row));
                 // The target narrows by 10 per row, so row 3 draws 90 pixels wide at x = 169.
                 p.drawImage(QRect(160 + row * 3, 2, 120 - row * 10, 46), image);
                 p.setPen(QPen(Qt::blue, 2));
                 p.drawLine(0, 50, 600, 50);
             }
         }},
        {"picture in a turned band that is cut", 2,
         [](QPainter& p) {
             textAndShapes(p);
             p.save();
             p.translate(650, 20);
             p.rotate(90);
             // The clip is set in rotated coordinates, and the 320 by 240 image with a fractional
             // origin reaches past the 300 by 170 band, so the kept image must be cut by a turned
             // clip.
             p.setClipRect(QRect(0, 0, 300, 170));
             p.drawImage(QRectF(10.5, 20.25, 320, 240), patternImage(80, 60));
             p.drawText(QRect(0, 0, 200, 40), QStringLiteral("turned"));
             // Restoring drops both the rotation and the clip before the last, unclipped RGB32
             // image is drawn.
             p.restore();
             p.drawImage(QRect(30, 300, 100, 100), patternImage(33, 17, QImage::Format_RGB32));
         }},
        {"pictures under clip paths", 4,
         [](QPainter& p) {
             textAndShapes(p);
             // The clip rectangle is set before scaling, and the ellipse path is intersected with
             // it in scaled coordinates.
             p.setClipRect(QRectF(15.5, 15.5, 500, 400));
             p.scale(1.5, 1.25);
             QPainterPath ellipse;
             ellipse.addEllipse(QRectF(40, 40, 200, 160));
             p.setClipPath(ellipse, Qt::IntersectClip);
             p.drawImage(QRect(20, 20, 260, 200), patternImage(50, 40));
             p.setClipping(false);
             p.drawImage(QRect(300, 20, 80, 60), patternImage(50, 40));
             p.setClipping(true);
             p.drawImage(QRect(100, 150, 300, 100), patternImage(50, 40));
             p.setClipRegion(QRegion(0, 0, 100, 100), Qt::ReplaceClip);
             p.drawImage(QRect(50, 50, 100, 100), patternImage(50, 40));
             p.setClipping(false);
             p.drawRect(QRect(10, 10, 40, 40));
         }},
        {"pictures see-through, blended and unsmoothed", 3,
         [](QPainter& p) {
             textAndShapes(p);
             // Opacity 0.5 applies to the first two images. The third is drawn fully opaque but
             // multiplied into what lies beneath it.
             p.setOpacity(0.5);
             p.drawImage(QRect(20, 20, 200, 150), patternImage(40, 30));
             p.setRenderHint(QPainter::SmoothPixmapTransform, false);
             p.setRenderHint(QPainter::Antialiasing, false);
             p.translate(300, 200);
             p.rotate(17);
             p.drawImage(QRect(0, 0, 200, 150), patternImage(40, 30));
             p.setCompositionMode(QPainter::CompositionMode_Multiply);
             p.setOpacity(1.0);
             p.drawImage(QRect(100, 0, 200, 150), patternImage(40, 30));
             p.setCompositionMode(QPainter::CompositionMode_SourceOver);
             p.drawEllipse(QRect(0, 0, 60, 60));
         }},
        {"parts of pictures", 3,
         [](QPainter& p) {
             textAndShapes(p);
             // The source rectangle takes the middle 30 by 30 of a 60 by 60 Indexed8 image and
             // stretches it five times. The next call uses a fractional source edge and dither
             // flags, and the last draws the image at its own 40 by 40 size.
             p.drawImage(QRectF(20, 250, 150, 150), patternImage(60, 60, QImage::Format_Indexed8),
                         QRectF(10, 10, 30, 30));
             p.drawImage(QRectF(200, 250, 150, 150), patternImage(60, 60), QRectF(0.5, 0, 59.5, 30),
                         Qt::ThresholdDither);
             p.drawImage(QPointF(400, 260), patternImage(40, 40));
         }},
        {"pictures in a played recording", 2,
         [](QPainter& p) {
             textAndShapes(p);
             QPicture inner;
             {
                 // The recorder lives in its own scope, so the QPicture is finished before it is
                 // played. Its 120 by 90 image is larger than its 90 by 70 clip.
                 QPainter recorder(&inner);
                 recorder.setClipRect(QRect(0, 0, 90, 70));
                 recorder.drawImage(QRect(5, 5, 120, 90), patternImage(30, 20));
                 recorder.setPen(Qt::red);
                 recorder.drawLine(0, 0, 90, 70);
             }
             // The state is saved and restored around play, so the translation does not reach the
             // last image.
             p.save();
             p.translate(100, 250);
             inner.play(&p);
             p.restore();
             p.drawImage(QRect(300, 250, 50, 50), patternImage(30, 20));
         }},
    };
}

// A picture painted as a sheet of the printer is: of the same size and resolution.
class SheetSizedPicture : public QPicture
{
public:
    SheetSizedPicture(QSize pixels, int dpi) : m_pixels(pixels), m_dpi(dpi) {}

protected:
    // A QPicture otherwise takes its metrics from what it holds. Here it reports the printer's
    // size and dpi, so fonts and sizes resolve to the same pixels as on a sheet: 614 pixels at 300
    // dpi report 52 mm.
    int metric(PaintDeviceMetric metric) const override
    {
        switch (metric) {
        case PdmWidth:
            return m_pixels.width();
        case PdmHeight:
            return m_pixels.height();
        case PdmWidthMM:
            return qRound(m_pixels.width() * 25.4 / m_dpi);
        case PdmHeightMM:
            return qRound(m_pixels.height() * 25.4 / m_dpi);
        case PdmDpiX:
        case PdmDpiY:
        case PdmPhysicalDpiX:
        case PdmPhysicalDpiY:
            return m_dpi;
        default:
            return QPicture::metric(metric);
        }
    }

private:
    QSize m_pixels;
    int m_dpi;
};

// Played as the preview plays a sheet: onto white paper, with its hints, clip and scale, here
// on a device of the given resolution.
QImage played(const std::function<void(QPainter&)>& play, int dpi)
{
    // Scaling by 0.5 and then translating by (30,40) places the sheet origin at device pixel
    // (15,20). The whole scene does not fit, so the edge clip is also exercised.
    const QSize size(400, 300);
    QImage image(size, QImage::Format_ARGB32_Premultiplied);
    // Device dpi can change how played text is sized, so two values are tried: 96 dpi gives 3780
    // dots per metre.
    image.setDotsPerMeterX(qRound(dpi / 0.0254));
    image.setDotsPerMeterY(qRound(dpi / 0.0254));
    image.fill(Qt::white);
    QPainter player(&image);
    player.setRenderHints(QPainter::Antialiasing | QPainter::TextAntialiasing | QPainter::SmoothPixmapTransform);
    // A clip is already active when playing starts, so both recordings are played under the same
    // outer clip.
    player.setClipRect(QRect(QPoint(0, 0), size), Qt::IntersectClip);
    player.scale(0.5, 0.5);
    player.translate(30, 40);
    play(player);
    return image;
}

// Exact comparison with no tolerance. Different sizes give -1, which fails both the zero check and
// the more-than-1000 check.
int differingPixels(const QImage& a, const QImage& b)
{
    if (a.size() != b.size())
        return -1;
    int count = 0;
    for (int y = 0; y < a.height(); ++y) {
        for (int x = 0; x < a.width(); ++x)
            count += a.pixel(x, y) != b.pixel(x, y);
    }
    return count;
}

QVector<ReportSheet> paintedSheets(const Scene& scene, const QPageLayout& layout = sheetLayout())
{
    ReportSheetPrinter printer(Resolution);
    printer.setPageLayout(layout);
    // The painter is ended before sheets() is read, so nothing drawn is still open in the painter.
    QPainter painter(&printer);
    scene(painter);
    painter.end();
    return printer.sheets();
}

} // namespace

// The QtTest slots run in declaration order, and each _data slot supplies the rows for the slot of
// the same name.
class ReportSheetPrinterTest : public QObject
{
    Q_OBJECT

private slots:
    void picturesAreKeptAsDrawn_data();
    void picturesAreKeptAsDrawn();
    void playsAsOnePicture_data();
    void playsAsOnePicture();
    void previewShowsThePictures();
};

void ReportSheetPrinterTest::picturesAreKeptAsDrawn_data()
{
    QTest::addColumn<QSize>("size");
    QTest::addColumn<int>("times");

    QTest::newRow("small picture") << QSize(40, 30) << 1;
    QTest::newRow("25 megapixels") << QSize(5000, 5000) << 1;
    QTest::newRow("one picture drawn twice") << QSize(64, 48) << 2;
}

void ReportSheetPrinterTest::picturesAreKeptAsDrawn()
{
    QFETCH(QSize, size);
    QFETCH(int, times);

    // Pixels that a picture would have to encode at length.
    QImage image(size, QImage::Format_ARGB32);
    image.fill(Qt::darkCyan);
    // Every third pixel on the diagonal differs, so the image is not a single colour: i = 3 gives
    // rgb(3,252,7).
    for (int i = 0; i < qMin(size.width(), size.height()); i += 3)
        image.setPixel(i, i, qRgb(i & 255, 255 - (i & 255), 7));

    ReportSheetPrinter printer(Resolution);
    printer.setPageLayout(sheetLayout());
    QPainter painter(&printer);
    painter.setPen(Qt::red);
    painter.drawLine(0, 0, 100, 50);
    for (int i = 0; i < times; ++i) {
        painter.drawImage(QRectF(10 + i * 100, 20.5, 80, 60), image,
                          QRectF(1, 2, size.width() - 3, size.height() - 4));
        painter.drawLine(0, 10 + i, 100, 60);
    }
    painter.end();

    const QVector<ReportSheet> sheets = printer.sheets();
    QCOMPARE(sheets.size(), 1);
    const ReportSheet& sheet = sheets.first();
    // One kept image is expected per drawImage call. With one picture before each image and one
    // after the last, two draws give three pictures.
    QCOMPARE(sheet.images.size(), times);
    QCOMPARE(sheet.pictures.size(), times + 1);
    int pictureBytes = 0;
    for (const QPicture& picture : sheet.pictures)
        pictureBytes += int(picture.size());
    // The drawing around the pictures, without the pictures' pixels.
    QVERIFY2(pictureBytes < 4096, qPrintable(QString::number(pictureBytes)));
    for (const ReportSheet::Image& kept : sheet.images) {
        // The same cacheKey means the image is kept unconverted, even through the source rectangle
        // (1,2,w-3,h-4), which is (1,2,37,26) for 40 by 30.
        QCOMPARE(kept.image.cacheKey(), image.cacheKey());
        QCOMPARE(kept.source, QRectF(1, 2, size.width() - 3, size.height() - 4));
    }
    // With times 2, the last target starts at x = 110.
    QCOMPARE(sheet.images.last().target, QRectF(10 + (times - 1) * 100, 20.5, 80, 60));
}

void ReportSheetPrinterTest::playsAsOnePicture_data()
{
    QTest::addColumn<int>("scene");
    QTest::addColumn<int>("dpi"); // of the device played on

    const QVector<NamedScene> all = scenes();
    for (int i = 0; i < all.size(); ++i) {
        // Seven scenes at two device resolutions give fourteen rows.
        for (int dpi : {96, 200})
            QTest::addRow("%s, %d dpi", all.at(i).name, dpi) << i << dpi;
    }
}

void ReportSheetPrinterTest::playsAsOnePicture()
{
    QFETCH(int, scene);
    QFETCH(int, dpi);

    const NamedScene named = scenes().at(scene);
    const QVector<ReportSheet> sheets = paintedSheets(named.paint);
    QCOMPARE(sheets.size(), 1);
    const ReportSheet& sheet = sheets.first();
    QCOMPARE(sheet.images.size(), named.images);

    // The same painting recorded whole, pictures and all, as one picture.
    SheetSizedPicture whole(sheet.layout.paintRectPixels(Resolution).size(), Resolution);
    {
        QPainter painter(&whole);
        named.paint(painter);
    }
    const QImage expected = played([&whole](QPainter& player) { player.drawPicture(0, 0, whole); }, dpi);
    const QImage seen = played([&sheet](QPainter& player) { sheet.play(&player); }, dpi);
    const int differing = differingPixels(seen, expected);
    QVERIFY2(differing == 0, qPrintable(QStringLiteral("%1 pixels differ").arg(differing)));
    // Not a blank page.
    QVERIFY(differingPixels(seen, played([](QPainter&) {}, dpi)) > 1000);
}

void ReportSheetPrinterTest::previewShowsThePictures()
{
    // A picture of four coloured quarters, drawn turned on its side (top-left quarter at the
    // top right) at 2 inches from the paint rectangle's corner, 1 inch high.
    QImage quarters(400, 200, QImage::Format_RGB32);
    // Quarters 0 to 3 are top-left red, top-right green, bottom-left blue and bottom-right yellow.
    // After the turn, image point (u,v) lands at (600 - v, 150 + u), so quarter 0's middle
    // (150,75) lands at (525,300), which is 1.75 and 1.0 inches.
    const QRgb colours[] = {qRgb(255, 0, 0), qRgb(0, 160, 0), qRgb(0, 0, 255), qRgb(230, 200, 0)};
    for (int quarter = 0; quarter < 4; ++quarter) {
        QPainter filler(&quarters);
        filler.fillRect(QRect((quarter % 2) * 200, (quarter / 2) * 100, 200, 100), colours[quarter]);
    }
    const QVector<ReportSheet> sheets = paintedSheets([&quarters](QPainter& p) {
        p.translate(2 * Resolution, 0.5 * Resolution);
        p.rotate(90);
        p.drawImage(QRect(0, 0, 2 * Resolution, Resolution), quarters);
    }, sheetLayout(QSizeF(300, 300)));
    QCOMPARE(sheets.first().images.size(), 1);

    ReportPreview preview(sheets);
    preview.show();
    QWidget* view = preview.sheetView();
    const QPoint corner = sheets.first().layout.paintRectPixels(Resolution).topLeft();
    // Middles of the quarters on the sheet, in inches from the paint rectangle's corner.
    const QPointF middles[] = {{1.75, 1.0}, {1.75, 2.0}, {1.25, 1.0}, {1.25, 2.0}};
    QStringList faults;
    const auto look = [&](const QString& when) {
        // Sheet pixels map to view pixels by zoom times the view's dpi over 300: zoom 4 at 96 dpi
        // gives 1.28. The corner is about (35,47) sheet pixels, from the 3 and 4 mm margins.
        const double scale = preview.zoom() * view->logicalDpiX() / Resolution;
        for (int quarter = 0; quarter < 4; ++quarter) {
            const QPoint at = ((QPointF(corner) + middles[quarter] * Resolution) * scale).toPoint();
            const QColor shown = view->grab(QRect(at, QSize(1, 1))).toImage().pixelColor(0, 0);
            const QColor colour(colours[quarter]);
            // A colour passes if its channel differences add up to at most 30, which allows
            // smoothing at the sampled pixel.
            if (qAbs(shown.red() - colour.red()) + qAbs(shown.green() - colour.green())
                    + qAbs(shown.blue() - colour.blue()) > 30)
                faults << QStringLiteral("%1: quarter %2 at %3,%4 shows %5")
                              .arg(when)
                              .arg(quarter)
                              .arg(at.x())
                              .arg(at.y())
                              .arg(shown.name());
        }
    };
    // The whole sheet, kept played; then, too large to be kept, part by part.
    look(QStringLiteral("fitted"));
    // The zoom-in button is pressed until pressPreviewButton reports false, and the largest zoom
    // is expected to be 4.
    while (pressPreviewButton(&preview, "zoomIn")) {
    }
    QCOMPARE(preview.zoom(), 4.0);
    look(QStringLiteral("zoomed in"));
    // Faults from both looks are gathered first and reported together.
    QVERIFY2(faults.isEmpty(), qPrintable(faults.join(QStringLiteral("; "))));
}

// The Q_OBJECT class is declared in this .cpp, so its moc output is included below the generated
// main.
QTEST_MAIN(ReportSheetPrinterTest)
#include "ReportSheetPrinterTest.moc"
