#pragma once

#include "report/ReportRenderer.h"

#include <QElapsedTimer>

#include <memory>

class QProgressDialog;
class QWidget;

// Shows how far a long render is, in a progress dialog that keeps the program's windows
// painted and, when cancellable, lets the user stop the render. A render that ends within the
// delay never shows it; without a widget application nothing is shown.
class ReportProgress
{
public:
    ReportProgress(QWidget* owner, int delayMs, bool cancellable);
    ~ReportProgress();
    ReportProgress(const ReportProgress&) = delete;
    ReportProgress& operator=(const ReportProgress&) = delete;

    // False once the user has cancelled.
    bool update(const ReportRenderer::Progress& progress);

private:
    std::unique_ptr<QProgressDialog> m_dialog;
    bool m_cancellable;
    bool m_updated = false;
    int m_pass = 0;
    QElapsedTimer m_sinceUpdate;
};
