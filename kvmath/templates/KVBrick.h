#pragma once
// A rectangular block in one profile: two adjacent faces meeting at about a right angle.

#include "core/KVMathGlobal.h"
#include "core/KVProfile.h"

// Reduces the profile to corner polylines (contours split at maxGap, spans cut at
// maxDeviation) and picks the pair of segments, the second starting within 3 of the
// first one's end and turning left by 90° ± 22.5°, of the greatest summed length.
// Both sides are 0 unless a pair is found; they are given in the order of the turn.
KVMATH_EXPORT bool findBrick(KVMath::KVProfile& profile, double& firstSide, double& secondSide, double maxGap,
                             double maxDeviation);
