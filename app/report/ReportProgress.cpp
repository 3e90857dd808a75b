#include "report/ReportProgress.h"

#include <QApplication>
#include <QProgressDialog>

#include <limits>

namespace {

// Often enough for a live count and a window that repaints, rarely enough that the event
// processing costs nothing next to the render.
constexpr qint64 RefreshMs = 50;

} // namespace

ReportProgress::ReportProgress(QWidget* owner, int delayMs, bool cancellable)
    : m_cancellable(cancellable)
{
    if (!qobject_cast<QApplication*>(QCoreApplication::instance()))
        return;
    m_dialog = std::make_unique<QProgressDialog>(owner);
    m_dialog->setWindowTitle(QProgressDialog::tr("Report"));
    // Modal: while the render lets events through, nothing may start another action.
    m_dialog->setWindowModality(Qt::ApplicationModal);
    m_dialog->setMinimumDuration(delayMs);
    m_dialog->setAutoReset(false);
    m_dialog->setAutoClose(false);
    if (!cancellable)
        m_dialog->setCancelButton(nullptr);
    // The delay counts from here.
    m_dialog->setValue(0);
}

ReportProgress::~ReportProgress() = default;

bool ReportProgress::update(const ReportRenderer::Progress& progress)
{
    if (!m_dialog)
        return true;
    if (m_cancellable && m_dialog->wasCanceled())
        return false;
    // A new pass is always shown, so the label never speaks of a pass that has ended.
    if (m_updated && progress.pass == m_pass && m_sinceUpdate.elapsed() < RefreshMs)
        return true;
    m_updated = true;
    m_pass = progress.pass;
    m_sinceUpdate.restart();

    // Both passes on one bar: the measuring pass fills the first half, the drawing pass the second.
    const int total = qMax(1, progress.totalRecords);
    const int maximum = total > std::numeric_limits<int>::max() / 2 ? std::numeric_limits<int>::max() - 1 : 2 * total;
    const int half = maximum / 2;
    const qint64 done = qint64(progress.pass) * half + qint64(qMin(progress.records, total)) * half / total;
    m_dialog->setMaximum(maximum);
    if (progress.pass == 0)
        m_dialog->setLabelText(QProgressDialog::tr("Laying out the report: record %1 of %2")
                                   .arg(progress.records)
                                   .arg(progress.totalRecords));
    else
        m_dialog->setLabelText(QProgressDialog::tr("Drawing page %1 of %2").arg(progress.page).arg(progress.totalPages));
    // Past the delay this shows the dialog; once shown, it lets paint and input events through.
    m_dialog->setValue(int(qMin<qint64>(done + 1, maximum - 1)));
    return !(m_cancellable && m_dialog->wasCanceled());
}
