#pragma once
// Shared by both libraries and the program: how a save replaces a whole file.

#include <QByteArray>
#include <QFile>
#include <QFileInfo>
#include <QIODevice>
#include <QSaveFile>
#include <QString>
#include <QTemporaryFile>

#include <algorithm>
#include <cerrno>
#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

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

// The reason for a write or flush that device has just refused, errno having been cleared
// before it. A file that took part of a write before the disk filled up keeps no reason of
// its own (Qt then says "Unknown error"), though the system gave one.
inline QString refusedWriteReason(const QIODevice& device, int code)
{
    return code != 0 ? qt_error_string(code) : device.errorString();
}

// writeAll, with the reason of a failure in *error.
inline bool writeAll(QIODevice& out, const char* data, qint64 size, QString* error)
{
    errno = 0;
    if (writeAll(out, data, size))
        return true;
    *error = refusedWriteReason(out, errno);
    return false;
}

// file.flush(), with the reason of a failure in *error.
inline bool flush(QFileDevice& file, QString* error)
{
    errno = 0;
    if (file.flush())
        return true;
    *error = refusedWriteReason(file, errno);
    return false;
}

namespace detail {

inline int reserveWithPosix(int fd, off_t length)
{
    return posix_fallocate(fd, 0, length);
}

// Writes zeros from byte from up to byte to of the file open at fd: 0, or the errno of the
// write that failed.
inline int writeZeros(int fd, off_t from, off_t to)
{
    static const char zeros[64 * 1024] = {};
    while (from < to) {
        const ssize_t n = ::pwrite(fd, zeros, size_t(std::min<off_t>(sizeof zeros, to - from)), from);
        if (n < 0 && errno == EINTR)
            continue;
        if (n <= 0)
            return n < 0 ? errno : EIO;
        from += n;
    }
    return 0;
}

// Sets room aside for the first length bytes of a file of oldLength bytes by writing zeros
// only where it holds no bytes of its own: in its holes, which read as zeros anyway, and past
// its end. Nothing is read, so a file that may be written but not read is served too. Where
// the file system cannot tell its holes, the file is taken as having none.
inline int reserveByWriting(int fd, off_t oldLength, off_t length)
{
    const off_t kept = std::min(oldLength, length);
    for (off_t at = 0; at < kept;) {
        const off_t hole = ::lseek(fd, at, SEEK_HOLE);
        if (hole < 0 || hole >= kept)
            break;
        off_t data = ::lseek(fd, hole, SEEK_DATA);
        if (data < 0 || data > kept)
            data = kept; // the hole runs to the end
        if (data <= hole)
            break;
        if (const int code = writeZeros(fd, hole, data))
            return code;
        at = data;
    }
    return length > oldLength ? writeZeros(fd, oldLength, length) : 0;
}

// Closes a descriptor on every way out.
struct Descriptor
{
    int fd;
    ~Descriptor()
    {
        if (fd >= 0)
            ::close(fd);
    }
};

} // namespace detail

// Sets room aside on its file system for the first length bytes of the regular file open at
// fd: 0, or the errno that says why it could not. EBADF, EOPNOTSUPP and ENOSYS say that it
// cannot for this file; room is then set aside by writing. Tests put a file system that has
// run out of room in its place where they cannot have a real one.
inline int (*reserveFileRoom)(int fd, off_t length) = detail::reserveWithPosix;

