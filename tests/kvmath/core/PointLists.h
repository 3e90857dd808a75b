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
