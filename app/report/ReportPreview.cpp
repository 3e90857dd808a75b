/*
 * Shows recorded report sheets one at a time in a dialog and lets the user page, zoom and print.
 * updateView is the single place that turns the page, zoom and fit state into the view: it picks
 * the sheet, works out the screen scale, hands both to SheetView and refreshes every toolbar
 * control. SheetView paints the sheet, keeping the painted result as an image while it is small
 * enough. Printing itself is handed to a PrintAction the caller sets, and the print dialog goes
 * through a chooser that can answer in place of the user.
 */
#include "report/ReportPreview.h"

#include <QAction>
#include <QGuiApplication>
#include <QImage>
#include <QKeySequence>
#include <QLabel>
#include <QPaintEvent>
#include <QPainter>
#include <QPrintDialog>
#include <QScreen>
#include <QScrollArea>
#include <QScrollBar>
#include <QSpinBox>
#include <QToolBar>
#include <QVBoxLayout>

#include <cmath>

namespace {

// Room around the sheet, in screen pixels, so that its edges show against the background.
constexpr int SheetGap = 12;
constexpr double ZoomStep = 1.25;
constexpr double MinZoom = 0.05;
constexpr double MaxZoom = 4.0;

PrintChooser& installedChooser()
{
    // A function-local static, so one chooser serves the whole program and exists from its first
    // use.
    static PrintChooser chooser;
    return chooser;
}

} // namespace

bool choosePrinter(QPrintDialog& dialog)
{
    // An empty std::function converts to false, so only a set chooser skips the modal dialog.
    if (const PrintChooser& chooser = installedChooser())
        return chooser(dialog);
    return dialog.exec() == QDialog::Accepted;
}

PrintChooser setPrintChooser(PrintChooser chooser)
{
    // The old chooser is moved out before the new one is stored, so the caller can put it back
    // later.
    PrintChooser previous = std::move(installedChooser());
    installedChooser() = std::move(chooser);
    return previous;
}

// Plays one sheet onto white paper of the sheet's size at the preview's scale. The played sheet
// is kept as an image until the sheet or the scale changes, as long as the image stays small
// enough: scrolling should not scale the sheet's large pictures down again. A larger sheet is
// played anew for each part of it that shows.
class ReportPreview::SheetView : public QWidget
{
public:
    using QWidget::QWidget;

    void setSheet(const ReportSheet* sheet, double scale)
    {
        m_sheet = sheet;
        m_scale = scale;
        m_played = QImage();
        // The widget is as large as the whole paper, not just the printable area. The scale is
        // screen pixels per sheet pixel: at zoom 1 on a 96 dpi screen, a 600 dpi sheet gets a
        // scale of 0.16.
        const QSizeF paper = sheet ? QSizeF(sheet->layout.fullRectPixels(sheet->resolution).size()) * scale : QSizeF();
        // The widget stays at least 1 x 1 pixel, also when there is no sheet.
        setFixedSize(qMax(1, qRound(paper.width())), qMax(1, qRound(paper.height())));
        update();
    }

    const ReportSheet* sheet() const { return m_sheet; }

protected:
    void paintEvent(QPaintEvent* event) override
    {
        QPainter painter(this);
        const qreal ratio = devicePixelRatioF();
        const QSizeF pixels = QSizeF(size()) * ratio;
        // The limit is checked in device pixels, so a high-density screen reaches it at a smaller
        // widget size.
        if (pixels.width() * pixels.height() <= KeptPixels) {
            // setSheet clears the image, so a new sheet or scale is played once here and then
            // reused on every later paint, scrolling included.
            if (m_played.isNull()) {
                m_played = QImage(pixels.toSize(), QImage::Format_ARGB32_Premultiplied);
                m_played.setDevicePixelRatio(ratio);
                m_played.fill(Qt::white);
                QPainter player(&m_played);
                play(player);
            }
            painter.drawImage(0, 0, m_played);
        } else {
            // Above the limit nothing is kept: only the region asked for is filled white and
            // played again.
            painter.setClipRegion(event->region());
            painter.fillRect(event->rect(), Qt::white);
            play(painter);
        }
        // The border is drawn outside any clip, one pixel in from the right and bottom so it lies
        // inside the widget.
        painter.setClipping(false);
        painter.setPen(palette().color(QPalette::Dark));
        painter.drawRect(rect().adjusted(0, 0, -1, -1));
    }

private:
    // A sheet of up to this many device pixels is kept played.
    static constexpr double KeptPixels = 4096.0 * 4096.0;

    void play(QPainter& player) const
    {
        if (!m_sheet)
            return;
        player.save();
        player.setRenderHints(QPainter::Antialiasing | QPainter::TextAntialiasing | QPainter::SmoothPixmapTransform);
        // The sheet may paint beyond its paper; the clip keeps that off the widget's surroundings.
        player.setClipRect(rect(), Qt::IntersectClip);
        player.scale(m_scale, m_scale);
        // Translating after scaling counts in sheet pixels, so the printable area's offset on the
        // paper is scaled like everything else.
        player.translate(m_sheet->layout.paintRectPixels(m_sheet->resolution).topLeft());
        m_sheet->play(&player);
        player.restore();
    }

