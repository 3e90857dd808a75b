#pragma once
// A point cloud rendered as a height-map image (see PointCloud::generateHeightMap).

#include "PointCloud.h"

#include <QString>

namespace PCS {
namespace detail {

struct HeightMapSize
{
    int width = 0;
    int height = 0;
};

// The image size for the bounds and the pixels per unit; {0, 0} when the bounds
// are not numbers or the image would be empty, not finite or too large.
HeightMapSize heightMapSize(const PointCloud::Limits& limits, double pixelsPerUnit);

bool renderHeightMap(const QList<const Vector3D*>& points, const PointCloud::Limits& limits,
                     double pixelsPerUnit, const QString& path, float zTop, bool drawScale, bool drawLabels);

} // namespace detail
} // namespace PCS
