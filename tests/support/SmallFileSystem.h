#pragma once

// A real file system of a few pages, for tests of what a full disk does to a save, and one
// that cannot set room aside. For a forked child only (see ChildProcess.h): it is mounted in
// a mount namespace of the child's own, which no other process sees and which goes with the
// child.

#include <QByteArray>
#include <QFile>
#include <QString>

#include <cerrno>
#include <cstring>
#include <fcntl.h>
#include <sched.h>
#include <sys/mount.h>
#include <unistd.h>

namespace testsupport {

namespace detail {

inline bool writeProcFile(const char* path, const QByteArray& text)
{
    const int fd = ::open(path, O_WRONLY | O_CLOEXEC);
    if (fd < 0)
        return false;
    const bool written = ::write(fd, text.constData(), size_t(text.size())) == ssize_t(text.size());
    return ::close(fd) == 0 && written;
}

// Mounts an empty file system of type with options on the folder dir, in a mount namespace
// of this process's own. Root needs only the namespace; anyone else takes a user namespace of
// their own, in which they are root, where the system allows it. False, with the reason in
// *reason, where neither can be had (a container that forbids them).
inline bool mountPrivately(const QString& dir, const char* type, const QByteArray& options, QString* reason)
{
    const auto fail = [reason](const char* step) {
        *reason = QStringLiteral("%1: %2").arg(QLatin1String(step), QString::fromLocal8Bit(std::strerror(errno)));
        return false;
    };
    const uid_t uid = ::getuid();
    const gid_t gid = ::getgid();
    if (::unshare(CLONE_NEWNS) != 0) {
        if (errno != EPERM)
            return fail("no mount namespace");
        if (::unshare(CLONE_NEWUSER | CLONE_NEWNS) != 0)
            return fail("no user namespace");
        if (!detail::writeProcFile("/proc/self/setgroups", "deny")
            || !detail::writeProcFile("/proc/self/uid_map", QByteArray("0 ") + QByteArray::number(uid) + " 1")
            || !detail::writeProcFile("/proc/self/gid_map", QByteArray("0 ") + QByteArray::number(gid) + " 1"))
            return fail("no identity in the user namespace");
    }
    // Mounts shared with the parent namespace would carry the new one out to it.
    if (::mount(nullptr, "/", nullptr, MS_REC | MS_PRIVATE, nullptr) != 0)
        return fail("mounts stay shared");
    if (::mount(type, QFile::encodeName(dir).constData(), type, MS_NOSUID | MS_NODEV, options.constData()) != 0)
        return fail((QByteArray("no ") + type + " mount").constData());
    return true;
}

} // namespace detail

// Mounts an empty tmpfs of bytes (rounded up to whole pages) on the folder dir (see
// detail::mountPrivately for who may and the reason where it fails).
inline bool mountSmallFileSystem(const QString& dir, qint64 bytes, QString* reason)
{
    return detail::mountPrivately(dir, "tmpfs", "size=" + QByteArray::number(bytes) + ",mode=0700", reason);
}

// Mounts an empty ramfs on the folder dir: a file system that has no way to set room aside,
// where the C library does it by hand, and no bound on its size.
inline bool mountRamFileSystem(const QString& dir, QString* reason)
{
    return detail::mountPrivately(dir, "ramfs", "mode=0700", reason);
}

// Writes into a new file at path until the file system has no room left, then gives back
// leave bytes of it: true when the file system was full before that.
inline bool fillFileSystem(const QString& path, qint64 leave = 0)
{
    const int fd = ::open(QFile::encodeName(path).constData(), O_WRONLY | O_CREAT | O_EXCL | O_CLOEXEC, 0600);
    if (fd < 0)
        return false;
    const QByteArray block(4096, 'f');
    qint64 filled = 0;
    for (;;) {
        const ssize_t n = ::write(fd, block.constData(), size_t(block.size()));
        if (n < 0)
            break;
        filled += n;
    }
    const bool full = errno == ENOSPC && filled >= leave && ::ftruncate(fd, off_t(filled - leave)) == 0;
    return ::close(fd) == 0 && full;
}

} // namespace testsupport
