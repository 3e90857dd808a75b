#pragma once
// Internal: the tips of the teeth of a profile, split where it crosses its parabola.

#include "core/KVPoint.h"
#include "core/KVProfile.h"

#include <vector>

namespace KVMath {
namespace calibration {

struct ToothVertex
{
    KVPointXY point;
    float leftSlope; // slope of the tooth's left flank
};

struct ToothVertices
{
    std::vector<ToothVertex> vertices;
    bool allIntersected = true; // false when some tooth's flanks were parallel
};

ToothVertices findToothVertices(const KVProfile& profile);

} // namespace calibration
} // namespace KVMath
