#include "TSUMPointBetween2Points.h"

#include "TSUMCommon.h"

namespace KVMath {

using namespace detail;

TSUMPointBetween2Points::TSUMPointBetween2Points(int from, int to, bool lf, bool lt, double position_,
                                                 QString const& name)
    : measureLineFromIndex(from), measureLineToIndex(to), isLFStartPoint(lf), isLTStartPoint(lt),
      position(position_), point(0.0, 0.0), valid(false)
{
    resultsInfos.pointsInfos.append(qMakePair(new QString(name), new bool(true)));
}

bool TSUMPointBetween2Points::measure(QList<LinePP>& segments, TSLinesIndecies& match)
{
    results.clear();
    // Unlike the constructor's (0, 0), a measure resets the point to the shared unset value before
    // looking anything up.
    point = unsetPoint();
    valid = false;
    V2 P, Q;
    if (!lookupEnd(segments, match, measureLineFromIndex, isLFStartPoint, P)
        || !lookupEnd(segments, match, measureLineToIndex, isLTStartPoint, Q))
        return false;
    // With P (0, 0), Q (4, 2) and position 0.5 the point is (2, 1); position 0 gives P and
    // position 1 gives Q.
    point = pointBetween(P, Q, position);
    reportPoint(0, point);
    valid = true;
    return true;
}

bool TSUMPointBetween2Points::isValid()
{
    return valid;
}

QString TSUMPointBetween2Points::getType() const
{
    return QStringLiteral("Point between two points");
}

TSMeasurement* TSUMPointBetween2Points::clone()
{
    return new TSUMPointBetween2Points(*this);
}

KVVector2D<double> TSUMPointBetween2Points::getPoint()
{
    return point;
}

double TSUMPointBetween2Points::getPosition()
{
    return position;
}

void TSUMPointBetween2Points::getMeasureLinesIndecies(int& from, int& to)
{
    from = measureLineFromIndex;
    to = measureLineToIndex;
}

void TSUMPointBetween2Points::getPointsChoice(bool& lf, bool& lt)
{
    lf = isLFStartPoint;
    lt = isLTStartPoint;
}

void TSUMPointBetween2Points::setMeasureLinesIndecies(int from, int to)
{
    measureLineFromIndex = from;
    measureLineToIndex = to;
}

void TSUMPointBetween2Points::setPointsChoice(bool lf, bool lt)
{
    isLFStartPoint = lf;
    isLTStartPoint = lt;
}

void TSUMPointBetween2Points::setPosition(double position_)
{
    position = position_;
}

bool TSUMPointBetween2Points::saveConcreteUniform(QMap<QString, QVariant>& map)
{
    if (!savableLines({ measureLineFromIndex, measureLineToIndex }))
        return false;
    map.insert(QStringLiteral("measureLineFromIndex"), measureLineFromIndex);
    map.insert(QStringLiteral("measureLineToIndex"), measureLineToIndex);
    map.insert(QStringLiteral("isLFStartPoint"), isLFStartPoint);
    map.insert(QStringLiteral("isLTStartPoint"), isLTStartPoint);
    map.insert(QStringLiteral("position"), position);
    return true;
}

bool TSUMPointBetween2Points::saveConcreteUniform(QDataStream& stream)
{
    if (!savableLines({ measureLineFromIndex, measureLineToIndex }))
        return false;
    // 35 = 4 + 4 + 1 + 1 + 8 + 8 + 8 + 1 for the fields below, in the order the stream load reads
    // them.
    RawBlockWriter<35> block;
    block.putInt(measureLineFromIndex);
    block.putInt(measureLineToIndex);
    block.putBool(isLFStartPoint);
    block.putBool(isLTStartPoint);
    block.putDouble(position);
    block.putDouble(point.x);
    block.putDouble(point.y);
    block.putBool(valid);
    return block.writeTo(stream);
}

bool TSUMPointBetween2Points::loadConcreteUniform(QMap<QString, QVariant>& map)
{
    // A missing key among all five fails the load before linesFromMap runs, so no field changes;
    // the point and validity are not in the map.
    if (!hasKeys(map, { "measureLineFromIndex", "measureLineToIndex", "isLFStartPoint", "isLTStartPoint", "position" })
        || !linesFromMap(map, { "measureLineFromIndex", "measureLineToIndex" }, measureLineFromIndex, measureLineToIndex))
        return false;
    isLFStartPoint = map.value(QStringLiteral("isLFStartPoint")).toBool();
    isLTStartPoint = map.value(QStringLiteral("isLTStartPoint")).toBool();
    position = map.value(QStringLiteral("position")).toDouble();
    return true;
}

bool TSUMPointBetween2Points::loadConcreteUniform(QDataStream& stream)
{
    RawBlockReader<35> block;
    if (!block.readFrom(stream) || !block.getLines(measureLineFromIndex, measureLineToIndex))
        return false;
    // The flags come right after the two indices, as the writer put them.
    isLFStartPoint = block.getBool();
    isLTStartPoint = block.getBool();
    position = block.getDouble();
    point.x = block.getDouble();
    point.y = block.getDouble();
    valid = block.getBool();
    return true;
}

} // namespace KVMath
