#include "report/ReportProgress.h"

#include <QApplication>
#include <QProgressDialog>

#include <limits>

namespace {

// Often enough for a live count and a window that repaints, rarely enough that the event
// processing costs nothing next to the report.
constexpr qint64 RefreshMs = 50;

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
}

ReportProgress::~ReportProgress() = default;

void ReportProgress::setCancellable(bool cancellable)
{
    if (cancellable == m_cancellable)
        return;
    m_cancellable = cancellable;
    if (m_dialog && !cancellable)
        m_dialog->setCancelButton(nullptr);
}

bool ReportProgress::reading(int rows)
{
    // How many rows will come is not known: the bar only says that something is going on.
    return refresh(false, QProgressDialog::tr("Reading the report's data: %1 rows").arg(rows), 0, 0);
}

bool ReportProgress::rendering(const ReportRenderer::Progress& progress)
{
    // Both passes on one bar: the measuring pass fills the first half, the drawing pass the second.
    const int total = qMax(1, progress.totalRecords);
    const int maximum = total > std::numeric_limits<int>::max() / 2 ? std::numeric_limits<int>::max() - 1 : 2 * total;
    const int half = maximum / 2;
    const int done = int(qint64(progress.pass) * half + qint64(qMin(progress.records, total)) * half / total);
    const QString label = progress.pass == 0
        ? QProgressDialog::tr("Laying out the report: record %1 of %2").arg(progress.records).arg(progress.totalRecords)
        : QProgressDialog::tr("Drawing page %1 of %2").arg(progress.page).arg(progress.totalPages);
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
