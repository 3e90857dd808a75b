#include "report/ReportTextLayout.h"

#include "report/ReportPulse.h"

#include <QFont>
#include <QFontMetrics>
#include <QFontMetricsF>
#include <QPainter>
#include <QRect>
#include <QTextBoundaryFinder>
#include <QTextLayout>
#include <QTextOption>
#include <QVector>

#include <algorithm>
#include <cmath>
#include <limits>

namespace {

// Shorter texts are drawn by Qt in one call: their work is small whatever the font.
constexpr int LongText = 4096;
// Qt prepares a whole text for layout before its first line; a longer text is laid out a window
// of about this many characters at a time.
constexpr int WindowChars = 8192;
// A window grows to find a place where Qt lays the text out from the same as whole, but no
// further than this: text without such places (digits after every blank, one word of megabytes)
// is then taken a window at a time from where its lines start, however they start.
constexpr int MaxCleanWindowChars = 8 * WindowChars;
// How far around a window's end its text is read to find where one character ends.
constexpr int EdgeContext = 32;
// How far past a window's length its end is looked for between two characters as the user sees
// them: a character of more code units (a letter under thousands of marks), or a run of blanks
// this long, is cut between two code points instead, so that no window grows past it.
constexpr int MaxEdgeSearch = 1024;
// The length of a window that starts inside such a character. Qt shapes marks without their
// letter in time that may grow as the square of their number (each Hebrew point looks back over
// all the marks before it for a letter): in windows this short that share stays small against
// what a window costs anyway.
constexpr int CutWindowChars = 128;
// Text that holds letters read right to left is left to Qt whole up to this length, where Qt's
// own placing of such lines is kept exactly; a longer one is laid out in windows all the same,
// each in the direction of the whole text.
constexpr int RightToLeftWholeChars = 65536;
// Qt ends a line of text that has no place to break once it is this many pixels wide: the limit
// of its fixed-point widths.
constexpr qreal QtLineCut = 8388607.0;
// The first length tried when a text is shortened; each next try doubles it.
constexpr int FirstElideProbe = 64;
// How many lines before the first that shows a drawing may start, to start where Qt would have
// laid the text out the same from there.
constexpr int DrawLeadLines = 8;

constexpr int SteppedFlags = Qt::AlignHorizontal_Mask | Qt::AlignVertical_Mask | Qt::TextWordWrap | Qt::TextDontClip
    | Qt::TextDontPrint;

const QChar LengthVariantSeparator(ushort(0x9c));

bool step(ReportPulse* pulse)
{
    return !pulse || pulse->step();
}

// Whether the text is laid out here a line at a time rather than by Qt in one call.
bool stepped(int flags, Qt::LayoutDirection direction, const QString& text)
{
    if ((flags & ~SteppedFlags) != 0 || !(flags & Qt::TextWordWrap) || text.contains(LengthVariantSeparator))
        return false;
    if (text.size() > RightToLeftWholeChars)
        return true;
    // Lines that run right to left are placed by more than their widths. A painter leaves the
    // direction to the text unless told otherwise.
    return direction == Qt::LeftToRight || (direction == Qt::LayoutDirectionAuto && !text.isRightToLeft());
}

// The direction a text is laid out in: a painter's own, or the text's where it leaves it open.
Qt::LayoutDirection resolvedDirection(Qt::LayoutDirection direction, const QString& text)
{
    if (direction != Qt::LayoutDirectionAuto)
        return direction;
    return text.isRightToLeft() ? Qt::RightToLeft : Qt::LeftToRight;
}

// The text as Qt's text drawing lays it out: returns and tabs are blanks, a line feed breaks the
// line.
QString prepared(QString text)
{
    for (QChar& c : text) {
        if (c == QLatin1Char('\r') || c == QLatin1Char('\t'))
            c = QLatin1Char(' ');
        else if (c == QLatin1Char('\n'))
            c = QChar::LineSeparator;
    }
    return text;
}

// Text that has nothing to run right to left and no explicit direction: each of its letters
// reads left to right whatever stands before it.
bool plainLeftToRight(const QString& text, int from, int to)
{
    for (int i = from; i < to; ++i) {
        uint code = text.at(i).unicode();
        if (QChar::isHighSurrogate(code) && i + 1 < to && text.at(i + 1).isLowSurrogate())
            code = QChar::surrogateToUcs4(ushort(code), text.at(++i).unicode());
        switch (QChar::direction(code)) {
        case QChar::DirR:
        case QChar::DirAL:
        case QChar::DirAN:
        case QChar::DirLRE:
        case QChar::DirLRO:
        case QChar::DirRLE:
        case QChar::DirRLO:
        case QChar::DirPDF:
        case QChar::DirLRI:
        case QChar::DirRLI:
        case QChar::DirFSI:
        case QChar::DirPDI:
            return false;
        default:
            break;
        }
    }
    return true;
}

// A letter of a script of its own with a strong direction: what follows it is prepared for layout
// the same whatever stands before it, as long as no explicit embedding is open.
bool cleanLetter(QChar c)
{
    if (c.isSurrogate() || !c.isLetter() || c.script() <= QChar::Script_Common)
        return false;
    const QChar::Direction direction = c.direction();
    return direction == QChar::DirL || direction == QChar::DirR || direction == QChar::DirAL;
}

// Where Qt lays out the text from the same as it would the whole text: after a blank, at such a
// letter. Qt starts an item of its own there, and no rule of line breaking looks back past it.
bool cleanStart(const QString& text, int at)
{
    return at > 0 && at < text.size() && text.at(at - 1) == QLatin1Char(' ') && cleanLetter(text.at(at));
}

// Where a window may end: before a blank. Qt ends an item there, whatever the blank follows.
// The first such place from at and before limit, or the text's end when it comes first; -1 when
// there is none.
int cleanEndWithin(const QString& text, int at, int limit)
{
    const int stop = qMin(limit, int(text.size()));
    for (int i = qMax(1, at); i < stop; ++i) {
        if (text.at(i) == QLatin1Char(' '))
            return i;
    }
    return stop == text.size() ? stop : -1;
}

// Where a window ends in text that has no clean place: between two characters as the user sees
// them, never inside a surrogate pair or before a combining mark, unless one character, or a run
// of blanks, goes on for longer than the search may: then between two code points.
struct HardEnd
{
    int at = 0;
    bool breaks = true; // whether Qt may end a line there
    bool cut = false;   // between two code points of one character
};

// Whether Qt may end a line at a place of the slice.
bool lineBreakAt(const QString& slice, int at)
{
    QTextBoundaryFinder lineBreaks(QTextBoundaryFinder::Line, slice);
    lineBreaks.setPosition(at);
    const QChar before = slice.at(at - 1);
    const bool afterBlank = before.isSpace() && before.decompositionTag() != QChar::NoBreak;
    return lineBreaks.isAtBoundary() || afterBlank;
}

// The text around at, as laid out, and where at lies in it.
QString sliceAround(const QString& text, int at, int* start)
{
    *start = qMax(0, at - EdgeContext);
    const int end = qMin(int(text.size()), at + 2 * EdgeContext);
    return prepared(text.mid(*start, end - *start));
}

// The first such place from near that no blank follows: Qt gives blanks to the line before
// them, which a window that started with them would not. The text from near to *searched is
// known to hold none; where none lies within reach, *searched is moved on to it.
HardEnd hardEndFrom(const QString& text, int near, int* searched)
{
    const int size = text.size();
    const int reach = qMin(size, near + MaxEdgeSearch);
    int from = qMax(near, *searched);
    while (from < reach) {
        while (from < reach && text.at(from).isSpace())
            ++from;
        if (from >= reach)
            break;
        // Where one character ends, and where a line may break, depend only on a few
        // characters around the place.
        int sliceStart = 0;
        const QString slice = sliceAround(text, from, &sliceStart);
        QTextBoundaryFinder characters(QTextBoundaryFinder::Grapheme, slice);
        const int sliceEnd = sliceStart + slice.size();
        const int last = qMin(reach - sliceStart, sliceEnd == size ? int(slice.size()) - 1 : int(slice.size()) - EdgeContext);
        for (int at = qMax(1, from - sliceStart); at <= last; ++at) {
            characters.setPosition(at);
            if (!characters.isAtBoundary() || slice.at(at).isSpace())
                continue;
            return {sliceStart + at, lineBreakAt(slice, at)};
        }
        // One character longer than the slice: look further on.
        from = sliceStart + last + 1;
    }
    if (reach == size)
        return {size, true};
    // No such place within reach: between two code points.
    *searched = qMax(*searched, reach);
    int at = near;
    if (text.at(at).isLowSurrogate() && text.at(at - 1).isHighSurrogate())
        ++at;
    int sliceStart = 0;
    const QString slice = sliceAround(text, at, &sliceStart);
    return {at, lineBreakAt(slice, at - sliceStart), !text.at(at).isSpace()};
}

// Where Qt puts text of this size into r.
QRectF placed(const QRectF& r, int flags, qreal width, qreal height)
{
    qreal xoff = 0.0;
    qreal yoff = 0.0;
    if (flags & Qt::AlignBottom)
        yoff = r.height() - height;
    else if (flags & Qt::AlignVCenter)
        yoff = (r.height() - height) / 2;
    if (flags & Qt::AlignRight)
        xoff = r.width() - width;
    else if (flags & Qt::AlignHCenter)
        xoff = (r.width() - width) / 2;
    return QRectF(r.x() + xoff, r.y() + yoff, width, height);
}

// Lays text out on one line of its own, however long: places in a line of the room's width would
// end at its edge.
QTextLine layOutOnOneLine(QTextLayout* layout, Qt::Alignment alignment = Qt::AlignLeft)
{
    QTextOption oneLine;
    oneLine.setWrapMode(QTextOption::NoWrap);
    oneLine.setAlignment(alignment);
    layout->setTextOption(oneLine);
    layout->beginLayout();
    QTextLine line = layout->createLine();
    line.setLineWidth(QtLineCut);
    layout->endLayout();
    return line;
}

// A part of a line that runs on through several windows: from start to the next part's start,
// or to the line's end.
struct LinePart
{
    int start = 0;
    qreal advance = 0.0;
};

// A line as Qt's text drawing lays it out, placed from the top of the text's first line.
struct WrappedLine
{
    int start = 0; // in the text
    int end = 0;   // after its trailing blanks
    qreal top = 0.0;
    qreal bottom = 0.0;
    qreal ascent = 0.0;
    qreal advance = 0.0;    // without the trailing blanks, as Qt aligns the line
    QVector<LinePart> parts; // of a line laid out in several windows; empty for any other
};

// The lines of a text one by one, as Qt's text drawing lays them out and places them: each a
// font leading below the one before, moved down to a whole pixel. A long text is laid out in
// windows that start and end where Qt lays it out no differently than whole; the lines near a
// window's end wait for the next window. Where a text has no such places for long, windows
// start where its lines start and end between any two characters; a line that runs on past a
// window's end (a word of megabytes, or megabytes that take no room) is taken on into the next
// window, as far as Qt would take it. No window is longer than a bound, whatever the text holds.
class Wrapper
{
public:
    // The text must outlive the wrapper.
    Wrapper(const QString& text, const QFont& font, int flags, qreal width, Qt::LayoutDirection direction,
            ReportPulse* pulse)
        : m_text(text)
        , m_font(font)
        , m_lineWidth(qMax<qreal>(0.0, width))
        , m_pulse(pulse)
        , m_rightToLeftWhole(text.size() <= RightToLeftWholeChars)
    {
        // Every window in the direction of the whole text, not in that of its own first letter.
        m_option.setTextDirection(resolvedDirection(direction, text));
        // Qt aligns each line itself when it draws; the layout only justifies.
        m_option.setAlignment((flags & Qt::AlignJustify) ? Qt::AlignJustify : Qt::AlignLeft);
        m_leading = QFontMetricsF(font).leading();
        m_height = -m_leading;
    }

