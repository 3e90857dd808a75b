#include "ReportTestSupport.h"

#include "report/ReportEngine.h"
#include "report/ReportPreview.h"
#include "report/ReportProgress.h"

#include <QApplication>
#include <QLabel>
#include <QPointer>
#include <QProgressDialog>
#include <QPushButton>
#include <QTemporaryDir>
#include <QTimer>
#include <QtTest>

#include <algorithm>
#include <limits>
#include <memory>

namespace {

// Where the progress dialog lies on the screen and how large it is, and where its Cancel
// button lies in it.
struct Shape
{
    QRect dialog;
    QRect cancel;
    bool cancelEnabled = false;
    QString label;
};

Shape shapeOf(const QProgressDialog& dialog)
{
    const QPushButton* cancel = dialog.findChild<QPushButton*>();
    // At the dialog's own Show event its children are not shown yet: what counts is that the
    // button shows with it.
    const bool shown = cancel && cancel->isVisibleTo(&dialog);
    return {dialog.geometry(), shown ? cancel->geometry() : QRect(), shown && cancel->isEnabled(), dialog.labelText()};
}

QString shapeText(const Shape& shape)
{
    const auto rect = [](const QRect& r) {
        return QStringLiteral("%1,%2 %3x%4").arg(r.x()).arg(r.y()).arg(r.width()).arg(r.height());
    };
    return QStringLiteral("dialog %1, Cancel %2 (\"%3\")").arg(rect(shape.dialog), rect(shape.cancel), shape.label);
}

// Every shape the shown progress dialog takes while it lives: whenever the dialog or its
// button is moved or resized, and whenever the test asks.
class ShapeWatch : public QObject
{
public:
    ShapeWatch() { qApp->installEventFilter(this); }
    ~ShapeWatch() override { qApp->removeEventFilter(this); }

    QVector<Shape> shapes;

    void sample()
    {
        for (QWidget* widget : QApplication::topLevelWidgets()) {
            if (auto* dialog = qobject_cast<QProgressDialog*>(widget); dialog && dialog->isVisible())
                shapes.append(shapeOf(*dialog));
        }
    }

    // Empty when every sample has the first one's dialog and Cancel button; else the first
    // that differs.
    QString change() const
    {
        for (const Shape& shape : shapes) {
            if (shape.dialog != shapes.first().dialog || shape.cancel != shapes.first().cancel)
                return shapeText(shapes.first()) + QStringLiteral(" became ") + shapeText(shape);
        }
        return QString();
    }

protected:
    bool eventFilter(QObject* watched, QEvent* event) override
    {
        auto* dialog = qobject_cast<QProgressDialog*>(watched);
        if (!dialog && qobject_cast<QPushButton*>(watched))
            dialog = qobject_cast<QProgressDialog*>(watched->parent());
        if (!dialog)
            return false;
        switch (event->type()) {
        // What is sent before the dialog's Show (the sizes it had while hidden) and its
        // placing in its own show event come before the user sees it.
        case QEvent::Show:
            if (watched == dialog)
                m_showing.insert(dialog);
            break;
        case QEvent::Hide:
            if (watched == dialog)
                m_showing.remove(dialog);
            break;
        case QEvent::Move:
        case QEvent::Resize:
            if (m_showing.contains(dialog) && dialog->isVisible())
                shapes.append(shapeOf(*dialog));
            break;
        default:
            break;
        }
        return false;
    }

private:
    QSet<QObject*> m_showing;
};

// Counts the Hide events of the object it filters.
class HideCounter : public QObject
{
public:
    HideCounter(int* hides, QObject* parent) : QObject(parent), m_hides(hides) {}

protected:
    bool eventFilter(QObject* watched, QEvent* event) override
    {
        if (watched == parent() && event->type() == QEvent::Hide)
            ++*m_hides;
        return false;
    }

private:
    int* m_hides;
};

// What happens to the windows while a report's preview is prepared and opened, in order: the
// progress dialog hides ("hidden"), the owner paints ("owner painted", only once the dialog has
// hidden) and the preview shows ("preview shown", with a progress dialog still visible then
// added as "progress visible"). The preview is closed as soon as it runs.
class PreviewOpening : public QObject
{
public:
    explicit PreviewOpening(QWidget* owner) : m_owner(owner) { qApp->installEventFilter(this); }
    ~PreviewOpening() override { qApp->removeEventFilter(this); }

