#include "report/ReportTextLayout.h"

#include "report/ReportPulse.h"

#include <QFont>
#include <QFontMetrics>
#include <QFontMetricsF>
#include <QPainter>
#include <QRect>
#include <QTextLayout>
#include <QTextOption>
#include <QVector>

#include <cmath>

namespace {

// Shorter texts are drawn by Qt in one call: their work is small whatever the font.
constexpr int LongText = 4096;
// Qt prepares a whole text for layout before its first line; a longer text is laid out a window
// of about this many characters at a time.
constexpr int WindowChars = 8192;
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
    // Lines that run right to left are placed by more than their widths. A painter leaves the
    // direction to the text unless told otherwise.
    return direction == Qt::LeftToRight || (direction == Qt::LayoutDirectionAuto && !text.isRightToLeft());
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

// A letter of a script of its own, read left to right: what follows it is prepared for layout
// the same whatever stands before it.
bool cleanLetter(QChar c)
{
    return !c.isSurrogate() && c.isLetter() && c.direction() == QChar::DirL && c.script() > QChar::Script_Common;
}

// Where Qt lays out the text from the same as it would the whole text: after a blank, at such a
// letter. Qt starts an item of its own there, and no rule of line breaking looks back past it.
bool cleanStart(const QString& text, int at)
{
    return at > 0 && at < text.size() && text.at(at - 1) == QLatin1Char(' ') && cleanLetter(text.at(at));
}

// Where a window may end: before a blank. Qt ends an item there, whatever the blank follows.
// The first such place from at, or the text's end.
int cleanEndFrom(const QString& text, int at)
{
    const int end = text.indexOf(QLatin1Char(' '), qMax(1, at));
    return end < 0 ? int(text.size()) : end;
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

// A line as Qt's text drawing lays it out, placed from the top of the text's first line.
struct WrappedLine
{
    int start = 0; // in the text
    int end = 0;   // after its trailing blanks
    qreal top = 0.0;
    qreal bottom = 0.0;
};

// The lines of a text one by one, as Qt's text drawing lays them out and places them: each a
// font leading below the one before, moved down to a whole pixel. A long text is laid out in
// windows that start and end where Qt lays it out no differently than whole; the lines near a
// window's end wait for the next window.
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
    {
        m_option.setTextDirection(direction);
        // Qt aligns each line itself when it draws; the layout only justifies.
        m_option.setAlignment((flags & Qt::AlignJustify) ? Qt::AlignJustify : Qt::AlignLeft);
        m_leading = QFontMetricsF(font).leading();
        m_height = -m_leading;
    }

    // The next line; false after the last, or once the pulse stopped the work.
    bool next(WrappedLine* line)
    {
        while (m_taken == m_pending.size()) {
            if (m_stopped || m_windowStart >= m_text.size() || !layOutWindow())
                return false;
        }
        const Pending& pending = m_pending.at(m_taken++);
        m_height += m_leading;
        m_height = std::ceil(m_height);
        line->start = pending.start;
        line->end = pending.end;
        line->top = m_height;
        m_height += pending.height;
        line->bottom = m_height;
        m_width = qMax(m_width, pending.width);
        return true;
    }

    bool stopped() const { return m_stopped; }
    // Of the lines so far.
    qreal width() const { return m_width; }
    qreal height() const { return m_height; }

private:
    struct Pending
    {
        int start;
        int end;
        qreal height;
        qreal width;
    };

    // Lays the next window out; false once the pulse stopped the work.
    bool layOutWindow()
    {
        m_pending.clear();
        m_taken = 0;
        for (int size = WindowChars;; size *= 2) {
            const bool rest = m_text.size() - m_windowStart <= size;
            int end = rest ? int(m_text.size()) : cleanEndFrom(m_text, m_windowStart + size);
            // Text that runs right to left leans on what stands before it: the rest is laid out whole.
            if (end < m_text.size() && !plainLeftToRight(m_text, m_checked, end))
                end = int(m_text.size());
            m_checked = qMax(m_checked, end);

            QTextLayout layout(prepared(m_text.mid(m_windowStart, end - m_windowStart)), m_font);
            layout.setTextOption(m_option);
            layout.setCacheEnabled(true);
            QVector<Pending> lines;
            layout.beginLayout();
            for (QTextLine line = layout.createLine(); line.isValid(); line = layout.createLine()) {
                if (!step(m_pulse)) {
                    m_stopped = true;
                    layout.endLayout();
                    return false;
                }
                line.setLineWidth(m_lineWidth);
                lines.append({m_windowStart + line.textStart(),
                              m_windowStart + line.textStart() + line.textLength(), line.ascent() + line.descent(),
                              line.naturalTextWidth()});
            }
            layout.endLayout();

            if (end == m_text.size()) {
                m_pending = lines;
                m_windowStart = end;
                return true;
            }
            // The last line may run on past the window: the lines before it are Qt's, as far as
            // the last that ends where a window may start.
            for (int keep = lines.size() - 2; keep >= 0; --keep) {
                if (cleanStart(m_text, lines.at(keep).end)) {
                    m_pending = lines.mid(0, keep + 1);
                    m_windowStart = lines.at(keep).end;
                    return true;
                }
            }
        }
    }

    const QString& m_text;
    QFont m_font;
    QTextOption m_option;
    qreal m_lineWidth = 0.0;
    ReportPulse* m_pulse = nullptr;
    qreal m_leading = 0.0;
    qreal m_width = 0.0;
    qreal m_height = 0.0;
    int m_windowStart = 0;
    int m_checked = 0; // the text before is known to read left to right
    QVector<Pending> m_pending;
    int m_taken = 0;
    bool m_stopped = false;
};

} // namespace

