/*
 * Places a point at a fraction of the way from the start to the end of one template line, as the
 * match gives them, and reports it as point slot 0. Each measure first drops the previous point
 * and results, so a failed lookup leaves the point unset and valid false. The map form saves the
 * line and the fraction, and the stream form adds the last point and validity.
 */
#include "TSUMLinePoint.h"

#include "TSUMCommon.h"

namespace KVMath {

using namespace detail;

TSUMLinePoint::TSUMLinePoint(int line, double position_, QString const& name)
    : measureLineIndex(line), position(position_), point(unsetPoint()), valid(false)
{
    resultsInfos.pointsInfos.append(qMakePair(new QString(name), new bool(true)));
}

bool TSUMLinePoint::measure(QList<LinePP>& segments, TSLinesIndecies& match)
{
    results.clear();
    point = unsetPoint();
    valid = false;
    V2 S, E;
    // These are the directed ends, not the stored order: with start (0, 0), end (10, 0) and
    // position 0.25 the point is (2.5, 0).
    if (!lookupDirected(segments, match, measureLineIndex, S, E))
        return false;
    point = pointBetween(S, E, position);
    reportPoint(0, point);
    valid = true;
    return true;
}

bool TSUMLinePoint::isValid()
{
    return valid;
}

QString TSUMLinePoint::getType() const
{
    return QStringLiteral("Line point");
}

TSMeasurement* TSUMLinePoint::clone()
{
    return new TSUMLinePoint(*this);
}

KVVector2D<double> TSUMLinePoint::getPoint()
{
    return point;
}

double TSUMLinePoint::getPosition()
{
    return position;
}

void TSUMLinePoint::setMeasureLineIndex(int line)
{
    measureLineIndex = line;
}

void TSUMLinePoint::setPosition(double position_)
{
    position = position_;
}

bool TSUMLinePoint::saveConcreteUniform(QMap<QString, QVariant>& map)
{
    if (!savableLines({ measureLineIndex }))
        return false;
    map.insert(QStringLiteral("measureLineIndex"), measureLineIndex);
    map.insert(QStringLiteral("position"), position);
    return true;
}

bool TSUMLinePoint::saveConcreteUniform(QDataStream& stream)
{
    if (!savableLines({ measureLineIndex }))
        return false;
    // 29 = 4 + 8 + 8 + 8 + 1 for the int, the three doubles and the bool below, in the order the
    // stream load reads them back.
    RawBlockWriter<29> block;
    block.putInt(measureLineIndex);
    block.putDouble(position);
    block.putDouble(point.x);
    block.putDouble(point.y);
    block.putBool(valid);
    return block.writeTo(stream);
}

bool TSUMLinePoint::loadConcreteUniform(QMap<QString, QVariant>& map)
{
    if (!hasKeys(map, { "measureLineIndex", "position" }) || !linesFromMap(map, { "measureLineIndex" }, measureLineIndex))
        return false;
    // This is read only after both keys are known to be present and the line index has loaded.
    position = map.value(QStringLiteral("position")).toDouble();
    return true;
}

bool TSUMLinePoint::loadConcreteUniform(QDataStream& stream)
{
    RawBlockReader<29> block;
    if (!block.readFrom(stream) || !block.getLines(measureLineIndex))
        return false;
    position = block.getDouble();
    point.x = block.getDouble();
    point.y = block.getDouble();
    valid = block.getBool();
    return true;
}

} // namespace KVMath
