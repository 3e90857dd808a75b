#include "report/ReportProgress.h"

#include <QApplication>
#include <QFontMetrics>
#include <QProgressDialog>
#include <QPushButton>

#include <limits>

namespace {

// Often enough for a live count and a window that repaints, rarely enough that the event
// processing costs nothing next to the report.
constexpr qint64 RefreshMs = 50;

QString readingLabel(const QString& rows)
{
    return QProgressDialog::tr("Reading the report's data: %1 rows").arg(rows);
}

QString layingOutLabel(const QString& record, const QString& records)
{
    return QProgressDialog::tr("Laying out the report: record %1 of %2").arg(record, records);
}

QString drawingLabel(const QString& page, const QString& pages)
{
    return QProgressDialog::tr("Drawing page %1 of %2").arg(page, pages);
}

// The dialog is as wide as its longest label can be (every count as wide as the largest int
// in the font's widest digit) and keeps that size: a dialog that followed its label would move
// its Cancel button under the user's pointer.
void fixSize(QProgressDialog& dialog)
{
    const QFontMetrics metrics(dialog.font());
    QChar widest = QLatin1Char('0');
    for (char digit = '1'; digit <= '9'; ++digit) {
        if (metrics.horizontalAdvance(QLatin1Char(digit)) > metrics.horizontalAdvance(widest))
            widest = QLatin1Char(digit);
    }
    const QString count(QString::number(std::numeric_limits<int>::max()).size(), widest);
    const QString longest[] = {readingLabel(count), layingOutLabel(count, count), drawingLabel(count, count)};
    QSize size;
    for (const QString& label : longest) {
        dialog.setLabelText(label);
        size = size.expandedTo(dialog.sizeHint());
    }
    dialog.setLabelText(QString());
    dialog.setFixedSize(size);
}

} // namespace

ReportProgress::ReportProgress(QWidget* owner, int delayMs)
    : m_delayMs(qMax(0, delayMs))
{
    m_sinceStart.start();
    if (!qobject_cast<QApplication*>(QCoreApplication::instance()))
        return;
    m_dialog = std::make_unique<QProgressDialog>(owner);
    m_dialog->setWindowTitle(QProgressDialog::tr("Report"));
    // Modal: while the report lets events through, nothing may start another action.
    m_dialog->setWindowModality(Qt::ApplicationModal);
    // Shown here, when the delay has passed, not by the dialog's own timer.
    m_dialog->setMinimumDuration(std::numeric_limits<int>::max());
    m_dialog->setAutoReset(false);
    m_dialog->setAutoClose(false);
    // The dialog's own button: one set in its place would leave the Escape shortcut that the
    // dialog made for the old one beside the new one's, and Escape, claimed twice, would do nothing.
    m_cancel = m_dialog->findChild<QPushButton*>();
    if (!m_cancel) {
        m_cancel = new QPushButton(QProgressDialog::tr("Cancel"), m_dialog.get());
        m_dialog->setCancelButton(m_cancel);
    }
    fixSize(*m_dialog);
}

ReportProgress::~ReportProgress()
{
    if (!m_dialog || !m_dialog->isVisible())
        return;
    // Gone from the screen before whatever comes next: the windows it covered would repaint only
    // once events are let through again, and a window that opens meanwhile and is slow to paint
    // (a preview of large pictures) would show the dialog where it stood until then.
    const QRect covered = m_dialog->frameGeometry();
    m_dialog->hide();
    for (QWidget* window : QApplication::topLevelWidgets()) {
        if (window != m_dialog.get() && window->isVisible() && window->frameGeometry().intersects(covered))
            window->repaint(covered.translated(-window->mapToGlobal(QPoint(0, 0))));
    }
}

void ReportProgress::setCancellable(bool cancellable)
{
    if (cancellable == m_cancellable)
        return;
    m_cancellable = cancellable;
    if (!m_dialog || cancellable)
        return;
    // The button stays where it was, only disabled; Escape, which cancels too, must neither
    // cancel nor hide the dialog now.
    m_cancel->setEnabled(false);
    // The dialog connects them by name, so only a disconnection by name undoes it.
    QObject::disconnect(m_dialog.get(), SIGNAL(canceled()), m_dialog.get(), SLOT(cancel()));
}

bool ReportProgress::reading(int rows)
{
    // How many rows will come is not known: the bar only says that something is going on.
    return refresh(false, readingLabel(QString::number(rows)), 0, 0);
}

bool ReportProgress::rendering(const ReportRenderer::Progress& progress)
{
    // Both passes on one bar: the measuring pass fills the first half, the drawing pass the second.
    const int total = qMax(1, progress.totalRecords);
    const int maximum = total > std::numeric_limits<int>::max() / 2 ? std::numeric_limits<int>::max() - 1 : 2 * total;
    const int half = maximum / 2;
    const int done = int(qint64(progress.pass) * half + qint64(qMin(progress.records, total)) * half / total);
    const QString label = progress.pass == 0
        ? layingOutLabel(QString::number(progress.records), QString::number(progress.totalRecords))
        : drawingLabel(QString::number(progress.page), QString::number(progress.totalPages));
    // A new pass is always shown, so the label never speaks of a pass that has ended.
    const bool newPass = progress.pass != m_pass;
    m_pass = progress.pass;
    return refresh(newPass, label, done, maximum);
}

bool ReportProgress::stillRendering(const ReportRenderer::Progress& progress)
{
    if (m_pass < 0)
        return rendering(progress);
    return refresh(false, m_label, m_value, m_maximum);
}

bool ReportProgress::refresh(bool force, const QString& label, int value, int maximum)
{
    if (!m_dialog)
        return true;
    m_label = label;
    m_value = value;
    m_maximum = maximum;
    if (cancelled())
        return false;
    if (!force && m_refreshed && m_sinceRefresh.elapsed() < RefreshMs)
        return true;
    m_refreshed = true;
    m_sinceRefresh.restart();

    m_dialog->setLabelText(label);
    m_dialog->setRange(0, maximum);
    m_dialog->setValue(value);
    if (!m_dialog->isVisible() && m_sinceStart.elapsed() >= m_delayMs)
        m_dialog->show();
    if (m_dialog->isVisible())
        QCoreApplication::processEvents();
    return !cancelled();
}

bool ReportProgress::cancelled() const
{
    return m_cancellable && m_dialog->wasCanceled();
}
