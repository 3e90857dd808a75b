#pragma once

#include "TSConstraint.h"

namespace KVMath {

// The length of one line's segment; bounds in length units, compared as squares.
class KVMATH_EXPORT TSCLength : public TSConstraint
{
public:
    TSCLength();
    // Out-of-rule bounds leave the constraint unlimited; the line is always stored.
    TSCLength(int lineIndex, double lowerBound, double upperBound);

    TSConstraint* clone() override;
    bool check(LinePP* segments, int* choice) override;
    int getMaximumLineIndex() override;
    QString getType() const override;
    bool save(QMap<QString, QVariant>& map) override;
    bool save(QDataStream& stream) override;
    bool load(QMap<QString, QVariant>& map) override;
    bool load(QDataStream& stream) override;

    // Each set bound >= 0 and upper >= lower when both are set; false changes nothing.
    bool setBounds(double lowerBound, double upperBound);
    void getContraint(int& lineIndex, double& lowerBound, double& upperBound);

private:
    int lineIndex = 0;
    double lowerBound = TSC_UNSET;
    double upperBound = TSC_UNSET;
};

} // namespace KVMath
