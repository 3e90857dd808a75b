/*
 * Records a report's printing instead of sending it to paper. The printer's paint and print engine
 * is one object. It hands each painting call to a QPainter open on a QPicture, and it splits a
 * sheet's recording into a new picture wherever an image is drawn; the image is kept aside with
 * the state it is drawn under. begin() opens the first sheet, newPage() closes one sheet and opens
 * the next with the report painter's state, and end() closes the last; each sheet keeps the page
 * layout held when it was opened. ReportSheet::play() puts the pictures and images back together
 * in drawing order on any painter.
 */
#include "report/ReportSheetPrinter.h"

#include <QHash>
#include <QPaintEngine>
#include <QPainter>
#include <QPainterPath>
#include <QPrintEngine>

#include <climits>

// Paints through a QPainter on a QPicture per sheet: every call the report's painter makes is
// handed on to the picture's own paint engine, so the picture records it as it was made. An
// image ends the picture and is kept as it is; the next picture starts from the state that the
// sheet's drawing had set, as if the one picture had gone on.
class ReportSheetPrinter::Engine final : public QPaintEngine, public QPrintEngine
{
public:
    // The page layout starts as A4 portrait with no margins, until setProperty() replaces it. The
    // resolution is taken as given, because the printer's constructor has already turned a
    // nonpositive one into 1200.
    explicit Engine(int resolution)
        : QPaintEngine(AllFeatures)
        , m_resolution(resolution)
        , m_layout(QPageSize(QPageSize::A4), QPageLayout::Portrait, QMarginsF())
    {
    }

    // Returns a copy of the closed sheets only; the sheet being painted joins them at end() or at
    // the following newPage().
    QVector<ReportSheet> sheets() const { return m_sheets; }

    // QPaintEngine

    bool begin(QPaintDevice*) override
    {
        // Sheets from an earlier painting run are dropped, so each run starts from an empty list;
        // the device argument is not used.
        m_sheets.clear();
        m_pictures.clear();
        m_images.clear();
        m_state = QPrinter::Active;
        startSheet();
        return true;
    }

    bool end() override
    {
        // Closes the open sheet, with its last picture, before the state goes idle.
        finishSheet();
        m_state = QPrinter::Idle;
        return true;
    }

    Type type() const override { return Picture; }

    void updateState(const QPaintEngineState& state) override
    {
        // Every state change passes through here, so follow() sees everything the picture records
        // and the tracked values stay in step with it.
        follow(state);
        target()->updateState(state);
    }
    // Drawing calls go straight to the picture's engine, which records them; only images are kept
    // elsewhere.
    void drawPath(const QPainterPath& path) override { target()->drawPath(path); }
    void drawPolygon(const QPointF* points, int pointCount, PolygonDrawMode mode) override
    {
        target()->drawPolygon(points, pointCount, mode);
    }
    void drawTextItem(const QPointF& position, const QTextItem& textItem) override
    {
        target()->drawTextItem(position, textItem);
    }
    void drawPixmap(const QRectF& rect, const QPixmap& pixmap, const QRectF& source) override
    {
        target()->drawPixmap(rect, pixmap, source);
    }
    void drawTiledPixmap(const QRectF& rect, const QPixmap& pixmap, const QPointF& offset) override
    {
        target()->drawTiledPixmap(rect, pixmap, offset);
    }
    void drawImage(const QRectF& rect, const QImage& image, const QRectF& source,
                   Qt::ImageConversionFlags flags) override
    {
        // The image is not recorded in the picture. It is copied aside with the tracked transform
        // and clips, and with the four other states only where the sheet has set them (the set
        // mask), so play() leaves the rest to its own painter.
        ReportSheet::Image kept;
        kept.image = image;
        kept.target = rect;
        kept.source = source;
        kept.flags = flags;
        kept.transform = m_transform;
        kept.clips = m_clips;
        kept.set = m_recorded & (DirtyClipEnabled | DirtyOpacity | DirtyHints | DirtyCompositionMode);
        kept.clipEnabled = m_clipEnabled;
        kept.opacity = m_opacity;
        kept.hints = m_hints;
        kept.compositionMode = m_compositionMode;
        m_images.append(kept);
        // The picture so far is closed so that on play it is drawn before this image, and drawing
        // after it lands in the next picture, above the image. The new picture starts from a fresh
        // painter, so carryState() records on it the clips and state that the closed pictures had.
        finishPicture();
        m_painter.begin(&m_picture);
        carryState();
    }

