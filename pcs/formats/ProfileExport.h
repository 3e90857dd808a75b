#pragma once
// One profile's (x, z) as a two-column CSV file or as an SVG polyline.

#include "Vector3D.h"

#include <QList>
#include <QString>

namespace PCS {
namespace detail {

// Lines "x;z", each number fixed-point with six decimals; no header.
bool exportProfileCsv(const QString& path, const QList<const Vector3D*>& points);
// An svg element with one polyline of "x,z" in hundredths, truncated toward
// zero; points with a coordinate that is not a finite number are left out.
bool exportProfileSvg(const QString& path, const QList<const Vector3D*>& points);

} // namespace detail
} // namespace PCS
