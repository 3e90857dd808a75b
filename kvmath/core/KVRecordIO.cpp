/*
 * Implements the field I/O behind the record readers and writers: exact reads and writes, the
 * one-byte type marker, the little-endian count of 2 or 4 bytes, and opening and closing a file
 * for appended records. A record goes out as marker, count, then fields, and is read back in that
 * order.
 */
#include "KVRecordIO.h"

namespace KVMath {
namespace detail {

bool readExact(QFile& file, void* data, qint64 size)
{
    return file.read(static_cast<char*>(data), size) == size;
}

bool writeExact(QIODevice& file, const void* data, qint64 size)
{
    return file.write(static_cast<const char*>(data), size) == size;
}

bool readMarker(QFile& file, uchar type)
{
    uchar byte = 0;
    // A byte that reads but differs from the type also gives false.
    return readExact(file, &byte, 1) && byte == type;
}

bool writeMarker(QIODevice& file, uchar type)
{
    return writeExact(file, &type, 1);
}

bool readCount(QFile& file, int countBytes, quint32& count)
{
    uchar bytes[4] = {};
    if (!readExact(file, bytes, countBytes))
        return false;
    count = countBytes == 2 ? qFromLittleEndian<quint16>(bytes) : qFromLittleEndian<quint32>(bytes);
    return true;
}

bool writeCount(QIODevice& file, int countBytes, quint32 count)
{
    uchar bytes[4];
    // With 2 bytes only the low 16 bits survive, so 65536 is stored as 0.
    if (countBytes == 2)
        qToLittleEndian(quint16(count & 0xFFFFu), bytes);
    else
        qToLittleEndian(count, bytes);
    return writeExact(file, bytes, countBytes);
}

bool openForRecordAppend(QFile& file)
{
    // The seek to the size puts the position after the last record.
    return file.open(QIODevice::ReadWrite) && file.seek(file.size());
}

bool finishRecordWrite(QFile& file, bool written)
{
    // A record that never reached the disk must not be reported as written.
    const bool flushed = file.flush();
    file.close();
    return written && flushed && file.error() == QFileDevice::NoError;
}

} // namespace detail
} // namespace KVMath
