#pragma once

// What the process holds in memory, for tests that bound it: the address space it has
// mapped (what an address-space limit counts), the resident memory with its peak, and the
// page faults taken to touch memory.

#include <QByteArray>
#include <QFile>
#include <QList>
#include <QString>

#include <sys/resource.h>
#include <unistd.h>

namespace testsupport {

// The address space the process has mapped now, in bytes; -1 when it cannot be read.
inline qint64 mappedBytes()
{
    QFile statm(QStringLiteral("/proc/self/statm"));
    if (!statm.open(QIODevice::ReadOnly))
        return -1;
    return statm.readAll().split(' ').value(0).toLongLong() * sysconf(_SC_PAGESIZE);
}

// Resident memory in bytes: now, and the peak since the process began or since
// resetPeakResident. -1 when it cannot be read.
inline qint64 statusBytes(const QByteArray& key)
{
    QFile status(QStringLiteral("/proc/self/status"));
    if (!status.open(QIODevice::ReadOnly))
        return -1;
    for (const QByteArray& line : status.readAll().split('\n')) {
        if (line.startsWith(key))
            return line.mid(key.size()).trimmed().split(' ').value(0).toLongLong() * 1024;
    }
    return -1;
}

inline qint64 residentBytes()
{
    return statusBytes(QByteArrayLiteral("VmRSS:"));
}

inline qint64 peakResidentBytes()
{
    return statusBytes(QByteArrayLiteral("VmHWM:"));
}

// Starts the peak of resident memory afresh from what is resident now. A copy that a
// container makes while it grows shows in the peak though it is gone by the end.
inline bool resetPeakResident()
{
    QFile clear(QStringLiteral("/proc/self/clear_refs"));
    return clear.open(QIODevice::WriteOnly) && clear.write("5") == 1;
}

// Page faults the process has taken since it began: mostly one for every page of memory it
// touched for the first time since that was mapped.
inline qint64 pageFaults()
{
    rusage usage{};
    getrusage(RUSAGE_SELF, &usage);
    return usage.ru_minflt + usage.ru_majflt;
}

} // namespace testsupport