    // QPrintEngine

    bool newPage() override
    {
        // A page break outside begin() and end(), or after abort(), is refused.
        if (m_state != QPrinter::Active)
            return false;
        // A layout set since the last sheet opened takes effect here, because startSheet() copies
        // m_layout into the new sheet's layout.
        finishSheet();
        startSheet();
        // The report's painter goes on with the state it has; the new sheet starts from it.
        if (QPainter* source = painter()) {
            // copyState() sets the report painter's state on the new picture's painter, which
            // records it. followCopiedState() then brings the tracked values in step with what was
            // recorded.
            copyState(*source, m_painter);
            followCopiedState(*source);
        }
        return true;
    }

    bool abort() override
    {
        // Only the state changes: sheets already kept stay, and newPage() is refused until begin()
        // makes the engine active again.
        m_state = QPrinter::Aborted;
        return true;
    }

    QPrinter::PrinterState printerState() const override { return m_state; }

    // Sizes come from the layout held for the next sheet, and they describe its paint rectangle,
    // so margins make the device smaller than the paper. Example: at 1200 pixels per inch, both
    // dpi metrics give 1200, and a paint rectangle one inch wide gives 1200 for PdmWidth. Any
    // metric not listed gives 0.
    int metric(QPaintDevice::PaintDeviceMetric metric) const override
    {
        switch (metric) {
        case QPaintDevice::PdmWidth:
            return m_layout.paintRectPixels(m_resolution).width();
        case QPaintDevice::PdmHeight:
            return m_layout.paintRectPixels(m_resolution).height();
        case QPaintDevice::PdmWidthMM:
            return qRound(m_layout.paintRect(QPageLayout::Millimeter).width());
        case QPaintDevice::PdmHeightMM:
            return qRound(m_layout.paintRect(QPageLayout::Millimeter).height());
        case QPaintDevice::PdmDpiX:
        case QPaintDevice::PdmDpiY:
        case QPaintDevice::PdmPhysicalDpiX:
        case QPaintDevice::PdmPhysicalDpiY:
            return m_resolution;
        case QPaintDevice::PdmNumColors:
            return INT_MAX;
        case QPaintDevice::PdmDepth:
            return 32;
        case QPaintDevice::PdmDevicePixelRatio:
            return 1;
        case QPaintDevice::PdmDevicePixelRatioScaled:
            return int(QPaintDevice::devicePixelRatioFScale());
        }
        return 0;
    }

    void setProperty(PrintEnginePropertyKey key, const QVariant& value) override
    {
        switch (key) {
        // An invalid layout is ignored, and the one held stays.
        case PPK_QPageLayout: {
            const QPageLayout layout = value.value<QPageLayout>();
            if (layout.isValid())
                m_layout = layout;
            break;
        }
        case PPK_QPageSize:
            m_layout.setPageSize(value.value<QPageSize>());
            break;
        case PPK_PageSize: // also PPK_PaperSize
            // The integer is taken as a QPageSize::PageSizeId.
            m_layout.setPageSize(QPageSize(QPageSize::PageSizeId(value.toInt())));
            break;
        case PPK_CustomPaperSize:
            // A custom paper size is given in points.
            m_layout.setPageSize(QPageSize(value.toSizeF(), QPageSize::Point));
            break;
        case PPK_Orientation:
            m_layout.setOrientation(QPageLayout::Orientation(value.toInt()));
            break;
        case PPK_QPageMargins: {
            // The pair holds the margins and their unit; the layout's unit is set first, so the
            // margins are read in that unit.
            const auto margins = value.value<QPair<QMarginsF, QPageLayout::Unit>>();
            m_layout.setUnits(margins.second);
            m_layout.setMargins(margins.first);
            break;
        }
        case PPK_PageMargins: {
            const QList<QVariant> margins = value.toList();
            // Four numbers in points, in the order left, top, right, bottom, which is the order
            // property() returns; any other count is ignored.
            if (margins.size() == 4) {
                m_layout.setUnits(QPageLayout::Point);
                m_layout.setMargins(QMarginsF(margins.at(0).toReal(), margins.at(1).toReal(), margins.at(2).toReal(),
                                              margins.at(3).toReal()));
            }
            break;
        }
        case PPK_FullPage:
            m_layout.setMode(value.toBool() ? QPageLayout::FullPageMode : QPageLayout::StandardMode);
            break;
        case PPK_Resolution:
            // What is painted is kept in device pixels: the resolution holds while painting.
            if (m_state != QPrinter::Active && value.toInt() > 0)
                m_resolution = value.toInt();
            break;
        default:
            // Properties the engine does not act on are only stored, so that property() can return
            // them.
            m_other.insert(key, value);
            break;
        }
    }

