#pragma once

#include "TSConstraint.h"

namespace KVMath {

// The gap from the end of the from-line to the start of the to-line; bounds in length
// units, compared as squares.
class KVMATH_EXPORT TSCEndPointDistance : public TSConstraint
{
public:
    TSCEndPointDistance();
    // Out-of-rule bounds leave the constraint unlimited; the lines are always stored.
    TSCEndPointDistance(int lineFromIndex, int lineToIndex, double lowerBound, double upperBound);

    TSConstraint* clone() override;
    bool check(LinePP* segments, int* choice) override;
    int getMaximumLineIndex() override;
    int getMinimumLineIndex() override;
    QString getType() const override;
    bool save(QMap<QString, QVariant>& map) override;
    bool save(QDataStream& stream) override;
    bool load(QMap<QString, QVariant>& map) override;
    bool load(QDataStream& stream) override;

    // Each set bound >= 0 and upper >= lower when both are set; false changes nothing.
    bool setBounds(double lowerBound, double upperBound);
    void getContraint(int& lineFromIndex, int& lineToIndex, double& lowerBound, double& upperBound);

protected:
    bool gapWithinBounds(LinePP* segments, int* choice);

    int lineFromIndex = 0;
    int lineToIndex = 0;
    double lowerBound = TSC_UNSET;
    double upperBound = TSC_UNSET;
};

} // namespace KVMath
