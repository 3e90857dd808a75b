/*
 * Drives the calculation dialog's Save-as-PDF and Print buttons end to end, then checks the files
 * written, the message boxes shown, the print preview and the PDF viewer. Before each test, init
 * makes a temporary user home and a temporary output folder and makes that folder current. Each
 * test then installs or writes report.xml in the home's data folder, builds a duduvedoTest,
 * calculates, and clicks a button. Modal dialogs are answered by helpers from the support headers.
 * FileDialogAnswer supplies the save name, and PrintDialogAnswer supplies the print target.
 * ModalCloser records the boxes it sees and hands each modal to a callback: answerModal,
 * PreviewWatch or a lambda. m_viewer.opened collects the URLs the program asks to have shown.
 */
#include "AppTestSupport.h"
#include "ReportTestSupport.h"

#include "duduvedoTest.h"
#include "report/ReportEngine.h"
#include "report/ReportPreview.h"

#include <QComboBox>
#include <QDoubleSpinBox>
#include <QGuiApplication>
#include <QImage>
#include <QLabel>
#include <QLineEdit>
#include <QPointer>
#include <QPushButton>
#include <QScopeGuard>
#include <QScrollArea>
#include <QScrollBar>
#include <QTableWidget>
#include <QTemporaryDir>
#include <QtTest>

#include <memory>

namespace {

// What the print preview showed before it was closed.
struct PreviewSeen
{
    // Whether the preview was visible when it reached the closer; pageCount stays -1 if no preview
    // was seen.
    bool shown = false;
    int pageCount = -1;
    // The line above the sheets that tells what they lack; empty when none shows.
    QString warning;
};

// A warning label that exists but is hidden counts as no warning, so a preview with nothing
// missing yields an empty string.
QString shownWarning(const ReportPreview& preview)
{
    auto* line = preview.findChild<QLabel*>(QStringLiteral("warning"));
    return line && line->isVisible() ? line->text() : QString();
}

// The save dialog is answered by a FileDialogAnswer; this closes the rest.
void answerModal(QWidget* modal, PreviewSeen* preview)
{
    // The preview's state is noted only when a PreviewSeen is given; the preview is then rejected
    // so the click that opened it can return.
    if (auto* previewDialog = qobject_cast<ReportPreview*>(modal)) {
        if (preview) {
            preview->shown = previewDialog->isVisible();
            preview->pageCount = previewDialog->pageCount();
            preview->warning = shownWarning(*previewDialog);
        }
        previewDialog->reject();
        return;
    }
    // Any other dialog is rejected.
    if (auto* dialog = qobject_cast<QDialog*>(modal))
        dialog->reject();
}

// Answers every modal as answerModal does, but presses the given button of the print preview,
// noting what the preview said and how many boxes had shown before it closed.
struct PreviewWatch
{
    // The lambda keeps this and reads closer.boxes when a modal arrives, so the watch must stay
    // where it was built while the closer runs.
    explicit PreviewWatch(const QString& button)
        : closer([this, button](QWidget* modal) {
            if (auto* preview = qobject_cast<ReportPreview*>(modal)) {
                // Counts the boxes recorded before the preview is handled; tests expect 0 to show
                // that the summary box comes only after the preview.
                boxesBeforeClosing = closer.boxes.size();
                warning = shownWarning(*preview);
                // A failed QVERIFY here returns from the lambda only, and the test function
                // records the failure.
                QVERIFY(pressPreviewButton(preview, qPrintable(button)));
                // True when pressing the button hid the preview.
                closed = !preview->isVisible();
                return;
            }
            answerModal(modal, nullptr);
        })
    {
    }

    int boxesBeforeClosing = -1;
    QString warning;
    bool closed = false;
    ModalCloser closer;
};

// The plot exactly as it is written into its report image.
QImage plotImage(QCustomPlot* plot, const QSize& size)
{
    // Converting to RGB32 gives the same pixel format that fileImage produces, so the two images
    // can be compared with ==.
    return plot->toPixmap(size.width(), size.height(), 1.0).toImage().convertToFormat(QImage::Format_RGB32);
}

QImage fileImage(const QString& path)
{
    return QImage(path).convertToFormat(QImage::Format_RGB32);
}

QList<ReportEngine*> reportsOf(QObject& dialog)
{
    // Only direct children are returned, so an engine counts only while the dialog itself holds
    // it.
    return dialog.findChildren<ReportEngine*>(QString(), Qt::FindDirectChildrenOnly);
}

// Where the dark bar of a page footer lies on a sheet as the preview shows it: its top and
// bottom as fractions of the sheet's height and its left edge as a fraction of its width;
// all -1 when no bar shows in the lower half of the sheet.
struct BarSeen
{
    double top = -1;
    double bottom = -1;
    double left = -1;
};

// Scans the rows of the lower half. A row belongs to the bar when at least half of its pixels have
// a gray value below 80, which thin text rows cannot reach. The first such row sets top and left
// (left is the first dark pixel), and each later one moves bottom past itself. For a portrait
// sheet whose footer spans 1108..1148 of 1188 units, this gives top ≈ 0.933 and bottom ≈ 0.966.
BarSeen footerBar(const QImage& sheet)
{
    BarSeen bar;
    for (int y = sheet.height() / 2; y < sheet.height(); ++y) {
        int dark = 0;
        int first = -1;
        for (int x = 0; x < sheet.width(); ++x) {
            if (qGray(sheet.pixel(x, y)) < 80) {
                ++dark;
                first = first < 0 ? x : first;
            }
        }
        if (dark < sheet.width() / 2)
            continue;
        if (bar.top < 0) {
            bar.top = double(y) / sheet.height();
            bar.left = double(first) / sheet.width();
        }
        bar.bottom = double(y + 1) / sheet.height();
    }
    return bar;
}

// A page definition with a heading and a footer that is a black bar across the page's body.
QString sheetDefinition(const QString& attributes, const QString& heading, int bodyWidth)
{
    // %1 takes the Report attributes, %2 the title text, and %3 the footer rectangle's width. The
    // second arg() fills %3 after the first arg() has filled %1 and %2.
    return QStringLiteral(R"t(<Report %1><ReportBand type="ReportTitle" height="40"><TContainerField left="0" top="0" )t"
                          R"t(width="700" height="40" value="%2"/></ReportBand>)t"
                          R"t(<ReportBand type="PageFooter" height="40"><TContainerField type="reactangle" left="0" )t"
                          R"t(top="0" width="%3" height="40" backgroundColor="rgba(0,0,0,255)" )t"
                          R"t(borderColor="rgba(0,0,0,255)"/></ReportBand></Report>)t")
        .arg(attributes, heading)
        .arg(bodyWidth + 1);
}

} // namespace

