#pragma once

#include <QObject>
#include <QPointer>
#include <QString>

class QCustomPlot;
class QDateTime;
class QImage;
class QTableWidget;
class QVariant;
class QWidget;
class ReportEngine;

// The form's texts as the user sees them when a report is made.
struct ConicityReportForm
{
    QString operatorName;         // "value1": NameEdit
    QString company;              // "value2": CompanyEdit
    QString fileName;             // "value3": FilenameEdit
    QString resultFilePath;       // "value9": resultFileEdit; only the file name is printed
    QString leftRollingRadius;    // "value11": leftRollSpin->text()
    QString rightRollingRadius;   // "value12": rightRollSpin->text()
    QString trackGauge;           // "value13": gaugeSpin->text()
    QString backToBack;           // "value14": distanceSpin->text()
    QString railType;             // "value15": railType->currentText()
    QString wheelType;            // "value16": wheelType->currentText()
    QString leftRailInclination;  // "value17": dsInclLRail->text()
    QString rightRailInclination; // "value18": dsInclRRail->text()
};

// What the dialog's "Save as PDF" and "Print" need besides the dialog itself: the plot images
// and the template in the data folder, a report object set up for them, and the answers to
// the report's requests.
//
// Wiring in the dialog (reportFields is a ConicityReport owned by the dialog):
//
//     reportFields->setForm(form);                // the texts of the form's fields
//     reportFields->setResultTable(resultTable);  // null before the first calculation
//     reportFields->writePlotImages(ui.widget, ui.widget_2, ui.widget_4, ui.widget_3);
//     report = reportFields->createReport(this);
//     connect(report, &ReportEngine::setValue, this, &duduvedoTest::setValue);
//     connect(report, &ReportEngine::setValueImage, this, &duduvedoTest::setValueImage);
//     // "Save as PDF": name from the save dialog; a null name means cancelled
//     report->printPDF(ConicityReport::pdfFileName(name), true);
//     // "Print"
//     report->printExec(true, false, QString());
//
// and the dialog's slots setValue and setValueImage hand their arguments on to the slots of
// the same names here (or connect the report to these slots directly).
class ConicityReport : public QObject
{
    Q_OBJECT

public:
    // The report lists every RowStep-th point of the conicity curve, RecordCount of them.
    static constexpr int RecordCount = 24;
    static constexpr int RowStep = 4;

    explicit ConicityReport(const QString& dataFolder, QObject* parent = nullptr);

    void setForm(const ConicityReportForm& form);
    // The dialog's two-column table (conicity, amplitude); not owned. Null before the first
    // calculation.
    void setResultTable(const QTableWidget* table);

    QString dataFolder() const { return m_dataFolder; }
    QString templatePath() const;
    // image1.png .. image4.png in the data folder.
    QString imagePath(int number) const;

    // Renders the four result plots into image1.png (conicity), image2.png (rolling-radius
    // difference), image4.png (contact points) and image3.png (contact angles), replacing
    // earlier ones. A null plot leaves its image as it is. False when an image was not written.
    bool writePlotImages(QCustomPlot* conicity, QCustomPlot* radiusDifference, QCustomPlot* contactAngles,
                         QCustomPlot* contactPoints) const;

    // A new report object owned by parent, with RecordCount records and the data folder's
    // template loaded; a template that cannot be loaded is logged and leaves a report that
    // renders nothing.
    ReportEngine* createReport(QWidget* parent) const;

    // The file a report saved under the user's chosen name goes to: ".pdf" is appended unless
    // the name ends in it already, in any case.
    static QString pdfFileName(const QString& chosenName);
    // The "date" field: "dd.MM.yyyy   h:m:s ".
    static QString dateText(const QDateTime& when);

public slots:
    void setValue(int& recNo, QString& paramName, QVariant& paramValue, int reportPage) const;
    void setValueImage(int& recNo, QString& paramName, QImage& paramValue, int reportPage) const;

private:
    // False when the table holds no item for the record: the field stays unanswered.
    bool tableText(int recNo, int column, QString* text) const;

    QString m_dataFolder;
    ConicityReportForm m_form;
    QPointer<const QTableWidget> m_table;
};
