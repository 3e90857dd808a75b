#pragma once
// Test helpers for the binary record files: byte literals, scratch files and the
// robustness sweep that every record reader must survive.

#include <gtest/gtest.h>

#include <QByteArray>
#include <QFile>
#include <QString>
#include <QTemporaryDir>

#include <functional>
#include <random>

namespace RecordFiles {

// "02 01 00" -> bytes.
inline QByteArray hex(const char* spaced)
{
    return QByteArray::fromHex(QByteArray(spaced).replace(' ', ""));
}

inline void writeBytes(const QString& path, const QByteArray& bytes)
{
    QFile f(path);
    ASSERT_TRUE(f.open(QIODevice::WriteOnly | QIODevice::Truncate));
    ASSERT_EQ(f.write(bytes), bytes.size());
}

inline QByteArray readBytes(const QString& path)
{
    QFile f(path);
    return f.open(QIODevice::ReadOnly) ? f.readAll() : QByteArray();
}

// Reads one record from a file holding `bytes`; returns the reader's result and,
// through `posAfter`, where the file then stands, which is never beyond its end.
using Reader = std::function<int(QFile&)>;

inline int readOnce(const QString& path, const QByteArray& bytes, const Reader& reader, qint64* posAfter = nullptr)
{
    writeBytes(path, bytes);
    QFile f(path);
    EXPECT_TRUE(f.open(QIODevice::ReadOnly));
    const int result = reader(f);
    EXPECT_LE(f.pos(), bytes.size());
    if (posAfter)
        *posAfter = f.pos();
    return result;
}

// Every truncation of a valid record, then seeded random bytes (with the reader's
// own type byte in front half of the time, so the readers get past the marker).
// Each read must end without a crash; a failure must restore the position to 0
// unless `partialStops` allows the partial form to stop where the data ran out.
inline void sweep(const QTemporaryDir& dir, const QByteArray& valid, char typeByte, const Reader& reader,
                  bool partialStops = false)
{
    const QString path = dir.filePath("sweep.bin");
    for (int len = 0; len < valid.size(); ++len) {
        qint64 pos = -1;
        const int result = readOnce(path, valid.left(len), reader, &pos);
        EXPECT_TRUE(result == -1 || partialStops) << "length " << len;
        if (result == -1) {
            EXPECT_EQ(pos, 0) << "length " << len;
        }
    }
    std::mt19937 rng(20240611u);
    std::uniform_int_distribution<int> byte(0, 255);
    std::uniform_int_distribution<int> length(0, 64);
    for (int round = 0; round < 300; ++round) {
        QByteArray bytes;
        const int n = length(rng);
        for (int i = 0; i < n; ++i)
            bytes.append(char(byte(rng)));
        if (round % 2 == 0)
            bytes.prepend(typeByte);
        qint64 pos = -1;
        const int result = readOnce(path, bytes, reader, &pos);
        if (result == -1) {
            EXPECT_EQ(pos, 0) << "round " << round;
        }
    }
}

} // namespace RecordFiles
