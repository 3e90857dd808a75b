/*
 * Saves and loads raw calibration recordings and calibration tables as fixed-size binary files. A
 * raw file stores the 648 columns one after another, each as 1000 little-endian 16-bit values. It
 * then holds the 1000 frame positions as big-endian 64-bit patterns of the doubles. A table file
 * is just its cells as little-endian 16-bit values. Each write builds one buffer in memory and
 * hands it to kvcommon::replaceFile; each read checks the file size and reads everything into
 * scratch before converting into the caller's arrays.
 */
#include "KVCalibrationFiles.h"

#include "KVCalibrationConstants.h"

#include "ReplaceFile.h"

#include <QFile>
#include <QtEndian>

#include <cstring>
#include <vector>

namespace KVMath {

using namespace calibration;

namespace {

// 648 × 1000 × 2 = 1,296,000 bytes of row values; the positions add 8000, for 1,304,000 bytes.
constexpr qint64 kRawValueBytes = qint64(kColumns) * kFrames * 2;
constexpr qint64 kRawFileBytes = kRawValueBytes + kFrames * 8;
// A whole table is 2,592,000 bytes and a one-pixel table 1,327,104; loading a table accepts
// either.
constexpr qint64 kTableFileBytes = qint64(kTableCells) * 2;
constexpr qint64 kOnePixelFileBytes = qint64(kOnePixelCells) * 2;

bool writeWhole(const QString& path, const char* data, qint64 size)
{
    return kvcommon::replaceFile(path, [&](QIODevice& out) { return kvcommon::writeAll(out, data, size); });
}

bool readExactly(QFile& file, char* dst, qint64 size)
{
    qint64 done = 0;
    while (done < size) {
        // read may return fewer bytes than asked. A result of 0 or −1 (end of file or error)
        // before the full size is reached ends with false.
        const qint64 n = file.read(dst + done, size - done);
        if (n <= 0)
            return false;
        done += n;
    }
    return true;
}

void cellsToLittleEndian(const unsigned short* cells, qint64 count, char* dst)
{
    for (qint64 i = 0; i < count; ++i)
        qToLittleEndian<quint16>(cells[i], dst + 2 * i);
}

void cellsFromLittleEndian(const char* src, qint64 count, unsigned short* cells)
{
    for (qint64 i = 0; i < count; ++i)
        cells[i] = qFromLittleEndian<quint16>(src + 2 * i);
}

// The whole file, when it is one of the accepted sizes (otherSize -1: none) and
// every byte could be read.
bool readWholeFile(const QString& path, qint64 size, qint64 otherSize, std::vector<char>& bytes)
{
    QFile file(path);
    if (!file.open(QIODevice::ReadOnly))
        return false;
    const qint64 found = file.size();
    // The size is checked before anything is read, so a file of any other length is rejected
    // without touching the output.
    if (found != size && found != otherSize)
        return false;
    bytes.resize(static_cast<size_t>(found));
    return readExactly(file, bytes.data(), found);
}

} // namespace

bool saveRawCbrDataToFile(unsigned short** frames, double* positions, QString path)
{
    std::vector<char> bytes(static_cast<size_t>(kRawFileBytes));
    for (int c = 0; c < kColumns; ++c)
        cellsToLittleEndian(frames[c], kFrames, bytes.data() + qint64(c) * kFrames * 2);
    char* pos = bytes.data() + kRawValueBytes;
    for (int f = 0; f < kFrames; ++f) {
        quint64 bits;
        // The double's bits are copied rather than converted, so loading restores the exact value.
        std::memcpy(&bits, &positions[f], sizeof bits);
        qToBigEndian<quint64>(bits, pos + 8 * f);
    }
    return writeWhole(path, bytes.data(), kRawFileBytes);
}

bool loadRawCbrDataFromFile(unsigned short** frames, double* positions, QString path)
{
    // Read whole into scratch first: a read failing part way leaves the caller's
    // columns and positions as they were.
    std::vector<char> bytes;
    if (!readWholeFile(path, kRawFileBytes, -1, bytes))
        return false;
    for (int c = 0; c < kColumns; ++c)
        cellsFromLittleEndian(bytes.data() + qint64(c) * kFrames * 2, kFrames, frames[c]);
    const char* pos = bytes.data() + kRawValueBytes;
    for (int f = 0; f < kFrames; ++f) {
        const quint64 bits = qFromBigEndian<quint64>(pos + 8 * f);
        std::memcpy(&positions[f], &bits, sizeof bits);
    }
    return true;
}

bool saveTableToFile(unsigned short* table, QString path)
{
    return saveTableToFile(table, kTableCells, path);
}

bool saveTableToFile(unsigned short* table, int count, QString path)
{
    // A negative count writes an empty file.
    const qint64 n = count > 0 ? count : 0;
    std::vector<char> bytes(static_cast<size_t>(2 * n));
    cellsToLittleEndian(table, n, bytes.data());
    return writeWhole(path, bytes.data(), 2 * n);
}

bool loadTableFromFile(unsigned short* table, QString path)
{
    std::vector<char> bytes;
    if (!readWholeFile(path, kTableFileBytes, kOnePixelFileBytes, bytes))
        return false;
    const qint64 cells = qint64(bytes.size()) / 2;
    cellsFromLittleEndian(bytes.data(), cells, table);
    // A one-pixel file fills the first 663,552 cells. The rest, up to 1,296,000, are marked as
    // having no value, so the table needs room for a whole table either way.
    for (qint64 i = cells; i < kTableCells; ++i)
        table[i] = kNoValue;
    return true;
}

} // namespace KVMath
