#include "duduvedoTest.h"

#include "FileChooser.h"
#include "UserFolders.h"
#include "report/ConicityReport.h"
#include "report/ReportEngine.h"

#include <duduvedo/KVDuduvedo.h>

#include <QDir>
#include <QFile>
#include <QFileDialog>
#include <QFileInfo>
#include <QKeyEvent>
#include <QMessageBox>
#include <QScopeGuard>
#include <QTableWidget>
#include <QTextStream>

#include <algorithm>
#include <cmath>
#include <vector>

using KVMath::KVPointXY;
using KVMath::KVProfile;

namespace {

// The rail inclinations go to the computation in degrees, converted with the
// single-precision value of pi so results match the computation's own constants.
constexpr double kPi = 3.1415927410125732;
constexpr unsigned int kAmplitudeCount = 100;
constexpr float kEdgeGap = 0.0007f;

// Contact segments: the computation takes one per 0.1 mm step, at most one per
// resampled wheel point plus one. Room is never below 1024 and is capped; the
// computation stops its sweeps when the room is used up.
constexpr float kSweepStep = 0.1f;
constexpr int kMinContactCapacity = 1024;
constexpr int kMaxContactCapacity = 1 << 20;

// Every fifth contact segment is drawn: 0.5 mm apart at the 0.1 mm step.
constexpr int kContactDrawStride = 5;

constexpr int kProfilesTab = 0;
constexpr int kConicityTab = 1;

int resampledPointBound(KVProfile& wheel)
{
    float xMin = 0, yMin = 0, xMax = 0, yMax = 0;
    if (!wheel.calcRange(&xMin, &yMin, &xMax, &yMax, nullptr))
        return 0;
    const double steps = std::ceil(double(xMax - xMin) / kSweepStep);
    if (!std::isfinite(steps) || steps >= kMaxContactCapacity)
        return kMaxContactCapacity;
    return std::max(int(steps) + 2, wheel.size());
}

int contactCapacity(KVProfile& wheelL, KVProfile& wheelR)
{
    const int wheelPoints = std::max(resampledPointBound(wheelL), resampledPointBound(wheelR));
    return std::clamp(wheelPoints + 2, kMinContactCapacity, kMaxContactCapacity);
}

// The profiles that one calculation hands over to its caller; released when the
// calculation ends (the plots keep copies of their points).
struct ComputedProfiles
{
    explicit ComputedProfiles(int capacity) : contactsL(capacity, nullptr), contactsR(capacity, nullptr) {}
    ~ComputedProfiles()
    {
        for (KVProfile* profile : display)
            delete profile;
        for (KVProfile* profile : contactsL)
            delete profile;
        for (KVProfile* profile : contactsR)
            delete profile;
    }
    ComputedProfiles(const ComputedProfiles&) = delete;
    ComputedProfiles& operator=(const ComputedProfiles&) = delete;

    int capacity() const { return int(contactsL.size()); }
    int leftCount() const { return std::clamp(contactsLCount, 0, capacity()); }
    int rightCount() const { return std::clamp(contactsRCount, 0, capacity()); }

    KVProfile* display[4] = {nullptr, nullptr, nullptr, nullptr};
    std::vector<KVProfile*> contactsL;
    std::vector<KVProfile*> contactsR;
    int contactsLCount = 0;
    int contactsRCount = 0;
};

void appendLines(const QString& path, QComboBox* list)
{
    QFile file(path);
    if (!file.open(QIODevice::ReadOnly | QIODevice::Text))
        return;
    QTextStream in(&file);
    while (!in.atEnd()) {
        const QString line = in.readLine();
        if (line.isEmpty())
            break;
        list->addItem(line);
    }
}

void appendMirrored(KVProfile& target, const KVProfile& source)
{
    for (const KVPointXY& point : source.points)
        target += KVPointXY(-point.x, point.y);
}

// The window holds the results on screen, so Escape must not close it as it closes a dialog:
// an Escape meant for something else (a render being cancelled, a list being closed) would
// end the program. The window's children see the key first; this takes only what they leave.
class KeepOpenOnEscape : public QObject
{
public:
    using QObject::QObject;

protected:
    bool eventFilter(QObject* watched, QEvent* event) override
    {
        if (event->type() == QEvent::KeyPress && static_cast<QKeyEvent*>(event)->matches(QKeySequence::Cancel)) {
            event->accept();
            return true;
        }
        return QObject::eventFilter(watched, event);
    }
};

void clearGraphs(MyPlot* plot, std::initializer_list<int> indexes)
{
    for (int index : indexes) {
        if (QCPGraph* graph = plot->graph(index))
            graph->data()->clear();
    }
}

void finishClearing(MyPlot* plot)
{
    plot->diap();
    plot->replot(QCustomPlot::rpRefreshHint);
}

KVProfile sumOfSlopes(const KVProfile& slopeL, const KVProfile& slopeR)
{
    KVProfile sum;
    const int count = std::min(slopeL.size(), slopeR.size());
    for (int i = 0; i < count; ++i)
        sum += KVPointXY(slopeL.points[i].x, slopeR.points[i].y + slopeL.points[i].y);
    return sum;
}

} // namespace

