#pragma once
// Operations on raw frame sets and X/Z tables that need no fitting.
//
// A raw frame set is 648 column pointers, each to 1000 raw row values (one per
// frame). A whole table is 2000 rows × 648 cells: rows 0-999 the Z half, rows
// 1000-1999 the X half, row k of a half standing for raw row value 16·k. A one-pixel
// table is 1024 rows: rows 0-511 Z, 512-1023 X, row k standing for raw row 32·k.

#include "CutDiagonalParamsCBR.h"
#include "core/KVMathGlobal.h"

namespace KVMath {

class KVProfile;

// Turns every raw value upside down in place: v → 15616 − v, and 0 for 0 and for
// values from 15616 up.
KVMATH_EXPORT void zMirrorDTF(unsigned short** frames);
// Swaps rows k and 976 − k (k = 0-487) within each chosen half.
KVMATH_EXPORT void zMirrorTBL(unsigned short* table, bool mirrorZ, bool mirrorX);
// Sets the cut-away cells of rows 0-975 of both halves to 32768.
KVMATH_EXPORT void cutTBL(unsigned short* table, CutDiagonalParamsCBR params);
// A copy of a one-pixel table shifted by the offsets; cells whose source lies outside
// its half or row become 32768. Always true.
KVMATH_EXPORT bool convert740to740d(unsigned short* source, unsigned short* target, int columnOffset,
                                    int rowOffset);
// Fills both 976 × 648 maps; 1e300 where a cell has no gradient. The X map stores
// each gradient one column left of its centre.
KVMATH_EXPORT void gradientXandZtables(unsigned short* table, double* xGradient, double* zGradient);
// Appends to each of the 1000 profiles the 648 points (X, Z) of its frame, in column
// order, also for columns without line.
KVMATH_EXPORT void calcProfsFromDtf(unsigned short* table, unsigned short** frames, double zRange, double xRange,
                                    KVProfile* profiles);

} // namespace KVMath