class ReportOutputTest : public QObject
{
    Q_OBJECT

private slots:
    void init();
    void cleanup();

    void savesTheCalculationAsPdf_data();
    void savesTheCalculationAsPdf();
    void completedNameIsReplacedOnlyWhenConfirmed_data();
    void completedNameIsReplacedOnlyWhenConfirmed();
    void savedPdfIsShownOrItsPathIsTold_data();
    void savedPdfIsShownOrItsPathIsTold();
    void cancelledSaveWritesOnlyThePlotImages();
    void unwritableReportIsReported();
    void printShowsThePreview();
    void previewShowsEachSheetOnItsOwnPaper_data();
    void previewShowsEachSheetOnItsOwnPaper();
    void missingTemplateRendersNothing_data();
    void missingTemplateRendersNothing();
    void unreadableDataIsReported_data();
    void unreadableDataIsReported();
    void eachActionMakesAFreshReport();
    void failedScriptsAreShownOnce_data();
    void failedScriptsAreShownOnce();
    void cutBandsAreShownOnce_data();
    void cutBandsAreShownOnce();

private:
    void installTemplate();
    // Calculates with the form's defaults; the report buttons are enabled afterwards.
    void calculate(duduvedoTest& dialog);
    void click(duduvedoTest& dialog, const char* button);

    // Both folders are replaced for each test row and deleted in cleanup.
    std::unique_ptr<TempUserHome> m_home;
    std::unique_ptr<QTemporaryDir> m_out;
    // The current folder before init changed it, restored in cleanup.
    QString m_workingFolder;
    ViewerCatcher m_viewer;
};

void ReportOutputTest::init()
{
    // Qt Test calls init before every data row, so each row gets an empty home and output folder.
    m_home = std::make_unique<TempUserHome>();
    QVERIFY(m_home->isValid());
    m_out = std::make_unique<QTemporaryDir>();
    QVERIFY(m_out->isValid());
    // The save dialog starts in the working folder: keep it to this test's own.
    m_workingFolder = QDir::currentPath();
    // Making the output folder current puts the save dialog's start folder inside it.
    QVERIFY(QDir::setCurrent(m_out->path()));
    // m_viewer lives across tests, so the URLs from the previous test are dropped.
    m_viewer.opened.clear();
}

void ReportOutputTest::cleanup()
{
    // Undoes setPresent(false) from the no-viewer row.
    m_viewer.setPresent(true);
    // The temporary folder is left before it is deleted.
    QDir::setCurrent(m_workingFolder);
    m_out.reset();
    m_home.reset();
}

void ReportOutputTest::installTemplate()
{
    // QFile::copy does not overwrite, so this relies on the fresh home made by init.
    QVERIFY(QFile::copy(programReportTemplate(), m_home->dataFolder() + "/report.xml"));
}

void ReportOutputTest::calculate(duduvedoTest& dialog)
{
    click(dialog, "calcButton");
    QVERIFY(dialog.findChild<QPushButton*>("pbToPDF")->isEnabled());
    QVERIFY(dialog.findChild<QPushButton*>("PrintButton")->isEnabled());
}

void ReportOutputTest::click(duduvedoTest& dialog, const char* button)
{
    QTest::mouseClick(dialog.findChild<QPushButton*>(button), Qt::LeftButton);
}

void ReportOutputTest::savesTheCalculationAsPdf_data()
{
    // Typed name from the save dialog and the file name expected on disk; ".pdf" is added only
    // when no PDF extension is present, in any letter case.
    QTest::addColumn<QString>("chosen");
    QTest::addColumn<QString>("written");

    QTest::newRow("plain name") << "out" << "out.pdf";
    QTest::newRow("name with the extension") << "mine.pdf" << "mine.pdf";
    QTest::newRow("extension in capitals") << "BIG.PDF" << "BIG.PDF";
}

