#pragma once
// Test helper: point clouds written out as lists of (x, y).

#include "core/KVPointCloud.h"

#include <initializer_list>
#include <utility>

inline KVMath::KVPointCloud<KVMath::KVPointXY> cloudOf(std::initializer_list<std::pair<float, float>> pts)
{
    KVMath::KVPointCloud<KVMath::KVPointXY> c;
    for (const auto& xy : pts)
        c += KVMath::KVPointXY(xy.first, xy.second);
    return c;
}
