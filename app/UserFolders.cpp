/*
 * Maps folder numbers to Qt's writable standard locations and builds the program's data paths on
 * them with "/" separators, looking everything up again on each call; an unknown number yields an
 * empty path.
 */
#include "UserFolders.h"

#include <QDir>
#include <QStandardPaths>

QString specialFolderPath(int folder)
{
    QStandardPaths::StandardLocation location;
    switch (folder) {
    case AppDataFolder:
        location = QStandardPaths::GenericDataLocation;
        break;
    case DocumentsFolder:
        location = QStandardPaths::DocumentsLocation;
        break;
    default:
        return QString();
    }
    // writableLocation may name a folder that does not exist yet; native separators become "/" on
    // every platform.
    return QDir::fromNativeSeparators(QStandardPaths::writableLocation(location));
}

QString dataFolder()
{
    // One simultaneous substitution: a '%' in the user's folder name must not
    // be taken for a placeholder.
    return QStringLiteral("%1/%2/%3")
        .arg(specialFolderPath(AppDataFolder), QStringLiteral("KORVAN LLC"), QStringLiteral("Razuridado Dezarevi"));
}

QString dataFolderFile(const QString& relativePath)
{
    return dataFolder() + QLatin1Char('/') + relativePath;
}

QString defaultResultFile()
{
    return specialFolderPath(DocumentsFolder) + QStringLiteral("/Result.csv");
}
