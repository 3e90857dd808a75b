#pragma once
// Column maps: 648 column pointers, each to 16384 cells indexed by raw row value; a
// cell holds the table value of that image position, 32768 where none.

#include "core/KVMathGlobal.h"

namespace KVMath {

// The Z map of the frames startFrame … endFrame − 1 (clamped to the recording): each
// frame's line drawn with the frame's Z (positions[f] when positions[1] differs from
// positions[0], else f·step/1000), extended to the image edges, then gap-filled
// along each column. Always true.
KVMATH_EXPORT bool convert_Pxl2Z(unsigned short** frames, double* positions, float zRange, float step,
                                 unsigned short endFrame, unsigned short startFrame, unsigned short rightMargin,
                                 unsigned short leftMargin, unsigned short** zMap);

// The X map of a feature frame set: features are joined frame by frame outward from
// the central track (left, right; searched when invalid and written back), each one
// pitch (thousandths of the length unit) further from X = 0. Right-side cells hold
// the scaled X, left-side cells 65535 plus the negative scaled X. False when no
// valid central track exists.
KVMATH_EXPORT bool convert_Pxl2X(unsigned short** features, float pitch, float xRange, int* left, int* right,
                                 unsigned short** xMap);

} // namespace KVMath
