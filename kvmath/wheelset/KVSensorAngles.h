#pragma once
// The angle form of a sensor pose from a profile of the zig-zag calibration target.

#include "KVSensorPose.h"

#include "core/KVLine.h"

#include <QList>
#include <QPointF>

namespace KVMath {

// Fits a line to each straight run between the profile's corners and appends the
// intersections of neighbouring lines to `apexes` (NaN for parallel lines). Corners
// flatter than tol against both neighbours, or within 3·tol of the line through
// them, are dropped first. Returns the apex profile's point count.
KVMATH_EXPORT int KESTA_detectApexes(KVProfile profile, KVProfile& apexes, QList<KVLine>& lines, float tol);

// The pose (angles in radians) from a target profile with dimensions f1..f4 and
// the pose's mounting variant. corners: empty to detect them, else the profile's
// corner points (the first and the last only bound lines). False, pose untouched,
// for fewer than 6 apexes. dbg may be null; it receives at most 10 apexes and 11
// lines. NaN or infinite values for degenerate targets, still true.
KVMATH_EXPORT bool KESTA_calcAnglesCoord(KVProfile& profile, float f1, float f2, float f3, float f4,
                                         _KVKESTA_SensorCoord_& pose, QList<QPointF> corners,
                                         _KVKESTA_DbgData_* dbg);

} // namespace KVMath
