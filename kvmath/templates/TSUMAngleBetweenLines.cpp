/*
 * Measures the angle between two template lines by running a rotation-angle measurement on the
 * same pair and converting its result. Each measure first resets the angle, the valid flag and the
 * reported results, and fills them only on success. The stream block carries the line indices plus
 * the last angle and valid flag. The variant form holds only the indices, so a map load keeps
 * whatever angle and flag were there before.
 */
#include "TSUMAngleBetweenLines.h"

#include "TSUMCommon.h"
#include "TSUMRotationAngle.h"

namespace KVMath {

using namespace detail;

TSUMAngleBetweenLines::TSUMAngleBetweenLines(int from, int to, QString const& name)
    : measureLineFromIndex(from), measureLineToIndex(to), angle(TSUM_UNSET), valid(false)
{
    // Registers the single angle result slot; measure reports into index 0.
    resultsInfos.anglesInfos.append(qMakePair(new QString(name), new bool(true)));
}

bool TSUMAngleBetweenLines::measure(QList<LinePP>& segments, TSLinesIndecies& match)
{
    results.clear();
    angle = TSUM_UNSET;
    valid = false;
    // A temporary rotation measurement on the same two lines, with an empty name, supplies rho,
    // its direction and the vertex. Its failure fails this measurement and leaves the angle unset.
    TSUMRotationAngle rotation(measureLineFromIndex, measureLineToIndex, QString(""));
    if (!rotation.measure(segments, match))
        return false;
    V2 aS, aE, bS, bE;
    // The arm ends come from the directed lines: the from-line's start and the to-line's end.
    lookupDirected(segments, match, measureLineFromIndex, aS, aE);
    lookupDirected(segments, match, measureLineToIndex, bS, bE);
    const double rho = rotation.getAngle();
    // Worked example: rho = 0.5 with a Positive direction gives kPiF + 0.5 ≈ 3.6416; any other
    // direction gives kPiF − 0.5 ≈ 2.6416.
    angle = rotation.getDirection() == TSUMRotationAngle::Positive ? kPiF + rho : kPiF - rho;
    // The vertex is the p1 of the first angle the rotation reported.
    const V2 vertex = rotation.getUniformResult().resultAngles.first().p1;
    reportAngle(0, vertex, aS, bE, angle);
    valid = true;
    return true;
}

bool TSUMAngleBetweenLines::isValid()
{
    return valid;
}

QString TSUMAngleBetweenLines::getType() const
{
    return QStringLiteral("Angle between lines");
}

TSMeasurement* TSUMAngleBetweenLines::clone()
{
    return new TSUMAngleBetweenLines(*this);
}

double TSUMAngleBetweenLines::getAngle()
{
    return angle;
}

void TSUMAngleBetweenLines::getMeasureLinesIndecies(int& from, int& to)
{
    from = measureLineFromIndex;
    to = measureLineToIndex;
}

void TSUMAngleBetweenLines::setMeasureLinesIndecies(int from, int to)
{
    measureLineFromIndex = from;
    measureLineToIndex = to;
}

bool TSUMAngleBetweenLines::saveConcreteUniform(QMap<QString, QVariant>& map)
{
    if (!savableLines({ measureLineFromIndex, measureLineToIndex }))
        return false;
    map.insert(QStringLiteral("measureLineFromIndex"), measureLineFromIndex);
    map.insert(QStringLiteral("measureLineToIndex"), measureLineToIndex);
    return true;
}

bool TSUMAngleBetweenLines::saveConcreteUniform(QDataStream& stream)
{
    if (!savableLines({ measureLineFromIndex, measureLineToIndex }))
        return false;
    // The size 17 matches 4 + 4 + 8 + 1 bytes for the two int32 indices, the double and the bool,
    // in this order.
    RawBlockWriter<17> block;
    block.putInt(measureLineFromIndex);
    block.putInt(measureLineToIndex);
    block.putDouble(angle);
    block.putBool(valid);
    return block.writeTo(stream);
}

bool TSUMAngleBetweenLines::loadConcreteUniform(QMap<QString, QVariant>& map)
{
    // Both keys must be present and accepted by linesFromMap. Only the indices are read.
    if (!hasKeys(map, { "measureLineFromIndex", "measureLineToIndex" })
        || !linesFromMap(map, { "measureLineFromIndex", "measureLineToIndex" }, measureLineFromIndex, measureLineToIndex))
        return false;
    return true;
}

bool TSUMAngleBetweenLines::loadConcreteUniform(QDataStream& stream)
{
    RawBlockReader<17> block;
    // The block holds the indices first, in the order written; the angle and the flag are read
    // only after getLines accepts the indices.
    if (!block.readFrom(stream) || !block.getLines(measureLineFromIndex, measureLineToIndex))
        return false;
    angle = block.getDouble();
    valid = block.getBool();
    return true;
}

} // namespace KVMath
