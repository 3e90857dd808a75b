/*
 * Builds the three result kinds, all unset by default, and the holder of their lists. A default
 * result has every coordinate and value equal to TSUM_UNSET and a null name until the full
 * constructor supplies them. Moving a holder always ends with the source's lists cleared, so a
 * moved-from holder reports no results.
 */
#include "TSUniformResults.h"

#include <utility>

namespace KVMath {

namespace {
// Shared default for every unset point; both coordinates equal TSUM_UNSET, so an exact comparison
// with that marker finds an unmeasured point.
const KVVector2D<double> kUnsetPoint(TSUM_UNSET, TSUM_UNSET);
}

TSUniformResultPoint::TSUniformResultPoint() : point(kUnsetPoint), name(nullptr) {}

TSUniformResultPoint::TSUniformResultPoint(const KVVector2D<double>& point_, QString* name_)
    : point(point_), name(name_)
{
}

TSUniformResultLine::TSUniformResultLine() : p1(kUnsetPoint), p2(kUnsetPoint), value(TSUM_UNSET), name(nullptr) {}

TSUniformResultLine::TSUniformResultLine(const KVVector2D<double>& p1_, const KVVector2D<double>& p2_, double value_,
                                         QString* name_)
    : p1(p1_), p2(p2_), value(value_), name(name_)
{
}

TSUniformResultAngle::TSUniformResultAngle()
    : p1(kUnsetPoint), p2(kUnsetPoint), p3(kUnsetPoint), value(TSUM_UNSET), name(nullptr)
{
}

TSUniformResultAngle::TSUniformResultAngle(const KVVector2D<double>& p1_, const KVVector2D<double>& p2_,
                                           const KVVector2D<double>& p3_, double value_, QString* name_)
    : p1(p1_), p2(p2_), p3(p3_), value(value_), name(name_)
{
}

TSUniformResults::TSUniformResults() = default;
// A copy keeps the same borrowed name pointers, so copied results still name the producing
// measurement's slots.
TSUniformResults::TSUniformResults(const TSUniformResults& other) = default;

TSUniformResults::TSUniformResults(TSUniformResults&& other) noexcept
    : resultPoints(std::move(other.resultPoints)),
      resultLines(std::move(other.resultLines)),
      resultAngles(std::move(other.resultAngles))
{
    // Makes the moved-from holder empty explicitly, whatever state the list moves left behind.
    other.clear();
}

TSUniformResults& TSUniformResults::operator=(const TSUniformResults& other) = default;

TSUniformResults& TSUniformResults::operator=(TSUniformResults&& other) noexcept
{
    // Without this guard, a self-move would reach clear() and empty the only copy of the results.
    if (this != &other) {
        resultPoints = std::move(other.resultPoints);
        resultLines = std::move(other.resultLines);
        resultAngles = std::move(other.resultAngles);
        other.clear();
    }
    return *this;
}

TSUniformResults::~TSUniformResults() = default;

void TSUniformResults::clear()
{
    resultPoints.clear();
    resultLines.clear();
    resultAngles.clear();
}

} // namespace KVMath
