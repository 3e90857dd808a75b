#pragma once
// The raw calibration data file and the table file.
//
// Raw data file (1,304,000 bytes): 648 columns × 1000 frames of 16-bit raw row
// values, column after column, little-endian; then the 1000 frame positions as
// big-endian IEEE doubles.
// Table file: table cells in memory order, 16 bits little-endian each; 2,592,000
// bytes for a whole table, 1,327,104 for a one-pixel table.
//
// Saves go through a temporary file that replaces the target only once written
// completely; a failed save leaves an existing file as it was. (Where no
// temporary can be made beside it, the file is written over in place once the
// whole contents are ready elsewhere and the disk has set room aside.) Loads
// accept only the exact file sizes above and read the whole file before they
// touch the caller's arrays: a refused file or a failing read leaves them as
// they were.

#include "core/KVMathGlobal.h"

#include <QString>

namespace KVMath {

KVMATH_EXPORT bool saveRawCbrDataToFile(unsigned short** frames, double* positions, QString path);
KVMATH_EXPORT bool loadRawCbrDataFromFile(unsigned short** frames, double* positions, QString path);

// The whole 2000-row table.
KVMATH_EXPORT bool saveTableToFile(unsigned short* table, QString path);
// The first count cells; a count of 0 or less writes an empty file.
KVMATH_EXPORT bool saveTableToFile(unsigned short* table, int count, QString path);
// A whole table, or a one-pixel table file whose 663,552 cells fill the start of
// the table while the rest becomes 32768.
KVMATH_EXPORT bool loadTableFromFile(unsigned short* table, QString path);

} // namespace KVMath
