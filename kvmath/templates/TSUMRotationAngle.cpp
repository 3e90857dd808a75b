/*
 * Measures the unsigned angle between two template lines' directions and the sense of the turn
 * from the first to the second. It reports this as angle slot 0, drawn at the lines' intersection.
 * Each measure resets the angle, direction and validity and needs all four lookups to succeed. The
 * map form keeps only the two indices, while the stream form adds the angle, direction and
 * validity.
 */
#include "TSUMRotationAngle.h"

#include "TSUMCommon.h"

#include <algorithm>

namespace KVMath {

using namespace detail;

TSUMRotationAngle::TSUMRotationAngle(int from, int to, QString const& name)
    : measureLineFromIndex(from), measureLineToIndex(to), angle(TSUM_UNSET), turnDirection(NotMeasured), valid(false)
{
    resultsInfos.anglesInfos.append(qMakePair(new QString(name), new bool(true)));
}

bool TSUMRotationAngle::measure(QList<LinePP>& segments, TSLinesIndecies& match)
{
    results.clear();
    angle = TSUM_UNSET;
    turnDirection = NotMeasured;
    valid = false;
    LinePP a, b;
    V2 aS, aE, bS, bE;
    // The stored segments feed the intersection, and the directed ends give the directions whose
    // order sets the angle and sense.
    if (!lookupSegment(segments, match, measureLineFromIndex, a)
        || !lookupSegment(segments, match, measureLineToIndex, b)
        || !lookupDirected(segments, match, measureLineFromIndex, aS, aE)
        || !lookupDirected(segments, match, measureLineToIndex, bS, bE))
        return false;
    const V2 dA(aE.x - aS.x, aE.y - aS.y);
    const V2 dB(bE.x - bS.x, bE.y - bS.y);
    const double lenA = std::sqrt(dA.x * dA.x + dA.y * dA.y);
    const double lenB = std::sqrt(dB.x * dB.x + dB.y * dB.y);
    const V2 uA(dA.x / lenA, dA.y / lenA);
    const V2 uB(dB.x / lenB, dB.y / lenB);
    // The dot product of two unit vectors is the cosine between them, and rounding can push it
    // just past ±1, where std::acos gives NaN. From (1, 0) to (0, 1) the cosine is 0 and the angle
    // π/2.
    angle = std::acos(clampedCos(uA.x * uB.x + uA.y * uB.y));
    // This is the sign of the 2D cross product: for (1, 0) then (0, 1) it is 1, so Positive; for
    // opposite directions it is 0, so Negative.
    turnDirection = uA.x * uB.y - uA.y * uB.x > 0 ? Positive : Negative;
    const V2 C = segmentsIntersection(a, b);
    // Both arms get the shorter length, e.g. 4 when the lines are 10 and 4 long, so the drawn
    // angle has equal arms.
    const double m = std::min(lenA, lenB);
    reportAngle(0, C, V2(C.x + m * uA.x, C.y + m * uA.y), V2(C.x + m * uB.x, C.y + m * uB.y), angle);
    valid = true;
    return true;
}

bool TSUMRotationAngle::isValid()
{
    return valid;
}

QString TSUMRotationAngle::getType() const
{
    return QStringLiteral("Rotation angle");
}

TSMeasurement* TSUMRotationAngle::clone()
{
    return new TSUMRotationAngle(*this);
}

double TSUMRotationAngle::getAngle()
{
    return angle;
}

TSUMRotationAngle::Direction TSUMRotationAngle::getDirection()
{
    return turnDirection;
}

void TSUMRotationAngle::getMeasureLinesIndecies(int& from, int& to)
{
    from = measureLineFromIndex;
    to = measureLineToIndex;
}

void TSUMRotationAngle::setMeasureLinesIndecies(int from, int to)
{
    measureLineFromIndex = from;
    measureLineToIndex = to;
}

bool TSUMRotationAngle::saveConcreteUniform(QMap<QString, QVariant>& map)
{
    if (!savableLines({ measureLineFromIndex, measureLineToIndex }))
        return false;
    map.insert(QStringLiteral("measureLineFromIndex"), measureLineFromIndex);
    map.insert(QStringLiteral("measureLineToIndex"), measureLineToIndex);
    return true;
}

bool TSUMRotationAngle::saveConcreteUniform(QDataStream& stream)
{
    if (!savableLines({ measureLineFromIndex, measureLineToIndex }))
        return false;
    RawBlockWriter<21> block;
    block.putInt(measureLineFromIndex);
    block.putInt(measureLineToIndex);
    block.putDouble(angle);
    block.putInt(turnDirection);
    block.putBool(valid);
    return block.writeTo(stream);
}

bool TSUMRotationAngle::loadConcreteUniform(QMap<QString, QVariant>& map)
{
    if (!hasKeys(map, { "measureLineFromIndex", "measureLineToIndex" })
        || !linesFromMap(map, { "measureLineFromIndex", "measureLineToIndex" }, measureLineFromIndex, measureLineToIndex))
        return false;
    return true;
}

bool TSUMRotationAngle::loadConcreteUniform(QDataStream& stream)
{
    RawBlockReader<21> block;
    if (!block.readFrom(stream) || !block.getLines(measureLineFromIndex, measureLineToIndex))
        return false;
    angle = block.getDouble();
    // The direction comes back from the 32-bit int written after the angle.
    turnDirection = Direction(block.getInt());
    valid = block.getBool();
    return true;
}

} // namespace KVMath
