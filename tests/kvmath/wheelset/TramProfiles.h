#pragma once
// Test support: the generated tram rim and the rim search it is measured with.

#include "TemplateProfiles.h"

#include "wheelset/KVTramRim.h"

namespace templfix {

inline _CalcRimParameters_ rimParams()
{
    _CalcRimParameters_ r;
    r.params.contourGap = 2.0;
    r.params.lineMaxDeviation = 0.1;
    r.params.refitPasses = 0;
    r.params.cornerSplitFactor = 1e300;
    return r;
}

// Inner face at x = 10 (depth 60 to 40), a 2 mm step in to x = 8 (40 to 20), the
// flange tip at (28, 0), the tread at depth 10, a 1 mm lip, the outer face's upper
// part at x = 80 - jog (25 to 15) and its lower part at x = 80 (25 to 45).
inline KVMath::KVProfile tramProfile(float jog)
{
    const float xB1 = 80.0f - jog;
    return polylineProfile({{10, 60}, {10, 40}, {8, 40}, {8, 20}, {28, 0}, {38, 10}, {xB1 + 1, 10}, {xB1 + 1, 14},
                            {xB1, 15}, {xB1, 25}, {80, 25}, {80, 45}});
}

} // namespace templfix