duduvedoTest::duduvedoTest(QWidget* parent, Qt::WindowFlags flags)
    : QDialog(parent, flags), report(nullptr), reportFields(nullptr), resultTable(nullptr), contactPlotsPresent(false)
{
    ui.setupUi(this);

    installEventFilter(new KeepOpenOnEscape(this));
    // Return in a field ends the entry and presses no button: a dialog would press its default
    // button, which would be the first one ("Choose data" of the left wheel).
    for (QPushButton* button : findChildren<QPushButton*>()) {
        button->setAutoDefault(false);
        button->setDefault(false);
    }

    connect(ui.pbChooseLWheel, &QPushButton::clicked, this, &duduvedoTest::chooseLWheelButton);
    connect(ui.pbChooseRWheel, &QPushButton::clicked, this, &duduvedoTest::chooseRWheelButton);
    connect(ui.pbChooseLRail, &QPushButton::clicked, this, &duduvedoTest::chooseLRailButton);
    connect(ui.pbChooseRRail, &QPushButton::clicked, this, &duduvedoTest::chooseRRailButton);
    connect(ui.pbLoadData, &QPushButton::clicked, this, &duduvedoTest::loadData);
    connect(ui.calcButton, &QPushButton::clicked, this, &duduvedoTest::onClickedCalcButton);
    connect(ui.pbToPDF, &QPushButton::clicked, this, &duduvedoTest::OnClickedPreviewButton);
    connect(ui.PrintButton, &QPushButton::clicked, this, &duduvedoTest::onClickedPrint);

    ui.calcButton->setEnabled(false);

    // Most paths are longer than their fields: the whole path shows as the field's tooltip.
    for (QLineEdit* field : {ui.leLWheelPath, ui.leRWheelPath, ui.leLRailPath, ui.leRRailPath, ui.resultFileEdit})
        connect(field, &QLineEdit::textChanged, field, &QWidget::setToolTip);

    ui.leLWheelPath->setText(dataFolderFile(QStringLiteral("Data/WheelL.csv")));
    ui.leRWheelPath->setText(dataFolderFile(QStringLiteral("Data/WheelR.csv")));
    ui.leLRailPath->setText(dataFolderFile(QStringLiteral("Data/RailL.csv")));
    ui.leRRailPath->setText(dataFolderFile(QStringLiteral("Data/RailR.csv")));
    ui.resultFileEdit->setText(defaultResultFile());

    loadData();
    loadTypesRailsANDWheels();
    contactPlotsPresent = false;

    // MyPlot has a member of the same name, hence the qualified call.
    QCPLayoutGrid* contactLayout = ui.widget_3->QCustomPlot::plotLayout();
    contactLayout->insertRow(0);
    contactLayout->addElement(0, 0, new QCPTextElement(ui.widget_3, tr("Contact points, step =0.5 mm")));
}

duduvedoTest::~duduvedoTest() = default;

void duduvedoTest::chooseLWheelButton()
{
    choosePath(ui.leLWheelPath);
}

void duduvedoTest::chooseRWheelButton()
{
    choosePath(ui.leRWheelPath);
}

void duduvedoTest::chooseLRailButton()
{
    choosePath(ui.leLRailPath);
}

void duduvedoTest::chooseRRailButton()
{
    choosePath(ui.leRRailPath);
}

void duduvedoTest::choosePath(QLineEdit* field)
{
    QFileDialog dialog(this, tr("open"));
    dialog.setFileMode(QFileDialog::ExistingFile);
    dialog.setNameFilters(QStringList{tr("data files (*.csv)")});
    dialog.setViewMode(QFileDialog::List);
    const QStringList files = chooseFiles(dialog);
    if (!files.isEmpty())
        field->setText(files.first());
}

