/*
 * Tracks one set of points from call to call. addNextPoints compares each new set with the last
 * accepted one, position by position. The new set either becomes the prediction or counts as one
 * more rejection in the current run.
 */
#include "TSPointsPredictor.h"

namespace KVMath {

// The rejection count starts at the maximum, so the first set skips the distance checks.
TSPointsPredictor::TSPointsPredictor(double searchDistance_, int maxInvalidSequenceLength_)
    : searchDistance(searchDistance_)
    , maxInvalidSequenceLength(maxInvalidSequenceLength_)
    , invalidSequenceLength(maxInvalidSequenceLength_)
{
}

bool TSPointsPredictor::addNextPoints(QList<KVVector2D<double>>& next)
{
    // The first set fixes the size and becomes the prediction. An empty first set leaves the size
    // at 0, so the next call starts over.
    if (pointsNumber == 0) {
        pointsNumber = next.size();
        predictedPoints = next;
    }
    // An empty set after a long enough run of rejections restarts the sequence.
    if (invalidSequenceLength >= maxInvalidSequenceLength && next.isEmpty())
        pointsNumber = 0;
    // A wrong size is rejected and counted even after the maximum is reached.
    if (next.size() != pointsNumber) {
        ++invalidSequenceLength;
        nextPointsValid = false;
        return false;
    }
    if (invalidSequenceLength < maxInvalidSequenceLength) {
        // Squared distances are compared instead of taking a square root. With searchDistance 2,
        // an offset of (1,2) gives 5 > 4, so the set is rejected.
        const double limit = searchDistance * searchDistance;
        for (int i = 0; i < pointsNumber; ++i) {
            const double dx = next[i].x - predictedPoints[i].x;
            const double dy = next[i].y - predictedPoints[i].y;
            if (dx * dx + dy * dy > limit) {
                ++invalidSequenceLength;
                nextPointsValid = false;
                return false;
            }
        }
    }
    // An accepted set ends the run of rejections and becomes the new prediction.
    invalidSequenceLength = 0;
    predictedPoints = next;
    nextPointsValid = true;
    return true;
}

QList<KVVector2D<double>> TSPointsPredictor::getPredictedPoints() const
{
    return predictedPoints;
}

double TSPointsPredictor::getSearchDistance() const
{
    return searchDistance;
}

void TSPointsPredictor::setSearchDistance(double distance)
{
    searchDistance = distance;
}

int TSPointsPredictor::getMaxInvalidSequenceLength() const
{
    return maxInvalidSequenceLength;
}

void TSPointsPredictor::setMaxInvalidSequenceLength(int length)
{
    maxInvalidSequenceLength = length;
}

bool TSPointsPredictor::isNextPointsValid() const
{
    return nextPointsValid;
}

} // namespace KVMath
