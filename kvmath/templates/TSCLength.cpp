/*
 * Checks the length of one chosen segment against non-negative bounds. It compares squares, so no
 * square root is taken. The saved forms are the shared one-line ones.
 */
#include "TSCLength.h"

#include "TSCOneLineCommon.h"

namespace KVMath {

using namespace detail;

TSCLength::TSCLength() = default;

TSCLength::TSCLength(int lineIndex_, double lowerBound_, double upperBound_)
    : lineIndex(lineIndex_)
{
    setBounds(lowerBound_, upperBound_);
}

TSConstraint* TSCLength::clone()
{
    return new TSCLength(*this);
}

bool TSCLength::check(LinePP* segments, int* choice)
{
    // Length ignores direction, so only the segment part of the choice entry (entry / 2) is used.
    // Example: dx 3 and dy 4 give 25, which lies inside bounds 5 and 6 (25 to 36).
    const LinePP& s = segments[choice[lineIndex] / 2];
    const double dx = s.x2 - s.x1;
    const double dy = s.y2 - s.y1;
    return !outsideSquared(dx * dx + dy * dy, lowerBound, upperBound);
}

int TSCLength::getMaximumLineIndex()
{
    return lineIndex;
}

QString TSCLength::getType() const
{
    return QStringLiteral("Length");
}

bool TSCLength::save(QMap<QString, QVariant>& map)
{
    return saveOneLine(map, lineIndex, lowerBound, upperBound);
}

bool TSCLength::save(QDataStream& stream)
{
    return saveOneLine(stream, lineIndex, lowerBound, upperBound);
}

bool TSCLength::load(QMap<QString, QVariant>& map)
{
    return loadOneLine(map, lineIndex, lowerBound, upperBound);
}

bool TSCLength::load(QDataStream& stream)
{
    return loadOneLine(stream, lineIndex, lowerBound, upperBound);
}

bool TSCLength::setBounds(double lower, double upper)
{
    // HUGE_VAL lets any finite upper bound through; only negative bounds and an upper below the
    // lower are refused.
    if (!boundsInRange(lower, upper, 0.0, HUGE_VAL))
        return false;
    lowerBound = lower;
    upperBound = upper;
    return true;
}

void TSCLength::getContraint(int& line, double& lower, double& upper)
{
    line = lineIndex;
    lower = lowerBound;
    upper = upperBound;
}

} // namespace KVMath
