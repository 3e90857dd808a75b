#include "report/ReportLog.h"

#include <QTextBoundaryFinder>

Q_LOGGING_CATEGORY(lcReport, "conicity.report")

QString reportQuote(const QString& text)
{
    if (text.size() <= ReportQuoteChars)
        return text;
    // Whether a character as the user sees it ends at the bound depends on what stands before
    // it, not on what follows the next code unit.
    const QString beginning = text.left(ReportQuoteChars + 1);
    QTextBoundaryFinder characters(QTextBoundaryFinder::Grapheme, beginning);
    characters.setPosition(ReportQuoteChars);
    int end = characters.isAtBoundary() ? ReportQuoteChars : characters.toPreviousBoundary();
    if (end <= 0) {
        end = ReportQuoteChars;
        if (text.at(end - 1).isHighSurrogate() && text.at(end).isLowSurrogate())
            --end;
    }
    return text.left(end) + QChar(0x2026);
}