    const ReportSheet* m_sheet = nullptr;
    double m_scale = 1.0;
    QImage m_played;
};

ReportPreview::ReportPreview(QVector<ReportSheet> sheets, QWidget* parent)
    : QDialog(parent)
    , m_sheets(std::move(sheets))
{
    setWindowTitle(tr("Print Preview"));

    auto* tools = new QToolBar(this);
    tools->setToolButtonStyle(Qt::ToolButtonTextOnly);
    m_previous = tools->addAction(tr("Previous"), this, [this] { setCurrentPage(currentPage() - 1); });
    m_previous->setObjectName(QStringLiteral("previousPage"));
    m_previous->setToolTip(tr("Previous page"));
    m_previous->setShortcut(QKeySequence::MoveToPreviousPage);
    m_pageNumber = new QSpinBox(tools);
    m_pageNumber->setObjectName(QStringLiteral("pageNumber"));
    // With no sheets the range is 0 to 0, which matches currentPage returning 0.
    m_pageNumber->setRange(qMin(1, pageCount()), pageCount());
    tools->addWidget(m_pageNumber);
    m_pageTotal = new QLabel(QStringLiteral(" / %1 ").arg(pageCount()), tools);
    tools->addWidget(m_pageTotal);
    m_next = tools->addAction(tr("Next"), this, [this] { setCurrentPage(currentPage() + 1); });
    m_next->setObjectName(QStringLiteral("nextPage"));
    m_next->setToolTip(tr("Next page"));
    m_next->setShortcut(QKeySequence::MoveToNextPage);
    tools->addSeparator();
    m_zoomOut = tools->addAction(tr("Zoom out"), this, &ReportPreview::zoomOut);
    m_zoomOut->setObjectName(QStringLiteral("zoomOut"));
    m_zoomOut->setShortcut(QKeySequence::ZoomOut);
    m_zoomText = new QLabel(tools);
    m_zoomText->setObjectName(QStringLiteral("zoomText"));
    tools->addWidget(m_zoomText);
    m_zoomIn = tools->addAction(tr("Zoom in"), this, &ReportPreview::zoomIn);
    m_zoomIn->setObjectName(QStringLiteral("zoomIn"));
    m_zoomIn->setShortcut(QKeySequence::ZoomIn);
    m_fitPage = tools->addAction(tr("Fit page"), this, &ReportPreview::fitPage);
    m_fitPage->setObjectName(QStringLiteral("fitPage"));
    m_fitPage->setCheckable(true);
    tools->addSeparator();
    m_printAction = tools->addAction(tr("Print"), this, &ReportPreview::print);
    m_printAction->setObjectName(QStringLiteral("print"));
    m_printAction->setShortcut(QKeySequence::Print);
    // With nothing to print, Print stays disabled.
    m_printAction->setEnabled(pageCount() > 0);
    QAction* close = tools->addAction(tr("Close"), this, &QDialog::reject);
    close->setObjectName(QStringLiteral("close"));
    // The spin box is wired after all the actions exist, because setCurrentPage reaches
    // updateView, which uses them.
    connect(m_pageNumber, QOverload<int>::of(&QSpinBox::valueChanged), this, &ReportPreview::setCurrentPage);

    m_area = new QScrollArea(this);
    m_area->setAlignment(Qt::AlignCenter);
    m_area->setBackgroundRole(QPalette::Dark);
    m_view = new SheetView;
    m_area->setWidget(m_view);

    m_warning = new QLabel(this);
    m_warning->setObjectName(QStringLiteral("warning"));
    m_warning->setWordWrap(true);
    m_warning->setTextFormat(Qt::PlainText);
    m_warning->setTextInteractionFlags(Qt::TextSelectableByMouse);
    m_warning->setStyleSheet(QStringLiteral("QLabel { background-color: #fff4c2; color: black; padding: 6px; }"));
    m_warning->hide();

    auto* layout = new QVBoxLayout(this);
    layout->setContentsMargins(0, 0, 0, 0);
    layout->setSpacing(0);
    layout->addWidget(tools);
    layout->addWidget(m_warning);
    layout->addWidget(m_area, 1);

    // The starting size shrinks to the available screen area when that is smaller; the final fit
    // waits for showEvent.
    QSize size(800, 900);
    if (QScreen* screen = parent ? parent->screen() : QGuiApplication::primaryScreen())
        size = size.boundedTo(screen->availableGeometry().size());
    resize(size);
    updateView();
}

ReportPreview::~ReportPreview() = default;

QWidget* ReportPreview::sheetView() const
{
    return m_view;
}

void ReportPreview::setWarning(const QString& text)
{
    m_warning->setText(text);
    m_warning->setVisible(!text.isEmpty());
}

