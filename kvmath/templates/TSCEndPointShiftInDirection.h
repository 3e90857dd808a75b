#pragma once

#include "TSConstraint.h"

namespace KVMath {

// The signed length of the gap vector (end of the from-line to start of the to-line)
// along a reference direction: the from-line's (or the to-line's) direction turned
// by directionAngle in the positive sense. Bounds are signed lengths.
class KVMATH_EXPORT TSCEndPointShiftInDirection : public TSConstraint
{
public:
    TSCEndPointShiftInDirection();
    // Out-of-rule values leave bounds and angle unset and the from-line as the
    // reference; the lines are always stored.
    TSCEndPointShiftInDirection(int lineFromIndex, int lineToIndex, double lowerBound, double upperBound,
                                double directionAngle, bool isFromLineReference);

    TSConstraint* clone() override;
    bool check(LinePP* segments, int* choice) override;
    int getMaximumLineIndex() override;
    int getMinimumLineIndex() override;
    QString getType() const override;
    bool save(QMap<QString, QVariant>& map) override;
    bool save(QDataStream& stream) override;
    bool load(QMap<QString, QVariant>& map) override;
    bool load(QDataStream& stream) override;

    // upper >= lower when both are set (a NaN bound is refused), and the angle set and
    // within [-pi, pi] (pi in single precision); false changes nothing.
    bool setBounds(double lowerBound, double upperBound, double directionAngle, bool isFromLineReference);
    void getContraint(int& lineFromIndex, int& lineToIndex, double& lowerBound, double& upperBound,
                      double& directionAngle, bool& isFromLineReference);

private:
    int lineFromIndex = 0;
    int lineToIndex = 0;
    double lowerBound = TSC_UNSET;
    double upperBound = TSC_UNSET;
    double directionAngle = TSC_UNSET;
    bool isFromLineReference = true;
};

} // namespace KVMath
