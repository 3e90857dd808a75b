#pragma once

#include <QLoggingCategory>
#include <QString>

// Warnings of the report layer: scripts that fail, data sources that are ignored, pictures
// that are left out, bands cut at the page footer.
Q_DECLARE_LOGGING_CATEGORY(lcReport)

// What a warning quotes of a template's or the data's text at most, in characters: a field
// may hold megabytes.
constexpr int ReportQuoteChars = 80;

// The text's beginning as a warning quotes it: the text itself up to ReportQuoteChars
// characters; a longer one is cut before a character as the user sees it (between code points
// where one such character is longer than the bound) and ends in an ellipsis.
QString reportQuote(const QString& text);
