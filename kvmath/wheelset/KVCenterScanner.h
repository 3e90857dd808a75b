#pragma once
// Wheel presence and the back-to-back rim line from a centre scanner's profile, all
// taken from the straight segments of the template search.

#include "core/KVLinePrimitives.h"
#include "core/KVMathGlobal.h"
#include "core/KVProfile.h"
#include "templates/TSFindTemplateParams.h"
#include "templates/TSTemplate.h"

// Limits of the wheel line; every test is strict.
struct _FindWheelParamsByCenterScanner_
{
    double slope;          // expected dy/dx
    double slopeTolerance; // |expected - slope| must stay below
    double maxLength;      // length must stay below
    double minLength;      // length must exceed
};

namespace KVMath {

// The longest segment (first of equal squared lengths). False for an empty profile or
// no segments.
KVMATH_AUTOTEST_EXPORT bool findLongestTemplateLine(KVProfile& profile, TSFindTemplateParams& params, LinePP* line);

// True when the longest segment has the expected slope and a length inside the limits.
// The longest segment is handed out (line may be null) even when the answer is false.
KVMATH_EXPORT bool detectWheelByCenterScanner(KVProfile& profile, TSFindTemplateParams& params,
                                              _FindWheelParamsByCenterScanner_ limits, LinePP* line);

// True when some segment qualifies; the first in list order is handed out (line may be
// null). Nothing is written when none qualifies.
KVMATH_EXPORT bool detectWheelByCScanOnlyAngle(KVProfile& profile, TSFindTemplateParams& params,
                                               _FindWheelParamsByCenterScanner_ limits, LinePP* line);

// y = k·x + b through the first end of the longest segment; false, k and b untouched,
// when there is none or it is vertical.
KVMATH_EXPORT bool maxLineDetect(KVProfile& profile, TSFindTemplateParams& params, float& k, float& b);

// The segment (as stored) of template line `lineNumber` in the match of largest total
// squared length (first of equal sums). False, line untouched, without a match or for a
// line outside the template.
KVMATH_EXPORT bool detectRimForB2B(KVProfile& profile, TSFindTemplateParams params, TSTemplate tmpl, int lineNumber,
                                   LinePP& line);

} // namespace KVMath