    QVariant property(PrintEnginePropertyKey key) const override
    {
        switch (key) {
        case PPK_QPageLayout:
            return QVariant::fromValue(m_layout);
        case PPK_QPageSize:
            return QVariant::fromValue(m_layout.pageSize());
        case PPK_PageSize:
            return int(m_layout.pageSize().id());
        case PPK_PaperName:
            return m_layout.pageSize().name();
        case PPK_CustomPaperSize:
            return m_layout.pageSize().size(QPageSize::Point);
        case PPK_Orientation:
            return int(m_layout.orientation());
        case PPK_QPageMargins:
            return QVariant::fromValue(qMakePair(m_layout.margins(), m_layout.units()));
        case PPK_PageMargins: {
            const QMarginsF margins = m_layout.margins(QPageLayout::Point);
            return QList<QVariant>{margins.left(), margins.top(), margins.right(), margins.bottom()};
        }
        case PPK_FullPage:
            return m_layout.mode() == QPageLayout::FullPageMode;
        case PPK_Resolution:
            return m_resolution;
        case PPK_SupportedResolutions:
            return QList<QVariant>{m_resolution};
        case PPK_PaperRect:
            // Both rectangles are in pixels at m_resolution: the paper one covers the whole sheet,
            // and the page one lies inside the margins.
            return m_layout.fullRectPixels(m_resolution);
        case PPK_PageRect:
            return m_layout.paintRectPixels(m_resolution);
        case PPK_CopyCount:
        case PPK_NumberOfCopies:
            // Copy counts read as 1 and the colour mode as colour until they are set; other keys
            // that were never set give an invalid QVariant.
            return m_other.value(key, 1);
        case PPK_ColorMode:
            return m_other.value(key, int(QPrinter::Color));
        default:
            return m_other.value(key);
        }
    }

private:
    // The engine of the painter open on the current picture. It exists only while that painter is
    // active, and begin() to end() keeps the painter active.
    QPaintEngine* target() const { return m_painter.paintEngine(); }

    void startSheet()
    {
        // The tracked values are reset to a fresh painter's defaults, to match the empty picture
        // started below, and the sheet takes the layout set so far.
        m_picture = QPicture();
        m_sheetLayout = m_layout;
        m_recorded = {};
        m_transform = QTransform();
        m_clips.clear();
        m_clipEnabled = false;
        m_opacity = 1.0;
        m_hints = {};
        m_compositionMode = QPainter::CompositionMode_SourceOver;
        m_painter.begin(&m_picture);
    }

    void finishSheet()
    {
        // With no active painter no sheet is open, as after end(), so a repeated end() appends no
        // empty sheet.
        if (!m_painter.isActive())
            return;
        finishPicture();
        // The sheet gets the layout it was opened with, not m_layout, which may have changed for
        // the next sheet. The resolution cannot change while painting.
        m_sheets.append({m_pictures, m_images, m_sheetLayout, m_resolution});
        m_pictures.clear();
        m_images.clear();
    }

    void finishPicture()
    {
        m_painter.end();
        // Pictures are appended in drawing order, so a sheet with n images ends with n + 1
        // pictures.
        m_pictures.append(m_picture);
        m_picture = QPicture();
    }

