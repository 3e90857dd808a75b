#pragma once

#include <QColor>
#include <QString>
#include <QVector>

class QFont;

// One part of a field's "highlighting": a style that applies to the field while its
// condition, a script expression, holds for the current record.
//
// The attribute is a list of parts separated by ";", each written "style: condition", where
// style is bold, italic, underline, strikeout, fontColor=COLOUR or backgroundColor=COLOUR,
// and COLOUR is rgba(R,G,B,A) as elsewhere in the template (or a colour name Qt knows).
// Example: "bold: [y] > 20; fontColor=rgba(255,0,0,255): [y] > 20". A condition holds when
// its integer result is not 0, as with "printing". Parts apply in list order, so a later
// colour wins over an earlier one; a part whose condition does not hold changes nothing.
// A condition cannot contain ";".
struct ReportHighlight
{
    enum class Style { Bold, Italic, Underline, Strikeout, FontColor, BackgroundColor };

    Style style = Style::Bold;
    QColor color;      // FontColor and BackgroundColor
    QString condition; // a script expression

    bool operator==(const ReportHighlight& other) const
    {
        return style == other.style && color == other.color && condition == other.condition;
    }
};

// Parts that cannot be read are left out with a warning.
QVector<ReportHighlight> parseReportHighlighting(const QString& text);

// Applies one part whose condition holds.
void applyReportHighlight(const ReportHighlight& part, QFont* font, QColor* fontColor, QColor* backgroundColor);
