#pragma once

#include "TSFindTemplateParams.h"
#include "TSLinesIndecies.h"
#include "TSTemplate.h"

#include "core/KVLinePrimitives.h"
#include "core/KVProfile.h"

#include <QList>

namespace KVMath {

// Approximates the profile by segments (contours split at contourGap, each cut into
// a polyline, segments longer than minLineLength kept in contour order) and appends
// them to `segments`; then appends to `matches` every choice of segments that
// satisfies the template's constraints, in lexicographic order of the entries. A null
// template asks for the segments only; a template of no lines gives one match of all
// segments forward. Both lists are emptied first. Always true.
KVMATH_EXPORT bool findTemplate(KVProfile& profile, TSTemplate* tmpl, TSFindTemplateParams& params,
                                QList<LinePP>& segments, QList<TSLinesIndecies>& matches);

} // namespace KVMath