int reportTextHeight(const QFont& font, const QPaintDevice* device, int width, int flags, const QString& text,
                     ReportPulse* pulse)
{
    const QRect room(0, 0, width, ReportTextUnbounded);
    if (!stepped(flags, Qt::LeftToRight, text))
        return QFontMetrics(font, device).boundingRect(room, flags, text).height();

    const QFont laidOut(font, device);
    if (text.isEmpty())
        return placed(room, flags, 0.0, QFontMetricsF(laidOut).height()).toAlignedRect().height();
    Wrapper wrapper(text, laidOut, flags, room.width(), Qt::LeftToRight, pulse);
    WrappedLine line;
    while (wrapper.next(&line)) {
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
    const auto fits = [&](const QString& candidate) {
        if (!lineByLine)
            return within(painter->boundingRect(measure, flags, candidate).size());
        if (candidate.isEmpty())
            return within(QSize(0, 0));
        // A candidate is laid out only until it is too wide or too high: its bounds only grow.
        Wrapper wrapper(candidate, painter->font(), flags, measure.width(), painter->layoutDirection(), pulse);
        WrappedLine line;
        while (wrapper.next(&line)) {
            if (std::ceil(wrapper.width()) > limit.width() || std::ceil(wrapper.height()) > limit.height())
                return false;
        }
        return !wrapper.stopped()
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

    if (fits(text) || stopped())
        return text;
    // Beginnings that double in length until one does not fit bound the search, so that no more
    // than twice what fits is ever laid out, however long the text.
    int kept = 0;
    int tooLong = text.size();
    for (qint64 probe = FirstElideProbe; probe < text.size(); probe *= 2) {
        if (!fits(shortened(int(probe)))) {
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
        if (fits(shortened(middle)))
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
    if (text.size() < LongText || !(flags & Qt::TextDontClip) || !stepped(flags, painter->layoutDirection(), text)
        || !plainLeftToRight(text, 0, text.size())) {
        painter->drawText(room, flags, text);
        return;
    }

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

    // The lines that show, drawn by Qt as the whole text would have them: from a line shortly
    // before the first that shows, where Qt lays the text out the same as whole, aligned to the
    // top. One line more, off the sheet, keeps the last one that shows from being taken as the
    // text's last, which is not justified.
    int from = first;
    for (int i = first; i >= 0 && first - i <= DrawLeadLines; --i) {
        if (i == 0 || cleanStart(text, lines.at(i).start)) {
            from = i;
            break;
        }
    }
    const int through = qMin(last + 1, lines.size() - 1);
    const QString shown = prepared(text.mid(lines.at(from).start, lines.at(through).end - lines.at(from).start));
    const QRectF at(r.x(), origin + lines.at(from).top, r.width(), r.height());
    painter->drawText(at, (flags & ~Qt::AlignVertical_Mask) | Qt::AlignTop, shown);
}
