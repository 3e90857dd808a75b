#pragma once

// Helpers shared by the widget tests: a throw-away user home with the sample
// data installed, answers to the file dialogs and to the questions about files,
// and a closer for the modal boxes the dialog opens.

#include "FileChooser.h"

#include <QApplication>
#include <QDir>
#include <QFile>
#include <QFileDialog>
#include <QFileInfo>
#include <QMessageBox>
#include <QPushButton>
#include <QTemporaryDir>
#include <QTimer>
#include <QtTest>

#include <functional>

// The sample data that the program's installer puts into the data folder.
inline QString sampleDataDir()
{
    return QStringLiteral(KV_TEST_DATA_DIR "/../../data/Data");
}

inline QString appFixture(const QString& name)
{
    return QStringLiteral(KV_TEST_DATA_DIR "/app/") + name;
}

// The four profile files and the form's path fields that show them, in the same order.
inline const QStringList kProfileFiles{"WheelL.csv", "WheelR.csv", "RailL.csv", "RailR.csv"};
inline const QStringList kPathFields{"leLWheelPath", "leRWheelPath", "leLRailPath", "leRRailPath"};

// Points HOME and the XDG folders at a temporary folder for the life of the
// object, with the data folder and the documents folder created.
class TempUserHome
{
public:
    explicit TempUserHome(bool installSampleData = true)
    {
        qputenv("HOME", dir.path().toLocal8Bit());
        qputenv("XDG_DATA_HOME", (dir.path() + "/share").toLocal8Bit());
        qputenv("XDG_CONFIG_HOME", (dir.path() + "/config").toLocal8Bit());
        QDir().mkpath(dataFolder() + "/Data");
        QDir().mkpath(documentsFolder());
        if (installSampleData) {
            const QDir source(sampleDataDir());
            for (const QString& name : source.entryList(QDir::Files))
                QFile::copy(source.filePath(name), dataFolder() + "/Data/" + name);
        }
    }

    bool isValid() const { return dir.isValid(); }
    QString dataFolder() const { return dir.path() + "/share/KORVAN LLC/Razuridado Dezarevi"; }
    QString dataFile(const QString& name) const { return dataFolder() + "/Data/" + name; }
    QString documentsFolder() const { return dir.path() + "/Documents"; }
    QString path() const { return dir.path(); }

private:
    QTemporaryDir dir;
};

// Answers every file dialog while it lives, without showing it, and keeps what
// the last one was set up to show.
class FileDialogAnswer
{
public:
    // An empty path cancels the dialog.
    explicit FileDialogAnswer(const QString& chosen = QString())
        : chosenPath(chosen)
        , previous(setFileChooser([this](QFileDialog& dialog) { return answer(dialog); }))
    {
    }
    ~FileDialogAnswer() { setFileChooser(std::move(previous)); }
    FileDialogAnswer(const FileDialogAnswer&) = delete;
    FileDialogAnswer& operator=(const FileDialogAnswer&) = delete;

    QString chosenPath;
    int shownCount = 0;
    QString caption;
    QString directory;
    QStringList nameFilters;
    QFileDialog::FileMode fileMode = QFileDialog::AnyFile;
    QFileDialog::AcceptMode acceptMode = QFileDialog::AcceptOpen;
    QFileDialog::ViewMode viewMode = QFileDialog::Detail;
    QFileDialog::Options options;
    // Questions the dialog itself would have asked before it closed: a save dialog that
    // confirms replacing a file asks when the name it returns (completed with its default
    // suffix) names one.
    int replaceQuestions = 0;

    bool shown() const { return shownCount > 0; }

private:
    QStringList answer(QFileDialog& dialog)
    {
        ++shownCount;
        caption = dialog.windowTitle();
        directory = dialog.directory().absolutePath();
        nameFilters = dialog.nameFilters();
        fileMode = dialog.fileMode();
        acceptMode = dialog.acceptMode();
        viewMode = dialog.viewMode();
        options = dialog.options();
        if (chosenPath.isEmpty())
            return {};
        QString returned = chosenPath;
        if (!dialog.defaultSuffix().isEmpty() && QFileInfo(returned).suffix().isEmpty())
            returned += QLatin1Char('.') + dialog.defaultSuffix();
        if (acceptMode == QFileDialog::AcceptSave && !dialog.testOption(QFileDialog::DontConfirmOverwrite)
            && QFileInfo::exists(returned))
            ++replaceQuestions;
        return {returned};
    }

    FileChooser previous;
};

// Answers every question box (a file about to be replaced) while it lives, without showing it,
// and keeps what the boxes asked.
class QuestionAnswer
{
public:
    explicit QuestionAnswer(QMessageBox::StandardButton button)
        : pressed(button), previous(setQuestionAnswerer([this](QMessageBox& box) { return answer(box); }))
    {
    }
    ~QuestionAnswer() { setQuestionAnswerer(std::move(previous)); }
    QuestionAnswer(const QuestionAnswer&) = delete;
    QuestionAnswer& operator=(const QuestionAnswer&) = delete;

    QMessageBox::StandardButton pressed;
    int askedCount = 0;
    QString title;
    QString text;
    QMessageBox::StandardButtons buttons;
    QMessageBox::StandardButton defaultButton = QMessageBox::NoButton;

private:
    int answer(QMessageBox& box)
    {
        ++askedCount;
        title = box.windowTitle();
        text = box.text();
        buttons = box.standardButtons();
        defaultButton = box.standardButton(box.defaultButton());
        return pressed;
    }

    QuestionAnswerer previous;
};

// What a closed message box showed.
struct SeenBox
{
    QString title;
    QString text;
    int buttonCount = 0;
    QMessageBox::Icon icon = QMessageBox::NoIcon;
};

// Create it before the dialog, whose constructor may already show a box.
// Closes every modal window that shows up while it lives: message boxes are
// recorded and answered with OK; other modal windows go to the handler (or
// are rejected when there is none).
class ModalCloser : public QObject
{
public:
    explicit ModalCloser(std::function<void(QWidget*)> handler = nullptr) : otherHandler(std::move(handler))
    {
        connect(&timer, &QTimer::timeout, this, &ModalCloser::closeModal);
        timer.start(20);
    }

    QList<SeenBox> boxes;

private:
    void closeModal()
    {
        QWidget* modal = QApplication::activeModalWidget();
        if (!modal)
            return;
        if (auto* box = qobject_cast<QMessageBox*>(modal)) {
            boxes.append({box->windowTitle(), box->text(), box->buttons().size(), box->icon()});
            if (QAbstractButton* ok = box->button(QMessageBox::Ok))
                ok->click();
            else
                box->done(0);
            return;
        }
        if (otherHandler)
            otherHandler(modal);
        else if (auto* dialog = qobject_cast<QDialog*>(modal))
            dialog->reject();
    }

    QTimer timer;
    std::function<void(QWidget*)> otherHandler;
};

// The first box a closer saw, for a failure message.
inline QString firstBox(const ModalCloser& closer)
{
    return closer.boxes.isEmpty() ? QString() : closer.boxes.first().title + ": " + closer.boxes.first().text;
}