    // Work on a line stops once it is known to be wider than this: next() returns false and
    // tooWide() tells.
    void setWidthLimit(qreal limit) { m_widthLimit = limit; }

    // Goes on from start, the end of a line that reached height and width, as if the lines
    // before had been laid out: start must be a clean start, and the text before it read left to
    // right.
    void resumeAt(int start, qreal height, qreal width)
    {
        m_windowStart = start;
        m_checked = start;
        m_height = height;
        m_width = width;
    }

    // The next line; false after the last, or once the pulse stopped the work.
    bool next(WrappedLine* line)
    {
        while (m_taken == m_pending.size()) {
            if (m_stopped || m_tooWide || m_windowStart >= m_text.size() || !layOutWindow())
                return false;
        }
        const Pending& pending = m_pending.at(m_taken++);
        m_height += m_leading;
        m_height = std::ceil(m_height);
        line->start = pending.start;
        line->end = pending.end;
        line->top = m_height;
        m_height += pending.ascent + pending.descent;
        line->bottom = m_height;
        line->ascent = pending.ascent;
        line->advance = pending.advance;
        line->parts = pending.parts > 0 ? m_parts.mid(0, pending.parts) : QVector<LinePart>();
        m_width = qMax(m_width, pending.width);
        return true;
    }

    bool stopped() const { return m_stopped; }
    bool tooWide() const { return m_tooWide; }
    // Of the lines so far.
    qreal width() const { return m_width; }
    qreal height() const { return m_height; }

private:
    struct Pending
    {
        int start = 0;
        int end = 0;
        qreal ascent = 0.0;
        qreal descent = 0.0;
        qreal width = 0.0;
        qreal advance = 0.0;
        // Of a line laid out in several windows, how many of the wrapper's parts are its own (the
        // first ones); 0 for any other line.
        int parts = 0;
    };

