/*
 * Parses a field's highlighting text into parts and applies one part to a font and two colours.
 * parseReportHighlighting splits the text at ";", takes the style before the first ":" and the
 * condition after it, and keeps a part only when both are understood; each other part is warned
 * about and dropped. applyReportHighlight changes just the one property its part's style names, so
 * a caller applying parts in turn lets later colours overwrite earlier ones.
 */
#include "report/ReportHighlight.h"

#include "report/ReportLog.h"
#include "report/ReportTemplate.h"

#include <QFont>
#include <QHash>

QVector<ReportHighlight> parseReportHighlighting(const QString& text)
{
    static const QHash<QString, ReportHighlight::Style> styles = {
        {QStringLiteral("bold"), ReportHighlight::Style::Bold},
        {QStringLiteral("italic"), ReportHighlight::Style::Italic},
        {QStringLiteral("underline"), ReportHighlight::Style::Underline},
        {QStringLiteral("strikeout"), ReportHighlight::Style::Strikeout},
        {QStringLiteral("fontColor"), ReportHighlight::Style::FontColor},
        {QStringLiteral("backgroundColor"), ReportHighlight::Style::BackgroundColor},
    };

    QVector<ReportHighlight> parts;
    // A part holding only spaces between two ";" is skipped without a warning.
    for (const QString& written : text.split(QLatin1Char(';'), Qt::SkipEmptyParts)) {
        if (written.trimmed().isEmpty())
            continue;
        // Without a ":", colon is -1 and left(-1) yields the whole part, but the condition then
        // stays empty and the part is refused.
        const int colon = written.indexOf(QLatin1Char(':'));
        const QString style = written.left(colon).trimmed();
        // Trace "fontColor=rgba(255,0,0,255): [y] > 20": colon is 27, style is
        // "fontColor=rgba(255,0,0,255)", equals is 9, so the lookup key is "fontColor" and the
        // colour text is "rgba(255,0,0,255)".
        const int equals = style.indexOf(QLatin1Char('='));
        const auto known = styles.constFind(style.left(equals).trimmed());

        ReportHighlight part;
        part.condition = colon < 0 ? QString() : written.mid(colon + 1).trimmed();
        bool valid = known != styles.constEnd() && !part.condition.isEmpty();
        if (valid) {
            part.style = *known;
            const bool colored = part.style == ReportHighlight::Style::FontColor
                || part.style == ReportHighlight::Style::BackgroundColor;
            if (colored) {
                const QString colorText = equals < 0 ? QString() : style.mid(equals + 1).trimmed();
                // The template's own colour syntax is tried first; only when it gives nothing is
                // the text read as a colour name Qt knows.
                const std::optional<QColor> color = parseReportColor(colorText);
                part.color = color ? *color : QColor(colorText);
                valid = part.color.isValid();
            } else {
                // A style without a colour must not carry one: "bold=red: [y]" is refused.
                valid = equals < 0;
            }
        }
        if (valid)
            parts.append(part);
        else
            qCWarning(lcReport).noquote() << QStringLiteral("highlighting \"%1\" is not understood")
                                                 .arg(reportQuote(written.trimmed()));
    }
    return parts;
}

void applyReportHighlight(const ReportHighlight& part, QFont* font, QColor* fontColor, QColor* backgroundColor)
{
    switch (part.style) {
    case ReportHighlight::Style::Bold:
        // Only weight changes here; the font's other properties stay as the caller set them.
        font->setWeight(75);
        break;
    case ReportHighlight::Style::Italic:
        font->setItalic(true);
        break;
    case ReportHighlight::Style::Underline:
        font->setUnderline(true);
        break;
    case ReportHighlight::Style::Strikeout:
        font->setStrikeOut(true);
        break;
    case ReportHighlight::Style::FontColor:
        *fontColor = part.color;
        break;
    case ReportHighlight::Style::BackgroundColor:
        *backgroundColor = part.color;
        break;
    }
}
