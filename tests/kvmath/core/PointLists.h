#pragma once
// Test helper: point clouds and profiles written out as lists of (x, y).

#include "core/KVProfile.h"

#include <cstring>
#include <initializer_list>
#include <utility>
#include <vector>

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

// Points at x = 0, step, 2·step, ... with the given heights.
inline KVMath::KVProfile profileOfHeights(const std::vector<float>& ys, float step = 1.0f)
{
    KVMath::KVProfile p;
    for (std::size_t i = 0; i < ys.size(); ++i)
        p += KVMath::KVPointXY(float(i) * step, ys[i]);
    return p;
}

inline std::vector<float> heightsOf(const KVMath::KVProfile& p)
{
    std::vector<float> ys;
    for (const KVMath::KVPointXY& q : p.points)
        ys.push_back(q.y);
    return ys;
}

// Same points to the last bit (tells -0 from 0 and keeps NaNs comparable).
inline bool sameBits(const KVMath::KVProfile& a, const KVMath::KVProfile& b)
{
    if (a.size() != b.size())
        return false;
    for (int i = 0; i < a.size(); ++i)
        if (std::memcmp(&a.points[i], &b.points[i], sizeof(KVMath::KVPointXY)) != 0)
            return false;
    return true;
}
