#pragma once
// The cut-away regions of a table: four corner triangles and four margins, all in
// image columns or pixel rows (row 0 at the top, row 488 at the bottom).

#include <cstdint>

namespace KVMath {

struct CutDiagonalParamsCBR
{
    int32_t bottomLeftAlongBottom = 0;  // corner cut active when non-zero
    int32_t bottomLeftUpLeft = 0;
    int32_t bottomRightAlongBottom = 0; // corner cut active when non-zero
    int32_t bottomRightUpRight = 0;
    int32_t topLeftAlongTop = 0;        // corner cut active when non-zero
    int32_t topLeftDownLeft = 0;
    int32_t topRightAlongTop = 0;       // corner cut active when non-zero
    int32_t topRightDownRight = 0;
    int32_t rightMargin = 0;
    int32_t leftMargin = 0;
    int32_t bottomMargin = 0;
    int32_t topMargin = 0;
};

static_assert(sizeof(CutDiagonalParamsCBR) == 12 * sizeof(int32_t), "twelve packed 32-bit values");

} // namespace KVMath
