#pragma once
// PLY ascii 1.0 files of vertices x, y, z with a colour (alpha, red, green,
// blue) from the height colour map over the z range [zLow, zHigh].

#include "Vector3D.h"

#include <QList>
#include <QString>

namespace PCS {
namespace detail {

// 1 when written; 0 when the file cannot be created or a write or the close fails.
int writePly(const QString& path, const QList<const Vector3D*>& points, float zLow, float zHigh);

} // namespace detail
} // namespace PCS