    QStringList steps;

protected:
    bool eventFilter(QObject* watched, QEvent* event) override
    {
        if (event->type() == QEvent::Hide && qobject_cast<QProgressDialog*>(watched)) {
            steps << QStringLiteral("hidden");
        } else if (event->type() == QEvent::Paint && watched == m_owner && steps.contains(QStringLiteral("hidden"))
                   && !steps.contains(QStringLiteral("owner painted"))) {
            steps << QStringLiteral("owner painted");
        } else if (event->type() == QEvent::Show && qobject_cast<ReportPreview*>(watched)) {
            for (QWidget* widget : QApplication::topLevelWidgets()) {
                if (qobject_cast<QProgressDialog*>(widget) && widget->isVisible())
                    steps << QStringLiteral("progress visible");
            }
            steps << QStringLiteral("preview shown");
            auto* preview = static_cast<ReportPreview*>(watched);
            QTimer::singleShot(0, preview, [preview]() { preview->reject(); });
        }
        return false;
    }

private:
    QWidget* m_owner;
};

QString recordsTemplate(int rows)
{
    return QStringLiteral(R"t(<DataSource type="SQL" dbType="QSQLITE" dbName=":memory:">WITH RECURSIVE c(x) AS )t"
                          R"t((VALUES(1) UNION ALL SELECT x + 1 FROM c WHERE x &lt; %1) SELECT x AS y FROM c</DataSource>)t"
                          R"t(<ReportBand type="MasterData" height="30"><TContainerField width="400" height="30" )t"
                          R"t(value="v=[y] [note]"/></ReportBand>)t")
        .arg(rows);
}

// Records of 30 units on an A4 body of 1108 units: 36 to a page.
int pagesOf(int records)
{
    return (records + 35) / 36;
}

} // namespace

// The progress dialog of a long report keeps its size, and its Cancel button its place, from
// the moment it shows until it closes, whatever its label says.
class ReportProgressTest : public QObject
{
    Q_OBJECT

private slots:
    void init();

    void keepsItsShapeThroughALongReport_data();
    void keepsItsShapeThroughALongReport();
    void keepsItsShapeWhateverTheCounts_data();
    void keepsItsShapeWhateverTheCounts();
    void dialogCancelledStopsOnlyWhatMayStop_data();
    void dialogCancelledStopsOnlyWhatMayStop();
    void closedBeforeThePreviewOpens();

private:
    std::unique_ptr<QTemporaryDir> m_dir;
};

void ReportProgressTest::init()
{
    m_dir = std::make_unique<QTemporaryDir>();
    QVERIFY(m_dir->isValid());
}

void ReportProgressTest::keepsItsShapeThroughALongReport_data()
{
    QTest::addColumn<int>("rows");
    QTest::addColumn<bool>("onPrinter"); // where nothing may be cancelled once the printer prints
    QTest::newRow("40,000 rows as PDF") << 40000 << false;
    QTest::newRow("4,000 rows on a printer") << 4000 << true;
}

void ReportProgressTest::keepsItsShapeThroughALongReport()
{
    QFETCH(int, rows);
    QFETCH(bool, onPrinter);

    QWidget owner;
    ReportEngine engine(&owner);
    engine.setProgressDelay(0);
    QVERIFY(engine.loadReport(writeReportTemplate(*m_dir, recordsTemplate(rows))));
    ShapeWatch watch;
    QSet<QString> labels;
    QObject::connect(&engine, &ReportEngine::setValue, [&](int&, QString&, QVariant&, int) {
        watch.sample();
        if (!watch.shapes.isEmpty())
            labels.insert(watch.shapes.last().label);
    });

    const QString pdf = m_dir->filePath(QStringLiteral("out.pdf"));
    if (onPrinter) {
        QPrinter printer(QPrinter::HighResolution);
        printer.setOutputFormat(QPrinter::PdfFormat);
        printer.setOutputFileName(pdf);
        QVERIFY2(engine.print(&printer), qPrintable(engine.errorString()));
    } else {
        QVERIFY2(engine.printPDF(pdf), qPrintable(engine.errorString()));
    }

    QVERIFY(QFile::exists(pdf));
    // Shown in both passes, and asked at every record of both while it showed.
    QVERIFY2(watch.shapes.size() >= 2 * rows, qPrintable(QString::number(watch.shapes.size())));
    QVERIFY2(watch.change().isEmpty(), qPrintable(watch.change()));
    QVERIFY(!watch.shapes.first().cancel.isEmpty());
    // Both passes showed, and with them labels of different lengths.
    const auto shownWith = [&labels](const QString& start) {
        return std::any_of(labels.begin(), labels.end(), [&start](const QString& label) { return label.startsWith(start); });
    };
    QVERIFY(shownWith(QStringLiteral("Laying out the report: record ")));
    QVERIFY(shownWith(QStringLiteral("Drawing page ")));
    // On the printer the button stays, disabled, once the printer prints.
    QCOMPARE(watch.shapes.first().cancelEnabled, true);
    QCOMPARE(watch.shapes.last().cancelEnabled, !onPrinter);
}

