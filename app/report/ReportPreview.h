#pragma once

#include "report/ReportSheetPrinter.h"

#include <QDialog>
#include <QVector>

#include <functional>

class QAction;
class QLabel;
class QPrintDialog;
class QScrollArea;
class QSpinBox;

// A print preview of sheets recorded by a ReportSheetPrinter: one sheet at a time, each on its
// own paper and in its own orientation, with page navigation, zoom and a Print button. It opens
// with the whole of the first sheet in view.
class ReportPreview : public QDialog
{
    Q_OBJECT

public:
    // Runs when the user asks to print; true when the preview has done its work (printed, or
    // failed for a reason the caller keeps), false to stay open (the user cancelled).
    using PrintAction = std::function<bool()>;

    explicit ReportPreview(QVector<ReportSheet> sheets, QWidget* parent = nullptr);
    ~ReportPreview() override;

    void setPrintAction(PrintAction action) { m_print = std::move(action); }

    // A line above the sheets that tells the user what the sheets lack before anything is
    // printed; an empty text shows none.
    void setWarning(const QString& text);

    int pageCount() const { return m_sheets.size(); }
    // The page shown, from 1; 0 when there is none.
    int currentPage() const { return m_sheets.isEmpty() ? 0 : m_page + 1; }
    void setCurrentPage(int page);
    const ReportSheet& sheet(int page) const { return m_sheets.at(page - 1); }

    // Whether the zoom follows the window so that the whole sheet stays in view; otherwise
    // the sheet is shown at zoom() times its real size.
    bool fitsPage() const { return m_fit; }
    double zoom() const { return m_zoom; }
    void zoomIn();
    void zoomOut();
    void fitPage();

    // The widget the current sheet is painted on.
    QWidget* sheetView() const;

protected:
    void resizeEvent(QResizeEvent* event) override;
    void showEvent(QShowEvent* event) override;

private:
    class SheetView;

    void print();
    void setZoom(double zoom);
    void updateView();
    double fitZoom() const;

    QVector<ReportSheet> m_sheets;
    int m_page = 0;
    bool m_fit = true;
    double m_zoom = 1.0;
    PrintAction m_print;

    QScrollArea* m_area = nullptr;
    SheetView* m_view = nullptr;
    QSpinBox* m_pageNumber = nullptr;
    QLabel* m_pageTotal = nullptr;
    QLabel* m_zoomText = nullptr;
    QLabel* m_warning = nullptr;
    QAction* m_previous = nullptr;
    QAction* m_next = nullptr;
    QAction* m_zoomIn = nullptr;
    QAction* m_zoomOut = nullptr;
    QAction* m_fitPage = nullptr;
    QAction* m_printAction = nullptr;
};

// Shows a print dialog modally; true when the user chose to print. While a chooser is set
// through setPrintChooser, it answers instead of the user, and no dialog is shown.
bool choosePrinter(QPrintDialog& dialog);
using PrintChooser = std::function<bool(QPrintDialog& dialog)>;
// Returns the chooser it replaces; an empty chooser shows the dialogs again.
PrintChooser setPrintChooser(PrintChooser chooser);
