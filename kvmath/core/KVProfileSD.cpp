/*
 * Reads and writes a profile carrying two scanner data groups as one type-133 record: a marker
 * byte, a two-byte point count, the two 12-byte groups, then the points. writeRecord is the one
 * encoder behind both write paths. The path overload either hands it to replaceFile or opens the
 * file for appending and ends through finishRecordWrite. Reading clears the profile, decodes the
 * header, then streams points in, and moves back to the start position if the header is
 * incomplete.
 */
#include "KVProfileSD.h"

#include "KVRecordIO.h"

#include "ReplaceFile.h"

#include <QFile>

namespace KVMath {

namespace {

constexpr uchar kRecordType = 133;
constexpr int kCountBytes = 2;
constexpr int kGroupBytes = 12;

// Lays the group out as value, words[0], words[1] at offsets 0, 4 and 8; decodeGroup reads the
// same offsets, so the two must change together.
void encodeGroup(const KVScanDataGroup& g, uchar* dst)
{
    detail::putU32(dst, quint32(g.value));
    detail::putU32(dst + 4, g.words[0]);
    detail::putU32(dst + 8, g.words[1]);
}

KVScanDataGroup decodeGroup(const uchar* src)
{
    KVScanDataGroup g;
    // The value travels as its 32-bit pattern, so a negative value such as -1 comes back as -1.
    g.value = qint32(detail::getU32(src));
    g.words[0] = detail::getU32(src + 4);
    g.words[1] = detail::getU32(src + 8);
    return g;
}

// One type-133 record; false when the count does not fit or a write is short.
bool writeRecord(QIODevice& file, const KVProfileSD& p)
{
    // Checked before any byte goes out, so an oversized profile adds nothing to the device.
    if (quint64(p.points.size()) > detail::maxRecordCount(kCountBytes))
        return false;
    uchar groups[2 * kGroupBytes];
    encodeGroup(p.scanData1, groups);
    encodeGroup(p.scanData2, groups + kGroupBytes);
    // The writes run in record order, and the first one that fails stops the rest.
    return detail::writeMarker(file, kRecordType) && detail::writeCount(file, kCountBytes, quint32(p.points.size()))
           && detail::writeExact(file, groups, sizeof groups) && detail::writePoints(file, p.points);
}

} // namespace

KVProfileSD::KVProfileSD() = default;

KVProfileSD::KVProfileSD(int value1, int value2)
{
    scanData1.value = value1;
    scanData2.value = value2;
}

// The delegated constructor sets both values first, then the buffer's points are copied in.
KVProfileSD::KVProfileSD(int value1, int value2, float* buffer, unsigned short count) : KVProfileSD(value1, value2)
{
    copyFromXYPointsBuffer(buffer, count);
}

// Only the points are taken; both groups keep their zero defaults.
KVProfileSD::KVProfileSD(const KVProfile& profile)
{
    points.append(profile.points);
}

// The points are still empty when the appending assignment runs, so the result has the same points
// and values as other, while the words stay zero.
KVProfileSD::KVProfileSD(const KVProfileSD& other) : KVProfile()
{
    *this = other;
}

KVProfileSD::~KVProfileSD() = default;

void KVProfileSD::operator=(const KVProfileSD& other)
{
    if (this == &other)
        return;
    points.append(other.points);
    scanData1.value = other.scanData1.value;
    scanData2.value = other.scanData2.value;
}

void KVProfileSD::operator=(const KVProfile& profile)
{
    if (this == &profile)
        return;
    points.append(profile.points);
    scanData1.value = 0;
    scanData2.value = 0;
}

void KVProfileSD::clear()
{
    points.clear();
    // Resets the words as well, which assignment never does.
    scanData1 = KVScanDataGroup();
    scanData2 = KVScanDataGroup();
}

bool KVProfileSD::writeToFile(QFile& file) const
{
    return writeRecord(file, *this);
}

bool KVProfileSD::writeToFile(QString path, bool append) const
{
    // Refused before opening, so an oversized profile does not wipe the file.
    if (quint64(points.size()) > detail::maxRecordCount(kCountBytes))
        return false;
    if (!append)
        return kvcommon::replaceFile(path, [this](QIODevice& file) { return writeRecord(file, *this); });
    // Appending adds to a file that holds records already: it is written in place.
    QFile file(path);
    if (!detail::openForRecordAppend(file))
        return false;
    return detail::finishRecordWrite(file, writeRecord(file, *this));
}

int KVProfileSD::readFromFile(QFile& file, bool partial)
{
    // Kept so that a failed header read can put the position back.
    const qint64 start = file.pos();
    // Cleared before anything is read, so a failed read leaves an empty profile with zeroed
    // groups.
    clear();
    quint32 count = 0;
    uchar groups[2 * kGroupBytes];
    if (!readMarker(file, kRecordType) || !detail::readCount(file, kCountBytes, count)
        || !detail::readExact(file, groups, sizeof groups)) {
        file.seek(start);
        return -1;
    }
    scanData1 = decodeGroup(groups);
    scanData2 = decodeGroup(groups + kGroupBytes);
    // Each complete point is appended through the callback; pointReadResult weighs the number read
    // against the declared count.
    const quint32 read = detail::readPoints<KVPointXY>(file, count, [this](const KVPointXY& p) { points.append(p); });
    return detail::pointReadResult(file, start, read, count, partial);
}

int KVProfileSD::readFromFile(QString path)
{
    QFile file(path);
    // A file that cannot be opened gives -1, the same as a bad record, and the read here is never
    // partial.
    if (!file.open(QIODevice::ReadOnly))
        return -1;
    return readFromFile(file, false);
}

} // namespace KVMath
