#include "KVCalibrationFiles.h"

#include "KVCalibrationConstants.h"

#include <QFile>
#include <QSaveFile>
#include <QtEndian>

#include <cstring>
#include <vector>

namespace KVMath {

using namespace calibration;

namespace {

constexpr qint64 kRawValueBytes = qint64(kColumns) * kFrames * 2;
constexpr qint64 kRawFileBytes = kRawValueBytes + kFrames * 8;
constexpr qint64 kTableFileBytes = qint64(kTableCells) * 2;
constexpr qint64 kOnePixelFileBytes = qint64(kOnePixelCells) * 2;

// Writes the bytes through a temporary beside the target and renames it over the
// target only when every byte went out; otherwise the temporary is discarded.
bool writeWhole(const QString& path, const char* data, qint64 size)
{
    QSaveFile file(path);
    if (!file.open(QIODevice::WriteOnly))
        return false;
    qint64 done = 0;
    while (done < size) {
        const qint64 n = file.write(data + done, size - done);
        if (n <= 0) {
            file.cancelWriting();
            file.commit();
            return false;
        }
        done += n;
    }
    return file.commit();
}

bool readExactly(QFile& file, char* dst, qint64 size)
{
    qint64 done = 0;
    while (done < size) {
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

void cellsFromLittleEndian(unsigned short* cells, qint64 count)
{
    for (qint64 i = 0; i < count; ++i)
        cells[i] = qFromLittleEndian<quint16>(reinterpret_cast<const uchar*>(cells + i));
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
        std::memcpy(&bits, &positions[f], sizeof bits);
        qToBigEndian<quint64>(bits, pos + 8 * f);
    }
    return writeWhole(path, bytes.data(), kRawFileBytes);
}

bool loadRawCbrDataFromFile(unsigned short** frames, double* positions, QString path)
{
    QFile file(path);
    if (!file.open(QIODevice::ReadOnly))
        return false;
    if (file.size() != kRawFileBytes)
        return false;
    // Positions first into scratch, so that a read failing halfway cannot leave
    // them half replaced; the values go straight into the caller's columns.
    std::vector<char> pos(kFrames * 8);
    if (!file.seek(kRawValueBytes) || !readExactly(file, pos.data(), kFrames * 8) || !file.seek(0))
        return false;
    for (int c = 0; c < kColumns; ++c) {
        if (!readExactly(file, reinterpret_cast<char*>(frames[c]), kFrames * 2))
            return false;
        cellsFromLittleEndian(frames[c], kFrames);
    }
    for (int f = 0; f < kFrames; ++f) {
        const quint64 bits = qFromBigEndian<quint64>(pos.data() + 8 * f);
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
    const qint64 n = count > 0 ? count : 0;
    std::vector<char> bytes(static_cast<size_t>(2 * n));
    cellsToLittleEndian(table, n, bytes.data());
    return writeWhole(path, bytes.data(), 2 * n);
}

bool loadTableFromFile(unsigned short* table, QString path)
{
    QFile file(path);
    if (!file.open(QIODevice::ReadOnly))
        return false;
    const qint64 size = file.size();
    if (size != kTableFileBytes && size != kOnePixelFileBytes)
        return false;
    if (!readExactly(file, reinterpret_cast<char*>(table), size))
        return false;
    const qint64 cells = size / 2;
    cellsFromLittleEndian(table, cells);
    for (qint64 i = cells; i < kTableCells; ++i)
        table[i] = kNoValue;
    return true;
}

} // namespace KVMath
