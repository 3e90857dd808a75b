#pragma once
// Captures the library's trace of one test: traces at `level` go to the trace file
// of a fresh temporary working folder, read back with text().

#include "core/KVVersion.h"

#include <QByteArray>
#include <QDir>
#include <QFile>
#include <QString>
#include <QTemporaryDir>

class TraceFile
{
public:
    explicit TraceFile(int level)
    {
        old = QDir::currentPath();
        QDir::setCurrent(dir.path());
        KVMath::SetTrace(level);
    }
    ~TraceFile()
    {
        KVMath::SetTrace(0);
        QDir::setCurrent(old);
    }
    TraceFile(const TraceFile&) = delete;
    TraceFile& operator=(const TraceFile&) = delete;

    QByteArray text()
    {
        QFile f(dir.filePath("kvmath_trace.txt"));
        return f.open(QIODevice::ReadOnly) ? f.readAll() : QByteArray();
    }

private:
    QTemporaryDir dir;
    QString old;
};
