#pragma once
// Shared by both libraries and the program: how a save replaces a whole file.

#include <QByteArray>
#include <QFile>
#include <QFileInfo>
#include <QIODevice>
#include <QSaveFile>
#include <QString>

namespace kvcommon {

// Every byte or false; a short write is retried until the device refuses.
inline bool writeAll(QIODevice& out, const char* data, qint64 size)
{
    qint64 done = 0;
    while (done < size) {
        const qint64 n = out.write(data + done, size - done);
        if (n <= 0)
            return false;
        done += n;
    }
    return true;
}

inline bool writeAll(QIODevice& out, const QByteArray& bytes)
{
    return writeAll(out, bytes.constData(), bytes.size());
}

// Writes path anew through a temporary beside it that replaces the file only once
// every byte is on disk: on any failure the previous file stays as it was.
// write(QFileDevice&) puts out the contents and returns false when it could not;
// it may instead write through the device's handle(), when it writes nothing
// through the device itself.
// Where no temporary can be made beside the target but the target itself may be
// written (a folder the user may not create files in), the file is written in
// place, as a plain write would be; a failure can then leave it cut short.
// error, when given, receives the reason of a failure.
// A target that exists but is no regular file (a device, a pipe) is written into
// as it is: replacing it would put a plain file in its place.
template<typename Write>
bool replaceFile(const QString& path, Write&& write, QString* error = nullptr)
{
    const QFileInfo target(path);
    if (target.exists() && !target.isFile() && !target.isDir()) {
        QFile file(path);
        bool written = file.open(QIODevice::WriteOnly | QIODevice::Truncate)
                       && write(static_cast<QFileDevice&>(file)) && file.flush();
        if (written) {
            file.close();
            written = file.error() == QFileDevice::NoError;
        }
        if (!written && error)
            *error = file.errorString();
        return written;
    }

    QSaveFile file(path);
    file.setDirectWriteFallback(true);
    if (!file.open(QIODevice::WriteOnly | QIODevice::Truncate)) {
        if (error)
            *error = file.errorString();
        return false;
    }
    // Qt 5.15's commit() flushes the last buffered bytes in its close() and renames
    // even when that flush fails, so they go out here first, checked.
    if (!write(static_cast<QFileDevice&>(file)) || !file.flush()) {
        if (error)
            *error = file.errorString();
        file.cancelWriting();
        // Releases the temporary; also the only way out that never removes a
        // file written in place.
        file.commit();
        return false;
    }
    if (!file.commit()) {
        if (error)
            *error = file.errorString();
        return false;
    }
    return true;
}

} // namespace kvcommon
