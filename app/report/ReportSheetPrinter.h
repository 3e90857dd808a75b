#pragma once

#include <QImage>
#include <QPageLayout>
#include <QPaintEngine>
#include <QPainter>
#include <QPainterPath>
#include <QPicture>
#include <QPrinter>
#include <QRegion>
#include <QTransform>
#include <QVector>

#include <memory>

// One sheet as it was painted: the painting in the printer's device pixels, from the top-left
// corner of the sheet's paint rectangle, and the paper, orientation and margins of that sheet.
// The images drawn on it are kept apart from the other drawing, as they were given: a picture
// stores each image it records encoded as PNG, which takes seconds for a large photograph, and
// decodes it again when it is played.
struct ReportSheet
{
    // A clip as the painter set it, in the coordinates of the transform it was set under.
    struct Clip
    {
        QTransform transform;
        Qt::ClipOperation operation = Qt::ReplaceClip;
        bool isPath = false;
        QRegion region;
        QPainterPath path;

        // Sets it again on painter, under its transform followed by base.
        void apply(QPainter* painter, const QTransform& base) const;
    };

    // An image drawn on the sheet (sharing its pixels with the image the report drew), with the
    // painter's state that decides how it shows. States the sheet never set are left to the
    // painter that plays it, as a played picture leaves them.
    struct Image
    {
        QImage image;
        QRectF target;
        QRectF source;
        Qt::ImageConversionFlags flags;
        QTransform transform;
        QVector<Clip> clips; // since the clip was last replaced or taken off
        QPaintEngine::DirtyFlags set; // of clip enabled, opacity, hints and composition mode
        bool clipEnabled = false;
        qreal opacity = 1.0;
        QPainter::RenderHints hints;
        QPainter::CompositionMode compositionMode = QPainter::CompositionMode_SourceOver;
    };

    // The drawing, split where an image was drawn: images[i] shows between pictures[i] and
    // pictures[i + 1], so there is always one picture more than images.
    QVector<QPicture> pictures;
    QVector<Image> images;
    QPageLayout layout;
    int resolution = 0; // device pixels per inch of the painting

    // Plays the sheet as QPainter::drawPicture() plays a picture at (0, 0).
    void play(QPainter* painter) const;
};

// A printer that keeps what is painted on each sheet, together with that sheet's own page
// layout, instead of printing it. Qt's print preview shows every sheet with the one layout its
// printer holds at the end; this printer lets a layout set up before newPage() belong to the
// sheet it starts, as a real printer's engine takes it.
class ReportSheetPrinter : public QPrinter
{
public:
    explicit ReportSheetPrinter(int resolution);
    ~ReportSheetPrinter();
    ReportSheetPrinter(const ReportSheetPrinter&) = delete;
    ReportSheetPrinter& operator=(const ReportSheetPrinter&) = delete;

    // The sheets painted since painting last began; complete once painting has ended.
    QVector<ReportSheet> sheets() const;

private:
    class Engine;
    std::unique_ptr<Engine> m_engine;
};
