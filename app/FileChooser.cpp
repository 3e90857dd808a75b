#include "FileChooser.h"

#include <QFileDialog>

namespace {

FileChooser& installedChooser()
{
    static FileChooser chooser;
    return chooser;
}

} // namespace

QStringList chooseFiles(QFileDialog& dialog)
{
    if (const FileChooser& chooser = installedChooser())
        return chooser(dialog);
    if (dialog.exec() != QDialog::Accepted)
        return {};
    return dialog.selectedFiles();
}

QString chooseSaveFileName(QWidget* parent, const QString& caption, const QString& directory, const QString& filter)
{
    QFileDialog dialog(parent, caption, directory, filter);
    dialog.setAcceptMode(QFileDialog::AcceptSave);
    dialog.setFileMode(QFileDialog::AnyFile);
    return chooseFiles(dialog).value(0);
}

FileChooser setFileChooser(FileChooser chooser)
{
    FileChooser previous = std::move(installedChooser());
    installedChooser() = std::move(chooser);
    return previous;
}
