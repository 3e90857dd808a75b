#pragma once

#include <QString>

// Folder numbers understood by specialFolderPath.
enum SpecialFolder
{
    DocumentsFolder = 5,  // the user's documents
    AppDataFolder = 26,   // the per-user application data
};

// Path of a special folder with "/" separators; empty for a number this
// platform does not know. The folder is not created.
QString specialFolderPath(int folder);

// The program's per-user data folder, without a trailing "/". Looked up on
// every call.
QString dataFolder();

// Path of a file inside the program's data folder, relativePath given with
// "/" separators (for example "Data/WheelL.csv"). Looked up on every call.
QString dataFolderFile(const QString& relativePath);

// Default path of the result file, in the documents folder.
QString defaultResultFile();
