/*
 * Over every segment end point, finds the one with the largest dot product with the configured
 * direction. It reports that point, the other end of the same segment, and that segment's
 * inclination. The template match is ignored, so the result depends only on the segment list and
 * the direction. The variant form stores only the direction; the stream block also stores the last
 * far and near points and the valid flag.
 */
#include "TSUMFarLineInDirection.h"

#include "TSUMCommon.h"

namespace KVMath {

using namespace detail;

TSUMFarLineInDirection::TSUMFarLineInDirection(KVVector2D<double> direction_, QString const& farPointName,
                                               QString const& nearPointName, QString const& angleName)
    : direction(direction_), farPoint(unsetPoint()), nearPoint(unsetPoint()), valid(false)
{
    // Two point slots, far at index 0 and near at index 1, and one angle slot, in the indices
    // reportPoint and reportAngle use below.
    resultsInfos.pointsInfos.append(qMakePair(new QString(farPointName), new bool(true)));
    resultsInfos.pointsInfos.append(qMakePair(new QString(nearPointName), new bool(true)));
    resultsInfos.anglesInfos.append(qMakePair(new QString(angleName), new bool(true)));
}

bool TSUMFarLineInDirection::measure(QList<LinePP>& segments, TSLinesIndecies&)
{
    results.clear();
    farPoint = unsetPoint();
    nearPoint = unsetPoint();
    valid = false;
    if (segments.isEmpty() || direction.x == TSUM_UNSET || direction.y == TSUM_UNSET)
        return false;
    // The score is a dot product with an unnormalized direction; only the comparison matters. For
    // example, (1, 0) picks the largest x and (0, −1) the smallest y.
    auto score = [this](double x, double y) { return direction.x * x + direction.y * y; };
    int bestSegment = 0;
    bool bestIsFirst = true;
    // best starts at the first segment's first end. The loop starts at k = 0, so that point is
    // compared again without effect. The strict > keeps the earliest of equal scores, the first
    // end before the second within a segment.
    double best = score(segments[0].x1, segments[0].y1);
    for (int k = 0; k < segments.size(); ++k) {
        const LinePP& s = segments[k];
        const double first = score(s.x1, s.y1);
        if (first > best) {
            best = first;
            bestSegment = k;
            bestIsFirst = true;
        }
        const double second = score(s.x2, s.y2);
        if (second > best) {
            best = second;
            bestSegment = k;
            bestIsFirst = false;
        }
    }
    const LinePP& s = segments[bestSegment];
    farPoint = pointOf(s, bestIsFirst);
    nearPoint = pointOf(s, !bestIsFirst);
    // The inclination runs from the stored start (x1, y1) to (x2, y2), not from near to far, so it
    // does not depend on which end won. For example, segment (0,0)–(0,1) gives π/2 whether the far
    // end is (0,1) or (0,0).
    const V2 S(s.x1, s.y1);
    V2 onXAxis, onLine;
    const double angle = inclination(S, V2(s.x2, s.y2), onXAxis, onLine);
    reportPoint(0, farPoint);
    reportPoint(1, nearPoint);
    reportAngle(0, S, onXAxis, onLine, angle);
    valid = true;
    return true;
}

bool TSUMFarLineInDirection::isValid()
{
    return valid;
}

QString TSUMFarLineInDirection::getType() const
{
    return QStringLiteral("Far line in direction");
}

TSMeasurement* TSUMFarLineInDirection::clone()
{
    return new TSUMFarLineInDirection(*this);
}

KVVector2D<double> TSUMFarLineInDirection::getFarPoint()
{
    return farPoint;
}

KVVector2D<double> TSUMFarLineInDirection::getNearPoint()
{
    return nearPoint;
}

bool TSUMFarLineInDirection::saveConcreteUniform(QMap<QString, QVariant>& map)
{
    map.insert(QStringLiteral("directionX"), direction.x);
    map.insert(QStringLiteral("directionY"), direction.y);
    return true;
}

bool TSUMFarLineInDirection::saveConcreteUniform(QDataStream& stream)
{
    // The size 49 matches six doubles (48 bytes) plus one bool.
    RawBlockWriter<49> block;
    block.putDouble(direction.x);
    block.putDouble(direction.y);
    block.putDouble(farPoint.x);
    block.putDouble(farPoint.y);
    block.putDouble(nearPoint.x);
    block.putDouble(nearPoint.y);
    block.putBool(valid);
    return block.writeTo(stream);
}

bool TSUMFarLineInDirection::loadConcreteUniform(QMap<QString, QVariant>& map)
{
    // Only the direction is restored; the points and the valid flag keep their previous values.
    if (!hasKeys(map, { "directionX", "directionY" }))
        return false;
    direction.x = map.value(QStringLiteral("directionX")).toDouble();
    direction.y = map.value(QStringLiteral("directionY")).toDouble();
    return true;
}

bool TSUMFarLineInDirection::loadConcreteUniform(QDataStream& stream)
{
    RawBlockReader<49> block;
    if (!block.readFrom(stream))
        return false;
    direction.x = block.getDouble();
    direction.y = block.getDouble();
    farPoint.x = block.getDouble();
    farPoint.y = block.getDouble();
    nearPoint.x = block.getDouble();
    nearPoint.y = block.getDouble();
    valid = block.getBool();
    return true;
}

} // namespace KVMath
