#pragma once
// Test helper: point clouds and profiles written out as lists of (x, y).

#include "core/KVProfile.h"

#include <initializer_list>
#include <utility>

using PointList = std::initializer_list<std::pair<float, float>>;

template<typename Cloud>
Cloud pointsOf(PointList pts)
{
    Cloud c;
    for (const auto& xy : pts)
        c += KVMath::KVPointXY(xy.first, xy.second);
    return c;
}

inline KVMath::KVPointCloud<KVMath::KVPointXY> cloudOf(PointList pts)
{
    return pointsOf<KVMath::KVPointCloud<KVMath::KVPointXY>>(pts);
}

inline KVMath::KVProfile profileOf(PointList pts)
{
    return pointsOf<KVMath::KVProfile>(pts);
}

// Points at the given x; y holds each point's original index, so tests can see
// where a point went.
template<typename Cloud>
Cloud pointsOfX(std::initializer_list<float> xs)
{
    Cloud c;
    float y = 0.0f;
    for (float x : xs)
        c += KVMath::KVPointXY(x, y++);
    return c;
}

inline KVMath::KVPointCloud<KVMath::KVPointXY> cloudOfX(std::initializer_list<float> xs)
{
    return pointsOfX<KVMath::KVPointCloud<KVMath::KVPointXY>>(xs);
}

inline KVMath::KVProfile profileOfX(std::initializer_list<float> xs)
{
    return pointsOfX<KVMath::KVProfile>(xs);
}
