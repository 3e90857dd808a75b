#pragma once
// Outlines of scanned surfaces: a stack of height profiles turned into the outline,
// seen from above, of the region where the surface stands out. Each profile becomes a
// column of points (scan position, position across the profile); the border points
// of the covered region are picked, wrapped by an outline and cut into segments.

#include "core/KVLinePrimitives.h"
#include "core/KVMathGlobal.h"
#include "core/KVProfile.h"
#include "core/KVProfileZ.h"
#include "core/KVVector2D.h"

#include <QList>

class PointCloud;

namespace KVMath {

// From a set of profiles: column i at i * zStep, holding the points strictly above
// minimumLevel. The set is not changed; maxPointsNumber has no effect.
KVMATH_EXPORT QList<LinePP> convertProfilesZ2Lines(KVProfileZSet& set, double zStep, double minimumLevel,
                                                   double Rmax, double maxWidth, double Lmax, double Lmin,
                                                   int maxPointsNumber, double maxDistanceBetweenPoints,
                                                   double minimumLineLength, bool useEdgePoints);

// From a scan: every (simplification + 1)-th point of every (simplification / 2 +
// 1)-th profile, placed at the y of the profile's first point (a negative
// simplification counts as 0); with useEdgePoints only points below minimumLevel
// (unless NaN). Each of profSet (the columns, also converting members it held
// before), pointsProfile (the border points) and hullProfile (the outline points) may
// be null; what is given is appended to. With more than 3 segments the outline is
// closed where the lines of its first and last segment meet (when they meet).
KVMATH_EXPORT QList<LinePP> convertProfilesZ2Lines(const PointCloud& pc, double zStep, double minimumLevel,
                                                   double Rmax, double maxWidth, double Lmax, double Lmin,
                                                   int maxPointsNumber, double maxDistanceBetweenPoints,
                                                   double minimumLineLength, int simplification,
                                                   KVProfileZSet* profSet, KVProfile* pointsProfile,
                                                   KVProfile* hullProfile, bool useEdgePoints);

// Appends the border points of the set's runs (see getSegments): the ends of every
// run, and its inner points not strictly inside a run of both neighbouring members.
// Always true; the list is not emptied first.
KVMATH_EXPORT bool getEdgePoints(KVProfileZSet& profSet, double Lmax, double Lmin,
                                 QList<KVVector2D<double>>& points);

// An outline wrapped round the points with steps of at most Rmax that never cross the
// outline so far, ending with its start again, or when it holds maxPointsNumber
// points, or 2 * n + 1 points (a walk can retrace a loop for ever). Fewer than 3
// points: a copy of them.
KVMATH_EXPORT QList<KVVector2D<double>> getPseudoConvexHull(QList<KVVector2D<double>>& points, double Rmax,
                                                            int maxPointsNumber);

// Runs of one profile as index pairs (start, end): consecutive points whose y grows by
// less than Lmax, kept when the run's ends differ in y by more than Lmin.
KVMATH_AUTOTEST_EXPORT QList<int> getSegments(KVProfile& prof, double Lmax, double Lmin);

// True when segment a-b and segment c-d cross properly: touching, an end on the
// other segment and collinear overlap are no crossing.
KVMATH_AUTOTEST_EXPORT bool segmentsCross(const KVVector2D<double>& a, const KVVector2D<double>& b,
                                          const KVVector2D<double>& c, const KVVector2D<double>& d);

} // namespace KVMath
