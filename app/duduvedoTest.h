#pragma once

#include "ui_duduvedoTest.h"

#include <core/KVProfile.h>

#include <QDialog>

class QLineEdit;
class QTableWidget;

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

private:
    void choosePath(QLineEdit* field);
    void clearResultPlots();
    void showResults(KVMath::KVProfile& curve, KVMath::KVProfile& radiusDiff, KVMath::KVProfile& slopeL,
                     KVMath::KVProfile& slopeR);
    void keepResultTable(const KVMath::KVProfile& curve);
    void writeResultFile(KVMath::KVProfile& curve);

    KVMath::KVProfile wheelL;
    KVMath::KVProfile wheelR;
    KVMath::KVProfile railL;
    KVMath::KVProfile railR;
    KVMath::KVProfile arrangedProfile;
    KVMath::KVProfile mirroredProfile;
    Ui::duduvedoTestClass ui;
    // Hidden table of the latest successful calculation; owned by the dialog.
    QTableWidget* resultTable;
    bool contactPlotsPresent;
};