void ReportOutputTest::savesTheCalculationAsPdf()
{
    QFETCH(QString, chosen);
    QFETCH(QString, written);
    installTemplate();
    FileDialogAnswer save(m_out->filePath(chosen));
    ModalCloser closer;
    duduvedoTest dialog;
    calculate(dialog);

    click(dialog, "pbToPDF");

    QVERIFY2(closer.boxes.isEmpty(), qPrintable(firstBox(closer)));
    QVERIFY(save.shown());
    QCOMPARE(save.caption, QStringLiteral("Select a Directory"));
    QCOMPARE(save.acceptMode, QFileDialog::AcceptSave);
    // The dialog starts in the current folder, which init set to the output folder.
    QCOMPARE(save.directory, QDir(m_out->path()).absolutePath());
    const QString pdf = m_out->filePath(written);
    QVERIFY(QFile::exists(pdf));
    // Only the PDF lands in the output folder; the plot images go to the home's data folder.
    QCOMPARE(QDir(m_out->path()).entryList(QDir::Files), QStringList{written});
    QCOMPARE(m_viewer.opened, QList<QUrl>{QUrl::fromLocalFile(pdf)});

    // Images 1 to 3 share one size; image 4 is wider and lower.
    const QSize sizes[] = {QSize(380, 350), QSize(380, 350), QSize(380, 350), QSize(713, 307)};
    for (int number = 1; number <= 4; ++number) {
        const QString image = m_home->dataFolder() + QStringLiteral("/image%1.png").arg(number);
        QCOMPARE(QImage(image).size(), sizes[number - 1]);
    }
    // All four plot images are embedded in the PDF.
    QCOMPARE(pdfImageCount(pdf), 4);

    // The form's texts as the user sees them.
    const QString text = pdfText(pdf);
    // Spin boxes are read through text() so the values carry the formatting the user sees.
    QStringList shown;
    for (const char* edit : {"NameEdit", "CompanyEdit", "FilenameEdit"})
        shown << dialog.findChild<QLineEdit*>(edit)->text();
    for (const char* spin : {"leftRollSpin", "rightRollSpin", "gaugeSpin", "distanceSpin", "dsInclLRail", "dsInclRRail"})
        shown << dialog.findChild<QDoubleSpinBox*>(spin)->text();
    for (const char* list : {"railType", "wheelType"})
        shown << dialog.findChild<QComboBox*>(list)->currentText();
    shown << QStringLiteral("Result.csv");
    QCOMPARE(shown.mid(0, 3), QStringList({"Dorin VK", "KORVAN", "Appendix 3.1.1"}));
    // Indexes 9 and 10 are the two combo boxes, after the 3 line edits and 6 spin boxes.
    QCOMPARE(shown.mid(9, 2), QStringList({"60E1", "S1002"}));
    for (const QString& value : shown)
        QVERIFY2(text.contains(value), qPrintable(value));

    // Every fourth point of the conicity curve from the first: number, amplitude, conicity.
    const auto* table = dialog.findChild<QTableWidget*>();
    QVERIFY(table);
    // The 24th record reads row 23 × 4 = 92, so that row must exist.
    QVERIFY(table->rowCount() > 92);
    int from = 0;
    for (int recNo = 0; recNo < 24; ++recNo) {
        const int row = recNo * 4;
        // Formatted with 2 and 4 decimals, as the PDF is expected to print them.
        const QString amplitude = QString::number(table->item(row, 1)->text().toDouble(), 'f', 2);
        const QString conicity = QString::number(table->item(row, 0)->text().toDouble(), 'f', 4);
        // Record number, amplitude and conicity must stand alone on one line; the values are
        // escaped because they contain '.'.
        const QRegularExpression line(QStringLiteral("\\n\\s*%1\\s+%2\\s+%3\\s*\\n")
                                          .arg(recNo + 1)
                                          .arg(QRegularExpression::escape(amplitude),
                                               QRegularExpression::escape(conicity)));
        const QRegularExpressionMatch match = line.match(text, from);
        QVERIFY2(match.hasMatch(), qPrintable(line.pattern()));
        // The next search starts just after this match, so the records must appear in order.
        from = match.capturedStart() + 1;
    }
    // No 25th record is printed.
    QVERIFY(!text.contains(QRegularExpression(QStringLiteral("\\n\\s*25\\s+\\d"))));
}

void ReportOutputTest::completedNameIsReplacedOnlyWhenConfirmed_data()
{
    QTest::addColumn<QStringList>("existing"); // files in the folder before the save
    QTest::addColumn<QString>("chosen");
    QTest::addColumn<QString>("written");
    QTest::addColumn<bool>("asked"); // whether the user is asked about replacing the written file
    // QMessageBox::NoButton stands for the box being dismissed without an answer.
    QTest::addColumn<int>("answer"); // the button of the question box pressed

    const QStringList none;
    const int no = QMessageBox::No;
    const int yes = QMessageBox::Yes;
    QTest::newRow("completed name, No") << QStringList{"big.pdf"} << "big" << "big.pdf" << true << no;
    QTest::newRow("completed name, Yes") << QStringList{"big.pdf"} << "big" << "big.pdf" << true << yes;
    QTest::newRow("completed name, box dismissed")
        << QStringList{"big.pdf"} << "big" << "big.pdf" << true << int(QMessageBox::NoButton);
    // The name as typed is never touched: nobody is asked about it.
    QTest::newRow("typed and completed names exist, No") << QStringList{"big", "big.pdf"} << "big" << "big.pdf" << true << no;
    QTest::newRow("typed and completed names exist, Yes")
        << QStringList{"big", "big.pdf"} << "big" << "big.pdf" << true << yes;
    QTest::newRow("only the typed name exists") << QStringList{"other"} << "other" << "other.pdf" << false << no;
    QTest::newRow("typed name with the extension exists, No") << QStringList{"mine.pdf"} << "mine.pdf" << "mine.pdf" << true << no;
    QTest::newRow("typed name with the extension exists, Yes")
        << QStringList{"mine.pdf"} << "mine.pdf" << "mine.pdf" << true << yes;
    // A name that already ends in .PDF is written as typed, so the question is about that very
    // file.
    QTest::newRow("typed name in capitals exists") << QStringList{"BIG.PDF"} << "BIG.PDF" << "BIG.PDF" << true << no;
    // Nothing exists, so nothing is asked and the new PDF is written.
    QTest::newRow("completed name is new") << none << "big" << "big.pdf" << false << no;
}

