#pragma once

#include "TSConstraint.h"

namespace KVMath {

// The angle in [0, pi] between the directions of the from-line and the to-line, and
// optionally the sense of the turn from one to the other.
class KVMATH_EXPORT TSCRotationAngle : public TSConstraint
{
public:
    // Saved as a 32-bit value; the loads refuse any other value, and a constraint
    // holding one (by a cast) is not saved.
    enum Direction : qint32
    {
        Any = 0,
        Positive = 1, // from × to > 0: the to-line turns from +x towards +y
        Negative = 2  // from × to <= 0
    };

    TSCRotationAngle();
    // Out-of-rule bounds leave the constraint unlimited with dir 0; the lines are
    // always stored.
    TSCRotationAngle(int lineFromIndex, int lineToIndex, double lowerBound, double upperBound, Direction dir);

    TSConstraint* clone() override;
    bool check(LinePP* segments, int* choice) override;
    int getMaximumLineIndex() override;
    int getMinimumLineIndex() override;
    QString getType() const override;
    bool save(QMap<QString, QVariant>& map) override;
    bool save(QDataStream& stream) override;
    bool load(QMap<QString, QVariant>& map) override;
    bool load(QDataStream& stream) override;

    // Each set bound within [0, pi] (pi in single precision) and upper >= lower when
    // both are set; false changes nothing.
    bool setBounds(double lowerBound, double upperBound, Direction dir);
    void getContraint(int& lineFromIndex, int& lineToIndex, double& lowerBound, double& upperBound,
                      Direction& dir);

private:
    int lineFromIndex = 0;
    int lineToIndex = 0;
    double lowerBound = TSC_UNSET;
    double upperBound = TSC_UNSET;
    Direction dir = Any;
};

} // namespace KVMath
