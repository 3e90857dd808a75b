#pragma once

#include <QString>
#include <QStringList>

#include <functional>

class QFileDialog;
class QMessageBox;
class QWidget;

// Every file the program asks the user for is chosen through here, and every question about
// such a file is asked through here.

// Shows a file dialog the caller has set up, modally; the files chosen in it, empty when the
// user cancelled.
QStringList chooseFiles(QFileDialog& dialog);

// The same as QFileDialog::getSaveFileName, through chooseFiles; empty when cancelled. Without
// askToReplace the dialog takes an existing file's name without asking: for a caller that
// writes to another name than the one chosen, and asks about that one itself.
QString chooseSaveFileName(QWidget* parent, const QString& caption, const QString& directory,
                           const QString& filter = QString(), bool askToReplace = true);

// Answers the file dialogs instead of the user until it is replaced; an empty chooser shows
// the dialogs again. Returns the chooser it replaces. Tests answer through this rather than
// by driving a shown dialog, whose own file-information thread would race their answer.
using FileChooser = std::function<QStringList(QFileDialog& dialog)>;
FileChooser setFileChooser(FileChooser chooser);

// Shows a question box the caller has set up, modally; the standard button the user pressed.
int askQuestion(QMessageBox& box);

// Answers the question boxes instead of the user until it is replaced, given the box as it
// would show; an empty answerer shows the boxes again. Returns the answerer it replaces.
using QuestionAnswerer = std::function<int(QMessageBox& box)>;
QuestionAnswerer setQuestionAnswerer(QuestionAnswerer answerer);