void ReportOutputTest::completedNameIsReplacedOnlyWhenConfirmed()
{
    QFETCH(QStringList, existing);
    QFETCH(QString, chosen);
    QFETCH(QString, written);
    QFETCH(bool, asked);
    QFETCH(int, answer);

    // Known content that shows whether a file was replaced.
    const QByteArray earlier("an earlier report\n");
    for (const QString& name : existing) {
        QFile file(m_out->filePath(name));
        QVERIFY(file.open(QIODevice::WriteOnly));
        QCOMPARE(file.write(earlier), qint64(earlier.size()));
    }
    installTemplate();
    FileDialogAnswer save(m_out->filePath(chosen));
    // Answers the replace question with the row's button and records what was asked.
    QuestionAnswer question{QMessageBox::StandardButton(answer)};
    ModalCloser closer;
    duduvedoTest dialog;
    calculate(dialog);

    click(dialog, "pbToPDF");

    QVERIFY(save.shown());
    // One question at most, asked by the program about the file it writes; the save dialog
    // asks none of its own.
    QCOMPARE(save.replaceQuestions, 0);
    QCOMPARE(question.askedCount, asked ? 1 : 0);
    // Nothing else is said, whether the file was kept or replaced.
    QVERIFY2(closer.boxes.isEmpty(), qPrintable(firstBox(closer)));
    const QString pdf = m_out->filePath(written);
    QFile result(pdf);
    QVERIFY(result.open(QIODevice::ReadOnly));
    const QByteArray bytes = result.readAll();
    if (asked) {
        QCOMPARE(question.title, QStringLiteral("Save as PDF"));
        QCOMPARE(question.text,
                 QStringLiteral("%1 already exists.\nDo you want to replace it?").arg(QDir::toNativeSeparators(pdf)));
        QCOMPARE(question.buttons, QMessageBox::Yes | QMessageBox::No);
        QCOMPARE(question.defaultButton, QMessageBox::No);
    }
    // Any answer but Yes, including a dismissed box, keeps the old file and opens no viewer.
    if (asked && answer != QMessageBox::Yes) {
        QCOMPARE(bytes, earlier);
        QVERIFY(m_viewer.opened.isEmpty());
    } else {
        // A replaced or new file starts with the PDF header.
        QVERIFY2(bytes.startsWith("%PDF-"), bytes.left(20).constData());
        QCOMPARE(m_viewer.opened, QList<QUrl>{QUrl::fromLocalFile(pdf)});
    }
    // Every other file is kept as it was.
    for (const QString& name : existing) {
        if (name != written)
            QCOMPARE(fileBytes(m_out->filePath(name)), earlier);
    }
    // The folder must hold exactly the earlier files plus the written one, sorted to match the
    // listing's name order.
    QStringList files = existing;
    if (!files.contains(written))
        files << written;
    files.sort();
    QCOMPARE(QDir(m_out->path()).entryList(QDir::Files), files);
}

void ReportOutputTest::savedPdfIsShownOrItsPathIsTold_data()
{
    QTest::addColumn<bool>("viewer");
    QTest::newRow("viewer opens") << true;
    QTest::newRow("no viewer") << false;
}

void ReportOutputTest::savedPdfIsShownOrItsPathIsTold()
{
    QFETCH(bool, viewer);
    // On other platforms a viewer may really open, so the no-viewer case is checked offscreen
    // only.
    if (!viewer && QGuiApplication::platformName() != QLatin1String("offscreen"))
        QSKIP("Only the offscreen platform is sure to have no viewer");
    // With no viewer present, the program must tell the user the path instead.
    m_viewer.setPresent(viewer);
    installTemplate();
    FileDialogAnswer save(m_out->filePath(QStringLiteral("saved")));
    ModalCloser closer;
    duduvedoTest dialog;
    calculate(dialog);

    click(dialog, "pbToPDF");

    const QString pdf = m_out->filePath(QStringLiteral("saved.pdf"));
    QVERIFY(QFile::exists(pdf));
    if (viewer) {
        QVERIFY2(closer.boxes.isEmpty(), qPrintable(firstBox(closer)));
        QCOMPARE(m_viewer.opened, QList<QUrl>{QUrl::fromLocalFile(pdf)});
        return;
    }
    QVERIFY(m_viewer.opened.isEmpty());
    QCOMPARE(closer.boxes.size(), 1);
    const SeenBox& box = closer.boxes.first();
    QCOMPARE(box.title, QStringLiteral("Report saved"));
    QCOMPARE(box.icon, QMessageBox::Information);
    QCOMPARE(box.buttonCount, 1);
    // The path is the box text's last line, in native separators.
    QCOMPARE(box.text.split(QLatin1Char('\n')).last(), QDir::toNativeSeparators(pdf));
}

void ReportOutputTest::cancelledSaveWritesOnlyThePlotImages()
{
    installTemplate();
    // With no name given, the save dialog is cancelled.
    FileDialogAnswer cancel;
    ModalCloser closer;
    duduvedoTest dialog;
    calculate(dialog);

    click(dialog, "pbToPDF");

    QVERIFY(cancel.shown());
    QVERIFY2(closer.boxes.isEmpty(), qPrintable(firstBox(closer)));
    QVERIFY(m_viewer.opened.isEmpty());
    // The cancelled save leaves the output folder empty.
    QVERIFY(QDir(m_out->path()).entryList(QDir::Files).isEmpty());

    // The images are written before the name is asked for, each from its own plot.
    const struct
    {
        const char* plot;
        int number;
        QSize size;
    } images[] = {
        {"widget", 1, QSize(380, 350)},
        {"widget_2", 2, QSize(380, 350)},
        {"widget_4", 3, QSize(380, 350)},
        {"widget_3", 4, QSize(713, 307)},
    };
    for (const auto& image : images) {
        const QString path = m_home->dataFolder() + QStringLiteral("/image%1.png").arg(image.number);
        // Compared pixel by pixel against the plot rendered at the image's size.
        QVERIFY2(fileImage(path) == plotImage(dialog.findChild<MyPlot*>(image.plot), image.size), image.plot);
    }
}

