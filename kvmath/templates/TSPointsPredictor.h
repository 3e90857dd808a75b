#pragma once

#include "core/KVMathGlobal.h"
#include "core/KVVector2D.h"

#include <QList>

namespace KVMath {

// Accepts successive sets of points only while each point stays within the search
// distance of its counterpart (by position) in the last accepted set. After
// maxInvalidSequenceLength rejections in a row the next set of the right size is
// accepted whatever its distances; the first set is always accepted.
class KVMATH_EXPORT TSPointsPredictor
{
public:
    TSPointsPredictor(double searchDistance = 0.0, int maxInvalidSequenceLength = 0);
    TSPointsPredictor(const TSPointsPredictor& other) = default;
    TSPointsPredictor& operator=(const TSPointsPredictor& other) = default;

    bool addNextPoints(QList<KVVector2D<double>>& next);
    QList<KVVector2D<double>> getPredictedPoints() const;

    double getSearchDistance() const;
    void setSearchDistance(double distance);
    int getMaxInvalidSequenceLength() const;
    // Changes the maximum only, not the running count of rejections.
    void setMaxInvalidSequenceLength(int length);
    bool isNextPointsValid() const;

private:
    double searchDistance;
    int maxInvalidSequenceLength;
    int invalidSequenceLength;
    int pointsNumber = 0;
    QList<KVVector2D<double>> predictedPoints;
    bool nextPointsValid = false;
};

} // namespace KVMath
