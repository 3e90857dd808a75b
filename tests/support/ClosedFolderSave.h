#pragma once

// A replacing save into a folder closed to new files, as the savers of both libraries are
// tried: the folder takes no temporary beside the file, which is then written over in place.

#include "ChildProcess.h"

#include <QByteArray>
#include <QDir>
#include <QFile>
#include <QString>
#include <QStringList>
#include <QTemporaryDir>

#include <sys/stat.h>

namespace testsupport {

struct ClosedFolderSaves
{
    bool ready = false;       // the files and the folder could be set up
    QByteArray reference;     // what the second contents look like, saved elsewhere
    QByteArray previous;      // the file before: the first contents and a long tail
    bool refused = false;     // the save of the second contents under a 16 KiB size limit failed
    QByteArray afterFailure;  // the file after that
    bool saved = false;       // the save without the limit succeeded
    QByteArray afterSave;     // the file after that
    QStringList files;        // in the folder at the end
};

inline QByteArray wholeFile(const QString& path)
{
    QFile file(path);
    return file.open(QIODevice::ReadOnly) ? file.readAll() : QByteArray();
}

// save(path, contents) writes the first (1) or second (2) contents to path; those must take
// more than 32 KiB. Both saves of the second contents run in a child without the permission
// override, so that root too finds the folder closed.
template<typename Save>
ClosedFolderSaves saveInClosedFolder(Save save)
{
    ClosedFolderSaves result;
    QTemporaryDir dir;
    QTemporaryDir elsewhere;
    const QString path = dir.filePath(QStringLiteral("saved"));
    const QString reference = elsewhere.filePath(QStringLiteral("reference"));
    if (!dir.isValid() || !elsewhere.isValid() || !save(reference, 2) || !save(path, 1))
        return result;
    result.reference = wholeFile(reference);
    QFile longer(path);
    if (result.reference.size() <= 32 * 1024 || !longer.open(QIODevice::Append)
        || longer.write(QByteArray(64 * 1024, 'x')) != 64 * 1024)
        return result;
    longer.close();
    result.previous = wholeFile(path);
    const QByteArray folder = QFile::encodeName(dir.path());
    if (chmod(folder.constData(), 0555) != 0)
        return result;
    result.ready = true;

    result.refused = saveUnderSizeLimit(16 * 1024, [&] { return dropPermissionOverride() && !save(path, 2); }) == 1;
    result.afterFailure = wholeFile(path);
    result.saved = inChild([&] { return dropPermissionOverride() && save(path, 2); }) == 1;
    chmod(folder.constData(), 0700);
    result.afterSave = wholeFile(path);
    result.files = QDir(dir.path()).entryList(QDir::Files);
    return result;
}

} // namespace testsupport