void ReportOutputTest::unwritableReportIsReported()
{
    installTemplate();
    // The report's file name is taken by a folder.
    QVERIFY(QDir(m_out->path()).mkdir("taken.pdf"));
    FileDialogAnswer save(m_out->filePath("taken"));
    ModalCloser closer;
    duduvedoTest dialog;
    calculate(dialog);

    click(dialog, "pbToPDF");

    QVERIFY(save.shown());
    QCOMPARE(closer.boxes.size(), 1);
    QCOMPARE(closer.boxes.first().title, QStringLiteral("Write error"));
    QVERIFY2(closer.boxes.first().text.contains(m_out->filePath("taken.pdf")), qPrintable(firstBox(closer)));
    QVERIFY(m_viewer.opened.isEmpty());
    // The folder in the way is left as it was.
    QVERIFY(QFileInfo(m_out->filePath("taken.pdf")).isDir());
}

void ReportOutputTest::printShowsThePreview()
{
    installTemplate();
    PreviewSeen preview;
    // The callback notes the preview's state into preview and closes every modal.
    ModalCloser closer([&preview](QWidget* modal) { answerModal(modal, &preview); });
    duduvedoTest dialog;
    calculate(dialog);

    click(dialog, "PrintButton");

    QVERIFY2(closer.boxes.isEmpty(), qPrintable(firstBox(closer)));
    QVERIFY(preview.shown);
    // The program's template lays the calculation out on two pages, with nothing missing.
    QCOMPARE(preview.pageCount, 2);
    QCOMPARE(preview.warning, QString());
    // The plot images are written for printing too.
    for (int number = 1; number <= 4; ++number)
        QVERIFY(QFile::exists(m_home->dataFolder() + QStringLiteral("/image%1.png").arg(number)));
    QVERIFY(m_viewer.opened.isEmpty());
}

void ReportOutputTest::previewShowsEachSheetOnItsOwnPaper_data()
{
    QTest::addColumn<QStringList>("definitions"); // page attributes of each sheet
    QTest::addColumn<QList<bool>>("landscape");

    const QString margins = QStringLiteral(R"t(marginsLeft="40" marginsRight="40" marginsTop="40" marginsBottom="40")t");
    // Template units: the PDF page checks below show 840 × 1188 printed as A4 portrait.
    const QString portrait = QStringLiteral(R"t(pageWidth="840" pageHeight="1188" )t") + margins;
    const QString wide = QStringLiteral(R"t(pageWidth="1188" pageHeight="840" orientation="1" )t") + margins;
    // Portrait sizes with orientation="1" must still show and print as landscape.
    const QString upright = QStringLiteral(R"t(pageWidth="840" pageHeight="1188" orientation="1" )t") + margins;
    QTest::newRow("portrait, then landscape") << QStringList{portrait, wide} << QList<bool>{false, true};
    QTest::newRow("portrait, then landscape written upright") << QStringList{portrait, upright} << QList<bool>{false, true};
    QTest::newRow("landscape, then portrait") << QStringList{wide, portrait} << QList<bool>{true, false};
}

