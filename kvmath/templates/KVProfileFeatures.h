#pragma once
// Features of a single profile, reported as named-free uniform results (null names)
// so that callers can show and keep them like template measurements. Every function
// empties the results first, also when it then fails; -1e100 marks a value that
// could not be determined. Angles are radians.

#include "TSFindTemplateParams.h"
#include "TSUniformResults.h"

#include "core/KVProfile.h"

namespace KVMath {

// Across and along the orthogonal least-squares line of all points: the amplitude
// line, then the line's inclination oriented towards increasing x. Fewer than 2 points: false.
KVMATH_EXPORT bool getAmplitude(KVProfile& profile, TSUniformResults& results);

// Circle of the contours (split at params.contourGap) of at least 5 points: the
// centre, and a radius line towards the points' centroid. False when the fit fails,
// when its relative RMS deviation exceeds maxRelativeError (or is not finite), and
// when the fitted circle stays within float rounding of a straight line over the
// points (a search that ran off towards the chord of a short arc).
KVMATH_EXPORT bool getCircle(KVProfile& profile, TSFindTemplateParams& params, TSUniformResults& results,
                             float maxRelativeError);

// Against the longest segment the search finds: the zero point, the depth line of
// the point farthest below the base, the base's inclination towards increasing x.
KVMATH_EXPORT bool getHalfAmplitudeAndZ0(KVProfile& profile, TSFindTemplateParams& params, TSUniformResults& results);

// The highest point of the run of points higher than minHeight above the longest
// segment (heights grow towards lower y when towardsLowerY): the chosen point (the
// foot on the base, the run's middle or the highest point), the height and width
// lines and the base's inclination as found. A base shorter than minBaseLength
// gives an unset point and false; a false result may leave the point appended.
KVMATH_EXPORT bool getHighestPoint(KVProfile& profile, TSFindTemplateParams& params, double minBaseLength,
                                   double minHeight, bool towardsLowerY, bool pointOnBase, bool pointAtRunMiddle,
                                   TSUniformResults& results);

// The area centroid of the hill above the longest segment, with height and width
// lines and the base's inclination as found.
KVMATH_EXPORT bool getHillCentroid(KVProfile& profile, TSFindTemplateParams& params, double minBaseLength,
                                   double minHeight, bool towardsLowerY, TSUniformResults& results);

// In profile coordinates: the point nearest x = 0, the y range line at x = 0 and the
// zero-point line from (x, 0) to that point.
KVMATH_EXPORT bool getMinMaxDiffAndZ0(KVProfile& profile, TSUniformResults& results);

} // namespace KVMath
