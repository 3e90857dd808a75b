#pragma once
// The six nodes of the sensor calibration target: found on a sensor profile of the
// target, and placed in the target's own 3-D frame.

#include "core/KVMathGlobal.h"
#include "core/KVPoint.h"
#include "core/KVProfile.h"
#include "core/KVVector2D.h"

namespace KVMath {

enum codeResult {
    codeNodesFound = 0,
    codeTooFewPoints = 1,   // fewer than 50 points
    codeTooFewSegments = 2, // fewer than 5 segments
    codeNoTargetChain = 3   // no chain of five edges meets the target's conditions
};

// Approximates the profile by segments and looks for the target's five edges; writes
// "points.csv" (both ends of every segment) into the working folder before the search.
// The six nodes are written only with codeNodesFound.
KVMATH_EXPORT codeResult KESTA_detectCalibrNodes(KVProfile profile, KVVector2D<double>* const nodes, float contourGap,
                                                 float maxDeviation, int refitPasses);

// The 3-D positions of the six image nodes from the target height h, width w and the
// divisor s. A width above the node 0 to node 2 distance gives NaN X. Always true.
KVMATH_EXPORT bool KESTA_detectCalibr3DNodes(KVPointXY* const nodes, KVPointXYZ* const nodes3D, float h, float w,
                                             float s);

} // namespace KVMath