void ReportOutputTest::previewShowsEachSheetOnItsOwnPaper()
{
    QFETCH(QStringList, definitions);
    QFETCH(QList<bool>, landscape);
    // Single words, so the PDF word list holds exactly one word per sheet.
    const QStringList headings{QStringLiteral("Firstsheetheading"), QStringLiteral("Secondsheetheading")};
    QFile report(m_home->dataFolder() + "/report.xml");
    QVERIFY(report.open(QIODevice::WriteOnly));
    report.write(QStringLiteral("<Reports>%1%2</Reports>")
                     .arg(sheetDefinition(definitions.at(0), headings.at(0), landscape.at(0) ? 1108 : 760),
                          sheetDefinition(definitions.at(1), headings.at(1), landscape.at(1) ? 1108 : 760))
                     .toUtf8());
    report.close();

    // What the user sees of each sheet, then prints from the preview into a PDF file.
    const QString printed = m_out->filePath(QStringLiteral("printed.pdf"));
    // Sends printing from the preview into this PDF file.
    PrintDialogAnswer print(printed);
    struct SheetSeen
    {
        int page = 0;
        bool fits = false;
        bool whole = false;
        QSize size;
        BarSeen bar;
    };
    QVector<SheetSeen> seen;
    int pages = 0;
    bool closedByPrinting = false;
    // Looks at the first sheet, moves to the next and looks again, then prints. If the preview is
    // still visible afterwards, it is rejected so the click can return.
    ModalCloser closer([&](QWidget* modal) {
        auto* preview = qobject_cast<ReportPreview*>(modal);
        if (!preview) {
            answerModal(modal, nullptr);
            return;
        }
        pages = preview->pageCount();
        const auto look = [&]() {
            auto* area = preview->findChild<QScrollArea*>();
            QWidget* view = preview->sheetView();
            SheetSeen sheet;
            sheet.page = preview->currentPage();
            sheet.fits = preview->fitsPage();
            // Whole means no scroll bar can move and the sheet fits inside the viewport.
            sheet.whole = area && area->horizontalScrollBar()->maximum() == 0
                && area->verticalScrollBar()->maximum() == 0 && view->width() <= area->viewport()->width()
                && view->height() <= area->viewport()->height();
            sheet.size = view->size();
            sheet.bar = footerBar(view->grab().toImage());
            seen.append(sheet);
        };
        look();
        // The second sheet is looked at only if the next-page button could be pressed.
        if (pressPreviewButton(preview, "nextPage"))
            look();
        pressPreviewButton(preview, "print");
        closedByPrinting = !preview->isVisible();
        if (preview->isVisible())
            preview->reject();
    });
    duduvedoTest dialog;
    calculate(dialog);

    click(dialog, "PrintButton");

    QVERIFY2(closer.boxes.isEmpty(), qPrintable(firstBox(closer)));
    QCOMPARE(pages, 2);
    QCOMPARE(seen.size(), 2);
    for (int index = 0; index < 2; ++index) {
        const SheetSeen& sheet = seen.at(index);
        // Height of the sheet's paper and the footer bar's place on it, in template units.
        const double paperWidth = landscape.at(index) ? 1188 : 840;
        const double paperHeight = landscape.at(index) ? 840 : 1188;
        const QString what = QStringLiteral("sheet %1: %2 x %3, bar %4..%5 from %6")
                                 .arg(index + 1)
                                 .arg(sheet.size.width())
                                 .arg(sheet.size.height())
                                 .arg(sheet.bar.top)
                                 .arg(sheet.bar.bottom)
                                 .arg(sheet.bar.left);
        QCOMPARE(sheet.page, index + 1);
        QVERIFY2(sheet.fits && sheet.whole, qPrintable(what));
        QVERIFY2(qAbs(double(sheet.size.width()) / sheet.size.height() - paperWidth / paperHeight) < 0.01,
                 qPrintable(what));
        // The footer band is 40 high and sits above the 40-unit bottom margin, so the bar should
        // span (H − 80)/H to (H − 40)/H. Portrait gives 1108/1188 ≈ 0.933 to 1148/1188 ≈ 0.966
        // with left at 40/840 ≈ 0.048; landscape gives 760/840 ≈ 0.905 to 800/840 ≈ 0.952 with
        // left at 40/1188 ≈ 0.034.
        QVERIFY2(qAbs(sheet.bar.top - (paperHeight - 80) / paperHeight) < 0.01
                     && qAbs(sheet.bar.bottom - (paperHeight - 40) / paperHeight) < 0.01
                     && qAbs(sheet.bar.left - 40 / paperWidth) < 0.01,
                 qPrintable(what));
    }

    // What is printed from the preview is what it showed.
    QCOMPARE(print.shownCount, 1);
    QVERIFY(closedByPrinting);
    const QVector<QSizeF> sizes = pdfPageSizes(printed);
    QCOMPARE(sizes.size(), 2);
    for (int index = 0; index < 2; ++index) {
        // A4 in PDF points, turned for landscape.
        const QSizeF paper = landscape.at(index) ? QSizeF(842, 595) : QSizeF(595, 842);
        QVERIFY2(nearSize(sizes.at(index), paper), qPrintable(sizeText(sizes)));
    }
    const QVector<PdfWord> words = pdfWords(printed);
    QCOMPARE(words.size(), 2);
    for (int index = 0; index < 2; ++index) {
        QCOMPARE(words.at(index).page, index + 1);
        QCOMPARE(words.at(index).text, headings.at(index));
        // Upright on its sheet.
        QVERIFY(words.at(index).box.width() > 3 * words.at(index).box.height());
    }
}

void ReportOutputTest::missingTemplateRendersNothing_data()
{
    QTest::addColumn<QString>("button");
    QTest::newRow("Save as PDF") << "pbToPDF";
    QTest::newRow("Print") << "PrintButton";
}

void ReportOutputTest::missingTemplateRendersNothing()
{
    QFETCH(QString, button);
    FileDialogAnswer save(m_out->filePath("out"));
    PreviewSeen preview;
    ModalCloser closer([&preview](QWidget* modal) { answerModal(modal, &preview); });
    duduvedoTest dialog;
    calculate(dialog);

    // Qt Test fails the test if either expected debug message is not emitted.
    QTest::ignoreMessage(QtDebugMsg, "Report's file not found");
    QTest::ignoreMessage(QtDebugMsg, QRegularExpression(QStringLiteral("report\\.xml")));
    click(dialog, qPrintable(button));

    // Saving still asks for the name; nothing is rendered either way, and the user is told why.
    QCOMPARE(save.shown(), button == QLatin1String("pbToPDF"));
    QVERIFY(!preview.shown);
    QCOMPARE(closer.boxes.size(), 1);
    QCOMPARE(closer.boxes.first().title, button == QLatin1String("pbToPDF") ? "Write error" : "Print error");
    QVERIFY2(closer.boxes.first().text.contains(m_home->dataFolder() + "/report.xml"), qPrintable(firstBox(closer)));
    QVERIFY(QDir(m_out->path()).entryList(QDir::Files).isEmpty());
    QVERIFY(m_viewer.opened.isEmpty());
    // A failed action releases its report as well.
    QVERIFY(reportsOf(dialog).isEmpty());
}

void ReportOutputTest::unreadableDataIsReported_data()
{
    QTest::addColumn<QString>("button");
    QTest::newRow("Save as PDF") << "pbToPDF";
    QTest::newRow("Print") << "PrintButton";
}

