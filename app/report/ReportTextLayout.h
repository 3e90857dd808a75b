#pragma once

#include <QString>

#include <limits>

class QFont;
class QPaintDevice;
class QPainter;
class QRect;
class ReportPulse;

// Word-wrapped text laid out as QPainter::drawText and QFontMetrics::boundingRect lay it out,
// but a line at a time: the work on a text of megabytes can be given up at any line (the pulse
// is stepped once a line, and asked once for every window of at most a few thousand characters),
// and drawing does no work for lines far off the sheet. The results are Qt's own, also for text
// without a place to break (one word of megabytes, which Qt cuts only where its lines grow too
// wide for its fixed-point widths). Text whose windows could not end between two characters as
// the user sees them (one letter under a million marks) is cut between code points, and text
// that holds letters read right to left is left to Qt whole only up to 65,536 characters; past
// that it is laid out in windows in the direction of the whole text. Flags are an alignment with
// Qt::TextWordWrap and Qt::TextDontClip; other flags and texts with length variants (U+009C) are
// left to Qt's calls whole.

// Taller than anything a text is laid out into.
constexpr int ReportTextUnbounded = 1 << 24;

// The height of text wrapped into width with the font on the device, as
// QFontMetrics(font, device).boundingRect(QRect(0, 0, width, ReportTextUnbounded), flags, text)
// gives it; -1 when the pulse stopped the work. Lines are laid out only until they are higher
// than limit: a height above limit may be less than the whole text's.
int reportTextHeight(const QFont& font, const QPaintDevice* device, int width, int flags, const QString& text,
                     ReportPulse* pulse = nullptr, int limit = std::numeric_limits<int>::max());

// As much of text as fits into room when wrapped with flags in the painter's font, ended by an
// ellipsis where the rest was cut; always at least one line of it. Only text that could fit is
// laid out. When the pulse stops the work, what is returned is of no use.
QString elideReportText(QPainter* painter, const QRect& room, int flags, const QString& text,
                        ReportPulse* pulse = nullptr);

// Draws text as painter->drawText(room, flags, text) does, flags holding Qt::TextDontClip, but
// leaves out the lines that lie wholly above or below sheet (in the painter's coordinates), and
// the parts of a word of many thousand characters left or right of it, where they could not
// show. Nothing more is drawn once the pulse stops the work.
void drawReportText(QPainter* painter, const QRect& room, int flags, const QString& text, const QRect& sheet,
                    ReportPulse* pulse = nullptr);
