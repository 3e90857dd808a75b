#include "ReadFaults.h"

#include <QFileInfo>

#include <algorithm>
#include <cerrno>
#include <climits>
#include <cstdio>
#include <string>
#include <sys/syscall.h>
#include <unistd.h>

namespace {

std::string faultPath;
long long budget = -1; // bytes still delivered; -1 while no fault is armed

bool isFaultFile(int fd)
{
    char link[64];
    std::snprintf(link, sizeof link, "/proc/self/fd/%d", fd);
    char target[PATH_MAX];
    const ssize_t n = readlink(link, target, sizeof target);
    return n > 0 && faultPath.compare(0, std::string::npos, target, size_t(n)) == 0;
}

ssize_t systemRead(int fd, void* buf, size_t count)
{
    return ssize_t(syscall(SYS_read, fd, buf, count));
}

} // namespace

namespace testsupport {

void failReadsOf(const QString& path, qint64 afterBytes)
{
    faultPath = QFileInfo(path).canonicalFilePath().toStdString();
    budget = afterBytes;
}

void stopReadFaults()
{
    budget = -1;
    faultPath.clear();
}

} // namespace testsupport

// Takes the place of the C library's read() for the whole process (Qt's file
// engine included); passes every call through unless it reads the armed file.
extern "C" ssize_t read(int fd, void* buf, size_t count)
{
    if (budget < 0 || !isFaultFile(fd))
        return systemRead(fd, buf, count);
    if (budget == 0) {
        errno = EIO;
        return -1;
    }
    const ssize_t n = systemRead(fd, buf, std::min<size_t>(count, size_t(budget)));
    if (n > 0)
        budget -= n;
    return n;
}
