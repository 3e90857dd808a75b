#pragma once
// Corner polylines of one profile: the points split into contours at gaps, each
// contour cut into straight spans whose corners are refined by line fitting. The
// brick and circle finders share this reduction.

#include "core/KVLinePrimitives.h"
#include "core/KVMathGlobal.h"
#include "core/KVProfile.h"
#include "core/KVVector2D.h"

#include <vector>

namespace KVMath {
namespace cornerPolylines {

struct Contour
{
    std::vector<KVVector2D<double>> points;
    // Ascending point indices, first 0 and last points.size() - 1; consecutive
    // breaks bound a span (both ends included).
    std::vector<int> breaks;
    // One vertex per break; vertices k and k + 1 bound corner segment k.
    std::vector<KVVector2D<double>> vertices;
};

// Total least-squares line of points from..to (inclusive).
KVMATH_AUTOTEST_EXPORT LineABC fitLineRange(const std::vector<KVVector2D<double>>& points, int from, int to);
// Among the points strictly between i0 and i1 the one farthest from the line through
// both (the first of equal distances); index -1, distance unchanged, when none.
KVMATH_AUTOTEST_EXPORT void farthestPointFromChord(const std::vector<KVVector2D<double>>& points, int i0, int i1,
                                                   int& index, double& distance);
KVMATH_AUTOTEST_EXPORT void lineThroughPoints(const KVVector2D<double>& p1, const KVVector2D<double>& p2,
                                              LineABC& line);

// Contours split at `gap`, spans cut while a point lies at least `tolerance` from its
// chord, then five passes of line fitting and corner moves.
KVMATH_AUTOTEST_EXPORT std::vector<Contour> extract(const std::vector<KVVector2D<double>>& points, double gap,
                                                    double tolerance);
// The same for the profile's points.
std::vector<Contour> extract(const KVProfile& profile, double gap, double tolerance);

} // namespace cornerPolylines
} // namespace KVMath