// Writes the whole of source over the regular file at path, in place: for a folder that
// takes no new file beside it. Room for the new contents is set aside first; where the file
// system cannot give it (it is full) the file is left as it was, byte for byte, and *error
// says why. Only a disk that fails once writing has begun can leave the file part new and
// part old.
inline bool overwriteInPlace(const QString& path, QFileDevice& source, QString* error)
{
    const auto fail = [error](int code) {
        if (error)
            *error = qt_error_string(code);
        return false;
    };
    if (!source.flush()) {
        if (error)
            *error = source.errorString();
        return false;
    }
    const qint64 size = source.size();
    const QByteArray name = QFile::encodeName(path);
    // Read access lets the C library set room aside by hand where the file system cannot.
    // Without it the library cannot (it reads a byte of every block to see whether it is
    // taken), and room is then set aside by writing where the file has no bytes of its own.
    detail::Descriptor target{::open(name.constData(), O_RDWR | O_CLOEXEC)};
    if (target.fd < 0 && errno == EACCES)
        target.fd = ::open(name.constData(), O_WRONLY | O_CLOEXEC);
    struct stat before = {};
    if (target.fd < 0 || ::fstat(target.fd, &before) != 0)
        return fail(errno);

    if (size > 0) {
        int code = 0;
        do {
            code = reserveFileRoom(target.fd, off_t(size));
        } while (code == EINTR);
        if (code == EBADF || code == EOPNOTSUPP || code == ENOSYS)
            code = detail::reserveByWriting(target.fd, before.st_size, off_t(size));
        // Room set aside by writing (where the file system has no call for it) may be held
        // back in a cache that only finds out at the sync that the disk is full.
        if (code == 0 && ::fsync(target.fd) != 0)
            code = errno;
        if (code != 0) {
            // A reservation that failed part way can leave the file longer, never changed
            // within its earlier length. Where even cutting it back fails, the reason to give
            // is still the missing room.
            struct stat after = {};
            if (::fstat(target.fd, &after) == 0 && after.st_size != before.st_size) {
                [[maybe_unused]] const int cut = ::ftruncate(target.fd, before.st_size);
            }
            return fail(code);
        }
    }

    QByteArray block(1 << 20, Qt::Uninitialized);
    for (qint64 done = 0; done < size;) {
        const ssize_t got =
            ::pread(source.handle(), block.data(), size_t(qMin<qint64>(block.size(), size - done)), off_t(done));
        if (got < 0 && errno == EINTR)
            continue;
        if (got <= 0)
            return fail(got < 0 ? errno : EIO);
        for (ssize_t put = 0; put < got;) {
            const ssize_t n = ::pwrite(target.fd, block.constData() + put, size_t(got - put), off_t(done + put));
            if (n < 0 && errno == EINTR)
                continue;
            if (n <= 0)
                return fail(n < 0 ? errno : EIO);
            put += n;
        }
        done += got;
    }
    if (::ftruncate(target.fd, off_t(size)) != 0 || ::fsync(target.fd) != 0)
        return fail(errno);
    const int fd = target.fd;
    target.fd = -1;
    return ::close(fd) == 0 || fail(errno);
}

// Writes path anew through a temporary beside it that replaces the file only once
// every byte is on disk: on any failure the previous file stays as it was.
// write(QFileDevice&) puts out the contents and returns false when it could not;
// it may instead write through the device's handle(), when it writes nothing
// through the device itself.
// Where no temporary can be made beside the target but the target itself may be
// written (a folder the user may not create files in), the contents go into a
// temporary file elsewhere first and are then written over the file in place
// (overwriteInPlace): a save that fails, or finds no room, leaves it as it was.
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
    if (!file.open(QIODevice::WriteOnly | QIODevice::Truncate)) {
        if (!target.isFile() || !target.isWritable()) {
            if (error)
                *error = file.errorString();
            return false;
        }
        QTemporaryFile elsewhere;
        if (!elsewhere.open() || !write(static_cast<QFileDevice&>(elsewhere)) || !elsewhere.flush()) {
            if (error)
                *error = elsewhere.errorString();
            return false;
        }
        return overwriteInPlace(path, elsewhere, error);
    }
    // Qt 5.15's commit() flushes the last buffered bytes in its close() and renames
    // even when that flush fails, so they go out here first, checked.
    if (!write(static_cast<QFileDevice&>(file)) || !file.flush()) {
        if (error)
            *error = file.errorString();
        file.cancelWriting();
        // Releases the temporary.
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