void ReportProgressTest::keepsItsShapeWhateverTheCounts_data()
{
    QTest::addColumn<int>("rows");
    QTest::newRow("40,000 rows") << 40000;
    QTest::newRow("300,000 rows") << 300000;
    QTest::newRow("1,000,000 rows") << 1000000;
    QTest::newRow("the most an int counts") << std::numeric_limits<int>::max();
}

void ReportProgressTest::keepsItsShapeWhateverTheCounts()
{
    QFETCH(int, rows);

    // The labels a report of that many rows shows, from the shortest to the longest; a new
    // pass always shows at once, so alternating the passes shows every one of them.
    QWidget owner;
    ReportProgress progress(&owner, 0);
    ShapeWatch watch;
    QVERIFY(progress.reading(rows));
    auto* dialog = owner.findChild<QProgressDialog*>();
    QVERIFY(dialog);
    QVERIFY(dialog->isVisible());
    QCOMPARE(dialog->labelText(), QStringLiteral("Reading the report's data: %1 rows").arg(rows));
    const int pages = rows == std::numeric_limits<int>::max() ? rows : pagesOf(rows);
    const QList<int> steps{1, 9, 99, 999, rows / 2, rows - 1, rows};
    for (int cancellable = 1; cancellable >= 0; --cancellable) {
        progress.setCancellable(cancellable);
        for (int step : steps) {
            ReportRenderer::Progress measured;
            measured.pass = 0;
            measured.records = step;
            measured.totalRecords = rows;
            QVERIFY(progress.rendering(measured));
            QCOMPARE(dialog->labelText(), QStringLiteral("Laying out the report: record %1 of %2").arg(step).arg(rows));
            watch.sample();
            ReportRenderer::Progress drawn;
            drawn.pass = 1;
            drawn.records = step;
            drawn.totalRecords = rows;
            drawn.page = qMin(step, pages);
            drawn.totalPages = pages;
            QVERIFY(progress.rendering(drawn));
            QCOMPARE(dialog->labelText(), QStringLiteral("Drawing page %1 of %2").arg(drawn.page).arg(pages));
            watch.sample();
        }
    }

    QVERIFY(dialog->isVisible());
    QVERIFY(!watch.shapes.isEmpty());
    QCOMPARE(watch.shapes.first().label, QStringLiteral("Reading the report's data: %1 rows").arg(rows));
    QVERIFY2(watch.change().isEmpty(), qPrintable(watch.change()));
    QVERIFY(!watch.shapes.first().cancel.isEmpty());
    QCOMPARE(watch.shapes.first().cancelEnabled, true);
    QCOMPARE(watch.shapes.last().cancelEnabled, false);
    // Each label fits whole into the dialog.
    auto* label = dialog->findChild<QLabel*>();
    QVERIFY(label);
    for (const QString& text : {QStringLiteral("Laying out the report: record %1 of %1").arg(rows),
                                QStringLiteral("Reading the report's data: %1 rows").arg(rows)})
        QVERIFY2(label->fontMetrics().horizontalAdvance(text) <= label->contentsRect().width(), qPrintable(text));
}

void ReportProgressTest::dialogCancelledStopsOnlyWhatMayStop_data()
{
    QTest::addColumn<bool>("escape");   // else the dialog's own canceled() signal
    QTest::addColumn<bool>("printing"); // else while the report is laid out, before the printer prints
    QTest::newRow("Escape while laid out") << true << false;
    QTest::newRow("canceled() while laid out") << false << false;
    QTest::newRow("Escape while printed") << true << true;
    QTest::newRow("canceled() while printed") << false << true;
}