void ReportPreview::setCurrentPage(int page)
{
    if (m_sheets.isEmpty())
        return;
    // Out-of-range pages are clamped, so Previous on page 1 lands on page 1 and then does nothing.
    page = qBound(1, page, pageCount());
    if (page - 1 == m_page)
        return;
    m_page = page - 1;
    updateView();
}

void ReportPreview::zoomIn()
{
    setZoom(m_zoom * ZoomStep);
}

void ReportPreview::zoomOut()
{
    setZoom(m_zoom / ZoomStep);
}

void ReportPreview::fitPage()
{
    m_fit = true;
    updateView();
}

// Any explicit zoom ends fitting. Zoom in and out move by a factor of 1.25 within 5% and 400%.
void ReportPreview::setZoom(double zoom)
{
    m_fit = false;
    m_zoom = qBound(MinZoom, zoom, MaxZoom);
    updateView();
}

void ReportPreview::resizeEvent(QResizeEvent* event)
{
    QDialog::resizeEvent(event);
    // Only a fitted view depends on the window's size; a fixed zoom keeps the sheet's size and
    // lets the scroll bars change.
    if (m_fit)
        updateView();
}

void ReportPreview::showEvent(QShowEvent* event)
{
    QDialog::showEvent(event);
    // The window has its final size only now.
    if (m_fit)
        updateView();
}

double ReportPreview::fitZoom() const
{
    if (m_sheets.isEmpty())
        return 1.0;
    const ReportSheet& shown = m_sheets.at(m_page);
    const QSizeF inches = QSizeF(shown.layout.fullRectPixels(shown.resolution).size()) / shown.resolution;
    // The gap is left on each side of the sheet. For example, a viewport of 800 x 900 leaves 776 x
    // 876.
    const QSize room = m_area->maximumViewportSize() - QSize(2 * SheetGap, 2 * SheetGap);
    if (inches.isEmpty() || room.isEmpty())
        return MinZoom;
    // Continuing that example for A4 (8.27 x 11.69 inches) at 96 dpi: 775 / 793.9 is 0.976 and 875
    // / 1122.2 is 0.780, so the height decides, and the zoom is 78%.
    const double dpi = m_view->logicalDpiX();
    // Rounding the sheet's size to whole pixels must not make it overflow the room.
    const double zoom = std::min((room.width() - 1) / (inches.width() * dpi), (room.height() - 1) / (inches.height() * dpi));
    return qBound(MinZoom, zoom, MaxZoom);
}

void ReportPreview::updateView()
{
    if (m_fit)
        m_zoom = fitZoom();
    const ReportSheet* shown = m_sheets.isEmpty() ? nullptr : &m_sheets.at(m_page);
    const double scale = shown ? m_zoom * m_view->logicalDpiX() / shown->resolution : 1.0;
    // The middle of the view stays on the same place of the sheet; a new sheet shows from its top.
    QScrollBar* bars[] = {m_area->horizontalScrollBar(), m_area->verticalScrollBar()};
    double middles[] = {0.5, 0.5};
    for (int axis = 0; axis < 2; ++axis) {
        // The scroll range plus one page step is the content's length; the middle of the visible
        // part is stored as a fraction of it. For example, value 300, page step 400 and maximum
        // 600 give (300 + 200) / 1000 = 0.5.
        const int length = bars[axis]->maximum() + bars[axis]->pageStep();
        if (length > 0)
            middles[axis] = (bars[axis]->value() + bars[axis]->pageStep() / 2.0) / length;
    }
    // On a page change the vertical position goes to the top; the horizontal middle is kept.
    if (shown != m_view->sheet())
        middles[1] = 0;
    m_view->setSheet(shown, scale);
    for (int axis = 0; axis < 2; ++axis) {
        const int length = bars[axis]->maximum() + bars[axis]->pageStep();
        // After the resize the same fraction is mapped back. If the content's length grows to 2000
        // with the page step still 400, the value becomes 1000 - 200 = 800.
        bars[axis]->setValue(qRound(middles[axis] * length - bars[axis]->pageStep() / 2.0));
    }

    // The blocker stops the spin box's valueChanged from calling setCurrentPage while updateView
    // sets it.
    const QSignalBlocker blocker(m_pageNumber);
    m_pageNumber->setValue(currentPage());
    m_previous->setEnabled(currentPage() > 1);
    m_next->setEnabled(currentPage() < pageCount());
    m_zoomText->setText(QStringLiteral(" %1% ").arg(qRound(m_zoom * 100)));
    m_zoomIn->setEnabled(m_zoom < MaxZoom);
    m_zoomOut->setEnabled(m_zoom > MinZoom);
    m_fitPage->setChecked(m_fit);
}

void ReportPreview::print()
{
    // The dialog closes only when the action reports its work done; with no action set, Print does
    // nothing.
    if (m_print && m_print())
        accept();
}
