/*
 * Flips, trims, shifts and differentiates X/Z tables and frame sets, and turns frame sets into
 * profiles through a table. Every table routine reaches the Z half at the table's first cell and
 * the X half kHalfRows·kColumns cells later. Where values are used, cells read as unsigned in the
 * Z half and as signed 16-bit in the X half. The functions share no state and may be called in any
 * order. cutTBL touches rows 0-975 of each half and the mirrors rows 0-976.
 */
#include "KVCalibrationTables.h"

#include "KVCalibrationConstants.h"
#include "core/KVProfile.h"

#include <algorithm>
#include <cmath>

namespace KVMath {

using namespace calibration;

void zMirrorDTF(unsigned short** frames)
{
    for (int c = 0; c < kColumns; ++c) {
        for (int f = 0; f < kFrames; ++f) {
            const int v = frames[c][f];
            const int m = kImageRaw - v;
            // Example: 1000 becomes 14616. Values from 15616 up give m ≤ 0 and so 0, and a 0 (no
            // line in that column) stays 0 rather than turning into a value near the far edge.
            frames[c][f] = (v != 0 && m > 0) ? static_cast<unsigned short>(m) : 0;
        }
    }
}

namespace {

// swap_ranges exchanges whole kColumns-cell rows. k stops at kPixelRows − 1, so the pairs run
// 0↔976 through 487↔489 and no row is swapped twice.
void mirrorHalf(unsigned short* half)
{
    // Row 976 is the image's last half-pixel row; row 488 is the axis and stays.
    for (int k = 0; k < kPixelRows; ++k)
        std::swap_ranges(half + k * kColumns, half + (k + 1) * kColumns, half + (976 - k) * kColumns);
}

} // namespace

void zMirrorTBL(unsigned short* table, bool mirrorZ, bool mirrorX)
{
    // Each flag mirrors only its own half; with both false the table is untouched.
    if (mirrorZ)
        mirrorHalf(table);
    if (mirrorX)
        mirrorHalf(table + kHalfRows * kColumns);
}

void cutTBL(unsigned short* table, CutDiagonalParamsCBR p)
{
    const double p1 = p.bottomLeftAlongBottom, p2 = p.bottomLeftUpLeft;
    const double p3 = p.bottomRightAlongBottom, p4 = p.bottomRightUpRight;
    const double p5 = p.topLeftAlongTop, p6 = p.topLeftDownLeft;
    const double p7 = p.topRightAlongTop, p8 = p.topRightDownRight;
    for (int h = 0; h < 2; ++h) {
        for (int k = 0; k < 976; ++k) {
            // Two half-pixel rows share one pixel row, so k = 0…975 gives y = 0…487.
            const int y = k / 2;
            unsigned short* row = table + (h * kHalfRows + k) * kColumns;
            for (int c = 0; c < kColumns; ++c) {
                // Cuts columns left of leftMargin or beyond kColumns − rightMargin, and pixel rows
                // above topMargin or below kPixelRows − bottomMargin; the bounds themselves stay.
                bool cut = c < p.leftMargin || c > kColumns - static_cast<long long>(p.rightMargin)
                           || y < p.topMargin || y > kPixelRows - static_cast<long long>(p.bottomMargin);
                // Top-left corner: cut where y lies above the line from (0, p6) to (p5, 0). A zero
                // along-length disables that corner, which also keeps its division from running.
                if (!cut && p5 != 0)
                    cut = -(p6 / p5) * c + p6 > y;
                // Bottom-left corner: cut below the line from (0, kPixelRows − p2) to (p1,
                // kPixelRows).
                if (!cut && p1 != 0)
                    cut = y > (p2 / p1) * c + (kPixelRows - p2);
                // Bottom-right corner: the line runs from (kColumns − p3, kPixelRows) to
                // (kColumns, kPixelRows − p4). At c = kColumns the right side reduces to
                // kPixelRows − p4.
                if (!cut && p3 != 0)
                    cut = y > -(p4 / p3) * c + (kPixelRows - p4) + (p4 / p3) * kColumns;
                // Top-right corner: cut above the line from (kColumns − p7, 0) to (kColumns, p8).
                if (!cut && p7 != 0)
                    cut = (p8 / p7) * c + p8 - kColumns * (p8 / p7) > y;
                if (cut)
                    row[c] = kNoValue;
            }
        }
    }
}

bool convert740to740d(unsigned short* source, unsigned short* target, int columnOffset, int rowOffset)
{
    // Every target cell starts as kNoValue, so cells whose source is skipped keep that value.
    std::fill(target, target + kOnePixelCells, kNoValue);
    for (int h = 0; h < 2; ++h) {
        const int base = h * kOnePixelHalfRows;
        for (int k = 0; k < kOnePixelHalfRows; ++k) {
            // Unsigned, so a negative source index reads as far out of range.
            const unsigned int sr = static_cast<unsigned int>(k) + static_cast<unsigned int>(rowOffset);
            // Example: rowOffset −3 at k = 1 wraps to a huge value and is skipped. rowOffset 5 at
            // k = 510 gives 515 and is skipped as well.
            if (sr > 511)
                continue;
            for (int c = 0; c < kColumns; ++c) {
                const unsigned int sc = static_cast<unsigned int>(c) + static_cast<unsigned int>(columnOffset);
                if (sc > 647)
                    continue;
                // The same offsets apply inside each half, so a Z row never reads from the X half
                // or the other way round.
                target[(base + k) * kColumns + c] = source[(base + sr) * kColumns + sc];
            }
        }
    }
    return true;
}

namespace {

template<typename Cell>
void gradientOfHalf(const unsigned short* half, double* map, int columnShift)
{
    // Cell chooses how a half's cells are read: unsigned for Z, signed 16-bit for X.
    auto at = [half](int r, int c) { return static_cast<int>(static_cast<Cell>(half[r * kColumns + c])); };
    auto has = [half](int r, int c) { return half[r * kColumns + c] != kNoValue; };
    for (int r = 1; r <= 974; ++r) {
        for (int c = 1; c <= 646; ++c) {
            // Only cells whose four neighbours all hold values get a gradient. Rows 0 and 975 and
            // columns 0 and 647 never do.
            if (!has(r, c - 1) || !has(r, c + 1) || !has(r - 1, c) || !has(r + 1, c))
                continue;
            // Central differences in percent of the 16384 full scale. Example: a neighbour
            // difference of 328 gives 328·100/16384·0.5 ≈ 1.0.
            const double dx = (at(r, c + 1) - at(r, c - 1)) * 100.0 / 16384.0 * 0.5;
            const double dz = (at(r + 1, c) - at(r - 1, c)) * 100.0 / 16384.0 * 0.5;
            // A columnShift of 1 stores the value one cell to the left. Both maps use the table's
            // row pitch of kColumns.
            map[r * kColumns + c - columnShift] = std::sqrt(dx * dx + dz * dz);
        }
    }
}

} // namespace

void gradientXandZtables(unsigned short* table, double* xGradient, double* zGradient)
{
    // Both maps start as kNoGradient, so cells that get no gradient keep it.
    std::fill(xGradient, xGradient + kGradientCells, kNoGradient);
    std::fill(zGradient, zGradient + kGradientCells, kNoGradient);
    // The Z half feeds zGradient and the X half feeds xGradient.
    gradientOfHalf<unsigned short>(table, zGradient, 0);
    gradientOfHalf<short>(table + kHalfRows * kColumns, xGradient, 1);
}

void calcProfsFromDtf(unsigned short* table, unsigned short** frames, double zRange, double xRange,
                      KVProfile* profiles)
{
    const unsigned short* zHalf = table;
    const unsigned short* xHalf = table + kHalfRows * kColumns;
    for (int f = 0; f < kFrames; ++f) {
        KVProfile& profile = profiles[f];
        // Points are appended after whatever the profile already holds; reserving first avoids
        // regrowth while appending.
        profile.points.reserve(profile.points.size() + kColumns);
        for (int c = 0; c < kColumns; ++c) {
            const int v = frames[c][f];
            // Row k of a half stands for raw row 16·k, and the remainder weights the next row.
            // Example: v = 200 gives k = 12 and w = 0.5, halfway between rows 12 and 13. A raw 0
            // (no line) reads row 0 and is still appended.
            const int k = v / 16;
            double z, x;
            if (k >= kHalfRows - 1) {
                // No next row inside the half to interpolate towards.
                z = zHalf[(kHalfRows - 1) * kColumns + c];
                x = static_cast<short>(xHalf[(kHalfRows - 1) * kColumns + c]);
            } else {
                const double w = (v % 16) / 16.0;
                const double z0 = zHalf[k * kColumns + c];
                const double z1 = zHalf[(k + 1) * kColumns + c];
                const double x0 = static_cast<short>(xHalf[k * kColumns + c]);
                const double x1 = static_cast<short>(xHalf[(k + 1) * kColumns + c]);
                z = z0 + (z1 - z0) * w;
                x = x0 + (x1 - x0) * w;
            }
            // Table values scale by range/16384. Example: an X cell of −8192 with xRange 50 gives
            // −25.
            profile.points.append(KVPointXY(static_cast<float>(x * xRange / 16384),
                                            static_cast<float>(z * zRange / 16384)));
        }
    }
}

} // namespace KVMath
