/*
 * Checks that the gap from the end of one chosen directed segment to the start of another lies
 * within length bounds, and keeps the two line indices and the bounds through map and raw-stream
 * saves. check goes through gapWithinBounds, which the with-check subclass also calls after its
 * own test. The saved forms come from the shared two-line helpers. The loads assign fields only
 * after every read and test has passed, so a failed load leaves the constraint as it was.
 */
#include "TSCEndPointDistance.h"

#include "TSCTwoLineCommon.h"

namespace KVMath {

using namespace detail;

TSCEndPointDistance::TSCEndPointDistance() = default;

TSCEndPointDistance::TSCEndPointDistance(int from, int to, double lower, double upper)
    : lineFromIndex(from)
    , lineToIndex(to)
{
    setBounds(lower, upper);
}

TSConstraint* TSCEndPointDistance::clone()
{
    return new TSCEndPointDistance(*this);
}

// Each choice entry names a segment (entry / 2) and a direction (an odd entry reverses it).
// Example: from ends at (1,1) and to starts at (4,5), so the gap is (3,4) with square 25. Bounds 4
// and 6 give 16 <= 25 <= 36, so the pair passes.
bool TSCEndPointDistance::gapWithinBounds(LinePP* segments, int* choice)
{
    const DirectedSegment from = directedSegment(segments, choice[lineFromIndex]);
    const DirectedSegment to = directedSegment(segments, choice[lineToIndex]);
    const double gx = to.sx - from.ex;
    const double gy = to.sy - from.ey;
    return !outsideSquared(gx * gx + gy * gy, lowerBound, upperBound);
}

bool TSCEndPointDistance::check(LinePP* segments, int* choice)
{
    return gapWithinBounds(segments, choice);
}

int TSCEndPointDistance::getMaximumLineIndex()
{
    return std::max(lineFromIndex, lineToIndex);
}

int TSCEndPointDistance::getMinimumLineIndex()
{
    return std::min(lineFromIndex, lineToIndex);
}

QString TSCEndPointDistance::getType() const
{
    return QStringLiteral("Endpoint distance");
}

bool TSCEndPointDistance::save(QMap<QString, QVariant>& map)
{
    return saveTwoLine(map, { lineFromIndex, lineToIndex, lowerBound, upperBound });
}

bool TSCEndPointDistance::save(QDataStream& stream)
{
    const TwoLineFields f{ lineFromIndex, lineToIndex, lowerBound, upperBound };
    if (!savable(f))
        return false;
    // 24 bytes: the shared two-line fields and nothing more.
    RawBlockWriter<24> block;
    putTwoLine(block, f);
    return block.writeTo(stream);
}

bool TSCEndPointDistance::load(QMap<QString, QVariant>& map)
{
    TwoLineFields f;
    if (!readTwoLine(map, {}, f))
        return false;
    lineFromIndex = f.from;
    lineToIndex = f.to;
    lowerBound = f.lower;
    upperBound = f.upper;
    return true;
}

bool TSCEndPointDistance::load(QDataStream& stream)
{
    RawBlockReader<24> block;
    TwoLineFields f;
    if (!block.readFrom(stream) || !getTwoLine(block, f))
        return false;
    lineFromIndex = f.from;
    lineToIndex = f.to;
    lowerBound = f.lower;
    upperBound = f.upper;
    return true;
}

bool TSCEndPointDistance::setBounds(double lower, double upper)
{
    if (!boundsInRange(lower, upper, 0.0, HUGE_VAL))
        return false;
    lowerBound = lower;
    upperBound = upper;
    return true;
}

void TSCEndPointDistance::getContraint(int& from, int& to, double& lower, double& upper)
{
    from = lineFromIndex;
    to = lineToIndex;
    lower = lowerBound;
    upper = upperBound;
}

} // namespace KVMath
