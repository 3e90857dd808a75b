#pragma once

#include "TSCEndPointDistance.h"

namespace KVMath {

// As TSCEndPointDistance, and the near ends (end of from, start of to) must not lie
// farther apart than the far ends (start of from, end of to): overlapping segments fail.
class KVMATH_EXPORT TSCEndPointDistanceWithCheck : public TSCEndPointDistance
{
public:
    TSCEndPointDistanceWithCheck();
    TSCEndPointDistanceWithCheck(int lineFromIndex, int lineToIndex, double lowerBound, double upperBound);

    TSConstraint* clone() override;
    bool check(LinePP* segments, int* choice) override;
    QString getType() const override;
};

} // namespace KVMath
