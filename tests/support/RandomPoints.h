#pragma once

// Points of ordinary measurements: random floats at several scales and offsets,
// as a scan brings them.

#include <random>
#include <vector>

namespace testsupport {

// Point is any type built from its three float coordinates.
template<typename Point>
std::vector<Point> randomPoints(unsigned seed, int count)
{
    std::mt19937 rng(seed);
    std::uniform_real_distribution<float> u(-1.0f, 1.0f);
    const float scales[] = {1e-3f, 1.0f, 250.0f, 4e4f};
    const float offsets[] = {0.0f, -17.5f, 1200.0f};
    std::vector<Point> points;
    for (int i = 0; i < count; ++i) {
        const float s = scales[i % 4];
        const float o = offsets[i % 3];
        points.emplace_back(o + s * u(rng), o + s * u(rng), o + s * u(rng));
    }
    return points;
}

} // namespace testsupport
