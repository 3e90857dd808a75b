#include "report/ReportBarLabels.h"

#include "report/ReportPulse.h"

#include <QFontMetrics>
#include <QHash>
#include <QTransform>

ReportBarLabels::ReportBarLabels(QCustomPlot* plot, const QFont& font, const QColor& color, ReportPulse* pulse)
    : QCPLayerable(plot) // owned by the plot
    , m_font(font)
    , m_color(color)
    , m_pulse(pulse)
{
}

void ReportBarLabels::applyDefaultAntialiasingHint(QCPPainter* painter) const
{
    applyAntialiasingHint(painter, mAntialiased, QCP::aeItems);
}

void ReportBarLabels::draw(QCPPainter* painter)
{
    constexpr int Flags = Qt::TextDontClip | Qt::AlignHCenter;
    // A text item's frame pen draws nothing, but its width still widens the box that decides
    // whether the item shows.
    const int framePad = qCeil(QPen(Qt::NoPen).widthF());
    const QTransform base = painter->transform();
    const QRect viewport = base.mapRect(clipRect());
    painter->setFont(m_font);
    const QFontMetrics metrics = painter->fontMetrics();
    QHash<QString, QRect> extents; // many bars share a text
    const QCPAxis* keyAxis = mParentPlot->xAxis;
    const QCPAxis* valueAxis = mParentPlot->yAxis;
    for (const Label& label : qAsConst(m_labels)) {
        if (m_pulse && !m_pulse->step())
            break;
        auto extent = extents.constFind(label.text);
        if (extent == extents.constEnd())
            extent = extents.insert(label.text, metrics.boundingRect(0, 0, 0, 0, Flags, label.text));
        // The text's box hangs from the point or stands on it, centred, on whole pixels.
        QRect textRect = *extent;
        const QPointF topLeft(0.0 - textRect.width() / 2.0, label.value < 0.0 ? 0.0 : 0.0 - textRect.height());
        textRect.moveTopLeft(topLeft.toPoint());
        QTransform transform = base;
        transform.translate(keyAxis->coordToPixel(label.key), valueAxis->coordToPixel(label.value));
        if (!transform.mapRect(textRect.adjusted(-framePad, -framePad, framePad, framePad)).intersects(viewport))
            continue;
        painter->setTransform(transform);
        painter->setBrush(Qt::NoBrush);
        painter->setPen(QPen(m_color));
        painter->drawText(textRect, Flags, label.text);
    }
    painter->setTransform(base);
}
