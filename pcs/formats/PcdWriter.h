#pragma once
// PCD v.7 files of x, y, z floats: an unorganised cloud (HEIGHT 1) whose header
// counts the points written, with ascii or binary data.

#include "Vector3D.h"

#include <QList>
#include <QString>

namespace PCS {
namespace detail {

// 1 when written; 0 when the file cannot be created or a write or the close fails.
int writePcd(const QString& path, const QList<const Vector3D*>& points, bool binary);

} // namespace detail
} // namespace PCS
