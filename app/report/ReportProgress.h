#pragma once

#include "report/ReportRenderer.h"

#include <QElapsedTimer>
#include <QString>

#include <memory>

class QProgressDialog;
class QPushButton;
class QWidget;

// Shows how far a long report is, from reading its data to drawing its last page, in a
// progress dialog that keeps the program's windows painted and, while cancelling is allowed,
// lets the user stop it. A report done within the delay never shows it; without a widget
// application nothing is shown. The dialog closes with the object, and the windows it covered
// are repainted at once. The dialog keeps one size, and its Cancel button one place, from
// the moment it shows until it closes: a label too long for it is cut, and once cancelling is no
// longer allowed the button stays, disabled.
class ReportProgress
{
public:
    ReportProgress(QWidget* owner, int delayMs);
    ~ReportProgress();
    ReportProgress(const ReportProgress&) = delete;
    ReportProgress& operator=(const ReportProgress&) = delete;

    // Cancelling is allowed until this is called with false.
    void setCancellable(bool cancellable);

    // Each returns false once the user has cancelled.
    bool reading(int rows);
    bool rendering(const ReportRenderer::Progress& progress);
    // Work between two records: the dialog keeps what it shows, so that the bar and its label
    // move only with the records; before the first record it shows where the render starts.
    bool stillRendering(const ReportRenderer::Progress& progress);

private:
    // Shows the dialog once the delay has passed, and lets events through while it shows.
    bool refresh(bool force, const QString& label, int value, int maximum);
    bool cancelled() const;

    std::unique_ptr<QProgressDialog> m_dialog;
    QPushButton* m_cancel = nullptr; // owned by m_dialog
    int m_delayMs;
    bool m_cancellable = true;
    QElapsedTimer m_sinceStart;
    QElapsedTimer m_sinceRefresh;
    bool m_refreshed = false;
    int m_pass = -1; // -1 while reading
    // What the latest refresh was given, shown or not.
    QString m_label;
    int m_value = 0;
    int m_maximum = 0;
};
