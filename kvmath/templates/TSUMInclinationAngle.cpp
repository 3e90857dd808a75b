/*
 * Measures the inclination of one template line against +x, in the direction the match gives it,
 * within (−π, π]. Each measure resets the angle, the valid flag and the results, and fills them
 * only when the line resolves to a segment. The variant form stores just the line index; the
 * stream block also stores the last angle and valid flag.
 */
#include "TSUMInclinationAngle.h"

#include "TSUMCommon.h"

namespace KVMath {

using namespace detail;

TSUMInclinationAngle::TSUMInclinationAngle(int line, QString const& name)
    : measureLineIndex(line), angle(TSUM_UNSET), valid(false)
{
    resultsInfos.anglesInfos.append(qMakePair(new QString(name), new bool(true)));
}

bool TSUMInclinationAngle::measure(QList<LinePP>& segments, TSLinesIndecies& match)
{
    results.clear();
    angle = TSUM_UNSET;
    valid = false;
    V2 S, E;
    if (!lookupDirected(segments, match, measureLineIndex, S, E))
        return false;
    V2 onXAxis, onLine;
    // Worked example: S = (1, 1), E = (1, 3) gives L = 2 and unit vector (0, 1), so the angle is
    // π/2. The arms end at (3, 1) on the x axis and at (1, 3) on the line. A reversed match swaps
    // S and E and gives −π/2.
    angle = inclination(S, E, onXAxis, onLine);
    reportAngle(0, S, onXAxis, onLine, angle);
    valid = true;
    return true;
}

bool TSUMInclinationAngle::isValid()
{
    return valid;
}

QString TSUMInclinationAngle::getType() const
{
    return QStringLiteral("Inclination angle");
}

TSMeasurement* TSUMInclinationAngle::clone()
{
    return new TSUMInclinationAngle(*this);
}

double TSUMInclinationAngle::getAngle()
{
    return angle;
}

void TSUMInclinationAngle::getMeasureLineIndex(int& line)
{
    line = measureLineIndex;
}

void TSUMInclinationAngle::setMeasureLineIndex(int line)
{
    measureLineIndex = line;
}

bool TSUMInclinationAngle::saveConcreteUniform(QMap<QString, QVariant>& map)
{
    if (!savableLines({ measureLineIndex }))
        return false;
    map.insert(QStringLiteral("measureLineIndex"), measureLineIndex);
    return true;
}

bool TSUMInclinationAngle::saveConcreteUniform(QDataStream& stream)
{
    if (!savableLines({ measureLineIndex }))
        return false;
    // The size 13 matches one int32, one double and one bool: 4 + 8 + 1.
    RawBlockWriter<13> block;
    block.putInt(measureLineIndex);
    block.putDouble(angle);
    block.putBool(valid);
    return block.writeTo(stream);
}

bool TSUMInclinationAngle::loadConcreteUniform(QMap<QString, QVariant>& map)
{
    // Only the index is restored here; the angle and the valid flag keep their values until the
    // next measure.
    if (!linesFromMap(map, { "measureLineIndex" }, measureLineIndex))
        return false;
    return true;
}

bool TSUMInclinationAngle::loadConcreteUniform(QDataStream& stream)
{
    RawBlockReader<13> block;
    if (!block.readFrom(stream) || !block.getLines(measureLineIndex))
        return false;
    angle = block.getDouble();
    valid = block.getBool();
    return true;
}

} // namespace KVMath
