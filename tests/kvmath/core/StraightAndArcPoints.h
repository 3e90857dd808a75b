#pragma once
// Test helper: point sets stored as floats that have no circle (on one line up to
// rounding) and short arcs that have one, at ordinary scales and offsets.

#include "core/KVPoint.h"

#include <QList>

#include <cmath>
#include <random>
#include <vector>

// Where a point set lies: its extent and the distance of its middle from the origin.
struct Placement
{
    double extent;
    double offset;
};

inline const std::vector<Placement>& placements()
{
    static const std::vector<Placement> all = { { 1e-3, 0 },  { 0.37, 12.5 }, { 1, 0 },      { 3.5, 250 },
                                                { 50, -3e3 }, { 450, 450 },   { 900, -7.25 }, { 1e4, 1e5 },
                                                { 2e5, -10 } };
    return all;
}

// 2 to 40 points at random places on a random line (every eighth one along an axis
// or a diagonal), in double and then rounded to float as a scanner would store them.
inline QList<KVMath::KVPointXY> straightPoints(std::mt19937& rng, const Placement& at, int round)
{
    std::uniform_real_distribution<double> unit(0.0, 1.0);
    const double pi = std::acos(-1.0);
    const int n = 2 + int(unit(rng) * 39);
    double angle = unit(rng) * 2 * pi;
    if (round % 8 == 0)
        angle = (round / 8 % 4) * pi / 4;
    const double ox = at.offset * (unit(rng) < 0.5 ? -1 : 1);
    const double oy = at.offset * (2 * unit(rng) - 1);
    QList<KVMath::KVPointXY> pts;
    for (int i = 0; i < n; ++i) {
        const double t = (unit(rng) - 0.5) * at.extent;
        pts.append(KVMath::KVPointXY(float(ox + t * std::cos(angle)), float(oy + t * std::sin(angle))));
    }
    return pts;
}

// n points evenly along an arc of `degrees` of the circle (cx, cy, r), from angle a0
// (radians), rounded to float.
inline QList<KVMath::KVPointXY> arcPoints(double cx, double cy, double r, double a0, double degrees, int n)
{
    const double span = degrees * std::acos(-1.0) / 180;
    QList<KVMath::KVPointXY> pts;
    for (int i = 0; i < n; ++i) {
        const double a = a0 + span * i / (n - 1);
        pts.append(KVMath::KVPointXY(float(cx + r * std::cos(a)), float(cy + r * std::sin(a))));
    }
    return pts;
}

// n points at random places in a square of side `extent` about a random point at
// distance `offset` from the origin, rounded to float: no line, but some circle.
inline QList<KVMath::KVPointXY> scatteredPoints(std::mt19937& rng, const Placement& at, int n)
{
    std::uniform_real_distribution<double> unit(0.0, 1.0);
    const double pi = std::acos(-1.0);
    const double angle = unit(rng) * 2 * pi;
    const double ox = at.offset * std::cos(angle);
    const double oy = at.offset * std::sin(angle);
    QList<KVMath::KVPointXY> pts;
    for (int i = 0; i < n; ++i)
        pts.append(KVMath::KVPointXY(float(ox + (unit(rng) - 0.5) * at.extent),
                                     float(oy + (unit(rng) - 0.5) * at.extent)));
    return pts;
}

// What one coordinate of one point may be spoiled with.
inline const std::vector<float>& nonFiniteValues()
{
    static const std::vector<float> all = { std::nanf(""), INFINITY, -INFINITY };
    return all;
}
