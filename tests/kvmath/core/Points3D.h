/*
 * Builds 3-D point clouds from brace lists or vectors of (x, y, z) triples, in the given order. It
 * also turns a cloud back into triples, so tests can compare whole clouds with plain equality.
 */
#pragma once
// Test helper: 3-D clouds written out as lists of (x, y, z), and read back.

#include "core/KVPointCloud.h"

#include <array>
#include <initializer_list>
#include <vector>

using Xyz = std::array<float, 3>;

inline KVMath::KVPointCloud<KVMath::KVPointXYZ> cloudOfXyz(std::initializer_list<Xyz> pts)
{
    KVMath::KVPointCloud<KVMath::KVPointXYZ> c;
    for (const Xyz& p : pts)
        c += KVMath::KVPointXYZ(p[0], p[1], p[2]);
    return c;
}

inline KVMath::KVPointCloud<KVMath::KVPointXYZ> cloudOfXyz(const std::vector<Xyz>& pts)
{
    KVMath::KVPointCloud<KVMath::KVPointXYZ> c;
    for (const Xyz& p : pts)
        c += KVMath::KVPointXYZ(p[0], p[1], p[2]);
    return c;
}

inline std::vector<Xyz> xyzOf(const KVMath::KVPointCloud<KVMath::KVPointXYZ>& c)
{
    std::vector<Xyz> out;
    for (const KVMath::KVPointXYZ& p : c.points)
        out.push_back({ p.x, p.y, p.z });
    return out;
}
