#pragma once
// Shared by both libraries: how a cached bound takes in one coordinate.

#include <cmath>

namespace kvcommon {

// A NaN bound means "not set" and is replaced even by a NaN coordinate; a NaN
// coordinate never replaces a known bound.
inline void widenMin(float& bound, float c)
{
    if (std::isnan(bound) || bound > c)
        bound = c;
}

inline void widenMax(float& bound, float c)
{
    if (std::isnan(bound) || bound < c)
        bound = c;
}

} // namespace kvcommon
