/*
 * Checks the unsigned angle between two chosen directed segments and, unless dir is Any, the sense
 * of the turn from the first to the second. The angle test runs before the sense test, and both
 * must pass. The saves append dir as a whole number after the shared two-line fields. Each save
 * and load refuses a dir outside the three enum values before touching the map, stream or fields.
 */
#include "TSCRotationAngle.h"

#include "TSCTwoLineCommon.h"

namespace KVMath {

using namespace detail;

TSCRotationAngle::TSCRotationAngle() = default;

TSCRotationAngle::TSCRotationAngle(int from, int to, double lower, double upper, Direction direction)
    : lineFromIndex(from)
    , lineToIndex(to)
{
    setBounds(lower, upper, direction);
}

TSConstraint* TSCRotationAngle::clone()
{
    return new TSCRotationAngle(*this);
}

bool TSCRotationAngle::check(LinePP* segments, int* choice)
{
    const DirectedSegment from = directedSegment(segments, choice[lineFromIndex]);
    const DirectedSegment to = directedSegment(segments, choice[lineToIndex]);
    const double fLength = std::sqrt(from.dx() * from.dx() + from.dy() * from.dy());
    const double tLength = std::sqrt(to.dx() * to.dx() + to.dy() * to.dy());
    // Both directions are normalized so that their dot product is the cosine of the angle between
    // them.
    const double fx = from.dx() / fLength;
    const double fy = from.dy() / fLength;
    const double tx = to.dx() / tLength;
    const double ty = to.dy() / tLength;
    const double angle = std::acos(clampedCos(fx * tx + fy * ty));
    // The sign of the cross product gives the sense; parallel or opposed segments (cross 0) count
    // as Negative. Example: from (1,0) and to (0,1) give dot 0, so the angle is pi/2, and cross 1,
    // so the sense is Positive.
    const Direction turn = fx * ty - fy * tx > 0 ? Positive : Negative;
    if (outside(angle, lowerBound, upperBound))
        return false;
    return dir == Any || turn == dir;
}

int TSCRotationAngle::getMaximumLineIndex()
{
    return std::max(lineFromIndex, lineToIndex);
}

int TSCRotationAngle::getMinimumLineIndex()
{
    return std::min(lineFromIndex, lineToIndex);
}

QString TSCRotationAngle::getType() const
{
    return QStringLiteral("Rotation angle");
}

namespace {

// The three senses of turn; any other stored value is refused by the loads.
bool isDirection(double v)
{
    return v == TSCRotationAngle::Any || v == TSCRotationAngle::Positive || v == TSCRotationAngle::Negative;
}

} // namespace

bool TSCRotationAngle::save(QMap<QString, QVariant>& map)
{
    // dir is checked first, so a refused save inserts no key.
    if (!isDirection(dir) || !saveTwoLine(map, { lineFromIndex, lineToIndex, lowerBound, upperBound }))
        return false;
    map.insert(QStringLiteral("dir"), int(dir));
    return true;
}

bool TSCRotationAngle::save(QDataStream& stream)
{
    const TwoLineFields f{ lineFromIndex, lineToIndex, lowerBound, upperBound };
    if (!isDirection(dir) || !savable(f))
        return false;
    // 28 bytes: the 24 shared bytes and dir as int32.
    RawBlockWriter<28> block;
    putTwoLine(block, f);
    block.putInt(dir);
    return block.writeTo(stream);
}

bool TSCRotationAngle::load(QMap<QString, QVariant>& map)
{
    TwoLineFields f;
    if (!readTwoLine(map, { "dir" }, f))
        return false;
    // What is no number reads as 0, as Qt converts it; a number that is no
    // direction is refused.
    bool numeric = false;
    const double saved = map.value(QStringLiteral("dir")).toDouble(&numeric);
    Direction read = Any;
    if (numeric) {
        if (!isDirection(saved))
            return false;
        // saved is exactly 0, 1 or 2 here, so the cast loses nothing.
        read = Direction(int(saved));
    }
    lineFromIndex = f.from;
    lineToIndex = f.to;
    lowerBound = f.lower;
    upperBound = f.upper;
    dir = read;
    return true;
}

bool TSCRotationAngle::load(QDataStream& stream)
{
    RawBlockReader<28> block;
    TwoLineFields f;
    if (!block.readFrom(stream) || !getTwoLine(block, f))
        return false;
    // Unlike the map form, the raw form has no non-numeric case: every int32 outside the three
    // values is refused.
    const qint32 read = block.getInt();
    if (!isDirection(read))
        return false;
    lineFromIndex = f.from;
    lineToIndex = f.to;
    lowerBound = f.lower;
    upperBound = f.upper;
    dir = Direction(read);
    return true;
}

bool TSCRotationAngle::setBounds(double lower, double upper, Direction direction)
{
    // The bounds are angle sizes, so they lie in [0, pi]; the sense is carried by dir, not by a
    // sign.
    if (!boundsInRange(lower, upper, 0.0, kPiF))
        return false;
    lowerBound = lower;
    upperBound = upper;
    dir = direction;
    return true;
}

void TSCRotationAngle::getContraint(int& from, int& to, double& lower, double& upper, Direction& direction)
{
    from = lineFromIndex;
    to = lineToIndex;
    lower = lowerBound;
    upper = upperBound;
    direction = dir;
}

} // namespace KVMath
