#pragma once
// Internal steps of the equivalent-conicity computation, reachable by the tests.

#include "core/KVMathGlobal.h"
#include "core/KVProfile.h"

namespace KVMath {
namespace duduvedo {

// Trims both wheels (working heights, left wheel ending and right wheel beginning
// at its inner end) so that their inner-end points agree in height within
// 0.025 mm. False, wheels untouched, when either runs out of points first.
KVMATH_AUTOTEST_EXPORT bool matchInnerEndHeights(KVProfile& wheelL, KVProfile& wheelR);

// Rail index whose height lies closest to the wheel point above it, the wheel
// window starting at wheel point base and cut at the wheel's end; the later index
// on ties. base must lie inside the wheel.
KVMATH_AUTOTEST_EXPORT int contactIndex(const KVProfile& wheel, int base, const KVProfile& rail);

// Index of the point where the rolling-radius difference crosses zero from
// negative to positive (or lies nearest zero), the one nearest displacement 0;
// -1 when none can be found.
KVMATH_AUTOTEST_EXPORT int centreIndex(const KVProfile& radiusDiff);

// Step between computed amplitude samples when `samples` remain from the first
// one and amplitudeCount are wanted; at least 1.
KVMATH_AUTOTEST_EXPORT int amplitudeStride(int samples, unsigned int amplitudeCount);

// The conicity curve from the amplitude curves on a common amplitude grid:
// a (amplitude, energy level), b (amplitude, y+) and c (amplitude, y-).
// Replaces curve and returns its point count, or -1 (curve untouched).
KVMATH_AUTOTEST_EXPORT int curveFromAmplitudes(const KVProfile& a, const KVProfile& b, const KVProfile& c,
                                               unsigned int amplitudeCount, float edgeGap, KVProfile& curve);

} // namespace duduvedo
} // namespace KVMath
