#pragma once
// The height colour map: 1536 colours 0xAARRGGBB from black through blue, cyan,
// green, yellow and red to white, in six ramps of 256.

#include "PCSGlobal.h"

// A colour as OpenGL takes it: each colour byte divided by 256.
struct RgbColor
{
    float r;
    float g;
    float b;
};

namespace PCS {

// The table is built once, on its first use, by whichever thread comes first;
// this only makes sure it is built. Clouds never write into it.
PCS_EXPORT void generateHeatmap();

// The colour of z in the open range (zMin, zMax): the table entry at
// ((z - zMin) * 1536) / (zMax - zMin), computed in float and truncated, the last
// entry for a quotient that reaches 1536. 0 (transparent black) at the ends and
// outside the range, and when z or an end is not a finite number.
PCS_EXPORT unsigned int heightColor(float z, float zMin, float zMax);

namespace detail {

constexpr int heatmapSize = 1536;

// The built table.
PCS_AUTOTEST_EXPORT const unsigned int* heatmap();

// The entry at index, the last one for indexes past the end.
inline unsigned int heatmapEntry(const unsigned int* table, unsigned int index)
{
    return table[index < unsigned(heatmapSize) ? index : unsigned(heatmapSize - 1)];
}

} // namespace detail
} // namespace PCS