void ReportOutputTest::unreadableDataIsReported()
{
    QFETCH(QString, button);
    QFile report(m_home->dataFolder() + "/report.xml");
    QVERIFY(report.open(QIODevice::WriteOnly));
    // An SQL data source pointing to a database file that does not exist, with a password that
    // must never be shown to the user.
    report.write(QStringLiteral(R"t(<Reports><Report pageWidth="840" pageHeight="1188">)t"
                                R"t(<DataSource type="SQL" dbType="QSQLITE" dbName="%1" dbPassword="Secret-77">SELECT 1)t"
                                R"t(</DataSource><ReportBand type="MasterData" height="40"><TContainerField value="[y]"/>)t"
                                R"t(</ReportBand></Report></Reports>)t")
                     .arg(m_out->filePath("missing.sqlite"))
                     .toUtf8());
    report.close();
    FileDialogAnswer save(m_out->filePath("out"));
    PreviewSeen preview;
    ModalCloser closer([&preview](QWidget* modal) { answerModal(modal, &preview); });
    duduvedoTest dialog;
    calculate(dialog);

    click(dialog, qPrintable(button));

    QVERIFY(!preview.shown);
    QCOMPARE(closer.boxes.size(), 1);
    QCOMPARE(closer.boxes.first().title, button == QLatin1String("pbToPDF") ? "Write error" : "Print error");
    // The box names the database file.
    QVERIFY2(closer.boxes.first().text.contains(m_out->filePath("missing.sqlite")), qPrintable(firstBox(closer)));
    QVERIFY2(!closer.boxes.first().text.contains("Secret-77"), qPrintable(firstBox(closer)));
    // The output folder stays empty, so opening the missing database must not create its file
    // either.
    QVERIFY(QDir(m_out->path()).entryList(QDir::Files).isEmpty());
    QVERIFY(m_viewer.opened.isEmpty());
}

void ReportOutputTest::eachActionMakesAFreshReport()
{
    installTemplate();
    duduvedoTest dialog;
    // No report exists until an action makes one.
    QVERIFY(reportsOf(dialog).isEmpty());
    calculate(dialog);
    // Seen while the action asks for a file name or shows its preview.
    QList<QPointer<ReportEngine>> seen;
    // Exactly one loaded report with 24 records must exist while the action waits on the user.
    const auto look = [&] {
        const QList<ReportEngine*> reports = reportsOf(dialog);
        QCOMPARE(reports.size(), 1);
        QVERIFY(reports.first()->isLoaded());
        QCOMPARE(reports.first()->recordCount, QList<int>{24});
        seen << reports.first();
    };
    // Replaces the file dialog with a function that looks at the report and cancels; the scope
    // guard restores the previous chooser even when a check fails.
    const FileChooser previousChooser = setFileChooser([&](QFileDialog&) {
        look();
        return QStringList();
    });
    const auto restore = qScopeGuard([&] { setFileChooser(previousChooser); });
    ModalCloser closer([&](QWidget* modal) {
        if (qobject_cast<ReportPreview*>(modal))
            look();
        answerModal(modal, nullptr);
    });

    // Print, save, and print again: each action must make its own report and release it.
    for (const char* button : {"PrintButton", "pbToPDF", "PrintButton"}) {
        const int before = seen.size();
        click(dialog, button);
        QCOMPARE(seen.size(), before + 1);
        // Its work done, the report is released with its template and pictures.
        QVERIFY(reportsOf(dialog).isEmpty());
        // A null QPointer shows the engine was deleted, not just detached from the dialog.
        QVERIFY(seen.last().isNull());
    }
}

void ReportOutputTest::failedScriptsAreShownOnce_data()
{
    QTest::addColumn<QString>("button");
    QTest::addColumn<QString>("inPreview"); // the preview's button the user presses, if it shows
    QTest::newRow("Save as PDF") << "pbToPDF" << QString();
    QTest::newRow("Print from the preview") << "PrintButton" << "print";
    QTest::newRow("Preview closed") << "PrintButton" << "close";
}

void ReportOutputTest::failedScriptsAreShownOnce()
{
    QFETCH(QString, button);
    QFETCH(QString, inPreview);
    // The title's script and the script of each of the 24 records fail.
    QFile report(m_home->dataFolder() + "/report.xml");
    QVERIFY(report.open(QIODevice::WriteOnly));
    report.write(QStringLiteral(R"t(<Reports><Report pageWidth="840" pageHeight="1188">)t"
                                R"t(<ReportBand type="ReportTitle" height="20"><TContainerField width="400" height="20" )t"
                                R"t(value="title &lt;1 +&gt;"/></ReportBand>)t"
                                R"t(<ReportBand type="MasterData" height="20"><TContainerField width="400" height="20" )t"
                                R"t(value="[y] &lt;[y] +&gt;"/></ReportBand></Report></Reports>)t")
                     .toUtf8());
    report.close();
    FileDialogAnswer save(m_out->filePath("out"));
    const QString printed = m_out->filePath("printed.pdf");
    PrintDialogAnswer print(printed);
    // For Save as PDF no preview shows, so the empty button name is never used.
    PreviewWatch watch(inPreview);
    const ModalCloser& closer = watch.closer;
    duduvedoTest dialog;
    calculate(dialog);

    click(dialog, qPrintable(button));

    // The report is there all the same, and the user is told once in a box, after the preview,
    // what is missing and why; the preview itself says so while the user looks at it, before
    // anything is printed.
    if (button == QLatin1String("pbToPDF")) {
        QVERIFY(QFile::exists(m_out->filePath("out.pdf")));
        QCOMPARE(m_viewer.opened, QList<QUrl>{QUrl::fromLocalFile(m_out->filePath("out.pdf"))});
    } else {
        QVERIFY(watch.closed);
        // The preview's own warning shows before any box appears.
        QCOMPARE(watch.boxesBeforeClosing, 0);
        QVERIFY2(watch.warning.startsWith(QLatin1String("Scripts failed in 25 part(s) of the report; those parts are "
                                                         "empty or unstyled. The first: report.xml, page 1, "
                                                         "ReportTitle band, field 1 "))
                     && watch.warning.contains(QLatin1String("SyntaxError")),
                 qPrintable(watch.warning));
        // The print dialog appears only when the user prints from the preview.
        QCOMPARE(print.shownCount, inPreview == QLatin1String("print") ? 1 : 0);
        QCOMPARE(QFile::exists(printed), inPreview == QLatin1String("print"));
    }
    QCOMPARE(closer.boxes.size(), 1);
    QCOMPARE(closer.boxes.first().title, QStringLiteral("Report scripts"));
    QCOMPARE(closer.boxes.first().buttonCount, 1);
    QVERIFY2(closer.boxes.first().text.contains(QLatin1String("25 part(s)")), qPrintable(firstBox(closer)));
    // The first failure is found by the template's name, the page as the report numbers it
    // and the field's place in its band, counted from 1 like the pages.
    QVERIFY2(closer.boxes.first().text.contains(QLatin1String("The first: report.xml, page 1, ReportTitle band, field 1 "))
                 && closer.boxes.first().text.contains(QLatin1String("SyntaxError")),
             qPrintable(firstBox(closer)));
}

