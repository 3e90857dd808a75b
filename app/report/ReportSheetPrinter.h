#pragma once

#include <QPageLayout>
#include <QPicture>
#include <QPrinter>
#include <QVector>

#include <memory>

// One sheet as it was painted: the painting in the printer's device pixels, from the top-left
// corner of the sheet's paint rectangle, and the paper, orientation and margins of that sheet.
struct ReportSheet
{
    QPicture picture;
    QPageLayout layout;
    int resolution = 0; // device pixels per inch of the painting
};

// A printer that keeps what is painted on each sheet, together with that sheet's own page
// layout, instead of printing it. Qt's print preview shows every sheet with the one layout its
// printer holds at the end; this printer lets a layout set up before newPage() belong to the
// sheet it starts, as a real printer's engine takes it.
class ReportSheetPrinter : public QPrinter
{
public:
    explicit ReportSheetPrinter(int resolution);
    ~ReportSheetPrinter();
    ReportSheetPrinter(const ReportSheetPrinter&) = delete;
    ReportSheetPrinter& operator=(const ReportSheetPrinter&) = delete;

    // The sheets painted since painting last began; complete once painting has ended.
    QVector<ReportSheet> sheets() const;

private:
    class Engine;
    std::unique_ptr<Engine> m_engine;
};
