#pragma once
// Internal: raw counts and bounded strings of the template and measurement stream forms.

#include <QByteArray>
#include <QDataStream>
#include <QIODevice>
#include <QString>
#include <QtEndian>

namespace KVMath {
namespace detail {

inline bool writeRawInt32(QDataStream& stream, qint32 v)
{
    uchar bytes[4];
    qToLittleEndian(v, bytes);
    return stream.writeRawData(reinterpret_cast<const char*>(bytes), 4) == 4 && stream.status() == QDataStream::Ok;
}

inline bool readRawInt32(QDataStream& stream, qint32& v)
{
    uchar bytes[4];
    if (stream.status() != QDataStream::Ok || stream.readRawData(reinterpret_cast<char*>(bytes), 4) != 4) {
        stream.setStatus(QDataStream::ReadPastEnd);
        return false;
    }
    v = qFromLittleEndian<qint32>(bytes);
    return true;
}

inline bool writeString(QDataStream& stream, const QString& s)
{
    stream << s;
    return stream.status() == QDataStream::Ok;
}

inline bool readString(QDataStream& stream, QString& s)
{
    if (stream.status() != QDataStream::Ok)
        return false;
    stream >> s;
    return stream.status() == QDataStream::Ok;
}

// Runs `fill` on a stream into memory set up like `stream` and hands the bytes on
// only when it succeeds, so that a save that fails part way writes nothing.
template<typename Fill>
bool writeWhole(QDataStream& stream, Fill fill)
{
    if (stream.status() != QDataStream::Ok)
        return false;
    QByteArray bytes;
    QDataStream staged(&bytes, QIODevice::WriteOnly);
    staged.setVersion(stream.version());
    staged.setByteOrder(stream.byteOrder());
    staged.setFloatingPointPrecision(stream.floatingPointPrecision());
    if (!fill(staged) || staged.status() != QDataStream::Ok)
        return false;
    return stream.writeRawData(bytes.constData(), bytes.size()) == bytes.size() && stream.status() == QDataStream::Ok;
}

// False for a negative count, and when `count` entries of at least 4 bytes each cannot
// fit in what is left of a random-access device; a sequential device is trusted, its
// entries being read one by one anyway.
inline bool countFits(QDataStream& stream, qint32 count)
{
    QIODevice* device = stream.device();
    if (count < 0 || !device)
        return false;
    if (device->isSequential())
        return true;
    return qint64(count) * 4 <= device->bytesAvailable();
}

} // namespace detail
} // namespace KVMath