void ReportOutputTest::cutBandsAreShownOnce_data()
{
    QTest::addColumn<QString>("button");
    QTest::addColumn<QString>("inPreview"); // the preview's button the user presses, if it shows
    QTest::addColumn<bool>("failingTitle"); // a script fails in the title too
    QTest::newRow("Save as PDF") << "pbToPDF" << QString() << false;
    QTest::newRow("Print from the preview") << "PrintButton" << "print" << false;
    QTest::newRow("Preview closed") << "PrintButton" << "close" << false;
    QTest::newRow("Save as PDF with a failed script") << "pbToPDF" << QString() << true;
    QTest::newRow("Preview with a failed script") << "PrintButton" << "close" << true;
}

void ReportOutputTest::cutBandsAreShownOnce()
{
    QFETCH(QString, button);
    QFETCH(QString, inPreview);
    QFETCH(bool, failingTitle);
    // Each of the 24 records is higher than a page: each is cut at the bottom margin.
    QFile report(m_home->dataFolder() + "/report.xml");
    QVERIFY(report.open(QIODevice::WriteOnly));
    report.write(QStringLiteral(R"t(<Reports><Report pageWidth="840" pageHeight="1188" marginsLeft="40" )t"
                                R"t(marginsRight="40" marginsTop="40" marginsBottom="40">%1)t"
                                R"t(<ReportBand type="MasterData" height="2000"><TContainerField width="400" )t"
                                R"t(height="20" value="[y]"/></ReportBand></Report></Reports>)t")
                     .arg(failingTitle ? QStringLiteral(R"t(<ReportBand type="ReportTitle" height="20"><TContainerField )t"
                                                        R"t(width="400" height="20" value="title &lt;1 +&gt;"/></ReportBand>)t")
                                       : QString())
                     .toUtf8());
    report.close();
    FileDialogAnswer save(m_out->filePath("out"));
    const QString printed = m_out->filePath("printed.pdf");
    PrintDialogAnswer print(printed);
    PreviewWatch watch(inPreview);
    const ModalCloser& closer = watch.closer;
    duduvedoTest dialog;
    calculate(dialog);

    click(dialog, qPrintable(button));

    // How many bands were cut, and where the first is with what of it is missing; after the
    // failed scripts where there are some. The preview says it while the user looks at it.
    // Below the title the first record goes to a page of its own.
    const QString first = QStringLiteral("The first: report.xml, page %1, MasterData band: the band is 500 mm high but "
                                         "the page has room for 277 mm of it; its lower 223 mm are not printed")
                              .arg(failingTitle ? 2 : 1);
    const QString count = QStringLiteral("24 band(s) did not fit on their page and are cut at its end; what lies below "
                                         "is not printed.");
    if (button == QLatin1String("pbToPDF")) {
        QVERIFY(QFile::exists(m_out->filePath("out.pdf")));
    } else {
        QVERIFY(watch.closed);
        QCOMPARE(watch.boxesBeforeClosing, 0);
        // The preview joins the count and the first cut with a space; the box below joins them
        // with a blank line.
        QVERIFY2(watch.warning.endsWith(count + QLatin1Char(' ') + first), qPrintable(watch.warning));
        // The script failure leads the warning only when the title's script fails.
        QCOMPARE(watch.warning.startsWith(QLatin1String("Scripts failed in 1 part(s)")), failingTitle);
        QCOMPARE(QFile::exists(printed), inPreview == QLatin1String("print"));
    }
    QCOMPARE(closer.boxes.size(), 1);
    QCOMPARE(closer.boxes.first().title, QStringLiteral("Report incomplete"));
    QCOMPARE(closer.boxes.first().buttonCount, 1);
    QVERIFY2(closer.boxes.first().text.endsWith(count + QStringLiteral("\n\n") + first), qPrintable(firstBox(closer)));
    QCOMPARE(closer.boxes.first().text.startsWith(QLatin1String("Scripts failed in 1 part(s)")), failingTitle);
}

QTEST_MAIN(ReportOutputTest)
#include "ReportOutputTest.moc"