    // Keeps what the sheet's pictures have recorded of the state that decides how an image
    // shows, and which states they have recorded at all.
    void follow(const QPaintEngineState& state)
    {
        // The transform is taken before the clips below, so a clip set in the same update as a new
        // transform is stored under that transform.
        const DirtyFlags flags = state.state();
        m_recorded |= flags;
        if (flags & DirtyTransform)
            m_transform = state.transform();
        if (flags & DirtyClipEnabled)
            m_clipEnabled = state.isClipEnabled();
        if (flags & DirtyClipRegion)
            addClip({m_transform, state.clipOperation(), false, state.clipRegion(), QPainterPath()});
        if (flags & DirtyClipPath)
            addClip({m_transform, state.clipOperation(), true, QRegion(), state.clipPath()});
        if (flags & DirtyOpacity)
            m_opacity = state.opacity();
        if (flags & DirtyHints)
            m_hints = state.renderHints();
        if (flags & DirtyCompositionMode)
            m_compositionMode = state.compositionMode();
    }

    void addClip(const ReportSheet::Clip& clip)
    {
        // A replacing clip, or one that removes clipping, drops the earlier clips; an intersecting
        // clip is added after them. The list thus holds exactly the clips to set again, in order.
        // Example: replace A, intersect B, then replace C leaves [C].
        if (clip.operation == Qt::NoClip || clip.operation == Qt::ReplaceClip)
            m_clips.clear();
        m_clips.append(clip);
    }

    // What copyState() has recorded: a painter records its state when a clip is set, not before.
    void followCopiedState(const QPainter& from)
    {
        // Without a clip the copy recorded nothing, so the empty tracking left by startSheet()
        // stands.
        if (!from.hasClipping())
            return;
        // These are the states copyState() sets. The composition mode is not among them, so an
        // image drawn on the new sheet keeps the playing painter's composition mode until the
        // sheet sets one.
        m_recorded = DirtyHints | DirtyPen | DirtyBrush | DirtyBrushOrigin | DirtyFont | DirtyBackground
            | DirtyBackgroundMode | DirtyOpacity | DirtyTransform | DirtyClipPath | DirtyClipEnabled;
        m_transform = from.worldTransform();
        // The copied clip is one path that replaces any earlier clip, stored under the current
        // world transform, as copyState() set it.
        m_clips = {{m_transform, Qt::ReplaceClip, true, QRegion(), from.clipPath()}};
        m_clipEnabled = true;
        m_opacity = from.opacity();
        m_hints = from.renderHints();
    }

    // Records on a new picture what the sheet's pictures had recorded before it: the clips as
    // they were set, each under its own transform, then every other state the sheet has set, as
    // the report's painter holds it now (it has handed all of it on before drawing the image).
    void carryState()
    {
        // Each clip is set through the QPainter, so the new picture records it, under its own
        // stored transform and with no base, because the new painter starts from the identity.
        for (const ReportSheet::Clip& clip : qAsConst(m_clips))
            clip.apply(&m_painter, QTransform());
        // The clips were just set, so their flags are left out. The transform flag stays in, which
        // puts the current transform back after the clips' own transforms.
        const DirtyFlags carried = m_recorded & ~(DirtyClipRegion | DirtyClipPath);
        if (!state || !carried)
            return;
        // The report painter's state is this engine's state, so its pending flags are noted first.
        // The carried flags are then marked dirty, so the whole carried state reaches the picture.
        // Afterwards only flags that were not pending are cleared, and the pending ones stay for
        // the report painter's next update.
        const DirtyFlags pending = state->state();
        setDirty(carried);
        target()->updateState(*state);
        clearDirty(carried & ~pending);
    }

    // A composition mode is left out: printers do not take one.
    static void copyState(const QPainter& from, QPainter& to)
    {
        // The transform is set just before the clip because the clip path is in the report
        // painter's logical coordinates, so it must be set under the transform it was taken under.
        to.setRenderHints(from.renderHints());
        to.setPen(from.pen());
        to.setBrush(from.brush());
        to.setBrushOrigin(from.brushOrigin());
        to.setFont(from.font());
        to.setBackground(from.background());
        to.setBackgroundMode(from.backgroundMode());
        to.setOpacity(from.opacity());
        to.setLayoutDirection(from.layoutDirection());
        to.setWorldTransform(from.worldTransform());
        if (from.hasClipping())
            to.setClipPath(from.clipPath());
    }

