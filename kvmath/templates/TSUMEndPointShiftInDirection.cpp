/*
 * Measures the signed shift between chosen end points of two template lines. The shift is taken
 * along a direction derived from a third, reference line, turned by a fixed angle. Each measure
 * first resets the shift, the valid flag and the results, and fills them only when all three
 * lookups succeed. The setters change only the configuration, so the stored shift stays as it was
 * until the next measure. The variant form saves just the configuration, while the stream block
 * also carries the last shift and valid flag.
 */
#include "TSUMEndPointShiftInDirection.h"

#include "TSUMCommon.h"

namespace KVMath {

using namespace detail;

TSUMEndPointShiftInDirection::TSUMEndPointShiftInDirection(int from, int to, bool lf, bool lt, int reference,
                                                           bool referenceReversed, double angle_, QString const& name)
    : measureLineFromIndex(from), measureLineToIndex(to), isLFStartPoint(lf), isLTStartPoint(lt),
      measureLineReferenceIndex(reference), isLineReferenceReversed(referenceReversed), directionAngle(angle_),
      shift(TSUM_UNSET), valid(false)
{
    // One line result slot; measure reports the shift segment into index 0.
    resultsInfos.linesInfos.append(qMakePair(new QString(name), new bool(true)));
}

bool TSUMEndPointShiftInDirection::measure(QList<LinePP>& segments, TSLinesIndecies& match)
{
    results.clear();
    shift = TSUM_UNSET;
    valid = false;
    V2 P, Q, cS, cE;
    // Any failing lookup fails the measurement with the shift left unset. A lookup fails for a
    // line outside the match, for a negative or out-of-range segment entry, or for a missing
    // orientation.
    if (!lookupEnd(segments, match, measureLineFromIndex, isLFStartPoint, P)
        || !lookupEnd(segments, match, measureLineToIndex, isLTStartPoint, Q)
        || !lookupDirected(segments, match, measureLineReferenceIndex, cS, cE))
        return false;
    // d is the reference line in the direction the match gives it, flipped once more when
    // isLineReferenceReversed is set.
    const V2 d = isLineReferenceReversed ? V2(cS.x - cE.x, cS.y - cE.y) : V2(cE.x - cS.x, cE.y - cS.y);
    const double c = std::cos(directionAngle);
    const double s = std::sin(directionAngle);
    // Turns d counterclockwise by directionAngle. For example, d = (2, 0) with an angle of π/2
    // gives e ≈ (0, 2).
    const V2 e(d.x * c - d.y * s, d.x * s + d.y * c);
    // Dividing by len makes the shift a plain distance whatever the reference line's length. A
    // reference line of zero length makes len zero and the result non-finite.
    const double len = std::sqrt(e.x * e.x + e.y * e.y);
    // Projects P→Q onto e. Worked example: P = (0, 0), Q = (3, 4), e = (0, 2) gives (0·3 + 2·4) /
    // 2 = 4.
    shift = ((Q.x - P.x) * e.x + (Q.y - P.y) * e.y) / len;
    // The reported line runs from P to P + shift·e/len, the point at that distance along the unit
    // direction. In the example above, it runs from (0, 0) to (0, 4).
    reportLine(0, P, V2(P.x + shift * e.x / len, P.y + shift * e.y / len), shift);
    valid = true;
    return true;
}

bool TSUMEndPointShiftInDirection::isValid()
{
    return valid;
}

QString TSUMEndPointShiftInDirection::getType() const
{
    return QStringLiteral("Endpoint shift in direction");
}

TSMeasurement* TSUMEndPointShiftInDirection::clone()
{
    return new TSUMEndPointShiftInDirection(*this);
}

double TSUMEndPointShiftInDirection::getShift()
{
    return shift;
}

double TSUMEndPointShiftInDirection::getDirectionAngle()
{
    return directionAngle;
}

bool TSUMEndPointShiftInDirection::getLineReferenceReversed()
{
    return isLineReferenceReversed;
}

void TSUMEndPointShiftInDirection::getMeasureLinesIndecies(int& from, int& to, int& reference)
{
    from = measureLineFromIndex;
    to = measureLineToIndex;
    reference = measureLineReferenceIndex;
}

void TSUMEndPointShiftInDirection::getPointsChoice(bool& lf, bool& lt)
{
    lf = isLFStartPoint;
    lt = isLTStartPoint;
}

void TSUMEndPointShiftInDirection::setMeasureLinesIndecies(int from, int to, int reference)
{
    measureLineFromIndex = from;
    measureLineToIndex = to;
    measureLineReferenceIndex = reference;
}

void TSUMEndPointShiftInDirection::setPointsChoice(bool lf, bool lt)
{
    isLFStartPoint = lf;
    isLTStartPoint = lt;
}

void TSUMEndPointShiftInDirection::setLineReferenceReversed(bool reversed)
{
    isLineReferenceReversed = reversed;
}

void TSUMEndPointShiftInDirection::setDirectionAngle(double angle_)
{
    directionAngle = angle_;
}

bool TSUMEndPointShiftInDirection::saveConcreteUniform(QMap<QString, QVariant>& map)
{
    if (!savableLines({ measureLineFromIndex, measureLineToIndex, measureLineReferenceIndex }))
        return false;
    map.insert(QStringLiteral("measureLineFromIndex"), measureLineFromIndex);
    map.insert(QStringLiteral("measureLineToIndex"), measureLineToIndex);
    map.insert(QStringLiteral("isLFStartPoint"), isLFStartPoint);
    map.insert(QStringLiteral("isLTStartPoint"), isLTStartPoint);
    map.insert(QStringLiteral("measureLineReferenceIndex"), measureLineReferenceIndex);
    map.insert(QStringLiteral("isLineReferenceReversed"), isLineReferenceReversed);
    map.insert(QStringLiteral("directionAngle"), directionAngle);
    return true;
}

bool TSUMEndPointShiftInDirection::saveConcreteUniform(QDataStream& stream)
{
    if (!savableLines({ measureLineFromIndex, measureLineToIndex, measureLineReferenceIndex }))
        return false;
    // The size 32 matches 4+4+1+1+4+1+8+8+1 bytes for the fields below, written in this order.
    RawBlockWriter<32> block;
    block.putInt(measureLineFromIndex);
    block.putInt(measureLineToIndex);
    block.putBool(isLFStartPoint);
    block.putBool(isLTStartPoint);
    block.putInt(measureLineReferenceIndex);
    block.putBool(isLineReferenceReversed);
    block.putDouble(directionAngle);
    block.putDouble(shift);
    block.putBool(valid);
    return block.writeTo(stream);
}

bool TSUMEndPointShiftInDirection::loadConcreteUniform(QMap<QString, QVariant>& map)
{
    // All seven keys must exist before any member changes. Next, the three indices go through
    // linesFromMap, and only then are the flags and the angle set.
    if (!hasKeys(map, { "measureLineFromIndex", "measureLineToIndex", "isLFStartPoint", "isLTStartPoint",
                        "measureLineReferenceIndex", "isLineReferenceReversed", "directionAngle" }))
        return false;
    if (!linesFromMap(map, { "measureLineFromIndex", "measureLineToIndex", "measureLineReferenceIndex" },
                      measureLineFromIndex, measureLineToIndex, measureLineReferenceIndex))
        return false;
    // Values that do not convert come back as false or 0.0, as QVariant does for failed
    // conversions.
    isLFStartPoint = map.value(QStringLiteral("isLFStartPoint")).toBool();
    isLTStartPoint = map.value(QStringLiteral("isLTStartPoint")).toBool();
    isLineReferenceReversed = map.value(QStringLiteral("isLineReferenceReversed")).toBool();
    directionAngle = map.value(QStringLiteral("directionAngle")).toDouble();
    return true;
}

bool TSUMEndPointShiftInDirection::loadConcreteUniform(QDataStream& stream)
{
    RawBlockReader<32> block;
    if (!block.readFrom(stream))
        return false;
    // The first five fields go into locals, so a negative index is refused with every member still
    // unchanged.
    const int from = block.getInt();
    const int to = block.getInt();
    const bool lf = block.getBool();
    const bool lt = block.getBool();
    const int reference = block.getInt();
    if (from < 0 || to < 0 || reference < 0)
        return false;
    measureLineFromIndex = from;
    measureLineToIndex = to;
    isLFStartPoint = lf;
    isLTStartPoint = lt;
    measureLineReferenceIndex = reference;
    // The rest of the block is read only after the indices are accepted. The stored shift and flag
    // restore the last result without measuring again.
    isLineReferenceReversed = block.getBool();
    directionAngle = block.getDouble();
    shift = block.getDouble();
    valid = block.getBool();
    return true;
}

} // namespace KVMath
