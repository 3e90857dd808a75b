#include "HeightColor.h"

#include <array>
#include <cmath>

namespace PCS {

namespace {

unsigned int argb(unsigned int r, unsigned int g, unsigned int b)
{
    return 0xFF000000u | (r << 16) | (g << 8) | b;
}

std::array<unsigned int, detail::heatmapSize> buildHeatmap()
{
    std::array<unsigned int, detail::heatmapSize> t {};
    for (unsigned int i = 0; i < 256; ++i) {
        t[0 + i] = argb(0, 0, i);
        t[256 + i] = argb(0, i, 255);
        t[512 + i] = argb(0, 255, 255 - i);
        t[768 + i] = argb(i, 255, 0);
        t[1024 + i] = argb(255, 255 - i, 0);
        t[1280 + i] = argb(255, i, i);
    }
    return t;
}

} // namespace

const unsigned int* detail::heatmap()
{
    // Built once; the initialisation of a local static is thread-safe.
    static const std::array<unsigned int, heatmapSize> table = buildHeatmap();
    return table.data();
}

void generateHeatmap()
{
    detail::heatmap();
}

unsigned int heightColor(float z, float zMin, float zMax)
{
    if (!std::isfinite(z) || !std::isfinite(zMin) || !std::isfinite(zMax))
        return 0;
    if (zMin >= zMax || z >= zMax || zMin >= z)
        return 0;
    // Float throughout, as the colours of existing files were made.
    const float q = ((z - zMin) * 1536.0f) / (zMax - zMin);
    // A range too wide for a float can leave inf / inf.
    if (!(q >= 0.0f))
        return 0;
    const unsigned int index = q < 1536.0f ? unsigned(q) : unsigned(detail::heatmapSize);
    return detail::heatmapEntry(detail::heatmap(), index);
}

} // namespace PCS