void duduvedoTest::loadTypesRailsANDWheels()
{
    appendLines(dataFolderFile(QStringLiteral("Data/RailRef.csv")), ui.railType);
    appendLines(dataFolderFile(QStringLiteral("Data/WheelRef.csv")), ui.wheelType);
}

void duduvedoTest::loadData()
{
    wheelL.clear();
    wheelR.clear();
    railL.clear();
    railR.clear();
    mirroredProfile.clear();

    wheelL.readFromCSVFile(ui.leLWheelPath->text(), 0, 1);
    wheelR.readFromCSVFile(ui.leRWheelPath->text(), 0, 1);
    railL.readFromCSVFile(ui.leLRailPath->text(), 0, 1);
    railR.readFromCSVFile(ui.leRRailPath->text(), 0, 1);

    if (wheelL.isEmpty() || wheelR.isEmpty() || railL.isEmpty() || railR.isEmpty()) {
        QMessageBox::critical(
            this, tr("Read error"),
            tr("Some profiles are empty\n\nLeft wheel: %1\nRight wheel: %2\nLeft rail: %3\nRight rail: %4")
                .arg(wheelL.size())
                .arg(wheelR.size())
                .arg(railL.size())
                .arg(railR.size()));
        return;
    }

    // The pairs are drawn side by side: the left profiles moved right of the
    // origin, the right ones mirrored to the left of it.
    wheelL.calcRange();
    const float dxL = wheelL.maxX + 10.0f;
    wheelL.shift(dxL, 0, 0);
    arrangedProfile = wheelL;

    appendMirrored(mirroredProfile, wheelR);
    mirroredProfile.calcRange();
    const float dxR = mirroredProfile.minX - 10.0f;
    mirroredProfile.shift(dxR, 0, 0);
    const int iR = int(dxR);
    arrangedProfile += mirroredProfile;

    ui.InitProfsWidget->diap();
    ui.InitProfsWidget->AddProfile(&arrangedProfile, 1, QString(), 0.0, 0.0);
    ui.InitProfsWidget->graph(0)->setLineStyle(QCPGraph::lsNone);

    arrangedProfile.clear();
    mirroredProfile.clear();

    railL.calcRange();
    railL.shift(dxL, 0.5f, 0);
    arrangedProfile = railL;

    appendMirrored(mirroredProfile, railR);
    mirroredProfile.calcRange();
    mirroredProfile.shift(float(iR), 0.5f, 0);
    arrangedProfile += mirroredProfile;

    ui.InitProfsWidget->AddSecondProfile(&arrangedProfile, 1, QString(), 0.0, 0.0);
    ui.InitProfsWidget->graph(5)->setLineStyle(QCPGraph::lsNone);

    ui.calcButton->setEnabled(true);
    ui.pbToPDF->setEnabled(false);
    ui.PrintButton->setEnabled(false);
    ui.tabWidget->setCurrentIndex(kProfilesTab);
}

void duduvedoTest::onClickedCalcButton()
{
    clearResultPlots();

    const float rollRadiusL = float(ui.leftRollSpin->value());
    const float rollRadiusR = float(ui.rightRollSpin->value());
    const float gauge = float(ui.gaugeSpin->value());
    const float backToBack = float(ui.distanceSpin->value());
    const float railInclL = float(ui.dsInclLRail->value() * 180.0 / kPi);
    const float railInclR = float(ui.dsInclRRail->value() * 180.0 / kPi);

    KVProfile curve;
    KVProfile radiusDiff;
    KVProfile slopeL;
    KVProfile slopeR;
    ComputedProfiles computed(contactCapacity(wheelL, wheelR));
    const int count = KVMath::EquivalentDuduvedo(
        wheelL, wheelR, railL, railR, rollRadiusL, rollRadiusR, gauge, backToBack, railInclL, railInclR,
        kAmplitudeCount, curve, radiusDiff, slopeL, slopeR, computed.display, computed.contactsL.data(),
        computed.contactsLCount, computed.contactsR.data(), computed.contactsRCount, kEdgeGap,
        computed.capacity());

    const bool succeeded = count >= 1;
    if (succeeded) {
        showResults(curve, radiusDiff, slopeL, slopeR);

        ui.widget_3->diap();
        KVProfile joined;
        for (KVProfile* profile : computed.display) {
            if (profile)
                joined += *profile;
        }
        ui.widget_3->AddProfile(&joined, 1, QString(), 0, 0);
        for (int i = 0; i < computed.leftCount(); i += kContactDrawStride)
            ui.widget_3->AddProfileLine(computed.contactsL[i], 1, QString(), 0, 0);
        for (int i = 0; i < computed.rightCount(); i += kContactDrawStride) {
            ui.widget_3->AddProfileLine(computed.contactsR[i], 1, QStringLiteral(" "), -60.0, 36.0);
            contactPlotsPresent = true;
        }

        writeResultFile(curve);
    } else {
        QMessageBox::critical(this, tr("Calculation error"), tr("Some profiles or parameters are not correct!"));
    }

    // A failed run leaves no result to report on.
    ui.PrintButton->setEnabled(succeeded);
    ui.pbToPDF->setEnabled(succeeded);
    ui.tabWidget->setCurrentIndex(kConicityTab);
}