    // A window's lines, and where the next window starts when only the first line is Qt's: the
    // line that went on from the windows before was cut by Qt's limit on a line's width, or ends
    // where it last could break.
    struct Window
    {
        QVector<Pending> lines;
        int cutAt = -1;
    };

    // How a line goes on from the windows before: wider than the room already, so that it ends
    // at the first place where Qt could break it, or within the room so far.
    enum class RunOn
    {
        None,
        TooWide,
        Fits,
    };

    // Where a window that would end at end ends: in a text short enough to be laid out whole,
    // text that runs right to left leans on what stands before it, so from there the rest is laid
    // out whole.
    int windowEnd(int end)
    {
        if (m_rightToLeftWhole && end < m_text.size() && !plainLeftToRight(m_text, m_checked, end))
            end = int(m_text.size());
        m_checked = qMax(m_checked, end);
        return end;
    }

    // Lays the next window out; false once the pulse stopped the work.
    bool layOutWindow()
    {
        m_pending.clear();
        m_taken = 0;
        const int size = int(m_text.size());
        Window window;
        int end = 0;
        // A line that goes on within the room has no clean place before its end.
        if (m_runOn != RunOn::Fits) {
            for (int chars = WindowChars; chars <= MaxCleanWindowChars; chars *= 2) {
                const bool rest = size - m_windowStart <= chars;
                end = rest ? size : cleanEndWithin(m_text, m_windowStart + chars, m_windowStart + MaxCleanWindowChars);
                if (end < 0)
                    break;
                end = windowEnd(end);
                if (!layOut(end, &window))
                    return false;
                if (window.cutAt >= 0 || end == size)
                    return take(window, end);
                // The last line may run on past the window: the lines before it are Qt's, as far
                // as the last that ends where a window may start.
                for (int keep = window.lines.size() - 2; keep >= 0; --keep) {
                    if (cleanStart(m_text, window.lines.at(keep).end))
                        return take(window, window.lines.at(keep).end, keep + 1);
                }
            }
            // No clean place within reach: the lines before the last are Qt's all the same, and
            // the next window starts where the last of them ends.
            if (window.lines.size() >= 2)
                return take(window, window.lines.at(window.lines.size() - 2).end, window.lines.size() - 1);
        }

        for (int chars = m_runOnCut ? CutWindowChars : WindowChars;; chars *= 2) {
            HardEnd hard;
            if (size - m_windowStart > chars) {
                // What the search before found to hold no place is not read again: one character
                // of a million code units is read once, not once a window.
                const int near = m_windowStart + chars;
                if (near < m_noEndFrom || near > m_noEndUntil)
                    m_noEndFrom = m_noEndUntil = near;
                hard = hardEndFrom(m_text, near, &m_noEndUntil);
            } else {
                hard.at = size;
            }
            end = windowEnd(hard.at);
            if (!layOut(end, &window))
                return false;
            if (window.cutAt >= 0 || end == size)
                return take(window, end);
            const int count = window.lines.size();
            if (count >= 2)
                return take(window, window.lines.at(count - 2).end, count - 1);
            // One line to the window's end. Wider than the room, it is one word that Qt would
            // not have broken before (it would have put any word before it on a line of its
            // own): where the window ends the word ends, or it runs on.
            const Pending& line = window.lines.first();
            if (line.advance > m_lineWidth) {
                if (hard.breaks || line.advance >= QtLineCut)
                    return take(window, end);
                runOn(line, RunOn::TooWide, hard, end);
                if (m_runOnLine.advance > m_widthLimit)
                    m_tooWide = true;
                return true;
            }
            // It fits so far, words and all: a larger window tells where it ends, up to a
            // bound; past it the line runs on into the next window.
            if (m_runOn == RunOn::None && chars < MaxCleanWindowChars && !hard.cut)
                continue;
            runOn(line, RunOn::Fits, hard, end);
            return true;
        }
    }

