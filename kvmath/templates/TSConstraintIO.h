#pragma once
// Internal: geometry, bound rules and the saved forms shared by the constraint classes.

#include "TSConstraint.h"

#include <QtEndian>

#include <algorithm>
#include <cmath>
#include <cstddef>
#include <cstring>
#include <initializer_list>
#include <limits>

namespace KVMath {
namespace detail {

// pi in single precision, widened: the angle ranges are defined with it.
constexpr double kPiF = double(3.14159265358979f);

inline bool isSet(double bound)
{
    return bound != TSC_UNSET;
}

// A value is rejected only below a set lower or above a set upper bound, so a NaN
// value (from a zero-length segment) passes.
inline bool outside(double value, double lower, double upper)
{
    return (isSet(lower) && value < lower) || (isSet(upper) && value > upper);
}

// Bounds compared as squares against a squared distance: a negative bound acts as
// its magnitude.
inline bool outsideSquared(double squaredValue, double lower, double upper)
{
    return (isSet(lower) && lower * lower > squaredValue) || (isSet(upper) && squaredValue > upper * upper);
}

// The rule of setBounds: each set bound in [low, high] (NaN never is), and
// upper >= lower when both are set.
inline bool boundsInRange(double lower, double upper, double low, double high)
{
    auto ok = [&](double b) { return !isSet(b) || (b >= low && b <= high); };
    return ok(lower) && ok(upper) && (!isSet(lower) || !isSet(upper) || upper >= lower);
}

// The dot product of two unit vectors may round just past ±1; arccos would give NaN.
inline double clampedCos(double c)
{
    // NaN (a zero-length segment) stays NaN.
    return c > 1.0 ? 1.0 : (c < -1.0 ? -1.0 : c);
}

struct DirectedSegment
{
    double sx, sy, ex, ey;
    double dx() const { return ex - sx; }
    double dy() const { return ey - sy; }
};

inline DirectedSegment directedSegment(const LinePP* segments, int entry)
{
    const LinePP& s = segments[entry / 2];
    if (entry & 1)
        return { s.x2, s.y2, s.x1, s.y1 };
    return { s.x1, s.y1, s.x2, s.y2 };
}

inline QVariant boundToVariant(double bound)
{
    return isSet(bound) ? QVariant(bound) : QVariant(QStringLiteral("undefined"));
}

// A number of any type is a bound: a JSON round trip turns 4.0 into an integer.
// Anything else ("undefined" included) is unset.
inline double boundFromVariant(const QVariant& v)
{
    switch (v.userType()) {
    case QMetaType::Double:
    case QMetaType::Float:
    case QMetaType::Int:
    case QMetaType::UInt:
    case QMetaType::LongLong:
    case QMetaType::ULongLong:
    case QMetaType::Long:
    case QMetaType::ULong:
    case QMetaType::Short:
    case QMetaType::UShort:
    case QMetaType::Char:
    case QMetaType::SChar:
    case QMetaType::UChar:
        return v.toDouble();
    default:
        return TSC_UNSET;
    }
}

// A whole number in [0, INT_MAX] held as any number or as numeric text; false for
// anything else. Qt's integer conversion would wrap 2^32 to 0 and round 2.5.
inline bool indexFromVariant(const QVariant& v, int& index)
{
    bool numeric = false;
    const double d = v.toDouble(&numeric);
    if (!numeric || !(d >= 0.0 && d <= double(std::numeric_limits<int>::max())) || d != std::floor(d))
        return false;
    index = int(d);
    return true;
}

// A saved line index: what is no number reads as 0, as Qt converts it, but a number
// no line can have (negative, fractional, beyond int) is refused.
inline bool lineFromVariant(const QVariant& v, int& line)
{
    bool numeric = false;
    v.toDouble(&numeric);
    if (!numeric) {
        line = 0;
        return true;
    }
    return indexFromVariant(v, line);
}

inline bool hasKeys(const QMap<QString, QVariant>& map, std::initializer_list<const char*> keys)
{
    for (const char* key : keys) {
        if (!map.contains(QLatin1String(key)))
            return false;
    }
    return true;
}

// The saved line indices under keys, in order (lineFromVariant), given to the caller
// only when every key is there and each holds a number a line can have.
template<std::size_t N, typename... Lines>
bool linesFromMap(const QMap<QString, QVariant>& map, const char* const (&keys)[N], Lines&... lines)
{
    static_assert(N == sizeof...(Lines), "one key a line");
    int read[N];
    for (std::size_t k = 0; k < N; ++k) {
        const QLatin1String key(keys[k]);
        if (!map.contains(key) || !lineFromVariant(map.value(key), read[k]))
            return false;
    }
    std::size_t k = 0;
    ((lines = read[k++]), ...);
    return true;
}

// A raw block assembled in memory and written at once, little-endian whatever the
// stream's byte order.
template<int Size>
class RawBlockWriter
{
public:
    void putInt(qint32 v)
    {
        qToLittleEndian(v, m_bytes + m_used);
        m_used += 4;
    }
    void putDouble(double v)
    {
        quint64 bits;
        std::memcpy(&bits, &v, sizeof bits);
        qToLittleEndian(bits, m_bytes + m_used);
        m_used += 8;
    }
    void putBool(bool v) { m_bytes[m_used++] = v ? 1 : 0; }
    bool writeTo(QDataStream& stream) const
    {
        return stream.writeRawData(reinterpret_cast<const char*>(m_bytes), Size) == Size
               && stream.status() == QDataStream::Ok;
    }

private:
    uchar m_bytes[Size] = {};
    int m_used = 0;
};

// A raw block read whole before any field is decoded, so a short read changes nothing.
template<int Size>
class RawBlockReader
{
public:
    bool readFrom(QDataStream& stream)
    {
        return stream.readRawData(reinterpret_cast<char*>(m_bytes), Size) == Size;
    }
    qint32 getInt()
    {
        const qint32 v = qFromLittleEndian<qint32>(m_bytes + m_used);
        m_used += 4;
        return v;
    }
    double getDouble()
    {
        const quint64 bits = qFromLittleEndian<quint64>(m_bytes + m_used);
        m_used += 8;
        double v;
        std::memcpy(&v, &bits, sizeof v);
        return v;
    }
    // Any non-zero byte is true.
    bool getBool() { return m_bytes[m_used++] != 0; }
    // Line indices in order, given to the caller only when none is negative: no
    // stored measurement names a line before the first.
    template<typename... Lines>
    bool getLines(Lines&... lines)
    {
        const qint32 read[] = { (void(lines), getInt())... };
        for (qint32 v : read) {
            if (v < 0)
                return false;
        }
        int k = 0;
        ((lines = read[k++]), ...);
        return true;
    }

private:
    uchar m_bytes[Size] = {};
    int m_used = 0;
};

} // namespace detail
} // namespace KVMath
