#pragma once
// Internal: scratch column maps and the conversions shared by the table builders.

#include "KVCalibrationConstants.h"

#include <array>
#include <cmath>
#include <memory>

namespace KVMath {
namespace calibration {

// 648 columns of cellsPerColumn cells in one block, left uninitialised: every
// builder fills its map before use.
class ColumnMapStore
{
public:
    explicit ColumnMapStore(int cellsPerColumn = kMapCells)
        : cells_(new unsigned short[static_cast<size_t>(cellsPerColumn) * kColumns])
    {
        for (int c = 0; c < kColumns; ++c)
            columns_[c] = cells_.get() + static_cast<size_t>(c) * cellsPerColumn;
    }
    unsigned short** columns() { return columns_.data(); }

private:
    std::unique_ptr<unsigned short[]> cells_;
    std::array<unsigned short*, kColumns> columns_;
};

// Truncates toward zero when the value is a number within the 32-bit range; a NaN
// or an out-of-range value gives false, so no conversion is ever undefined.
inline bool truncToInt(double v, int& out)
{
    if (!(v > -2147483648.0 && v < 2147483648.0))
        return false;
    out = static_cast<int>(v);
    return true;
}

// Joins each two consecutive valued cells of a column by linear interpolation, the
// cells read as signed 16-bit values; cells before the first and after the last
// value stay as they are.
void fillColumnGaps(unsigned short* column, int cells);

} // namespace calibration
} // namespace KVMath
