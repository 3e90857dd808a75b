/*
 * Routes every file dialog and question box through one replaceable hook each, so tests can answer
 * them without showing anything; each setter returns the hook it replaced, for the caller to
 * reinstall.
 */
#include "FileChooser.h"

#include <QFileDialog>
#include <QMessageBox>

namespace {

// Built on first use, so the hook exists whatever order static objects start in.
FileChooser& installedChooser()
{
    static FileChooser chooser;
    return chooser;
}

QuestionAnswerer& installedAnswerer()
{
    static QuestionAnswerer answerer;
    return answerer;
}

} // namespace

QStringList chooseFiles(QFileDialog& dialog)
{
    // An empty std::function tests false, so without a hook the dialog runs modally.
    if (const FileChooser& chooser = installedChooser())
        return chooser(dialog);
    if (dialog.exec() != QDialog::Accepted)
        return {};
    return dialog.selectedFiles();
}

QString chooseSaveFileName(QWidget* parent, const QString& caption, const QString& directory, const QString& filter,
                           bool askToReplace)
{
    QFileDialog dialog(parent, caption, directory, filter);
    dialog.setAcceptMode(QFileDialog::AcceptSave);
    dialog.setFileMode(QFileDialog::AnyFile);
    dialog.setOption(QFileDialog::DontConfirmOverwrite, !askToReplace);
    // value(0) gives an empty string when the list is empty, as on cancel.
    return chooseFiles(dialog).value(0);
}

FileChooser setFileChooser(FileChooser chooser)
{
    FileChooser previous = std::move(installedChooser());
    installedChooser() = std::move(chooser);
    return previous;
}

int askQuestion(QMessageBox& box)
{
    if (const QuestionAnswerer& answerer = installedAnswerer())
        return answerer(box);
    return box.exec();
}

QuestionAnswerer setQuestionAnswerer(QuestionAnswerer answerer)
{
    QuestionAnswerer previous = std::move(installedAnswerer());
    installedAnswerer() = std::move(answerer);
    return previous;
}
