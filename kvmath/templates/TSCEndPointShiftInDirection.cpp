/*
 * Checks the signed length of the end-to-start gap between two chosen directed segments, measured
 * along one segment's direction turned by a stored angle. The bounds are signed, so a negative
 * shift can be required. The angle and the choice of reference line are saved after the shared
 * two-line fields in both forms. setBounds checks bounds and angle together and changes all four
 * values or none, and the constructor relies on this to leave them unset when refused.
 */
#include "TSCEndPointShiftInDirection.h"

#include "TSCTwoLineCommon.h"

namespace KVMath {

using namespace detail;

TSCEndPointShiftInDirection::TSCEndPointShiftInDirection() = default;

TSCEndPointShiftInDirection::TSCEndPointShiftInDirection(int from, int to, double lower, double upper,
                                                         double angle, bool fromLineReference)
    : lineFromIndex(from)
    , lineToIndex(to)
{
    setBounds(lower, upper, angle, fromLineReference);
}

TSConstraint* TSCEndPointShiftInDirection::clone()
{
    return new TSCEndPointShiftInDirection(*this);
}

bool TSCEndPointShiftInDirection::check(LinePP* segments, int* choice)
{
    const DirectedSegment from = directedSegment(segments, choice[lineFromIndex]);
    const DirectedSegment to = directedSegment(segments, choice[lineToIndex]);
    // isFromLineReference picks which of the two segments, as directed by its choice entry, gives
    // the direction.
    const DirectedSegment& reference = isFromLineReference ? from : to;
    const double rx = reference.dx();
    const double ry = reference.dy();
    const double c = std::cos(directionAngle);
    const double s = std::sin(directionAngle);
    // Turns the reference direction by directionAngle counter-clockwise (from +x towards +y); the
    // turn keeps the length of the reference.
    const double tx = rx * c - ry * s;
    const double ty = rx * s + ry * c;
    const double gx = to.sx - from.ex;
    const double gy = to.sy - from.ey;
    // Dividing by |t|, which equals the reference length, makes the shift a length rather than a
    // scaled product. Example: reference (2,0) and angle pi/2 give t = (0,2). A gap of (5,3) then
    // gives a shift of 6 / 2 = 3.
    const double shift = (gx * tx + gy * ty) / std::sqrt(tx * tx + ty * ty);
    return !outside(shift, lowerBound, upperBound);
}

int TSCEndPointShiftInDirection::getMaximumLineIndex()
{
    return std::max(lineFromIndex, lineToIndex);
}

int TSCEndPointShiftInDirection::getMinimumLineIndex()
{
    return std::min(lineFromIndex, lineToIndex);
}

QString TSCEndPointShiftInDirection::getType() const
{
    return QStringLiteral("Endpoint shift in direction");
}

bool TSCEndPointShiftInDirection::save(QMap<QString, QVariant>& map)
{
    if (!saveTwoLine(map, { lineFromIndex, lineToIndex, lowerBound, upperBound }))
        return false;
    map.insert(QStringLiteral("directionAngle"), directionAngle);
    map.insert(QStringLiteral("isFromLineReference"), isFromLineReference);
    return true;
}

bool TSCEndPointShiftInDirection::save(QDataStream& stream)
{
    const TwoLineFields f{ lineFromIndex, lineToIndex, lowerBound, upperBound };
    if (!savable(f))
        return false;
    // 33 bytes: the 24 shared bytes, the angle as 8 and the flag as 1.
    RawBlockWriter<33> block;
    putTwoLine(block, f);
    block.putDouble(directionAngle);
    block.putBool(isFromLineReference);
    return block.writeTo(stream);
}

bool TSCEndPointShiftInDirection::load(QMap<QString, QVariant>& map)
{
    TwoLineFields f;
    if (!readTwoLine(map, { "directionAngle", "isFromLineReference" }, f))
        return false;
    lineFromIndex = f.from;
    lineToIndex = f.to;
    lowerBound = f.lower;
    upperBound = f.upper;
    // Both extra keys are known to be present here; a value Qt cannot convert reads as 0 or false.
    directionAngle = map.value(QStringLiteral("directionAngle")).toDouble();
    isFromLineReference = map.value(QStringLiteral("isFromLineReference")).toBool();
    return true;
}

bool TSCEndPointShiftInDirection::load(QDataStream& stream)
{
    RawBlockReader<33> block;
    TwoLineFields f;
    if (!block.readFrom(stream) || !getTwoLine(block, f))
        return false;
    lineFromIndex = f.from;
    lineToIndex = f.to;
    lowerBound = f.lower;
    upperBound = f.upper;
    directionAngle = block.getDouble();
    isFromLineReference = block.getBool();
    return true;
}

bool TSCEndPointShiftInDirection::setBounds(double lower, double upper, double angle, bool fromLineReference)
{
    // Unlike the bounds, the angle may not be left unset, and the range test written with >= and
    // <= also refuses NaN.
    if (!boundsInRange(lower, upper, -HUGE_VAL, HUGE_VAL) || !isSet(angle) || !(angle >= -kPiF && angle <= kPiF))
        return false;
    lowerBound = lower;
    upperBound = upper;
    directionAngle = angle;
    isFromLineReference = fromLineReference;
    return true;
}

void TSCEndPointShiftInDirection::getContraint(int& from, int& to, double& lower, double& upper, double& angle,
                                               bool& fromLineReference)
{
    from = lineFromIndex;
    to = lineToIndex;
    lower = lowerBound;
    upper = upperBound;
    angle = directionAngle;
    fromLineReference = isFromLineReference;
}

} // namespace KVMath