void duduvedoTest::clearResultPlots()
{
    clearGraphs(ui.widget, {0, 5});
    finishClearing(ui.widget);

    if (contactPlotsPresent) {
        for (int i = 0; i < ui.widget_3->graphCount(); ++i)
            ui.widget_3->graph(i)->data()->clear();
        contactPlotsPresent = false;
    }
    finishClearing(ui.widget_3);

    clearGraphs(ui.widget_2, {0});
    finishClearing(ui.widget_2);

    clearGraphs(ui.widget_4, {0, 5, 6});
    finishClearing(ui.widget_4);
}

void duduvedoTest::showResults(KVProfile& curve, KVProfile& radiusDiff, KVProfile& slopeL, KVProfile& slopeR)
{
    ui.widget->AddProfile(&curve, 1, tr("Equivalent conicity"), 1.8, 0.63);
    keepResultTable(curve);

    ui.widget_2->AddProfile(&radiusDiff, 1, tr("Rolling radius difference [mm]"), -5.4, 14.0);

    slopeL.sort(KVMath::Ascending, KVMath::Ascending);
    slopeR.sort(KVMath::Ascending, KVMath::Ascending);
    const QString angleText = tr("Contact angle [rad]");
    ui.widget_4->AddProfile(&slopeL, 1, angleText, -5.0, 2.2);
    ui.widget_4->AddSecondProfile(&slopeR, 1, angleText, -5.0, 2.2);
    KVProfile sum = sumOfSlopes(slopeL, slopeR);
    ui.widget_4->diap();
    ui.widget_4->AddThirdProfile(&sum, 1, angleText, -5.0, 2.2);
}

void duduvedoTest::keepResultTable(const KVProfile& curve)
{
    resultTable = new QTableWidget(0, 2, this);
    resultTable->hide();
    resultTable->setRowCount(curve.size());
    for (int i = 0; i < curve.size(); ++i) {
        const KVPointXY& point = curve.points[i];
        resultTable->setItem(i, 0, new QTableWidgetItem(QString::number(double(point.y), 'g', 6)));
        resultTable->setItem(i, 1, new QTableWidgetItem(QString::number(double(point.x), 'g', 6)));
    }
}

void duduvedoTest::writeResultFile(KVProfile& curve)
{
    const QString path = ui.resultFileEdit->text();
    if (!curve.writeToCSVFile(path))
        QMessageBox::critical(this, tr("Write error"), tr("The result file could not be written:\n%1").arg(path));
}

namespace {

// A report is written even when some of its scripts failed or bands were cut; the user learns once
// what is missing.
void warnAboutWhatIsMissing(QWidget* parent, const ReportEngine& report)
{
    QStringList said;
    if (report.failedScripts() > 0)
        said << duduvedoTest::tr("Scripts failed in %1 part(s) of the report; those parts are "
                                 "empty or unstyled.\n\nThe first: %2")
                    .arg(report.failedScripts())
                    .arg(report.firstScriptFailure());
    // Text cut at a page's end is missing from the report as much as a failed script's.
    if (report.cutBands() > 0)
        said << duduvedoTest::tr("%1 band(s) did not fit on their page and are cut at its end; what lies "
                                 "below is not printed.\n\nThe first: %2")
                    .arg(report.cutBands())
                    .arg(report.firstCutBand());
    if (said.isEmpty())
        return;
    QMessageBox::warning(parent,
                         report.cutBands() > 0 ? duduvedoTest::tr("Report incomplete")
                                               : duduvedoTest::tr("Report scripts"),
                         said.join(QStringLiteral("\n\n")));
}

// The one question about replacing a file: asked about the file the report goes to, only when
// it exists. True when the report may go to path.
bool mayReplace(QWidget* parent, const QString& path)
{
    const QFileInfo file(path);
    // A folder is never replaced: writing there fails and says so.
    if (!file.exists() || file.isDir())
        return true;
    QMessageBox box(QMessageBox::Question, duduvedoTest::tr("Save as PDF"),
                    duduvedoTest::tr("%1 already exists.\nDo you want to replace it?")
                        .arg(QDir::toNativeSeparators(file.absoluteFilePath())),
                    QMessageBox::Yes | QMessageBox::No, parent);
    box.setDefaultButton(QMessageBox::No);
    return askQuestion(box) == QMessageBox::Yes;
}

} // namespace

