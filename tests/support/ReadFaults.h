#pragma once

// Makes reading one file fail part way, as a failing disk or a vanished network
// share would. A test binary that uses it must compile ReadFaults.cpp: it puts
// its own read() in front of the C library's for every caller in the process.

#include <QString>

namespace testsupport {

// Reads of the file at path deliver its first afterBytes bytes, then fail with EIO.
void failReadsOf(const QString& path, qint64 afterBytes);
void stopReadFaults();

// Armed for the lifetime of the object.
struct ReadFault
{
    ReadFault(const QString& path, qint64 afterBytes) { failReadsOf(path, afterBytes); }
    ~ReadFault() { stopReadFaults(); }
    ReadFault(const ReadFault&) = delete;
    ReadFault& operator=(const ReadFault&) = delete;
};

} // namespace testsupport
