#pragma once
// Edits of a closed outline polygon where it passes through a rectangle.

#include "core/KVLinePrimitives.h"
#include "core/KVMathGlobal.h"
#include "core/KVVector2D.h"

#include <QList>

namespace KVMath {

// The indices of the segments that run inside the rectangle (given by two opposite
// corners), the two border-crossing segments first and last. False unless exactly two
// segments cross the border properly; a polygon of fewer than 3 segments never does.
// When the polygon starts inside, the list runs past its last segment to the first.
KVMATH_AUTOTEST_EXPORT bool getSegmentsInRectangle(QList<LinePP>& polygon, KVVector2D<double> corner1,
                                                   KVVector2D<double> corner2, QList<int>& indices);

// Replaces the part inside the rectangle by one corner where the lines of the two
// crossing segments meet. False, polygon unchanged, when the polygon does not cross
// the border exactly twice or the two crossing segments are parallel.
KVMATH_EXPORT bool makeOneIntersectionInRectangle(QList<LinePP>& polygon, KVVector2D<double> corner1,
                                                  KVVector2D<double> corner2);

// Replaces the segments between the two crossing segments by a smooth curve through
// the ends of the inside segments. Needs at least one segment between the crossing
// ones; false leaves the polygon unchanged.
KVMATH_EXPORT bool makePolynomInRectangle(QList<LinePP>& polygon, KVVector2D<double> corner1,
                                          KVVector2D<double> corner2);

} // namespace KVMath
