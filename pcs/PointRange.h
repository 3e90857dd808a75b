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

    // Constant indices only: a local range then lives in registers.
    void add(float x, float y, float z)
    {
        widen(0, x);
        widen(1, y);
        widen(2, z);
    }
    bool hasNumber(int axis) const { return lo[axis] <= hi[axis]; }

private:
    void widen(int k, float v)
    {
        lo[k] = v < lo[k] ? v : lo[k];
        hi[k] = v > hi[k] ? v : hi[k];
    }
};

} // namespace detail
} // namespace PCS
