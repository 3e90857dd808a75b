/*
 * Checks the direction angle of one chosen directed segment, measured from +x in (-pi, pi],
 * against bounds within single-precision pi. The saved forms are the shared one-line ones.
 */
#include "TSCInclinationAngle.h"

#include "TSCOneLineCommon.h"

namespace KVMath {

using namespace detail;

TSCInclinationAngle::TSCInclinationAngle() = default;

TSCInclinationAngle::TSCInclinationAngle(int lineIndex_, double lowerBound_, double upperBound_)
    : lineIndex(lineIndex_)
{
    setBounds(lowerBound_, upperBound_);
}

TSConstraint* TSCInclinationAngle::clone()
{
    return new TSCInclinationAngle(*this);
}

bool TSCInclinationAngle::check(LinePP* segments, int* choice)
{
    const DirectedSegment s = directedSegment(segments, choice[lineIndex]);
    const double dx = s.dx();
    const double dy = s.dy();
    const double length = std::sqrt(dx * dx + dy * dy);
    // acos of the normalized x gives the size of the angle in [0, pi], and the sign of y then
    // picks its half. Example: direction (0,-2) gives acos(0) = pi/2, negated to -pi/2. A leftward
    // segment (dy = 0) yields +pi, never -pi.
    double angle = std::acos(clampedCos(dx / length));
    if (dy / length < 0)
        angle = -angle;
    return !outside(angle, lowerBound, upperBound);
}

// This is a one-line class, so the base minimum returns this same index.
int TSCInclinationAngle::getMaximumLineIndex()
{
    return lineIndex;
}

QString TSCInclinationAngle::getType() const
{
    return QStringLiteral("Inclination angle");
}

bool TSCInclinationAngle::save(QMap<QString, QVariant>& map)
{
    return saveOneLine(map, lineIndex, lowerBound, upperBound);
}

bool TSCInclinationAngle::save(QDataStream& stream)
{
    return saveOneLine(stream, lineIndex, lowerBound, upperBound);
}

bool TSCInclinationAngle::load(QMap<QString, QVariant>& map)
{
    return loadOneLine(map, lineIndex, lowerBound, upperBound);
}

bool TSCInclinationAngle::load(QDataStream& stream)
{
    return loadOneLine(stream, lineIndex, lowerBound, upperBound);
}

bool TSCInclinationAngle::setBounds(double lower, double upper)
{
    if (!boundsInRange(lower, upper, -kPiF, kPiF))
        return false;
    lowerBound = lower;
    upperBound = upper;
    return true;
}

void TSCInclinationAngle::getContraint(int& line, double& lower, double& upper)
{
    line = lineIndex;
    lower = lowerBound;
    upper = upperBound;
}

} // namespace KVMath
