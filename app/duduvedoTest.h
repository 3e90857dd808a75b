#pragma once

#include "ui_duduvedoTest.h"

#include <core/KVProfile.h>

#include <QDialog>

class ConicityReport;
class QImage;
class QLineEdit;
class QTableWidget;
class QVariant;
class ReportEngine;
struct ConicityReportForm;

// The program's window: loads the four profiles, runs the conicity
// calculation and shows its results.
class duduvedoTest : public QDialog
{
    Q_OBJECT

public:
    explicit duduvedoTest(QWidget* parent = nullptr, Qt::WindowFlags flags = Qt::WindowFlags());
    ~duduvedoTest() override;

private slots:
    void chooseLWheelButton();
    void chooseRWheelButton();
    void chooseLRailButton();
    void chooseRRailButton();
    void loadData();
    void loadTypesRailsANDWheels();
    void onClickedCalcButton();
    void OnClickedPreviewButton();
    void onClickedPrint();
    void setValue(int& recNo, QString& paramName, QVariant& paramValue, int reportPage);
    void setValueImage(int& recNo, QString& paramName, QImage& paramValue, int reportPage);

private:
    void choosePath(QLineEdit* field);
    void clearResultPlots();
    void showResults(KVMath::KVProfile& curve, KVMath::KVProfile& radiusDiff, KVMath::KVProfile& slopeL,
                     KVMath::KVProfile& slopeR);
    void keepResultTable(const KVMath::KVProfile& curve);
    void writeResultFile(KVMath::KVProfile& curve);
    void prepareReport();
    void releaseReport();
    ConicityReportForm reportForm() const;

    KVMath::KVProfile wheelL;
    KVMath::KVProfile wheelR;
    KVMath::KVProfile railL;
    KVMath::KVProfile railR;
    KVMath::KVProfile arrangedProfile;
    KVMath::KVProfile mirroredProfile;
    Ui::duduvedoTestClass ui;
    // The report of the report action under way; owned by the dialog, null between actions.
    ReportEngine* report;
    // The answers to that report's requests; owned by the report.
    ConicityReport* reportFields;
    // Hidden table of the latest successful calculation; owned by the dialog.
    QTableWidget* resultTable;
    bool contactPlotsPresent;
};
