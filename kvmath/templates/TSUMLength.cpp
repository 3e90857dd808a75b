/*
 * Measures the straight-line length of one template line's matched segment, and saves or restores
 * which line it reads. measure clears the last results first, so a failed lookup leaves no result,
 * an unset length and valid false. The map form keeps only the line index, while the stream form
 * also carries the last length and validity.
 */
#include "TSUMLength.h"

#include "TSUMCommon.h"

#include <QLoggingCategory>

namespace KVMath {

namespace {
Q_LOGGING_CATEGORY(lcMeasurements, "kvmath.templates.measurements")
}

using namespace detail;

TSUMLength::TSUMLength(int line, QString const& name)
    : measureLineIndex(line), length(TSUM_UNSET), valid(false)
{
    // Line slot 0 is the one measure reports into, and it starts active.
    resultsInfos.linesInfos.append(qMakePair(new QString(name), new bool(true)));
    qCDebug(lcMeasurements).noquote() << QStringLiteral("pushed nameOfLine: ") + name;
}

bool TSUMLength::measure(QList<LinePP>& segments, TSLinesIndecies& match)
{
    results.clear();
    length = TSUM_UNSET;
    valid = false;
    LinePP s;
    if (!lookupSegment(segments, match, measureLineIndex, s))
        return false;
    const double dx = s.x2 - s.x1;
    const double dy = s.y2 - s.y1;
    // This is the Euclidean distance: a segment from (1, 1) to (4, 5) gives dx 3, dy 4 and length
    // 5.
    length = std::sqrt(dx * dx + dy * dy);
    reportLine(0, V2(s.x1, s.y1), V2(s.x2, s.y2), length);
    valid = true;
    return true;
}

bool TSUMLength::isValid()
{
    return valid;
}

QString TSUMLength::getType() const
{
    return QStringLiteral("Length");
}

TSMeasurement* TSUMLength::clone()
{
    return new TSUMLength(*this);
}

double TSUMLength::getLength()
{
    return length;
}

void TSUMLength::getMeasureLineIndex(int& line)
{
    line = measureLineIndex;
}

void TSUMLength::setMeasureLineIndex(int line)
{
    measureLineIndex = line;
}

bool TSUMLength::saveConcreteUniform(QMap<QString, QVariant>& map)
{
    if (!savableLines({ measureLineIndex }))
        return false;
    map.insert(QStringLiteral("measureLineIndex"), measureLineIndex);
    return true;
}

bool TSUMLength::saveConcreteUniform(QDataStream& stream)
{
    if (!savableLines({ measureLineIndex }))
        return false;
    // 13 is 4 + 8 + 1 for the int, double and bool put below; the stream load must read with the
    // same size and in the same order.
    RawBlockWriter<13> block;
    block.putInt(measureLineIndex);
    block.putDouble(length);
    block.putBool(valid);
    return block.writeTo(stream);
}

bool TSUMLength::loadConcreteUniform(QMap<QString, QVariant>& map)
{
    if (!linesFromMap(map, { "measureLineIndex" }, measureLineIndex))
        return false;
    return true;
}

bool TSUMLength::loadConcreteUniform(QDataStream& stream)
{
    RawBlockReader<13> block;
    if (!block.readFrom(stream) || !block.getLines(measureLineIndex))
        return false;
    length = block.getDouble();
    valid = block.getBool();
    return true;
}

} // namespace KVMath
