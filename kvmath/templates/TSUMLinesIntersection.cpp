/*
 * Finds where the lines through two template lines' matched segments cross, and reports that as
 * point slot 0. Both segments must be found: if either lookup fails, measure returns false with no
 * result, the point unset and valid false. The map form keeps only the two indices, while the
 * stream form also keeps the last point and validity.
 */
#include "TSUMLinesIntersection.h"

#include "TSUMCommon.h"

namespace KVMath {

using namespace detail;

TSUMLinesIntersection::TSUMLinesIntersection(int first, int second, QString const& name)
    : measureFirstLineIndex(first), measureSecondLineIndex(second), intersectionPoint(unsetPoint()), valid(false)
{
    resultsInfos.pointsInfos.append(qMakePair(new QString(name), new bool(true)));
}

bool TSUMLinesIntersection::measure(QList<LinePP>& segments, TSLinesIndecies& match)
{
    results.clear();
    intersectionPoint = unsetPoint();
    valid = false;
    LinePP a, b;
    if (!lookupSegment(segments, match, measureFirstLineIndex, a)
        || !lookupSegment(segments, match, measureSecondLineIndex, b))
        return false;
    // The segments are used in stored order because only the lines they lie on matter: (0, 0)–(2,
    // 2) and (0, 2)–(2, 0) give (1, 1).
    intersectionPoint = segmentsIntersection(a, b);
    reportPoint(0, intersectionPoint);
    valid = true;
    return true;
}

bool TSUMLinesIntersection::isValid()
{
    return valid;
}

QString TSUMLinesIntersection::getType() const
{
    return QStringLiteral("Lines intersection");
}

TSMeasurement* TSUMLinesIntersection::clone()
{
    return new TSUMLinesIntersection(*this);
}

KVVector2D<double> TSUMLinesIntersection::getIntersectionPoint()
{
    return intersectionPoint;
}

void TSUMLinesIntersection::getMeasureLinesIndex(int& first, int& second)
{
    first = measureFirstLineIndex;
    second = measureSecondLineIndex;
}

void TSUMLinesIntersection::setMeasureLinesIndex(int first, int second)
{
    measureFirstLineIndex = first;
    measureSecondLineIndex = second;
}

bool TSUMLinesIntersection::saveConcreteUniform(QMap<QString, QVariant>& map)
{
    if (!savableLines({ measureFirstLineIndex, measureSecondLineIndex }))
        return false;
    map.insert(QStringLiteral("measureFirstLineIndex"), measureFirstLineIndex);
    map.insert(QStringLiteral("measureSecondLineIndex"), measureSecondLineIndex);
    return true;
}

bool TSUMLinesIntersection::saveConcreteUniform(QDataStream& stream)
{
    if (!savableLines({ measureFirstLineIndex, measureSecondLineIndex }))
        return false;
    // 25 = 4 + 4 + 8 + 8 + 1 for two ints, two doubles and a bool, matching the reader's size and
    // order.
    RawBlockWriter<25> block;
    block.putInt(measureFirstLineIndex);
    block.putInt(measureSecondLineIndex);
    block.putDouble(intersectionPoint.x);
    block.putDouble(intersectionPoint.y);
    block.putBool(valid);
    return block.writeTo(stream);
}

bool TSUMLinesIntersection::loadConcreteUniform(QMap<QString, QVariant>& map)
{
    // Both keys are checked first; the point and validity are not in the map and keep their
    // current values.
    if (!hasKeys(map, { "measureFirstLineIndex", "measureSecondLineIndex" })
        || !linesFromMap(map, { "measureFirstLineIndex", "measureSecondLineIndex" }, measureFirstLineIndex, measureSecondLineIndex))
        return false;
    return true;
}

bool TSUMLinesIntersection::loadConcreteUniform(QDataStream& stream)
{
    RawBlockReader<25> block;
    if (!block.readFrom(stream) || !block.getLines(measureFirstLineIndex, measureSecondLineIndex))
        return false;
    // These are read after the two indices in the order written: x, y, then validity.
    intersectionPoint.x = block.getDouble();
    intersectionPoint.y = block.getDouble();
    valid = block.getBool();
    return true;
}

} // namespace KVMath