void duduvedoTest::OnClickedPreviewButton()
{
    prepareReport();
    const auto done = qScopeGuard([this] { releaseReport(); });
    // The report goes to the name completed with ".pdf", which the dialog never sees: the
    // dialog would ask about the name as typed, a file that is never touched.
    const QString name = chooseSaveFileName(this, tr("Select a Directory"), QDir::currentPath(), QString(), false);
    if (name.isNull())
        return;
    const QString path = ConicityReport::pdfFileName(name);
    if (!mayReplace(this, path))
        return;
    // Whatever keeps the report from being written (its template, its data, the file)
    // must not pass for a saved report.
    if (!report->printPDF(path, true)) {
        // A render the user cancelled leaves no reason and needs no message.
        if (!report->errorString().isEmpty())
            QMessageBox::critical(this, tr("Write error"),
                                  tr("The report could not be written:\n%1\n\n%2").arg(path, report->errorString()));
        return;
    }
    warnAboutWhatIsMissing(this, *report);
    // Without a viewer to show it, the user would not know where the report went.
    if (!report->viewerOpened())
        QMessageBox::information(this, tr("Report saved"),
                                 tr("No viewer could be opened for the report. It was saved as:\n%1")
                                     .arg(QDir::toNativeSeparators(QFileInfo(path).absoluteFilePath())));
}

void duduvedoTest::onClickedPrint()
{
    prepareReport();
    const auto done = qScopeGuard([this] { releaseReport(); });
    // A preview the user closed is no failure: it leaves no reason, and what it showed
    // may have had parts missing all the same.
    if (!report->printExec(true, false, QString()) && !report->errorString().isEmpty())
        QMessageBox::critical(this, tr("Print error"), tr("The report could not be printed:\n%1").arg(report->errorString()));
    else
        warnAboutWhatIsMissing(this, *report);
}

void duduvedoTest::prepareReport()
{
    // Every action starts from a fresh report.
    releaseReport();
    reportFields = new ConicityReport(dataFolder());
    reportFields->setForm(reportForm());
    reportFields->setResultTable(resultTable);
    reportFields->writePlotImages(ui.widget, ui.widget_2, ui.widget_4, ui.widget_3);
    report = reportFields->createReport(this);
    reportFields->setParent(report);
    connect(report, &ReportEngine::setValue, this, &duduvedoTest::setValue);
    connect(report, &ReportEngine::setValueImage, this, &duduvedoTest::setValueImage);
}

void duduvedoTest::releaseReport()
{
    // A finished report would only hold its template, with its decoded pictures, while the
    // program waits for the next action.
    delete report;
    report = nullptr;
    reportFields = nullptr;
}

ConicityReportForm duduvedoTest::reportForm() const
{
    ConicityReportForm form;
    form.operatorName = ui.NameEdit->text();
    form.company = ui.CompanyEdit->text();
    form.fileName = ui.FilenameEdit->text();
    form.resultFilePath = ui.resultFileEdit->text();
    form.leftRollingRadius = ui.leftRollSpin->text();
    form.rightRollingRadius = ui.rightRollSpin->text();
    form.trackGauge = ui.gaugeSpin->text();
    form.backToBack = ui.distanceSpin->text();
    form.railType = ui.railType->currentText();
    form.wheelType = ui.wheelType->currentText();
    form.leftRailInclination = ui.dsInclLRail->text();
    form.rightRailInclination = ui.dsInclRRail->text();
    return form;
}

void duduvedoTest::setValue(int& recNo, QString& paramName, QVariant& paramValue, int reportPage)
{
    if (reportFields)
        reportFields->setValue(recNo, paramName, paramValue, reportPage);
}

void duduvedoTest::setValueImage(int& recNo, QString& paramName, QImage& paramValue, int reportPage)
{
    if (reportFields)
        reportFields->setValueImage(recNo, paramName, paramValue, reportPage);
}
