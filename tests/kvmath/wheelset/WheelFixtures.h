#pragma once
// Test support: synthetic wheel clouds. A wheel profile point (x, depth) at tread
// radius R lies at radius R - depth from the axle, at lateral position x.

#include "../duduvedo/EN15302Data.h"

#include "core/KVPointCloud.h"

#include <cmath>
#include <utility>
#include <vector>

namespace wheelfix {

// The EN profile's y points upwards with the tread at 0 and the flange tip at
// about -28, so radius R - y puts the tip 28 mm beyond the tread. Each profile
// point (every stride-th) is placed at the angles from thetaFrom to thetaTo
// (degrees, `steps` angles, -90 straight below the axle) about centre (cx, cz):
// (cx + r·cos θ, x, cz + r·sin θ).
inline KVMath::KVPointCloud<KVMath::KVPointXYZ> enWheelCloud(const char* wheel, float R, float cx, float cz,
                                                          double thetaFrom, double thetaTo, int steps,
                                                          int stride = 1)
{
    const std::vector<float> n = en15302::readNumbers(std::string("wheel_") + wheel + ".dat");
    KVMath::KVPointCloud<KVMath::KVPointXYZ> cloud;
    for (int s = 0; s < steps; ++s) {
        const double theta = (steps == 1 ? thetaFrom : thetaFrom + (thetaTo - thetaFrom) * s / (steps - 1))
                             * 3.14159265358979323846 / 180.0;
        for (std::size_t i = 0; i + 1 < n.size(); i += 2 * std::size_t(stride)) {
            const double r = double(R) - double(n[i + 1]);
            cloud.points.append(KVMath::KVPointXYZ(float(cx + r * std::cos(theta)), n[i],
                                                   float(cz + r * std::sin(theta))));
        }
    }
    return cloud;
}

using Depths = std::vector<std::pair<float, float>>;

// Points straight below an axle at the origin: lateral x, radius R - depth. With
// R = 500 and depths on a 0.5 mm grid every coordinate is exact in float.
inline KVMath::KVPointCloud<KVMath::KVPointXYZ> cloudOfDepths(const Depths& xd, float R = 500.0f)
{
    KVMath::KVPointCloud<KVMath::KVPointXYZ> cloud;
    for (const auto& p : xd)
        cloud.points.append(KVMath::KVPointXYZ(0.0f, p.first, -(R - p.second)));
    return cloud;
}

// Piecewise-linear depths through the knots (ascending x), sampled every 0.5 mm
// from the first knot to the last.
inline Depths depthsOnGrid(const Depths& knots)
{
    Depths out;
    std::size_t k = 0;
    for (float x = knots.front().first; x <= knots.back().first; x += 0.5f) {
        while (k + 2 < knots.size() && x > knots[k + 1].first)
            ++k;
        const auto& a = knots[k];
        const auto& b = knots[k + 1];
        out.emplace_back(x, a.second + (b.second - a.second) * (x - a.first) / (b.first - a.first));
    }
    return out;
}

} // namespace wheelfix