    // The line goes on in the window that starts at end, which ended the window before as hard
    // tells.
    void runOn(const Pending& line, RunOn how, const HardEnd& hard, int end)
    {
        m_runOnLine = line;
        m_runOn = how;
        m_windowStart = end;
        m_runOnCut = hard.cut;
        // Blanks that a window was cut among are wider than any room: only blanks go on the
        // line after them.
        m_runOnFull = how == RunOn::Fits && m_text.at(end - 1).isSpace() && m_text.at(end).isSpace();
        if (how == RunOn::Fits && hard.breaks) {
            m_lastBreak = line;
            m_hasLastBreak = true;
        }
    }

    // The room left on a line that goes on within it, as Qt holds widths.
    qreal roomLeft() const
    {
        if (m_runOnFull)
            return 0.0;
        return std::round(qMax<qreal>(0.0, m_lineWidth - m_runOnLine.advance) * 64.0) / 64.0;
    }

    // Lays out the text from the window's start to end. The first line goes on from a line that
    // runs on, if there is one: wider than the room already, it ends at the first place where Qt
    // could break it, unless Qt's limit on a line's width cuts it before; within the room so far,
    // it ends where the room left runs out, or where it last could break before the window if
    // the window's first word does not fit.
    bool layOut(int end, Window* window)
    {
        window->lines.clear();
        window->cutAt = -1;
        // However little a window holds for its size, its work may take long.
        if (m_pulse && !m_pulse->check()) {
            m_stopped = true;
            return false;
        }
        const qreal room = m_runOn == RunOn::Fits ? roomLeft() : 0.0;
        QTextLayout layout(prepared(m_text.mid(m_windowStart, end - m_windowStart)), m_font);
        layout.setTextOption(m_option);
        layout.setCacheEnabled(true);
        layout.beginLayout();
        for (QTextLine line = layout.createLine(); line.isValid(); line = layout.createLine()) {
            if (!step(m_pulse)) {
                m_stopped = true;
                layout.endLayout();
                return false;
            }
            const bool goesOn = m_runOn != RunOn::None && window->lines.isEmpty();
            line.setLineWidth(goesOn ? room : m_lineWidth);
            Pending pending;
            pending.start = m_windowStart + line.textStart();
            pending.end = pending.start + line.textLength();
            pending.ascent = line.ascent();
            pending.descent = line.descent();
            pending.width = line.naturalTextWidth();
            pending.advance = line.horizontalAdvance();
            window->lines.append(pending);
            if (goesOn && m_runOnLine.advance + pending.advance >= QtLineCut)
                break;
        }
        layout.endLayout();

        if (m_runOn == RunOn::None)
            return true;
        Pending& first = window->lines.first();
        if (m_runOn == RunOn::Fits && first.advance > room && m_hasLastBreak) {
            window->lines = {m_lastBreak};
            window->cutAt = m_lastBreak.end;
            return true;
        }
        if (m_runOnLine.advance + first.advance >= QtLineCut) {
            const Cut cut = cutPosition(layout.text().left(first.end - first.start), QtLineCut - m_runOnLine.advance);
            first.end = first.start + cut.at;
            first.advance = cut.x;
            first.width = cut.x;
            window->cutAt = first.end;
            window->lines.resize(1);
        }
        joinRunOn(&first);
        return true;
    }