// Escape, or the dialog's own canceled() signal, cancels a report like the Cancel button; once
// the printer prints, where nothing may be cancelled, neither hides the dialog nor stops the
// printing.
void ReportProgressTest::dialogCancelledStopsOnlyWhatMayStop()
{
    QFETCH(bool, escape);
    QFETCH(bool, printing);

    QWidget owner;
    ReportEngine engine(&owner);
    engine.setProgressDelay(0);
    QVERIFY(engine.loadReport(writeReportTemplate(*m_dir, recordsTemplate(400))));
    // At the first record of the pass (the printer's pass is the one whose Cancel button is
    // disabled), the user cancels the dialog; it is watched at every record after that.
    QPointer<QProgressDialog> cancelled;
    int hides = 0;
    int recordsAfter = 0;
    int hiddenAt = -1;
    int cancelledAt = -1;
    QObject::connect(&engine, &ReportEngine::setValue, [&](int&, QString&, QVariant&, int) {
        if (cancelled) {
            ++recordsAfter;
            if (hiddenAt < 0 && (hides > 0 || !cancelled->isVisible()))
                hiddenAt = recordsAfter;
            if (cancelledAt < 0 && cancelled->wasCanceled())
                cancelledAt = recordsAfter;
            return;
        }
        auto* dialog = qobject_cast<QProgressDialog*>(QApplication::activeModalWidget());
        QPushButton* button = dialog ? dialog->findChild<QPushButton*>() : nullptr;
        if (!dialog || !dialog->isVisible() || !button || button->isEnabled() == printing)
            return;
        cancelled = dialog;
        dialog->installEventFilter(new HideCounter(&hides, dialog));
        if (escape) {
            // Keys go to the active window, as the user's do.
            QCOMPARE(QApplication::activeWindow(), dialog);
            QTest::keyClick(dialog, Qt::Key_Escape);
        } else {
            emit dialog->canceled();
        }
    });

    const QString pdf = m_dir->filePath(QStringLiteral("out.pdf"));
    QPrinter printer(QPrinter::HighResolution);
    printer.setOutputFormat(QPrinter::PdfFormat);
    printer.setOutputFileName(pdf);
    const bool printed = engine.print(&printer);

    QVERIFY2(engine.errorString().isEmpty(), qPrintable(engine.errorString()));
    QVERIFY(cancelled.isNull()); // the dialog was there, and is gone with the report
    if (!printing) {
        QVERIFY(!printed);
        QVERIFY(!QFile::exists(pdf));
        return;
    }
    QVERIFY(printed);
    QVERIFY(QFile::exists(pdf));
    // Cancelled while the first record was drawn on the printer; the other records follow.
    QVERIFY2(recordsAfter > 100, qPrintable(QString::number(recordsAfter)));
    QCOMPARE(hiddenAt, -1);
    QCOMPARE(cancelledAt, -1);
}

// A preview that is slow to paint must not show the progress dialog where it stood: the dialog
// hides, and the window it covered paints again, before the preview shows.
void ReportProgressTest::closedBeforeThePreviewOpens()
{
    QWidget owner;
    owner.resize(800, 600);
    owner.show();
    QVERIFY(QTest::qWaitForWindowExposed(&owner));
    ReportEngine engine(&owner);
    engine.setProgressDelay(0);
    QVERIFY(engine.loadReport(writeReportTemplate(*m_dir, recordsTemplate(400))));
    bool shown = false;
    QObject::connect(&engine, &ReportEngine::setValue, [&shown](int&, QString&, QVariant&, int) {
        auto* progress = qobject_cast<QProgressDialog*>(QApplication::activeModalWidget());
        shown = shown || (progress && progress->isVisible());
    });
    PreviewOpening opening(&owner);

    QCOMPARE(engine.printExec(), false);

    QVERIFY2(engine.errorString().isEmpty(), qPrintable(engine.errorString()));
    QVERIFY(shown);
    QCOMPARE(opening.steps, QStringList({"hidden", "owner painted", "preview shown"}));
}

QTEST_MAIN(ReportProgressTest)
#include "ReportProgressTest.moc"
