#pragma once

#include "core/KVMathGlobal.h"
#include "core/KVVector2D.h"

#include <QList>

namespace KVMath {

// The outline traced by a disc of the given radius rolled counter-clockwise round
// the points, starting below the lowest point (least x among equal least y) and
// running along the bottom towards increasing x: a concave hull whose detail the
// radius sets. hull is replaced by point indices in walk order, ending with the
// start index again. A radius of 0 or less, or a start with no other point within
// 2 * radius, gives [start, start]. Duplicate points are never candidates of each
// other. False when the walk does not close within 2 * (number of points) steps;
// hull then holds the walk so far.
KVMATH_EXPORT bool getCoinHull(QList<KVVector2D<double>>& points, double radius, QList<int>& hull);

} // namespace KVMath