    struct Cut
    {
        int at = 0;
        qreal x = 0.0;
    };

    // Where Qt's limit on a line's width cuts text that goes on a line: past the first character
    // whose end lies at least width from the text's start.
    Cut cutPosition(const QString& text, qreal width) const
    {
        QTextLayout layout(text, m_font);
        const QTextLine line = layOutOnOneLine(&layout);
        int inside = 0;
        int past = line.textLength();
        while (past - inside > 1) {
            const int middle = inside + (past - inside) / 2;
            if (line.cursorToX(middle) >= width)
                past = middle;
            else
                inside = middle;
        }
        while (past < line.textLength() && !layout.isValidCursorPosition(past))
            ++past;
        return {past, line.cursorToX(past)};
    }

    // Makes a window's first line the line that ran on into it, with what the window adds. The
    // parts it had stay where they are: copied for every window, they would take time that grows
    // as the square of their number.
    void joinRunOn(Pending* line)
    {
        const Pending& before = m_runOnLine;
        // Parts past its own are from an earlier try at this window.
        m_parts.resize(before.parts);
        if (m_parts.isEmpty())
            m_parts.append({before.start, before.advance});
        m_parts.append({line->start, line->advance});
        line->parts = m_parts.size();
        line->start = before.start;
        line->ascent = qMax(before.ascent, line->ascent);
        line->descent = qMax(before.descent, line->descent);
        line->width = before.advance + line->width;
        line->advance = before.advance + line->advance;
    }

    // Hands out the window's first count lines (all when count is negative); the next window
    // starts at next. A line cut by Qt's limit is the window's only line: the next starts there.
    bool take(const Window& window, int next, int count = -1)
    {
        if (window.cutAt >= 0) {
            m_pending = window.lines.mid(0, 1);
            m_windowStart = window.cutAt;
        } else {
            m_pending = count < 0 ? window.lines : window.lines.mid(0, count);
            m_windowStart = next;
        }
        m_runOn = RunOn::None;
        m_runOnLine = Pending();
        m_runOnFull = false;
        m_runOnCut = false;
        m_hasLastBreak = false;
        m_lastBreak = Pending();
        return true;
    }

