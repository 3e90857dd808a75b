#pragma once

namespace KVMath {

// Parameters of a template search on a profile.
struct TSFindTemplateParams
{
    double contourGap = 0;         // points farther apart start a new contour
    double lineMaxDeviation = 0;   // a segment is split where a point deviates this much
    int refitPasses = 0;           // 0 keeps the break points themselves as corners
    double minLineLength = 0;      // only longer segments are searched
    bool bothDirections = false;   // segments may also be used reversed
    double cornerSplitFactor = 1e300; // 1e300 switches the corner splitting off
};

} // namespace KVMath
