/*
 * Gives the library's name and its build-dated version text, formatted once into static buffers,
 * and keeps a process-wide trace level that decides which messages are appended to the trace file.
 */
#include "KVVersion.h"

#include "BuildDate.h"

#include <QFile>

namespace {
char libraryName[] = "KVMath library";
char versionText[32] = { 0 };
int traceLevel = 0;
} // namespace

QString KVMath::versionTextForDate(const char* compileDate)
{
    char buffer[32];
    kvcommon::formatVersion(buffer, sizeof buffer, 2, 1, 0, compileDate);
    return QString::fromLatin1(buffer);
}

void KVMath::GetVersion(char*& name, char*& version)
{
    name = libraryName;
    // Formatted only on the first call; later calls hand out the same buffer.
    if (versionText[0] == 0)
        kvcommon::formatVersion(versionText, sizeof versionText, 2, 1, 0, __DATE__);
    version = versionText;
}

void KVMath::SetTrace(int level)
{
    traceLevel = level;
}

void writeTrace(int level, const QString& message)
{
    // A message is written only when its level is at most the set trace level.
    if (traceLevel < level)
        return;
    // Opened and closed per message so every line is on disk when the call returns.
    QFile file(QStringLiteral("kvmath_trace.txt"));
    // A file that cannot be opened drops the message without reporting it.
    if (!file.open(QIODevice::WriteOnly | QIODevice::Append))
        return;
    file.write((message + QStringLiteral("\r\n")).toLatin1());
    file.close();
}