    const QString& m_text;
    QFont m_font;
    QTextOption m_option;
    qreal m_lineWidth = 0.0;
    ReportPulse* m_pulse = nullptr;
    qreal m_widthLimit = std::numeric_limits<qreal>::infinity();
    qreal m_leading = 0.0;
    qreal m_width = 0.0;
    qreal m_height = 0.0;
    bool m_rightToLeftWhole = true; // short enough to be laid out whole past right-to-left text
    int m_windowStart = 0;
    int m_checked = 0; // the text before is known to read left to right
    int m_noEndFrom = 0;  // the text from here
    int m_noEndUntil = 0; // to here is known to hold no place where a window may end
    QVector<Pending> m_pending;
    int m_taken = 0;
    QVector<LinePart> m_parts; // of the last line laid out in several windows
    RunOn m_runOn = RunOn::None;
    Pending m_runOnLine;       // the line that runs on past the windows so far
    bool m_runOnFull = false;  // only blanks go on it
    bool m_runOnCut = false;   // its last window ended inside one character
    Pending m_lastBreak;       // it, as far as where it last could break at a window's end
    bool m_hasLastBreak = false;
    bool m_stopped = false;
    bool m_tooWide = false;
};

// Draws the text from the start of line from to end, aligned to the top of that line, in the
// direction of the whole text.
void drawTextFrom(QPainter* painter, const QRectF& r, int flags, const QString& text, Qt::LayoutDirection direction,
                  const WrappedLine& from, int end, qreal origin)
{
    QString shown = prepared(text.mid(from.start, end - from.start));
    // A painter that leaves the direction to the text takes it from the first letter with one: a
    // mark that takes no room gives the part the whole text's.
    const bool rightToLeft = direction == Qt::RightToLeft;
    if (painter->layoutDirection() == Qt::LayoutDirectionAuto && shown.isRightToLeft() != rightToLeft)
        shown.prepend(rightToLeft ? QChar(0x200F) : QChar(0x200E));
    const QRectF at(r.x(), origin + from.top, r.width(), r.height());
    painter->drawText(at, (flags & ~Qt::AlignVertical_Mask) | Qt::AlignTop, shown);
}

// Where the beginning of a line that ran on through several windows reaches width.
int runOnLineReaching(const QFont& font, const QString& text, const WrappedLine& line, qreal width)
{
    qreal x = 0.0;
    for (int i = 0; i < line.parts.size(); ++i) {
        const LinePart& part = line.parts.at(i);
        if (x + part.advance < width) {
            x += part.advance;
            continue;
        }
        const int end = i + 1 < line.parts.size() ? line.parts.at(i + 1).start : line.end;
        QTextLayout layout(prepared(text.mid(part.start, end - part.start)), font);
        const QTextLine partLine = layOutOnOneLine(&layout);
        return part.start + layout.nextCursorPosition(partLine.xToCursor(width - x));
    }
    return line.end;
}

// Draws the lines first to last, none of which ran on through several windows, as Qt draws
// them in the whole text: from a line shortly before the first, where Qt lays the text out the
// same as whole, and with one line more, which keeps the last from being taken as the text's
// last (Qt places that by its trailing blanks too, and does not justify it). Before a line
// that ran on, justified text takes as much of that line as shows along: Qt justifies a line
// by how the next one broke it off. The next line to draw.
int drawLines(QPainter* painter, const QRectF& r, int flags, const QString& text, Qt::LayoutDirection direction,
              const QVector<WrappedLine>& lines, int first, int last, qreal origin, const QRect& sheet)
{
    int from = first;
    for (int i = first; i >= 0 && first - i <= DrawLeadLines; --i) {
        if (i == 0 || cleanStart(text, lines.at(i).start) || !lines.at(i - 1).parts.isEmpty()) {
            from = i;
            break;
        }
    }
    if (last + 1 == lines.size() || lines.at(last + 1).parts.isEmpty()) {
        drawTextFrom(painter, r, flags, text, direction, lines.at(from), lines.at(qMin(last + 1, lines.size() - 1)).end, origin);
        return last + 1;
    }
    const WrappedLine& runOn = lines.at(last + 1);
    if ((flags & Qt::AlignJustify) && !(flags & (Qt::AlignRight | Qt::AlignHCenter))) {
        // Wider than the room, it is not justified but starts at the room's left edge.
        const qreal pad = runOn.bottom - runOn.top;
        const qreal reach = qMax<qreal>(sheet.right() + 1, r.right()) + pad - r.x();
        drawTextFrom(painter, r, flags, text, direction, lines.at(from), runOnLineReaching(painter->font(), text, runOn, reach),
                     origin);
        return last + 2;
    }
    int end = runOn.start;
    while (end > lines.at(last).start
           && (text.at(end - 1) == QLatin1Char(' ') || text.at(end - 1) == QLatin1Char('\t')
               || text.at(end - 1) == QLatin1Char('\r')))
        --end;
    drawTextFrom(painter, r, flags, text, direction, lines.at(from), end, origin);
    return last + 1;
}

// Whether any of the text leaves a mark: blanks and format characters other than the soft
// hyphen (zero-width spaces and joiners, direction marks) draw nothing.
bool inked(const QString& text, int from, int to)
{
    for (int i = from; i < to; ++i) {
        const QChar c = text.at(i);
        if (!c.isSpace() && (c.category() != QChar::Other_Format || c == QChar(0x00AD)))
            return true;
    }
    return false;
}

// Draws the whole part of a line, a part that runs right to left, with its left edge at x.
void drawLinePart(QPainter* painter, const QString& part, qreal x, qreal baseline)
{
    QTextLayout layout(part, painter->font());
    // On a line as wide as Qt's widths go, text read right to left would otherwise start at its
    // far right end.
    const QTextLine line = layOutOnOneLine(&layout, Qt::AlignLeft | Qt::AlignAbsolute);
    line.draw(painter, QPointF(x, baseline - line.ascent()));
}

// Draws the part of a line that ran on through several windows where it meets the sheet, a
// piece at a time as Qt places it in the whole line. Wider than its room, it is not justified.
// A line that runs right to left has its first part on the right, each drawn whole. Parts that
// take no room all meet the sheet: the pulse is asked before each is drawn.
void drawRunOnLine(QPainter* painter, const QRectF& r, int flags, const QString& text, const WrappedLine& line,
                   qreal origin, const QRect& sheet, ReportPulse* pulse)
{
    qreal x = r.x();
    if (flags & Qt::AlignRight)
        x += r.width() - line.advance;
    else if (flags & Qt::AlignHCenter)
        x += (r.width() - line.advance) / 2;
    // Glyphs may reach past their advances.
    const qreal pad = line.bottom - line.top;
    const qreal left = sheet.left() - pad;
    const qreal right = sheet.right() + 1 + pad;
    const qreal baseline = origin + line.top + line.ascent;
    const auto partEnd = [&line](int i) { return i + 1 < line.parts.size() ? line.parts.at(i + 1).start : line.end; };
    const bool backwards = prepared(text.mid(line.parts.first().start, partEnd(0) - line.parts.first().start))
                               .isRightToLeft();
    if (backwards)
        x += line.advance;
    for (int i = 0; i < line.parts.size(); ++i) {
        const LinePart& part = line.parts.at(i);
        if (backwards)
            x -= part.advance;
        const qreal partX = x;
        if (!backwards)
            x += part.advance;
        if (partX > right || partX + part.advance < left)
            continue;
        const int end = partEnd(i);
        if (!inked(text, part.start, end))
            continue;
        if (pulse && !pulse->check())
            return;
        if (backwards) {
            drawLinePart(painter, prepared(text.mid(part.start, end - part.start)), partX, baseline);
            continue;
        }
        QTextLayout layout(prepared(text.mid(part.start, end - part.start)), painter->font());
        const QTextLine partLine = layOutOnOneLine(&layout);
        const int from = layout.previousCursorPosition(partLine.xToCursor(left - partX));
        const int to = layout.nextCursorPosition(partLine.xToCursor(right - partX));
        if (from >= to)
            continue;
        const QString piece = layout.text().mid(from, to - from);
        // Drawn alone, the piece has its baseline its own ascent below its top: the part's, where
        // it is the whole part (as every short part of one long character is).
        qreal ascent = partLine.ascent();
        if (piece.size() < layout.text().size()) {
            QTextLayout pieceLayout(piece, painter->font());
            ascent = layOutOnOneLine(&pieceLayout).ascent();
        }
        const QRectF at(partX + partLine.cursorToX(from), baseline - ascent, right - left, line.bottom - line.top);
        painter->drawText(at, Qt::AlignLeft | Qt::AlignTop | Qt::TextDontClip, piece);
    }
}

} // namespace

