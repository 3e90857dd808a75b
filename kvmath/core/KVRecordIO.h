#pragma once
// Internal: the bounded, little-endian field I/O shared by the binary record readers
// and writers (types 2, 3, 4 and 133).

#include "KVPoint.h"

#include <QFile>
#include <QList>
#include <QtEndian>

#include <algorithm>
#include <cstring>
#include <vector>

namespace KVMath {
namespace detail {

inline void putU32(uchar* dst, quint32 v) { qToLittleEndian(v, dst); }
inline quint32 getU32(const uchar* src) { return qFromLittleEndian<quint32>(src); }

inline void putFloat(uchar* dst, float v)
{
    quint32 bits;
    std::memcpy(&bits, &v, sizeof bits);
    putU32(dst, bits);
}

inline float getFloat(const uchar* src)
{
    const quint32 bits = getU32(src);
    float v;
    std::memcpy(&v, &bits, sizeof v);
    return v;
}

// The byte form of one point in a record, and the record type that holds a cloud of it.
template<typename T> struct PointCodec;

template<> struct PointCodec<KVPointXY>
{
    static constexpr int size = 8;
    static constexpr uchar recordType = 2;
    static constexpr int countBytes = 2;
    static void encode(const KVPointXY& p, uchar* dst)
    {
        putFloat(dst, p.x);
        putFloat(dst + 4, p.y);
    }
    static KVPointXY decode(const uchar* src) { return KVPointXY(getFloat(src), getFloat(src + 4)); }
};

template<> struct PointCodec<KVPointXYZ>
{
    static constexpr int size = 12;
    static constexpr uchar recordType = 3;
    static constexpr int countBytes = 4;
    static void encode(const KVPointXYZ& p, uchar* dst)
    {
        putFloat(dst, p.x);
        putFloat(dst + 4, p.y);
        putFloat(dst + 8, p.z);
    }
    static KVPointXYZ decode(const uchar* src)
    {
        return KVPointXYZ(getFloat(src), getFloat(src + 4), getFloat(src + 8));
    }
};

template<> struct PointCodec<KVPointXYZRGB>
{
    static constexpr int size = 16;
    static constexpr uchar recordType = 4;
    static constexpr int countBytes = 4;
    static void encode(const KVPointXYZRGB& p, uchar* dst)
    {
        PointCodec<KVPointXYZ>::encode(KVPointXYZ(p.x, p.y, p.z), dst);
        putU32(dst + 12, p.rgb);
    }
    static KVPointXYZRGB decode(const uchar* src)
    {
        const KVPointXYZ p = PointCodec<KVPointXYZ>::decode(src);
        return KVPointXYZRGB(p.x, p.y, p.z, getU32(src + 12));
    }
};

// Largest count a record can hold with a count field of the given width.
constexpr quint64 maxRecordCount(int countBytes)
{
    return countBytes == 2 ? 0xFFFFu : 0xFFFFFFFFu;
}

// True when all `size` bytes were read (or written).
bool readExact(QFile& file, void* data, qint64 size);
bool writeExact(QIODevice& file, const void* data, qint64 size);

bool readMarker(QFile& file, uchar type);
bool writeMarker(QIODevice& file, uchar type);

// A count field of 2 or 4 bytes; the writer stores the low bits only.
bool readCount(QFile& file, int countBytes, quint32& count);
bool writeCount(QIODevice& file, int countBytes, quint32 count);

// Reads up to `count` points and hands each complete one to `add`, in order.
// Memory is bounded by a fixed block, never by the count read from the file, so a
// forged count ends at the end of the file. Returns the number of complete points;
// fewer than `count` means the record was cut short, and the file then stands where
// the data ran out.
template<typename T, typename Add>
quint32 readPoints(QFile& file, quint32 count, Add add)
{
    constexpr quint32 blockPoints = 4096;
    constexpr qint64 pointSize = PointCodec<T>::size;
    std::vector<uchar> block(std::min(count, blockPoints) * pointSize);
    quint32 done = 0;
    while (done < count) {
        const quint32 wanted = std::min(count - done, blockPoints);
        const qint64 got = file.read(reinterpret_cast<char*>(block.data()), wanted * pointSize);
        const quint32 complete = got > 0 ? quint32(got / pointSize) : 0;
        for (quint32 i = 0; i < complete; ++i)
            add(PointCodec<T>::decode(block.data() + i * pointSize));
        done += complete;
        if (complete < wanted)
            break;
    }
    return done;
}

// What a record reader returns once readPoints has given `read` of `count` points:
// the count when all came; for a record cut short, the points read when `partial`
// accepts it, else -1 with the file back at `start`.
inline int pointReadResult(QFile& file, qint64 start, quint32 read, quint32 count, bool partial)
{
    if (read < count) {
        if (partial)
            return int(read);
        file.seek(start);
        return -1;
    }
    return int(count);
}

// Writes the points in list order in the byte form of Codec; false at the first
// short write, with what was written left in the file.
template<typename T, typename Codec = PointCodec<T>>
bool writePoints(QIODevice& file, const QList<T>& points)
{
    constexpr int blockPoints = 4096;
    constexpr int pointSize = Codec::size;
    std::vector<uchar> block(std::min(points.size(), blockPoints) * pointSize);
    int filled = 0;
    for (const T& p : points) {
        Codec::encode(p, block.data() + filled * pointSize);
        if (++filled == blockPoints) {
            if (!writeExact(file, block.data(), qint64(filled) * pointSize))
                return false;
            filled = 0;
        }
    }
    return filled == 0 || writeExact(file, block.data(), qint64(filled) * pointSize);
}

// Opens `file` for a record writer that appends: read-write, created when
// missing, the position at the end. Writers that replace a file go through
// kvcommon::replaceFile instead.
bool openForRecordAppend(QFile& file);
// Closes a file a record writer filled; false when the data did not reach it.
bool finishRecordWrite(QFile& file, bool written);

} // namespace detail
} // namespace KVMath
