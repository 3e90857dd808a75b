#pragma once

#include <QColor>
#include <QFont>
#include <QString>
#include <QVector>

#include <qcustomplot.h>

class ReportPulse;

// Labels of bars in a diagram, each drawn as a text item of the plot would draw it: centred on its
// point, above it (below it for a value under zero), in the font and colour given, shown wherever
// it meets the plot's viewport. One item per label would do as well, but the plot's bookkeeping of
// its items grows with the square of their number: a hundred thousand labels took minutes.
class ReportBarLabels : public QCPLayerable
{
public:
    struct Label
    {
        double key = 0.0;
        double value = 0.0;
        QString text;
    };

    // On the plot's current layer, after what is there: drawn where items made now would be.
    // The pulse is stepped for every label drawn; once it stops, no more are.
    ReportBarLabels(QCustomPlot* plot, const QFont& font, const QColor& color, ReportPulse* pulse);

    void add(double key, double value, const QString& text) { m_labels.append({key, value, text}); }

    const QVector<Label>& labels() const { return m_labels; }
    QFont font() const { return m_font; }
    QColor color() const { return m_color; }

protected:
    void applyDefaultAntialiasingHint(QCPPainter* painter) const override;
    void draw(QCPPainter* painter) override;

private:
    QFont m_font;
    QColor m_color;
    ReportPulse* m_pulse = nullptr;
    QVector<Label> m_labels;
};
