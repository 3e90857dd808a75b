#pragma once
// Test helper: segments written as their four coordinates.

#include "core/KVLinePrimitives.h"

inline LinePP seg(double x1, double y1, double x2, double y2)
{
    LinePP s;
    s.x1 = x1;
    s.y1 = y1;
    s.x2 = x2;
    s.y2 = y2;
    return s;
}