    int m_resolution;
    QPageLayout m_layout;      // the layout the next sheet takes
    QPageLayout m_sheetLayout; // the layout of the sheet being painted
    // Active only from begin() to end(); newPage() and a resolution change check it.
    QPrinter::PrinterState m_state = QPrinter::Idle;
    QHash<int, QVariant> m_other;
    // The picture being recorded now; m_painter is open on it while a sheet is open.
    QPicture m_picture;
    QPainter m_painter;
    QVector<QPicture> m_pictures; // of the sheet being painted, before the one being recorded
    QVector<ReportSheet::Image> m_images;
    QVector<ReportSheet> m_sheets;

    // The state the sheet's pictures have recorded so far.
    DirtyFlags m_recorded;
    // The latest value the sheet's pictures have recorded for each state, reset with each sheet.
    QTransform m_transform;
    QVector<ReportSheet::Clip> m_clips;
    bool m_clipEnabled = false;
    qreal m_opacity = 1.0;
    QPainter::RenderHints m_hints;
    QPainter::CompositionMode m_compositionMode = QPainter::CompositionMode_SourceOver;
};

// The clip's own transform comes first and base second. Example: a clip set under a translation by
// 10, played with a base that scales by 2, lands at 20.
void ReportSheet::Clip::apply(QPainter* painter, const QTransform& base) const
{
    painter->setTransform(transform * base);
    if (isPath)
        painter->setClipPath(path, operation);
    else
        painter->setClipRegion(region, operation);
}

void ReportSheet::play(QPainter* painter) const
{
    // Images are set up as a picture sets up what it plays: its coordinates scaled from the
    // picture's resolution to the device's, and each recorded state applied as it applies it.
    const QPaintDevice* device = painter->device();
    // A default QPicture is used only for its logical resolution. Example: if the device has twice
    // that dpi, the base scales by 2 on top of the painter's own transform.
    const QPicture picture;
    QTransform base = painter->transform();
    base.scale(qreal(device->logicalDpiX()) / picture.logicalDpiX(),
               qreal(device->logicalDpiY()) / picture.logicalDpiY());
    for (int i = 0; i < pictures.size(); ++i) {
        // Pictures are played at (0, 0) in order, and each image comes right after the picture
        // before it, so later drawing covers the image as it did when painted. The last picture
        // has no image after it.
        painter->drawPicture(0, 0, pictures.at(i));
        if (i >= images.size())
            continue;
        const Image& image = images.at(i);
        // save() and restore() keep each image's clips, transform and other state from reaching
        // the next picture.
        painter->save();
        // Clips are set again in order, each under its own transform and the base; an empty list
        // leaves the player's clip as it is.
        for (const Clip& clip : image.clips)
            clip.apply(painter, base);
        if (image.set & QPaintEngine::DirtyClipEnabled)
            painter->setClipping(image.clipEnabled);
        // The transform is always set, and after the clips, because each clip changes it; it is
        // the identity when the sheet never set one.
        painter->setTransform(image.transform * base);
        if (image.set & QPaintEngine::DirtyOpacity)
            painter->setOpacity(image.opacity);
        // Only antialiasing and smooth pixmap transform come from the kept hints; other hints stay
        // as the player has them.
        if (image.set & QPaintEngine::DirtyHints) {
            painter->setRenderHint(QPainter::Antialiasing, image.hints.testFlag(QPainter::Antialiasing));
            painter->setRenderHint(QPainter::SmoothPixmapTransform,
                                   image.hints.testFlag(QPainter::SmoothPixmapTransform));
        }
        if (image.set & QPaintEngine::DirtyCompositionMode)
            painter->setCompositionMode(image.compositionMode);
        painter->drawImage(image.target, image.image, image.source, image.flags);
        painter->restore();
    }
}

// The engine reports the resolution given here through metric(); zero or a negative value gives
// 1200.
ReportSheetPrinter::ReportSheetPrinter(int resolution)
    : QPrinter(QPrinter::HighResolution)
    , m_engine(std::make_unique<Engine>(resolution > 0 ? resolution : 1200))
{
    // One engine serves as both the paint and the print engine, and m_engine keeps it.
    setEngines(m_engine.get(), m_engine.get());
}

ReportSheetPrinter::~ReportSheetPrinter() = default;

QVector<ReportSheet> ReportSheetPrinter::sheets() const
{
    return m_engine->sheets();
}
