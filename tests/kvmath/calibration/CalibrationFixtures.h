#pragma once
// Virtual calibration recordings: frame sets, tables and column maps held in
// vectors with the pointer arrays the library takes, and the generated sweeps.

#include "calibration/KVCalibrationConstants.h"

#include <QByteArray>
#include <QFile>
#include <QString>

#include <array>
#include <cmath>
#include <cstdint>
#include <random>
#include <vector>

namespace CalibrationFixtures {

using namespace KVMath::calibration;

// 648 columns of `cells` 16-bit values with the column pointer array.
class Columns
{
public:
    explicit Columns(int cells, unsigned short fill = 0)
        : cells_(cells), data_(static_cast<size_t>(cells) * kColumns, fill)
    {
        for (int c = 0; c < kColumns; ++c)
            ptr_[c] = data_.data() + static_cast<size_t>(c) * cells;
    }
    Columns(const Columns& other) : Columns(other.cells_) { data_ = other.data_; }
    Columns& operator=(const Columns& other)
    {
        data_ = other.data_;
        return *this;
    }
    unsigned short** get() { return ptr_.data(); }
    unsigned short& at(int column, int index) { return ptr_[column][index]; }
    bool operator==(const Columns& other) const { return data_ == other.data_; }
    std::vector<unsigned short>& raw() { return data_; }

private:
    int cells_;
    std::vector<unsigned short> data_;
    std::array<unsigned short*, kColumns> ptr_{};
};

struct FrameSet : Columns
{
    FrameSet() : Columns(kFrames) {}
};

struct ColumnMap : Columns
{
    explicit ColumnMap(unsigned short fill = 0) : Columns(kMapCells, fill) {}
};

// The segmented sweep: at frame f a line at raw row 100 + 12·f, broken into
// 20-column segments (columns 40j + 4 … 40j + 23, j = 0 … 15), so the segment
// centres lie at columns 40j + 14, the central one at 334.
inline int sweepRow(int f) { return 100 + 12 * f; }

inline void segmentedSweep(FrameSet& frames, int firstFrame = 0, int endFrame = kFrames)
{
    for (int f = firstFrame; f < endFrame; ++f)
        for (int j = 0; j < 16; ++j)
            for (int c = 40 * j + 4; c < 40 * j + 24; ++c)
                frames.at(c, f) = static_cast<unsigned short>(sweepRow(f));
}

inline void randomFill(std::vector<unsigned short>& cells, unsigned seed)
{
    std::mt19937 rng(seed);
    for (auto& v : cells)
        v = static_cast<unsigned short>(rng());
}

inline QByteArray readAll(const QString& path)
{
    QFile f(path);
    return f.open(QIODevice::ReadOnly) ? f.readAll() : QByteArray();
}

inline void writeAll(const QString& path, const QByteArray& bytes)
{
    QFile f(path);
    if (f.open(QIODevice::WriteOnly | QIODevice::Truncate))
        f.write(bytes);
}

} // namespace CalibrationFixtures
