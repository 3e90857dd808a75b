#pragma once

#include <limits>

namespace PCS {
namespace detail {

// The bounds of a run of points, kept as plain minima and maxima from the
// infinities: a NaN coordinate fails both comparisons and never counts. An axis
// without any number keeps lo > hi.
struct PointRange
{
    static constexpr float inf = std::numeric_limits<float>::infinity();

    float lo[3] = { inf, inf, inf };
    float hi[3] = { -inf, -inf, -inf };

    void add(float x, float y, float z)
    {
        const float v[3] = { x, y, z };
        for (int k = 0; k < 3; ++k) {
            lo[k] = v[k] < lo[k] ? v[k] : lo[k];
            hi[k] = v[k] > hi[k] ? v[k] : hi[k];
        }
    }
    bool hasNumber(int axis) const { return lo[axis] <= hi[axis]; }
};

} // namespace detail
} // namespace PCS