int reportTextHeight(const QFont& font, const QPaintDevice* device, int width, int flags, const QString& text,
                     ReportPulse* pulse, int limit)
{
    const QRect room(0, 0, width, ReportTextUnbounded);
    if (!stepped(flags, Qt::LeftToRight, text))
        return QFontMetrics(font, device).boundingRect(room, flags, text).height();

    const QFont laidOut(font, device);
    if (text.isEmpty())
        return placed(room, flags, 0.0, QFontMetricsF(laidOut).height()).toAlignedRect().height();
    Wrapper wrapper(text, laidOut, flags, room.width(), Qt::LeftToRight, pulse);
    WrappedLine line;
    while (wrapper.height() <= limit && wrapper.next(&line)) {
    }
    if (wrapper.stopped())
        return -1;
    return placed(room, flags, wrapper.width(), wrapper.height()).toAlignedRect().height();
}

QString elideReportText(QPainter* painter, const QRect& room, int flags, const QString& text, ReportPulse* pulse)
{
    const QFontMetrics metrics(painter->font(), painter->device());
    const QSize limit(room.width(), qMax(room.height(), metrics.height()));
    const QRect measure(room.topLeft(), QSize(room.width(), ReportTextUnbounded));
    const bool lineByLine = stepped(flags, painter->layoutDirection(), text);
    const auto within = [&limit](const QSize& size) {
        return size.width() <= limit.width() && size.height() <= limit.height();
    };
    // The lines of the whole text as far as it is laid out, each with the height and width the
    // text has reached at its end. A beginning that holds the next line whole has the same lines
    // up to there, and from a clean start among them it is laid out only from there on. Text
    // read right to left in the first windows is left to Qt whole: no beginning starts late.
    struct Reached
    {
        int end = 0;
        qreal height = 0.0;
        qreal width = 0.0;
    };
    QVector<Reached> reached;
    const bool resumable = lineByLine && plainLeftToRight(text, 0, qMin(int(text.size()), RightToLeftWholeChars));
    const auto resume = [&](Wrapper* wrapper, int length) {
        const auto whole = std::upper_bound(reached.cbegin(), reached.cend(), length,
                                            [](int at, const Reached& line) { return at < line.end; });
        for (int j = int(whole - reached.cbegin()) - 2, tries = 0; j >= 0 && tries < DrawLeadLines; --j, ++tries) {
            if (cleanStart(text, reached.at(j).end)) {
                wrapper->resumeAt(reached.at(j).end, reached.at(j).height, reached.at(j).width);
                return;
            }
        }
    };
    // A beginning is given with the ellipsis behind it; only the whole text has its lines kept.
    const auto fits = [&](const QString& candidate, bool beginning) {
        if (!lineByLine)
            return within(painter->boundingRect(measure, flags, candidate).size());
        if (candidate.isEmpty())
            return within(QSize(0, 0));
        // A candidate is laid out only until it is too wide or too high: its bounds only grow.
        Wrapper wrapper(candidate, painter->font(), flags, measure.width(), painter->layoutDirection(), pulse);
        wrapper.setWidthLimit(limit.width());
        if (beginning && resumable)
            resume(&wrapper, int(candidate.size()) - 1);
        WrappedLine line;
        while (wrapper.next(&line)) {
            if (!beginning && resumable)
                reached.append({line.end, wrapper.height(), wrapper.width()});
            if (std::ceil(wrapper.width()) > limit.width() || std::ceil(wrapper.height()) > limit.height())
                return false;
        }
        return !wrapper.stopped() && !wrapper.tooWide()
            && within(placed(measure, flags, wrapper.width(), wrapper.height()).toAlignedRect().size());
    };
    // The longest beginning that fits with the ellipsis behind it.
    const auto shortened = [&text](int length) {
        if (length > 0 && text.at(length - 1).isHighSurrogate())
            --length;
        while (length > 0 && text.at(length - 1).isSpace())
            --length;
        return text.left(length) + QChar(0x2026);
    };
    const auto stopped = [pulse]() { return pulse && pulse->stopped(); };

    if (fits(text, false) || stopped())
        return text;
    // Beginnings that double in length until one does not fit bound the search, so that no more
    // than twice what fits is ever laid out, however long the text.
    int kept = 0;
    int tooLong = text.size();
    for (qint64 probe = FirstElideProbe; probe < text.size(); probe *= 2) {
        if (!fits(shortened(int(probe)), true)) {
            tooLong = int(probe);
            break;
        }
        if (stopped())
            return text;
        kept = int(probe);
    }
    while (tooLong - kept > 1) {
        if (stopped())
            return text;
        const int middle = (kept + tooLong) / 2;
        if (fits(shortened(middle), true))
            kept = middle;
        else
            tooLong = middle;
    }
    return shortened(kept);
}

