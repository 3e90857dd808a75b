#pragma once
// X/Z tables from a target on which the laser line breaks into segments whose
// centres lie a known pitch apart, and the exposure check of one profile.

#include "core/KVMathGlobal.h"
#include "core/KVProfile.h"

namespace KVMath {

// The Z half (1000 × 648) of a table from the Z map of the raw frames; cells of
// the margins stay 32768. Always true.
KVMATH_EXPORT bool calc_Z(unsigned short** frames, double* positions, float step, float zRange,
                          unsigned short endFrame, unsigned short startFrame, unsigned short rightMargin,
                          unsigned short leftMargin, unsigned short* zHalf);

// A one-pixel table (1024 rows) from the segment centres, which are written into
// the caller's centre frame set. Far raw values are cleared in the caller's frames.
// exclusions (may be null) holds points (column, pixel row) whose centres are
// dropped. False, with the table untouched, when the centres vanish within the
// first 500 frames after having been seen, or no central track exists.
KVMATH_EXPORT bool calc_XandZ(unsigned short** frames, double* positions, float step, float zRange, float unused,
                              float xRange, float pitch, unsigned short endFrame, unsigned short startFrame,
                              unsigned short rightMargin, unsigned short leftMargin, int* left, int* right,
                              unsigned short* table, unsigned short** centres, KVProfile* exclusions, bool unused1,
                              bool unused2);

// The share of the 641 − discount usable columns that a profile indexed by column
// covers (modes 2 and 3: points above 0; mode 0: the span of its line runs);
// 0 when the profile covers them all or for any other mode.
KVMATH_EXPORT float checkExposure(KVProfile profile, int mode, int discount);

// Fills the centre frame set for frames startFrame … endFrame (inclusive). Always true.
KVMATH_AUTOTEST_EXPORT bool detectSegmentCentres(unsigned short** frames, unsigned short endFrame,
                                                 unsigned short startFrame, unsigned short rightMargin,
                                                 unsigned short leftMargin, unsigned short** centres,
                                                 KVProfile* exclusions);

// Appends one node per run of points with y ≠ 0: (middle index, mean y).
KVMATH_AUTOTEST_EXPORT bool findProfileNodes(KVProfile profile, KVProfile& nodes);

} // namespace KVMath