void drawReportText(QPainter* painter, const QRect& room, int flags, const QString& text, const QRect& sheet,
                    ReportPulse* pulse)
{
    if (pulse && pulse->stopped())
        return;
    // Where it is short, text that holds letters read right to left is Qt's whole.
    if (text.size() < LongText || !(flags & Qt::TextDontClip) || !stepped(flags, painter->layoutDirection(), text)
        || (text.size() <= RightToLeftWholeChars && !plainLeftToRight(text, 0, text.size()))) {
        painter->drawText(room, flags, text);
        return;
    }
    const Qt::LayoutDirection direction = resolvedDirection(painter->layoutDirection(), text);

    // Every line's place, as far as it could matter: text aligned to the top has no line on the
    // sheet after one below it; otherwise where the first line goes depends on the last.
    const QRectF r(room);
    const bool fromTop = !(flags & (Qt::AlignBottom | Qt::AlignVCenter));
    QVector<WrappedLine> lines;
    qreal height = 0.0;
    {
        Wrapper wrapper(text, painter->font(), flags, r.width(), painter->layoutDirection(), pulse);
        WrappedLine line;
        while (wrapper.next(&line)) {
            lines.append(line);
            if (fromTop && r.y() + line.top - (line.bottom - line.top) > sheet.bottom() + 1)
                break;
        }
        if (wrapper.stopped())
            return;
        height = wrapper.height();
    }
    const qreal origin = placed(r, flags, 0.0, height).y();

    // A line shows where it, or a line's height beyond it, meets the sheet: glyphs may reach past
    // the line's box.
    int first = -1;
    int last = -1;
    for (int i = 0; i < lines.size(); ++i) {
        const WrappedLine& line = lines.at(i);
        const qreal pad = line.bottom - line.top;
        if (origin + line.bottom + pad < sheet.top() || origin + line.top - pad > sheet.bottom() + 1)
            continue;
        if (first < 0)
            first = i;
        last = i;
    }
    if (first < 0)
        return;

    // The lines that show, drawn by Qt as the whole text would have them. A line laid out in
    // several windows, a word of megabytes, is drawn alone and only where it meets the sheet;
    // the lines between such lines are drawn together.
    for (int i = first; i <= last;) {
        if (!lines.at(i).parts.isEmpty()) {
            drawRunOnLine(painter, r, flags, text, lines.at(i), origin, sheet, pulse);
            if (pulse && pulse->stopped())
                return;
            ++i;
            continue;
        }
        int j = i;
        while (j < last && lines.at(j + 1).parts.isEmpty())
            ++j;
        i = drawLines(painter, r, flags, text, direction, lines, i, j, origin, sheet);
    }
}
